// The whole command: the PdfSpec read from JSON, typeset, written to a file and
// checked with qpdf and poppler's tools.
#include <regex>
#include <sstream>

#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

using testing::run_command;
using testing::TempDir;

const char* kBook = R"json({
  "title": "Contos (e) \\ Ação",
  "author": "Ana Luísa \\ (Org.)",
  "page": {"widthMm": 148, "heightMm": 210, "marginTopMm": 18, "marginBottomMm": 18,
           "marginInnerMm": 20, "marginOuterMm": 15},
  "family": "FAMILY",
  "sizePt": 11,
  "lineHeight": 1.5,
  "runningHead": "Contos de Ação",
  "pageNumbers": true,
  "blocks": [
    {"style": "title", "spans": [{"text": "Contos de Ação"}], "bare": true},
    {"style": "author", "spans": [{"text": "Ana Luísa"}], "bare": true},
    {"style": "heading1", "spans": [{"text": "Primeiro capítulo"}], "pageBreakBefore": true},
    {"style": "body", "dropCap": true, "smallCaps": true, "spans": [{"text": "Era uma vez um coração "},
      {"text": "inquieto", "italic": true}, {"text": ", que batia ● depressa."}]},
    {"style": "separator", "spans": [{"text": "❧"}]},
    {"style": "quote", "spans": [{"text": "Nada é para sempre."}]},
    {"style": "listItem", "spans": [{"text": "Primeiro item"}]},
    {"style": "heading1", "spans": [{"text": "Segundo capítulo"}], "pageBreakBefore": true},
    {"style": "body", "indent": true, "spans": [{"text": "WORDS"}]}
  ]
})json";

// Fills the template with a family and a last paragraph of numbered words, palavra0 up to
// palavra(words - 1), so that a lost or misplaced word can be told from its neighbours.
std::string book(const std::string& family, int words) {
  std::ostringstream text;
  for (int i = 0; i < words; ++i) text << (i ? " " : "") << "palavra" << i;
  std::string s = kBook;
  // The lengths 6 and 5 are those of FAMILY and WORDS and must change with them. Only the first
  // occurrence is replaced, so neither word may appear earlier in the template.
  s.replace(s.find("FAMILY"), 6, family);
  s.replace(s.find("WORDS"), 5, text.str());
  return s;
}

// Finds the value after "name:" at the start of a line. Blanks are skipped but not line ends, so
// an empty value stays empty instead of taking the next line. A missing field also gives "", and
// the name goes into the pattern unescaped.
std::string field(const std::string& pdfinfo, const std::string& name) {
  std::regex re("(^|\n)" + name + ":[ \t]*([^\n]*)");
  std::smatch m;
  return std::regex_search(pdfinfo, m, re) ? m[2].str() : "";
}

class WholeCommand : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is then not run, so one missing tool skips
    // the whole case.
    for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext"})
      if (!testing::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
};

