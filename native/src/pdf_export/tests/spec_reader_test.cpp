// The reader of build_pdf's `spec` argument: forms, defaults and messages.
#include <cmath>

#include "common/typed_json.hpp"
#include "test_support.hpp"

namespace kestrelon::pdf {
namespace {

using testing::read_message;
using testing::spec_from;

// A spec that reads, with `{page}` and `{blocks}` to fill in.
std::string spec_with(const std::string& extra, const std::string& blocks = "[]",
                      const std::string& page = "[148, 210, 18, 18, 18, 14]") {
  // The `extra` text lands last in the object, after `blocks`, and goes in as raw JSON without a
  // leading comma. A key given there that is already in the template is repeated, and the reader
  // keeps the last value. So `spec_with(R"("sizePt":"11")")` holds both 11 and "11", and it is the
  // string that counts. An empty `extra` adds no comma, since JSON allows none before the closing
  // brace. `blocks` and `page` are raw as well, so a case can put `null` or `true` in place of an
  // array.
  return R"({"title":"T","page":)" + page + R"(,"family":"serif","sizePt":11,"lineHeight":1.5,"blocks":)" + blocks +
         (extra.empty() ? "" : "," + extra) + "}";
}

// One fault is reported per text, with its exact wording. The first rows add one required field at
// a time, which pins the order in which absent fields are named: title, page, family, sizePt,
// lineHeight, blocks. For `family`, a map must hold exactly one key, and that name is checked
// before its value: `{"Mono":true}` is refused for the unknown name, `{"mono":true}` for the value
// not being null.
TEST(SpecReader, MessageTable) {
  struct Case {
    std::string json;
    const char* message;
  };
  // In array forms the number in `invalid length` has two meanings. For a short array it is the
  // position of the first required element that is absent: `["T"]` has title at 0, may go without
  // author at 1, and fails on page at 2, hence length 2 for a single element. For a long array it
  // is the count of elements given: ten for a spec of nine, seven for a page of six. Floats are
  // quoted so that they still read as floats, `100.0` and `-0.0`, while `-12` is an integer.
  const Case cases[] = {
      {"{}", "missing field `title`"},
      {R"({"title":"T"})", "missing field `page`"},
      {R"({"title":"T","page":[148,210,18,18,18,14]})", "missing field `family`"},
      {R"({"title":"T","page":[148,210,18,18,18,14],"family":"sans"})", "missing field `sizePt`"},
      {R"({"title":"T","page":[148,210,18,18,18,14],"family":"sans","sizePt":1})", "missing field `lineHeight`"},
      {R"({"title":"T","page":[148,210,18,18,18,14],"family":"sans","sizePt":1,"lineHeight":1})",
       "missing field `blocks`"},
      {"null", "invalid type: null, expected struct PdfSpec"},
      {"3", "invalid type: integer `3`, expected struct PdfSpec"},
      {R"("spec")", "invalid type: string \"spec\", expected struct PdfSpec"},
      {spec_with(R"("sizePt":"11")"), "invalid type: string \"11\", expected f32"},
      {spec_with(R"("pageNumbers":1)"), "invalid type: integer `1`, expected a boolean"},
      {spec_with(R"("pageNumbers":null)"), "invalid type: null, expected a boolean"},
      {spec_with(R"("author":null)"), "invalid type: null, expected a string"},
      {spec_with(R"("runningHead":2.5)"), "invalid type: floating point `2.5`, expected a string"},
      {spec_with(R"("language":null)"), "invalid type: null, expected a string"},
      {spec_with(R"("title":["a"])"), "invalid type: sequence, expected a string"},
      {spec_with(R"("family":"Serif")"), "unknown variant `Serif`, expected one of `serif`, `sans`, `mono`"},
      {spec_with(R"("family":{})"), "invalid value: map, expected map with a single key"},
      {spec_with(R"("family":{"mono":null,"sans":null})"), "invalid value: map, expected map with a single key"},
      {spec_with(R"("family":{"mono":true})"), "invalid type: boolean `true`, expected unit"},
      {spec_with(R"("family":{"Mono":true})"), "unknown variant `Mono`, expected one of `serif`, `sans`, `mono`"},
      {spec_with(R"("family":2)"), "invalid type: integer `2`, expected string or map"},
      {spec_with("", "[]", "[148, 210, 18, 18, 18]"), "invalid length 5, expected struct PageSpec with 6 elements"},
      {spec_with("", "[]", "[148, 210, 18, 18, 18, 14, 1]"), "invalid length 7, expected fewer elements in array"},
      {spec_with("", "[]", "{}"), "missing field `widthMm`"},
      {spec_with("", "[]", "true"), "invalid type: boolean `true`, expected struct PageSpec"},
      {spec_with("", "[]", R"({"widthMm":1,"heightMm":1,"marginTopMm":1,"marginBottomMm":1,"marginInnerMm":1})"),
       "missing field `marginOuterMm`"},
      {R"(["T"])", "invalid length 2, expected struct PdfSpec with 9 elements"},
      {R"([])", "invalid length 0, expected struct PdfSpec with 9 elements"},
      {R"(["T","A",[1,2,3,4,5,6],"mono",10,1.2,"h",true])",
       "invalid length 8, expected struct PdfSpec with 9 elements"},
      {R"(["T","A",[1,2,3,4,5,6],"mono",10,1.2,"h",true,[],0])", "invalid length 10, expected fewer elements in array"},
      {spec_with("", "null"), "invalid type: null, expected a sequence"},
      {spec_with("", "{}"), "invalid type: map, expected a sequence"},
      {spec_with("", R"(["body"])"), "invalid type: string \"body\", expected struct Block"},
      {spec_with("", "[{}]"), "missing field `style`"},
      {spec_with("", "[[]]"), "invalid length 0, expected struct Block with 7 elements"},
      {spec_with("", R"([["body",[],false,false,false,false,false,1]])"),
       "invalid length 8, expected fewer elements in array"},
      {spec_with("", R"([{"style":"body","spans":null}])"), "invalid type: null, expected a sequence"},
      // Keys are met in ascending byte order: `spans` before `style`.
      {spec_with("", R"([{"style":6,"spans":null}])"), "invalid type: null, expected a sequence"},
      {spec_with("", R"([{"style":6}])"), "invalid type: integer `6`, expected string or map"},
      {spec_with("", R"([{"style":"Body"}])"),
       "unknown variant `Body`, expected one of `title`, `subtitle`, `author`, `heading1`, `heading2`, `heading3`, "
       "`body`, `quote`, `listItem`, `separator`"},
      {spec_with("", R"([{"style":"body","dropCap":"yes"}])"), "invalid type: string \"yes\", expected a boolean"},
      {spec_with("", R"([{"style":"body","spans":[{"text":"a"}]},{"style":"body"},{"style":"body","spans":[{}]}])"),
       "missing field `text`"},
      {spec_with("", R"([{"style":"body","spans":[[]]}])"), "invalid length 0, expected struct Span with 3 elements"},
      {spec_with("", R"([{"style":"body","spans":[["a",true,false,1]]}])"),
       "invalid length 4, expected fewer elements in array"},
      {spec_with("", R"([{"style":"body","spans":[{"text":1e40}]}])"),
       "invalid type: floating point `1e40`, expected a string"},
      {spec_with("", R"([{"style":"body","spans":[{"text":1.5e-7}]}])"),
       "invalid type: floating point `1.5e-7`, expected a string"},
      {spec_with("", R"([{"style":"body","spans":[{"text":100.0}]}])"),
       "invalid type: floating point `100.0`, expected a string"},
      {spec_with("", R"([{"style":"body","spans":[{"text":-0.0}]}])"),
       "invalid type: floating point `-0.0`, expected a string"},
      {spec_with("", R"([{"style":"body","spans":[{"text":-12}]}])"), "invalid type: integer `-12`, expected a string"},
      {spec_with("", R"([{"style":"body","spans":[{"text":"x","bold":"q\"\\\n"}]}])"),
       R"(invalid type: string "q\"\\\n", expected a boolean)"},
      {spec_with("", R"([{"style":"body","spans":[{"text":"x","italic":[1]}]}])"),
       "invalid type: sequence, expected a boolean"},
      {spec_with("", R"([{"style":"body","spans":[{"text":"x","italic":{"a":1}}]}])"),
       "invalid type: map, expected a boolean"},
  };
  // The JSON is printed with a mismatch because the rows have no names, and a failed row does not
  // stop the ones after it.
  for (const Case& c : cases) EXPECT_EQ(read_message(c.json), c.message) << c.json;
}

