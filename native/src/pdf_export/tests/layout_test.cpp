// Block layout, line breaking and pagination, with figures from the metric table.
#include <cmath>

#include "allocation_count.hpp"
#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

using testing::body;
using testing::courier_spec;

struct LayoutFixture : ::testing::Test {
  FontSet times = load_font_metrics(FontFamily::Serif);
  FontSet courier = load_font_metrics(FontFamily::Mono);
};

std::string line_text(const LayoutLine& line) {
  std::string s;
  for (const LineRun& r : line.runs) s += r.text;
  return s;
}

using BlockLayoutTest = LayoutFixture;

TEST_F(BlockLayoutTest, SpansBecomeWordsAndRuns) {
  PdfSpec spec = courier_spec();
  spec.size_pt = 10;
  Block b;
  b.style = BlockStyle::Body;
  b.spans = {Span{"Sim", true, false}, Span{", disse", false, false}};
  BlockLayout l = layout_block(b, spec, times, 400);
  ASSERT_EQ(l.lines.size(), 1u);
  const LayoutLine& line = l.lines[0];
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_EQ(line.runs[0].text, "Sim");
  EXPECT_TRUE(line.runs[0].bold);
  EXPECT_FLOAT_EQ(line.runs[0].width, 16.67f);  // S 556 + i 278 + m 833 in Times-Bold
  // The comma follows the bold word with no space between them.
  EXPECT_EQ(line.runs[1].text, ", disse");
  EXPECT_FALSE(line.runs[1].bold);
  EXPECT_FLOAT_EQ(line.runs[1].width, 25.0f);  // comma, space 250 each + disse 2000
  EXPECT_FLOAT_EQ(line.natural_width, 41.67f);
  EXPECT_EQ(line.x, 0.0f);
  EXPECT_FLOAT_EQ(line.available_width, 400.0f);
  EXPECT_EQ(line.size, 10.0f);
  EXPECT_TRUE(line.is_last);
  EXPECT_EQ(line.align, TextAlign::Justify);
}

// A span boundary adds no space: a word goes on across it unless white space
// stands there, on either side.
TEST_F(BlockLayoutTest, SpanBoundaries) {
  const PdfSpec spec = courier_spec();  // 6 pt a character and a space
  struct Case {
    std::vector<Span> spans;
    std::string text;  // the line, runs joined
    std::size_t runs;
    float width;
  };
  const Case cases[] = {
      {{{"flame", false, true}, {", then", false, false}}, "flame, then", 2, 66},
      {{{"word", true, false}, {"s", false, false}}, "words", 2, 30},
      {{{"word ", false, false}, {"next", true, false}}, "word next", 2, 54},
      {{{"word", false, false}, {" next", true, false}}, "word next", 2, 54},
      {{{"word", false, true}, {"\tnext", false, false}}, "word next", 2, 54},
      {{{"a", false, false}, {"b", false, false}, {"c", false, false}}, "abc", 1, 18},  // one variant: one run
      {{{"wo", true, false}, {"", false, false}, {"rd", true, false}}, "word", 1, 24},  // an empty span in between
      {{{"end ", false, false}, {"  ", true, false}, {"x", false, true}}, "end x", 2, 30},
      {{{"(", false, false}, {"nota", false, true}, {").", false, false}}, "(nota).", 3, 42},
  };
  for (const Case& c : cases) {
    Block b;
    b.spans = c.spans;
    const BlockLayout l = layout_block(b, spec, courier, 400);
    ASSERT_EQ(l.lines.size(), 1u) << c.text;
    EXPECT_EQ(line_text(l.lines[0]), c.text);
    EXPECT_EQ(l.lines[0].runs.size(), c.runs) << c.text;
    EXPECT_FLOAT_EQ(l.lines[0].natural_width, c.width) << c.text;
  }

  // No line breaks where two spans meet inside a word: "bbbb," moves whole.
  Block b;
  b.spans = {{"aaaa bbbb", false, false}, {",", true, false}, {" cc", false, false}};
  const BlockLayout l = layout_block(b, spec, courier, 59);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(line_text(l.lines[0]), "aaaa");
  EXPECT_EQ(line_text(l.lines[1]), "bbbb, cc");

  // A drop cap takes the first letter of a word that goes on in the next span,
  // and small caps upper-case the whole word, its pieces in their variants.
  Block cap;
  cap.spans = {{"E", false, false}, {"ra", false, true}, {" uma vez", false, false}};
  cap.drop_cap = true;
  cap.small_caps = true;
  const BlockLayout c = layout_block(cap, spec, courier, 400);
  ASSERT_TRUE(c.drop_cap.has_value());
  EXPECT_EQ(c.drop_cap->text, "E");
  EXPECT_EQ(c.lines.at(0).lead, "E");  // the word goes on in the next span
  EXPECT_EQ(line_text(c.lines.at(0)), "RA UMA VEZ");
  EXPECT_TRUE(c.lines[0].runs[0].italic);
}

