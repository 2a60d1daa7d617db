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

}  // namespace

namespace {

// What to reserve for the PDF: its text plus the operators around each line,
// which take about as much again on a book page, and more on narrow pages.
// Growing past the reserve would copy the whole file, with the old and the
// new copy held at once; reserving too much costs only address space, since
// pages never written are never resident. So the guess errs on the large side.
std::size_t expected_pdf_size(const std::vector<Block>& blocks) {
  std::size_t text = 0;
  for (const Block& b : blocks)
    for (const Span& s : b.spans) text += s.text.size();
  return 4096 + text * 3 + blocks.size() * 128;
}

// Typesets `blocks` with the settings of `spec` (whose own blocks are not
// read). With `release`, each block is emptied once it is laid out.
Bytes typeset(const PdfSpec& spec, const std::vector<Block>& blocks, std::vector<Block>* release) {
  const FontSet fonts = load_font_metrics(spec.family);
  const TextArea area = text_area(spec.page);
  const float W = spec.page.width_mm * kPointsPerMm;
  const float H = spec.page.height_mm * kPointsPerMm;
  const float T = spec.page.margin_top_mm * kPointsPerMm;
  try {
    PdfWriter writer(spec.title, spec.author, expected_pdf_size(blocks));
    Paginator paginator(spec, fonts, area, [&](LayoutPage&& page, std::size_t index) {
      writer.add_page(page_operations(std::move(page), index, spec, fonts, W, H, T));
    });
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      paginator.add(blocks[i]);
      if (release) (*release)[i] = Block{};
    }
    paginator.finish();
    return writer.finish();
  } catch (const NumberOutOfRange&) {
    throw CommandError(kErrorNumberOutOfRange);
  }
}

}  // namespace

Bytes build_pdf(const PdfSpec& spec) {
  check_spec(spec);
  return typeset(spec, spec.blocks, nullptr);
}

Bytes build_pdf(PdfSpec&& spec) {
  check_spec(spec);
  std::vector<Block> blocks = std::move(spec.blocks);
  return typeset(spec, blocks, &blocks);
}

}  // namespace kestrelon::pdf
