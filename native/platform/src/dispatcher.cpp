/*
 * Calls from the page become Invoke values here, are checked and then routed. A script message is
 * read by parse_message; a request first passes body_refusal and is then either kept as unread
 * text or read by parse_request. Both roads meet in dispatch, which applies the page check and the
 * permission gate before it picks a core operation, a plugin or the program's handler. The state
 * these methods change is listened_, which the event operations fill and empty and listens reads.
 * Answers and refusals go out through the call's responder.
 */
#include "dispatcher.hpp"

#include <fnmatch.h>

#include "json_args.hpp"

namespace kshell {

// The digits are written by hand into a buffer reserved once: a byte takes at most three digits
// and a comma, hence four a byte and two for the brackets.
std::string bytes_to_json(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size * 4 + 2);
  out += '[';
  char digits[4];
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out += ',';
    unsigned v = data[i];
    int n = 0;
    if (v >= 100) digits[n++] = static_cast<char>('0' + v / 100);
    // The test is on the whole value, not on the digit, so 105 keeps its middle zero while 7 is
    // written as one digit.
    if (v >= 10) digits[n++] = static_cast<char>('0' + v / 10 % 10);
    digits[n++] = static_cast<char>('0' + v % 10);
    out.append(digits, static_cast<std::size_t>(n));
  }
  out += ']';
  return out;
}

