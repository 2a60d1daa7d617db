/*
 * Parses JSON arguments into a tree and reads that tree into C++ values, throwing ReadError with a
 * precise message when a value does not fit. Parsing runs through SAX handlers: CompactDom builds
 * the tree and packs arrays of byte-sized integers into binary nodes, while StreamingDom also
 * hands the elements of chosen lists to callbacks as they complete. Code that reads the tree must
 * therefore expect a binary node where the text had an array, as describe and read_record do.
 * Messages about a wrong type or value use describe, which relies on format_float and
 * quote_string.
 */
#include "common/typed_json.hpp"

#include <bitset>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>

#include "common/utf8.hpp"

namespace kestrelon::json {

namespace {

// Writes lower-case hex without leading zeros, so 0x85 becomes `85`. A 32-bit value needs at most
// 8 digits, so the buffer cannot run out and the error code can be ignored.
void append_hex(std::string& out, unsigned value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  (void)ec;
  out.append(buf, end);
}

// The value types of a SAX handler of the tree.
struct SaxTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};

// Builds the tree of a JSON text, holding arrays of bytes compactly.
class CompactDom : public SaxTypes {
 public:
  Json root;
  bool failed = false;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) {
    // Only integers from 0 to 255 are packed, and only while the array has held nothing else. They
    // collect in the frame, and the array in the tree stays empty until it ends or turns ordinary.
    // A number outside any container has no frame and becomes a plain node.
    if (!stack_.empty() && stack_.back().bytes_only && v <= 255) {
      stack_.back().bytes.push_back(static_cast<std::uint8_t>(v));
      return true;
    }
    return add(Json(v));
  }
  bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    // The container is placed in its parent before its own frame is pushed, because place works on
    // the top frame. The stored pointer stays valid while the container is open, since the parent
    // gains no elements until it closes.
    Json* at = place(Json::object());
    stack_.push_back({at, false, {}});
    return true;
  }
  bool key(string_t& k) {
    // operator[] creates a new member as null and finds the old one when a key is repeated, so the
    // last value wins: {"a":1,"a":2} keeps 2.
    element_ = &(*stack_.back().value)[k];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* at = place(Json::array());
    stack_.push_back({at, true, {}});
    return true;
  }
  bool end_array() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    // [1, 2] becomes a binary node of two bytes. An empty array has nothing to pack and stays an
    // ordinary array, as does one that place has already converted.
    if (f.bytes_only && !f.bytes.empty()) *f.value = Json::binary(std::move(f.bytes));
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    // Returning false ends the parse without an exception; the flag lets the parse functions
    // return a discarded value.
    failed = true;
    return false;
  }

 private:
  struct Frame {
    Json* value;
    bool bytes_only;  // an array that so far holds bytes only, in `bytes`
    std::vector<std::uint8_t> bytes;
  };

  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }
  // Puts a value where the parser stands, which is the root, the member named by the last key or
  // the end of the open array, and returns its address. Inside an object it relies on key having
  // set element_ just before.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = stack_.back();
    if (!f.value->is_array()) {
      *element_ = std::move(v);
      return element_;
    }
    auto& array = f.value->get_ref<Json::array_t&>();
    if (f.bytes_only) {
      // Not a byte: the array becomes an ordinary one.
      f.bytes_only = false;
      array.reserve(f.bytes.size() + 1);
      // For [1, 2, 300] the frame holds 1 and 2 when 300 arrives. They are rebuilt as number nodes
      // first, so the order of the text is kept.
      for (std::uint8_t b : f.bytes) array.emplace_back(b);
      // Swapping with an empty vector frees the buffer at once; clear would keep its memory for as
      // long as the array is open.
      std::vector<std::uint8_t>().swap(f.bytes);
    }
    array.push_back(std::move(v));
    return &array.back();
  }

  std::vector<Frame> stack_;
  Json* element_ = nullptr;
};

