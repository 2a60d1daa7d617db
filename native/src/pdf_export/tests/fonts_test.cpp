// Standard-font metrics, measuring and sanitising.
#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

// A made-up font set of 2000 units per em: every variant covers "a", "." and
// the space, plus what a test adds; bold measures "a" wider than regular.
FontSet made_up_set() {
  FontSet set;
  for (int v = 0; v < 4; ++v) {
    set.variants[v] = FontMetrics(2000);
    set.variants[v].set_advance(U'a', v == 1 ? 1400 : 1000);
    set.variants[v].set_advance(U'.', 500);
    set.variants[v].set_advance(U' ', 500);
  }
  return set;
}

TEST(Fonts, AdvancesComeFromTheStandardFontMetrics) {
  struct Case {
    FontFamily family;
    bool bold, italic;
    char32_t c;
    float advance;
  };
  const Case cases[] = {
      {FontFamily::Serif, false, false, U'a', 444},       {FontFamily::Serif, true, false, U'a', 500},
      {FontFamily::Serif, false, true, U'a', 500},        {FontFamily::Serif, true, true, U'W', 889},
      {FontFamily::Sans, false, false, U'a', 556},        {FontFamily::Sans, true, false, U'W', 944},
      {FontFamily::Sans, false, false, U'\u20AC', 556},   {FontFamily::Mono, true, true, U'\u00E7', 600},
      {FontFamily::Serif, false, false, U'\u2014', 1000}, {FontFamily::Serif, false, false, U'\u00B7', 250},
  };
  for (const Case& c : cases) {
    const FontSet set = load_font_metrics(c.family);
    const FontMetrics& m = set.variants[variant_index(c.bold, c.italic)];
    EXPECT_EQ(m.units_per_em(), 1000.0f);
    ASSERT_TRUE(m.covers(c.c)) << static_cast<unsigned>(c.c);
    EXPECT_EQ(m.advance(c.c), c.advance) << static_cast<unsigned>(c.c);
  }
}

TEST(Fonts, CoverageIsTheWinAnsiRepertoire) {
  for (FontFamily family : {FontFamily::Serif, FontFamily::Sans, FontFamily::Mono}) {
    const FontSet set = load_font_metrics(family);
    EXPECT_FLOAT_EQ(set.cap_ratio, 0.7f);
    for (const FontMetrics& m : set.variants) {
      EXPECT_EQ(m.advance(U' '), m.advance(U'.')) << "the space measures like the full stop";
      for (char32_t c : {U'~', U'\u00FF', U'\u0152', U'\u2022', U'\u2122', U'\u00AD'}) EXPECT_TRUE(m.covers(c));
      for (char32_t c : {U'\u0007', U'\u007F', U'\u039C', U'\u25CF', U'\u2767', U'\u0100'}) EXPECT_FALSE(m.covers(c));
    }
  }
}

TEST(Fonts, TextWidth) {
  const FontSet times = load_font_metrics(FontFamily::Serif);
  EXPECT_EQ(text_width(times, "", 12, false, false), 0.0f);
  // d i s s e = 500 + 278 + 389 + 389 + 444 units
  EXPECT_FLOAT_EQ(text_width(times, "disse", 10, false, false), 20.0f);
  EXPECT_FLOAT_EQ(text_width(times, "Sim", 10, true, false), 16.67f);
  EXPECT_EQ(text_width(times, "disse", 20, false, false), 2 * text_width(times, "disse", 10, false, false));
  EXPECT_FLOAT_EQ(text_width(times, " ", 10, false, false), 2.5f);
  // Characters without an entry count half an em: an emoji, a control character.
  EXPECT_FLOAT_EQ(text_width(times, "\xF0\x9F\x98\x80", 10, false, false), 5.0f);
  EXPECT_FLOAT_EQ(text_width(times, "\a", 10, false, false), 5.0f);
  // No kerning: a concatenation is the sum of its parts.
  EXPECT_FLOAT_EQ(text_width(times, "AVAV", 10, false, false), 2 * text_width(times, "AV", 10, false, false));

  const FontSet set = made_up_set();
  EXPECT_FLOAT_EQ(text_width(set, "aa", 10, false, false), 10.0f);
  EXPECT_FLOAT_EQ(text_width(set, "aa", 10, true, false), 14.0f);
  EXPECT_FLOAT_EQ(text_width(set, "z", 10, false, false), 5.0f);
}