TEST_P(WholeCommand, BookPassesThePdfTools) {
  const std::string family = GetParam();
  const PdfSpec spec = testing::spec_from(book(family, 900));
  const Bytes pdf = build_pdf(spec);
  TempDir dir;
  const auto path = dir.file("book.pdf");
  testing::write_file(path, pdf);
  // The single quotes keep spaces in the temporary path from splitting the argument; a path with a
  // single quote in it would break the command.
  const std::string p = "'" + path.string() + "'";

  auto check = run_command("qpdf --check " + p + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  // The exit status is not enough here: qpdf must also report that it found no syntax or stream
  // errors.
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;

  const FontSet fonts = load_font_metrics(spec.family);
  // The page count comes from laying out the same spec again, so the file is held to the layout
  // and not to a fixed number. The title page and the two chapter openings make three pages, and
  // 900 words run over onto at least one more.
  const std::size_t expected_pages = layout_pages(spec, fonts, text_area(spec.page)).size();
  EXPECT_GE(expected_pages, 4u);
  auto info = run_command("pdfinfo " + p + " 2>&1");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(field(info.output, "Pages"), std::to_string(expected_pages));
  // 148 mm × 72 / 25.4 = 419.528 pt, and 210 mm gives 595.276 pt.
  EXPECT_EQ(field(info.output, "Page size"), "419.528 x 595.276 pts");
  EXPECT_EQ(field(info.output, "Title"), "Contos (e) \\ Ação");
  EXPECT_EQ(field(info.output, "Author"), "Ana Luísa \\ (Org.)");

  auto fonts_out = run_command("pdffonts " + p + " 2>&1");
  ASSERT_EQ(fonts_out.status, 0) << fonts_out.output;
  std::istringstream rows(fonts_out.output);
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);  // header and rule
  // Times has a hyphen in each of its standard names (Times-Roman, Times-Bold), while the regular
  // Helvetica and Courier go by the bare name, so only the first prefix can include it.
  const std::string prefix = family == "serif" ? "Times-" : family == "sans" ? "Helvetica" : "Courier";
  int count = 0, read_otherwise = 0;
  while (std::getline(rows, row)) {
    if (row.empty()) continue;
    ++count;
    std::istringstream cols(row);
    std::string name, type1, type2, encoding, emb, sub, uni;
    // "Type 1" holds a space and fills two of the strings; reading it as one would shift each
    // later column by one.
    cols >> name >> type1 >> type2 >> encoding >> emb >> sub >> uni;
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << row;
    EXPECT_EQ(type1 + " " + type2, "Type 1") << row;
    EXPECT_EQ(encoding, "WinAnsi") << row;
    EXPECT_EQ(emb, "no") << row;
    // The last column read tells whether the font has a ToUnicode map, which marks the faces that
    // read otherwise than they look.
    if (uni == "yes") ++read_otherwise;
  }
  // Regular, bold and italic as shown; the regular face again for the drop
  // capital and for the small capitals, each with its character map.
  EXPECT_EQ(count, 5) << fonts_out.output;
  EXPECT_EQ(read_otherwise, 2) << fonts_out.output;

  auto text = run_command("pdftotext -layout " + p + " - 2>&1");
  ASSERT_EQ(text.status, 0) << text.output;
  // Line breaks and the padding of -layout become single spaces, so a phrase is found even where
  // the typesetter broke it across lines.
  std::string words;
  {
    std::istringstream in(text.output);
    std::string w;
    while (in >> w) words += w + " ";
  }
  // The search for each phrase starts where the last one was found, which checks the order as well
  // as the presence. A missing phrase leaves the position alone, so the later ones are still
  // looked for.
  std::size_t at = 0;
  for (const char* expected :
       {"Contos de Ação", "Ana Luísa", "Primeiro capítulo", "Era uma vez um coração inquieto, que batia", "·",
        "depressa.", "*", "Nada é para sempre.", "Primeiro item", "Segundo capítulo", "palavra0 palavra1 palavra2",
        "palavra500 palavra501", "palavra899"}) {
    std::size_t found = words.find(expected, at);
    EXPECT_NE(found, std::string::npos) << "missing in order: " << expected;
    if (found != std::string::npos) at = found;
  }
  // The chapter's second page carries its number and the running head; the
  // title page (bare) and the chapter openings carry no running head.
  EXPECT_NE(words.find("3 Contos de Ação"), std::string::npos) << words.substr(0, 2000);
  const std::string before = words.substr(0, words.find("3 Contos de Ação"));
  // The first and the last occurrence are at the same place only when the phrase does not come
  // twice.
  EXPECT_EQ(before.find("Contos de Ação"), before.rfind("Contos de Ação")) << "only the title before page 3";
}

INSTANTIATE_TEST_SUITE_P(Families, WholeCommand, ::testing::Values("serif", "sans", "mono"));

// Nothing in the output may depend on the moment or the run, such as a time stamp or a random
// identifier, or the byte comparisons fail.
TEST(WholeCommandOutput, SameSpecGivesSameBytes) {
  const PdfSpec spec = testing::spec_from(book("serif", 300));
  const Bytes first = build_pdf(spec);
  EXPECT_EQ(build_pdf(spec), first);
  // The forms that give the blocks back as they go make the same book.
  EXPECT_EQ(build_pdf(PdfSpec(spec)), first);
  QueuedBook queued{spec, {}};
  // The settings are a copy of the whole spec; clearing their blocks leaves the queue as the one
  // source of text.
  queued.settings.blocks.clear();
  for (const Block& block : spec.blocks) queued.blocks.push(block);
  EXPECT_EQ(build_pdf(std::move(queued)), first);
}

