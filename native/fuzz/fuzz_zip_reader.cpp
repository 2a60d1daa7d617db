// The ZIP reader on any bytes, and the package rewrite that reads a container
// and writes it anew: damage gives an error in the reader's words, nothing else.
#include <cstdint>
#include <string>

#include "epub_export/package_rewrite.hpp"
#include "epub_export/zip.hpp"
#include "fuzz_support.hpp"

using namespace kestrelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  const Bytes input(data, data + size);
  try {
    const zip::Reader reader(input);
    for (std::size_t i = 0; i < reader.size(); ++i) {
      try {
        const zip::RawEntry raw = reader.raw(i);
        fuzz::expect(raw.data.size() == raw.compressed_size, "the stored bytes are cut");
        const Bytes content = reader.read(i);
        fuzz::expect(zip::crc32(content) == reader.entry(i).crc32, "a content passed with a wrong checksum");
      } catch (const zip::ZipError&) {
      }
    }
  } catch (const zip::ZipError&) {
  }
  try {
    epub::rewrite_package_document(input, "    <dc:publisher>P</dc:publisher>\n", std::string("Sub"));
  } catch (const CommandError&) {
  }
  return 0;
}