// A CompactDom for the arguments, with the elements of some lists built in a
// tree of their own, one at a time, and handed over when complete.
class StreamingDom : public SaxTypes {
 public:
  // The span does not own the descriptors, so they must outlive this handler.
  explicit StreamingDom(std::span<StreamedList> lists) : lists_(lists) {}

  CompactDom tree;
  bool stopped = false;

  bool null() {
    return value([&](CompactDom& d) { return d.null(); });
  }
  bool boolean(bool v) {
    return value([&](CompactDom& d) { return d.boolean(v); });
  }
  bool number_integer(number_integer_t v) {
    return value([&](CompactDom& d) { return d.number_integer(v); });
  }
  bool number_unsigned(number_unsigned_t v) {
    return value([&](CompactDom& d) { return d.number_unsigned(v); });
  }
  bool number_float(number_float_t v, const string_t& s) {
    return value([&](CompactDom& d) { return d.number_float(v, s); });
  }
  bool string(string_t& v) {
    return value([&](CompactDom& d) { return d.string(v); });
  }
  bool binary(binary_t& v) {
    return value([&](CompactDom& d) { return d.binary(v); });
  }
  bool start_object(std::size_t n) { return open(true, n); }
  bool start_array(std::size_t n) { return open(false, n); }
  bool end_object() { return close(true); }
  bool end_array() { return close(false); }
  bool key(string_t& k) {
    // Inside a streamed element the key belongs to that element's own tree. Elsewhere it is also
    // noted in path_, where open compares it with the lists' keys.
    if (element_) return element_->key(k);
    path_.back().key = k;
    return tree.key(k);
  }
  bool parse_error(std::size_t p, const std::string& t, const nlohmann::detail::exception& e) {
    return tree.parse_error(p, t, e);
  }

 private:
  struct Frame {
    bool object;
    std::string key;        // the current key of an object
    std::size_t count = 0;  // elements so far of an array
    int list = -1;          // the streamed list this array is
    int record = -1;        // the list whose record this container is
  };

  // Where a value that starts now stands: the streamed list it is an element
  // of, if any.
  int streamed_parent() const { return path_.empty() ? -1 : path_.back().list; }

  // Sends a scalar to the element being built, to a new element if the open array is a streamed
  // list, or else to the main tree. Streamed elements never enter the main tree, which keeps an
  // empty array in their place.
  template <class F>
  bool value(F&& event) {
    if (element_) {
      if (!event(*element_)) return false;
      return depth_ == 0 ? deliver() : true;
    }
    if (const int list = streamed_parent(); list >= 0) {
      ++path_.back().count;
      element_.emplace();
      list_ = list;
      // A scalar is a complete element by itself, so it is delivered at once and depth_ is not
      // involved.
      if (!event(*element_)) return false;
      return deliver();
    }
    if (!path_.empty() && !path_.back().object) ++path_.back().count;
    return event(tree);
  }

