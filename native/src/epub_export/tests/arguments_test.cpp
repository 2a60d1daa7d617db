// The readers of the export_epub and build_zip arguments and their reasons.
#include <gtest/gtest.h>

#include <sstream>

#include "common/typed_json.hpp"
#include "epub_export/epub_export.hpp"

namespace kestrelon::epub {
namespace {

using nlohmann::json;

// Turns the outcome of an argument reader into one comparable string: the message of the ReadError
// on a rejection, "(read)" on success. The tables of the tests reach it through check and reason,
// which runs a reader over two parses of one JSON text, so a row passes when both trees lead the
// reader to the same expected outcome. The tests of values call the readers directly, and the
// CompactParse tests look at the compact tree and then hand parts of it to the readers.
template <class F>
std::string reason_of(F reader, const json& value) {
  try {
    // The result is dropped: a table row states acceptance or a reason, and field values are
    // asserted in separate tests.
    reader(value);
  } catch (const ReadError& e) {
    // Another exception type is not caught here, so it fails the test instead of passing for a
    // reason.
    return e.what();
  }
  return "(read)";
}

// The reason for a JSON text; the compact parse of the arguments must give
// the same one.
template <class F>
std::string reason(F reader, const char* text) {
  // nlohmann's parse throws on malformed text, and it does so outside the try of reason_of, so a
  // table input has to be valid JSON even where the reader must reject it.
  const std::string plain = reason_of(reader, json::parse(text));
  const json compact = kestrelon::json::parse_arguments(std::string_view(text));
  // parse_arguments reports a bad text through a discarded value and not an exception, so that
  // outcome needs its own check before the reader runs.
  EXPECT_FALSE(compact.is_discarded()) << text;
  // A mismatch is recorded without stopping, and the plain reason is still returned, so one bad
  // row can show both a difference between the parses and a wrong reason.
  EXPECT_EQ(reason_of(reader, compact), plain) << "compact parse of " << text;
  return plain;
}

// One table row: a JSON text and the exact reason it must give, or "(read)" where the reader must
// accept it.
struct Case {
  const char* input;
  const char* reason;
};

// The reader is passed as a function, so one helper serves readers with different result types.
// EXPECT_EQ lets the remaining rows run after a failure, and the message names the argument and
// the input. reason returns a std::string, so c.reason is compared by content and not by address.
void check(const char* what, auto reader, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(reason(reader, c.input), c.reason) << what << ": " << c.input;
}

TEST(EpubArguments, TextAndBytesReasons) {
  // Whole and fractional numbers get different wording, and null is a rejection here, not an
  // absent text. The empty string is accepted.
  check("text", read_text,
        {{"5", "invalid type: integer `5`, expected a string"},
         {"null", "invalid type: null, expected a string"},
         {"-3", "invalid type: integer `-3`, expected a string"},
         {"1.5", "invalid type: floating point `1.5`, expected a string"},
         {"true", "invalid type: boolean `true`, expected a string"},
         {"[]", "invalid type: sequence, expected a string"},
         {"{}", "invalid type: map, expected a string"},
         {"\"\"", "(read)"}});
  // An element is judged by its JSON type first and its range second. 256 and -1 are integers
  // outside 0 to 255, so they are an invalid value; 1.0 and 1e2 are floating point, so they are an
  // invalid type although they are whole, and 1e2 is printed as 100.0.
  check("bytes", read_bytes,
        {{"[137, 80, 256]", "invalid value: integer `256`, expected u8"},
         {"[-1]", "invalid value: integer `-1`, expected u8"},
         {"[1.0]", "invalid type: floating point `1.0`, expected u8"},
         {"[1e2]", "invalid type: floating point `100.0`, expected u8"},
         {"[\"a\\\"b\\n\"]", "invalid type: string \"a\\\"b\\n\", expected u8"},
         {"\"abc\"", "invalid type: string \"abc\", expected a sequence"},
         {"{}", "invalid type: map, expected a sequence"},
         {"[]", "(read)"},
         {"[0, 255]", "(read)"}});
  // The zero in the middle must come through as data and not end the result.
  EXPECT_EQ(read_bytes(json::parse("[137, 80, 0, 255]")), (Bytes{137, 80, 0, 255}));
}

TEST(EpubArguments, ChapterReasons) {
  // nlohmann::json keeps object keys sorted, so {"xhtml": 5, "title": 6} is rejected for the 6:
  // title is visited before xhtml whatever the order in the text. A missing field is named in the
  // order of the struct, unknown keys are ignored, and a key that may be left out may still not be
  // null. In the array form two elements are enough, and a sixth is refused.
  check("chapters", read_chapters,
        {{"null", "invalid type: null, expected a sequence"},
         {"[5]", "invalid type: integer `5`, expected struct EpubChapter"},
         {"[null]", "invalid type: null, expected struct EpubChapter"},
         {"[{\"xhtml\": 5, \"title\": 6}]", "invalid type: integer `6`, expected a string"},
         {"[{}]", "missing field `title`"},
         {"[{\"Title\": \"a\", \"xhtml\": \"\"}]", "missing field `title`"},
         {"[{\"title\": \"a\"}]", "missing field `xhtml`"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"inToc\": null}]", "invalid type: null, expected a boolean"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"subheadings\": null}]", "invalid type: null, expected a sequence"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"subheadings\": [{\"title\": \"s\"}]}]", "missing field `anchor`"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"subheadings\": [[\"s\"]]}]",
          "invalid length 1, expected struct EpubSubheading with 2 elements"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"subheadings\": [\"s\"]}]",
          "invalid type: string \"s\", expected struct EpubSubheading"},
         {"[[\"a\"]]", "invalid length 1, expected struct EpubChapter with 5 elements"},
         {"[[]]", "invalid length 0, expected struct EpubChapter with 5 elements"},
         {"[[\"a\", \"b\", true, true, [], 1]]", "invalid length 6, expected fewer elements in array"},
         {"[[\"a\", \"b\", null]]", "invalid type: null, expected a boolean"},
         {"[{\"title\": \"a\", \"xhtml\": \"\"}, {\"title\": 1}]", "invalid type: integer `1`, expected a string"},
         {"[{\"title\": \"a\", \"xhtml\": \"\", \"extra\": {\"anything\": null}, \"zzz\": [1.5]}]", "(read)"},
         {"[]", "(read)"}});
}

TEST(EpubArguments, ChapterDefaultsInBothForms) {
  // The same chapter as an object and as an array that stops after its two required fields; both
  // must take the same defaults.
  for (const char* text : {R"([{"title": "T", "xhtml": "<p/>"}])", R"([["T", "<p/>"]])"}) {
    const auto chapters = read_chapters(json::parse(text));
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].title, "T");
    EXPECT_EQ(chapters[0].xhtml, "<p/>");
    EXPECT_TRUE(chapters[0].in_toc);
    EXPECT_TRUE(chapters[0].show_title);
    EXPECT_TRUE(chapters[0].subheadings.empty());
  }
  // The array form goes by position: title, xhtml, in_toc, show_title, subheadings. The first row
  // stops after in_toc, so its show_title falls back to true; the second fills all five, with a
  // subheading that is itself an array of title and anchor.
  const auto c = read_chapters(json::parse(R"([["T", "x", false], ["U", "y", true, false, [["S", "h-1"]]]])"));
  EXPECT_FALSE(c[0].in_toc);
  EXPECT_TRUE(c[0].show_title);
  EXPECT_FALSE(c[1].show_title);
  ASSERT_EQ(c[1].subheadings.size(), 1u);
  EXPECT_EQ(c[1].subheadings[0].title, "S");
  EXPECT_EQ(c[1].subheadings[0].anchor, "h-1");
}