// The slash belongs to the prefix: without it an address whose host merely begins with the same
// text would pass as the program's own.
bool is_own_page(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at text[i], or -1 when there is none.
long escaped_unit(std::string_view text, std::size_t i) {
  // The length is tested first, so mended may ask about a position at or past the end of the text
  // and gets -1.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int d = hex_digit(text[i + k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// The two halves of a surrogate pair have separate ranges, and the -1 of escaped_unit lies in
// neither.
bool high_half(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_half(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The mended text, or nothing when no escape needs mending (the common case,
// which then costs no copy of a large message).
std::optional<std::string> mended(std::string_view text) {
  std::optional<std::string> out;
  // Everything before this index is already in `out` or, while `out` is empty, still stands
  // unchanged in `text`.
  std::size_t copied = 0;
  // In JSON a backslash occurs only inside strings and always starts an
  // escape, so escapes are found by skipping from one backslash to the next.
  for (std::size_t i = text.find('\\'); i != std::string_view::npos;) {
    std::size_t length = 2;
    long unit = escaped_unit(text, i);
    if (unit >= 0) {
      length = 6;
      bool lone = low_half(unit);
      if (high_half(unit)) {
        if (low_half(escaped_unit(text, i + 6)))
          length = 12;
        else
          lone = true;
      }
      if (lone) {
        // The replacement is as long as the escape it replaces, so the size of the input is enough
        // for the result.
        if (!out) out.emplace().reserve(text.size());
        out->append(text.substr(copied, i - copied));
        out->append("\\uFFFD");
        copied = i + 6;
      }
    }
    i = text.find('\\', i + length);
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

std::string mend_lone_surrogates(std::string_view json_text) {
  auto out = mended(json_text);
  return out ? std::move(*out) : std::string(json_text);
}

std::optional<Message> parse_message(std::string_view text) {
  auto fixed = mended(text);
  // The view now points into `fixed`, which therefore has to live until the parse is done.
  if (fixed) text = *fixed;
  json msg = detail::parse_json_text(text);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) return std::nullopt;
  Message m;
  m.command = msg["cmd"].get<std::string>();
  // The presence of "bytes" decides, and "args" is then not looked at. With neither member the
  // arguments stay an empty object.
  if (msg.contains("bytes"))
    m.bytes_payload = true;
  else if (msg.contains("args"))
    m.args = std::move(msg["args"]);
  return m;
}

namespace {

// The text with every %XX escape decoded; nothing when an escape is cut short
// or not hexadecimal.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text, and the second is read only after the first proved
    // valid. "%7C" gives 7 * 16 + 12 = 124, the bar that separates plugin and operation.
    int hi = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    int lo = hi >= 0 ? hex_digit(text[i + 2]) : -1;
    if (lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

json parse_json(std::string_view text) {
  auto fixed = mended(text);
  if (fixed) text = *fixed;
  return detail::parse_json_text(text);
}

// Accepts whole numbers from zero up in either of the library's integer forms; a negative number
// or a fraction would make no byte count.
bool is_size(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

}  // namespace

// Reads the arguments from the front of the body and then fills in the byte arrays behind them.
// With the body {"a":null}xyz and the layout [10,["/a",3]], the first 10 bytes are parsed, the
// next 3 become a binary value at /a, and the position ends at 13, the body's size.
std::optional<Message> parse_request(std::string_view target, std::string_view body) {
  auto query = target.find('?');
  auto command = percent_decoded(target.substr(0, query));
  if (!command || command->empty()) return std::nullopt;
  Message m;
  m.command = std::move(*command);
  std::string_view rest = query == std::string_view::npos ? std::string_view() : target.substr(query + 1);
  if (rest.empty()) {
    // A call without a body is valid and has an empty object as its arguments.
    if (body.empty()) return m;
    m.args = parse_json(body);
    if (!m.args.is_object()) return std::nullopt;
    return m;
  }

  constexpr std::string_view kLayout = "layout=";
  if (rest.substr(0, kLayout.size()) != kLayout) return std::nullopt;
  auto layout_text = percent_decoded(rest.substr(kLayout.size()));
  if (!layout_text) return std::nullopt;
  // Parsing without exceptions gives a discarded value for a bad text, which the array test below
  // refuses.
  json layout = json::parse(*layout_text, nullptr, false);
  if (!layout.is_array() || layout.empty() || !is_size(layout[0])) return std::nullopt;
  std::size_t at = layout[0].get<std::size_t>();
  // From here on `at` never exceeds the body's size, which keeps the cuts in range and the
  // subtraction in the loop from wrapping round.
  if (at > body.size()) return std::nullopt;
  if (at > 0) {
    m.args = parse_json(body.substr(0, at));
    if (!m.args.is_object()) return std::nullopt;
  }
  for (std::size_t i = 1; i < layout.size(); ++i) {
    const json& part = layout[i];
    if (!part.is_array() || part.size() != 2 || !part[0].is_string() || !is_size(part[1])) return std::nullopt;
    std::size_t length = part[1].get<std::size_t>();
    // Compared with what is left rather than by adding to `at`, since a huge length could overflow
    // the sum.
    if (length > body.size() - at) return std::nullopt;
    const auto* first = reinterpret_cast<const std::uint8_t*>(body.data() + at);
    // The bytes are copied, so the message does not depend on the body after the return.
    json bytes = json::binary(std::vector<std::uint8_t>(first, first + length));
    at += length;
    const std::string& pointer = part[0].get_ref<const std::string&>();
    if (pointer.empty()) {
      // The whole payload is bytes: only that, and only once.
      if (layout.size() != 2 || layout[0] != 0) return std::nullopt;
      m.bytes_payload = true;
      m.args = json::object();
      continue;
    }
    try {
      json::json_pointer where(pointer);
      // Only a null may be replaced. A pointer therefore cannot overwrite a real argument, and the
      // same pointer given twice is refused, because the first array already stands there.
      if (!m.args.contains(where) || !m.args.at(where).is_null()) return std::nullopt;
      m.args.at(where) = std::move(bytes);
    } catch (const json::exception&) {
      // The library throws for a pointer it cannot read, such as one without its leading slash;
      // that is a malformed request like the others.
      return std::nullopt;
    }
  }
  // Bytes that no layout entry accounts for make the request malformed.
  if (at != body.size()) return std::nullopt;
  return m;
}

namespace {
constexpr const char* kForeignPage = "calls are accepted only from the program's own page";

// Takes the responder over, so a caller has to make its own refusals before this.
Invoke invoke_of(Message&& message, ResponderPtr responder) {
  Invoke call;
  call.command = std::move(message.command);
  call.args = std::move(message.args);
  call.bytes_payload = message.bytes_payload;
  call.responder = std::move(responder);
  return call;
}
}  // namespace

void Dispatcher::on_message(std::string_view text, const Caller& caller, ResponderPtr responder) {
  // A foreign page learns nothing, not even whether its message could be read.
  if (!is_own_page(caller.page_uri)) return responder->reject(kForeignPage);
  auto message = parse_message(text);
  if (!message) return responder->reject("malformed call");
  dispatch(caller, invoke_of(std::move(*message), std::move(responder)));
}

bool Invoke::parse_args_text() {
  json value = parse_json(args_text);
  // The swap gives the text's memory back at once, which clearing need not do. The text is gone
  // even when the result is false, and `args` is then unchanged.
  std::string().swap(args_text);
  if (!value.is_object()) return false;
  args = std::move(value);
  return true;
}

std::optional<std::string> Dispatcher::text_command(std::string_view target, std::string_view body) const {
  // A query may announce byte arrays behind the text, and an empty body has no text to parse
  // later; both take the ordinary road through parse_request.
  if (target.find('?') != std::string_view::npos || body.empty()) return std::nullopt;
  auto command = percent_decoded(target);
  if (!command || !text_commands_.count(*command)) return std::nullopt;
  return command;
}

namespace {
// The command a request's target names (before its query), percent-decoded.
std::optional<std::string> target_command(std::string_view target) {
  auto command = percent_decoded(target.substr(0, target.find('?')));
  if (!command || command->empty()) return std::nullopt;
  return command;
}
}  // namespace

std::size_t Dispatcher::body_limit(std::string_view target) const {
  auto command = target_command(target);
  return command ? body_limit_of(*command) : 0;
}

std::optional<std::string> Dispatcher::body_refusal(std::string_view target, std::size_t size,
                                                    const Caller& caller) const {
  // The order decides what a caller learns: a foreign page hears only that it is foreign, and a
  // call that is not granted hears nothing of the limit.
  if (!is_own_page(caller.page_uri)) return kForeignPage;
  auto command = target_command(target);
  if (!command) return "malformed call";
  if (auto refused = gate_refusal(*command, caller.window_label)) return refused;
  const std::size_t limit = body_limit_of(*command);
  if (size <= limit) return std::nullopt;
  if (limit == 0) return *command + " takes no body";
  return *command + " takes a body of at most " + std::to_string(limit) + " bytes";
}

void Dispatcher::on_request(std::string_view target, std::string body, const Caller& caller, ResponderPtr responder) {
  if (auto refused = body_refusal(target, body.size(), caller)) return responder->reject(std::move(*refused));
  // The body is handed on as text and `args` stays an empty object until parse_args_text is
  // called, so a malformed text is not noticed here.
  if (auto command = text_command(target, body)) {
    Invoke call = invoke_of(Message{std::move(*command)}, std::move(responder));
    call.args_text = std::move(body);
    return dispatch(caller, std::move(call));
  }
  auto message = parse_request(target, body);
  if (!message) return responder->reject("malformed call");
  dispatch(caller, invoke_of(std::move(*message), std::move(responder)));
}

void Dispatcher::on_request_in_place(std::string_view target, std::string_view body, const Caller& caller,
                                     ResponderPtr responder) {
  if (auto refused = body_refusal(target, body.size(), caller)) return responder->reject(std::move(*refused));
  // The call must own its text, as the caller's bytes may go after the return. Other commands are
  // parsed straight from the view, since parse_request copies what it keeps.
  if (text_command(target, body)) return on_request(target, std::string(body), caller, std::move(responder));
  auto message = parse_request(target, body);
  if (!message) return responder->reject("malformed call");
  dispatch(caller, invoke_of(std::move(*message), std::move(responder)));
}

bool Dispatcher::permitted(const std::string& window_label, const std::string& permission) const {
  const Capability& cap = app_.context().capability;
  // fnmatch returns 0 for a match, so the label must fit the capability's shell pattern before the
  // grants are looked at.
  if (fnmatch(cap.window_pattern.c_str(), window_label.c_str(), 0) != 0) return false;
  return cap.granted.count(permission) > 0;
}

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
bool is_core(std::string_view plugin) { return plugin == "event" || plugin == "window" || plugin == "app"; }
}  // namespace

// Commands without the plugin prefix pass unchecked here and are left to the handler. For
// "plugin:event|listen" the name is "event", the operation "listen" and the permission asked for
// "event:listen".
std::optional<std::string> Dispatcher::gate_refusal(const std::string& command, const std::string& window_label) const {
  if (command.rfind(kPluginPrefix, 0) != 0) return std::nullopt;
  auto bar = command.find('|');
  if (bar == std::string::npos) return "Command " + command + " not found";
  std::string plugin_name = command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  std::string op = command.substr(bar + 1);
  // Asked before the plugin is looked up, so a call that is not granted gets the same refusal
  // whether or not the plugin exists.
  if (!permitted(window_label, plugin_name + ":" + op))
    return plugin_name + "." + op + " not allowed on window \"" + window_label + "\"";
  if (!is_core(plugin_name) && !app_.plugin(plugin_name)) return "plugin " + plugin_name + " not found";
  return std::nullopt;
}

std::size_t Dispatcher::body_limit_of(const std::string& command) const {
  if (command.rfind(kPluginPrefix, 0) != 0) {
    auto it = bodies_.find(command);
    return it == bodies_.end() ? 0 : it->second;
  }
  auto bar = command.find('|');
  if (bar == std::string::npos) return 0;
  std::string plugin_name = command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  // Core operations take no body, so their names lead to a limit of 0 without a search among the
  // plugins.
  Plugin* plugin = is_core(plugin_name) ? nullptr : app_.plugin(plugin_name);
  return plugin ? plugin->body_limit(command.substr(bar + 1)) : 0;
}

void Dispatcher::dispatch(const Caller& caller, Invoke call) {
  // Only the program's own page in a window of ours may call at all.
  if (!is_own_page(caller.page_uri)) {
    call.responder->reject(kForeignPage);
    return;
  }
  // Both values are set from the caller and the fixed origin, replacing whatever the call carried.
  call.window_label = caller.window_label;
  call.origin = kPageOrigin;
  if (auto refused = gate_refusal(call.command, call.window_label)) {
    call.responder->reject(std::move(*refused));
    return;
  }

  if (call.command.rfind(kPluginPrefix, 0) == 0) {
    // The gate has already refused a command without a bar and a plugin that is not there, so
    // neither the position nor the plugin pointer is tested again.
    auto bar = call.command.find('|');
    std::string plugin_name = call.command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    std::string op = call.command.substr(bar + 1);
    if (is_core(plugin_name)) {
      core_call(plugin_name, op, call);
      return;
    }
    try {
      app_.plugin(plugin_name)->handle(app_, op, call);
    } catch (const std::exception& e) {
      call.responder->reject(e.what());
    }
    return;
  }

  bool handled = false;
  try {
    // An empty handler counts as not having taken the call. After a true result nothing is
    // answered here, so the answer is the handler's task.
    handled = handler_ && handler_(app_, call);
  } catch (const std::exception& e) {
    call.responder->reject(e.what());
    return;
  }
  if (!handled) call.responder->reject("Command " + call.command + " not found");
}

bool Dispatcher::listens(const std::string& window_label, const std::string& event) const {
  // Looked up with find, so that a question about an unknown window adds no entry for it.
  auto it = listened_.find(window_label);
  return it != listened_.end() && it->second.count(event) > 0;
}

// Each operation that is carried out answers and returns; whatever falls through the branches ends
// in the one refusal at the bottom.
void Dispatcher::core_call(const std::string& component, const std::string& op, Invoke& call) {
  auto& r = *call.responder;
  auto event_name = [&]() -> std::string {
    return call.args.is_object() && call.args.contains("event") && call.args["event"].is_string()
               ? call.args["event"].get<std::string>()
               : std::string();
  };
  if (component == "event") {
    if (op == "listen") {
      // Held as a set, so a repeated listen is one entry and a single unlisten removes it. This
      // fits the page's script, which reports only the first and the last listener of an event.
      listened_[call.window_label].insert(event_name());
      return r.resolve(nullptr);
    }
    if (op == "unlisten") {
      listened_[call.window_label].erase(event_name());
      return r.resolve(nullptr);
    }
    if (op == "emit" || op == "emit_to") {
      // A missing payload is sent as null.
      app_.emit(event_name(), call.args.is_object() ? call.args.value("payload", json()) : json());
      return r.resolve(nullptr);
    }
  } else if (component == "window") {
    if (op == "get_all_windows") return r.resolve(app_.window_labels());
    // If the window cannot be found, its operations fall through to the refusal.
    if (Window* window = app_.window(call.window_label)) {
      if (op == "destroy") {
        window->destroy();
        return r.resolve(nullptr);
      }
      if (op == "is_maximized") return r.resolve(window->is_maximized());
      if (op == "is_minimized") return r.resolve(window->is_minimized());
      if (op == "title") return r.resolve(window->title());
      if (op == "is_visible") return r.resolve(window->is_visible());
      if (op == "is_focused") return r.resolve(window->is_focused());
      if (op == "scale_factor") return r.resolve(window->scale_factor());
      if (op == "inner_size")
        if (auto size = window->inner_size()) return r.resolve(json{{"width", size->first}, {"height", size->second}});
    }
  } else if (component == "app") {
    const Context& ctx = app_.context();
    if (op == "version") return r.resolve(ctx.version);
    if (op == "name") return r.resolve(ctx.product_name);
    if (op == "identifier") return r.resolve(ctx.identifier);
    if (op == "shell_version") return r.resolve("1.0.0");
    if (op == "bundle_type") return r.resolve(nullptr);
    if (op == "supports_multiple_windows") return r.resolve(false);
  }
  r.reject(component + "." + op + " is not available");
}

}  // namespace kshell
