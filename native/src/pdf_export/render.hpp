#pragma once
// Drawing one laid-out page as PDF text operations.
#include "pdf_export/layout.hpp"
#include "pdf_export/pdf_writer.hpp"

namespace kestrelon::pdf {

// W, H: page width and height in points; T: top margin in points.
PdfPage page_operations(LayoutPage page, std::size_t index, const PdfSpec& spec, const FontSet& fonts, float W, float H,
                        float T);

}  // namespace kestrelon::pdf
