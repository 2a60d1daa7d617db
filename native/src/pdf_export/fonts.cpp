/*
 * Builds advance tables for the four variants of a font family, then measures text with them and
 * rewrites text into characters they cover. Tables are filled from static entries into pages
 * allocated on demand, with a negative advance meaning "not covered". Measuring and rewriting pick
 * the variant by the same index, so text should be rewritten and measured with the same bold and
 * italic flags.
 */
#include "pdf_export/fonts.hpp"

#include "pdf_export/unicode.hpp"

namespace kestrelon::pdf {

namespace {

struct AdvanceEntry {
  char32_t code;
  float advance;
};
struct StandardFontTable {
  const char* name;
  float units_per_em;
  const AdvanceEntry* entries;
  std::size_t count;
};

#include "pdf_export/font_metrics_table.inc"

// Characters shown in place of ones the font lacks.
char32_t substitute_of(char32_t c) {
  // 0 means that there is no substitute. The caller still checks that the font covers the one
  // given.
  switch (c) {
    case 0x00AD:
      return 0x002D;  // soft hyphen
    case 0x2022:      // bullet
    case 0x25CF:
      return 0x00B7;  // black circle
    case 0x2619:
    case 0x2766:
    case 0x2767:
      return 0x002A;  // floral hearts
    default:
      return 0;
  }
}

}  // namespace

// The first page is filled with -1 and shared by every range without entries, so a lookup there
// finds "not covered" with no extra test.
FontMetrics::FontMetrics(float units_per_em) : units_per_em_(units_per_em), advances_(kPage, -1.0f) {}

void FontMetrics::set_advance(char32_t c, float advance) {
  if (c >= kSize) return;
  std::uint16_t& page = page_of_[c / kPage];
  if (page == 0) {
    // The new page's number is the count of pages so far. It is at least 1, as the constructor
    // made page 0, so 0 can mean "no page yet".
    page = static_cast<std::uint16_t>(advances_.size() / kPage);
    advances_.resize(advances_.size() + kPage, -1.0f);
  }
  float& slot = advances_[page * kPage + c % kPage];
  // Counts a character once, even when its advance is set again, as can happen with the space.
  if (slot < 0) ++count_;
  slot = advance;
}

StandardFont standard_font(FontFamily family, bool bold, bool italic) {
  // Four variants per family in a row: Sans (1) in bold italic (3) gives 1 * 4 + 3 = 7.
  // load_font_metrics indexes its table the same way.
  return static_cast<StandardFont>(static_cast<int>(family) * 4 + variant_index(bold, italic));
}

FontSet load_font_metrics(FontFamily family) {
  FontSet set;
  for (int v = 0; v < 4; ++v) {
    const StandardFontTable& table = kStandardFontTables[static_cast<int>(family) * 4 + v];
    FontMetrics metrics(table.units_per_em);
    // The entries go in first, because the space below takes the full stop's advance and replaces
    // any entry of its own.
    for (std::size_t i = 0; i < table.count; ++i) metrics.set_advance(table.entries[i].code, table.entries[i].advance);
    // The space is measured like the full stop.
    metrics.set_advance(U' ', metrics.covers(U'.') ? metrics.advance(U'.') : metrics.units_per_em() * 0.25f);
    set.variants[v] = std::move(metrics);
  }
  set.cap_ratio = 0.7f;
  return set;
}

float text_width(const FontSet& fonts, std::string_view text, float size, bool bold, bool italic) {
  const FontMetrics& m = fonts.variants[variant_index(bold, italic)];
  const float missing = m.units_per_em() * 0.5f;
  float sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_utf8(text, i);
    sum += m.covers(c) ? m.advance(c) : missing;
  }
  // Font units become points here: 1500 units at 1000 per em and size 12 give 18.
  return size * (sum / m.units_per_em());
}

std::string sanitize_for_font(const FontSet& fonts, std::string_view text, bool bold, bool italic) {
  const FontMetrics& m = fonts.variants[variant_index(bold, italic)];
  // Composed first, so that a letter typed as a base and a combining mark
  // finds its precomposed form in the font.
  std::string composed;
  // `composed` is declared outside this branch because `text` goes on viewing it through the loop
  // below.
  if (!is_nfc(text)) {
    composed = to_nfc(text);
    text = composed;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_utf8(text, i);
    // Tested before coverage, so that line feeds and other white space become plain spaces even
    // where the font covers them; the layout cuts words at ' ' alone.
    if (is_white_space(c)) {
      out += ' ';
    } else if (m.covers(c)) {
      append_utf8(out, c);
    } else if (char32_t s = substitute_of(c); s && m.covers(s)) {
      append_utf8(out, s);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace kestrelon::pdf