  bool open(bool object, std::size_t n) {
    if (element_) {
      ++depth_;
      return object ? element_->start_object(n) : element_->start_array(n);
    }
    if (const int list = streamed_parent(); list >= 0) {
      ++path_.back().count;
      element_.emplace();
      list_ = list;
      // Counts the open containers of the element. For {"a":[1]} it goes 1, 2, 1, 0, and close
      // delivers the element on reaching 0.
      depth_ = 1;
      return object ? element_->start_object(n) : element_->start_array(n);
    }
    Frame f{object, {}, 0, -1, -1};
    const std::size_t depth = path_.size();  // of the new container; the arguments object is 0
    // Lists are looked for only under the keys of a top-level object. A descriptor with an empty
    // field means that the member itself is the list; otherwise the member is a record that holds
    // it. The first descriptor with a matching key decides.
    if (depth == 1 && path_[0].object) {
      for (std::size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].key != path_[0].key) continue;
        if (lists_[i].field.empty()) {
          if (!object) f.list = static_cast<int>(i);
        } else {
          f.record = static_cast<int>(i);
        }
        break;
      }
    } else if (depth == 2 && path_[1].record >= 0 && !object) {
      const Frame& record = path_[1];
      const StreamedList& l = lists_[static_cast<std::size_t>(record.record)];
      // A record written as an object is matched by field name, one written as an array by
      // position. count does not yet include the new container, so position 2 matches the third
      // element; counting first would shift the match by one.
      if (record.object ? record.key == l.field : record.count == l.position) f.list = record.record;
    }
    if (!path_.empty() && !path_.back().object) ++path_.back().count;
    // This runs at every opening of a streamed array, so it runs again when a key is repeated and
    // the later array replaces the earlier one in the tree.
    if (f.list >= 0 && lists_[static_cast<std::size_t>(f.list)].restart)
      lists_[static_cast<std::size_t>(f.list)].restart();
    path_.push_back(std::move(f));
    return object ? tree.start_object(n) : tree.start_array(n);
  }

  bool close(bool object) {
    if (element_) {
      if (!(object ? element_->end_object() : element_->end_array())) return false;
      return --depth_ == 0 ? deliver() : true;
    }
    path_.pop_back();
    return object ? tree.end_object() : tree.end_array();
  }

  bool deliver() {
    // The element is moved out and element_ cleared before the callback runs, so the next value in
    // the list starts with an empty tree.
    Json element = std::move(element_->root);
    element_.reset();
    if (lists_[static_cast<std::size_t>(list_)].element(std::move(element))) return true;
    // A callback that returns false ends the whole parse, and the caller then gets a discarded
    // value just as for a syntax error.
    stopped = true;
    return false;
  }

  std::span<StreamedList> lists_;
  std::vector<Frame> path_;
  std::optional<CompactDom> element_;  // the element being parsed
  int depth_ = 0;                      // open containers inside it
  int list_ = -1;                      // the list it belongs to
};

// A syntax error gives a discarded value instead of an exception, so the result must be tested
// with is_discarded before it is read.
template <class Input>
Json parse_compact(Input&& input) {
  CompactDom dom;
  const bool ok = Json::sax_parse(std::forward<Input>(input), &dom);
  if (!ok || dom.failed) return Json(Json::value_t::discarded);
  return std::move(dom.root);
}

}  // namespace

Json parse_arguments(std::string_view text) { return parse_compact(text); }
Json parse_arguments(std::istream& in) { return parse_compact(in); }

// Callbacks run while the text is still being parsed, so they may have received elements before a
// syntax error is found further on. Only a result that is not discarded means that the whole text
// was valid and no callback stopped it.
Json parse_arguments_streaming(std::string_view text, std::span<StreamedList> lists) {
  StreamingDom dom(lists);
  const bool ok = Json::sax_parse(text, &dom);
  if (!ok || dom.stopped || dom.tree.failed) return Json(Json::value_t::discarded);
  return std::move(dom.tree.root);
}

// Undoes the packing by making a number node of each byte. The argument must be a binary node, as
// get_binary throws for other types.
Json expand_bytes(const Json& binary) {
  Json array = Json::array();
  auto& items = array.get_ref<Json::array_t&>();
  items.reserve(binary.get_binary().size());
  for (std::uint8_t b : binary.get_binary()) items.emplace_back(b);
  return array;
}