// Null stands for absence in the optional fields, such as author and seriesIndex, but keywords and
// contributors are lists that may be left out of an object and may not be null. Two rows with
// several wrong types show the sorted key order again: seriesIndex comes before subtitle, so "x"
// is reported and not the 1.
TEST(EpubArguments, MetadataReasons) {
  // In the array form keywords, the fifth element, and contributors, the eleventh, have no
  // default. The length in the message then counts the absent element: four elements give "invalid
  // length 5" and ten give 11, while a contributor of one element gives 1. Thirteen nulls fail at
  // keywords, and fourteen elements are too many.
  check("metadata", read_metadata,
        {{"null", "invalid type: null, expected struct EpubMetadata"},
         {"\"x\"", "invalid type: string \"x\", expected struct EpubMetadata"},
         {"{\"keywords\": null}", "invalid type: null, expected a sequence"},
         {"{\"contributors\": null}", "invalid type: null, expected a sequence"},
         {"{\"keywords\": [\"a\", 1]}", "invalid type: integer `1`, expected a string"},
         {"{\"keywords\": [null]}", "invalid type: null, expected a string"},
         {"{\"seriesIndex\": \"2\"}", "invalid type: string \"2\", expected f64"},
         {"{\"seriesIndex\": true}", "invalid type: boolean `true`, expected f64"},
         {"{\"author\": 1, \"language\": 2}", "invalid type: integer `1`, expected a string"},
         {"{\"subtitle\": 1, \"author\": \"a\", \"seriesIndex\": \"x\"}", "invalid type: string \"x\", expected f64"},
         {"{\"contributors\": [{\"name\": \"n\"}]}", "missing field `role`"},
         {"{\"contributors\": [{}]}", "missing field `name`"},
         {"{\"contributors\": [[\"n\"]]}", "invalid length 1, expected struct EpubContributor with 2 elements"},
         {"[null, null, null, null]", "invalid length 5, expected struct EpubMetadata with 13 elements"},
         {"[null, null, null, null, null, null, null, null, null, null, null, null, null]",
          "invalid type: null, expected a sequence"},
         {"[\"a\", \"b\", \"c\", \"d\"]", "invalid length 5, expected struct EpubMetadata with 13 elements"},
         {"[\"a\", \"b\", \"c\", \"d\", [], null, null, null, null, null]",
          "invalid length 11, expected struct EpubMetadata with 13 elements"},
         {"[null, null, null, null, [], null, null, null, null, null, [], null, null, null]",
          "invalid length 14, expected fewer elements in array"},
         {"{}", "(read)"},
         {"{\"author\": null, \"seriesIndex\": null, \"unknown\": 5}", "(read)"},
         {"[null, null, null, null, [], null, null, null, null, null, [], null, null]", "(read)"}});
}

