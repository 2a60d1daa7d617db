// export_epub on the JSON text of a call's arguments, read in the invoke
// handler's order; a book that comes out must be an archive whose every entry
// reads back, with the package document where the container says.
#include <cstdint>
#include <string>

#include "epub_export/epub_export.hpp"
#include "epub_export/zip.hpp"
#include "fuzz_support.hpp"

using namespace kestrelon;

// Turns the arguments into typed values, exports a book from them and walks the finished archive
// entry by entry. A ReadError, or a CommandError with a text, is an accepted end of the run. After
// export_epub has returned a book, a failed check or a ZipError aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  const json::Json args = json::parse_arguments(fuzz::text_of(data, size));
  if (args.is_discarded()) return 0;
  Bytes book;
  try {
    const json::Json* title = fuzz::argument(args, "title", false);
    const json::Json* chapters = fuzz::argument(args, "chapters", false);
    // Only a missing key stops here: with {"title": null} the null goes on to read_text, as the
    // lookup was made with `optional` false.
    if (!title || !chapters) return 0;
    std::string t = epub::read_text(*title);
    auto c = epub::read_chapters(*chapters);
    std::optional<epub::EpubMetadata> metadata;
    std::optional<Bytes> cover;
    std::optional<epub::EpubLabels> labels;
    std::optional<std::string> stylesheet;
    std::optional<std::vector<epub::EpubResource>> resources;
    // With `optional` true a null counts as absent, so {"metadata": null} leaves the value empty
    // and read_metadata is not called.
    if (auto v = fuzz::argument(args, "metadata", true)) metadata = epub::read_metadata(*v);
    if (auto v = fuzz::argument(args, "coverPng", true)) cover = epub::read_bytes(*v);
    if (auto v = fuzz::argument(args, "labels", true)) labels = epub::read_labels(*v);
    if (auto v = fuzz::argument(args, "stylesheet", true)) stylesheet = epub::read_text(*v);
    if (auto v = fuzz::argument(args, "resources", true)) resources = epub::read_resources(*v);
    book = epub::export_epub(std::move(t), std::move(c), std::move(metadata), std::move(cover), std::move(labels),
                             std::move(stylesheet), std::move(resources));
  } catch (const ReadError&) {
    return 0;
  } catch (const CommandError& e) {
    fuzz::expect(*e.what() != 0, "an error without a text");
    return 0;
  }
  try {
    const zip::Reader reader(book);
    fuzz::expect(reader.size() >= 7, "entries are missing");
    // An EPUB container must have its mimetype entry first, so the position is checked and not
    // just the presence.
    fuzz::expect(reader.entry(0).name == "mimetype", "mimetype is not first");
    bool package = false;
    for (std::size_t i = 0; i < reader.size(); ++i) {
      const std::string& name = reader.entry(i).name;
      fuzz::expect(!zip::unsafe_name(name), "an unsafe entry name was written");
      // The content is dropped: the call is made for the ZipError it throws on an entry that
      // cannot be read, which the catch below turns into a failure.
      reader.read(i);
      package = package || name == "OEBPS/content.opf";
    }
    fuzz::expect(package, "no package document");
  } catch (const zip::ZipError& e) {
    fuzz::fail(std::string("the book does not read back: ") + e.what());
  }
  return 0;
}
