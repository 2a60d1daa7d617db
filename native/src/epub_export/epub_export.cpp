/*
 * Reads JSON arguments into typed records and packs them into a book or a plain ZIP archive. The
 * read_into overloads describe the records field by field, and the read_ functions hand whole
 * arguments to the shared typed reader. export_epub works in two passes: EpubBuilder generates a
 * container from the pages, then rewrite_package_document adds the metadata that the builder was
 * not given. build_zip writes its entries straight through zip::Writer. Both commands release
 * input buffers as they go, so a value must not be read again after its step.
 */
#include "epub_export/epub_export.hpp"

#include "common/typed_json.hpp"
#include "epub_export/epub_builder.hpp"
#include "epub_export/epub_text.hpp"
#include "epub_export/package_rewrite.hpp"
#include "epub_export/zip.hpp"

namespace kestrelon::epub {

using json::field;
using json::Presence;
using json::read_record;

// ---- Argument readers -------------------------------------------------------

void read_into(const nlohmann::json& v, EpubSubheading& out) {
  read_record(v, "EpubSubheading", {field("title", out.title), field("anchor", out.anchor)});
}

void read_into(const nlohmann::json& v, EpubChapter& out) {
  // The fields marked Default have usable initial values in EpubChapter: both flags start as true
  // and the subheading list starts empty.
  read_record(v, "EpubChapter",
              {field("title", out.title), field("xhtml", out.xhtml), field("inToc", out.in_toc, Presence::Default),
               field("showTitle", out.show_title, Presence::Default),
               field("subheadings", out.subheadings, Presence::Default)});
}

void read_into(const nlohmann::json& v, EpubContributor& out) {
  read_record(v, "EpubContributor", {field("name", out.name), field("role", out.role)});
}

void read_into(const nlohmann::json& v, EpubMetadata& out) {
  constexpr auto opt = Presence::Optional;
  read_record(
      v, "EpubMetadata",
      {field("author", out.author, opt), field("subtitle", out.subtitle, opt), field("language", out.language, opt),
       field("description", out.description, opt), field("keywords", out.keywords, Presence::Default),
       field("publishedAt", out.published_at, opt), field("license", out.license, opt),
       field("identifier", out.identifier, opt), field("isbn", out.isbn, opt), field("publisher", out.publisher, opt),
       field("contributors", out.contributors, Presence::Default), field("series", out.series, opt),
       field("seriesIndex", out.series_index, opt)});
}

void read_into(const nlohmann::json& v, EpubLabels& out) {
  read_record(v, "EpubLabels",
              {field("tableOfContents", out.table_of_contents),
               field("accessibilitySummary", out.accessibility_summary, Presence::Default),
               field("summaryLanguage", out.summary_language, Presence::Default)});
}

void read_into(const nlohmann::json& v, EpubResource& out) {
  read_record(v, "EpubResource", {field("name", out.name), field("mime", out.mime), field("bytes", out.bytes)});
}

void read_into(const nlohmann::json& v, ZipEntry& out) {
  read_record(v, "ZipEntry", {field("name", out.name), field("content", out.content)});
}

std::string read_text(const nlohmann::json& v) { return json::read_value<std::string>(v); }
Bytes read_bytes(const nlohmann::json& v) { return json::read_value<Bytes>(v); }
std::vector<EpubChapter> read_chapters(const nlohmann::json& v) {
  return json::read_value<std::vector<EpubChapter>>(v);
}
EpubMetadata read_metadata(const nlohmann::json& v) { return json::read_value<EpubMetadata>(v); }
EpubLabels read_labels(const nlohmann::json& v) { return json::read_value<EpubLabels>(v); }
std::vector<EpubResource> read_resources(const nlohmann::json& v) {
  return json::read_value<std::vector<EpubResource>>(v);
}
std::vector<ZipEntry> read_zip_entries(const nlohmann::json& v) { return json::read_value<std::vector<ZipEntry>>(v); }

// ---- export_epub ------------------------------------------------------------

namespace {

constexpr std::string_view kStylesheetLink = "<link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\"/>";
// The start of every page, in the book's language.
std::string page_start(const std::optional<EpubMetadata>& metadata) {
  // The view borrows from metadata and is used up before the function returns. With no metadata or
  // no language, language_attributes gets an empty view.
  const std::string_view language =
      metadata && metadata->language ? std::string_view(*metadata->language) : std::string_view{};
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"" +
         language_attributes(language) + ">\n";
}

// Takes a position counted from 1, so chapters[0] is chapter_1.xhtml. toc_entries and export_epub
// must number alike, or the contents links point at the wrong pages.
std::string chapter_file(std::size_t n) { return "chapter_" + std::to_string(n) + ".xhtml"; }

std::span<const std::uint8_t> bytes_of(const Bytes& b) { return {b.data(), b.size()}; }

// An empty string counts as absent. A string of spaces still counts as present, since nothing is
// trimmed here.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// The list items of the contents page.
std::string toc_entries(const std::vector<EpubChapter>& chapters) {
  std::string e;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const EpubChapter& c = chapters[i];
    // A hidden chapter still uses up its number: with the second of three hidden, the links go to
    // chapter_1.xhtml and chapter_3.xhtml, the names under which the pages are added.
    if (!c.in_toc) continue;
    const std::string file = chapter_file(i + 1);
    e += "<li><a href=\"" + file + "\">" + escape_xml(c.title) + "</a>\n";
    // The nested list sits inside the chapter's still open list item, and a chapter without
    // subheadings gets no empty list.
    if (!c.subheadings.empty()) {
      e += "<ul>\n";
      for (const EpubSubheading& s : c.subheadings)
        e += "<li><a href=\"" + file + "#" + escape_xml_attribute(s.anchor) + "\">" + escape_xml(s.title) +
             "</a></li>\n";
      e += "</ul>\n";
    }
    e += "</li>\n";
  }
  return e;
}

// Hands over the fields that go through the builder. Subtitle, ISBN, publisher, contributors and
// series are left for the rewrite pass at the end of export_epub.
void apply_metadata(EpubBuilder& book, const EpubMetadata& m) {
  if (present(m.author)) book.add_author(*m.author);
  if (present(m.language)) book.add_language(*m.language);
  if (present(m.description)) book.add_description(*m.description);
  for (const std::string& k : m.keywords)
    if (!k.empty()) book.add_subject(k);
  // An identifier that parse_uuid rejects is skipped without an error, and so is a date such as
  // 2023-02-30 below; the builder then keeps its own value.
  if (present(m.identifier))
    if (auto id = parse_uuid(*m.identifier)) book.set_identifier(*id);
  if (present(m.license)) book.set_rights(*m.license);
  if (present(m.published_at))
    if (auto date = parse_calendar_date(*m.published_at)) book.set_publication_date(*date);
}

}  // namespace

