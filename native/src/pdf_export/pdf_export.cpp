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

Bytes build_pdf(const PdfSpec& spec) {
  check_spec(spec);
  const FontSet fonts = load_font_metrics(spec.family);
  const TextArea area = text_area(spec.page);
  std::vector<LayoutPage> pages = layout_pages(spec, fonts, area);

  const float W = spec.page.width_mm * kPointsPerMm;
  const float H = spec.page.height_mm * kPointsPerMm;
  const float T = spec.page.margin_top_mm * kPointsPerMm;
  PdfDocument doc;
  doc.title = spec.title;
  doc.author = spec.author;
  doc.pages.reserve(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p)
    doc.pages.push_back(page_operations(std::move(pages[p]), p, spec, fonts, W, H, T));
  pages.clear();
  try {
    return write_pdf(doc);
  } catch (const NumberOutOfRange&) {
    throw CommandError(kErrorNumberOutOfRange);
  }
}

}  // namespace kestrelon::pdf
