/*
 * Parses JSON text under a depth limit and turns a call's arguments into typed C++ values,
 * throwing PluginError for what does not fit. The typed readers all go through find_arg, directly
 * or by way of required_arg, so its refusal of a bytes payload covers them too. Their errors leave
 * through invalid_arg, which puts key and command in front of the message; a caller running inside
 * guarded turns that into the call's rejection.
 */
#include "json_args.hpp"

#include <cmath>

namespace kshell::detail {

namespace {

// Builds the tree as the library's own parser does, and stops at the first
// array or object that would nest too deep.
class NestingBoundDom : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit NestingBoundDom(json& root) : json_sax_dom_parser(root, false) {}
  // The count goes up before the check: with a limit of 512 the 512th open level passes and the
  // 513th returns false, which ends the parse. Arrays and objects share the one count.
  bool start_object(std::size_t n) { return ++depth_ <= kMaxJsonNesting && json_sax_dom_parser::start_object(n); }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxJsonNesting && json_sax_dom_parser::start_array(n); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

 private:
  std::size_t depth_ = 0;
};

}  // namespace

json parse_json_text(std::string_view text) {
  json root;
  NestingBoundDom dom(root);
  // A refusal at the bound is no parse error, so only sax_parse's result tells of it. The root may
  // then hold a partial tree, hence the fresh discarded value.
  if (!json::sax_parse(text.begin(), text.end(), &dom) || dom.is_errored()) return json(json::value_t::discarded);
  return root;
}

void invalid_arg(const std::string& op, const std::string& key, const std::string& message) {
  throw PluginError("invalid args `" + key + "` for command `" + op + "`: " + message);
}

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      // With the replace handler an ill-formed string cannot make dump throw and hide the argument
      // error being built.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
    case json::value_t::binary:
      return "sequence";
    default:
      return "map";
  }
}

const json* find_arg(const Invoke& call, const std::string& op, const std::string& key) {
  if (call.bytes_payload)
    invalid_arg(op, key,
                "command " + op + " expected a value for key " + key + " but the IPC call used a bytes payload");
  // Arguments that are not an object read as absent. A pointer returned below points into
  // call.args, so it must not outlive that value.
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

const json& required_arg(const Invoke& call, const std::string& op, const std::string& key) {
  const json* v = find_arg(call, op, key);
  if (!v) invalid_arg(op, key, "command " + op + " missing required key " + key);
  return *v;
}

std::string required_string(const Invoke& call, const std::string& op, const std::string& key) {
  const json& v = required_arg(call, op, key);
  if (!v.is_string()) invalid_arg(op, key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

std::optional<std::string> optional_string(const Invoke& call, const std::string& op, const std::string& key) {
  const json* v = find_arg(call, op, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) invalid_arg(op, key, "invalid type: " + describe(*v) + ", expected a string");
  return v->get<std::string>();
}

bool optional_bool(const Invoke& call, const std::string& op, const std::string& key, bool fallback) {
  const json* v = find_arg(call, op, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_boolean()) invalid_arg(op, key, "invalid type: " + describe(*v) + ", expected a boolean");
  return v->get<bool>();
}

std::uint64_t required_u64(const Invoke& call, const std::string& op, const std::string& key) {
  const json& v = required_arg(call, op, key);
  // The parser stores non-negative integers as unsigned; a signed one can still come from a value
  // built in code. So -1 fails as an invalid value, but 2.0, a float, as an invalid type.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  if (v.is_number_integer()) invalid_arg(op, key, "invalid value: " + describe(v) + ", expected u32");
  invalid_arg(op, key, "invalid type: " + describe(v) + ", expected u32");
}

void answer(Invoke& call, const json& value) {
  call.responder->resolve_json(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace kshell::detail