std::string default_toc_title() { return "Sumário"; }

// Builds the contents page first, then one page per chapter in input order, and finally rewrites
// the package document. The arguments are taken by value because they are emptied on the way.
Bytes export_epub(std::string title, std::vector<EpubChapter> chapters, std::optional<EpubMetadata> metadata,
                  std::optional<Bytes> cover_png, std::optional<EpubLabels> labels,
                  std::optional<std::string> stylesheet, std::optional<std::vector<EpubResource>> resources) {
  // Declared outside the block so that the builder and what it holds are gone before the rewrite
  // pass allocates a second archive.
  Bytes container;
  {
    EpubBuilder book;
    {
      // Pictures and fonts hardly compress; text shrinks to well under half.
      std::size_t expected = 64 * 1024 + (cover_png ? cover_png->size() : 0) + (stylesheet ? stylesheet->size() : 0);
      if (resources)
        for (const EpubResource& r : *resources) expected += r.bytes.size() + 256;
      // Markup counts at half its size: a chapter with 10000 bytes of XHTML and a 20-byte title
      // adds 5000 + 20 + 512 = 5532 bytes.
      for (const EpubChapter& c : chapters) expected += c.xhtml.size() / 2 + c.title.size() + 512;
      book.reserve(expected);
    }
    book.set_title(std::move(title));
    // Metadata is passed without being moved from, because page_start, extra_opf_metadata and the
    // subtitle step read it later.
    if (metadata) apply_metadata(book, *metadata);
    if (cover_png) {
      book.add_cover_image("cover.png", bytes_of(*cover_png), "image/png");
      cover_png.reset();
    }
    if (resources) {
      for (EpubResource& r : *resources) {
        book.add_resource(r.name, bytes_of(r.bytes), r.mime);
        // Swapping with an empty temporary gives the memory back, where clear() would keep the
        // capacity. The builder must therefore be done with the span once add_resource returns.
        Bytes().swap(r.bytes);
      }
      resources.reset();
    }
    if (stylesheet) book.set_stylesheet(*stylesheet);
    // Without a stylesheet the link is empty, so no page refers to a stylesheet.css that was not
    // added.
    const std::string_view link = stylesheet ? kStylesheetLink : std::string_view{};
    const std::string start = page_start(metadata);
    if (labels && labels->accessibility_summary)
      book.set_accessibility_summary(*labels->accessibility_summary, labels->summary_language.value_or(""));

    const std::string toc_title = labels ? labels->table_of_contents : default_toc_title();
    const std::string t = escape_xml(toc_title);
    std::string page;
    page += start;
    page += "<head><title>" + t + "</title>" + std::string(link) + "</head>\n";
    page += "<body><h1>" + t + "</h1>\n";
    // toc_entries has to run before the chapter loop, which moves the chapter and subheading
    // titles away.
    page += "<ul>\n" + toc_entries(chapters) + "</ul>\n";
    page += "</body>\n</html>";
    book.add_page("toc.xhtml", toc_title, ReferenceType::TableOfContents, {}, page);

    for (std::size_t i = 0; i < chapters.size(); ++i) {
      EpubChapter& c = chapters[i];
      const std::string file = chapter_file(i + 1);
      // Escaped now because c.title may be moved from when the page is added.
      const std::string escaped = escape_xml(c.title);
      page.clear();
      // The title can appear twice, in the head and in the heading. The fixed tags around the
      // parts take 60 bytes, which fits in the 64 allowed.
      page.reserve(start.size() + 2 * escaped.size() + link.size() + c.xhtml.size() + 64);
      page += start;
      page += "<head><title>" + escaped + "</title>" + std::string(link) + "</head>\n";
      page += "<body>";
      if (c.show_title) page += "<h1>" + escaped + "</h1>\n";
      // The markup goes in unescaped, so the caller must supply well-formed XHTML that can stand
      // inside a body element.
      page += c.xhtml;
      page += "</body>\n</html>";
      std::vector<NavEntry> children;
      // A chapter outside the contents is still added as a page, but with an empty title and no
      // child entries.
      if (c.in_toc)
        for (EpubSubheading& s : c.subheadings)
          children.push_back(NavEntry{file + "#" + s.anchor, std::move(s.title), {}});
      book.add_page(file, c.in_toc ? std::move(c.title) : std::string(), ReferenceType::BodyText, std::move(children),
                    page);
      std::string().swap(c.xhtml);
    }
    chapters.clear();
    book.generate(container);
  }

  std::string extra;
  std::optional<std::string> subtitle;
  if (metadata) {
    extra = extra_opf_metadata(*metadata);
    // A subtitle of nothing but white space stays unset, so the rewrite leaves the title element
    // as it is.
    if (metadata->subtitle) {
      const std::string_view trimmed = trim_white_space(*metadata->subtitle);
      if (!trimmed.empty()) subtitle = std::string(trimmed);
    }
  }
  // Runs even when there is no extra metadata or subtitle, because the rewrite also renames the
  // language ids.
  return rewrite_package_document(std::move(container), extra, subtitle);
}

// ---- build_zip --------------------------------------------------------------

Bytes build_zip(std::vector<ZipEntry> entries) {
  Bytes out;
  {
    // Starts from the 22 bytes of a ZIP end record. Names count twice since ZIP stores them in the
    // local header and in the central directory: 1000 bytes of content under a 5-byte name add 500
    // + 10 + 128 = 638.
    std::size_t expected = 22;
    for (const ZipEntry& e : entries) expected += e.content.size() / 2 + 2 * e.name.size() + 128;
    out.reserve(expected);
  }
  try {
    zip::Writer writer(out);
    zip::EntryOptions options;  // Deflate 6, 1980-01-01 00:00:00, 0o100644
    for (ZipEntry& e : entries) {
      writer.add(e.name, std::string_view(e.content), options);
      // Frees the text as soon as its entry is added, so the inputs shrink while the archive
      // grows.
      std::string().swap(e.content);
    }
    // Must follow the last add, since a ZIP's central directory comes after its entries. An empty
    // list also reaches this call.
    writer.finish();
  } catch (const zip::ZipError& e) {
    // Callers are promised CommandError, so the archive layer's own error type is translated here.
    throw CommandError(e.what());
  }
  return out;
}

}  // namespace kestrelon::epub
