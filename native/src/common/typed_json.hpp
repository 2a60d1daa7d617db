#pragma once
// Strict, typed reading of the page's JSON arguments.
//
// Every reader throws ReadError with the same messages the page has always
// been shown ("invalid type: null, expected a string", "missing field `x`",
// "invalid length 2, expected struct X with 9 elements", ...).
//
// Values are read with `read_into(json, T&)`, found by overload / ADL:
//  - std::string ("a string"), bool ("a boolean"), float ("f32"),
//    double ("f64"), std::uint8_t ("u8"), std::uint32_t ("u32");
//  - std::vector<T> ("a sequence"), each element by T's reader;
//  - std::optional<T>: null gives no value, anything else is read as T;
//  - records: write `void read_into(const nlohmann::json&, MyRecord&)` that
//    calls `read_record` with its fields (see below);
//  - enumerations: write `read_into` that calls `read_enum` with the names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::json {

using Json = nlohmann::json;

// ---- Parsing --------------------------------------------------------------

// Parses a JSON text as nlohmann::json::parse(text, nullptr, false) does (a
// discarded value when it is not JSON), except that every non-empty array
// whose elements are all integers from 0 to 255 is held as a binary value:
// one byte per element instead of a JSON value each. Every reader here takes
// such a value exactly as the array it stands for.
Json parse_arguments(std::string_view text);
Json parse_arguments(std::istream& in);
// The JSON array that a compact byte array stands for.
Json expand_bytes(const Json& binary);

// A list of the arguments whose elements are handed over one at a time while
// the text is parsed, so that the tree never holds them all: the argument
// `key` itself, or, when `field` is given, that field of the record under
// `key` (its object form), or element `position` of it (its array form).
struct StreamedList {
  std::string_view key;
  std::string_view field = {};
  std::size_t position = static_cast<std::size_t>(-1);
  // Called each time the list opens (a key given twice opens it again: only
  // the last one counts, as in the tree).
  std::function<void()> restart;
  // Called with each element as soon as it is parsed; false stops the parse.
  std::function<bool(Json&& element)> element;
};
// parse_arguments, except that the elements of the given lists go to their
// callbacks instead of into the tree, where each list stays an empty array.
// Discarded when the text is not JSON or a callback stopped the parse.
Json parse_arguments_streaming(std::string_view text, std::span<StreamedList> lists);

// ---- Messages -------------------------------------------------------------

// How a value met in the input is named in messages: "null", "boolean `true`",
// "integer `3`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);
// The shortest decimal that reads back as `x`, in plain notation from 1e-5 up
// to below 1e16 (always with a digit after the point) and exponent notation
// outside ("1e40", "1.5e-7").
std::string format_float(double x);
// The text between quotes with quotes, backslashes and control characters
// escaped.
std::string quote_string(std::string_view text);

[[noreturn]] void fail_invalid_type(const Json& found, std::string_view expected);
[[noreturn]] void fail_invalid_value(const Json& found, std::string_view expected);
[[noreturn]] void fail_invalid_length(std::size_t n, std::string_view expected);
[[noreturn]] void fail_missing_field(std::string_view key);
[[noreturn]] void fail_duplicate_field(std::string_view key);
[[noreturn]] void fail_unknown_variant(std::string_view name, std::initializer_list<std::string_view> names);

// ---- Primitives -------------------------------------------------------------

void read_into(const Json& v, std::string& out);
void read_into(const Json& v, bool& out);
void read_into(const Json& v, float& out);
void read_into(const Json& v, double& out);
void read_into(const Json& v, std::uint8_t& out);
void read_into(const Json& v, std::uint32_t& out);
// The unit value: JSON null only ("expected unit").
void read_unit(const Json& v);

// A number converted to the nearest 32-bit float (ties to even); magnitudes
// past the float range become infinities.
float to_f32(double x);

template <class T>
void read_into(const Json& v, std::vector<T>& out);
template <class T>
void read_into(const Json& v, std::optional<T>& out);

// Reads a whole value of type T.
template <class T>
T read_value(const Json& v) {
  T out{};
  read_into(v, out);
  return out;
}

template <class T>
void read_into(const Json& v, std::vector<T>& out) {
  if (v.is_binary()) {
    const auto& bytes = v.get_binary();
    out.clear();
    out.reserve(bytes.size());
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      out.assign(bytes.begin(), bytes.end());
    } else {
      for (std::uint8_t b : bytes) {
        T item{};
        read_into(Json(b), item);
        out.push_back(std::move(item));
      }
    }
    return;
  }
  if (!v.is_array()) fail_invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const Json& element : v) {
    T item{};
    read_into(element, item);
    out.push_back(std::move(item));
  }
}

template <class T>
void read_into(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  out.emplace();
  read_into(v, *out);
}

// ---- Enumerations -----------------------------------------------------------

// Reads an enumeration of unit variants given as its name (a string) or as a
// map with exactly one key, the name, whose value is null. Returns the index
// of the name in `names`.
std::size_t read_enum(const Json& v, std::initializer_list<std::string_view> names);

// ---- Records ----------------------------------------------------------------

enum class Presence {
  Required,  // absent: "missing field" / "invalid length"
  Default,   // absent in either form: the target keeps the value it holds
  Optional,  // absent key: keeps its value (no value); absent array element: "invalid length"
};

struct Field {
  std::string_view key;
  Presence presence;
  void* target;
  void (*read)(const Json&, void*);
};

template <class T>
Field field(std::string_view key, T& target, Presence presence = Presence::Required) {
  return Field{key, presence, &target, [](const Json& v, void* p) { read_into(v, *static_cast<T*>(p)); }};
}
// A field read by a reader of its own, `void reader(const Json&, T&)`.
template <auto Reader, class T>
Field field_with(std::string_view key, T& target, Presence presence = Presence::Required) {
  return Field{key, presence, &target, [](const Json& v, void* p) { Reader(v, *static_cast<T*>(p)); }};
}

// Reads a record named `name` from a JSON object (fields by key, keys taken in
// ascending byte order, unknown keys skipped) or a JSON array (fields by
// position). Fields are given in declaration order; each is read into its
// target, which holds the default beforehand.
void read_record(const Json& v, std::string_view name, std::initializer_list<Field> fields);

}  // namespace kestrelon::json