// Magnitudes from 0.00001 up to but not including 1e16 are written in full, with `.0` added to
// whole numbers. Others, apart from zero, take an exponent.
std::string format_float(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string out;
  // signbit also sees the sign of -0.0, which a comparison with zero would miss.
  if (std::signbit(x)) {
    out += '-';
    x = -x;
  }
  if (x == 0) return out + "0.0";
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]XX.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  // to_chars writes a `+` before an exponent that is not negative, and from_chars does not accept
  // one, so it is skipped. A minus sign is left for from_chars to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  // The value is 0.d1d2...dn × 10^kk.
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;
  // For 123.456 the digits are 123456 and exp10 is 2, so kk is 3 and k is -3: the point falls
  // after the third digit.
  const int k = kk - length;  // value = digits × 10^k
  if (k >= 0 && kk <= 16) {
    out += digits;
    // 1e15 has the single digit 1, kk 16 and k 15, so fifteen zeros follow. 1e16 has kk 17 and
    // goes to the exponent form.
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    // 1e-5 has kk -4, which puts four zeros after the point and gives 0.00001. 9.9e-6 has kk -5
    // and goes to the exponent form.
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string quote_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    // The loop has no increment of its own: next_utf8 must move i past the character. The bytes
    // from start to i are then its original encoding.
    char32_t cp = next_utf8(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          out += "\\u{";
          append_hex(out, static_cast<unsigned>(cp));
          out += '}';
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // A packed array was an ordinary array in the text, so the message has to name it like one.
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::discarded:
      break;
  }
  return "unit";
}