TEST(EpubArguments, MetadataValues) {
  // An empty object is a complete record: optionals hold nothing and lists are empty.
  const EpubMetadata empty = read_metadata(json::parse("{}"));
  EXPECT_FALSE(empty.author);
  EXPECT_TRUE(empty.keywords.empty());
  EXPECT_TRUE(empty.contributors.empty());
  EXPECT_FALSE(empty.series_index);

  // An empty author is present with empty text, while a null subtitle is absent; the exporter
  // relies on that difference. The integer 2 is taken as the floating-point 2.0, and a contributor
  // in array form may sit inside a record in object form.
  const EpubMetadata m = read_metadata(json::parse(R"({"author": "", "subtitle": null, "seriesIndex": 2,
      "keywords": ["a", ""], "contributors": [["Ana", "translator"]]})"));
  ASSERT_TRUE(m.author);
  EXPECT_EQ(*m.author, "");
  EXPECT_FALSE(m.subtitle);
  EXPECT_EQ(m.series_index, 2.0);
  // The reader keeps the empty keyword; dropping it is left to the export.
  EXPECT_EQ(m.keywords, (std::vector<std::string>{"a", ""}));
  ASSERT_EQ(m.contributors.size(), 1u);
  EXPECT_EQ(m.contributors[0].role, "translator");
  EXPECT_EQ(read_metadata(json::parse(R"({"seriesIndex": 2.5})")).series_index, 2.5);

  // The thirteen positions hold distinct values, so two fields read in the wrong order would show.
  // The contributor is an object here, the reverse mix of the record above.
  const EpubMetadata a = read_metadata(json::parse(
      R"(["A", "S", "pt", "D", ["k"], "2024-05-01", "L", "I", "978", "P", [{"name": "N", "role": "r"}], "Se", 1.5])"));
  EXPECT_EQ(*a.author, "A");
  EXPECT_EQ(*a.subtitle, "S");
  EXPECT_EQ(*a.language, "pt");
  EXPECT_EQ(*a.description, "D");
  EXPECT_EQ(*a.published_at, "2024-05-01");
  EXPECT_EQ(*a.license, "L");
  EXPECT_EQ(*a.identifier, "I");
  EXPECT_EQ(*a.isbn, "978");
  EXPECT_EQ(*a.publisher, "P");
  EXPECT_EQ(a.contributors[0].name, "N");
  EXPECT_EQ(*a.series, "Se");
  EXPECT_EQ(a.series_index, 1.5);
}