// The optional fields are left out here, so their defaults show: empty strings and false. Unknown
// keys are passed over whatever they hold. Names are case-sensitive, so `Title` with the number 5
// neither replaces `title` nor raises a type error.
TEST(SpecReader, ObjectFormWithDefaults) {
  PdfSpec s = spec_from(R"({"title":"Livro","page":{"widthMm":148,"heightMm":210,"marginTopMm":18,
      "marginBottomMm":18,"marginInnerMm":20,"marginOuterMm":14},"family":{"mono":null},"sizePt":11,
      "lineHeight":1.6,"blocks":[],"Title":5,"colour":{"any":[null]}})");
  EXPECT_EQ(s.title, "Livro");
  EXPECT_EQ(s.author, "");
  EXPECT_EQ(s.running_head, "");
  EXPECT_EQ(s.language, "");
  EXPECT_FALSE(s.page_numbers);
  EXPECT_TRUE(s.blocks.empty());
  EXPECT_EQ(s.family, FontFamily::Mono);
  EXPECT_EQ(s.size_pt, 11.0f);
  EXPECT_EQ(s.line_height, 1.6f);
  // Inner and outer margins differ, 20 and 14, so that exchanging the two keys would be noticed.
  EXPECT_EQ(s.page.margin_inner_mm, 20.0f);
  EXPECT_EQ(s.page.margin_outer_mm, 14.0f);
}

