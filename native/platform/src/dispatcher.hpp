#pragma once
// The invoke bridge's engine, apart from any toolkit: reading the page's
// messages, the own-page check, the permission gate, and the routing to the
// plugins, the built-in core operations (events, window, application) and
// the program's invoke handler. A window backend only carries messages in,
// answers out, and says which window and page a call came from.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kshell/kshell.hpp"
#include "page_origin.hpp"

namespace kshell {

// True for an address of the program's own page (under kPageOrigin + "/").
bool is_own_page(std::string_view uri);

// Where a call came from: the window and the address its web view shows.
struct Caller {
  std::string window_label;
  std::string page_uri;
};

// The JSON text with every "\uXXXX" escape of a lone UTF-16 surrogate (a high
// half without its low half, or a low half alone) replaced by "\uFFFD".
// Pages send such halves when a text was cut in the middle of a character;
// the JSON reader refuses them.
std::string mend_lone_surrogates(std::string_view json_text);

// One message of the page as the bridge posts it: {"cmd": name, "args": {...}}
// or {"cmd": name, "bytes": true} for a raw byte payload. A lone surrogate in
// any text reads as U+FFFD. Nothing when the text is no such message.
struct Message {
  std::string command;
  json args = json::object();
  bool bytes_payload = false;
};
std::optional<Message> parse_message(std::string_view text);

// The road for large texts and bytes: the page POSTs to
// kPageOrigin + kCallPath + <command> (the command percent-encoded) with the
// arguments as the body, a JSON text in UTF-8. Byte arrays of the arguments
// may travel after it, as they are: the query "?layout=" then holds the
// percent-encoded JSON array [argument text length, [pointer, length], ...],
// one JSON pointer into the arguments (where a null stands in the text) and
// the byte count of each array, in the order of the bytes that follow. The
// pointer "" makes the whole payload bytes, as a byte payload of a script
// message. `target` is what follows kCallPath in the request's address. A
// lone surrogate in any text reads as U+FFFD; nothing when the request is no
// such call.
inline constexpr const char* kCallPath = "/ipc/";
std::optional<Message> parse_request(std::string_view target, std::string_view body);

class Dispatcher {
 public:
  // The commands of `text_commands` get the text of a body that holds only
  // their arguments unread (Invoke::args_text). The program's commands of
  // `bodies` take a body of at most that many bytes on the roads that carry
  // one; a plugin says so of its operations (Plugin::body_limit); every
  // other call takes none.
  Dispatcher(App& app, InvokeHandler handler, std::set<std::string> text_commands = {},
             std::map<std::string, std::size_t> bodies = {})
      : app_(app), handler_(std::move(handler)), text_commands_(std::move(text_commands)), bodies_(std::move(bodies)) {}

  // The most bytes the body of a request to `target` may hold: a road reads
  // no more than one byte past it before the call is refused.
  std::size_t body_limit(std::string_view target) const;
  // The refusal a request to `target` whose body holds `size` bytes meets
  // before its body is read (a foreign page, a call not granted, a body
  // larger than the call takes), or nothing. on_request and
  // on_request_in_place give the same.
  std::optional<std::string> body_refusal(std::string_view target, std::size_t size, const Caller& caller) const;

  // One script message of the page (empty when it was no text): parsed,
  // then dispatched.
  void on_message(std::string_view text, const Caller& caller, ResponderPtr responder);
  // One request of the page to the call path of its scheme (see
  // parse_request): parsed, then dispatched like a script message.
  void on_request(std::string_view target, std::string body, const Caller& caller, ResponderPtr responder);
  // The same for a body the caller holds (a mapped file): read where it is,
  // only a text command's arguments copied out. `body` is not used after the
  // call returns.
  void on_request_in_place(std::string_view target, std::string_view body, const Caller& caller,
                           ResponderPtr responder);

  // The gate and the routing for a call whatever road it came by: only the
  // program's own page may call; "plugin:<name>|<op>" must be granted to the
  // caller's window and then goes to the built-in operations or the plugin
  // (which checks its own scopes); any other name goes to the invoke handler.
  // Every outcome answers through call.responder.
  void dispatch(const Caller& caller, Invoke call);

  // Whether the page in this window listens for the event.
  bool listens(const std::string& window_label, const std::string& event) const;
  // The window is gone: its listeners with it.
  void forget_window(const std::string& window_label) { listened_.erase(window_label); }

 private:
  bool permitted(const std::string& window_label, const std::string& permission) const;
  // The gate's refusal of a call of this command from the caller's window
  // before anything of its arguments is read, or nothing.
  std::optional<std::string> gate_refusal(const std::string& command, const std::string& window_label) const;
  // The most bytes a body of this command may hold.
  std::size_t body_limit_of(const std::string& command) const;
  // The command of a request whose body is only its arguments' text, when it
  // is one of text_commands_.
  std::optional<std::string> text_command(std::string_view target, std::string_view body) const;
  void core_call(const std::string& component, const std::string& op, Invoke& call);

  App& app_;
  InvokeHandler handler_;
  std::set<std::string> text_commands_;
  std::map<std::string, std::size_t> bodies_;
  std::map<std::string, std::set<std::string>> listened_;  // by window label
};

}  // namespace kshell
