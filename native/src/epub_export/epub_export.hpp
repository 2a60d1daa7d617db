#pragma once
// The packaging commands: `export_epub` (an EPUB 3 book from prepared parts)
// and `build_zip` (a ZIP archive of named texts), with their argument readers.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::epub {

struct EpubSubheading {
  std::string title;
  std::string anchor;
};

struct EpubChapter {
  std::string title;
  std::string xhtml;
  bool in_toc = true;
  bool show_title = true;
  std::vector<EpubSubheading> subheadings;
};

struct EpubContributor {
  std::string name;
  std::string role;
};

struct EpubMetadata {
  std::optional<std::string> author;
  std::optional<std::string> subtitle;
  std::optional<std::string> language;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  std::optional<std::string> published_at;
  std::optional<std::string> license;
  std::optional<std::string> identifier;
  std::optional<std::string> isbn;
  std::optional<std::string> publisher;
  std::vector<EpubContributor> contributors;
  std::optional<std::string> series;
  std::optional<double> series_index;
};

struct EpubLabels {
  std::string table_of_contents;
  // The package's accessibility summary and the language it is written in.
  std::optional<std::string> accessibility_summary;
  std::optional<std::string> summary_language;
};

struct EpubResource {
  std::string name;
  std::string mime;
  Bytes bytes;
};

struct ZipEntry {
  std::string name;
  std::string content;
};

// Value readers of the records, for the shared typed reader
// (kestrelon::json::read_value<T>). Each throws ReadError.
void read_into(const nlohmann::json& v, EpubSubheading& out);
void read_into(const nlohmann::json& v, EpubChapter& out);
void read_into(const nlohmann::json& v, EpubContributor& out);
void read_into(const nlohmann::json& v, EpubMetadata& out);
void read_into(const nlohmann::json& v, EpubLabels& out);
void read_into(const nlohmann::json& v, EpubResource& out);
void read_into(const nlohmann::json& v, ZipEntry& out);

// Readers of the commands' arguments, given a present, non-null value (an
// absent or null optional argument is none and is not read). Each throws
// ReadError with the reader's message.
std::string read_text(const nlohmann::json& value);  // title, stylesheet
Bytes read_bytes(const nlohmann::json& value);       // coverPng
std::vector<EpubChapter> read_chapters(const nlohmann::json& value);
EpubMetadata read_metadata(const nlohmann::json& value);
EpubLabels read_labels(const nlohmann::json& value);
std::vector<EpubResource> read_resources(const nlohmann::json& value);
std::vector<ZipEntry> read_zip_entries(const nlohmann::json& value);

// The contents title when the page sends no labels.
std::string default_toc_title();

// The commands; each takes its arguments over and throws CommandError with
// the error text.
Bytes export_epub(std::string title, std::vector<EpubChapter> chapters, std::optional<EpubMetadata> metadata,
                  std::optional<Bytes> cover_png, std::optional<EpubLabels> labels,
                  std::optional<std::string> stylesheet, std::optional<std::vector<EpubResource>> resources);
Bytes build_zip(std::vector<ZipEntry> entries);

}  // namespace kestrelon::epub