TEST_F(BlockLayoutTest, GreedyBreaking) {
  const PdfSpec spec = courier_spec();  // 6 pt a character and a space
  struct Case {
    const char* text;
    float area;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc", 84, {"aaaa bbbb cccc"}},             // exactly full: the last word stays
      {"aaaa bbbb cccc", 83, {"aaaa bbbb", "cccc"}},          // one point less: it moves
      {"aaaa  \t bbbb\n", 200, {"aaaa bbbb"}},                // runs of whitespace are one break
      {"abcdefghij x", 30, {"abcde", "fghij", "x"}},          // a word wider than a line is cut where the line ends
      {"aa abcdefghijk", 30, {"aa", "abcde", "fghij", "k"}},  // moved to a line of its own first
      {"abcdefghij", 3, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},  // at least one letter a line
      {"aaaa bbbb cccc dddd", 100, {"aaaa bbbb cccc", "dddd"}},
  };
  for (const Case& c : cases) {
    BlockLayout l = layout_block(body(c.text), spec, courier, c.area);
    std::vector<std::string> got;
    for (const LayoutLine& line : l.lines) got.push_back(line_text(line));
    EXPECT_EQ(got, c.lines) << c.text << " in " << c.area;
  }
  // Every line of a cut word fits, across the word's spans and beside a drop cap.
  Block url;
  url.spans = {{"see ", false, false},
               {"http://a.example/", false, false},
               {"bcdefghijklmnopqrstu", true, false},
               {"vwxyz.", false, false}};
  url.drop_cap = true;
  const BlockLayout cut = layout_block(url, spec, courier, 80);
  std::vector<std::string> got;
  for (const LayoutLine& line : cut.lines) {
    EXPECT_LE(line.natural_width, line.available_width) << line_text(line);
    got.push_back(line_text(line));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ee", "http://a", ".example", "/bcdefghijklm", "nopqrstuvwxyz", "."}));
  ASSERT_EQ(cut.lines[3].runs.size(), 2u);  // the pieces keep their variants
  EXPECT_TRUE(cut.lines[3].runs[1].bold);
  EXPECT_FALSE(cut.lines[4].runs[1].bold);
  EXPECT_TRUE(layout_block(body("  \t "), spec, courier, 100).lines.empty());
  EXPECT_TRUE(layout_block(Block{}, spec, courier, 100).lines.empty());
}

// A line feed in a span's text is a line break: the line before it is set
// like a last line (not justified), and each further one leaves an empty line.
TEST_F(BlockLayoutTest, LineFeedsBreakLines) {
  const PdfSpec spec = courier_spec();  // 6 pt a character and a space
  struct Case {
    std::vector<Span> spans;
    std::vector<std::string> lines;
    std::vector<bool> last;
  };
  const Case cases[] = {
      {{{"Tudo passa,\ntudo fica", false, false}}, {"Tudo passa,", "tudo fica"}, {true, true}},
      {{{"um\n\n\ndois", false, false}}, {"um", "", "", "dois"}, {true, false, false, true}},
      {{{"\n um dois \n", false, false}}, {"um dois"}, {true}},  // at the block's ends: nothing
      {{{"Fim", true, false}, {"\n", false, false}, {"e", false, true}, {"nada", false, false}},
       {"Fim", "enada"},
       {true, true}},
      {{{"aaaa bbbb cccc dddd\nee", false, false}}, {"aaaa bbbb", "cccc dddd", "ee"}, {false, true, true}},
  };
  for (const Case& c : cases) {
    Block b;
    b.spans = c.spans;
    const BlockLayout l = layout_block(b, spec, courier, 80);
    std::vector<std::string> got;
    std::vector<bool> last;
    for (const LayoutLine& line : l.lines) {
      got.push_back(line_text(line));
      last.push_back(line.is_last);
    }
    EXPECT_EQ(got, c.lines) << c.lines.front();
    EXPECT_EQ(last, c.last) << c.lines.front();
  }
  // Beside a drop cap, the lines after a break are still set aside of the letter.
  Block cap = body("Era\numa vez");
  cap.drop_cap = true;
  const BlockLayout d = layout_block(cap, spec, courier, 200);
  ASSERT_EQ(d.lines.size(), 2u);
  EXPECT_EQ(line_text(d.lines[0]), "ra");
  EXPECT_EQ(line_text(d.lines[1]), "uma vez");
  EXPECT_FLOAT_EQ(d.lines[1].x, d.lines[0].x);
}

TEST_F(BlockLayoutTest, IndentsStylesAndSpaces) {
  const PdfSpec spec = courier_spec(1.5f);
  // listItem: 1.5 em on every line, no bullet.
  BlockLayout item = layout_block(body("aaaa bbbb cccc", BlockStyle::ListItem), spec, courier, 70);
  ASSERT_EQ(item.lines.size(), 2u);
  EXPECT_FLOAT_EQ(item.lines[0].x, 15.0f);
  EXPECT_FLOAT_EQ(item.lines[1].x, 15.0f);
  EXPECT_FLOAT_EQ(item.lines[1].available_width, 55.0f);
  EXPECT_EQ(line_text(item.lines[0]), "aaaa bbbb");
  EXPECT_FLOAT_EQ(item.space_after, 1.5f);

  // quote: 0.95 em size, 2 em indent, italic, left-aligned; an italic span stays italic.
  Block quote = body("aaaa", BlockStyle::Quote);
  quote.spans[0].italic = true;
  BlockLayout q = layout_block(quote, spec, courier, 200);
  EXPECT_FLOAT_EQ(q.em, 9.5f);
  EXPECT_FLOAT_EQ(q.lines[0].x, 19.0f);
  EXPECT_TRUE(q.lines[0].runs[0].italic);
  EXPECT_FALSE(q.lines[0].runs[0].bold);
  EXPECT_EQ(q.lines[0].align, TextAlign::Left);
  EXPECT_FLOAT_EQ(q.line_advance, 14.25f);

  // heading2 with indent: the 1.2 em first-line indent on the first line only.
  Block h2 = body("aaaa bbbb cccc", BlockStyle::Heading2);
  h2.indent = true;
  BlockLayout h = layout_block(h2, spec, courier, 120);
  ASSERT_EQ(h.lines.size(), 2u);
  EXPECT_FLOAT_EQ(h.lines[0].x, 15.0f);  // 1.2 × 12.5
  EXPECT_EQ(h.lines[1].x, 0.0f);
  EXPECT_TRUE(h.lines[0].runs[0].bold);
  EXPECT_FLOAT_EQ(h.space_before, 11.25f);
  EXPECT_FLOAT_EQ(h.space_after, 4.375f);

  BlockLayout title = layout_block(body("T", BlockStyle::Title), spec, courier, 200);
  EXPECT_FLOAT_EQ(title.em, 21.0f);
  EXPECT_FLOAT_EQ(title.space_before_at_top, 63.0f);
  EXPECT_EQ(title.lines[0].align, TextAlign::Center);

  // Separators are set as text: "❧" becomes an asterisk.
  BlockLayout stars = layout_block(body("* * *", BlockStyle::Separator), spec, courier, 200);
  EXPECT_EQ(line_text(stars.lines.at(0)), "* * *");
  EXPECT_EQ(line_text(layout_block(body("\u2767", BlockStyle::Separator), spec, times, 200).lines.at(0)), "*");
}

TEST_F(BlockLayoutTest, DropCap) {
  const PdfSpec spec = courier_spec();  // em 10, line advance 12
  Block b = body("Era uma vez sol mar cor dia rua luz paz fim ano mes");
  b.drop_cap = true;
  BlockLayout l = layout_block(b, spec, courier, 100);
  ASSERT_TRUE(l.drop_cap.has_value());
  EXPECT_EQ(l.drop_cap->text, "E");
  const float letter = (10 * 0.7f + 2 * 12.0f) / 0.7f;
  EXPECT_FLOAT_EQ(l.drop_cap->size, letter);
  EXPECT_EQ(l.drop_cap->x, 0.0f);
  EXPECT_FLOAT_EQ(l.drop_cap->y, 34.0f);  // 2 line advances + em below the first line's top
  const float shift = 0.6f * letter + 1.2f;
  ASSERT_GE(l.lines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(l.lines[i].x, shift, 1e-4) << i;
  EXPECT_EQ(l.lines[3].x, 0.0f);
  EXPECT_EQ(line_text(l.lines[0]).rfind("ra uma", 0), 0u);
  // Lines 1 to 3 break at the 72.2 pt beside the letter, the fourth at 100 pt.
  EXPECT_EQ(line_text(l.lines[0]), "ra uma vez");
  EXPECT_EQ(line_text(l.lines[2]), "dia rua luz");
  EXPECT_EQ(line_text(l.lines[3]), "paz fim ano mes");
  // The first line is read with the letter before it; no other line is.
  EXPECT_EQ(l.lines[0].lead, "E");
  for (std::size_t i = 1; i < l.lines.size(); ++i) EXPECT_EQ(l.lines[i].lead, "") << i;

  Block one = body("E a noite");
  one.drop_cap = true;
  BlockLayout o = layout_block(one, spec, courier, 100);
  EXPECT_EQ(o.drop_cap->text, "E");
  EXPECT_EQ(line_text(o.lines.at(0)), "a noite");
  EXPECT_EQ(o.lines[0].lead, "E ");  // the letter was a word

  // A block whose only word is the letter keeps it as text.
  Block alone = body(" E ");
  alone.drop_cap = true;
  BlockLayout a = layout_block(alone, spec, courier, 100);
  EXPECT_FALSE(a.drop_cap.has_value());
  ASSERT_EQ(a.lines.size(), 1u);
  EXPECT_EQ(line_text(a.lines[0]), "E");
  EXPECT_EQ(a.lines[0].x, 0.0f);
}

TEST_F(BlockLayoutTest, SmallCaps) {
  PdfSpec spec = courier_spec();
  Block b = body("No princípio era tudo");
  b.small_caps = true;
  BlockLayout l = layout_block(b, spec, times, 400);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(line_text(l.lines[0]), "NO PRINCÍPIO ERA tudo");
  EXPECT_FLOAT_EQ(l.lines[0].size, 9.2f);
  // NO = 2 × 722 at 9.2; PRINCÍPIO and ERA likewise; tudo at 10; spaces at 10.
  const float expected = text_width(times, "NO", 9.2f, false, false) + 2.5f +
                         text_width(times, "PRINCÍPIO", 9.2f, false, false) + 2.5f +
                         text_width(times, "ERA", 9.2f, false, false) + 2.5f + 17.78f;
  EXPECT_NEAR(l.lines[0].natural_width, expected, 1e-4);
  EXPECT_NEAR(text_width(times, "NO", 9.2f, false, false), 13.2848f, 1e-4);

  Block two = body("No princípio");
  two.small_caps = true;
  EXPECT_EQ(line_text(layout_block(two, spec, times, 400).lines[0]), "NO PRINCÍPIO");

  // Lower-case letters are set as capitals that read back as them, in runs of
  // their own; capitals, other signs and letters without such a capital (ß,
  // µ) stay as written.
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, bool>> runs;  // text, small capitals
  };
  const Case cases[] = {
      {"Era OK, Ok. x", {{"E", false}, {"RA", true}, {" OK, O", false}, {"K", true}, {". x", false}}},
      {"µm straße ÿ", {{"µ", false}, {"M STRA", true}, {"ß", false}, {"E \u0178", true}}},
      {"école œuvre šž", {{"\u00C9COLE \u0152UVRE \u0160\u017D", true}}},
      {"1984 (ano)", {{"1984 (", false}, {"ANO", true}, {")", false}}},
  };
  for (const Case& c : cases) {
    Block cased = body(c.text);
    cased.small_caps = true;
    const BlockLayout laid = layout_block(cased, spec, times, 400);
    std::vector<std::pair<std::string, bool>> runs;
    for (const LineRun& r : laid.lines.at(0).runs) runs.emplace_back(r.text, r.small_capitals);
    EXPECT_EQ(runs, c.runs) << c.text;
  }

  // The second line is set at em.
  Block many = body("aa bb cc dd ee ff gg hh");
  many.small_caps = true;
  BlockLayout m = layout_block(many, spec, courier, 40);
  ASSERT_GE(m.lines.size(), 2u);
  EXPECT_FLOAT_EQ(m.lines[0].size, 9.2f);
  EXPECT_FLOAT_EQ(m.lines[1].size, 10.0f);
}

// Pagination on a page whose text area is 28.35 pt wide, so that every
// Courier word of four letters takes a line of its own, and holds `capacity`
// lines of 12 pt.
PdfSpec column_spec(int capacity, float width_mm = 20) {
  PdfSpec s = courier_spec(1.2f);
  s.page = PageSpec{width_mm, 10 + (capacity * 12.0f + 6.0f) / kPointsPerMm, 5, 5, 5, 5};
  return s;
}

Block lines_block(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "aaaa ";
  return body(text);
}

std::vector<std::size_t> lines_per_page(const std::vector<LayoutPage>& pages) {
  std::vector<std::size_t> counts;
  for (const LayoutPage& p : pages) counts.push_back(p.lines.size());
  return counts;
}

using PaginationTest = LayoutFixture;

TEST_F(PaginationTest, KeepingLinesTogether) {
  struct Case {
    int before;    // lines already on the page
    int n;         // lines of the block
    int capacity;  // lines the page holds
    std::vector<std::size_t> pages;
  };
  const Case cases[] = {
      {1, 5, 5, {1, 5}},     // k = 4 = n - 1: moves whole
      {1, 5, 6, {6}},        // k = 5: stays
      {2, 5, 5, {5, 2}},     // k = 3: split 3 + 2
      {4, 5, 5, {4, 5}},     // k = 1: moves
      {4, 2, 5, {4, 2}},     // a two-line block is never split
      {5, 1, 5, {5, 1}},     // k = 0: moves
      {3, 3, 5, {3, 3}},     // k = 2 = n - 1
      {0, 12, 5, {5, 5, 2}}  // longer than a page
  };
  for (const Case& c : cases) {
    PdfSpec spec = column_spec(c.capacity);
    if (c.before) spec.blocks.push_back(lines_block(c.before));
    spec.blocks.push_back(lines_block(c.n));
    auto pages = layout_pages(spec, courier, text_area(spec.page));
    EXPECT_EQ(lines_per_page(pages), c.pages) << c.before << "+" << c.n << " in " << c.capacity;
    // A moved or continued block starts at the top of its new page.
    if (pages.size() > 1) {
      EXPECT_EQ(pages[1].lines[0].y, 0.0f);
    }
  }
}

TEST_F(PaginationTest, DropCapBlocksKeepTheirLetterOnThePage) {
  // Two lines fit below the text, but the letter needs three: the block moves.
  // (The column holds a word of four letters beside the letter, 53 pt wide.)
  PdfSpec spec = column_spec(5, 10 + 53 / kPointsPerMm);
  spec.blocks.push_back(lines_block(3));
  Block b = lines_block(2);
  b.drop_cap = true;
  spec.blocks.push_back(b);
  auto pages = layout_pages(spec, courier, text_area(spec.page));
  EXPECT_EQ(lines_per_page(pages), (std::vector<std::size_t>{3, 2}));
  ASSERT_EQ(pages[1].texts.size(), 1u);
  EXPECT_FLOAT_EQ(pages[1].texts[0].y, 34.0f);

  // A long drop-cap block with two lines of room goes whole to the next page.
  spec.blocks.back() = lines_block(6);
  spec.blocks.back().drop_cap = true;
  pages = layout_pages(spec, courier, text_area(spec.page));
  EXPECT_EQ(lines_per_page(pages), (std::vector<std::size_t>{3, 5, 1}));
  EXPECT_TRUE(pages[0].texts.empty());
}

TEST_F(PaginationTest, BlockAfterAShortDropCapStartsBelowTheLetter) {
  PdfSpec spec = courier_spec(1.2f);
  Block cap = body("Curto.");
  cap.drop_cap = true;
  spec.blocks = {cap, body("depois")};
  auto pages = layout_pages(spec, courier, text_area(spec.page));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].lines.size(), 2u);
  EXPECT_EQ(pages[0].lines[0].y, 0.0f);
  EXPECT_FLOAT_EQ(pages[0].lines[1].y, 36.0f);  // three line advances
  EXPECT_FLOAT_EQ(pages[0].texts.at(0).y, 34.0f);
}

