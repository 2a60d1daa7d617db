/*
 * Runs the commands the page calls. dispatch_command gathers what they need from the app,
 * answer_call settles in which form the arguments arrive, and run_command picks the command by
 * name and reads its parameters through ArgReader. An empty optional means that the name is
 * unknown, whereas a refused argument or a failed export is an answer carrying an error text. The
 * PDF command can read its book straight from the argument text and takes the ordinary way through
 * the JSON tree when that does not succeed.
 */
#include "host/commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "epub_export/epub_export.hpp"
#include "kshell/kshell.hpp"
#include "pdf_export/pdf_export.hpp"

namespace kestrelon {

std::string invalid_args(const std::string& key, const std::string& command, const std::string& message) {
  return "invalid args `" + key + "` for command `" + command + "`: " + message;
}

std::string bytes_to_json(const Bytes& bytes) { return kshell::bytes_to_json(bytes.data(), bytes.size()); }

// Callable on an expiring answer only, since the text is moved out.
std::string CommandAnswer::json_text() && { return bytes ? bytes_to_json(*bytes) : std::move(text); }

// Compares whole path components, case included: a folder named exactly WindowsApps anywhere in
// the path rules updating out, a longer name containing it does not. An unknown executable path
// also gives false.
bool can_self_update_for(const nlohmann::json& plugin_settings, const std::optional<std::filesystem::path>& exe) {
  if (!plugin_settings.is_object() || !plugin_settings.contains("updater")) return false;
  if (!exe) return false;
  for (const auto& part : *exe)
    if (part.string() == "WindowsApps") return false;
  return true;
}

namespace {

// Reads the page's arguments one parameter at a time, in order; the first
// failure becomes the bridge's argument error.
class ArgReader {
 public:
  // Keeps references to the command name and the arguments, so both must outlive the reader.
  ArgReader(const std::string& command, const nlohmann::json& args, bool bytes_payload)
      : command_(command), args_(args), bytes_(bytes_payload) {}

  // A null value counts as present here and goes to the read function, which decides whether to
  // refuse it.
  template <class T>
  T required(const std::string& key, const std::function<T(const nlohmann::json&)>& read) {
    if (bytes_)
      throw ArgFailure{invalid_args(
          key, command_,
          "command " + command_ + " expected a value for key " + key + " but the IPC call used a bytes payload")};
    if (!args_.is_object() || !args_.contains(key))
      throw ArgFailure{invalid_args(key, command_, "command " + command_ + " missing required key " + key)};
    return read_value(key, read);
  }

  // An absent key and a null both give an empty optional, but a value of the wrong kind is still
  // an error and not treated as missing.
  template <class T>
  std::optional<T> optional(const std::string& key, const std::function<T(const nlohmann::json&)>& read) {
    if (bytes_)
      throw ArgFailure{invalid_args(
          key, command_,
          "command " + command_ + " expected a value for key " + key + " but the IPC call used a bytes payload")};
    if (!args_.is_object() || !args_.contains(key) || args_.at(key).is_null()) return std::nullopt;
    return read_value(key, read);
  }

  struct ArgFailure {
    std::string text;
  };

 private:
  template <class T>
  T read_value(const std::string& key, const std::function<T(const nlohmann::json&)>& read) {
    // Only ReadError becomes an argument error naming the key; other exceptions pass through.
    try {
      return read(args_.at(key));
    } catch (const ReadError& e) {
      throw ArgFailure{invalid_args(key, command_, e.what())};
    }
  }

