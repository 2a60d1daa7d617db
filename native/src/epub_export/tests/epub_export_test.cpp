// The export_epub command: the container it generates, entry by entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "epub_export/epub_export.hpp"
#include "epub_export/zip.hpp"
#include "test_support.hpp"

namespace kestrelon::epub {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::Not;

// Holds an exported container taken apart for the assertions: its raw bytes, its entry names and
// the text of its entries. Args describes the arguments of one export, export_book runs the
// exporter and hands the bytes to unpack, and export_error runs it for the message of a failure
// instead. The tests then compare entry order, whole generated documents or fragments of them, and
// go back to the raw bytes for what the ZIP headers say.
struct Book {
  Bytes bytes;
  // Names in the order of the archive, which the map below loses by sorting.
  std::vector<std::string> names;
  std::map<std::string, std::string> text;
  // at throws for a name that is not in the archive, so a missing entry fails the test instead of
  // reading as an empty text.
  const std::string& operator[](const std::string& name) const { return text.at(name); }
};

Book unpack(Bytes bytes) {
  Book b;
  // The bytes are moved into the result before the reader is opened on them, so the reader works
  // on the copy the test keeps.
  b.bytes = std::move(bytes);
  const zip::Reader reader(b.bytes);
  for (std::size_t i = 0; i < reader.size(); ++i) {
    b.names.push_back(reader.entry(i).name);
    b.text[reader.entry(i).name] = text_of(reader.read(i));
  }
  return b;
}

// The arguments of one export with just a title filled in, so a test sets what it is about. An
// empty optional and an empty value are different cases: without a stylesheet the pages carry no
// link to one, while an empty stylesheet is linked.
struct Args {
  std::string title = "Livro";
  std::vector<EpubChapter> chapters;
  std::optional<EpubMetadata> metadata;
  std::optional<Bytes> cover;
  std::optional<EpubLabels> labels;
  std::optional<std::string> stylesheet;
  std::optional<std::vector<EpubResource>> resources;
};

Book export_book(Args a) {
  return unpack(export_epub(a.title, a.chapters, a.metadata, a.cover, a.labels, a.stylesheet, a.resources));
}

// The marker for success matches no expected message, so an export that should have failed shows
// up plainly in the comparison.
std::string export_error(Args a) {
  try {
    export_epub(a.title, a.chapters, a.metadata, a.cover, a.labels, a.stylesheet, a.resources);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// Returns the 36 characters of the UUID, 32 hexadecimal digits and four hyphens, or an empty
// string when the package has no such element. Callers therefore test the size.
std::string identifier_of(const std::string& opf) {
  std::smatch m;
  std::regex_search(opf, m, std::regex("<dc:identifier id=\"epub-id-1\">urn:uuid:([0-9a-f-]{36})</dc:identifier>"));
  // After a failed search the match holds no groups, so the size has to be checked before group 1
  // is used.
  return m.size() > 1 ? m[1].str() : "";
}

// The first two lines of a page in a book without a language. With a language the html tag has
// further attributes before its closing bracket, so this text fits just the books without one.
const char* kHtml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n";

TEST(ExportEpub, BareBookLayout) {
  Args a;
  // The first chapter is out of the contents and hides its title; the second does neither. The
  // expected texts below differ between the two because of these flags.
  a.chapters = {{"Prefácio", "<p>pre</p>", false, false, {}}, {"A & B", "<p>um</p>", true, true, {}}};
  const Book b = export_book(a);
  // The contents page comes before the chapters. Without a given stylesheet an empty one is
  // written after them, while a given one goes before the contents page.
  EXPECT_EQ(b.names, (std::vector<std::string>{"mimetype", "META-INF/container.xml",
                                               "META-INF/com.apple.ibooks.display-options.xml", "OEBPS/toc.xhtml",
                                               "OEBPS/chapter_1.xhtml", "OEBPS/chapter_2.xhtml", "OEBPS/stylesheet.css",
                                               "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/nav.xhtml"}));
  EXPECT_EQ(b["mimetype"], "application/epub+zip");
  EXPECT_EQ(b["OEBPS/stylesheet.css"], "");
  EXPECT_THAT(
      b["META-INF/container.xml"],
      HasSubstr("    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\" />\n"));
  // The hidden chapter is not listed, and the second keeps the number 2: file names follow the
  // position in the book and not in the contents. "Sumário" is the heading when no labels are
  // given.
  EXPECT_EQ(b["OEBPS/toc.xhtml"], std::string(kHtml) +
                                      "<head><title>Sumário</title></head>\n"
                                      "<body><h1>Sumário</h1>\n"
                                      "<ul>\n"
                                      "<li><a href=\"chapter_2.xhtml\">A &amp; B</a>\n"
                                      "</li>\n"
                                      "</ul>\n"
                                      "</body>\n"
                                      "</html>");
  // Without show_title the body begins with the section itself, but the title element is still
  // filled.
  EXPECT_EQ(b["OEBPS/chapter_1.xhtml"], std::string(kHtml) +
                                            "<head><title>Prefácio</title></head>\n"
                                            "<body><p>pre</p></body>\n"
                                            "</html>");
  EXPECT_EQ(b["OEBPS/chapter_2.xhtml"], std::string(kHtml) +
                                            "<head><title>A &amp; B</title></head>\n"
                                            "<body><h1>A &amp; B</h1>\n"
                                            "<p>um</p></body>\n"
                                            "</html>");
  const std::string& opf = b["OEBPS/content.opf"];
  EXPECT_THAT(opf, Not(HasSubstr("<dc:date>")));
  EXPECT_THAT(opf, Not(HasSubstr("<dc:language")));
  EXPECT_THAT(opf, HasSubstr("    <dc:title>Livro</dc:title>\n"));
  // With no further metadata lines to insert, the closing tag directly follows the last meta
  // element.
  EXPECT_THAT(opf, HasSubstr("</meta>\n    </metadata>\n<manifest>"));
  EXPECT_TRUE(std::regex_search(
      opf, std::regex("<meta property=\"dcterms:modified\">\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</meta>")));
  const std::string id = identifier_of(opf);
  ASSERT_EQ(id.size(), 36u) << opf;
  // Index 14 is the first digit of the third group, after eight digits, a hyphen, four digits and
  // a hyphen; it holds the UUID version, and 4 means random.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(identifier_of(export_book(a)["OEBPS/content.opf"]), id) << "a fresh identifier per export";
  // The manifest names the two navigation files first and then the files in archive order. The
  // hidden chapter stays in the manifest and the spine, so it can still be read in sequence; in
  // the guide it keeps its reference but with an empty title.
  EXPECT_THAT(
      opf, HasSubstr("<manifest>\n"
                     "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                     "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                     "<item media-type=\"application/xhtml+xml\" id=\"id_toc.xhtml\" href=\"toc.xhtml\"/>\n"
                     "<item media-type=\"application/xhtml+xml\" id=\"id_chapter_1.xhtml\" href=\"chapter_1.xhtml\"/>\n"
                     "<item media-type=\"application/xhtml+xml\" id=\"id_chapter_2.xhtml\" href=\"chapter_2.xhtml\"/>\n"
                     "<item media-type=\"text/css\" id=\"id_stylesheet.css\" href=\"stylesheet.css\"/>\n"
                     "</manifest>\n"
                     "<spine toc=\"ncx\" page-progression-direction=\"ltr\">\n"
                     "<itemref idref=\"id_toc.xhtml\"/>\n"
                     "<itemref idref=\"id_chapter_1.xhtml\"/>\n"
                     "<itemref idref=\"id_chapter_2.xhtml\"/>\n"
                     "</spine>\n"
                     "<guide>\n"
                     "<reference type=\"toc\" title=\"Table Of Contents\" href=\"nav.xhtml\"/>\n"
                     "<reference type=\"toc\" title=\"Sumário\" href=\"toc.xhtml\"/>\n"
                     "<reference type=\"text\" title=\"\" href=\"chapter_1.xhtml\"/>\n"
                     "<reference type=\"text\" title=\"A &amp; B\" href=\"chapter_2.xhtml\"/>\n"
                     "</guide>\n"
                     "</package>\n"));
  const std::string& nav = b["OEBPS/nav.xhtml"];
  EXPECT_THAT(nav, HasSubstr("<link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" />"));
  // The contents page itself is the first entry of the navigation, followed by the chapters that
  // are in the contents.
  EXPECT_THAT(nav, HasSubstr("<ol>\n"
                             "<li><a href=\"toc.xhtml\">Sumário</a></li>\n"
                             "<li><a href=\"chapter_2.xhtml\">A &amp; B</a></li>\n"
                             "</ol>\n"));
  EXPECT_THAT(nav, HasSubstr("<nav epub:type = \"landmarks\">\n<ol>\n"
                             "<li><a epub:type=\"toc\" href=\"toc.xhtml\">Sumário</a></li>\n"
                             "<li><a epub:type=\"bodymatter\" href=\"chapter_2.xhtml\">A &amp; B</a></li>\n"
                             "</ol>\n</nav>"));
  const std::string& ncx = b["OEBPS/toc.ncx"];
  // The contents page takes number 1 and the hidden chapter takes none, so the second chapter gets
  // 2.
  EXPECT_THAT(ncx, HasSubstr("<navPoint playOrder=\"2\" id=\"navPoint-2\">\n<navLabel>\n<text>A &amp; B</text>\n"
                             "</navLabel>\n<content src=\"chapter_2.xhtml\"/>\n</navPoint>\n"));
  EXPECT_THAT(ncx, Not(HasSubstr("chapter_1")));

  // Entry headers as the builder writes them; only the package document
  // bears 1980-01-01.
  const zip::Reader r(b.bytes);
  // The container format wants the mimetype entry uncompressed and without an extra field, so that
  // its text sits at a fixed place in the file.
  EXPECT_EQ(r.entry(0).method, zip::kMethodStored);
  // The local header of the first entry starts at byte 0, and the length of the extra field is the
  // 16-bit number at offset 28 of that header.
  EXPECT_EQ(u16_at(b.bytes, 28), 0u) << "mimetype has no extra field";
  for (std::size_t i = 0; i < r.size(); ++i) {
    // The upper 16 bits of the external attributes hold the Unix mode; 0100644 is a regular file
    // that its owner may write and others may read.
    EXPECT_EQ(r.entry(i).external_attributes >> 16, 0100644u) << r.entry(i).name;
    // A DOS date packs the years since 1980, the month and the day: 0 * 512 + 1 * 32 + 1 = 33 =
    // 0x0021. Comparing two booleans demands the date on the package document and rules it out on
    // the other entries.
    EXPECT_EQ(r.entry(i).time.date == 0x0021, r.entry(i).name == "OEBPS/content.opf") << r.entry(i).name;
    if (i > 0) {
      EXPECT_EQ(r.entry(i).method, zip::kMethodDeflate) << r.entry(i).name;
    }
  }
}

TEST(ExportEpub, MetadataReachesThePackageDocument) {
  Args a;
  a.title = "O Norte & o Sul";
  a.chapters = {{"Um", "<p>1</p>", true, true, {}}};
  EpubMetadata m;
  // A single space is written as the author, in contrast to an empty author, which is left out.
  // The subtitle, however, loses the spaces around it.
  m.author = " ";
  m.subtitle = "  Uma <saga>  ";
  m.language = "pt-BR";
  m.description = "Sobre \"isso\"";
  // The empty keyword between the two gives no dc:subject element.
  m.keywords = {"a", "", "b"};
  m.published_at = "2024-05-01";
  m.license = "CC BY";
  // Braces and capitals are accepted; the package gets the lower-case form after "urn:uuid:".
  m.identifier = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
  m.publisher = "Editora";
  a.metadata = m;
  // A cover of zero bytes is still a cover: the entry is written empty and the package refers to
  // it.
  a.cover = Bytes{};
  const Book b = export_book(a);
  EXPECT_EQ(b["OEBPS/cover.png"], "");
  // The cover directly follows the three fixed entries at indexes 0 to 2.
  EXPECT_EQ(b.names[3], "OEBPS/cover.png");
  const std::string& opf = b["OEBPS/content.opf"];
  const std::size_t start = opf.find("<metadata");
  const std::size_t end = opf.find("<manifest>");
  std::string metadata = opf.substr(start, end - start);
  // The time of the export changes from run to run, so it is replaced by T before the whole block
  // is compared.
  metadata = std::regex_replace(metadata, std::regex("dcterms:modified\">[^<]*"), "dcterms:modified\">T");
  // The subtitle makes the title gain an id and a title-type, and the two titles need different
  // ids for their refinements. A date without a time becomes midnight UTC. The publisher line has
  // six spaces, its own four after two already on the line, which leaves the closing tag with two
  // instead of the four of the bare book.
  EXPECT_EQ(metadata,
            "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n"
            "    <dc:identifier id=\"epub-id-1\">urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e</dc:identifier>\n"
            "    <dc:title id=\"title\">O Norte &amp; o Sul</dc:title>\n"
            "    <meta refines=\"#title\" property=\"title-type\">main</meta>\n"
            "    <dc:title id=\"subtitle\">Uma &lt;saga&gt;</dc:title>\n"
            "    <meta refines=\"#subtitle\" property=\"title-type\">subtitle</meta>\n"
            "    <dc:date>2024-05-01T00:00:00Z</dc:date>\n"
            "    <dc:language id=\"epub-language-0\">pt-BR</dc:language>\n"
            "    <dc:creator id=\"epub-creator-0\"> </dc:creator>\n"
            "    <meta refines=\"#epub-creator-0\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n"
            "    <meta property=\"dcterms:modified\">T</meta>\n"
            "    <dc:description>Sobre \"isso\"</dc:description>\n"
            "    <dc:subject>a</dc:subject>\n"
            "    <dc:subject>b</dc:subject>\n"
            "    <dc:rights>CC BY</dc:rights>\n"
            "    <meta name=\"cover\" content=\"cover-image\"/>\n"
            "    <meta property=\"schema:accessMode\">textual</meta>\n"
            "    <meta property=\"schema:accessMode\">visual</meta>\n"
            "    <meta property=\"schema:accessModeSufficient\">textual</meta>\n"
            "    <meta property=\"schema:accessibilityFeature\">tableOfContents</meta>\n"
            "    <meta property=\"schema:accessibilityFeature\">readingOrder</meta>\n"
            "    <meta property=\"schema:accessibilityFeature\">structuralNavigation</meta>\n"
            "    <meta property=\"schema:accessibilityHazard\">none</meta>\n"
            "      <dc:publisher>Editora</dc:publisher>\n"
            "  </metadata>\n");
  // The id is the one that the meta element named "cover" points to, and the properties attribute
  // marks the same image the EPUB 3 way.
  EXPECT_THAT(
      opf,
      HasSubstr("<item media-type=\"image/png\" properties=\"cover-image\" id=\"cover-image\" href=\"cover.png\"/>\n"));
}

// What the package says of the book's accessibility follows its files: the
// pictures of its pages and its cover; every page and the package carry the
// book's language.
TEST(ExportEpub, AccessibilityMetadataAndLanguage) {
  struct Case {
    const char* name;
    // The language of the summary is separate from that of the book, since the summary text comes
    // with the labels.
    std::optional<std::string> language, summary, summary_language;
    bool cover, picture;
    std::vector<std::string> modes;
  };
  // A book of plain text: no visual mode, and no claim about alternative text. The strings begin
  // at the property name because the expression below captures from there.
  const std::vector<std::string> base = {"accessMode\">textual",
                                         "accessModeSufficient\">textual",
                                         "accessibilityFeature\">tableOfContents",
                                         "accessibilityFeature\">readingOrder",
                                         "accessibilityFeature\">structuralNavigation",
                                         "accessibilityHazard\">none"};
  // The test above shows a cover alone: it adds the visual mode but leaves "textual" as
  // sufficient. This book also has a JPEG resource and a summary, and its list gains
  // "textual,visual", alternativeText and the summary, escaped and marked with its own language.
  const std::vector<std::string> pictures = {"accessMode\">textual",
                                             "accessMode\">visual",
                                             "accessModeSufficient\">textual,visual",
                                             "accessibilityFeature\">tableOfContents",
                                             "accessibilityFeature\">readingOrder",
                                             "accessibilityFeature\">structuralNavigation",
                                             "accessibilityFeature\">alternativeText",
                                             "accessibilityHazard\">none",
                                             "accessibilitySummary\" xml:lang=\"en\">Text &amp; &lt;pictures&gt;"};
  for (const Case& c : {Case{"bare", {}, {}, {}, false, false, base},
                        Case{"cover, pictures and a summary", "en", "Text & <pictures>", "en", true, true, pictures}}) {
    Args a;
    a.chapters = {{"Um", "<p>1</p>", true, true, {}}};
    if (c.language) {
      EpubMetadata m;
      m.language = c.language;
      a.metadata = m;
    }
    if (c.summary) a.labels = EpubLabels{"Contents", c.summary, c.summary_language};
    if (c.cover) a.cover = Bytes{1};
    if (c.picture)
      a.resources = std::vector<EpubResource>{{"worldmap.jpg", "image/jpeg", {4}}, {"a.woff", "font/woff", {5}}};
    const Book b = export_book(a);
    const std::string& opf = b["OEBPS/content.opf"];
    std::vector<std::string> found;
    const std::regex meta("<meta property=\"schema:([^<]*)</meta>");
    for (auto it = std::sregex_iterator(opf.begin(), opf.end(), meta); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1].str());
    // Comparing the whole list checks order and repeats too, so an unexpected extra property fails
    // as well.
    EXPECT_EQ(found, c.modes) << c.name;
    // Pages carry the language in both lang and xml:lang; the package document below has xml:lang
    // alone. Without a language neither attribute is written.
    const std::string lang = c.language ? " lang=\"" + *c.language + "\" xml:lang=\"" + *c.language + "\"" : "";
    for (const char* page : {"OEBPS/toc.xhtml", "OEBPS/chapter_1.xhtml", "OEBPS/nav.xhtml"})
      EXPECT_THAT(b[page], HasSubstr("xmlns:epub=\"http://www.idpf.org/2007/ops\"" + lang + ">\n")) << c.name << page;
    EXPECT_THAT(opf, HasSubstr("unique-identifier=\"epub-id-1\"" +
                               (c.language ? " xml:lang=\"" + *c.language + "\"" : std::string()) + ">\n"));
    EXPECT_THAT(b["OEBPS/nav.xhtml"],
                HasSubstr("<nav epub:type = \"toc\" id=\"toc\" role=\"doc-toc\" aria-labelledby=\"toc-title\">\n"));
  }
}

TEST(ExportEpub, UnreadableIdentifierAndDateAreSkipped) {
  // Three ways to fail: another order of day and month, a day that February does not have, and a
  // time without seconds or offset. None stops the export.
  for (const char* date : {"01/05/2024", "2024-02-30", "2024-05-01T10:00"}) {
    Args a;
    EpubMetadata m;
    m.identifier = "livro-1";
    m.published_at = date;
    m.author = "";
    a.metadata = m;
    // The text is copied because the Book is a temporary; a reference into it would be left
    // dangling after this line.
    const std::string opf = export_book(a)["OEBPS/content.opf"];
    EXPECT_THAT(opf, Not(HasSubstr("<dc:date>"))) << date;
    EXPECT_THAT(opf, Not(HasSubstr("<dc:creator"))) << "an empty author is not written";
    // An identifier that is not a UUID is replaced by a generated one, so the package still has
    // the unique identifier it must have.
    EXPECT_EQ(identifier_of(opf).size(), 36u);
    EXPECT_THAT(opf, Not(HasSubstr("livro-1")));
  }
}

TEST(ExportEpub, LabelsStylesheetAndResources) {
  Args a;
  a.chapters = {{"Um", "<p>1</p>", true, true, {}}};
  // An empty label is used as given and not replaced by "Sumário". The page keeps an empty
  // heading, while the navigation document and the NCX leave the page out.
  a.labels = EpubLabels{"", {}, {}};
  a.stylesheet = "";
  a.resources =
      std::vector<EpubResource>{{"fonts/Lora.woff2", "font/woff2", {1, 2, 3}}, {"world map.jpg", "image/jpeg", {4}}};
  const Book b = export_book(a);
  // Resources and a given stylesheet are written before the pages, and the manifest follows the
  // same order.
  EXPECT_EQ(b.names, (std::vector<std::string>{
                         "mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
                         "OEBPS/fonts/Lora.woff2", "OEBPS/world map.jpg", "OEBPS/stylesheet.css", "OEBPS/toc.xhtml",
                         "OEBPS/chapter_1.xhtml", "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/nav.xhtml"}));
  const std::string link = "<link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\"/>";
  EXPECT_EQ(b["OEBPS/toc.xhtml"], std::string(kHtml) + "<head><title></title>" + link +
                                      "</head>\n<body><h1></h1>\n<ul>\n"
                                      "<li><a href=\"chapter_1.xhtml\">Um</a>\n</li>\n</ul>\n</body>\n</html>");
  // The link appears although the stylesheet is empty, because it was given.
  EXPECT_THAT(b["OEBPS/chapter_1.xhtml"], HasSubstr("<head><title>Um</title>" + link + "</head>\n"));
  const std::string& opf = b["OEBPS/content.opf"];
  // The slash and the space of a name become underscores in the id, since an XML id may hold
  // neither; dots stay, and the href keeps the name as it is.
  EXPECT_THAT(opf, HasSubstr("<item media-type=\"font/woff2\" id=\"id_fonts_Lora.woff2\" href=\"fonts/Lora.woff2\"/>\n"
                             "<item media-type=\"image/jpeg\" id=\"id_world_map.jpg\" href=\"world map.jpg\"/>\n"
                             "<item media-type=\"text/css\" id=\"id_stylesheet.css\" href=\"stylesheet.css\"/>\n"
                             "<item media-type=\"application/xhtml+xml\" id=\"id_toc.xhtml\" href=\"toc.xhtml\"/>\n"));
  EXPECT_THAT(opf, HasSubstr("<reference type=\"toc\" title=\"\" href=\"toc.xhtml\"/>"));
  // Leaving the contents page out of the navigation does not take it out of the reading order.
  EXPECT_THAT(opf, HasSubstr("<itemref idref=\"id_toc.xhtml\"/>\n<itemref idref=\"id_chapter_1.xhtml\"/>\n</spine>"));
  const std::string& nav = b["OEBPS/nav.xhtml"];
  EXPECT_THAT(nav, Not(HasSubstr("href=\"toc.xhtml\"")));
  EXPECT_THAT(b["OEBPS/toc.ncx"], Not(HasSubstr("toc.xhtml")));
}

TEST(ExportEpub, EmptyChapterListAndNoLandmarks) {
  Args a;
  a.labels = EpubLabels{"", {}, {}};
  const Book b = export_book(a);
  EXPECT_THAT(b["OEBPS/toc.xhtml"], HasSubstr("<ul>\n</ul>\n</body>"));
  // With a blank label and no chapters there is nothing to list, and an ol without items is not
  // valid here, so the whole list is left out.
  EXPECT_THAT(b["OEBPS/nav.xhtml"], HasSubstr("<nav epub:type = \"landmarks\">\n</nav>"));
}

TEST(ExportEpub, SubheadingsNestInTheContents) {
  Args a;
  // The quote in the second anchor tests escaping inside href. The second chapter is out of the
  // contents, and its subheading must disappear with it.
  a.chapters = {{"Um", "<h2 id=\"h-1\">S1</h2>", true, true, {{"S1 & co", "h-1"}, {"S2", "h\"2"}}},
                {"Dois", "<p/>", false, true, {{"Hidden", "h-1"}}}};
  const Book b = export_book(a);
  EXPECT_THAT(b["OEBPS/toc.xhtml"], HasSubstr("<ul>\n"
                                              "<li><a href=\"chapter_1.xhtml\">Um</a>\n"
                                              "<ul>\n"
                                              "<li><a href=\"chapter_1.xhtml#h-1\">S1 &amp; co</a></li>\n"
                                              "<li><a href=\"chapter_1.xhtml#h&quot;2\">S2</a></li>\n"
                                              "</ul>\n"
                                              "</li>\n"
                                              "</ul>\n"));
  // The same tree as on the contents page, but the navigation document uses ordered lists, as EPUB
  // 3 requires.
  EXPECT_THAT(b["OEBPS/nav.xhtml"], HasSubstr("<li><a href=\"chapter_1.xhtml\">Um</a>\n"
                                              "<ol>\n"
                                              "<li><a href=\"chapter_1.xhtml#h-1\">S1 &amp; co</a></li>\n"
                                              "<li><a href=\"chapter_1.xhtml#h&quot;2\">S2</a></li>\n"
                                              "</ol>\n"
                                              "</li>\n"));
  const std::string& ncx = b["OEBPS/toc.ncx"];
  // Numbering goes depth first: the contents page is 1, the chapter 2 and its first subheading 3.
  // The subheading's navPoint opens before the one of the chapter is closed, which is how the NCX
  // nests.
  EXPECT_THAT(ncx,
              HasSubstr("<content src=\"chapter_1.xhtml\"/>\n<navPoint playOrder=\"3\" id=\"navPoint-3\">\n"
                        "<navLabel>\n<text>S1 &amp; co</text>\n</navLabel>\n<content src=\"chapter_1.xhtml#h-1\"/>\n"
                        "</navPoint>\n"));
  EXPECT_THAT(ncx, HasSubstr("<content src=\"chapter_1.xhtml#h&quot;2\"/>"));
  EXPECT_THAT(ncx, Not(HasSubstr("Hidden")));
  EXPECT_THAT(b["OEBPS/toc.xhtml"], Not(HasSubstr("Hidden")));
}

TEST(ExportEpub, BlankSubheadingsLeaveNoEmptyList) {
  Args a;
  // Three cases: a blank heading alone, a blank one beside a real one, and a blank page title over
  // a real heading.
  a.chapters = {{"Um", "<p/>", true, true, {{"", "h-1"}}},
                {"Dois", "<p/>", true, true, {{" \t", "h-1"}, {"S", "h-2"}}},
                {" ", "<p/>", true, true, {{"T", "h-1"}}}};
  // These two bytes are a no-break space in UTF-8. It counts as blank, so the contents page is
  // missing from the navigation below.
  a.labels = EpubLabels{"\xC2\xA0", {}, {}};
  const Book b = export_book(a);
  const std::string& nav = b["OEBPS/nav.xhtml"];
  // The item closes on the same line, so no nested list was opened for the dropped heading.
  EXPECT_THAT(nav, HasSubstr("<li><a href=\"chapter_1.xhtml\">Um</a></li>\n"));
  EXPECT_THAT(nav, HasSubstr("<li><a href=\"chapter_2.xhtml\">Dois</a>\n<ol>\n<li><a "
                             "href=\"chapter_2.xhtml#h-2\">S</a></li>\n</ol>\n</li>\n"));
  EXPECT_THAT(nav, Not(HasSubstr("<ol>\n</ol>")));
  EXPECT_THAT(nav, Not(HasSubstr("chapter_3.xhtml"))) << "a blank page title hides its subheadings too";
  EXPECT_THAT(nav, Not(HasSubstr("toc.xhtml")));
  // The NCX keeps every entry of the navigation tree.
  EXPECT_THAT(b["OEBPS/toc.ncx"], HasSubstr("<text> \t</text>"));
  // Here the page with the blank title and its subheading are still present, unlike in the
  // navigation document.
  EXPECT_THAT(b["OEBPS/toc.ncx"], HasSubstr("<content src=\"chapter_3.xhtml#h-1\"/>"));
}

TEST(ExportEpub, CharactersXmlForbidsAreDroppedButSectionBodiesStay) {
  Args a;
  a.title = std::string("Ti\x01tle\x0B");
  // The last three bytes of the title are U+FFFF in UTF-8, which XML 1.0 forbids as it does most
  // control characters. When editing these texts, note that a hex escape takes in the hexadecimal
  // digits that follow it, so a letter from a to f right after one would change the byte.
  a.chapters = {{std::string("Cap\x1F\xEF\xBF\xBF"), "<p>\x02</p>", true, true, {{"Sub\x07", "h\x08-1"}}}};
  EpubMetadata m;
  m.subtitle = "Sub\x0C";
  m.publisher = "Pub\x1B";
  m.description = "D\x10";
  a.metadata = m;
  const Book b = export_book(a);
  for (const auto& [name, text] : b.text) {
    if (name == "OEBPS/chapter_1.xhtml") continue;
    // The loop variable is unsigned because the bytes of accented letters are 0x80 and above; as
    // signed chars they would be negative and fail the comparison.
    for (unsigned char c : text)
      EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t' || c == '\r') << name << ": " << int(c);
    // The bytes of U+FFFF pass the loop above, so the sequence is searched for as a whole.
    EXPECT_EQ(text.find("\xEF\xBF\xBF"), std::string::npos) << name;
  }
  EXPECT_THAT(b["OEBPS/content.opf"], HasSubstr("<dc:title id=\"title\">Title</dc:title>"));
  EXPECT_THAT(b["OEBPS/content.opf"], HasSubstr("<dc:title id=\"subtitle\">Sub</dc:title>"));
  // The anchor "h\x08-1" loses its control character too, so the link points to "h-1".
  EXPECT_THAT(b["OEBPS/toc.xhtml"], HasSubstr("<a href=\"chapter_1.xhtml#h-1\">Sub</a>"));
  EXPECT_THAT(b["OEBPS/chapter_1.xhtml"], HasSubstr("<title>Cap</title>"));
  EXPECT_THAT(b["OEBPS/chapter_1.xhtml"], HasSubstr("<p>\x02</p>")) << "the section body is the page's own";
}

TEST(ExportEpub, DuplicateNamesFailWithTheBuildersMessage) {
  struct Case {
    // A resource that takes the name of an entry the exporter writes itself, with the options that
    // make that entry appear.
    const char* resource;
    bool cover, stylesheet;
    const char* entry;
  };
  // stylesheet.css clashes with and without a given stylesheet, because an empty one is written
  // when none is given. cover.png needs a cover for the clash to happen.
  for (const Case& c :
       {Case{"toc.xhtml", false, false, "OEBPS/toc.xhtml"},
        Case{"chapter_1.xhtml", false, true, "OEBPS/chapter_1.xhtml"},
        Case{"cover.png", true, false, "OEBPS/cover.png"}, Case{"stylesheet.css", false, true, "OEBPS/stylesheet.css"},
        Case{"stylesheet.css", false, false, "OEBPS/stylesheet.css"},
        Case{"content.opf", false, false, "OEBPS/content.opf"}}) {
    Args a;
    a.chapters = {{"Um", "<p/>", true, true, {}}};
    if (c.cover) a.cover = Bytes{1};
    if (c.stylesheet) a.stylesheet = "p{}";
    a.resources = std::vector<EpubResource>{{c.resource, "text/plain", {}}};
    const std::string entry = c.entry;
    EXPECT_EQ(export_error(a),
              "could not create file '" + entry + "' in epub: InvalidArchive(\"Duplicate filename: " + entry + "\")")
        << c.resource;
  }
  Args twice;
  // Two resources may clash with each other as well, without a generated entry involved.
  twice.resources = std::vector<EpubResource>{{"a.png", "image/png", {}}, {"a.png", "image/png", {}}};
  EXPECT_EQ(export_error(twice),
            "could not create file 'OEBPS/a.png' in epub: InvalidArchive(\"Duplicate filename: OEBPS/a.png\")");
}

// A resource name is checked as the page gives it, before "OEBPS/" is put in
// front: a name that climbs out of the folder, is absolute or empty, or has a
// backslash or a NUL fails the export with the builder's message.
TEST(ExportEpub, UnsafeResourceNamesAreRefused) {
  struct Case {
    // A std::string and not a char pointer, because one name contains a NUL, where a pointer would
    // end it.
    std::string name;
    std::string error;
  };
  // The message shows the name twice: first with "OEBPS/" in front, then as it was given, inside
  // quotes. The quoted part doubles a backslash, so fonts\a.ttf becomes fonts\\a.ttf there, and a
  // NUL is printed as \0 in the first part and \\0 in the second. The length 7 in the last case
  // counts five characters, the NUL and the x.
  const std::vector<Case> cases = {
      {"../../META-INF/container.xml",
       "could not create file 'OEBPS/../../META-INF/container.xml' in epub: InvalidArchive(\"Unsafe filename: "
       "../../META-INF/container.xml (it has a `..` segment)\")"},
      {"fonts/../../x.ttf",
       "could not create file 'OEBPS/fonts/../../x.ttf' in epub: InvalidArchive(\"Unsafe filename: "
       "fonts/../../x.ttf (it has a `..` segment)\")"},
      {"/etc/x.png",
       "could not create file 'OEBPS//etc/x.png' in epub: InvalidArchive(\"Unsafe filename: /etc/x.png (it is "
       "absolute)\")"},
      {"", "could not create file 'OEBPS/' in epub: InvalidArchive(\"Empty filename\")"},
      {"fonts\\a.ttf",
       "could not create file 'OEBPS/fonts\\a.ttf' in epub: InvalidArchive(\"Unsafe filename: fonts\\\\a.ttf (it "
       "has a backslash)\")"},
      {std::string("a.png\0x", 7),
       "could not create file 'OEBPS/a.png\\0x' in epub: InvalidArchive(\"Unsafe filename: a.png\\\\0x (it has a "
       "NUL character)\")"},
  };
  for (const Case& c : cases) {
    Args a;
    a.chapters = {{"Um", "<p/>", true, true, {}}};
    // An acceptable resource goes first, so the failure comes from the second name and not from
    // having resources.
    a.resources = std::vector<EpubResource>{{"ok.png", "image/png", {1}}, {c.name, "image/png", {2}}};
    EXPECT_EQ(export_error(a), c.error) << c.name;
  }
  Args fine;
  // Two dots at the start of a file name are fine; just a whole segment of ".." is refused.
  fine.resources = std::vector<EpubResource>{{"fonts/..lora.ttf", "font/ttf", {3}}};
  EXPECT_THAT(export_book(fine).names, ::testing::Contains("OEBPS/fonts/..lora.ttf"));
}

TEST(ExportEpub, TitlesInAttributesAreAttributeEscaped) {
  Args a;
  a.chapters = {{"Diz \"oi\"", "<p/>", true, true, {}}};
  const Book b = export_book(a);
  // In the guide the title sits in an attribute, where a bare quote would end the value. In the
  // two navigation files it is element text, so the quotes stay as they are.
  EXPECT_THAT(b["OEBPS/content.opf"], HasSubstr("title=\"Diz &quot;oi&quot;\" href=\"chapter_1.xhtml\""));
  EXPECT_THAT(b["OEBPS/nav.xhtml"], HasSubstr(">Diz \"oi\"</a>"));
  EXPECT_THAT(b["OEBPS/toc.ncx"], HasSubstr("<text>Diz \"oi\"</text>"));
}

}  // namespace
}  // namespace kestrelon::epub