// What a reader copies out of the PDF: decomposed letters print composed, and
// span boundaries inside a word add no space.
TEST(WholeCommandOutput, TextAsPdftotextReadsIt) {
  if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  struct Case {
    const char* spans;  // JSON
    const char* text;
  };
  const Case cases[] = {
      {R"([{"text":"cafe\u0301 na\u0303o"}])", "café não"},
      {R"([{"text":"U\u0308ber A\u030Angstro\u0308m"}])", "Über Ångström"},
      {R"([{"text":"the "},{"text":"flame","italic":true},{"text":", then"}])", "the flame, then"},
      {R"([{"text":"two "},{"text":"word","bold":true},{"text":"s"}])", "two words"},
      {R"([{"text":"word "},{"text":"next","bold":true}])", "word next"},
      {R"([{"text":"("},{"text":"nota","italic":true},{"text":")."}])", "(nota)."},
      {R"([{"text":"Sim","bold":true},{"text":", disse"}])", "Sim, disse"},
      {R"([{"text":"Tudo passa,\ntudo fica"}])", "Tudo passa,"},  // a line feed breaks the line
  };
  for (const char* family : {"serif", "sans", "mono"}) {
    for (const Case& c : cases) {
      const PdfSpec spec = testing::spec_from(std::string(R"({"title":"t","page":[148,210,18,18,18,14],"family":")") +
                                              family + R"(","sizePt":11,"lineHeight":1.4,"blocks":[{"style":"body",)" +
                                              R"("spans":)" + c.spans + "}]}");
      TempDir dir;
      testing::write_file(dir.file("t.pdf"), build_pdf(spec));
      auto text = run_command("pdftotext '" + dir.file("t.pdf").string() + "' - 2>&1");
      ASSERT_EQ(text.status, 0) << text.output;
      // Only the first line is compared, cut at the first line feed or form feed. That is why the
      // case with a line feed inside its text expects just "Tudo passa,".
      EXPECT_EQ(text.output.substr(0, text.output.find_first_of("\n\f")), c.text) << family << " " << c.spans;
    }
  }
}

// The words of a text, split at white space.
std::vector<std::string> words_of(const std::string& text) {
  // Stream extraction takes a form feed as white space too, so the page breaks in an extractor's
  // output do not stick to a word.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Chapters that open with a drop capital or small capitals read, in every
// text extractor at hand, as the author wrote them: every word whole, in
// order, in its letters' case.
TEST(WholeCommandOutput, ChapterOpeningsReadAsWritten) {
  if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // Begins with a space so that it never joins the last word of a case, and is long enough for
  // lines both beside the capital and below it.
  const std::string rest =
      R"({"text":" of the story went on well past the margin of the letter, line after line, until it had )"
      R"(filled more lines than the drop capital reaches beside."})";
  struct Case {
    const char* flags;
    std::string spans;  // JSON
  };
  // The small-capital rows mix letters that have a capital to stand for them (é, œ, ÿ), one that
  // has none (ß) and words already in capitals. "OK, Ok" must come back with its cases kept apart
  // although both can look alike on the page.
  const Case cases[] = {
      {R"("dropCap":true)", R"({"text":"It is a truth"},)" + rest},
      {R"("dropCap":true)", R"({"text":"A man walked in"},)" + rest},  // the letter is the whole word
      {R"("dropCap":true)", R"({"text":"E"},{"text":"ra","italic":true},{"text":" uma vez"},)" + rest},
      {R"("dropCap":true)", R"({"text":"Sim","bold":true},{"text":", disse ela"},)" + rest},
      {R"("dropCap":true)", R"({"text":"\u201COl\u00E1\u201D, disse"},)" + rest},
      {R"("dropCap":true,"indent":true)", R"({"text":"\u00C9 verdade"},)" + rest},
      {R"("smallCaps":true)", R"({"text":"No Rio OK, Ok \u00E9cole \u0153uvre stra\u00DFe"},)" + rest},
      {R"("smallCaps":true)", R"({"text":"O "},{"text":"velho","italic":true},{"text":" mar \u00FF"},)" + rest},
      {R"("dropCap":true,"smallCaps":true)", R"({"text":"Era uma vez"},)" + rest},
      {R"("dropCap":true,"smallCaps":true)", R"({"text":"E a noite caiu"},)" + rest},
  };
  // One book of a chapter for each case, in each family.
  std::string blocks;
  for (const Case& c : cases) {
    // Each opening gets a heading on a new page and a closing "Fim." paragraph, so text that
    // drifts out of its place around the opening shows up as a wrong word order.
    blocks += std::string(blocks.empty() ? "" : ",") +
              R"({"style":"heading1","pageBreakBefore":true,"spans":[{"text":"Cap\u00EDtulo"}]},{"style":"body",)" +
              c.flags + R"(,"spans":[)" + c.spans + R"(]},{"style":"body","indent":true,"spans":[{"text":"Fim."}]})";
  }
  const bool mutool = testing::have_tool("mutool");
  for (const char* family : {"serif", "sans", "mono"}) {
    const PdfSpec spec = testing::spec_from(std::string(R"({"title":"t","page":[148,210,18,18,18,14],"family":")") +
                                            family + R"(","sizePt":11,"lineHeight":1.4,"blocks":[)" + blocks + "]}");
    // The expected words come from the parsed spec. Spans are joined with nothing between them, so
    // "E" and "ra" count as the one word "Era", while each block is split on its own and never
    // runs into the next.
    std::vector<std::string> expected;
    for (const Block& b : spec.blocks) {
      std::string text;
      for (const Span& sp : b.spans) text += sp.text;
      for (std::string& w : words_of(text)) expected.push_back(std::move(w));
    }
    TempDir dir;
    const std::string path = "'" + dir.file("t.pdf").string() + "'";
    testing::write_file(dir.file("t.pdf"), build_pdf(spec));
    std::vector<std::pair<std::string, std::string>> readers = {
        {"pdftotext", "pdftotext " + path + " - 2>&1"}, {"pdftotext -layout", "pdftotext -layout " + path + " - 2>&1"}};
    // mutool is optional. Its error output is dropped, since messages mixed into the text would
    // count as words.
    if (mutool) readers.emplace_back("mutool", "mutool draw -q -F txt " + path + " 2>/dev/null");
    for (const auto& [reader, command] : readers) {
      auto text = run_command(command);
      ASSERT_EQ(text.status, 0) << text.output;
      const std::vector<std::string> got = words_of(text.output);
      // Counts the equal words at the start, only to say in the failure message where the two
      // lists part; the check itself compares them whole.
      std::size_t same = 0;
      while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
      EXPECT_EQ(got, expected) << reader << " in " << family << " differs from word " << same << ":\n"
                               << text.output.substr(0, 4000);
    }
  }
}

