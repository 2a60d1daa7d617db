#pragma once
// Setting blocks into lines and lines into pages. Lengths are points held as
// 32-bit floats; positions are measured from the top-left corner of the text
// area, y growing downward.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf_export/fonts.hpp"
#include "pdf_export/pdf_export.hpp"

namespace kestrelon::pdf {

inline constexpr float kPointsPerMm = 2.8346457f;

enum class TextAlign : std::uint8_t { Left, Center, Justify };

struct StyleTypography {
  bool italic;
  bool bold;
  TextAlign align;
  float space_before_at_top;  // em
  float left_indent;          // em
  float space_after;          // em
  float space_before;         // em
  float size_factor;          // of sizePt
};
const StyleTypography& style_typography(BlockStyle style);

struct LineRun {
  std::string text;  // words joined by single spaces; a run that does not start the line begins with a space
  float width = 0;
  bool bold = false;
  bool italic = false;
  bool small_capitals = false;  // capitals that stand for the lower-case letters the author wrote
};

struct LayoutLine {
  std::vector<LineRun> runs;
  float natural_width = 0;
  float x = 0;
  float available_width = 0;
  float size = 0;
  bool is_last = false;
  TextAlign align = TextAlign::Left;
  float y = 0;  // top of the line; the baseline lies `size` below
  // Text that is read, not painted, just before the line: the letter that a
  // drop capital took from the line's first word (and a space when the letter
  // was the whole word), so that the word reads whole where it stands.
  std::string lead;
};

struct PlacedText {
  std::string text;
  float size = 0;
  float x = 0;
  float y = 0;  // baseline
};

struct LayoutPage {
  std::vector<LayoutLine> lines;
  std::vector<PlacedText> texts;
  bool bare = true;
  bool opens_chapter = false;
};

struct BlockLayout {
  float em = 0;
  float line_advance = 0;
  float space_before_at_top = 0;
  float space_before = 0;
  float space_after = 0;
  std::vector<LayoutLine> lines;
  std::optional<PlacedText> drop_cap;  // y relative to the first line's top
};

struct TextArea {
  float width = 0;
  float height = 0;
};
TextArea text_area(const PageSpec& page);

BlockLayout layout_block(const Block& block, const PdfSpec& spec, const FontSet& fonts, float area_width);

// Places laid-out blocks on pages, one block at a time. A page is handed to
// the sink, with its index, as soon as the next one starts (nothing is placed
// on a page after that), and the last one by finish(): pages need not be kept.
class Paginator {
 public:
  using PageSink = std::function<void(LayoutPage&& page, std::size_t index)>;
  Paginator(const PdfSpec& spec, const FontSet& fonts, TextArea area, PageSink sink);
  void add(const Block& block);
  void finish();

 private:
  void new_page();

  const PdfSpec& spec_;
  const FontSet& fonts_;
  TextArea area_;
  PageSink sink_;
  LayoutPage page_;  // the current page
  std::size_t index_ = 0;
  float y_ = 0;
};

// Every page of the spec's blocks, in order.
std::vector<LayoutPage> layout_pages(const PdfSpec& spec, const FontSet& fonts, TextArea area);

}  // namespace kestrelon::pdf
