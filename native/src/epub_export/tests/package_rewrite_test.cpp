// The package document rewrite and the extra package metadata.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "epub_export/epub_export.hpp"
#include "epub_export/package_rewrite.hpp"
#include "epub_export/zip.hpp"
#include "test_support.hpp"

namespace kestrelon::epub {
namespace {

using namespace testing;

// The first language shares its id with the creator, so a rewrite by id alone would hit the wrong
// element. The third language uses single quotes and shows that the rewrite matches literal text
// instead of parsing XML.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<package version=\"3.0\">\n"
    "<metadata>\n"
    "    <dc:identifier id=\"epub-id-1\">urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e</dc:identifier>\n"
    "    <dc:title>A &amp; B</dc:title>\n"
    "    <dc:language id=\"epub-creator-0\">pt</dc:language>\n"
    "    <dc:language id=\"epub-creator-1\">en</dc:language>\n"
    "    <dc:language id='epub-creator-2'>fr</dc:language>\n"
    "    <dc:creator id=\"epub-creator-0\">Ana</dc:creator>\n"
    "  </metadata>\n"
    "<manifest>\n"
    "</manifest>\n"
    "</package>\n";

TEST(RewritePackageText, SubtitleLanguagesAndExtraLines) {
  // The extra text goes in directly before the closing metadata tag, behind the two spaces already
  // there, and two fresh spaces follow it. Hence the publisher line is indented by 2 + 4 = 6 and
  // the closing tag keeps its 2. The subtitle arrives as plain text and is escaped for element
  // content, so its quotes stay.
  const std::string out =
      rewrite_package_text(kDocument, "    <dc:publisher>P</dc:publisher>\n", std::string("Sub <&> \"q\""));
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package version=\"3.0\">\n"
      "<metadata>\n"
      "    <dc:identifier id=\"epub-id-1\">urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e</dc:identifier>\n"
      "    <dc:title id=\"title\">A &amp; B</dc:title>\n"
      "    <meta refines=\"#title\" property=\"title-type\">main</meta>\n"
      "    <dc:title id=\"subtitle\">Sub &lt;&amp;&gt; \"q\"</dc:title>\n"
      "    <meta refines=\"#subtitle\" property=\"title-type\">subtitle</meta>\n"
      "    <dc:language id=\"epub-language-0\">pt</dc:language>\n"
      "    <dc:language id=\"epub-language-1\">en</dc:language>\n"
      "    <dc:language id='epub-creator-2'>fr</dc:language>\n"
      "    <dc:creator id=\"epub-creator-0\">Ana</dc:creator>\n"
      "      <dc:publisher>P</dc:publisher>\n"
      "  </metadata>\n"
      "<manifest>\n"
      "</manifest>\n"
      "</package>\n";
  EXPECT_EQ(out, want);
}

TEST(RewritePackageText, WithoutSubtitleOrExtra) {
  std::string want = kDocument;
  // Searching up to the language code finds the language element and not the creator with the same
  // id. The 12 characters replaced are "epub-creator"; the number after them is kept.
  want.replace(want.find("epub-creator-0\">pt"), 12, "epub-language");
  want.replace(want.find("epub-creator-1\">en"), 12, "epub-language");
  // The two spaces are added even when the extra text is empty, so the closing tag moves from 2 to
  // 4 spaces.
  want.replace(want.find("  </metadata>"), 13, "    </metadata>");
  EXPECT_EQ(rewrite_package_text(kDocument, "", std::nullopt), want);
}

// The rewrite never fails on odd input: each step that cannot find its marker leaves the text as
// it was, and the other steps still run.
TEST(RewritePackageText, MissingMarkersAreSkippedSilently) {
  // No closing title: the subtitle is lost; no metadata end: nothing inserted.
  EXPECT_EQ(rewrite_package_text("<dc:title>T\n</metadata>", "X\n", std::string("S")), "<dc:title>T\nX\n  </metadata>");
  // The closing tag is looked for after the first opening tag, so the stray one at the start is
  // ignored.
  EXPECT_EQ(rewrite_package_text("</dc:title><dc:title>T</dc:title>", "", std::string("S")),
            "</dc:title><dc:title id=\"title\">T</dc:title>\n"
            "    <meta refines=\"#title\" property=\"title-type\">main</meta>\n"
            "    <dc:title id=\"subtitle\">S</dc:title>\n"
            "    <meta refines=\"#subtitle\" property=\"title-type\">subtitle</meta>");
  EXPECT_EQ(rewrite_package_text("<dc:title>A</dc:title><dc:title>B</dc:title>", "", std::string("S"))
                    .find("<dc:title>B</dc:title>") != std::string::npos,
            true)
      << "only the first title is refined";
  EXPECT_EQ(rewrite_package_text("<p/>", "X", std::string("S")), "<p/>");
  // Only the first closing metadata tag gets the insertion, and a byte order mark stays in front.
  EXPECT_EQ(rewrite_package_text("\xEF\xBB\xBF</metadata></metadata>", "", std::nullopt),
            "\xEF\xBB\xBF  </metadata></metadata>");
}

TEST(ExtraOpfMetadata, AllGroupsInOrder) {
  EpubMetadata m;
  m.isbn = "  978-85-333-0227-3 ";
  m.publisher = " Casa & <Cia> ";
  // The blank name is skipped without using up a number, so Bia, third in the list, becomes
  // contributor-2. Roles are compared exactly: "Translator", " author", the empty role and
  // "illustrators" all fall back to a creator with the code aut.
  m.contributors = {{"Ana Tradutora", "translator"}, {"   ", "illustrator"}, {"Bia", "illustrator"},
                    {"Caio", "Translator"},          {"Duda", " author"},    {"Eva", ""},
                    {"Fê", "illustrators"}};
  m.series = " Saga \"Norte\" & Sul ";
  m.series_index = 3;
  // The series name is written twice under different rules: as element content its quotes stay, as
  // an attribute value they become &quot;. The refining lines point at the ids given just before
  // them, so ids and references must change together.
  const std::string want =
      "    <dc:identifier id=\"isbn\">urn:isbn:978-85-333-0227-3</dc:identifier>\n"
      "    <meta refines=\"#isbn\" property=\"identifier-type\" scheme=\"onix:codelist5\">15</meta>\n"
      "    <dc:publisher>Casa &amp; &lt;Cia&gt;</dc:publisher>\n"
      "    <dc:contributor id=\"contributor-1\">Ana Tradutora</dc:contributor>\n"
      "    <meta refines=\"#contributor-1\" property=\"role\" scheme=\"marc:relators\">trl</meta>\n"
      "    <dc:contributor id=\"contributor-2\">Bia</dc:contributor>\n"
      "    <meta refines=\"#contributor-2\" property=\"role\" scheme=\"marc:relators\">ill</meta>\n"
      "    <dc:creator id=\"contributor-3\">Caio</dc:creator>\n"
      "    <meta refines=\"#contributor-3\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n"
      "    <dc:creator id=\"contributor-4\">Duda</dc:creator>\n"
      "    <meta refines=\"#contributor-4\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n"
      "    <dc:creator id=\"contributor-5\">Eva</dc:creator>\n"
      "    <meta refines=\"#contributor-5\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n"
      "    <dc:creator id=\"contributor-6\">Fê</dc:creator>\n"
      "    <meta refines=\"#contributor-6\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n"
      "    <meta property=\"belongs-to-collection\" id=\"series\">Saga \"Norte\" &amp; Sul</meta>\n"
      "    <meta refines=\"#series\" property=\"collection-type\">series</meta>\n"
      "    <meta refines=\"#series\" property=\"group-position\">3</meta>\n"
      "    <meta name=\"calibre:series\" content=\"Saga &quot;Norte&quot; &amp; Sul\"/>\n"
      "    <meta name=\"calibre:series_index\" content=\"3\"/>\n";
  EXPECT_EQ(extra_opf_metadata(m), want);
}

TEST(ExtraOpfMetadata, SeriesIndexIsWrittenOnlyWhenPositive) {
  struct Case {
    std::optional<double> index;
    const char* written;  // nullptr: no index lines
  };
  // Zero, negative, infinite and NaN indexes count as absent. The large value proves that the
  // number is written out in full and not as 1e21.
  const std::vector<Case> cases = {
      {std::nullopt, nullptr}, {0.0, nullptr}, {-1.0, nullptr}, {std::numeric_limits<double>::infinity(), nullptr},
      {std::nan(""), nullptr}, {2.5, "2.5"},   {0.1, "0.1"},    {1e21, "1000000000000000000000"}};
  for (const Case& c : cases) {
    EpubMetadata m;
    m.series = "S";
    m.series_index = c.index;
    std::string want =
        "    <meta property=\"belongs-to-collection\" id=\"series\">S</meta>\n"
        "    <meta refines=\"#series\" property=\"collection-type\">series</meta>\n";
    // The index appears in both notations or in neither; the lines with the series name do not
    // depend on it.
    if (c.written)
      want += "    <meta refines=\"#series\" property=\"group-position\">" + std::string(c.written) + "</meta>\n";
    want += "    <meta name=\"calibre:series\" content=\"S\"/>\n";
    if (c.written) want += "    <meta name=\"calibre:series_index\" content=\"" + std::string(c.written) + "\"/>\n";
    EXPECT_EQ(extra_opf_metadata(m), want) << (c.index ? *c.index : -99);
  }
  // Even the smallest positive double is above zero, so it is written, as a plain decimal without
  // exponent.
  const double subnormal = std::numeric_limits<double>::denorm_min();
  EpubMetadata m;
  m.series = "S";
  m.series_index = subnormal;
  EXPECT_NE(extra_opf_metadata(m).find("group-position\">0.000"), std::string::npos);
}

TEST(ExtraOpfMetadata, BlankRecordsGiveNothing) {
  EpubMetadata m;
  EXPECT_EQ(extra_opf_metadata(m), "");
  m.isbn = " ";
  m.publisher = "\t";
  m.series = "\xC2\xA0";
  // An index alone writes nothing, because the series name is blank after trimming its no-break
  // space.
  m.series_index = 4;
  m.contributors = {{"", "translator"}, {" \n", "author"}};
  m.author = "Not read here";
  EXPECT_EQ(extra_opf_metadata(m), "");
}

// A container as the builder writes it, with entries dated 2025.
Bytes sample_container(std::string_view opf) {
  Bytes out;
  zip::Writer w(out);
  zip::EntryOptions stored;
  stored.method = zip::kMethodStored;
  // DOS dates pack year minus 1980, month and day: 0x5A21 is 45, 1, 1, so 1 January 2025, and
  // 0x6000 is 12:00. Any date other than the one given to rewritten entries would do, as the tests
  // tell copied from rewritten entries by it.
  stored.time = zip::DosTime{0x5A21, 0x6000};
  w.add("mimetype", std::string_view("application/epub+zip"), stored);
  zip::EntryOptions deflated;
  deflated.time = stored.time;
  w.add("OEBPS/chapter_1.xhtml", std::string_view(std::string(2000, 'p')), deflated);
  w.add("OEBPS/content.opf", opf, deflated);
  // These two names probe the match for the package document: one merely contains "content.opf",
  // the other ends with it. The tests address entries by position, so the order here must stay.
  w.add("OEBPS/content.opf.bak", opf, deflated);
  w.add("xcontent.opf", opf, deflated);
  w.finish();
  return out;
}

// Gives the message of a CommandError, or a fixed text when the rewrite succeeds. Exceptions of
// other types pass through and fail the test.
std::string error_of(Bytes container) {
  try {
    rewrite_package_document(std::move(container), "", std::nullopt);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(RewritePackageDocument, CopiesEveryOtherEntryRaw) {
  const Bytes input = sample_container(kDocument);
  const Bytes output = rewrite_package_document(input, "    <x/>\n", std::string("Sub"));
  const zip::Reader in(input), out(output);
  // Stops the test on a wrong count, since the loop uses the same index for both archives.
  ASSERT_EQ(out.size(), 5u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::string& name = out.entry(i).name;
    EXPECT_EQ(name, in.entry(i).name);
    // The upper 16 bits hold the Unix mode; octal 0100644 is a regular file its owner may write
    // and everyone may read.
    EXPECT_EQ(out.entry(i).external_attributes >> 16, 0100644u) << name;
    // The rule is a plain suffix match, so "xcontent.opf" is rewritten along with the real package
    // document, and the ".bak" entry is copied.
    const bool rewritten = name.ends_with("content.opf");
    if (rewritten) {
      EXPECT_EQ(out.entry(i).method, zip::kMethodDeflate);
      // 0x0021 is 1 January 1980, the earliest DOS date. Rewritten entries get this constant
      // instead of their 2025 stamp.
      EXPECT_EQ(out.entry(i).time.date, 0x0021) << name;
      EXPECT_EQ(out.entry(i).time.time, 0) << name;
      EXPECT_EQ(text_of(out.read(i)), rewrite_package_text(kDocument, "    <x/>\n", std::string("Sub")));
    } else {
      // Raw entries are compared in their stored form, so unpacking and packing again with a
      // different result would show up here.
      const zip::RawEntry a = in.raw(i), b = out.raw(i);
      EXPECT_EQ(b.method, a.method) << name;
      EXPECT_EQ(b.crc32, a.crc32) << name;
      EXPECT_EQ(b.time.date, 0x5A21) << name;
      EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), b.data.begin(), b.data.end())) << name;
    }
  }
  EXPECT_EQ(out.entry(0).name, "mimetype");
  EXPECT_EQ(out.entry(0).method, zip::kMethodStored);
  // In a local file header the length of the extra field is at offset 28, and mimetype is the
  // first entry, so its header starts at 0.
  EXPECT_EQ(u16_at(output, 28), 0u) << "mimetype keeps no extra field";
  EXPECT_EQ(text_of(out.read(3)), kDocument) << "content.opf.bak is no package document";
}

TEST(RewritePackageDocument, FailuresPassOnInTheReadersWords) {
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
  EXPECT_EQ(error_of(sample_container("ok \xC3\x28 bad")), "stream did not contain valid UTF-8");
  Bytes crc = sample_container(kDocument);
  const zip::Reader r(crc);
  // Without an archive comment the end record is the last 22 bytes, and its offset 16 holds the
  // start of the central directory.
  const std::size_t cd = u32_at(crc, crc.size() - 22 + 16);
  std::size_t at = cd;
  // Each directory header has 46 fixed bytes, then the name, whose length is at offset 28. Two
  // steps lead to the third entry. The sum counts on entries without extra field or comment in the
  // directory.
  for (std::size_t i = 0; i < 2; ++i) at += 46 + u16_at(crc, at + 28);
  crc[at + 16] ^= 0x55;  // CRC of OEBPS/content.opf
  EXPECT_EQ(error_of(crc), "Invalid checksum");
  Bytes header = sample_container(kDocument);
  // Both containers are built from the same input, so the offset read from the first fits this
  // one. Clearing the "P" of the signature breaks an entry that would only be copied, which shows
  // that copying checks the local header too.
  header[r.entry(1).header_offset] = 0;
  EXPECT_EQ(error_of(header), "invalid Zip archive: Invalid local file header");
  // Ten bytes are too few to hold even the 22-byte end record.
  EXPECT_EQ(error_of(Bytes(10, 0)), "invalid Zip archive: Invalid zip header");
}

}  // namespace
}  // namespace kestrelon::epub