TEST(EpubArguments, LabelsAndResourcesReasons) {
  // The contents label is required in both forms: {} is told the field name and [] the length 0.
  // The two accessibility fields may be left out, so an array of one element is accepted.
  check("labels", read_labels,
        {{"{}", "missing field `tableOfContents`"},
         {"{\"tableOfContents\": null}", "invalid type: null, expected a string"},
         {"[]", "invalid length 0, expected struct EpubLabels with 3 elements"},
         {"[\"a\", \"b\", \"c\", \"d\"]", "invalid length 4, expected fewer elements in array"},
         {"{\"tableOfContents\": \"a\", \"accessibilitySummary\": 1}", "invalid type: integer `1`, expected a string"},
         {"7", "invalid type: integer `7`, expected struct EpubLabels"},
         {"[\"Contents\"]", "(read)"}});
  EXPECT_EQ(read_labels(json::parse("[\"Contents\"]")).table_of_contents, "Contents");
  const EpubLabels all =
      read_labels(json::parse(R"({"tableOfContents": "C", "accessibilitySummary": "S", "summaryLanguage": "en"})"));
  EXPECT_EQ(all.accessibility_summary, "S");
  EXPECT_EQ(all.summary_language, "en");
  // A label that is left out stays empty in the result; no default text is put in by the reader.
  EXPECT_EQ(read_labels(json::parse(R"({"tableOfContents": "C"})")).accessibility_summary, std::nullopt);
  // "bytes" sorts before "name", so the row with both wrong is rejected for the 300 and not for
  // the name. The array form needs three elements: two are too few and four too many.
  check("resources", read_resources,
        {{"{}", "invalid type: map, expected a sequence"},
         {"[{\"name\": \"a\", \"mime\": \"b\"}]", "missing field `bytes`"},
         {"[{\"bytes\": []}]", "missing field `name`"},
         {"[{\"name\": \"a\", \"mime\": \"b\", \"bytes\": null}]", "invalid type: null, expected a sequence"},
         {"[{\"name\": \"a\", \"mime\": \"b\", \"bytes\": [300]}]", "invalid value: integer `300`, expected u8"},
         {"[{\"bytes\": [300], \"name\": 1}]", "invalid value: integer `300`, expected u8"},
         {"[[\"a\", \"b\"]]", "invalid length 2, expected struct EpubResource with 3 elements"},
         {"[[\"a\", \"b\", [1], 4]]", "invalid length 4, expected fewer elements in array"},
         {"[[\"a\", \"b\", [1, 2]]]", "(read)"}});
  const auto r = read_resources(json::parse(R"([{"name": "f.woff2", "mime": "font/woff2", "bytes": [1, 2]}])"));
  EXPECT_EQ(r[0].name, "f.woff2");
  EXPECT_EQ(r[0].mime, "font/woff2");
  EXPECT_EQ(r[0].bytes, (Bytes{1, 2}));
}

TEST(ZipArguments, EntryReasons) {
  // Here "content" sorts before "name", so {"name": 1, "content": 2} is rejected for the 2, yet an
  // empty object is told that name is missing, the first field of the struct. An extra key is
  // ignored whatever its type, while an extra array element is refused.
  check("entries", read_zip_entries,
        {{"null", "invalid type: null, expected a sequence"},
         {"{}", "invalid type: map, expected a sequence"},
         {"[\"a\"]", "invalid type: string \"a\", expected struct ZipEntry"},
         {"[{\"name\": null, \"content\": \"\"}]", "invalid type: null, expected a string"},
         {"[{\"name\": 1, \"content\": 2}]", "invalid type: integer `2`, expected a string"},
         {"[{}]", "missing field `name`"},
         {"[{\"name\": \"a\"}]", "missing field `content`"},
         {"[[]]", "invalid length 0, expected struct ZipEntry with 2 elements"},
         {"[[\"a\"]]", "invalid length 1, expected struct ZipEntry with 2 elements"},
         {"[[\"a\", \"b\", \"c\"]]", "invalid length 3, expected fewer elements in array"},
         {"[[\"a\", 5]]", "invalid type: integer `5`, expected a string"},
         {"[{\"name\": \"a\", \"content\": \"b\", \"mime\": 5}]", "(read)"},
         {"[]", "(read)"}});
  // One list may mix the two forms, and the entries keep their order.
  const auto e = read_zip_entries(json::parse(R"([["word/document.xml", "<w/>"], {"content": "c", "name": "n"}])"));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].name, "word/document.xml");
  EXPECT_EQ(e[0].content, "<w/>");
  EXPECT_EQ(e[1].name, "n");
}

