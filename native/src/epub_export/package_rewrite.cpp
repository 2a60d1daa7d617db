/*
 * Adds metadata to a finished EPUB by editing its package document as text. extra_opf_metadata
 * turns the record into ready-made XML lines, and rewrite_package_document copies the archive
 * entry by entry, sending the package document through rewrite_package_text on the way. The edits
 * search for exact tag strings instead of parsing XML, so they depend on the spelling the builder
 * writes. A search that finds nothing leaves that part of the text unchanged.
 */
#include "epub_export/package_rewrite.hpp"

#include <cmath>

#include "epub_export/epub_export.hpp"
#include "epub_export/epub_text.hpp"
#include "epub_export/zip.hpp"

namespace kestrelon::epub {

namespace {

std::string trimmed_escaped(std::string_view text) { return escape_xml(trim_white_space(text)); }

// Builds the result in one pass, so inserted text is not searched again. `from` must not be empty,
// or the position would not advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  // A match moves `at` past 0, so 0 here means nothing was found and the text can stay as it is.
  if (at == 0) return;
  out.append(text, at);
  text = std::move(out);
}

}  // namespace

// Returns indented, newline-terminated lines with their values already escaped, so the result must
// be inserted as it stands. Blank fields produce no lines.
std::string extra_opf_metadata(const EpubMetadata& m) {
  std::string o;
  if (m.isbn && !is_blank(*m.isbn)) {
    o += "    <dc:identifier id=\"isbn\">urn:isbn:" + trimmed_escaped(*m.isbn) + "</dc:identifier>\n";
    o += "    <meta refines=\"#isbn\" property=\"identifier-type\" scheme=\"onix:codelist5\">15</meta>\n";
  }
  if (m.publisher && !is_blank(*m.publisher))
    o += "    <dc:publisher>" + trimmed_escaped(*m.publisher) + "</dc:publisher>\n";
  int k = 0;
  for (const EpubContributor& c : m.contributors) {
    // Skipped before the counter moves, so ids stay consecutive: with the second of three names
    // blank, the others become contributor-1 and contributor-2.
    if (is_blank(c.name)) continue;
    const std::string id = "contributor-" + std::to_string(++k);
    // Roles are compared exactly. A role other than these two, including an empty one, is written
    // as a creator with the code "aut".
    const bool other = c.role == "translator" || c.role == "illustrator";
    const std::string_view element = other ? "contributor" : "creator";
    const std::string_view code = c.role == "translator" ? "trl" : c.role == "illustrator" ? "ill" : "aut";
    o += "    <dc:" + std::string(element) + " id=\"" + id + "\">" + trimmed_escaped(c.name) +
         "</dc:" + std::string(element) + ">\n";
    o += "    <meta refines=\"#" + id + "\" property=\"role\" scheme=\"marc:relators\">" + std::string(code) +
         "</meta>\n";
  }
  if (m.series && !is_blank(*m.series)) {
    const std::string v = trimmed_escaped(*m.series);
    // A missing, zero, negative or non-finite index drops the two position lines, while the series
    // name is still written.
    const bool indexed = m.series_index && std::isfinite(*m.series_index) && *m.series_index > 0;
    const std::string x = indexed ? format_plain_number(*m.series_index) : "";
    // The name is also used inside an attribute, where a double quote would end the value. Quotes
    // are replaced after escaping; the other order would turn "&quot;" into "&amp;quot;".
    std::string quoted = v;
    replace_all(quoted, "\"", "&quot;");
    o += "    <meta property=\"belongs-to-collection\" id=\"series\">" + v + "</meta>\n";
    o += "    <meta refines=\"#series\" property=\"collection-type\">series</meta>\n";
    if (indexed) o += "    <meta refines=\"#series\" property=\"group-position\">" + x + "</meta>\n";
    o += "    <meta name=\"calibre:series\" content=\"" + quoted + "\"/>\n";
    if (indexed) o += "    <meta name=\"calibre:series_index\" content=\"" + x + "\"/>\n";
  }
  return o;
}

std::string rewrite_package_text(std::string text, std::string_view extra, const std::optional<std::string>& subtitle) {
  constexpr std::string_view open = "<dc:title>", close = "</dc:title>";
  if (subtitle) {
    const std::size_t start = text.find(open);
    // A missing opening tag carries npos forward, so the title step is skipped while the edits
    // below still run.
    const std::size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end != std::string::npos) {
      // This text comes from the package and is already escaped, so it goes back unchanged; the
      // subtitle is raw and is escaped below.
      const std::string title = text.substr(start + open.size(), end - start - open.size());
      const std::string lines = "<dc:title id=\"title\">" + title + "</dc:title>\n" +
                                "    <meta refines=\"#title\" property=\"title-type\">main</meta>\n" +
                                "    <dc:title id=\"subtitle\">" + escape_xml(*subtitle) + "</dc:title>\n" +
                                "    <meta refines=\"#subtitle\" property=\"title-type\">subtitle</meta>";
      // The first new line reuses the indentation before the old tag, and the last has no newline
      // because the one after the old element remains.
      text.replace(start, end + close.size() - start, lines);
    }
  }
  // Changes the prefix and keeps the rest of the id, so "epub-creator-0" on a language element
  // becomes "epub-language-0".
  replace_all(text, "<dc:language id=\"epub-creator-", "<dc:language id=\"epub-language-");
  constexpr std::string_view metadata_end = "</metadata>";
  const std::size_t at = text.find(metadata_end);
  // Puts the extra lines just before the first closing tag. If that tag is absent, they are left
  // out without an error.
  if (at != std::string::npos) text.replace(at, metadata_end.size(), std::string(extra) + "  </metadata>");
  return text;
}

Bytes rewrite_package_document(Bytes epub, std::string_view extra, const std::optional<std::string>& subtitle) {
  try {
    const zip::Reader reader(epub);
    Bytes out;
    out.reserve(epub.size() + extra.size() + 1024);
    zip::Writer writer(out);
    for (std::size_t i = 0; i < reader.size(); ++i) {
      const std::string& name = reader.entry(i).name;
      // The suffix test accepts the file in any folder, such as OEBPS/content.opf. Other entries
      // are passed on raw in their old order, which matters because EPUB wants its mimetype entry
      // first and uncompressed.
      if (!name.ends_with("content.opf")) {
        writer.add_raw(reader.raw(i));
        continue;
      }
      Bytes content = reader.read(i);
      std::string text(content.begin(), content.end());
      // Checked before the text is edited and written back; a failure ends the export with no
      // partial archive returned.
      if (!is_valid_utf8(text)) throw CommandError("stream did not contain valid UTF-8");
      writer.add(name, rewrite_package_text(std::move(text), extra, subtitle), zip::EntryOptions{});
    }
    writer.finish();
    return out;
  } catch (const zip::ZipError& e) {
    throw CommandError(e.what());
  }
}

}  // namespace kestrelon::epub
