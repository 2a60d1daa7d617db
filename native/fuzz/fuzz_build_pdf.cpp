// build_pdf on the JSON text of a call's arguments: read `spec`, typeset, and
// check that a finished PDF comes out whole.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "pdf_export/pdf_export.hpp"

using namespace kestrelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  const json::Json args = json::parse_arguments(fuzz::text_of(data, size));
  if (args.is_discarded()) return 0;
  const json::Json* value = fuzz::argument(args, "spec", false);
  if (!value) return 0;
  pdf::PdfSpec spec;
  try {
    spec = pdf::parse_pdf_spec(*value);
  } catch (const ReadError&) {
    return 0;
  }
  // Keep single inputs quick: a page of type 0.01 pt high holds millions of
  // lines, which says nothing new.
  if (!(spec.size_pt >= 1 && spec.line_height >= 0.1f)) return 0;
  Bytes pdf;
  try {
    pdf = pdf::build_pdf(spec);
  } catch (const CommandError& e) {
    fuzz::expect(*e.what() != 0, "an error without a text");
    return 0;
  }
  const std::string text(pdf.begin(), pdf.end());
  fuzz::expect(text.rfind("%PDF-1.4\n", 0) == 0, "no PDF header");
  fuzz::expect(text.size() > 6 && text.compare(text.size() - 6, 6, "%%EOF\n") == 0, "no end of file marker");
  fuzz::expect(text.find("/Type /Pages") != std::string::npos, "no page tree");
  return 0;
}
