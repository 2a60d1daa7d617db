// The PDF serializer and build_pdf's refusals.
#include <cmath>
#include <limits>

#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

// Copies byte for byte with no decoding, so codes above 0x7F can be searched for as they stand in
// the file.
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A page of 148 × 210 mm showing what the operations show.
PdfPage page_of(std::vector<TextOp> ops) {
  PdfPage page;
  page.width_mm = 148;
  page.height_mm = 210;
  page.ops = std::move(ops);
  return page;
}

TEST(PdfWriter, NumbersArePlainDecimals) {
  // PDF numbers have no exponent form, so 1e-7 has to be written out in full. Negative zero loses
  // its sign.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},   {-0.0f, "0"},         {12.0f, "12"},       {-3.5f, "-3.5"},
      {1.6f, "1.6"}, {1e-7f, "0.0000001"}, {14400.0f, "14400"}, {419.5276f, "419.5276"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(pdf_number(x), text);
  // Very large and very small floats, down to the smallest subnormal, must come back from strtof
  // as exactly the same value, so no digit that matters may be rounded away.
  for (float x : {1e20f, 3.4e38f, -1.17549435e-38f, 1.4e-45f}) {
    const std::string text = pdf_number(x);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), x) << text;
  }
  // Infinity and NaN cannot be written as PDF numbers, so they throw instead of reaching the file.
  EXPECT_THROW(pdf_number(std::numeric_limits<float>::infinity()), NumberOutOfRange);
  EXPECT_THROW(pdf_number(std::nanf("")), NumberOutOfRange);
}

