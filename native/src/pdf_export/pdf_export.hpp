#pragma once
// Typesetting of a book into a PDF in the standard PDF fonts.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::pdf {

// The numbers index the style table and the standard-font table.
enum class BlockStyle : std::uint8_t {
  Title,
  Subtitle,
  Author,
  Heading1,
  Heading2,
  Heading3,
  Body,
  Quote,
  ListItem,
  Separator,
};

enum class FontFamily : std::uint8_t { Serif, Sans, Mono };

// Page size and margins in millimetres.
struct PageSpec {
  float width_mm = 0;
  float height_mm = 0;
  float margin_top_mm = 0;
  float margin_bottom_mm = 0;
  float margin_inner_mm = 0;  // binding side
  float margin_outer_mm = 0;
  bool operator==(const PageSpec&) const = default;
};

struct Span {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool operator==(const Span&) const = default;
};

struct Block {
  BlockStyle style = BlockStyle::Body;
  std::vector<Span> spans;
  bool page_break_before = false;
  bool indent = false;
  bool drop_cap = false;
  bool small_caps = false;
  bool bare = false;  // pages holding only bare lines carry no page number or running head
  bool operator==(const Block&) const = default;
};

struct PdfSpec {
  std::string title;
  std::string author;
  PageSpec page;
  FontFamily family = FontFamily::Serif;
  float size_pt = 0;
  float line_height = 0;
  std::string running_head;
  bool page_numbers = false;
  std::vector<Block> blocks;
  bool operator==(const PdfSpec&) const = default;
};

// Reads the value under `spec`; throws ReadError with the reader's message.
PdfSpec parse_pdf_spec(const nlohmann::json& value);
// The `spec` of the JSON text of a call's arguments, read as parse_pdf_spec
// reads it, but each block as soon as it is parsed: no tree of the whole book
// is built. Nothing whenever the call would be refused (no JSON object, no
// `spec`, or a reader's failure): the tree and parse_pdf_spec then give the
// refusal's words.
std::optional<PdfSpec> read_spec_from_arguments(std::string_view arguments_json);
// Typesets the book; throws CommandError with the error text. The second
// form gives each block's memory back as soon as the block is set.
Bytes build_pdf(const PdfSpec& spec);
Bytes build_pdf(PdfSpec&& spec);

// Error texts of build_pdf.
inline constexpr const char* kErrorNoPageSize = "página sem dimensão";
inline constexpr const char* kErrorBadPageNumber = "página com medidas inválidas";
inline constexpr const char* kErrorPageTooLarge = "página grande demais";
inline constexpr const char* kErrorBadTypeSize = "tamanho de fonte inválido";
inline constexpr const char* kErrorBadLineHeight = "entrelinha inválida";
inline constexpr const char* kErrorNumberOutOfRange = "medida fora do alcance do PDF";

}  // namespace kestrelon::pdf
