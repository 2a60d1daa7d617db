// build_zip on the JSON text of a call's arguments; an archive that comes out
// must read back to exactly the entries given, in their order.
#include <cstdint>
#include <string>

#include "epub_export/epub_export.hpp"
#include "epub_export/zip.hpp"
#include "fuzz_support.hpp"

using namespace kestrelon;

// Takes `entries` from the arguments, builds an archive in memory and opens it again with
// zip::Reader to compare the two lists. Input that is too long, not JSON or not readable as
// entries ends the run quietly, and so does a refusal by build_zip that carries a message. Once an
// archive exists, a difference or a ZipError aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  const json::Json args = json::parse_arguments(fuzz::text_of(data, size));
  if (args.is_discarded()) return 0;
  const json::Json* value = fuzz::argument(args, "entries", false);
  if (!value) return 0;
  std::vector<epub::ZipEntry> entries;
  try {
    entries = epub::read_zip_entries(*value);
  } catch (const ReadError&) {
    return 0;
  }
  Bytes archive;
  try {
    archive = epub::build_zip(entries);
  } catch (const CommandError& e) {
    fuzz::expect(*e.what() != 0, "an error without a text");
    return 0;
  }
  try {
    const zip::Reader reader(archive);
    // Checked before the loop, which walks only the given entries: a surplus entry in the archive
    // would otherwise go unnoticed.
    fuzz::expect(reader.size() == entries.size(), "the entry count differs");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      fuzz::expect(reader.entry(i).name == entries[i].name, "a name differs");
      const Bytes content = reader.read(i);
      fuzz::expect(std::string(content.begin(), content.end()) == entries[i].content, "a content differs");
    }
  } catch (const zip::ZipError& e) {
    fuzz::fail(std::string("the archive does not read back: ") + e.what());
  }
  return 0;
}
