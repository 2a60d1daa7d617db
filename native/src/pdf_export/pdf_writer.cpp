#include "pdf_export/pdf_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/utf8.hpp"

namespace kestrelon::pdf {

namespace {

constexpr std::array<std::string_view, kStandardFontCount> kFontNames = {
    "Times-Roman", "Times-Bold",     "Times-Italic",   "Times-BoldItalic",    "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold",
    "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats"};

// WinAnsiEncoding codes 0x80..0x9F.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
    0x0178};

int win_ansi_code(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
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
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += ')';
}

class Serializer {
 public:
  std::string out;

  std::size_t begin_object() {
    offsets_.push_back(out.size());
    std::size_t id = offsets_.size();
    out += std::to_string(id);
    out += " 0 obj\n";
    return id;
  }
  void end_object() { out += "\nendobj\n"; }
  std::size_t reserve_id() {
    offsets_.push_back(0);
    return offsets_.size();
  }
  void begin_reserved(std::size_t id) {
    offsets_[id - 1] = out.size();
    out += std::to_string(id);
    out += " 0 obj\n";
  }
  std::size_t object_count() const { return offsets_.size(); }
  const std::vector<std::size_t>& offsets() const { return offsets_; }

 private:
  std::vector<std::size_t> offsets_;
};

void append_number(std::string& out, float x) { out += pdf_number(x); }

void append_content(std::string& out, const PdfPage& page) {
  for (const TextOp& op : page.ops) {
    switch (op.kind) {
      case TextOp::Kind::BeginText: out += "BT\n"; break;
      case TextOp::Kind::EndText: out += "ET\n"; break;
      case TextOp::Kind::SetMatrix:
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
        out += "/F";
        out += std::to_string(static_cast<int>(op.font) + 1);
        out += ' ';
        append_number(out, op.a);
        out += " Tf\n";
        break;
      case TextOp::Kind::ShowText:
        append_literal(out, encode_win_ansi(op.text));
        out += " Tj\n";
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
  if (x == 0) return "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) throw NumberOutOfRange("number too long");
  return std::string(buf, end);
}

std::string encode_win_ansi(std::string_view utf8) {
  std::string out;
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
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  };
  out += "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = next_utf8(utf8, i);
    if (c >= 0x10000) {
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

Bytes write_pdf(const PdfDocument& doc) {
  Serializer s;
  s.out.reserve(4096 + doc.pages.size() * 4096);
  s.out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

  std::array<bool, kStandardFontCount> used{};
  for (const PdfPage& page : doc.pages)
    for (const TextOp& op : page.ops)
      if (op.kind == TextOp::Kind::SetFont) used[static_cast<std::size_t>(op.font)] = true;

  const std::size_t catalog = s.begin_object();
  const std::size_t pages_id = catalog + 1;
  s.out += "<< /Type /Catalog /Pages " + std::to_string(pages_id) + " 0 R >>";
  s.end_object();

  // The page tree is written once the page objects are numbered.
  s.reserve_id();

  const std::size_t info = s.begin_object();
  s.out += "<< /Title " + pdf_text_string(doc.title) + " /Author " + pdf_text_string(doc.author) + " >>";
  s.end_object();

  std::array<std::size_t, kStandardFontCount> font_ids{};
  for (int f = 0; f < kStandardFontCount; ++f) {
    if (!used[static_cast<std::size_t>(f)]) continue;
    font_ids[static_cast<std::size_t>(f)] = s.begin_object();
    s.out += "<< /Type /Font /Subtype /Type1 /BaseFont /";
    s.out += kFontNames[static_cast<std::size_t>(f)];
    s.out += " /Encoding /WinAnsiEncoding >>";
    s.end_object();
  }
  const std::size_t resources = s.begin_object();
  s.out += "<< /Font <<";
  for (int f = 0; f < kStandardFontCount; ++f) {
    if (!used[static_cast<std::size_t>(f)]) continue;
    s.out += " /F" + std::to_string(f + 1) + ' ' + std::to_string(font_ids[static_cast<std::size_t>(f)]) + " 0 R";
  }
  s.out += " >> >>";
  s.end_object();

  std::vector<std::size_t> page_ids;
  page_ids.reserve(doc.pages.size());
  std::string content;
  for (const PdfPage& page : doc.pages) {
    const float w = page.width_mm * kWriterPointsPerMm;
    const float h = page.height_mm * kWriterPointsPerMm;
    const std::size_t page_id = s.begin_object();
    page_ids.push_back(page_id);
    s.out += "<< /Type /Page /Parent " + std::to_string(pages_id) + " 0 R\n";
    append_box(s.out, "/MediaBox", w, h);
    append_box(s.out, "/TrimBox", w, h);
    append_box(s.out, "/CropBox", w, h);
    s.out += "/Resources " + std::to_string(resources) + " 0 R /Contents " + std::to_string(page_id + 1) + " 0 R >>";
    s.end_object();

    content.clear();
    append_content(content, page);
    s.begin_object();
    s.out += "<< /Length " + std::to_string(content.size()) + " >>\nstream\n";
    s.out += content;
    s.out += "\nendstream";
    s.end_object();
  }

  s.begin_reserved(pages_id);
  s.out += "<< /Type /Pages /Count " + std::to_string(doc.pages.size()) + " /Kids [";
  for (std::size_t i = 0; i < page_ids.size(); ++i) {
    if (i) s.out += ' ';
    s.out += std::to_string(page_ids[i]) + " 0 R";
  }
  s.out += "] >>";
  s.end_object();

  const std::size_t xref = s.out.size();
  const std::size_t count = s.object_count() + 1;
  s.out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : s.offsets()) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    s.out += entry;
  }
  s.out += "trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(catalog) + " 0 R /Info " +
           std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return Bytes(s.out.begin(), s.out.end());
}

}  // namespace kestrelon::pdf
