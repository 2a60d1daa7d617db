// Drawing laid-out pages: positions, word spacing, folios and running heads.
#include "pdf_export/render.hpp"

#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

using Kind = TextOp::Kind;

struct RenderTest : ::testing::Test {
  FontSet helvetica = load_font_metrics(FontFamily::Sans);
  PdfSpec spec;
  float W, H, T;

  RenderTest() {
    spec.title = "t";
    spec.page = PageSpec{148, 210, 18, 14, 20, 15};
    spec.family = FontFamily::Sans;
    spec.size_pt = 10;
    spec.line_height = 1.4f;
    W = 148 * kPointsPerMm;
    H = 210 * kPointsPerMm;
    T = 18 * kPointsPerMm;
  }

  PdfPage render(LayoutPage page, std::size_t index) {
    return page_operations(std::move(page), index, spec, helvetica, W, H, T);
  }

  static LayoutLine line(std::string text, float natural, float available, TextAlign align, bool last = false) {
    LayoutLine l;
    l.runs.push_back(LineRun{std::move(text), natural, false, false});
    l.natural_width = natural;
    l.available_width = available;
    l.align = align;
    l.is_last = last;
    l.size = 10;
    return l;
  }

  static LayoutPage page_with(std::vector<LayoutLine> lines, bool bare = false, bool opens = false) {
    LayoutPage p;
    p.lines = std::move(lines);
    p.bare = bare;
    p.opens_chapter = opens;
    return p;
  }
};

// The operations that show `text`, from its set-matrix on.
struct Shown {
  float x, y, word_spacing, size;
  StandardFont font;
  FontReading reading;
  bool invisible;
};
std::vector<std::pair<std::string, Shown>> shown(const PdfPage& page) {
  std::vector<std::pair<std::string, Shown>> out;
  Shown state{};
  for (const TextOp& op : page.ops) {
    if (op.kind == Kind::SetMatrix) state.x = op.a, state.y = op.b;
    if (op.kind == Kind::SetWordSpacing) state.word_spacing = op.a;
    if (op.kind == Kind::SetFont) state.size = op.a, state.font = op.font, state.reading = op.reading;
    if (op.kind == Kind::SetInvisible) state.invisible = op.a != 0;
    if (op.kind == Kind::ShowText) out.emplace_back(op.text, state);
  }
  return out;
}

TEST_F(RenderTest, OperationOrderAndWordSpacingOnEveryLine) {
  LayoutLine a = line("a b c d", 94, 100, TextAlign::Justify);
  a.runs.push_back(LineRun{" e", 5, true, false});
  LayoutPage p = page_with({a, line("x", 10, 100, TextAlign::Justify, true)});
  p.texts.push_back(PlacedText{"E", 44, 0, 40});
  PdfPage out = render(p, 0);
  std::vector<Kind> kinds;
  for (const TextOp& op : out.ops) kinds.push_back(op.kind);
  const std::vector<Kind> expected = {
      Kind::BeginText, Kind::SetMatrix,      Kind::SetWordSpacing, Kind::SetFont,  Kind::ShowText, Kind::SetFont,
      Kind::ShowText,  Kind::SetMatrix,      Kind::SetWordSpacing, Kind::SetFont,  Kind::ShowText,  // lines
      Kind::SetMatrix, Kind::SetWordSpacing, Kind::SetFont,        Kind::ShowText,                  // drop cap
      Kind::EndText};
  EXPECT_EQ(kinds, expected);
  auto s = shown(out);
  // Four spaces over two runs share 6 pt of slack.
  EXPECT_FLOAT_EQ(s[0].second.word_spacing, 1.5f);
  EXPECT_EQ(s[1].second.font, StandardFont::HelveticaBold);
  EXPECT_EQ(s[2].second.word_spacing, 0.0f);  // last line of its block
  EXPECT_EQ(s[3].first, "E");
  EXPECT_EQ(s[3].second.font, StandardFont::Helvetica);
  EXPECT_EQ(s[3].second.reading, FontReading::Space);  // a drop capital is read in its line's lead
  EXPECT_EQ(s[0].second.reading, FontReading::AsShown);
  EXPECT_EQ(s[3].second.size, 44.0f);
  EXPECT_EQ(s[3].second.word_spacing, 0.0f);
  EXPECT_NEAR(s[3].second.x, 20 * kPointsPerMm, 1e-4);
  EXPECT_NEAR(s[3].second.y, (H - T) - 40, 1e-4);
}

