// Reading the `spec` argument of build_pdf.
#include "common/typed_json.hpp"
#include "pdf_export/pdf_export.hpp"

namespace kestrelon::pdf {

using json::field;
using json::Presence;

// The name's place in the list becomes the enum value, so the list must keep the order of
// BlockStyle's declaration; a new style goes at the same place in both.
void read_into(const nlohmann::json& v, BlockStyle& out) {
  out = static_cast<BlockStyle>(json::read_enum(v, {"title", "subtitle", "author", "heading1", "heading2", "heading3",
                                                    "body", "quote", "listItem", "separator"}));
}

void read_into(const nlohmann::json& v, FontFamily& out) {
  out = static_cast<FontFamily>(json::read_enum(v, {"serif", "sans", "mono"}));
}

// No field here is marked Presence::Default, unlike the optional ones in the records below.
void read_into(const nlohmann::json& v, PageSpec& out) {
  json::read_record(v, "PageSpec",
                    {field("widthMm", out.width_mm), field("heightMm", out.height_mm),
                     field("marginTopMm", out.margin_top_mm), field("marginBottomMm", out.margin_bottom_mm),
                     field("marginInnerMm", out.margin_inner_mm), field("marginOuterMm", out.margin_outer_mm)});
}

void read_into(const nlohmann::json& v, Span& out) {
  json::read_record(v, "Span",
                    {field("text", out.text), field("bold", out.bold, Presence::Default),
                     field("italic", out.italic, Presence::Default)});
}

void read_into(const nlohmann::json& v, Block& out) {
  json::read_record(
      v, "Block",
      {field("style", out.style), field("spans", out.spans, Presence::Default),
       field("pageBreakBefore", out.page_break_before, Presence::Default),
       field("indent", out.indent, Presence::Default), field("dropCap", out.drop_cap, Presence::Default),
       field("smallCaps", out.small_caps, Presence::Default), field("bare", out.bare, Presence::Default)});
}

// The order of the fields matters as well as their names, because a record in array form is read
// by position. Blocks, spans, page and enums are read through the overloads above.
void read_into(const nlohmann::json& v, PdfSpec& out) {
  json::read_record(v, "PdfSpec",
                    {field("title", out.title), field("author", out.author, Presence::Default), field("page", out.page),
                     field("family", out.family), field("sizePt", out.size_pt), field("lineHeight", out.line_height),
                     field("runningHead", out.running_head, Presence::Default),
                     field("pageNumbers", out.page_numbers, Presence::Default), field("blocks", out.blocks)});
  // The book's language, a key of the object form only: the record in array
  // form keeps its nine fields.
  if (v.is_object())
    if (const auto it = v.find("language"); it != v.end()) json::read_into(*it, out.language);
}

// Lets a ReadError pass to the caller, where read_book_from_arguments turns it into an empty
// result.
PdfSpec parse_pdf_spec(const nlohmann::json& value) { return json::read_value<PdfSpec>(value); }

// Reads the arguments with each block packed into a queue as it is parsed, so the whole list never
// has to stand in memory as a JSON tree. Malformed JSON, arguments that are not an object, an
// absent spec and a spec that does not read all give nullopt.
std::optional<QueuedBook> read_book_from_arguments(std::string_view arguments_json) {
  BlockQueue blocks;
  // Both callbacks hold the local queue by reference, so it must stay in place until parsing ends
  // and is moved out only afterwards. The first callback drops whatever has been queued so far.
  json::StreamedList list{"spec", "blocks", 8, [&] { blocks.clear(); },
                          [&](nlohmann::json&& element) {
                            // A block that does not read is reported to the parser as false, so
                            // the ReadError does not unwind through it.
                            try {
                              blocks.push(json::read_value<Block>(element));
                              return true;
                            } catch (const ReadError&) {
                              return false;
                            }
                          }};
  const nlohmann::json args = json::parse_arguments_streaming(arguments_json, std::span(&list, 1));
  // A discarded value is how the JSON library marks a failed parse without throwing, so it is
  // tested before any lookup.
  if (args.is_discarded() || !args.is_object()) return std::nullopt;
  const auto it = args.find("spec");
  if (it == args.end()) return std::nullopt;
  try {
    // The blocks' place holds an empty list; the rest reads as in the tree.
    return QueuedBook{parse_pdf_spec(*it), std::move(blocks)};
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

}  // namespace kestrelon::pdf
