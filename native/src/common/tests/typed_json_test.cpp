/*
 * Pins down how parsed JSON is turned into C++ values and the exact text of the errors raised when
 * it does not fit. A small enum and a five-field record are the targets, each with a read_into
 * overload that kj::read_value reaches. Failing input goes through message_of, which turns the
 * thrown ReadError into a string that a table can compare. The other tests read good input and
 * check the values, the text form of doubles and the rounding to float.
 */
#include "common/typed_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kj = kestrelon::json;
using kestrelon::ReadError;
using nlohmann::json;

namespace {

enum class Colour { Red, Green, Blue };
// read_enum returns a position in the list of names, so the list must keep the order of the
// enumerators: "green" gives 1, which is Colour::Green.
void read_into(const json& v, Colour& out) { out = static_cast<Colour>(kj::read_enum(v, {"red", "green", "blue"})); }

struct Item {
  std::string name;                 // required
  bool on = true;                   // default
  std::optional<std::string> note;  // optional
  std::vector<std::uint8_t> bytes;  // default
  Colour colour = Colour::Red;      // default
};
// The order of the fields here is also their order in array form, so moving one changes which
// array element it is read from. `name` is given no presence and is required, as the missing-field
// cases show.
void read_into(const json& v, Item& out) {
  kj::read_record(
      v, "Item",
      {kj::field("name", out.name), kj::field("on", out.on, kj::Presence::Default),
       kj::field("note", out.note, kj::Presence::Optional), kj::field("bytes", out.bytes, kj::Presence::Default),
       kj::field("colour", out.colour, kj::Presence::Default)});
}

// Returns the text of the ReadError that f throws. If f finishes, the result is `(read)`, so a
// case that succeeds by mistake fails its comparison. Any other exception passes through to the
// test framework.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ReadError& e) {
    return e.what();
  }
  return "(read)";
}

template <class T>
std::string read_message(const char* text) {
  // A syntax error from json::parse is not a ReadError and would not be caught here, so the text
  // must be valid JSON.
  return message_of([&] { kj::read_value<T>(json::parse(text)); });
}

}  // namespace