// The book's language is a key of the object form; the array form has none.
TEST(SpecReader, Language) {
  EXPECT_EQ(spec_from(spec_with(R"("language":"pt-BR")")).language, "pt-BR");
  // All nine positions of the array form are filled here and none of them is the language, so it
  // stays empty.
  EXPECT_EQ(spec_from(R"(["T","A",[148,210,18,18,18,14],"sans",10,1.2,"h",true,[]])").language, "");
}

// A value that a later one replaces is not type-checked: the number 5 for `title` and the string
// "x" for `sizePt` would each be refused if they stood alone. The `spec_with` helper depends on
// this rule whenever its extra text overrides a field of the template.
TEST(SpecReader, RepeatedKeyKeepsItsLastValue) {
  PdfSpec s = spec_from(R"({"title":5,"title":"Último","page":[1,2,3,4,5,6],"family":"serif","family":"sans",
      "sizePt":"x","sizePt":9,"lineHeight":1,"blocks":[]})");
  EXPECT_EQ(s.title, "Último");
  EXPECT_EQ(s.family, FontFamily::Sans);
  EXPECT_EQ(s.size_pt, 9.0f);
}

// Records may be written as arrays or objects, mixed freely at each level: here an array spec
// holds an array block, then an object block, then another array block. Trailing elements that
// have defaults may be left off.
TEST(SpecReader, ArrayFormsAndShortRecords) {
  PdfSpec s = spec_from(R"(["T","Autora",[148,210,18,18,18,14],"sans",10.5,1.25,"Cabeça",true,
      [["body"],{"style":"separator","spans":[["* * *"]]},["quote",[["x",true]],true,true,true,true,true]]])");
  EXPECT_EQ(s.author, "Autora");
  EXPECT_EQ(s.page.width_mm, 148.0f);
  EXPECT_EQ(s.page.height_mm, 210.0f);
  EXPECT_EQ(s.page.margin_outer_mm, 14.0f);
  EXPECT_EQ(s.family, FontFamily::Sans);
  EXPECT_TRUE(s.page_numbers);
  ASSERT_EQ(s.blocks.size(), 3u);
  const Block& b0 = s.blocks[0];
  EXPECT_EQ(b0.style, BlockStyle::Body);
  EXPECT_TRUE(b0.spans.empty());
  // `["body"]` gives only the style, so the spans are empty and the five flags stay false. One
  // flag set by mistake is enough to fail this line.
  EXPECT_FALSE(b0.page_break_before || b0.indent || b0.drop_cap || b0.small_caps || b0.bare);
  EXPECT_EQ(s.blocks[1].style, BlockStyle::Separator);
  EXPECT_EQ(s.blocks[1].spans.at(0).text, "* * *");
  const Block& b2 = s.blocks[2];
  EXPECT_EQ(b2.style, BlockStyle::Quote);
  // The span `["x",true]` stops after its second element, which fixes bold at position 1 and
  // leaves italic, at position 2, at its default.
  EXPECT_TRUE(b2.spans.at(0).bold);
  EXPECT_FALSE(b2.spans.at(0).italic);
  EXPECT_TRUE(b2.page_break_before && b2.indent && b2.drop_cap && b2.small_caps && b2.bare);
}

