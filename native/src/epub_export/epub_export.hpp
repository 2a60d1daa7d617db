#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::epub {

struct EpubChapter {};
struct EpubMetadata {};
struct EpubLabels {};
struct EpubResource {};
struct ZipEntry {};

// Readers of the commands' arguments; each throws ReadError with the reader's message.
std::string read_text(const nlohmann::json& value);
Bytes read_bytes(const nlohmann::json& value);
std::vector<EpubChapter> read_chapters(const nlohmann::json& value);
EpubMetadata read_metadata(const nlohmann::json& value);
EpubLabels read_labels(const nlohmann::json& value);
std::vector<EpubResource> read_resources(const nlohmann::json& value);
std::vector<ZipEntry> read_zip_entries(const nlohmann::json& value);

// The commands; each throws CommandError with the error text.
Bytes export_epub(const std::string& title, const std::vector<EpubChapter>& chapters,
                  const std::optional<EpubMetadata>& metadata, const std::optional<Bytes>& cover_png,
                  const std::optional<EpubLabels>& labels, const std::optional<std::string>& stylesheet,
                  const std::optional<std::vector<EpubResource>>& resources);
Bytes build_zip(const std::vector<ZipEntry>& entries);

}  // namespace kestrelon::epub
