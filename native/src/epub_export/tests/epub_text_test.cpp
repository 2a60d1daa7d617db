// Escapes, trimming, UUIDs, dates and numbers of the EPUB writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "epub_export/epub_builder.hpp"
#include "epub_export/epub_text.hpp"

namespace kestrelon::epub {
namespace {

// Both functions must leave well-formed text and differ only in how they treat the double quote.
// Tab, line feed and carriage return pass through as raw characters, even in attributes.
TEST(EscapeXml, EscapesMarkupAndDropsWhatXmlForbids) {
  struct Case {
    std::string in, text, attribute;
  };
  // The third case shows that existing entities are not recognised: "&amp;" becomes "&amp;amp;",
  // so callers must pass plain text and escape it once. The NUL case gives std::string a length of
  // 3, because a bare literal would end at the zero byte and the test would lose its point.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"A & B", "A &amp; B", "A &amp; B"},
      {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"say \"hi\" 'there'", "say \"hi\" 'there'", "say &quot;hi&quot; 'there'"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r", "tab\tline\nreturn\r"},
      {std::string("a\0b", 3) + "\x01\x08\x0B\x0C\x0E\x1F" + "c", "abc", "abc"},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD", "xyz\xEF\xBF\xBD",
       "xyz\xEF\xBF\xBD"},                            // U+FFFE, U+FFFF go, U+FFFD stays
      {"s\xED\xA0\x80t\xED\xBF\xBFu", "stu", "stu"},  // encoded surrogates
      {"Olá \xF0\x9F\x93\x96 ção", "Olá \xF0\x9F\x93\x96 ção", "Olá \xF0\x9F\x93\x96 ção"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_xml(c.in), c.text) << c.in;
    EXPECT_EQ(escape_xml_attribute(c.in), c.attribute) << c.in;
  }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80\xE2\x80\xAF"),
            "x");                                                 // NBSP, em space, ideographic, NNBSP
  EXPECT_EQ(trim_white_space("\xC2\x85y\xE2\x80\xA8"), "y");      // NEL, line separator
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bz"), "\xE2\x80\x8Bz");  // zero-width space is no white space
  // A string of nothing but white space trims to empty; the middle character is U+1680.
  EXPECT_EQ(trim_white_space(" \xE1\x9A\x80 "), "");
  EXPECT_TRUE(is_blank("\t \xE2\x81\x9F"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Uuid, ReadsTheFourFormsOnly) {
  // All accepted spellings, whatever their letter case, come out in this lower-case hyphenated
  // form.
  const std::string want = "0f8fad5b-d9cb-469f-a165-70867728950e";
  for (const char* good : {"0F8FAD5BD9CB469FA16570867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e",
                           "{0F8FAD5B-D9CB-469F-A165-70867728950E}", "urn:uuid:0f8fad5b-D9CB-469f-a165-70867728950e"}) {
    const auto id = parse_uuid(good);
    ASSERT_TRUE(id) << good;
    EXPECT_EQ(format_uuid(*id), want) << good;
  }
  // Near misses: 31 and 33 digits, a non-hex letter, four hyphens in the wrong places at the right
  // total length of 36, and braces or the urn prefix around digits without hyphens. The prefix
  // must be lower case, surrounding space is not trimmed, and an opening brace needs its partner.
  for (const char* bad : {"", "livro-1", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bd9cb469fa16570867728950e0",
                          "0f8fad5b-d9cb-469f-a165-70867728950g", "0f8fad5b-d9cb469f-a165-70867728950e-",
                          "{0f8fad5bd9cb469fa16570867728950e}", "urn:uuid:0f8fad5bd9cb469fa16570867728950e",
                          "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e", " 0f8fad5b-d9cb-469f-a165-70867728950e",
                          "{0f8fad5b-d9cb-469f-a165-70867728950e"}) {
    EXPECT_FALSE(parse_uuid(bad)) << bad;
  }
}

TEST(Uuid, RandomOnesAreVersion4AndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string s = format_uuid(random_uuid_v4());
    // Position 14 follows 8 digits, a hyphen, 4 digits and a hyphen, and holds the version.
    // Position 19 starts the fourth group, whose top two bits are 10, hence 8, 9, a or b.
    EXPECT_EQ(s[14], '4') << s;
    EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(CalendarDate, ReadsValidDatesOnly) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: no date
  };
  // Leap years follow the Gregorian rule: 2000 divides by 400 and has a 29 February, 1900 divides
  // only by 100 and has none. The text must be exactly ten characters with digits in the number
  // places, so "+024-05-01" fails although its length fits.
  const std::vector<Case> cases = {
      {"2024-05-01", "2024-05-01T00:00:00Z"},
      {"2024-02-29", "2024-02-29T00:00:00Z"},
      {"2000-02-29", "2000-02-29T00:00:00Z"},
      {"1969-12-31", "1969-12-31T00:00:00Z"},
      {"0001-01-01", "0001-01-01T00:00:00Z"},
      {"9999-12-31", "9999-12-31T00:00:00Z"},
      {"2024-02-30", nullptr},
      {"2023-02-29", nullptr},
      {"1900-02-29", nullptr},
      {"2024-13-01", nullptr},
      {"2024-00-10", nullptr},
      {"2024-04-31", nullptr},
      {"2024-05-00", nullptr},
      {"01/05/2024", nullptr},
      {"2024-05-01T10:00", nullptr},
      {"2024-05-01 ", nullptr},
      {"2024-5-01", nullptr},
      {"+024-05-01", nullptr},
      {"", nullptr},
      {"2024-05-1x", nullptr},
  };
  for (const Case& c : cases) {
    const auto t = parse_calendar_date(c.text);
    if (c.want) {
      ASSERT_TRUE(t) << c.text;
      EXPECT_EQ(format_utc_time(*t), c.want) << c.text;
    } else {
      EXPECT_FALSE(t) << c.text;
    }
  }
  EXPECT_EQ(format_utc_time(0), "1970-01-01T00:00:00Z");
  // 19844 days make 1714521600 seconds, the midnight of 2024-05-01; the remaining 46299 seconds
  // are 12 h 51 min 39 s.
  EXPECT_EQ(format_utc_time(1714567899), "2024-05-01T12:51:39Z");
}

TEST(PlainNumber, ShortestDecimalWithoutExponent) {
  EXPECT_EQ(format_plain_number(1), "1");
  EXPECT_EQ(format_plain_number(3.0), "3");
  EXPECT_EQ(format_plain_number(2.5), "2.5");
  EXPECT_EQ(format_plain_number(0.1), "0.1");
  EXPECT_EQ(format_plain_number(1e21), "1" + std::string(21, '0'));
  EXPECT_EQ(format_plain_number(1.0 / 3), "0.3333333333333333");
  // The smallest subnormal is about 4.94e-324, for which the single digit 5 is enough to read the
  // same value back. Written out, that is a long run of zeros ending in 5.
  const std::string tiny = format_plain_number(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.substr(0, 2), "0.");
  EXPECT_EQ(tiny.back(), '5');
  EXPECT_EQ(std::strtod(tiny.c_str(), nullptr), std::numeric_limits<double>::denorm_min());
  // The largest double is about 1.8e308, so its integer part has 309 digits and no fraction
  // follows.
  EXPECT_EQ(format_plain_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(Utf8, StrictValidation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("ação \xF0\x9F\x93\x96 \xF4\x8F\xBF\xBF"));
  // In order: "/" overlong in two and in three bytes, a surrogate, U+110000 just past the last
  // code point accepted above, a byte UTF-8 never uses, a lone continuation byte and a sequence
  // cut short.
  for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\x80", "a\xC3"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(FileId, ReplacesWhatMayNotStandInAName) {
  // The fixed prefix guarantees a legal first character, since an XML name may not start with a
  // digit, a dot or a hyphen.
  EXPECT_EQ(file_id("toc.xhtml"), "id_toc.xhtml");
  EXPECT_EQ(file_id("chapter_3.xhtml"), "id_chapter_3.xhtml");
  EXPECT_EQ(file_id("world map.jpg"), "id_world_map.jpg");
  EXPECT_EQ(file_id("fonts/Lora-Bold.woff2"), "id_fonts_Lora-Bold.woff2");
  // Replacement works by character, not by byte: the two bytes of "¿" give one underscore, while
  // "ç" and the euro sign are name characters and stay.
  EXPECT_EQ(file_id("mapa-ç\xC2\xBF\xE2\x82\xAC.png"), "id_mapa-ç_\xE2\x82\xAC.png");  // "¿" is no name character
  EXPECT_EQ(file_id("a\"b&c:d"), "id_a_b_c_d");
}

}  // namespace
}  // namespace kestrelon::epub