// Values are compared exactly, without a tolerance, so 1.6 has to become the very float that the
// literal `1.6f` denotes. Integers, negative numbers and exponents are all accepted for a float
// field.
TEST(SpecReader, NumbersBecomeNearestFloats) {
  // The number is appended as a second `sizePt` after the template's 11, and the later one is
  // read.
  auto size_of = [](const char* number) { return spec_from(spec_with(std::string(R"("sizePt":)") + number)).size_pt; };
  EXPECT_EQ(size_of("11"), 11.0f);
  EXPECT_EQ(size_of("1.6"), 1.6f);
  EXPECT_EQ(size_of("-4"), -4.0f);
  EXPECT_EQ(size_of("2e1"), 20.0f);
  EXPECT_EQ(size_of("0"), 0.0f);
  // 1e39 is beyond the largest float, about 3.4e38, and becomes infinity instead of an error.
  // `isinf` holds for both signs, so the sign is tested separately.
  EXPECT_TRUE(std::isinf(size_of("1e39")) && size_of("1e39") > 0);
  EXPECT_TRUE(std::isinf(size_of("-1e300")) && size_of("-1e300") < 0);
  // Ranges are not the reader's concern.
  EXPECT_EQ(spec_from(spec_with("", "[]", "[0, 210, -3, 18, 18, 14]")).page.width_mm, 0.0f);
}

// The host may hold arrays of small integers compactly; the reader sees them
// as the arrays they stand for.
TEST(SpecReader, CompactByteArraysReadAsArrays) {
  // The text goes through `json::parse_arguments`, the route on which compact arrays can arise.
  // Both returns build a `std::string` because the lambda's return type is deduced and must be the
  // same in each.
  auto message = [](const std::string& text) {
    try {
      parse_pdf_spec(json::parse_arguments(text));
    } catch (const ReadError& e) {
      return std::string(e.what());
    }
    // Reached only when nothing was thrown, so a text that is wrongly accepted shows up as
    // "(read)" against the expected message. Exceptions other than `ReadError` are not caught here
    // and fail the test.
    return std::string("(read)");
  };
  // The same two page faults stand in the message table. The wording must not reveal how the array
  // is held.
  EXPECT_EQ(message(spec_with("", "[]", "[148, 210, 18, 18, 18]")),
            "invalid length 5, expected struct PageSpec with 6 elements");
  EXPECT_EQ(message(spec_with("", "[]", "[148, 210, 18, 18, 18, 14, 1]")),
            "invalid length 7, expected fewer elements in array");
  // Here `blocks` itself is an array of small integers: its element has to be reported as the
  // integer 1, and on the next line the array as a sequence.
  EXPECT_EQ(message(spec_with("", "[1]")), "invalid type: integer `1`, expected struct Block");
  EXPECT_EQ(message(spec_with(R"("title":[1,2])")), "invalid type: sequence, expected a string");
  PdfSpec s = parse_pdf_spec(json::parse_arguments(spec_with("", "[]", "[148, 210, 18, 18, 20, 14]")));
  EXPECT_EQ(s.page.width_mm, 148.0f);
  EXPECT_EQ(s.page.margin_inner_mm, 20.0f);
}

// The names are listed in the order of the enumerators, and each index is compared with the
// numeric value of the style read. Inserting or moving a `BlockStyle` means changing this list and
// the loop's bound with it.
TEST(SpecReader, EveryStyleName) {
  const char* names[] = {"title",    "subtitle", "author", "heading1", "heading2",
                         "heading3", "body",     "quote",  "listItem", "separator"};
  for (int i = 0; i < 10; ++i) {
    // The JSON quotes are part of `name`, so it can serve both as a value and as a key. Index 0
    // gives `"title"`, index 1 gives `{"subtitle":null}`.
    const std::string name = std::string("\"") + names[i] + "\"";
    // The string form and the one-key map form, alternately.
    const std::string style = i % 2 ? "{" + name + ":null}" : name;
    PdfSpec s = spec_from(spec_with("", R"([{"style":)" + style + "}]"));
    EXPECT_EQ(static_cast<int>(s.blocks.at(0).style), i) << names[i];
  }
}

}  // namespace
}  // namespace kestrelon::pdf

