#pragma once
// A small PDF serializer: pages of text in the standard Type 1 fonts, named
// and not embedded, with WinAnsiEncoding.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::pdf {

// The fourteen standard fonts; the first twelve in family-major, variant-minor
// order (regular, bold, italic, bold-italic).
enum class StandardFont : std::uint8_t {
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Helvetica,
  HelveticaBold,
  HelveticaOblique,
  HelveticaBoldOblique,
  Courier,
  CourierBold,
  CourierOblique,
  CourierBoldOblique,
  Symbol,
  ZapfDingbats,
};
inline constexpr int kStandardFontCount = 14;

std::string_view standard_font_name(StandardFont font);

// How a text extractor reads what a font shows. The glyphs drawn are the
// same; a copy, a search or a reader's voice gets:
enum class FontReading : std::uint8_t {
  AsShown,    // the characters shown
  LowerCase,  // capitals as the lower-case letters they stand for (small capitals)
  Space,      // a space: a drop capital, whose letter is read where its word goes on
};
inline constexpr int kFontReadingCount = 3;

// Millimetres to points for the page boxes.
inline constexpr float kWriterPointsPerMm = 2.834646f;

struct TextOp {
  enum class Kind : std::uint8_t { BeginText, EndText, SetMatrix, SetWordSpacing, SetFont, ShowText, SetInvisible };
  Kind kind = Kind::BeginText;
  float a = 0;  // matrix x, word spacing, font size; for SetInvisible 1 (text read, not painted) or 0
  float b = 0;  // matrix y
  StandardFont font = StandardFont::TimesRoman;
  FontReading reading = FontReading::AsShown;
  std::string text;  // shown text, UTF-8

  static TextOp make(Kind kind, float a = 0, float b = 0, StandardFont font = StandardFont::TimesRoman) {
    TextOp op;
    op.kind = kind;
    op.a = a;
    op.b = b;
    op.font = font;
    return op;
  }
  static TextOp begin_text() { return make(Kind::BeginText); }
  static TextOp end_text() { return make(Kind::EndText); }
  static TextOp set_matrix(float x, float y) { return make(Kind::SetMatrix, x, y); }
  static TextOp set_word_spacing(float w) { return make(Kind::SetWordSpacing, w); }
  static TextOp set_font(StandardFont f, float size, FontReading reading = FontReading::AsShown) {
    TextOp op = make(Kind::SetFont, size, 0, f);
    op.reading = reading;
    return op;
  }
  static TextOp set_invisible(bool invisible) { return make(Kind::SetInvisible, invisible ? 1.0f : 0.0f); }
  static TextOp show_text(std::string t) {
    TextOp op = make(Kind::ShowText);
    op.text = std::move(t);
    return op;
  }
};

struct PdfPage {
  float width_mm = 0;
  float height_mm = 0;
  std::vector<TextOp> ops;
};

struct PdfDocument {
  std::string title;
  std::string author;
  std::string language;  // a language tag such as "pt-BR"; none when empty
  std::vector<PdfPage> pages;
};

// A number that PDF cannot hold (an infinity or NaN) was handed to the writer.
class NumberOutOfRange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes a document page by page, straight into the bytes it returns: a page
// is serialized when it is added and need not be kept. The same pages always
// give the same bytes. Throws NumberOutOfRange.
class PdfWriter {
 public:
  // `language`, a language tag, names the document's language (none when
  // empty); `expected_size` is a guess of the document's size in bytes, to
  // reserve.
  PdfWriter(std::string_view title, std::string_view author, std::string_view language = {},
            std::size_t expected_size = 0);
  void add_page(const PdfPage& page);
  // Writes the fonts in use, the page tree and the cross-reference table.
  Bytes finish();

 private:
  std::size_t begin_object();
  void begin_object(std::size_t id);
  void end_object();
  std::size_t reserve_id();
  void append(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out_.insert(out_.end(), bytes, bytes + text.size());  // same element type: one copy
  }

  Bytes out_;
  std::vector<std::size_t> offsets_;  // of objects 1, 2, ...
  std::vector<std::size_t> page_ids_;
  std::array<std::array<bool, kStandardFontCount>, kFontReadingCount> used_{};  // by reading, by font
  std::size_t catalog_ = 0, pages_ = 0, info_ = 0, resources_ = 0;
  std::string content_;  // one page's content stream
};

// Serializes a whole document with PdfWriter.
Bytes write_pdf(const PdfDocument& doc);

// Helpers, exposed for tests.
// A real number in plain decimal notation, shortest that reads back as the float.
std::string pdf_number(float x);
// Unicode text in WinAnsiEncoding; characters it cannot represent become '?'.
std::string encode_win_ansi(std::string_view utf8);
// A text string for the document information: a literal string when the text is
// plain ASCII, UTF-16BE with a byte-order mark otherwise.
std::string pdf_text_string(std::string_view utf8);

}  // namespace kestrelon::pdf