// Like the other fail functions it always throws, so callers need no return after it.
void fail_invalid_type(const Json& found, std::string_view expected) {
  throw ReadError("invalid type: " + describe(found) + ", expected " + std::string(expected));
}
void fail_invalid_value(const Json& found, std::string_view expected) {
  throw ReadError("invalid value: " + describe(found) + ", expected " + std::string(expected));
}
void fail_invalid_length(std::size_t n, std::string_view expected) {
  throw ReadError("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}
void fail_missing_field(std::string_view key) { throw ReadError("missing field `" + std::string(key) + "`"); }
void fail_duplicate_field(std::string_view key) { throw ReadError("duplicate field `" + std::string(key) + "`"); }

// The wording depends on the number of names: two are joined by `or`, three or more are listed
// after `one of`.
void fail_unknown_variant(std::string_view name, std::initializer_list<std::string_view> names) {
  std::string msg = "unknown variant `" + std::string(name) + "`, expected ";
  if (names.size() == 0) {
    msg += "there are no variants";
  } else if (names.size() == 1) {
    msg += "`" + std::string(*names.begin()) + "`";
  } else if (names.size() == 2) {
    msg += "`" + std::string(names.begin()[0]) + "` or `" + std::string(names.begin()[1]) + "`";
  } else {
    msg += "one of ";
    bool first = true;
    for (std::string_view n : names) {
      if (!first) msg += ", ";
      first = false;
      msg += "`" + std::string(n) + "`";
    }
  }
  throw ReadError(msg);
}

void read_into(const Json& v, std::string& out) {
  if (!v.is_string()) fail_invalid_type(v, "a string");
  out = v.get_ref<const std::string&>();
}

void read_into(const Json& v, bool& out) {
  if (!v.is_boolean()) fail_invalid_type(v, "a boolean");
  out = v.get<bool>();
}

float to_f32(double x) {
  // Halfway between FLT_MAX and the next power of two: from there on the
  // nearest float (ties to even) is the infinity.
  constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  // Values this large are mapped to infinity explicitly, so 1e39 does not depend on what the cast
  // does out of range. NaN and the infinities go on to the cast.
  if (std::isfinite(x) && std::fabs(x) >= overflow)
    return x < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

void read_into(const Json& v, float& out) {
  switch (v.type()) {
    case Json::value_t::number_unsigned:
      // The integer goes straight to float and is rounded once; a detour through double could
      // round it twice.
      out = static_cast<float>(v.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out = static_cast<float>(v.get<std::int64_t>());
      return;
    case Json::value_t::number_float:
      out = to_f32(v.get<double>());
      return;
    default:
      fail_invalid_type(v, "f32");
  }
}

void read_into(const Json& v, double& out) {
  switch (v.type()) {
    case Json::value_t::number_unsigned:
      out = static_cast<double>(v.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out = static_cast<double>(v.get<std::int64_t>());
      return;
    case Json::value_t::number_float:
      out = v.get<double>();
      return;
    default:
      fail_invalid_type(v, "f64");
  }
}

namespace {
template <class T>
T read_unsigned(const Json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) fail_invalid_value(v, expected);
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {  // a negative integer
    if (v.get<std::int64_t>() < 0) fail_invalid_value(v, expected);
    // The parser uses the signed type only for negative numbers, but a tree built in code may hold
    // a signed 5, which gets the same range check here.
    auto n = static_cast<std::uint64_t>(v.get<std::int64_t>());
    if (n > std::numeric_limits<T>::max()) fail_invalid_value(v, expected);
    return static_cast<T>(n);
  }
  fail_invalid_type(v, expected);
}
}  // namespace

void read_into(const Json& v, std::uint8_t& out) { out = read_unsigned<std::uint8_t>(v, "u8"); }
void read_into(const Json& v, std::uint32_t& out) { out = read_unsigned<std::uint32_t>(v, "u32"); }

void read_unit(const Json& v) {
  if (!v.is_null()) fail_invalid_type(v, "unit");
}

// Returns the position of the variant in names, which callers can cast to their enum if both have
// the same order. A variant is written as "red" or as {"red": null}.
std::size_t read_enum(const Json& v, std::initializer_list<std::string_view> names) {
  const std::string* name = nullptr;
  const Json* payload = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    if (v.size() != 1) fail_invalid_value(v, "map with a single key");
    auto it = v.begin();
    name = &it.key();
    payload = &it.value();
  } else {
    fail_invalid_type(v, "string or map");
  }
  std::size_t index = 0;
  for (std::string_view n : names) {
    if (n == *name) break;
    ++index;
  }
  // The name is checked before the payload, so {"pink":true} reports the unknown variant and not
  // the boolean.
  if (index == names.size()) fail_unknown_variant(*name, names);
  if (payload) read_unit(*payload);
  return index;
}

// Targets are written as their fields are read, so after a ReadError the earlier ones already hold
// new values. Targets of fields that are left out are not touched.
void read_record(const Json& v, std::string_view name, std::initializer_list<Field> fields) {
  // A record in array form with only small integers, such as [1, 2], has been packed by the
  // parser. It is expanded so that its elements can be read by index.
  if (v.is_binary()) return read_record(expand_bytes(v), name, fields);
  constexpr std::size_t kMaxFields = 64;
  const std::size_t n = fields.size();
  // Too many fields is a mistake in the calling code and not in the input, hence no ReadError. The
  // limit is the size of `seen`.
  if (n > kMaxFields) throw std::logic_error("record has too many fields");
  const Field* f = fields.begin();
  if (v.is_object()) {
    std::bitset<kMaxFields> seen;
    // nlohmann's object is a std::map: keys come in ascending byte order.
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      // A key that matches no field runs through this loop without effect and is ignored. Names
      // must match exactly, including case.
      for (std::size_t i = 0; i < n; ++i) {
        if (f[i].key != key) continue;
        if (seen[i]) fail_duplicate_field(f[i].key);
        seen[i] = true;
        f[i].read(it.value(), f[i].target);
        break;
      }
    }
    // Missing fields are looked for after the present ones have been read, so a bad value is
    // reported first. In object form both Optional and Default fields may be left out.
    for (std::size_t i = 0; i < n; ++i)
      if (!seen[i] && f[i].presence == Presence::Required) fail_missing_field(f[i].key);
    return;
  }
  if (v.is_array()) {
    const std::size_t len = v.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i < len) {
        f[i].read(v[i], f[i].target);
      } else if (f[i].presence != Presence::Default) {
        // The number reported is the index of the field that could not be left out, which can
        // exceed the array's length. With fields Required, Default, Optional and an array of one
        // element, the second is skipped and the third fails with length 2.
        fail_invalid_length(
            i, "struct " + std::string(name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements"));
      }
    }
    // Surplus elements are checked last, so a bad value in a known position is reported before the
    // excess length.
    if (len > n) fail_invalid_length(len, "fewer elements in array");
    return;
  }
  fail_invalid_type(v, "struct " + std::string(name));
}

}  // namespace kestrelon::json
