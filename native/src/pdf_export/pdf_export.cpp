#include "pdf_export/pdf_export.hpp"

namespace kestrelon::pdf {
PdfSpec parse_pdf_spec(const nlohmann::json&) { return {}; }
Bytes build_pdf(const PdfSpec&) { throw CommandError("PDF export is not available in this build"); }
}  // namespace kestrelon::pdf
