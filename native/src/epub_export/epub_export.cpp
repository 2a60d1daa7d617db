#include "epub_export/epub_export.hpp"

namespace kestrelon::epub {
std::string read_text(const nlohmann::json& v) {
  if (!v.is_string()) throw ReadError("invalid type, expected a string");
  return v.get<std::string>();
}
Bytes read_bytes(const nlohmann::json&) { return {}; }
std::vector<EpubChapter> read_chapters(const nlohmann::json&) { return {}; }
EpubMetadata read_metadata(const nlohmann::json&) { return {}; }
EpubLabels read_labels(const nlohmann::json&) { return {}; }
std::vector<EpubResource> read_resources(const nlohmann::json&) { return {}; }
std::vector<ZipEntry> read_zip_entries(const nlohmann::json&) { return {}; }
Bytes export_epub(const std::string&, const std::vector<EpubChapter>&, const std::optional<EpubMetadata>&,
                  const std::optional<Bytes>&, const std::optional<EpubLabels>&, const std::optional<std::string>&,
                  const std::optional<std::vector<EpubResource>>&) {
  throw CommandError("EPUB export is not available in this build");
}
Bytes build_zip(const std::vector<ZipEntry>&) { throw CommandError("ZIP packaging is not available in this build"); }
}  // namespace kestrelon::epub