TEST(PdfWriter, Strings) {
  // ASCII text becomes a literal string with its delimiters escaped and its line ends in octal.
  // Anything else becomes UTF-16BE in hexadecimal after the mark FEFF; U+1F600 needs the surrogate
  // pair D83D DE00.
  EXPECT_EQ(pdf_text_string("Plain (a) \\ b"), "(Plain \\(a\\) \\\\ b)");
  EXPECT_EQ(pdf_text_string("a\nb\rc"), "(a\\012b\\015c)");
  EXPECT_EQ(pdf_text_string(""), "()");
  EXPECT_EQ(pdf_text_string("Ação"), "<FEFF004100E700E3006F>");
  EXPECT_EQ(pdf_text_string("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
  // Characters outside WinAnsiEncoding turn into "?". The Greek capital U+039C is one of them,
  // although the micro sign before it has a code, B5.
  EXPECT_EQ(encode_win_ansi("a€é—µ\u039C\u0100"), std::string("a\x80\xE9\x97\xB5??"));
}

TEST(PdfWriter, DocumentStructure) {
  PdfDocument doc;
  doc.title = "T (1)";
  doc.author = "Zoë";
  const PdfPage page =
      page_of({TextOp::begin_text(), TextOp::set_matrix(10.5f, 700), TextOp::set_word_spacing(0),
               TextOp::set_font(StandardFont::TimesBold, 12), TextOp::show_text("(Olá) \\"), TextOp::end_text()});
  // The same page twice gives a page count of 2 while its font is still a single resource.
  doc.pages = {page, page};
  const std::string pdf = as_text(write_pdf(doc));
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  for (const char* part :
       {"/Type /Catalog", "/Type /Pages /Count 2", "/Title (T \\(1\\))", "/Author <FEFF005A006F00EB>",
        "/Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding",
        "/MediaBox [0 0 419.52762 595.27563]", "/TrimBox [0 0 419.52762 595.27563]",
        "/CropBox [0 0 419.52762 595.27563]", "BT\n1 0 0 1 10.5 700 Tm\n0 Tw\n/F2 12 Tf\n(\\(Ol\xE1\\) \\\\) Tj\nET",
        "startxref", "%%EOF\n"})
    EXPECT_NE(pdf.find(part), std::string::npos) << part;
  // Only the fonts in use are declared; nothing is embedded.
  EXPECT_EQ(pdf.find("/BaseFont /Times-Roman"), std::string::npos);
  EXPECT_EQ(pdf.find("FontFile"), std::string::npos);
  // No language named, no font read other than as shown.
  EXPECT_NE(pdf.find("<< /Type /Catalog /Pages 2 0 R >>"), std::string::npos);
  EXPECT_EQ(pdf.find("/ToUnicode"), std::string::npos);
  // The xref offsets point at the objects.
  const std::size_t xref = pdf.find("\nxref\n") + 1;
  // Steps over the "xref" line, the line with the object range and the 20 bytes of entry 0, which
  // belongs to the free list.
  const std::size_t first_entry = pdf.find('\n', pdf.find('\n', xref) + 1) + 1 + 20;  // skip entry 0
  for (int id = 1;; ++id) {
    const std::string entry = pdf.substr(first_entry + (id - 1) * 20, 20);
    // An entry is a ten-digit offset, a space, a five-digit generation, a space and a letter, so
    // the letter has index 17. Anything other than "n" there ends the table.
    if (entry.size() < 20 || entry[17] != 'n') break;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    // The 6 is the length of " 0 obj": for object 3, seven characters at the offset must read "3 0
    // obj".
    EXPECT_EQ(pdf.compare(offset, std::to_string(id).size() + 6, std::to_string(id) + " 0 obj"), 0) << id;
  }
  EXPECT_EQ(write_pdf(doc), write_pdf(doc));
}

// The language in the catalog; a face read another way is a font of its own
// with its character map, written once for all the faces read that way.
TEST(PdfWriter, LanguageAndFontReadings) {
  PdfDocument doc;
  doc.title = "T";
  doc.language = "pt-BR";
  // These are the operations of a chapter opening. The large E reads as a space, an invisible E in
  // the text's own face supplies the letter, and the capitals RA read as "ra", so a reader gets
  // "Era".
  doc.pages = {page_of({TextOp::begin_text(), TextOp::set_font(StandardFont::TimesRoman, 40, FontReading::Space),
                        TextOp::show_text("E"), TextOp::set_font(StandardFont::TimesItalic, 10),
                        TextOp::set_invisible(true), TextOp::show_text("E"), TextOp::set_invisible(false),
                        TextOp::set_font(StandardFont::TimesItalic, 10, FontReading::LowerCase),
                        TextOp::show_text("RA"), TextOp::set_font(StandardFont::TimesBold, 10, FontReading::LowerCase),
                        TextOp::show_text("UMA"), TextOp::end_text()})};
  const std::string pdf = as_text(write_pdf(doc));
  // In the resource names the letter tells the reading (F as shown, C lower case, D space) and the
  // digit the face. The map works by ranges: R is code 52, 11 hex past 41, and so reads as 0061 +
  // 11 = 0072, "r". The ranges leave out D7, the multiplication sign, which has no lower case.
  for (const char* part : {"<< /Type /Catalog /Pages 2 0 R /Lang (pt-BR) >>",
                           "/D1 40 Tf\n(E) Tj\n/F3 10 Tf\n3 Tr\n(E) Tj\n0 Tr\n/C3 10 Tf\n(RA) Tj\n/C2 10 Tf",
                           "3 beginbfrange\n<41> <5A> <0061>\n<C0> <D6> <00E0>\n<D8> <DE> <00F8>\nendbfrange\n"
                           "4 beginbfchar\n<8A> <0161>\n<8C> <0153>\n<8E> <017E>\n<9F> <00FF>\nendbfchar",
                           "<20> <0020>\n", "<FF> <0020>\nendbfchar"})
    EXPECT_NE(pdf.find(part), std::string::npos) << part;
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = pdf.find(what); at != std::string::npos; at = pdf.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/ToUnicode"), 3u);  // Times-Roman read as a space, Times-Italic and Times-Bold as lower case
  // Three fonts carry a map but only two maps are written, because italic and bold share the
  // lower-case one.
  EXPECT_EQ(count("begincmap"), 2u);
  EXPECT_EQ(count("/BaseFont /Times-Italic"), 2u);  // as shown and as lower case
  const std::string fonts = pdf.substr(pdf.find("<< /Font <<"));
  for (const char* name : {" /F3 ", " /C2 ", " /C3 ", " /D1 "}) EXPECT_NE(fonts.find(name), std::string::npos) << name;
  // A language tag is a text string like any other.
  doc.language = "Ação (x)";
  EXPECT_NE(as_text(write_pdf(doc)).find("/Lang <FEFF"), std::string::npos);
}

TEST(BuildPdf, RefusesWhatCannotMakeAValidPdf) {
  // Splices JSON fragments into a small spec and gives back the message of the refusal, or
  // "(built)" when a PDF came out.
  auto error_of = [](const std::string& page, const std::string& size, const std::string& line_height,
                     const std::string& blocks = R"([{"style":"body","spans":[{"text":"a b c"}]}])") {
    try {
      build_pdf(testing::spec_from(R"({"title":"T","page":)" + page + R"(,"family":"serif","sizePt":)" + size +
                                   R"(,"lineHeight":)" + line_height + R"(,"blocks":)" + blocks + "}"));
    } catch (const CommandError& e) {
      return std::string(e.what());
    }
    return std::string("(built)");
  };
  const std::string ok = "[148,210,18,18,18,14]";
  struct Case {
    std::string page, size, line_height;
    const char* error;
  };
  // 1e39 is beyond the float range of about 3.4e38. A width of -1e39 is refused as no page size,
  // but the same value as a margin is a bad number. Widths of 5079 and 5081 mm come to about
  // 14,397 and 14,403 pt and close in on the size limit from both sides.
  const Case cases[] = {
      {ok, "11", "1.5", "(built)"},
      {"[0,210,18,18,18,14]", "11", "1.5", kErrorNoPageSize},
      {"[148,-5,18,18,18,14]", "11", "1.5", kErrorNoPageSize},
      {"[-1e39,210,18,18,18,14]", "11", "1.5", kErrorNoPageSize},
      {"[1e39,210,18,18,18,14]", "11", "1.5", kErrorBadPageNumber},
      {"[148,210,1e39,18,18,14]", "11", "1.5", kErrorBadPageNumber},
      {"[148,210,18,18,-1e39,14]", "11", "1.5", kErrorBadPageNumber},
      {"[5079,210,18,18,18,14]", "11", "1.5", "(built)"},  // 14,397 pt wide
      {"[5081,210,18,18,18,14]", "11", "1.5", kErrorPageTooLarge},
      {"[148,6000,18,18,18,14]", "11", "1.5", kErrorPageTooLarge},
      {ok, "0", "1.5", kErrorBadTypeSize},
      {ok, "-2", "1.5", kErrorBadTypeSize},
      {ok, "1e39", "1.5", kErrorBadTypeSize},
      {ok, "11", "0", kErrorBadLineHeight},
      {ok, "11", "-1", kErrorBadLineHeight},
      {ok, "11", "1e39", kErrorBadLineHeight},
      // Margins larger than the page are laid out as they come.
      {"[148,210,150,150,100,100]", "11", "1.5", "(built)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.page, c.size, c.line_height), c.error) << c.page << " " << c.size;
  // A finite size whose derived sizes overflow the float range: a title at
  // 2.1 em, a drop capital of three lines.
  EXPECT_EQ(error_of(ok, "3e38", "1", R"([{"style":"title","spans":[{"text":"a"}]}])"), kErrorNumberOutOfRange);
  EXPECT_EQ(error_of(ok, "1e38", "1", R"([{"style":"body","dropCap":true,"spans":[{"text":"ab"}]}])"),
            kErrorNumberOutOfRange);
  // The same size without a drop capital builds, so it is the derived size that is refused above
  // and not 1e38 itself.
  EXPECT_EQ(error_of(ok, "1e38", "1", R"([{"style":"body","spans":[{"text":"ab"}]}])"), "(built)");
  // Without blocks the page check still comes first.
  EXPECT_EQ(error_of("[148,0,18,18,18,14]", "0", "0", "[]"), kErrorNoPageSize);
}

}  // namespace
}  // namespace kestrelon::pdf
