#pragma once
// The JSON helpers of the shell, shared by the dispatcher and the plugins:
// JSON texts parsed under a nesting bound, a call's arguments read (with the
// refusal texts), and answers with their texts mended.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kshell/kshell.hpp"

namespace kshell::detail {

// A call fails with exactly this text.
class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep arrays and objects may nest in a JSON text the shell takes from
// the page or from a file: far beyond any of the page's values, and far below
// what the recursive parts of the JSON library (copies, serialising) can
// take on the main thread's stack.
inline constexpr std::size_t kMaxJsonNesting = 512;

// The JSON text parsed as json::parse(text, nullptr, false) parses it (a
// discarded value when it is no JSON), and discarded as well when its arrays
// and objects nest deeper than kMaxJsonNesting.
json parse_json_text(std::string_view text);

// "invalid args `key` for command `op`: message".
[[noreturn]] void invalid_arg(const std::string& op, const std::string& key, const std::string& message);

// How a JSON value is named in argument errors: "null", "boolean `true`", "integer `3`", ...
std::string describe(const json& value);

// The value under key, or nothing when absent (a JSON null counts as present).
const json* find_arg(const Invoke& call, const std::string& op, const std::string& key);
const json& required_arg(const Invoke& call, const std::string& op, const std::string& key);

std::string required_string(const Invoke& call, const std::string& op, const std::string& key);
// Absent or null: nothing.
std::optional<std::string> optional_string(const Invoke& call, const std::string& op, const std::string& key);
bool optional_bool(const Invoke& call, const std::string& op, const std::string& key, bool fallback);
std::uint64_t required_u64(const Invoke& call, const std::string& op, const std::string& key);

// Resolves the call; texts that are not valid UTF-8 are mended with U+FFFD.
void answer(Invoke& call, const json& value);

// Runs body; a thrown error rejects the call with its text.
template <class F>
void guarded(Invoke& call, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    call.responder->reject(e.what());
  }
}

[[noreturn]] inline void unknown_operation(const std::string& plugin, const std::string& op) {
  throw PluginError("not available: plugin:" + plugin + "|" + op);
}

}  // namespace kshell::detail
