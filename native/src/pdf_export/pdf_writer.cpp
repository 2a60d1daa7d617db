#include "pdf_export/pdf_writer.hpp"

#include <algorithm>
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

void append_number(std::string& out, float x) { out += pdf_number(x); }

// A literal string of the text in WinAnsiEncoding, as append_literal of
// encode_win_ansi would give, without the copy between them.
void append_shown_text(std::string& out, std::string_view utf8) {
  out += '(';
  for (std::size_t i = 0; i < utf8.size();) {
    const int code = win_ansi_code(next_utf8(utf8, i));
    const char ch = static_cast<char>(code < 0 ? '?' : code);
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\';  // no code is a control character
    out += ch;
  }
  out += ')';
}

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
        append_shown_text(out, op.text);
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

PdfWriter::PdfWriter(std::string_view title, std::string_view author, std::size_t expected_size) {
  out_.reserve(std::max<std::size_t>(expected_size, 4096));
  append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  catalog_ = begin_object();
  pages_ = catalog_ + 1;
  append("<< /Type /Catalog /Pages " + std::to_string(pages_) + " 0 R >>");
  end_object();
  reserve_id();  // the page tree, written once the pages are numbered
  info_ = begin_object();
  append("<< /Title " + pdf_text_string(title) + " /Author " + pdf_text_string(author) + " >>");
  end_object();
  resources_ = reserve_id();  // written once the fonts in use are known
}

std::size_t PdfWriter::begin_object() {
  offsets_.push_back(out_.size());
  const std::size_t id = offsets_.size();
  append(std::to_string(id) + " 0 obj\n");
  return id;
}

void PdfWriter::begin_object(std::size_t id) {
  offsets_[id - 1] = out_.size();
  append(std::to_string(id) + " 0 obj\n");
}

void PdfWriter::end_object() { append("\nendobj\n"); }

std::size_t PdfWriter::reserve_id() {
  offsets_.push_back(0);
  return offsets_.size();
}

void PdfWriter::add_page(const PdfPage& page) {
  for (const TextOp& op : page.ops)
    if (op.kind == TextOp::Kind::SetFont) used_[static_cast<std::size_t>(op.font)] = true;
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
  append("/Resources " + std::to_string(resources_) + " 0 R /Contents " + std::to_string(page_id + 1) + " 0 R >>");
  end_object();
  begin_object();
  append("<< /Length " + std::to_string(content_.size()) + " >>\nstream\n");
  append(content_);
  append("\nendstream");
  end_object();
}

Bytes PdfWriter::finish() {
  std::array<std::size_t, kStandardFontCount> font_ids{};
  for (int f = 0; f < kStandardFontCount; ++f) {
    if (!used_[static_cast<std::size_t>(f)]) continue;
    font_ids[static_cast<std::size_t>(f)] = begin_object();
    append("<< /Type /Font /Subtype /Type1 /BaseFont /");
    append(kFontNames[static_cast<std::size_t>(f)]);
    append(" /Encoding /WinAnsiEncoding >>");
    end_object();
  }
  begin_object(resources_);
  append("<< /Font <<");
  for (int f = 0; f < kStandardFontCount; ++f) {
    if (!used_[static_cast<std::size_t>(f)]) continue;
    append(" /F" + std::to_string(f + 1) + ' ' + std::to_string(font_ids[static_cast<std::size_t>(f)]) + " 0 R");
  }
  append(" >> >>");
  end_object();

  begin_object(pages_);
  append("<< /Type /Pages /Count " + std::to_string(page_ids_.size()) + " /Kids [");
  for (std::size_t i = 0; i < page_ids_.size(); ++i) {
    if (i) append(" ");
    append(std::to_string(page_ids_[i]) + " 0 R");
  }
  append("] >>");
  end_object();

  const std::size_t xref = out_.size();
  const std::size_t count = offsets_.size() + 1;
  append("xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n");
  char entry[32];
  for (std::size_t offset : offsets_) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    append(entry);
  }
  append("trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(catalog_) + " 0 R /Info " +
         std::to_string(info_) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return std::move(out_);
}

Bytes write_pdf(const PdfDocument& doc) {
  PdfWriter writer(doc.title, doc.author);
  for (const PdfPage& page : doc.pages) writer.add_page(page);
  return writer.finish();
}

}  // namespace kestrelon::pdf
