#pragma once
// The standard PDF fonts: which font serves each family and variant, their
// advance widths, text measurement and rewriting of text into characters a
// font can show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_export/pdf_export.hpp"
#include "pdf_export/pdf_writer.hpp"

namespace kestrelon::pdf {

// The advance table of one variant: advances in font units for the
// characters U+0000..U+FFFF that the font covers. A font covers a few hundred
// characters in a handful of 256-character pages: only those pages are held.
class FontMetrics {
 public:
  explicit FontMetrics(float units_per_em = 1000);

  float units_per_em() const { return units_per_em_; }
  bool covers(char32_t c) const { return c < kSize && entry(c) >= 0; }
  // The advance in font units; only meaningful where covers(c).
  float advance(char32_t c) const { return entry(c); }
  void set_advance(char32_t c, float advance);
  bool empty() const { return count_ == 0; }

 private:
  static constexpr char32_t kSize = 0x10000;
  static constexpr char32_t kPage = 0x100;
  float entry(char32_t c) const { return advances_[page_of_[c / kPage] * kPage + c % kPage]; }
  float units_per_em_;
  std::array<std::uint16_t, kSize / kPage> page_of_{};  // page 0 has no entries
  std::vector<float> advances_;                         // negative: no entry
  std::size_t count_ = 0;
};

struct FontSet {
  std::array<FontMetrics, 4> variants;  // regular, bold, italic, bold-italic
  float cap_ratio = 0.7f;               // cap height to em, for drop capitals
};

inline int variant_index(bool bold, bool italic) { return (bold ? 1 : 0) + 2 * (italic ? 1 : 0); }

// The standard font of a family for a variant.
StandardFont standard_font(FontFamily family, bool bold, bool italic);

FontSet load_font_metrics(FontFamily family);
// Width in points of `text` set at `size` in the variant.
float text_width(const FontSet& fonts, std::string_view text, float size, bool bold, bool italic);
// The text composed to NFC, then one character out for each character of it:
// itself when the variant covers it, a space for whitespace, a substitute or
// "?" otherwise.
std::string sanitize_for_font(const FontSet& fonts, std::string_view text, bool bold, bool italic);

}  // namespace kestrelon::pdf