TEST_F(PaginationTest, BreaksFlagsAndSpaces) {
  PdfSpec spec = courier_spec(1.2f);
  Block title = body("Livro", BlockStyle::Title);
  title.bare = true;
  title.page_break_before = true;  // on an empty page: no empty first page
  Block chapter = body("Um", BlockStyle::Heading1);
  chapter.page_break_before = true;
  Block mid_heading = body("Dois", BlockStyle::Heading1);
  Block trailing;  // wordless, after text
  trailing.style = BlockStyle::Body;
  trailing.page_break_before = true;
  spec.blocks = {title, chapter, body("texto"), mid_heading, body("mais"), trailing};
  auto pages = layout_pages(spec, courier, text_area(spec.page));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(pages[0].bare);
  EXPECT_FALSE(pages[0].opens_chapter);
  EXPECT_FLOAT_EQ(pages[0].lines[0].y, 63.0f);  // 3 em of the title at the top
  EXPECT_FALSE(pages[1].bare);
  EXPECT_TRUE(pages[1].opens_chapter);
  EXPECT_FLOAT_EQ(pages[1].lines[0].y, 27.2f);  // 1.6 em of heading1 at the top
  // The heading in the middle of the page makes no chapter opening of it; its
  // space before (0.5 em) follows the text.
  EXPECT_FLOAT_EQ(pages[1].lines[2].y, 27.2f + 20.4f + 12.0f + 15.3f + 8.5f);
  EXPECT_TRUE(pages[2].lines.empty());
  EXPECT_TRUE(pages[2].bare);

  // A non-bare line after bare ones makes the page not bare.
  Block bare_line = body("a");
  bare_line.bare = true;
  spec.blocks = {bare_line, bare_line};
  EXPECT_TRUE(layout_pages(spec, courier, text_area(spec.page))[0].bare);
  spec.blocks.push_back(body("b"));
  EXPECT_FALSE(layout_pages(spec, courier, text_area(spec.page))[0].bare);

  // No blocks: one bare page.
  spec.blocks.clear();
  auto empty = layout_pages(spec, courier, text_area(spec.page));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_TRUE(empty[0].bare);
}

// Type a millionth of a point high puts a whole book on one page. Setting
// it takes work in proportion to its lines: making room for each block's
// lines anew copied all the page's lines before them, and 160,000 paragraphs
// took half a minute. The work is told by the bytes allocated.
TEST_F(PaginationTest, APageOfManyLinesCostsItsLines) {
  PdfSpec spec = courier_spec(1e-6f);
  spec.blocks.assign(5000, body("a"));
  kestrelon::allocations::Count count;
  const auto pages = layout_pages(spec, courier, text_area(spec.page));
  const std::size_t allocated = count.stop();
  EXPECT_EQ(lines_per_page(pages), (std::vector<std::size_t>{5000}));
  EXPECT_LT(allocated, 5000u * 1000);
}

TEST_F(PaginationTest, MarginsLargerThanThePage) {
  PdfSpec spec = courier_spec(1.2f);
  spec.page = PageSpec{148, 210, 150, 150, 100, 100};
  spec.blocks = {body("um dois"), body("tres"), body("quatro")};
  auto pages = layout_pages(spec, courier, text_area(spec.page));
  EXPECT_EQ(lines_per_page(pages), (std::vector<std::size_t>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace kestrelon::pdf
