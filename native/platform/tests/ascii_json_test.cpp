// The ASCII form of a JSON text that the web extension hands the page: the
// same JSON value as the UTF-8 text, in ASCII only; a text that is not JSON
// stays one, and a text that is not well-formed UTF-8 is left alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ascii_json.hpp"

namespace {

std::optional<std::string> ascii_json(std::string_view text) {
  auto size = kshell::ascii_json_size(text);
  if (!size) return std::nullopt;
  std::string out(*size, '\0');
  kshell::write_ascii_json(text, out.data());
  return out;
}

// The value of a JSON text, or nothing when it is not one.
std::optional<nlohmann::json> value_of(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

TEST(AsciiJson, WritesEveryCharacterOutsideAsciiAsItsEscape) {
  const std::string long_ascii(100'000, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"{\"a\":[1,true,null]}", "{\"a\":[1,true,null]}"},
      {"\"ação\"", "\"a\\u00e7\\u00e3o\""},
      {"\"a — b\"", "\"a \\u2014 b\""},
      // Beyond the basic plane: a surrogate pair, up to the last code point.
      {"\"😀\"", "\"\\ud83d\\ude00\""},
      {"\"\xF4\x8F\xBF\xBF\"", "\"\\udbff\\udfff\""},
      {"\"\xEF\xBF\xBF\xC2\x80\"", "\"\\uffff\\u0080\""},
      // Escapes already there, and bytes that are not characters of JSON, stay as they are.
      {"\"\\u00e9 \\\\ \\\"\"", "\"\\u00e9 \\\\ \\\"\""},
      {std::string("\"a\0b\"", 5), std::string("\"a\0b\"", 5)},
      {long_ascii + "é" + long_ascii, long_ascii + "\\u00e9" + long_ascii},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ascii_json(text), expected) << text;
}

TEST(AsciiJson, LeavesTextThatIsNotWellFormedUtf8ToTheDecoder) {
  const std::string cases[] = {
      "\"\xC3\"",              // a lead byte alone
      "\"\xC3",                // cut at the end
      "\"\xE2\x80\"",          // a sequence cut short
      "\"\xC0\x80\"",          // an overlong form
      "\"\xED\xA0\x80\"",      // a surrogate
      "\"\xF4\x90\x80\x80\"",  // past U+10FFFF
      "\"\x80\"",              // a continuation byte alone
      "\"\xFF\"",
  };
  for (const auto& text : cases) EXPECT_EQ(ascii_json(text), std::nullopt) << text;
}

TEST(AsciiJson, HoldsTheSameValueAndRefusesWhatWasRefused) {
  const std::string cases[] = {
      R"({"name":"Saga ação","chapters":[{"title":"Um — início","text":"ninguém 😀"}],"n":-1.5e3})",
      R"(["ü", {"chave ç": "valor"}, "日本"])",
      // Characters outside ASCII are JSON only inside strings.
      R"({"a": ação})",
      "{\"a\":1}é",
      "é{\"a\":1}",
      R"({"a": "truncated)",
  };
  for (const auto& text : cases) {
    auto ascii = ascii_json(text);
    ASSERT_TRUE(ascii) << text;
    for (unsigned char c : *ascii) ASSERT_LT(c, 0x80) << text;
    EXPECT_EQ(value_of(*ascii), value_of(text)) << text;
  }
}

TEST(AsciiJson, LeavesACharacterEscapedByABackslashToTheDecoder) {
  // JSON has no escape of a character outside ASCII, and its \u form after the
  // backslash would be a text that is JSON, with a backslash and the digits in it.
  for (const std::string text : {"\"\\é\"", "\"\\\\\\é\"", "{\"a\":\"x\\😀\"}"}) {
    EXPECT_EQ(value_of(text), std::nullopt) << text;
    EXPECT_EQ(ascii_json(text), std::nullopt) << text;
  }
  // After an escaped backslash the character is itself.
  const std::string text = "\"\\\\é\"";
  auto ascii = ascii_json(text);
  ASSERT_TRUE(ascii);
  EXPECT_EQ(value_of(*ascii), value_of(text));
}
