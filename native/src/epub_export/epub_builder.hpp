#pragma once
// The EPUB 3 builder: an in-memory container plus the package metadata, the
// files added and the navigation tree, from which it generates the package
// document, the NCX document and the navigation document.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "epub_export/epub_text.hpp"
#include "epub_export/zip.hpp"

namespace kestrelon::epub {

enum class ReferenceType { None, TableOfContents, BodyText };

struct NavEntry {
  std::string target;  // a path, optionally with "#" and an anchor
  std::string title;
  std::vector<NavEntry> children;
};

// Every operation throws CommandError with the builder's message; after a
// failure the builder must not be used again.
class EpubBuilder {
 public:
  // Writes mimetype and the two META-INF entries.
  EpubBuilder();
  EpubBuilder(const EpubBuilder&) = delete;
  EpubBuilder& operator=(const EpubBuilder&) = delete;

  // Room for the container's bytes, when the caller can tell about how many.
  void reserve(std::size_t bytes) { container_.reserve(bytes); }
  void set_title(std::string title) { title_ = std::move(title); }
  void add_author(std::string name) { authors_.push_back(std::move(name)); }
  void add_language(std::string language) { languages_.push_back(std::move(language)); }
  void add_description(std::string text) { descriptions_.push_back(std::move(text)); }
  void add_subject(std::string subject) { subjects_.push_back(std::move(subject)); }
  void set_rights(std::string rights) { rights_ = std::move(rights); }
  void set_identifier(const Uuid& id) { identifier_ = id; }
  void set_publication_date(std::int64_t unix_seconds) { published_ = unix_seconds; }
  // A description of the book's accessibility, in the given language.
  void set_accessibility_summary(std::string text, std::string language) {
    accessibility_summary_ = std::move(text);
    summary_language_ = std::move(language);
  }

  void add_cover_image(std::string_view path, std::span<const std::uint8_t> bytes, std::string_view media_type);
  void add_resource(std::string_view path, std::span<const std::uint8_t> bytes, std::string_view media_type);
  // Stored as stylesheet.css.
  void set_stylesheet(std::string_view css);
  // A page with an empty title gets no navigation entry.
  void add_page(std::string_view path, std::string title, ReferenceType reference, std::vector<NavEntry> children,
                std::string_view text);
  // Writes the generated documents and the central directory, and appends
  // the whole container to `out`.
  void generate(Bytes& out);

 private:
  struct File {
    std::string path, media_type, title;
    bool in_spine = false, cover = false;
    ReferenceType reference = ReferenceType::None;
  };
  std::string add_file(std::string_view path, std::span<const std::uint8_t> bytes, File record);
  void write_entry(const std::string& name, std::span<const std::uint8_t> bytes);
  std::string package_document(const Uuid& id, std::int64_t modified) const;
  std::string ncx_document() const;
  std::string nav_document() const;

  Bytes container_;
  zip::Writer writer_{container_};
  std::string title_;
  std::vector<std::string> authors_, languages_, descriptions_, subjects_;
  std::optional<std::string> rights_;
  std::optional<Uuid> identifier_;
  std::optional<std::int64_t> published_;
  std::optional<std::string> accessibility_summary_;
  std::string summary_language_;
  bool stylesheet_given_ = false;
  std::vector<File> files_;
  std::vector<NavEntry> nav_;
};

// The id of a file in the package document.
std::string file_id(std::string_view path);

// The language attributes of a content document's root element (with a
// leading space), or nothing without a language.
std::string language_attributes(std::string_view language);

}  // namespace kestrelon::epub