// A line's lead is shown unpainted, in the variant of the line's first run,
// ending where the line begins; small capitals are read as lower-case letters.
TEST_F(RenderTest, LeadsAndSmallCapitals) {
  LayoutLine a = line("RA", 20, 100, TextAlign::Justify);
  a.runs[0].italic = true;
  a.runs[0].small_capitals = true;
  a.runs.push_back(LineRun{" uma vez", 30, false, false});
  a.natural_width = 50;
  a.x = 40;
  a.lead = "E";
  PdfPage out = render(page_with({a, line("x", 10, 100, TextAlign::Justify, true)}), 0);
  auto s = shown(out);
  ASSERT_EQ(s.size(), 4u);
  const float x = 40 + 20 * kPointsPerMm;
  EXPECT_EQ(s[0].first, "E");
  EXPECT_TRUE(s[0].second.invisible);
  EXPECT_EQ(s[0].second.font, StandardFont::HelveticaOblique);
  EXPECT_EQ(s[0].second.reading, FontReading::AsShown);
  EXPECT_EQ(s[0].second.word_spacing, 0.0f);
  EXPECT_EQ(s[0].second.size, 10.0f);
  EXPECT_NEAR(s[0].second.x + text_width(helvetica, "E", 10, false, true), x, 1e-4);
  EXPECT_EQ(s[1].first, "RA");
  EXPECT_FALSE(s[1].second.invisible);
  EXPECT_EQ(s[1].second.reading, FontReading::LowerCase);
  EXPECT_NEAR(s[1].second.x, x, 1e-4);
  EXPECT_EQ(s[1].second.word_spacing, 25.0f);  // the lead takes no slack: 50 pt over two spaces
  EXPECT_EQ(s[2].second.reading, FontReading::AsShown);
  EXPECT_EQ(s[3].second.x, 20 * kPointsPerMm);  // the next line has no lead
}

TEST_F(RenderTest, AlignmentAndJustification) {
  struct Case {
    LayoutLine line;
    float x_offset;  // from x + L
    float word_spacing;
  };
  const Case cases[] = {
      {line("a b c d", 94, 100, TextAlign::Justify), 0, 2},    // three spaces, 6 pt of slack
      {line("abcd", 94, 100, TextAlign::Justify), 0, 0},       // no space
      {line("a b", 100, 100, TextAlign::Justify), 0, 0},       // no slack
      {line("a b", 120, 100, TextAlign::Justify), 0, 0},       // negative slack
      {line("a b", 50, 100, TextAlign::Justify, true), 0, 0},  // last line
      {line("a b", 60, 100, TextAlign::Center), 20, 0},        // half the slack
      {line("a b", 130, 100, TextAlign::Center), 0, 0},        // never moved left
      {line("a b", 60, 100, TextAlign::Left), 0, 0},
  };
  const float L = 20 * kPointsPerMm;
  for (const Case& c : cases) {
    LayoutLine l = c.line;
    l.x = 7;
    l.y = 30;
    auto s = shown(render(page_with({l}), 0));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].second.x, 7 + L + c.x_offset, 1e-4) << l.runs[0].text;
    EXPECT_NEAR(s[0].second.y, (H - T) - 30 - 10, 1e-4);
    EXPECT_FLOAT_EQ(s[0].second.word_spacing, c.word_spacing) << l.runs[0].text;
  }
}