TEST(WholeCommandOutput, EmptyBookIsOneBlankPage) {
  if (!testing::have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  // The one block holds two spaces, and both page numbers and a running head are asked for: a book
  // without visible text still gets a page, but neither of those is printed on it.
  const PdfSpec spec = testing::spec_from(
      R"({"title":"Vazio","page":[100,100,10,10,10,10],"family":"sans","sizePt":10,"lineHeight":1.2,
          "pageNumbers":true,"runningHead":"X","blocks":[{"style":"body","spans":[{"text":"  "}]}]})");
  TempDir dir;
  testing::write_file(dir.file("e.pdf"), build_pdf(spec));
  auto info = run_command("pdfinfo '" + dir.file("e.pdf").string() + "' 2>&1");
  EXPECT_EQ(field(info.output, "Pages"), "1") << info.output;
  EXPECT_EQ(field(info.output, "Author"), "");
  auto text = run_command("pdftotext '" + dir.file("e.pdf").string() + "' - 2>&1");
  // Spaces, line feeds and form feeds are let through, as pdftotext ends even a blank page with a
  // form feed.
  EXPECT_EQ(text.output.find_first_not_of(" \n\f"), std::string::npos) << text.output;
}

// A word wider than the text area, a long address or a long compound, is cut
// at the end of the line: all of it is on the page, where a reader finds it.
TEST(WholeCommandOutput, LongWordsStayOnThePage) {
  if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // The line is 148 - 18 - 14 = 116 mm, about 328.8 pt, which holds 49 Courier characters of 6.6
  // pt. The address has 87. The compound has 46 and would fit, so it is set twice in a row to
  // outgrow the line.
  const std::string url = "https://www.exemplo.com.br/caminho/para/um/recurso/extremamente/comprido?consulta=valor";
  const std::string word = "Pneumoultramicroscopicossilicovulcanoconiótico";
  for (const char* family : {"serif", "sans", "mono"}) {
    const PdfSpec spec = testing::spec_from(
        std::string(R"({"title":"t","page":[148,210,18,18,18,14],"family":")") + family +
        R"(","sizePt":11,"lineHeight":1.4,"blocks":[{"style":"body","spans":[)" + R"({"text":"Veja )" + url +
        R"( e "},{"text":")" + word + word + R"(","italic":true},)" + R"({"text":" no fim."}]}]})");
    TempDir dir;
    testing::write_file(dir.file("t.pdf"), build_pdf(spec));
    // With -nopgbrk no form feeds are written, so dropping spaces and line feeds is enough to join
    // the text.
    auto text = run_command("pdftotext -nopgbrk '" + dir.file("t.pdf").string() + "' - 2>&1");
    ASSERT_EQ(text.status, 0) << text.output;
    // pdftotext parts the lines its own way: the text is compared without its white space.
    std::string joined;
    for (char c : text.output)
      if (c != '\n' && c != ' ') joined += c;
    EXPECT_NE(joined.find("Veja" + url + "e" + word + word + "nofim."), std::string::npos)
        << family << ": " << text.output;
    // Every word pdftotext finds ends inside the page's right margin (148 mm less 14 mm).
    auto boxes = run_command("pdftotext -bbox '" + dir.file("t.pdf").string() + "' - 2>&1");
    std::regex x_max(R"re(xMax="([0-9.]+)")re");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.output.begin(), boxes.output.end(), x_max); it != std::sregex_iterator();
         ++it) {
      ++words;
      // The limit is 134 mm, about 379.8 pt, with half a point allowed for rounding in the
      // reported boxes.
      EXPECT_LE(std::stof((*it)[1].str()), (148 - 14) * kPointsPerMm + 0.5f) << family;
    }
    // Without this, output that holds no boxes would pass, because the loop would have nothing to
    // check.
    EXPECT_GT(words, 5);
  }
}

}  // namespace
}  // namespace kestrelon::pdf
