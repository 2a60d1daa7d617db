#include "pdf_export/pdf_export.hpp"

#include <cmath>

#include "pdf_export/fonts.hpp"
#include "pdf_export/layout.hpp"
#include "pdf_export/pdf_writer.hpp"
#include "pdf_export/render.hpp"

namespace kestrelon::pdf {

namespace {

// PDF viewers refuse pages larger than 14,400 units on a side.
constexpr float kMaxPagePoints = 14400.0f;

void check_spec(const PdfSpec& spec) {
  const PageSpec& p = spec.page;
  if (!(p.width_mm > 0) || !(p.height_mm > 0)) throw CommandError(kErrorNoPageSize);
  for (float v : {p.width_mm, p.height_mm, p.margin_top_mm, p.margin_bottom_mm, p.margin_inner_mm, p.margin_outer_mm})
    if (!std::isfinite(v)) throw CommandError(kErrorBadPageNumber);
  if (p.width_mm * kWriterPointsPerMm > kMaxPagePoints || p.height_mm * kWriterPointsPerMm > kMaxPagePoints)
    throw CommandError(kErrorPageTooLarge);
  if (!std::isfinite(spec.size_pt) || !(spec.size_pt > 0)) throw CommandError(kErrorBadTypeSize);
  if (!std::isfinite(spec.line_height) || !(spec.line_height > 0)) throw CommandError(kErrorBadLineHeight);
}

// What to reserve for the PDF of blocks holding `text` bytes: that text plus
// the operators around each line, which take about as much again on a book
// page, and more on narrow pages. Growing past the reserve would copy the
// whole file, with the old and the new copy held at once; reserving too much
// costs only address space, since pages never written are never resident. So
// the guess errs on the large side.
std::size_t expected_pdf_size(std::size_t text, std::size_t blocks) { return 4096 + text * 3 + blocks * 128; }

std::size_t text_size(const std::vector<Block>& blocks) {
  std::size_t text = 0;
  for (const Block& b : blocks)
    for (const Span& s : b.spans) text += s.text.size();
  return text;
}

// Typesets the blocks that `next` hands over one at a time, until it gives
// none, with the settings of `spec` (whose own blocks are not read).
template <class Next>
Bytes typeset(const PdfSpec& spec, std::size_t expected_size, Next&& next) {
  check_spec(spec);
  const FontSet fonts = load_font_metrics(spec.family);
  const TextArea area = text_area(spec.page);
  const float W = spec.page.width_mm * kPointsPerMm;
  const float H = spec.page.height_mm * kPointsPerMm;
  const float T = spec.page.margin_top_mm * kPointsPerMm;
  try {
    PdfWriter writer(spec.title, spec.author, spec.language, expected_size);
    Paginator paginator(spec, fonts, area, [&](LayoutPage&& page, std::size_t index) {
      writer.add_page(page_operations(std::move(page), index, spec, fonts, W, H, T));
    });
    while (const Block* block = next()) paginator.add(*block);
    paginator.finish();
    return writer.finish();
  } catch (const NumberOutOfRange&) {
    throw CommandError(kErrorNumberOutOfRange);
  }
}

}  // namespace

Bytes build_pdf(const PdfSpec& spec) {
  std::size_t i = 0;
  return typeset(spec, expected_pdf_size(text_size(spec.blocks), spec.blocks.size()),
                 [&]() -> const Block* { return i < spec.blocks.size() ? &spec.blocks[i++] : nullptr; });
}

Bytes build_pdf(PdfSpec&& spec) {
  std::vector<Block> blocks = std::move(spec.blocks);
  std::size_t i = 0;
  return typeset(spec, expected_pdf_size(text_size(blocks), blocks.size()), [&]() -> const Block* {
    if (i > 0) blocks[i - 1] = Block{};  // set: its memory goes back
    return i < blocks.size() ? &blocks[i++] : nullptr;
  });
}

Bytes build_pdf(QueuedBook&& book) {
  std::optional<Block> block;
  return typeset(book.settings, expected_pdf_size(book.blocks.text_size(), book.blocks.size()), [&]() -> const Block* {
    block = book.blocks.pop();
    return block ? &*block : nullptr;
  });
}

}  // namespace kestrelon::pdf
