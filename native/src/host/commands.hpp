#pragma once
// The host's own commands, as the page calls them through the invoke bridge.
#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/errors.hpp"
#include "host/handover.hpp"

namespace kshell {
class App;
struct Invoke;
}  // namespace kshell

namespace kestrelon {

// What a command answers: JSON text or bytes that fulfil the page's call, or
// the text it is rejected with.
struct CommandAnswer {
  bool ok = true;
  std::string text;
  std::optional<Bytes> bytes;  // the exporters' answers
  static CommandAnswer value(std::string json) { return {true, std::move(json), std::nullopt}; }
  static CommandAnswer bytes_value(Bytes b) { return {true, {}, std::move(b)}; }
  static CommandAnswer error(std::string message) { return {false, std::move(message), std::nullopt}; }
  // A fulfilled answer as JSON text, bytes as "[n,n,...]".
  std::string json_text() &&;
};

// What the commands read of the host.
struct CommandHost {
  PendingFile* pending = nullptr;
  const nlohmann::json* plugin_settings = nullptr;
  // Turns the shell's spell checking to these dictionaries; answers those in use.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> spell_checking;
  // The author's locales, most wanted first, as the environment names them ("en_GB.UTF-8").
  std::vector<std::string> locales;
  // Words the shell's spell checker takes as written, whatever the dictionary.
  std::function<void(const std::vector<std::string>&)> spell_words;
};

// The dictionaries the spelling of an interface language ("pt", "en") may be
// checked with, the first the system has wins: the author's own regional
// variant of that language where a locale names one, then the language's
// default (en_US, pt_BR). None for another language.
std::vector<std::string> spell_dictionaries(const std::string& language, const std::vector<std::string>& locales);

// The author's locales as the environment gives them, in the order the
// C library weighs them: LANGUAGE (a list), LC_ALL, LC_MESSAGES, LANG.
std::vector<std::string> locales_of_environment();

// Runs one of the host's commands; nothing when the name is none of them.
std::optional<CommandAnswer> run_command(const std::string& name, const nlohmann::json& args, bool bytes_payload,
                                         const CommandHost& host);

// The commands that read their arguments' JSON text themselves when the
// body road carries it (kshell::Builder::text_arguments).
std::set<std::string> text_argument_commands();

// The commands that take a body on the roads that carry one, with the most
// bytes each may hold (kshell::Builder::bodies); every other takes none.
std::map<std::string, std::size_t> command_bodies();

// Runs the call's command on its arguments, whichever form they came in
// (kshell::Invoke::args_text or args); nothing when the name is none of the
// commands. A text that is no JSON object is a malformed call.
std::optional<CommandAnswer> answer_call(kshell::Invoke& call, const CommandHost& host);

// The invoke handler given to the shell.
bool dispatch_command(kshell::App& app, kshell::Invoke& call);

// Bytes as the page receives them: "[n,n,...]" with no spaces.
std::string bytes_to_json(const Bytes& bytes);

// The argument error of the invoke bridge.
std::string invalid_args(const std::string& key, const std::string& command, const std::string& message);

// Whether this installation may replace itself: an updater is configured and
// no component of the executable's path is exactly "WindowsApps".
bool can_self_update_for(const nlohmann::json& plugin_settings, const std::optional<std::filesystem::path>& exe);

}  // namespace kestrelon