TEST_F(RenderTest, MirroredMarginsPageNumbersAndRunningHeads) {
  spec.page_numbers = true;
  spec.running_head = "Cabeça";
  // Page 10 (index 9) is a left-hand page: the outer margin is on the left.
  auto s = shown(render(page_with({line("x", 5, 100, TextAlign::Left)}), 9));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[0].second.x, 42.5197f, 1e-3);
  EXPECT_EQ(s[1].first, "10");
  EXPECT_EQ(s[1].second.font, StandardFont::Helvetica);
  EXPECT_FLOAT_EQ(s[1].second.size, 8.0f);
  EXPECT_NEAR(s[1].second.x, 198.2292f, 1e-3);  // centred on the text area: digits 556 units each
  EXPECT_NEAR(s[1].second.y, 19.8425f, 1e-3);   // half the bottom margin
  EXPECT_EQ(s[2].first, "Cabeça");
  EXPECT_EQ(s[2].second.font, StandardFont::HelveticaOblique);
  EXPECT_NEAR(s[2].second.x, 188.8932f, 1e-3);
  EXPECT_NEAR(s[2].second.y, 561.7638f, 1e-3);
  EXPECT_EQ(s[2].second.word_spacing, 0.0f);

  // Page 1 (index 0): the inner margin is on the left, 5 mm wider.
  auto r = shown(render(page_with({line("x", 5, 100, TextAlign::Left)}), 0));
  EXPECT_NEAR(r[0].second.x - s[0].second.x, 5 * kPointsPerMm, 1e-3);
  EXPECT_EQ(r[1].first, "1");
  EXPECT_NEAR(r[1].second.x - s[1].second.x, 5 * kPointsPerMm + (8.896f - 4.448f) / 2, 1e-3);
}

// A running head wider than the text area is cut after a whole word, with an
// ellipsis, and stays between the margins; one that fits is drawn whole.
TEST_F(RenderTest, LongRunningHeadStaysInsideTheMargins) {
  const float area = W - (20 + 15) * kPointsPerMm;
  const auto head = [&](const std::string& title) {
    spec.running_head = title;
    for (auto& [text, state] : shown(render(page_with({line("x", 5, 100, TextAlign::Left)}), 2))) {
      if (text == "x") continue;
      EXPECT_GE(state.x, 20 * kPointsPerMm - 1e-3f) << text;
      EXPECT_LE(state.x + text_width(helvetica, text, state.size, false, true), 20 * kPointsPerMm + area + 1e-3f)
          << text;
      return text;
    }
    return std::string();
  };
  std::string title;
  for (int i = 0; i < 12; ++i) title += "Palavra" + std::to_string(i) + " ";
  title += "Fim";
  const std::string cut = head(title);
  ASSERT_GT(cut.size(), 20u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_EQ(title.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << cut;
  EXPECT_NE(cut[cut.size() - 4], ' ');
  EXPECT_EQ(title[cut.size() - 3], ' ') << "cut after a whole word: " << cut;
  // One word longer than the line is cut inside it.
  const std::string word = head(std::string(120, 'm'));
  EXPECT_EQ(word, std::string(word.size() - 3, 'm') + "\u2026");
  EXPECT_EQ(head("Saga"), "Saga");
}

TEST_F(RenderTest, BareAndChapterPages) {
  spec.page_numbers = true;
  spec.running_head = "Cabe\u039Ca";  // Greek capital mu: not in the italic font
  auto texts = [&](LayoutPage p) {
    std::vector<std::string> t;
    for (auto& [text, state] : shown(render(std::move(p), 2))) t.push_back(text);
    return t;
  };
  const LayoutLine x = line("x", 5, 100, TextAlign::Left);
  EXPECT_EQ(texts(page_with({x}, true)), (std::vector<std::string>{"x"}));
  EXPECT_EQ(texts(page_with({x}, false, true)), (std::vector<std::string>{"x", "3"}));
  EXPECT_EQ(texts(page_with({x})), (std::vector<std::string>{"x", "3", "Cabe?a"}));
  spec.page_numbers = false;
  spec.running_head.clear();
  EXPECT_EQ(texts(page_with({x})), (std::vector<std::string>{"x"}));
  // An empty page that is bare holds an empty text object.
  PdfPage empty = render(LayoutPage{}, 0);
  ASSERT_EQ(empty.ops.size(), 2u);
  EXPECT_EQ(empty.width_mm, 148.0f);
  EXPECT_EQ(empty.height_mm, 210.0f);
}

}  // namespace
}  // namespace kestrelon::pdf