namespace kestrelon::pdf {
namespace {

// The spec of the arguments' text read a block at a time into the queue, its
// blocks taken out again.
std::optional<PdfSpec> read_spec_from_arguments(std::string_view text) {
  // The settings and the queue of blocks come back separately and are joined here, so that the
  // result can be compared with a spec read from the tree. Moving the settings out leaves
  // `book->blocks` untouched, so draining it afterwards is valid. A refused text is passed on as
  // an empty optional.
  std::optional<QueuedBook> book = read_book_from_arguments(text);
  if (!book) return std::nullopt;
  PdfSpec spec = std::move(book->settings);
  spec.blocks = book->blocks.drain();
  return spec;
}

// Reading `spec` from the arguments' text a block at a time gives what the
// tree gives, and nothing wherever the tree's reading refuses the call.
TEST(SpecFromArguments, SameAsTheTreeOrNothing) {
  const std::string page = R"("page":{"widthMm":148,"heightMm":210,"marginTopMm":18,"marginBottomMm":18,)"
                           R"("marginInnerMm":18,"marginOuterMm":14})";
  // `head` leaves the spec object open and ends with a comma, so a `blocks` key must follow. The
  // "}}" in the cases closes first the spec, then the arguments.
  const std::string head = R"({"title":"T",)" + page + R"(,"family":"serif","sizePt":11,"lineHeight":1.5,)";
  // Three blocks that between them use object and array records, both span forms and both style
  // forms. The last one gives `spans` before `style`, so a block's style may be known only after
  // its text.
  const std::string blocks = R"("blocks":[{"style":"body","spans":[{"text":"a b"},["c",true]]},["heading1"],)"
                             R"({"spans":[],"style":{"quote":null},"dropCap":true}])";
  // A `blocks` key nested under `other` and a `spec` key nested under `after` must not be mistaken
  // for the real ones. When `blocks` is repeated, those already queued have to go: one title block
  // followed by the three of `blocks` must give three, not four. The last row escapes a character
  // as a surrogate pair, which both readings must decode to the same text.
  const std::string reads[] = {
      R"({"spec":)" + head + blocks + "}}",
      R"({"other":[1,{"blocks":[5]}],"spec":)" + head + blocks + R"(},"after":{"spec":1}})",
      // the array form, blocks at position 8
      R"({"spec":["T","A",[148,210,18,18,18,14],"mono",10,1.2,"",true,[["body",[["x"]]],["separator"]]]})",
      // a key given twice counts with its last value, the spec and its blocks alike
      R"({"spec":{"title":"old","blocks":[["title"]]},"spec":)" + head + blocks + "}}",
      R"({"spec":)" + head + R"("blocks":[["title"]],)" + blocks + "}}",
      R"({"spec":)" + head + R"("blocks":5,)" + blocks + "}}",
      // blocks that are arrays of small numbers, and no blocks at all
      R"({"spec":)" + head + R"("blocks":[]}})",
      R"({"spec":)" + head + R"("blocks":[["body",[["\u00e9\ud83d\ude00"]],false,false,false,false,true]]}})",
  };
  for (const std::string& text : reads) {
    // The tree's reading is the reference. It throws on a bad spec, so each row of `reads` must be
    // one that it accepts.
    const PdfSpec tree = parse_pdf_spec(nlohmann::json::parse(text).at("spec"));
    const std::optional<PdfSpec> streamed = read_spec_from_arguments(text);
    // This has to stop the test, because the next line dereferences the optional.
    ASSERT_TRUE(streamed.has_value()) << text;
    EXPECT_EQ(*streamed, tree) << text;
  }
  // A failure may come after good blocks have been read, as with "nobody" following "body", or a
  // null author following the whole array. The result must then be nothing at all, not the part
  // read so far. When the last `spec` lacks blocks, those of the earlier one must not stand in for
  // them. Text after the closing brace also refuses the call. Only the refusal is checked, as this
  // route gives no message.
  const std::string refused[] = {
      "",
      "{\"spec\":",
      "[1]",
      R"({"specs":{}})",
      R"({"spec":)" + head + R"("blocks":[["body"],["nobody"]]}})",     // a block fails
      R"({"spec":)" + head + R"("blocks":[["body"],5]}})",              // an element that is no record
      R"({"spec":)" + head + R"("blocks":[["body"]],"author":null}})",  // the rest fails
      R"({"spec":)" + head + R"("blocks":null}})",
      R"({"spec":)" + head + R"("blocks":[]},"spec":{"title":"T"}})",  // the last spec has no blocks
      R"({"spec":["T","A",[148,210,18,18,18,14],"mono",10,1.2,"",true,[],1]})",
      R"({"spec":)" + head + blocks + "}} trailing",
  };
  for (const std::string& text : refused) EXPECT_FALSE(read_spec_from_arguments(text).has_value()) << text;
}

}  // namespace
}  // namespace kestrelon::pdf