TEST(TypedJson, MessagesForEachKindOfValue) {
  struct Case {
    std::function<std::string()> run;
    const char* expected;
  };
  // For u8 the table separates two failures: 256 and -1 are integers out of range and give
  // `invalid value`, while 1.0 is the wrong kind of number and gives `invalid type`, although its
  // value would fit.
  const Case cases[] = {
      {[] { return read_message<std::string>("null"); }, "invalid type: null, expected a string"},
      {[] { return read_message<std::string>("true"); }, "invalid type: boolean `true`, expected a string"},
      {[] { return read_message<bool>("1"); }, "invalid type: integer `1`, expected a boolean"},
      {[] { return read_message<bool>("-7"); }, "invalid type: integer `-7`, expected a boolean"},
      {[] { return read_message<bool>("1.5"); }, "invalid type: floating point `1.5`, expected a boolean"},
      {[] { return read_message<bool>(R"("a\"b\\c\nd")"); },
       R"(invalid type: string "a\"b\\c\nd", expected a boolean)"},
      {[] { return read_message<bool>(R"("\u0007é")"); }, R"(invalid type: string "\u{7}é", expected a boolean)"},
      {[] { return read_message<float>("[]"); }, "invalid type: sequence, expected f32"},
      {[] { return read_message<double>("{}"); }, "invalid type: map, expected f64"},
      {[] { return read_message<std::vector<bool>>("{}"); }, "invalid type: map, expected a sequence"},
      {[] { return read_message<std::vector<bool>>("[true, 0]"); }, "invalid type: integer `0`, expected a boolean"},
      {[] { return read_message<std::uint8_t>("256"); }, "invalid value: integer `256`, expected u8"},
      {[] { return read_message<std::uint8_t>("-1"); }, "invalid value: integer `-1`, expected u8"},
      {[] { return read_message<std::uint8_t>("1.0"); }, "invalid type: floating point `1.0`, expected u8"},
      {[] { return read_message<std::uint8_t>("1e2"); }, "invalid type: floating point `100.0`, expected u8"},
      {[] { return read_message<std::uint32_t>("4294967296"); }, "invalid value: integer `4294967296`, expected u32"},
      {[] { return read_message<Colour>("3"); }, "invalid type: integer `3`, expected string or map"},
      {[] { return read_message<Colour>(R"("Red")"); },
       "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {[] { return read_message<Colour>("{}"); }, "invalid value: map, expected map with a single key"},
      {[] { return read_message<Colour>(R"({"red":null,"blue":null})"); },
       "invalid value: map, expected map with a single key"},
      {[] { return read_message<Colour>(R"({"red":true})"); }, "invalid type: boolean `true`, expected unit"},
      {[] { return read_message<Colour>(R"({"pink":true})"); },
       "unknown variant `pink`, expected one of `red`, `green`, `blue`"},
      {[] { return read_message<Item>("null"); }, "invalid type: null, expected struct Item"},
      {[] { return read_message<Item>("{}"); }, "missing field `name`"},
      {[] { return read_message<Item>(R"({"Name":"x"})"); }, "missing field `name`"},
      // Keys are taken in ascending byte order: `bytes` fails before `name`.
      {[] { return read_message<Item>(R"({"name":5,"bytes":[300]})"); }, "invalid value: integer `300`, expected u8"},
      {[] { return read_message<Item>(R"({"name":"x","on":null})"); }, "invalid type: null, expected a boolean"},
      {[] { return read_message<Item>("[]"); }, "invalid length 0, expected struct Item with 5 elements"},
      // The array may stop before an Optional field only where it has a default.
      {[] { return read_message<Item>(R"(["x", false])"); }, "invalid length 2, expected struct Item with 5 elements"},
      {[] { return read_message<Item>(R"(["x", false, null, [], "red", 0])"); },
       "invalid length 6, expected fewer elements in array"},
      {[] { return read_message<std::vector<Item>>(R"([{"name":"a"}, {"on":true}])"); }, "missing field `name`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected);
}

TEST(TypedJson, RecordsReadInBothFormsWithDefaults) {
  // `extra` matches no field and is ignored with all it holds. The fields left out keep the
  // initial values of the struct.
  Item a = kj::read_value<Item>(json::parse(R"({"name":"x","extra":{"any":[null]}})"));
  EXPECT_EQ(a.name, "x");
  EXPECT_TRUE(a.on);
  EXPECT_FALSE(a.note.has_value());
  EXPECT_TRUE(a.bytes.empty());

  // In array form a null still fills its position, here that of `note`, and reads as an empty
  // optional. The map {"blue": null} means the same as the string "blue".
  Item b = kj::read_value<Item>(json::parse(R"(["y", false, null, [0, 255], {"blue": null}])"));
  EXPECT_EQ(b.name, "y");
  EXPECT_FALSE(b.on);
  EXPECT_FALSE(b.note.has_value());
  EXPECT_EQ(b.bytes, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(b.colour, Colour::Blue);

  // An empty string is a value, so `note` is set here, unlike with null or an absent key.
  Item c = kj::read_value<Item>(json::parse(R"({"name":"z","note":"","colour":"green"})"));
  ASSERT_TRUE(c.note.has_value());
  EXPECT_EQ(*c.note, "");
  EXPECT_EQ(c.colour, Colour::Green);

  auto none = kj::read_value<std::optional<std::vector<std::uint8_t>>>(json(nullptr));
  EXPECT_FALSE(none.has_value());
}

TEST(TypedJson, FloatFormatting) {
  // Several cases sit on the borders between notations: 1e-5 and 1e15 are written out in full,
  // while 9.9e-6 and 1e16 take an exponent. The value 0.30000000000000004 shows that no digit
  // needed to read the same double back is dropped.
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {9.9e-6, "9.9e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.25e16, "1.25e16"},
      {1e40, "1e40"},
      {123.456, "123.456"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(kj::format_float(x), text) << x;
}

TEST(TypedJson, F32ConversionRoundsToNearestAndOverflowsToInfinity) {
  EXPECT_EQ(kj::read_value<float>(json::parse("11")), 11.0f);
  EXPECT_EQ(kj::read_value<float>(json::parse("1.6")), 1.6f);
  EXPECT_EQ(kj::read_value<float>(json::parse("-3")), -3.0f);
  // 2^24 + 1 is not a float: ties to even gives 2^24.
  EXPECT_EQ(kj::read_value<float>(json::parse("16777217")), 16777216.0f);
  // This lies a little above the largest float but below the halfway point to 2^128, so it rounds
  // down instead of becoming infinity.
  EXPECT_EQ(kj::read_value<float>(json::parse("3.4028235e38")), std::numeric_limits<float>::max());
  EXPECT_EQ(kj::read_value<float>(json::parse("1e39")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(kj::read_value<float>(json::parse("-1e300")), -std::numeric_limits<float>::infinity());
  // The smallest positive float is about 1.4e-45, so this value rounds to zero and raises no
  // error.
  EXPECT_EQ(kj::read_value<float>(json::parse("1e-50")), 0.0f);
}
