/*
 * Turns pages of text operators into the bytes of one PDF, appending numbered objects to a single
 * buffer and noting the offset where each begins. Construction writes the header, catalog and
 * document information and sets aside numbers for the page tree and the resources, whose contents
 * are known only at the end. Each added page becomes a page object followed by its content stream,
 * and the fonts it selects are marked as used. Finishing writes the character maps and fonts,
 * fills the two numbers set aside and builds the cross-reference table from the offsets, so it
 * comes last and once.
 */
#include "pdf_export/pdf_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/utf8.hpp"

namespace kestrelon::pdf {

namespace {

// Indexed by the value of StandardFont, so the order must follow that enum.
constexpr std::array<std::string_view, kStandardFontCount> kFontNames = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// WinAnsiEncoding codes 0x80..0x9F.
constexpr char16_t kWinAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the one-byte code of a character, or -1 when the encoding has none. Codes 0x20..0x7E and
// 0xA0..0xFF equal their code points; the rest are searched in the table, so U+2019, at index 18,
// gives 0x92.
int win_ansi_code(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // The table marks unassigned codes with 0, so without this test U+0000 would match index 1 and
  // come out as 0x81.
  if (c == 0) return -1;
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] == c) return 0x80 + i;
  return -1;
}

void append_literal(std::string& out, std::string_view bytes) {
  out += '(';
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (ch == '(' || ch == ')' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      // Backslash, three octal digits and the terminator. All three digits are written, so a digit
      // that follows in the text is not taken into the escape: a newline before "7" gives \0127.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += ')';
}

void append_number(std::string& out, float x) { out += pdf_number(x); }

// The resource name of a font read one way: /F1../F14 as shown, /C.. and /D..
// for the other readings.
void append_font_name(std::string& out, StandardFont font, FontReading reading) {
  // In the order of FontReading. Helvetica has value 4, so it is /F5 as shown and /C5 when read as
  // lower case.
  static constexpr char kPrefix[kFontReadingCount] = {'F', 'C', 'D'};
  out += '/';
  out += kPrefix[static_cast<std::size_t>(reading)];
  out += std::to_string(static_cast<int>(font) + 1);
}

// A ToUnicode character map of one-byte codes: `ranges` of codes read as
// consecutive characters from the one given, `chars` codes read as one each.
struct CodeRange {
  unsigned first, last;
  char32_t to;
};
// The ranges go into one block, unlike `chars`, so a caller must keep them to 100 at most. Targets
// are written as a single UTF-16 unit, which limits them to characters below U+10000.
std::string to_unicode_cmap(const std::vector<CodeRange>& ranges,
                            const std::vector<std::pair<unsigned, char32_t>>& chars) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  char buf[32];
  if (!ranges.empty()) {
    out += std::to_string(ranges.size()) + " beginbfrange\n";
    // Both ends are inclusive and the target belongs to the first code: with 0x41..0x5A read from
    // 'a', code 0x43 reads as 'c'.
    for (const CodeRange& r : ranges) {
      std::snprintf(buf, sizeof buf, "<%02X> <%02X> <%04X>\n", r.first, r.last, static_cast<unsigned>(r.to));
      out += buf;
    }
    out += "endbfrange\n";
  }
  for (std::size_t from = 0; from < chars.size(); from += 100) {  // at most 100 to a block
    const std::size_t n = std::min<std::size_t>(100, chars.size() - from);
    out += std::to_string(n) + " beginbfchar\n";
    for (std::size_t i = from; i < from + n; ++i) {
      std::snprintf(buf, sizeof buf, "<%02X> <%04X>\n", chars[i].first, static_cast<unsigned>(chars[i].second));
      out += buf;
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  return out;
}

// The capitals of WinAnsiEncoding read as their lower-case letters.
std::string lower_case_cmap() {
  // 0xD7 is the multiplication sign, which has no lower case, so the accented capitals are split
  // into two ranges around it. The four single codes have lower-case forms that do not lie at a
  // constant distance.
  return to_unicode_cmap({{0x41, 0x5A, U'a'}, {0xC0, 0xD6, U'\u00E0'}, {0xD8, 0xDE, U'\u00F8'}},
                         {{0x8A, U'\u0161'}, {0x8C, U'\u0153'}, {0x8E, U'\u017E'}, {0x9F, U'\u00FF'}});
}

// Every code that a text can show read as a space.
std::string space_cmap() {
  std::vector<std::pair<unsigned, char32_t>> chars;
  // These are 224 codes, which the map splits into blocks of 100, 100 and 24.
  for (unsigned code = 0x20; code <= 0xFF; ++code) chars.emplace_back(code, U' ');
  return to_unicode_cmap({}, chars);
}

// A literal string of the text in WinAnsiEncoding, as append_literal of
// encode_win_ansi would give, without the copy between them.
void append_shown_text(std::string& out, std::string_view utf8) {
  out += '(';
  for (std::size_t i = 0; i < utf8.size();) {
    // next_utf8 moves `i` past the character it reads, which is why the loop has no step of its
    // own.
    const int code = win_ansi_code(next_utf8(utf8, i));
    const char ch = static_cast<char>(code < 0 ? '?' : code);
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\';  // no code is a control character
    out += ch;
  }
  out += ')';
}

// Writes one operator to a line, operands first as PDF requires. Operators come out in the order
// given, with no check that text is begun before it is shown.
void append_content(std::string& out, const PdfPage& page) {
  for (const TextOp& op : page.ops) {
    switch (op.kind) {
      case TextOp::Kind::BeginText:
        out += "BT\n";
        break;
      case TextOp::Kind::EndText:
        out += "ET\n";
        break;
      case TextOp::Kind::SetMatrix:
        // The matrix keeps scale 1 and no rotation, and it replaces the previous one, so each
        // position is absolute on the page rather than relative to the last text shown.
        out += "1 0 0 1 ";
        append_number(out, op.a);
        out += ' ';
        append_number(out, op.b);
        out += " Tm\n";
        break;
      case TextOp::Kind::SetWordSpacing:
        append_number(out, op.a);
        out += " Tw\n";
        break;
      case TextOp::Kind::SetFont:
        append_font_name(out, op.font, op.reading);
        out += ' ';
        append_number(out, op.a);
        out += " Tf\n";
        break;
      case TextOp::Kind::ShowText:
        append_shown_text(out, op.text);
        out += " Tj\n";
        break;
      case TextOp::Kind::SetInvisible:
        // Rendering mode 3 neither fills nor strokes the glyphs, yet the text can still be
        // extracted; mode 0 fills them. The mode stays in force until it is set again.
        out += op.a != 0 ? "3 Tr\n" : "0 Tr\n";
        break;
    }
  }
}

void append_box(std::string& out, const char* name, float w, float h) {
  out += name;
  out += " [0 0 ";
  append_number(out, w);
  out += ' ';
  append_number(out, h);
  out += "]\n";
}

}  // namespace

std::string_view standard_font_name(StandardFont font) { return kFontNames[static_cast<std::size_t>(font)]; }

std::string pdf_number(float x) {
  if (!std::isfinite(x)) throw NumberOutOfRange("non-finite number");
  // Also catches negative zero, which to_chars would write as "-0".
  if (x == 0) return "0";
  char buf[64];
  // PDF numbers have no exponent form, hence the fixed format. to_chars adds no terminator, so the
  // result is cut at `end`.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) throw NumberOutOfRange("number too long");
  return std::string(buf, end);
}

std::string encode_win_ansi(std::string_view utf8) {
  std::string out;
  // A character becomes one byte and takes at least one in UTF-8, so the input's size is enough.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    int code = win_ansi_code(next_utf8(utf8, i));
    out += static_cast<char>(code < 0 ? '?' : code);
  }
  return out;
}

