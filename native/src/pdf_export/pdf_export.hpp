#pragma once
#include <nlohmann/json.hpp>

#include "common/errors.hpp"

namespace kestrelon::pdf {

struct PdfSpec {};

// Reads the value under `spec`; throws ReadError with the reader's message.
PdfSpec parse_pdf_spec(const nlohmann::json& value);
// Typesets the book; throws CommandError with the error text.
Bytes build_pdf(const PdfSpec& spec);

}  // namespace kestrelon::pdf