TEST(Fonts, Sanitize) {
  const FontSet times = load_font_metrics(FontFamily::Serif);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"Ação é já", "Ação é já"},
      {"a\tb\nc\u00A0d\u2003e\u2028f\u2029g", "a b c d e f g"},
      {"\t\t\t", "   "},
      {"\u25CF \u2022", "\u00B7 \u2022"},  // the bullet is in the font and stays
      {"\u2767 \u2766 \u2619", "* * *"},
      {"\xF0\x9F\x98\x80\a\u0100", "???"},
      {"\u00ADx", "\u00ADx"},
      {"\u039Cx", "?x"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_for_font(times, c.in, false, false), c.out) << c.in;

  // Decomposed letters are composed first, so the font's precomposed letter
  // is shown; a mark with no precomposed form is still a "?".
  const Case decomposed[] = {
      {"cafe\u0301", "café"},
      {"Ac\u0327a\u0303o", "Ação"},  // two marks in one word
      {"u\u0308ber A\u030A", "über Å"},
      {"n\u0303 N\u0303", "ñ Ñ"},
      {"e\u0301\u0301", "é?"},  // a second acute has nowhere to go
      {"q\u0301", "q?"},        // no precomposed q with acute
      {"\u0301a", "?a"},        // a mark with no letter before it
      {"e\u0323\u0302", "?"},   // ệ: composed, but Times has no such letter
      {"A\u030A\u0301", "?"},   // Ǻ: likewise
  };
  for (const Case& c : decomposed) EXPECT_EQ(sanitize_for_font(times, c.in, false, false), c.out) << c.in;
  EXPECT_EQ(text_width(times, sanitize_for_font(times, "cafe\u0301", false, true), 10, false, true),
            text_width(times, "café", 10, false, true));

  // With a font lacking the substitutes' targets.
  FontSet set = made_up_set();
  set.variants[0].set_advance(U'-', 500);
  set.variants[2].set_advance(U'\u00B7', 500);
  set.variants[3].set_advance(U'\u2022', 700);
  EXPECT_EQ(sanitize_for_font(set, "\u00ADa", false, false), "-a");
  EXPECT_EQ(sanitize_for_font(set, "\u00ADa", true, false), "?a");
  EXPECT_EQ(sanitize_for_font(set, "\u25CF\u2022", false, false), "??");
  EXPECT_EQ(sanitize_for_font(set, "\u25CF\u2022", false, true), "\u00B7\u00B7");
  EXPECT_EQ(sanitize_for_font(set, "\u2022", true, true), "\u2022");

  // A variant with no advances at all: whitespace survives, the rest is "?".
  FontSet empty = set;
  empty.variants[1] = FontMetrics();
  EXPECT_EQ(sanitize_for_font(empty, "a b\tc", true, false), "? ? ?");
  EXPECT_FLOAT_EQ(text_width(empty, "ab", 10, true, false), 10.0f);
}

TEST(Fonts, StandardFontNames) {
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Serif, false, false)), "Times-Roman");
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Serif, true, true)), "Times-BoldItalic");
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Sans, false, true)), "Helvetica-Oblique");
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Sans, true, true)), "Helvetica-BoldOblique");
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Mono, true, false)), "Courier-Bold");
  EXPECT_EQ(standard_font_name(standard_font(FontFamily::Mono, false, true)), "Courier-Oblique");
}

}  // namespace
}  // namespace kestrelon::pdf