std::string pdf_text_string(std::string_view utf8) {
  bool ascii = true;
  for (char ch : utf8)
    if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
  std::string out;
  if (ascii) {
    append_literal(out, utf8);
    return out;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Writes one 16-bit unit as four hex digits, highest first, which gives the big-endian order
  // that the FEFF mark announces.
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  out += "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = next_utf8(utf8, i);
    if (c >= 0x10000) {
      // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
      // 0x3D give D83D and lower ten bits 0x200 give DE00.
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  out += '>';
  return out;
}

PdfWriter::PdfWriter(std::string_view title, std::string_view author, std::string_view language,
                     std::size_t expected_size) {
  out_.reserve(std::max<std::size_t>(expected_size, 4096));
  // The four bytes above 0x7F in the comment line tell transfer tools that the file is binary.
  append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  catalog_ = begin_object();
  // The catalog must name the page tree before that number is taken. This holds only while the
  // reserve_id() call below is the next to take a number.
  pages_ = catalog_ + 1;
  append("<< /Type /Catalog /Pages " + std::to_string(pages_) + " 0 R");
  if (!language.empty()) append(" /Lang " + pdf_text_string(language));
  append(" >>");
  end_object();
  reserve_id();  // the page tree, written once the pages are numbered
  info_ = begin_object();
  append("<< /Title " + pdf_text_string(title) + " /Author " + pdf_text_string(author) + " >>");
  end_object();
  resources_ = reserve_id();  // written once the fonts in use are known
}

// Numbers start at 1 and follow the order of `offsets_`. The offset is noted before the heading is
// appended, because the cross-reference table must point at the object's number.
std::size_t PdfWriter::begin_object() {
  offsets_.push_back(out_.size());
  const std::size_t id = offsets_.size();
  append(std::to_string(id) + " 0 obj\n");
  return id;
}

// For a number from reserve_id(): replaces the placeholder offset with the real one, so objects
// may stand in the file out of numeric order.
void PdfWriter::begin_object(std::size_t id) {
  offsets_[id - 1] = out_.size();
  append(std::to_string(id) + " 0 obj\n");
}

void PdfWriter::end_object() { append("\nendobj\n"); }

std::size_t PdfWriter::reserve_id() {
  // The zero stands until begin_object(id) is called for this number, so each number reserved must
  // be written before the table is.
  offsets_.push_back(0);
  return offsets_.size();
}

void PdfWriter::add_page(const PdfPage& page) {
  for (const TextOp& op : page.ops)
    if (op.kind == TextOp::Kind::SetFont)
      used_[static_cast<std::size_t>(op.reading)][static_cast<std::size_t>(op.font)] = true;
  // The operators and the boxes are formatted before an object is opened, so a number that throws
  // leaves no half-written object in the output. Clearing keeps the string's capacity for the next
  // page.
  content_.clear();
  append_content(content_, page);

  const float w = page.width_mm * kWriterPointsPerMm;
  const float h = page.height_mm * kWriterPointsPerMm;
  std::string dict;
  append_box(dict, "/MediaBox", w, h);
  append_box(dict, "/TrimBox", w, h);
  append_box(dict, "/CropBox", w, h);
  const std::size_t page_id = begin_object();
  page_ids_.push_back(page_id);
  append("<< /Type /Page /Parent " + std::to_string(pages_) + " 0 R\n");
  append(dict);
  // The content stream takes the number right after the page's, so no other object may be begun
  // between the two.
  append("/Resources " + std::to_string(resources_) + " 0 R /Contents " + std::to_string(page_id + 1) + " 0 R >>");
  end_object();
  begin_object();
  // The length counts the stream's bytes alone, without the line break before endstream.
  append("<< /Length " + std::to_string(content_.size()) + " >>\nstream\n");
  append(content_);
  append("\nendstream");
  end_object();
}

Bytes PdfWriter::finish() {
  // The character maps of the readings other than as shown, where in use.
  std::array<std::size_t, kFontReadingCount> cmap_ids{};
  // Starts at 1 because fonts read as shown need no map. One map serves all the fonts of a
  // reading.
  for (int r = 1; r < kFontReadingCount; ++r) {
    const auto& used = used_[static_cast<std::size_t>(r)];
    if (std::find(used.begin(), used.end(), true) == used.end()) continue;
    const std::string cmap = static_cast<FontReading>(r) == FontReading::LowerCase ? lower_case_cmap() : space_cmap();
    cmap_ids[static_cast<std::size_t>(r)] = begin_object();
    append("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n");
    append(cmap);
    append("\nendstream");
    end_object();
  }
  // Zero means that the font is not in use under that reading; no object has number 0. A font used
  // under two readings gets two objects, which differ in their character map.
  std::array<std::array<std::size_t, kStandardFontCount>, kFontReadingCount> font_ids{};
  for (int r = 0; r < kFontReadingCount; ++r) {
    for (int f = 0; f < kStandardFontCount; ++f) {
      if (!used_[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)]) continue;
      font_ids[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] = begin_object();
      append("<< /Type /Font /Subtype /Type1 /BaseFont /");
      append(kFontNames[static_cast<std::size_t>(f)]);
      append(" /Encoding /WinAnsiEncoding");
      if (r > 0) append(" /ToUnicode " + std::to_string(cmap_ids[static_cast<std::size_t>(r)]) + " 0 R");
      append(" >>");
      end_object();
    }
  }
  begin_object(resources_);
  append("<< /Font <<");
  std::string name;
  for (int r = 0; r < kFontReadingCount; ++r) {
    for (int f = 0; f < kStandardFontCount; ++f) {
      const std::size_t id = font_ids[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)];
      if (id == 0) continue;
      name = " ";
      append_font_name(name, static_cast<StandardFont>(f), static_cast<FontReading>(r));
      append(name + ' ' + std::to_string(id) + " 0 R");
    }
  }
  append(" >> >>");
  end_object();

  // Written after the last page, since the count and the list of children need every page's
  // number.
  begin_object(pages_);
  append("<< /Type /Pages /Count " + std::to_string(page_ids_.size()) + " /Kids [");
  for (std::size_t i = 0; i < page_ids_.size(); ++i) {
    if (i) append(" ");
    append(std::to_string(page_ids_[i]) + " 0 R");
  }
  append("] >>");
  end_object();

  const std::size_t xref = out_.size();
  // One more than the objects written, for entry 0, the head of the free list.
  const std::size_t count = offsets_.size() + 1;
  append("xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n");
  char entry[32];
  for (std::size_t offset : offsets_) {
    // An entry must be exactly 20 bytes, as readers find them by multiplication; the space before
    // the line break makes up the length.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    append(entry);
  }
  append("trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(catalog_) + " 0 R /Info " +
         std::to_string(info_) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  // A member is not moved implicitly on return; without std::move the whole file would be copied.
  // The writer's buffer is given away here.
  return std::move(out_);
}

Bytes write_pdf(const PdfDocument& doc) {
  // No size is guessed, so the buffer starts at the 4096-byte minimum and grows as pages are
  // added.
  PdfWriter writer(doc.title, doc.author, doc.language);
  for (const PdfPage& page : doc.pages) writer.add_page(page);
  return writer.finish();
}

}  // namespace kestrelon::pdf
