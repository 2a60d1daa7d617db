// Whole books and archives checked by Debian's epubcheck, unzip and zipinfo,
// built both by calling the commands and through the command-line driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "epub_export/epub_export.hpp"
#include "epub_export/zip.hpp"
#include "test_support.hpp"

namespace kestrelon::epub {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using nlohmann::json;

// Builds a book in process from the same JSON arguments that drive writes to a file for the
// command-line driver, so one set of arguments exercises both routes. The driver's answer is
// turned back into bytes by answer_bytes, and the archives are written to a temporary directory,
// where unzip and zipinfo inspect them and epubcheck judges the books in one run. args must hold
// all seven keys, because operator[] on a const json does not supply a missing one.
Bytes export_from_args(const json& args) {
  std::optional<EpubMetadata> metadata;
  // read_metadata rejects null, so a null has to become an empty optional before the reader is
  // called.
  if (!args["metadata"].is_null()) metadata = read_metadata(args["metadata"]);
  return export_epub(read_text(args["title"]), read_chapters(args["chapters"]), metadata, read_bytes(args["coverPng"]),
                     read_labels(args["labels"]), read_text(args["stylesheet"]), read_resources(args["resources"]));
}

#ifdef KESTRELON_CMD
// The command-line driver prints the page's answer: a JSON array of bytes,
// or the rejection text with a non-zero exit.
struct DriverAnswer {
  int exit_code;
  // The contents of the output file on success, otherwise what the process printed.
  std::string text;
};

// Passes the arguments through a file and takes the answer from another, so large byte arrays stay
// off the command line.
DriverAnswer drive(const TempDir& dir, const std::string& command, const json& args) {
  const auto args_file = dir / (command + ".json");
  const auto out_file = dir / (command + ".out");
  // The file names depend on the command alone, so a second run in the same directory reuses them.
  // Removing the old answer keeps it from being read as the new one.
  std::filesystem::remove(out_file);
  write_file(args_file, args.dump());
  const RunResult r = run(shell_quote(KESTRELON_CMD) + " " + command + " " + shell_quote(args_file.string()) +
                          " --out " + shell_quote(out_file.string()));
  // On failure the output file is not read, since the printed output is the rejection.
  if (r.exit_code != 0) return {r.exit_code, r.output};
  return {0, read_file(out_file)};
}

// Parsing throws on text that is not JSON, so callers check the exit code before they come here.
Bytes answer_bytes(const std::string& text) {
  const json answer = json::parse(text);
  EXPECT_TRUE(answer.is_array());
  Bytes out;
  for (const json& n : answer) out.push_back(n.get<std::uint8_t>());
  return out;
}

TEST(DriverCheck, ZipThroughTheDriver) {
  TempDir dir;
  const DriverAnswer a = drive(dir, "build_zip", representative_zip_args());
  ASSERT_EQ(a.exit_code, 0) << a.text;
  write_file(dir / "book.docx", answer_bytes(a.text));
  const RunResult test = run("unzip -t " + shell_quote((dir / "book.docx").string()));
  EXPECT_EQ(test.exit_code, 0) << test.output;
  const RunResult info = run("zipinfo " + shell_quote((dir / "book.docx").string()));
  // The line pins the Unix mode 0644, the uncompressed size of 37, deflate as the method and the
  // fixed date of 1980-01-01.
  EXPECT_THAT(info.output, HasSubstr("-rw-r--r--  2.0 unx       37 b- defN 80-Jan-01 00:00 word/document.xml"));
  EXPECT_THAT(info.output, HasSubstr("4 files"));
  // This holds because the entries carry a fixed date and not the time of the run.
  EXPECT_EQ(drive(dir, "build_zip", representative_zip_args()).text, a.text) << "the same entries, the same bytes";
  // A list without entries is not an error: the answer is an archive that consists of the end
  // record alone.
  EXPECT_EQ(drive(dir, "build_zip", json{{"entries", json::array()}}).text,
            "[80,75,5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

TEST(DriverCheck, RejectionsNameTheArgument) {
  TempDir dir;
  json book = representative_book_args();
  struct Case {
    std::string command;
    json args;
    std::string text;
  };
  json no_title = book;
  // Two arguments are wrong here, the missing title and the null chapters; the expected text shows
  // that the title is reported first.
  no_title.erase("title");
  no_title["chapters"] = nullptr;
  json bad_cover = book;
  bad_cover["coverPng"] = {137, 80, 256};
  json bad_chapter = book;
  // Both fields have a wrong type, and title is visited first, so the 6 is the one reported.
  bad_chapter["chapters"][1] = {{"xhtml", 5}, {"title", 6}};
  json null_keywords = book;
  null_keywords["metadata"]["keywords"] = nullptr;
  json bad_stylesheet = book;
  bad_stylesheet["stylesheet"] = 5;
  json duplicate = book;
  // The name is that of the contents page the exporter generates itself, so the clash comes from
  // the archive layer and not from a reader.
  duplicate["resources"].push_back(
      {{"name", "toc.xhtml"}, {"mime", "application/xhtml+xml"}, {"bytes", json::array()}});
  json escaping = book;
  escaping["resources"].push_back(
      {{"name", "../../META-INF/container.xml"}, {"mime", "application/xml"}, {"bytes", json::array()}});
  // The texts have three shapes: a missing key, an argument its reader rejects, and an error from
  // building the archive, which carries no "invalid args" prefix. The middle part of the second
  // shape is the same reason the readers give when called directly.
  const std::vector<Case> cases = {
      {"export_epub", no_title,
       "invalid args `title` for command `export_epub`: command export_epub missing required key title"},
      {"export_epub", bad_cover,
       "invalid args `coverPng` for command `export_epub`: invalid value: integer `256`, expected u8"},
      {"export_epub", bad_chapter,
       "invalid args `chapters` for command `export_epub`: invalid type: integer `6`, expected a string"},
      {"export_epub", null_keywords,
       "invalid args `metadata` for command `export_epub`: invalid type: null, expected a sequence"},
      {"export_epub", bad_stylesheet,
       "invalid args `stylesheet` for command `export_epub`: invalid type: integer `5`, expected a string"},
      {"export_epub", duplicate,
       "could not create file 'OEBPS/toc.xhtml' in epub: InvalidArchive(\"Duplicate filename: OEBPS/toc.xhtml\")"},
      {"build_zip", json::object(),
       "invalid args `entries` for command `build_zip`: command build_zip missing required key entries"},
      {"build_zip", json{{"entries", {{{"name", nullptr}, {"content", ""}}}}},
       "invalid args `entries` for command `build_zip`: invalid type: null, expected a string"},
      {"build_zip", json{{"entries", {{{"name", "a"}, {"content", "1"}}, {{"name", "a"}, {"content", "2"}}}}},
       "invalid Zip archive: Duplicate filename: a"},
      {"build_zip", json{{"entries", {{{"name", "../../evil.txt"}, {"content", "x"}}}}},
       "invalid Zip archive: Unsafe filename: ../../evil.txt (it has a `..` segment)"},
      {"export_epub", escaping,
       "could not create file 'OEBPS/../../META-INF/container.xml' in epub: InvalidArchive(\"Unsafe filename: "
       "../../META-INF/container.xml (it has a `..` segment)\")"},
  };
  // The whole text is compared, so a prefix or line feed added by the driver would fail the row.
  for (const Case& c : cases) {
    const DriverAnswer a = drive(dir, c.command, c.args);
    EXPECT_EQ(a.exit_code, 1) << c.text;
    EXPECT_EQ(a.text, c.text);
  }
}
#endif

// The books are checked together: one Java start costs more than a check.
TEST(BookCheck, BooksPassEpubcheck) {
  TempDir dir;
  std::vector<std::filesystem::path> books;

  // A representative book, built by calling the command.
  write_file(dir / "book.epub", export_from_args(representative_book_args()));
  books.push_back(dir / "book.epub");
  const RunResult test = run("unzip -t " + shell_quote((dir / "book.epub").string()));
  EXPECT_EQ(test.exit_code, 0) << test.output;

  // No cover, resources or stylesheet; an empty heading among the
  // subheadings. (EPUB 3 requires a language; the page always sends one.)
  EpubMetadata m;
  m.language = "pt";
  // The blank heading is the only subheading of its chapter. A nested list with no entries would
  // not be valid in the navigation document, so this book shows that the list is left out.
  write_file(dir / "bare.epub",
             export_epub("Só título", {{"Um", "<h2 id=\"h-1\"></h2><p>texto</p>", true, true, {{"", "h-1"}}}}, m,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  books.push_back(dir / "bare.epub");

#ifdef KESTRELON_CMD
  // The same representative book through the command-line driver.
  const DriverAnswer a = drive(dir, "export_epub", representative_book_args());
  // An ASSERT, because a rejection text would make answer_bytes throw.
  ASSERT_EQ(a.exit_code, 0) << a.text;
  ASSERT_EQ(a.text.front(), '[');
  const Bytes book = answer_bytes(a.text);
  write_file(dir / "driver.epub", book);
  books.push_back(dir / "driver.epub");
  const zip::Reader reader(book);
  // The EPUB container format requires the mimetype entry to be first.
  EXPECT_EQ(reader.entry(0).name, "mimetype");
#endif

  const std::vector<RunResult> checks = epubcheck(books);
  // The results are matched to the books by index below, so the two lists must have the same
  // length.
  ASSERT_EQ(checks.size(), books.size());
  for (std::size_t i = 0; i < books.size(); ++i) {
    SCOPED_TRACE(books[i].filename().string());
    EXPECT_EQ(checks[i].exit_code, 0) << checks[i].output;
    // epubcheck can exit with 0 although it printed warnings, so the output is checked as well as
    // the code.
    EXPECT_THAT(checks[i].output, HasSubstr("No errors or warnings detected")) << checks[i].output;
    EXPECT_THAT(checks[i].output, ::testing::Not(HasSubstr("WARNING"))) << checks[i].output;
  }
}

}  // namespace
}  // namespace kestrelon::epub
