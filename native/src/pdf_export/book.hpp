#pragma once
// The book that build_pdf typesets: its settings and its blocks of spans.
#include <cstdint>
#include <string>
#include <vector>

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
  std::string language;  // the book's language tag, such as "pt-BR"; none when empty (read from the object form only)
  bool operator==(const PdfSpec&) const = default;
};

}  // namespace kestrelon::pdf