  const std::string& command_;
  const nlohmann::json& args_;
  bool bytes_;
};

std::optional<std::filesystem::path> own_executable() {
  std::error_code ec;
  // The link leads to the running program's file; where it cannot be read, the error code yields
  // an empty result instead of an exception.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

CommandAnswer take_pending_file(PendingFile* pending) {
  if (!pending) return CommandAnswer::value("null");
  std::optional<std::string> path;
  {
    // The swap under the lock both takes and clears the path, so of two calls only one gets it and
    // the next answers null. Building the JSON text needs no lock.
    std::lock_guard lock(pending->mutex);
    path.swap(pending->path);
  }
  // A name need not be UTF-8 on Linux: its stray bytes reach the page as
  // U+FFFD, as the dialogs' paths do.
  return CommandAnswer::value(
      path ? nlohmann::json(*path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "null");
}

template <class F>
CommandAnswer exporter(F&& f) {
  // The work runs inside this try, so callers pass a lambda instead of a finished result. A lack
  // of memory becomes an ordinary error answer; exceptions of other types go on to the caller.
  try {
    return CommandAnswer::bytes_value(f());
  } catch (const CommandError& e) {
    return CommandAnswer::error(e.what());
  } catch (const std::bad_alloc&) {
    return CommandAnswer::error("out of memory");
  }
}

}  // namespace

// Lists dictionaries in the order to try them: the user's regions for the language first, then the
// fallback. For en with en_GB.UTF-8, de_DE and en-us the result is en_GB, en_US, the fallback
// being there already. An unsupported language gives an empty list.
std::vector<std::string> spell_dictionaries(const std::string& language, const std::vector<std::string>& locales) {
  std::string fallback;
  if (language == "pt")
    fallback = "pt_BR";
  else if (language == "en")
    fallback = "en_US";
  else
    return {};
  std::vector<std::string> out;
  for (const auto& locale : locales) {
    // "en_GB.UTF-8", "en_GB@euro", "en-GB": the language and the region.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    std::replace(name.begin(), name.end(), '-', '_');
    auto bar = name.find('_');
    // Locales without a region, such as C or plain en, are passed over, as are those of other
    // languages.
    if (bar == std::string::npos || name.substr(0, bar) != language) continue;
    std::string region = name.substr(bar + 1);
    // The region is all that follows the first underscore, so Hant_TW from zh_Hant_TW would fail
    // the two-letter test.
    if (region.size() != 2 ||
        !std::all_of(region.begin(), region.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      continue;
    for (auto& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string dictionary = language + "_" + region;
    if (std::find(out.begin(), out.end(), dictionary) == out.end()) out.push_back(dictionary);
  }
  if (std::find(out.begin(), out.end(), fallback) == out.end()) out.push_back(fallback);
  return out;
}

// The order of the variables is the order of preference that spell_dictionaries keeps. Values are
// split at colons and empty items dropped: en_GB::en gives en_GB and en. Repeats are left in, as
// they are removed later.
std::vector<std::string> locales_of_environment() {
  std::vector<std::string> out;
  auto add = [&out](std::string_view list) {
    while (!list.empty()) {
      auto colon = list.find(':');
      if (auto item = list.substr(0, colon); !item.empty()) out.emplace_back(item);
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  };
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name)) add(value);
  return out;
}

namespace {

// The longest word the spell checker is given, in bytes, and how many.
constexpr std::size_t kMaxSpellWord = 200;
constexpr std::size_t kMaxSpellWords = 200'000;

// A word for the checker's list: one line of text, no spaces or controls.
bool is_spell_word(const std::string& word) {
  // The limit counts bytes, not characters. Bytes above 0x7F pass the test below, so words with
  // accented letters in UTF-8 are accepted.
  if (word.empty() || word.size() > kMaxSpellWord) return false;
  return std::none_of(word.begin(), word.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

}  // namespace

std::optional<CommandAnswer> run_command(const std::string& name, const nlohmann::json& args, bool bytes_payload,
                                         const CommandHost& host) {
  if (name == "take_pending_file") return take_pending_file(host.pending);
  if (name == "set_spell_language") {
    // The interface's language, as the page names it: the text typed is checked with its dictionary.
    try {
      ArgReader in(name, args, bytes_payload);
      auto language = in.required<std::string>("language", [](const nlohmann::json& v) {
        if (!v.is_string()) throw ReadError("expected a string");
        return v.get<std::string>();
      });
      auto dictionaries = spell_dictionaries(language, host.locales);
      if (dictionaries.empty())
        return CommandAnswer::error(invalid_args("language", name, "no dictionary for " + language));
      std::vector<std::string> in_use;
      // Stops at the first dictionary the checker reports in use. If none is, or no checker is
      // set, the page gets an empty list, which is a success and not an error.
      for (const auto& dictionary : dictionaries) {
        in_use = host.spell_checking ? host.spell_checking({dictionary}) : std::vector<std::string>{};
        if (!in_use.empty()) break;
      }
      return CommandAnswer::value(nlohmann::json(in_use).dump());
    } catch (const ArgReader::ArgFailure& f) {
      return CommandAnswer::error(f.text);
    }
  }
  if (name == "set_spell_words") {
    // The names of the open world, which the checker must not mark.
    try {
      ArgReader in(name, args, bytes_payload);
      auto words = in.required<std::vector<std::string>>("words", [](const nlohmann::json& v) {
        if (!v.is_array()) throw ReadError("expected a list of words");
        // The count is tested before any word is copied, and one bad word refuses the whole list,
        // so the checker never receives part of it.
        if (v.size() > kMaxSpellWords) throw ReadError("more than " + std::to_string(kMaxSpellWords) + " words");
        std::vector<std::string> out;
        for (const auto& w : v) {
          if (!w.is_string() || !is_spell_word(w.get_ref<const std::string&>()))
            throw ReadError("expected words without spaces, of at most " + std::to_string(kMaxSpellWord) + " bytes");
          out.push_back(w.get<std::string>());
        }
        return out;
      });
      if (host.spell_words) host.spell_words(words);
      return CommandAnswer::value("null");
    } catch (const ArgReader::ArgFailure& f) {
      return CommandAnswer::error(f.text);
    }
  }
  if (name == "can_self_update") {
    static const nlohmann::json none = nlohmann::json::object();
    bool yes = can_self_update_for(host.plugin_settings ? *host.plugin_settings : none, own_executable());
    return CommandAnswer::value(yes ? "true" : "false");
  }
  // Unknown names leave here, before any argument is read; past this point the name is one of
  // three, and what is neither build_pdf nor build_zip is export_epub.
  if (name != "build_pdf" && name != "build_zip" && name != "export_epub") return std::nullopt;

  ArgReader in(name, args, bytes_payload);
  try {
    if (name == "build_pdf") {
      auto spec = in.required<pdf::PdfSpec>("spec", pdf::parse_pdf_spec);
      // Arguments are read before the exporter starts, so argument errors reach the catch below
      // while export errors are turned into answers inside exporter.
      return exporter([&] { return pdf::build_pdf(std::move(spec)); });
    }
    if (name == "build_zip") {
      auto entries = in.required<std::vector<epub::ZipEntry>>("entries", epub::read_zip_entries);
      return exporter([&] { return epub::build_zip(std::move(entries)); });
    }
    // The order of these reads decides which error is reported when several arguments are wrong: a
    // bad title hides bad chapters.
    auto title = in.required<std::string>("title", epub::read_text);
    auto chapters = in.required<std::vector<epub::EpubChapter>>("chapters", epub::read_chapters);
    auto metadata = in.optional<epub::EpubMetadata>("metadata", epub::read_metadata);
    auto cover = in.optional<Bytes>("coverPng", epub::read_bytes);
    auto labels = in.optional<epub::EpubLabels>("labels", epub::read_labels);
    auto stylesheet = in.optional<std::string>("stylesheet", epub::read_text);
    auto resources = in.optional<std::vector<epub::EpubResource>>("resources", epub::read_resources);
    return exporter([&] {
      return epub::export_epub(std::move(title), std::move(chapters), std::move(metadata), std::move(cover),
                               std::move(labels), std::move(stylesheet), std::move(resources));
    });
  } catch (const ArgReader::ArgFailure& f) {
    return CommandAnswer::error(f.text);
  }
}

std::set<std::string> text_argument_commands() { return {"build_pdf"}; }

// The exporters get a whole book: its text, pictures and fonts. A book of
// 1,000,000 words is 7.5 MB of arguments; a gibibyte leaves room for
// pictures.
std::map<std::string, std::size_t> command_bodies() {
  constexpr std::size_t kBook = std::size_t{1} << 30;
  return {{"build_pdf", kBook}, {"export_epub", kBook}, {"build_zip", kBook}};
}

// May empty or change the call: the argument text is released once a book has been read from it.
// With no argument text, call.args is used as it stands.
std::optional<CommandAnswer> answer_call(kshell::Invoke& call, const CommandHost& host) {
  if (!call.args_text.empty()) {
    if (call.command == "build_pdf") {
      // The book is read block by block from the text into a compact queue,
      // and the text given back before it is set; the queue's memory goes
      // back as its blocks are set. No tree of the book is built.
      if (auto book = pdf::read_book_from_arguments(call.args_text)) {
        // Swapping with an empty string gives the buffer back at once, whereas clear() may keep
        // its capacity.
        std::string().swap(call.args_text);
        return exporter([&] { return pdf::build_pdf(std::move(*book)); });
      }
    }
    // Refused above, or another command: the tree gives the words, as on the other roads.
    if (!call.parse_args_text()) return CommandAnswer::error("malformed call");
  }
  return run_command(call.command, call.args, call.bytes_payload, host);
}

bool dispatch_command(kshell::App& app, kshell::Invoke& call) {
  // The environment is read at the first dispatch and kept for the life of the process, so later
  // changes to it have no effect.
  static const std::vector<std::string> locales = locales_of_environment();
  // The members are given by position, so this order must match the fields of CommandHost. The
  // lambdas hold the app by reference and serve this call only.
  CommandHost host{&app.state<PendingFile>(), &app.context().plugins,
                   [&app](const std::vector<std::string>& languages) { return app.set_spell_checking(languages); },
                   locales, [&app](const std::vector<std::string>& words) { app.set_spell_words(words); }};
  auto answer = answer_call(call, host);
  // False leaves the responder untouched, so the caller still has to answer the call. In the other
  // cases exactly one of the three replies below is sent.
  if (!answer) return false;
  if (answer->ok && answer->bytes)
    call.responder->resolve_bytes(std::move(*answer->bytes));
  else if (answer->ok)
    call.responder->resolve_json(std::move(answer->text));
  else
    call.responder->reject(std::move(answer->text));
  return true;
}

}  // namespace kestrelon
