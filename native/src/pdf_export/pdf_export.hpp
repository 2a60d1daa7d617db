#pragma once
// Typesetting of a book into a PDF in the standard PDF fonts.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/errors.hpp"
#include "pdf_export/block_queue.hpp"
#include "pdf_export/book.hpp"

namespace kestrelon::pdf {

// Reads the value under `spec`; throws ReadError with the reader's message.
PdfSpec parse_pdf_spec(const nlohmann::json& value);

// A book whose blocks wait in a queue: the settings (`blocks` left empty)
// and the blocks.
struct QueuedBook {
  PdfSpec settings;
  BlockQueue blocks;
};
// The `spec` of the JSON text of a call's arguments, read as parse_pdf_spec
// reads it, but each block as soon as it is parsed, into the queue: no tree
// of the whole book is built. Nothing whenever the call would be refused (no
// JSON object, no `spec`, or a reader's failure): the tree and parse_pdf_spec
// then give the refusal's words.
std::optional<QueuedBook> read_book_from_arguments(std::string_view arguments_json);

// Typesets the book; throws CommandError with the error text. The other
// forms give the blocks' memory back as the blocks are set; all give the
// same bytes for the same book.
Bytes build_pdf(const PdfSpec& spec);
Bytes build_pdf(PdfSpec&& spec);
Bytes build_pdf(QueuedBook&& book);

// Error texts of build_pdf.
inline constexpr const char* kErrorNoPageSize = "página sem dimensão";
inline constexpr const char* kErrorBadPageNumber = "página com medidas inválidas";
inline constexpr const char* kErrorPageTooLarge = "página grande demais";
inline constexpr const char* kErrorBadTypeSize = "tamanho de fonte inválido";
inline constexpr const char* kErrorBadLineHeight = "entrelinha inválida";
inline constexpr const char* kErrorNumberOutOfRange = "medida fora do alcance do PDF";

}  // namespace kestrelon::pdf
