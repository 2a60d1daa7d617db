/*
 * Builds an EPUB as a ZIP container held in memory. Construction writes the opening entries, then
 * each add call writes its bytes to the archive at once and appends a record to files_, so only
 * the records and the navigation tree are kept for later. The package, NCX and navigation
 * documents are derived from those records, which is why generate() writes them last and why the
 * metadata setters must be called before it. The order of add calls is the order of the manifest,
 * the spine and the table of contents. generate() closes the archive and gives its bytes away, so
 * it ends the builder's use.
 */
#include "epub_export/epub_builder.hpp"

namespace kestrelon::epub {

namespace {

// Shared by the NCX title, the guide's entry for nav.xhtml, and the title and heading of the
// navigation document, so these stay the same.
constexpr std::string_view kNavigationTitle = "Table Of Contents";
constexpr std::string_view kGenerator = "Kestrelon";

// The full-path here must match the name under which generate() writes the package document;
// readers find the book through it.
constexpr std::string_view kContainerXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\" />\n"
    "  </rootfiles>\n"
    "</container>\n";

constexpr std::string_view kDisplayOptionsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<display_options>\n"
    "  <platform name=\"*\">\n"
    "    <option name=\"specified-fonts\">true</option>\n"
    "  </platform>\n"
    "</display_options>\n";

// Gives a view of the same memory without a copy, so the text must outlive the use of the span. A
// temporary string passed within one call expression lives long enough.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether the code point may stand in an XML name (beyond ASCII).
bool non_ascii_name_char(char32_t c) {
  // These are the ranges XML allows in names past ASCII. The gaps are deliberate: 0xD7
  // (multiplication sign), 0xF7 (division sign) and 0x37E (Greek question mark) fall between them
  // and are refused.
  return c == 0xB7 || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || c == 0x203F || c == 0x2040 ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Declared ahead because nav_item and nav_items call each other to walk the tree.
void nav_items(std::string& out, const std::vector<NavEntry>& entries);

// One list item of the navigation document. An entry whose title is empty
// or only white space gives none (a link there must have text), and a nested
// list is written only when it has an item.
void nav_item(std::string& out, const NavEntry& e) {
  // Returning here drops the children as well, since they could only be shown inside this item.
  if (is_blank(e.title)) return;
  out += "<li><a href=\"" + escape_xml_attribute(e.target) + "\">" + escape_xml(e.title) + "</a>";
  // The children go to a string of their own because it is known only afterwards whether any of
  // them gave an item. With three children that all have blank titles it stays empty, and no empty
  // list element is written.
  std::string nested;
  nav_items(nested, e.children);
  if (!nested.empty()) out += "\n<ol>\n" + nested + "</ol>\n";
  out += "</li>\n";
}

void nav_items(std::string& out, const std::vector<NavEntry>& entries) {
  for (const NavEntry& e : entries) nav_item(out, e);
}

// Numbers the entries in reading order, parent before children. The counter is passed by reference
// through the recursion so numbers stay unique over the whole tree: A with child B, followed by C,
// gives 1, 2 and 3. Unlike nav_item, this writes a point for an entry with a blank title too.
void ncx_points(std::string& out, const std::vector<NavEntry>& entries, int& n) {
  for (const NavEntry& e : entries) {
    const std::string number = std::to_string(++n);
    out += "<navPoint playOrder=\"" + number + "\" id=\"navPoint-" + number + "\">\n<navLabel>\n<text>" +
           escape_xml(e.title) + "</text>\n</navLabel>\n<content src=\"" + escape_xml_attribute(e.target) + "\"/>\n";
    // Children are written before the closing tag, since NCX expresses nesting by placing points
    // inside points.
    ncx_points(out, e.children, n);
    out += "</navPoint>\n";
  }
}

// The EPUB Accessibility metadata of the package, as the files say: the
// pictures of the pages (each given a text alternative by its page) and the
// cover make the book visual, the navigation document and the headings
// give it its features.
std::string accessibility_metadata(bool pictures, bool cover, const std::optional<std::string>& summary,
                                   std::string_view summary_language) {
  // Writes both arguments unescaped, so it is for the fixed words below; the caller's summary text
  // is escaped separately.
  const auto meta = [](std::string_view property, std::string_view value) {
    return "    <meta property=\"schema:" + std::string(property) + "\">" + std::string(value) + "</meta>\n";
  };
  std::string o = meta("accessMode", "textual");
  if (pictures || cover) o += meta("accessMode", "visual");
  // A cover alone adds the visual mode above but leaves the text sufficient by itself; only
  // pictures other than the cover change this value to "textual,visual".
  o += meta("accessModeSufficient", pictures ? "textual,visual" : "textual");
  for (std::string_view feature : {"tableOfContents", "readingOrder", "structuralNavigation"})
    o += meta("accessibilityFeature", feature);
  if (pictures) o += meta("accessibilityFeature", "alternativeText");
  o += meta("accessibilityHazard", "none");
  if (summary && !is_blank(*summary)) {
    const std::string lang =
        summary_language.empty() ? "" : " xml:lang=\"" + escape_xml_attribute(summary_language) + "\"";
    o += "    <meta property=\"schema:accessibilitySummary\"" + lang + ">" + escape_xml(*summary) + "</meta>\n";
  }
  return o;
}

// Anything but TableOfContents maps to the text type, None included, so callers of this and
// landmark_type skip None first.
std::string_view guide_type(ReferenceType r) { return r == ReferenceType::TableOfContents ? "toc" : "text"; }
std::string_view landmark_type(ReferenceType r) { return r == ReferenceType::TableOfContents ? "toc" : "bodymatter"; }

}  // namespace

// Both attributes carry the same value because HTML reads lang and XML tools read xml:lang. The
// language "en" gives ` lang="en" xml:lang="en"`, ready to follow a tag name directly.
std::string language_attributes(std::string_view language) {
  if (is_blank(language)) return "";
  const std::string v = escape_xml_attribute(language);
  return " lang=\"" + v + "\" xml:lang=\"" + v + "\"";
}

// Turns a path into a valid XML id by replacing each character not allowed there with one
// underscore: "text/1 a.xhtml" becomes "id_text_1_a.xhtml". The result depends on the path alone,
// so the manifest and the spine get matching ids from separate calls.
std::string file_id(std::string_view path) {
  // An XML id may not begin with a digit, a dot or a hyphen, so the prefix makes any first
  // character of the path acceptable.
  std::string id = "id_";
  for (std::size_t i = 0; i < path.size();) {
    const auto b0 = static_cast<unsigned char>(path[i]);
    if (b0 < 0x80) {
      const bool keep = (b0 >= 'a' && b0 <= 'z') || (b0 >= 'A' && b0 <= 'Z') || (b0 >= '0' && b0 <= '9') || b0 == '_' ||
                        b0 == '-' || b0 == '.';
      id += keep ? static_cast<char>(b0) : '_';
      ++i;
      continue;
    }
    // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
    // counts as length 1 and ends up as an underscore.
    const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    // The mask keeps the payload bits of the lead byte. For the bytes C3 A9, n is 2 and the mask
    // 0x1F, leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9, which is a name character, so
    // both bytes are kept.
    char32_t c = n == 1 ? b0 : b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < path.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3F);
    // The length test refuses a sequence cut off by the end of the path, whose code point was put
    // together from too few bytes.
    if (n > 1 && i + n <= path.size() && non_ascii_name_char(c))
      id.append(path.substr(i, n));
    else
      id += '_';
    // Advances by no more than what is left, so a cut-off sequence ends the loop exactly at the
    // end of the path.
    i += std::min(n, path.size() - i);
  }
  return id;
}

// The EPUB container format requires mimetype to be the first entry and uncompressed, so it is
// written here with its own options, before any caller can add a file.
EpubBuilder::EpubBuilder() {
  zip::EntryOptions stored;
  stored.method = zip::kMethodStored;
  stored.time = zip::DosTime::now_utc();
  try {
    writer_.add("mimetype", std::string_view("application/epub+zip"), stored);
  } catch (const zip::ZipError& e) {
    throw CommandError("could not write mimetype in epub: " + e.debug());
  }
  write_entry("META-INF/container.xml", bytes_of(kContainerXml));
  write_entry("META-INF/com.apple.ibooks.display-options.xml", bytes_of(kDisplayOptionsXml));
}

// Adds one entry under its full archive name and turns ZIP errors into CommandError. It leaves
// files_ alone, so entries written directly through it are not listed in the manifest by that
// loop.
void EpubBuilder::write_entry(const std::string& name, std::span<const std::uint8_t> bytes) {
  zip::EntryOptions options;
  options.time = zip::DosTime::now_utc();
  try {
    writer_.add(name, bytes, options);
  } catch (const zip::ZipError& e) {
    // An InvalidArchive error is reported as a failure to create the entry, other kinds as a
    // failure to write it.
    if (e.kind() == zip::ZipError::Kind::InvalidArchive)
      throw CommandError("could not create file '" + name + "' in epub: " + e.debug());
    throw CommandError("could not write file '" + name + "' in epub: " + e.what());
  }
}

// Common path of the add calls: checks the name, writes the entry below OEBPS/ and records it. The
// path is kept without that prefix because the generated documents lie in the same folder and link
// to it relatively.
std::string EpubBuilder::add_file(std::string_view path, std::span<const std::uint8_t> bytes, File record) {
  // Checked as given: "OEBPS/" before an absolute or empty path would hide it.
  if (auto why = zip::unsafe_name(path))
    throw CommandError("could not create file 'OEBPS/" + zip::printable_name(path) +
                       "' in epub: " + zip::ZipError(zip::ZipError::Kind::InvalidArchive, std::move(*why)).debug());
  record.path = path;
  write_entry("OEBPS/" + record.path, bytes);
  // Recorded only once the write has succeeded, so a failed entry never reaches the manifest.
  files_.push_back(std::move(record));
  // Returned by value as a string of its own, since a reference into files_ would dangle when the
  // vector grows.
  return files_.back().path;
}

// The cover flag gives the file the fixed id "cover-image" in the manifest. It is not put in the
// spine, so no spine entry needs its path-based id.
void EpubBuilder::add_cover_image(std::string_view path, std::span<const std::uint8_t> bytes,
                                  std::string_view media_type) {
  File f;
  f.media_type = media_type;
  f.cover = true;
  add_file(path, bytes, std::move(f));
}

void EpubBuilder::add_resource(std::string_view path, std::span<const std::uint8_t> bytes,
                               std::string_view media_type) {
  File f;
  f.media_type = media_type;
  add_file(path, bytes, std::move(f));
}

void EpubBuilder::set_stylesheet(std::string_view css) {
  File f;
  f.media_type = "text/css";
  add_file("stylesheet.css", bytes_of(css), std::move(f));
  // Keeps generate() from writing the empty default under the same name.
  stylesheet_given_ = true;
}

// Each page joins the spine, in call order. Only a page with a reference keeps its title in the
// file record, for the guide and the landmarks; the navigation tree holds its own.
void EpubBuilder::add_page(std::string_view path, std::string title, ReferenceType reference,
                           std::vector<NavEntry> children, std::string_view text) {
  File f;
  f.media_type = "application/xhtml+xml";
  f.in_spine = true;
  f.reference = reference;
  if (reference != ReferenceType::None) f.title = title;
  const std::string stored = add_file(path, bytes_of(text), std::move(f));
  // With an empty title the children are dropped too, as there is no entry to hang them on. The
  // title is moved only here, after its copy into the record above.
  if (!title.empty()) nav_.push_back(NavEntry{stored, std::move(title), std::move(children)});
}

// Writes the OPF document from the metadata and files_ as they stand at the call, so every file
// must be recorded beforehand.
std::string EpubBuilder::package_document(const Uuid& id, std::int64_t modified) const {
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"epub-id-1\"";
  // The first language added also serves as the language of the package document itself.
  if (!languages_.empty() && !is_blank(languages_.front()))
    o += " xml:lang=\"" + escape_xml_attribute(languages_.front()) + "\"";
  o += ">\n";
  o += "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n";
  o += "    <dc:identifier id=\"epub-id-1\">urn:uuid:" + format_uuid(id) + "</dc:identifier>\n";
  o += "    <dc:title>" + escape_xml(title_) + "</dc:title>\n";
  if (published_) o += "    <dc:date>" + format_utc_time(*published_) + "</dc:date>\n";
  for (std::size_t i = 0; i < languages_.size(); ++i)
    o += "    <dc:language id=\"epub-creator-" + std::to_string(i) + "\">" + escape_xml(languages_[i]) +
         "</dc:language>\n";
  for (std::size_t i = 0; i < authors_.size(); ++i) {
    const std::string n = std::to_string(i);
    o += "    <dc:creator id=\"epub-creator-" + n + "\">" + escape_xml(authors_[i]) + "</dc:creator>\n";
    // Ties the role "aut" to the creator line above through its id, so both must use the same
    // number.
    o += "    <meta refines=\"#epub-creator-" + n + "\" property=\"role\" scheme=\"marc:relators\">aut</meta>\n";
  }
  o += "    <meta property=\"dcterms:modified\">" + format_utc_time(modified) + "</meta>\n";
  for (const std::string& d : descriptions_) o += "    <dc:description>" + escape_xml(d) + "</dc:description>\n";
  for (const std::string& s : subjects_) o += "    <dc:subject>" + escape_xml(s) + "</dc:subject>\n";
  if (rights_) o += "    <dc:rights>" + escape_xml(*rights_) + "</dc:rights>\n";
  // One pass settles both flags before any metadata depends on them. The cover is left out of
  // pictures, so a book whose sole image is its cover claims no alternative texts.
  bool has_cover = false, pictures = false;
  for (const File& f : files_) {
    has_cover = has_cover || f.cover;
    pictures = pictures || (!f.cover && f.media_type.starts_with("image/"));
  }
  // The content value must equal the id given to the cover in the manifest below; older readers
  // find the cover this way.
  if (has_cover) o += "    <meta name=\"cover\" content=\"cover-image\"/>\n";
  o += accessibility_metadata(pictures, has_cover, accessibility_summary_, summary_language_);
  o += "  </metadata>\n";

  o += "<manifest>\n";
  // The NCX and navigation documents are never in files_, so they are listed by hand. The spine's
  // toc attribute refers to the id "ncx".
  o += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
  o += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  for (const File& f : files_) {
    o += "<item media-type=\"" + escape_xml_attribute(f.media_type) + "\" ";
    if (f.cover) o += "properties=\"cover-image\" ";
    o += "id=\"" + escape_xml_attribute(f.cover ? "cover-image" : file_id(f.path)) + "\" href=\"" +
         escape_xml_attribute(f.path) + "\"/>\n";
  }
  o += "</manifest>\n";

  o += "<spine toc=\"ncx\" page-progression-direction=\"ltr\">\n";
  // These ids must equal those of the manifest, which holds because both come from file_id on the
  // same path.
  for (const File& f : files_)
    if (f.in_spine) o += "<itemref idref=\"" + escape_xml_attribute(file_id(f.path)) + "\"/>\n";
  o += "</spine>\n";

  o += "<guide>\n";
  o += "<reference type=\"toc\" title=\"" + escape_xml_attribute(kNavigationTitle) + "\" href=\"nav.xhtml\"/>\n";
  for (const File& f : files_)
    if (f.reference != ReferenceType::None)
      o += "<reference type=\"" + std::string(guide_type(f.reference)) + "\" title=\"" + escape_xml_attribute(f.title) +
           "\" href=\"" + escape_xml_attribute(f.path) + "\"/>\n";
  o += "</guide>\n";
  o += "</package>\n";
  return o;
}

std::string EpubBuilder::ncx_document() const {
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<ncx version=\"2005-1\" xmlns=\"http://www.daisy.org/z3986/2005/ncx/\">\n";
  o += "<head>\n";
  o += "<meta name=\"dtb:depth\" content=\"1\" />\n";
  o += "<meta name=\"dtb:totalPageCount\" content=\"0\" />\n";
  o += "<meta name=\"dtb:maxPageNumber\" content=\"0\" />\n";
  o += "</head>\n";
  o += "<docTitle>\n<text>" + escape_xml(kNavigationTitle) + "</text>\n</docTitle>\n";
  o += "<navMap>\n";
  // Starts at 0 and is raised before use, so the first point is number 1.
  int n = 0;
  ncx_points(o, nav_, n);
  o += "</navMap>\n";
  o += "</ncx>\n";
  return o;
}

std::string EpubBuilder::nav_document() const {
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<!DOCTYPE html>\n";
  o += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"" +
       language_attributes(languages_.empty() ? std::string_view{} : std::string_view(languages_.front())) + ">\n";
  o += "<head>\n";
  o += "<meta charset = \"utf-8\" />\n";
  o += "<meta name=\"generator\" content=\"" + escape_xml_attribute(kGenerator) + "\" />\n";
  o += "<title>" + escape_xml(kNavigationTitle) + "</title>\n";
  o += "<link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" />\n";
  o += "</head>\n";
  o += "<body>\n";
  o += "<nav epub:type = \"toc\" id=\"toc\" role=\"doc-toc\" aria-labelledby=\"toc-title\">\n";
  o += "<h1 id=\"toc-title\">" + escape_xml(kNavigationTitle) + "</h1>\n";
  o += "<ol>\n";
  nav_items(o, nav_);
  o += "</ol>\n";
  o += "</nav>\n";
  o += "<nav epub:type = \"landmarks\">\n";
  // Collected first because a list element without items is not valid; with no titled reference
  // the landmarks element gets no list.
  std::string landmarks;
  for (const File& f : files_) {
    if (f.reference == ReferenceType::None || is_blank(f.title)) continue;
    if (!landmarks.empty()) landmarks += '\n';
    landmarks += "<li><a epub:type=\"" + std::string(landmark_type(f.reference)) + "\" href=\"" +
                 escape_xml_attribute(f.path) + "\">" + escape_xml(f.title) + "</a></li>";
  }
  if (!landmarks.empty()) o += "<ol>\n" + landmarks + "\n</ol>\n";
  o += "</nav>\n";
  o += "</body>\n";
  o += "</html>\n";
  return o;
}

// The order matters: the stylesheet is recorded before the package document lists files_, and the
// writer is finished before the container's bytes are taken.
void EpubBuilder::generate(Bytes& out) {
  // The navigation document always links to stylesheet.css, so an empty one is supplied when none
  // was set.
  if (!stylesheet_given_) {
    write_entry("OEBPS/stylesheet.css", {});
    File f;
    f.path = "stylesheet.css";
    f.media_type = "text/css";
    files_.push_back(std::move(f));
  }
  // Without a set identifier each generated book gets a fresh random one.
  const Uuid id = identifier_ ? *identifier_ : random_uuid_v4();
  write_entry("OEBPS/content.opf", bytes_of(package_document(id, now_unix_seconds())));
  write_entry("OEBPS/toc.ncx", bytes_of(ncx_document()));
  write_entry("OEBPS/nav.xhtml", bytes_of(nav_document()));
  writer_.finish();
  // An empty target takes over the buffer without a copy; otherwise the container is appended
  // after the bytes already there.
  if (out.empty())
    out = std::move(container_);
  else
    out.insert(out.end(), container_.begin(), container_.end());
  // Releases the memory in the appending case, and gives the moved-from buffer a definite empty
  // state in the other.
  container_.clear();
  container_.shrink_to_fit();
}

}  // namespace kestrelon::epub