TEST(CompactParse, ByteArraysAreHeldAsBinaryOnly) {
  // The compact parse holds an array as binary when it is not empty and its elements are integers
  // from 0 to 255. The members try the ways to miss that rule: a value too large at the end or at
  // the start, a negative, a float, a string, a null and no elements.
  const json v = kestrelon::json::parse_arguments(std::string_view(
      R"({"a": [1, 2, 255], "b": [1, 256], "c": [], "d": [[0], [3, "x"], [4, 5.0]], "e": [-1, 2], "f": [1, null],)"
      R"( "g": {"h": [7]}, "a2": [300, 1]})"));
  ASSERT_TRUE(v.is_object());
  EXPECT_TRUE(v["a"].is_binary());
  // expand_bytes gives back the plain array, so the binary form loses nothing.
  EXPECT_EQ(kestrelon::json::expand_bytes(v["a"]), json::parse("[1, 2, 255]"));
  // The 1 was already a fitting byte when 256 ended the attempt, so it must be put back in front
  // as a number.
  EXPECT_EQ(v["b"], json::parse("[1, 256]"));
  // An empty array stays an array, since it has no element that marks it as bytes.
  EXPECT_TRUE(v["c"].is_array());
  EXPECT_TRUE(v["d"][0].is_binary());
  EXPECT_EQ(v["d"][1], json::parse(R"([3, "x"])"));
  EXPECT_EQ(v["d"][2], json::parse("[4, 5.0]"));
  // nlohmann compares 5 and 5.0 as equal, so the comparison above would miss a float turned into
  // an integer; the type is checked apart.
  EXPECT_TRUE(v["d"][2][1].is_number_float());
  EXPECT_EQ(v["e"], json::parse("[-1, 2]"));
  EXPECT_EQ(v["f"], json::parse("[1, null]"));
  EXPECT_TRUE(v["g"]["h"].is_binary());
  EXPECT_EQ(v["a2"], json::parse("[300, 1]"));
  // Everything else is as nlohmann's own tree.
  const char* text = R"({"s": "ação", "n": -5, "u": 18446744073709551615, "x": 1e3, "t": true, "z": null})";
  // The text holds no array of bytes, so the two trees must be equal as a whole, up to the largest
  // unsigned 64-bit integer.
  EXPECT_EQ(kestrelon::json::parse_arguments(std::string_view(text)), json::parse(text));
  // The overload for streams must give the same tree as the one for text.
  std::istringstream stream(text);
  EXPECT_EQ(kestrelon::json::parse_arguments(stream), json::parse(text));
  // Unfinished, trailing, empty and comma-ended texts give a discarded value and no exception.
  for (const char* bad : {"{", "[1, 2", "{\"a\": 1} x", "", "[1,]"})
    EXPECT_TRUE(kestrelon::json::parse_arguments(std::string_view(bad)).is_discarded()) << bad;
}

TEST(CompactParse, ReadersTakeCompactValuesAsArrays) {
  // These arrays hold small integers, so they arrive as binary values, and the readers must treat
  // them as the arrays they were in the text.
  const json args = kestrelon::json::parse_arguments(std::string_view(
      R"({"cover": [137, 80, 78, 71], "chapters": [1, 2], "labels": [7], "keywords": {"keywords": [1]}})"));
  EXPECT_EQ(read_bytes(args["cover"]), (Bytes{137, 80, 78, 71}));
  // The complaint is about the first element, as for a plain array, and does not mention a binary
  // value.
  EXPECT_EQ(reason_of(read_chapters, args["chapters"]), "invalid type: integer `1`, expected struct EpubChapter");
  // The array form of the labels begins with the contents label, so the 7 is judged as that
  // string.
  EXPECT_EQ(reason_of(read_labels, args["labels"]), "invalid type: integer `7`, expected a string");
  EXPECT_EQ(reason_of(read_metadata, args["keywords"]), "invalid type: integer `1`, expected a string");
  // A binary value is called a sequence in the message, the word a plain array gets.
  EXPECT_EQ(reason_of(read_text, args["cover"]), "invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace kestrelon::epub
