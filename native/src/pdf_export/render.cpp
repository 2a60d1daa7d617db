/*
 * Turns one laid-out page into a flat list of PDF text operations inside a single begin and end
 * pair. Body lines go first, then drop capitals, then the page number and running head. Layout
 * positions run down from the top of the text area and are turned here into PDF points that run up
 * from the foot of the page. Font, word spacing and visibility stay in force until changed, so
 * each piece sets what it needs before showing its text.
 */
#include "pdf_export/render.hpp"

#include <algorithm>
#include <string>

#include "pdf_export/unicode.hpp"

namespace kestrelon::pdf {

namespace {
constexpr float kFolioScale = 0.8f;  // page number and running head, of sizePt

// A running head wider than the text area, cut after its last whole word that
// fits with an ellipsis (or, without one, its last letter that does), so that
// it stays between the margins.
std::string fitted_head(const FontSet& fonts, std::string head, float size, float width) {
  if (text_width(fonts, head, size, false, true) <= width) return head;
  const std::string_view ellipsis = "\u2026";
  // The ellipsis takes its share first: with a width of 100 and an ellipsis of 10, the prefix may
  // fill 90.
  const float room = width - text_width(fonts, ellipsis, size, false, true);
  std::size_t fits = 0;      // bytes of the longest prefix that fits
  std::size_t word_end = 0;  // and of the longest one that ends a word
  float x = 0;
  for (std::size_t i = 0; i < head.size();) {
    std::size_t next = i;
    next_utf8(head, next);
    // Only the first space after a word counts, so no space is left before the ellipsis. The test
    // comes before the width check because the text up to here already fits, even if the space
    // does not.
    if (head[i] == ' ' && i > 0 && head[i - 1] != ' ') word_end = i;
    x += text_width(fonts, std::string_view(head).substr(i, next - i), size, false, true);
    if (x > room) break;
    fits = next;
    i = next;
  }
  // When not even the first word fits, the cut falls between whole UTF-8 characters; when no
  // character fits, the ellipsis stands alone.
  head.resize(word_end > 0 ? word_end : fits);
  return head += ellipsis;
}
}  // namespace

PdfPage page_operations(LayoutPage page, std::size_t index, const PdfSpec& spec, const FontSet& fonts, float W, float H,
                        float T) {
  const PageSpec& ps = spec.page;
  PdfPage out;
  out.width_mm = ps.width_mm;
  out.height_mm = ps.height_mm;
  auto& ops = out.ops;
  // An estimate: a drop capital's ten are four for the letter and six for its lead. Lines of
  // several runs may exceed their five, and the vector then grows.
  ops.reserve(2 + page.lines.size() * 5 + page.texts.size() * 10 + 8);

  // Index 0 is page 1, with its inner margin on the left; odd indexes swap the two.
  const float L = (index % 2 == 0 ? ps.margin_inner_mm : ps.margin_outer_mm) * kPointsPerMm;
  const float A = W - (ps.margin_inner_mm + ps.margin_outer_mm) * kPointsPerMm;
  const StandardFont regular = standard_font(spec.family, false, false);

  ops.push_back(TextOp::begin_text());
  for (LayoutLine& line : page.lines) {
    const float slack = line.available_width - line.natural_width;
    const float offset = line.align == TextAlign::Center ? std::max(slack, 0.0f) * 0.5f : 0.0f;
    const float x = (line.x + L) + offset;
    // The baseline lies one font size below the line's top: H 842, T 72, y 24 and size 10 give
    // 736.
    const float y = ((H - T) - line.y) - line.size;
    if (!line.lead.empty() && !line.runs.empty()) {
      // Read, not painted, and ending where the line begins: the word reads whole.
      const LineRun& first = line.runs.front();
      const float w = text_width(fonts, line.lead, line.size, first.bold, first.italic);
      ops.push_back(TextOp::set_matrix(x - w, y));
      // Clears the spacing a justified line may have left, which would widen a lead such as "E "
      // past x.
      ops.push_back(TextOp::set_word_spacing(0));
      ops.push_back(TextOp::set_font(standard_font(spec.family, first.bold, first.italic), line.size));
      ops.push_back(TextOp::set_invisible(true));
      ops.push_back(TextOp::show_text(std::move(line.lead)));
      ops.push_back(TextOp::set_invisible(false));
    }
    ops.push_back(TextOp::set_matrix(x, y));
    std::size_t spaces = 0;
    for (const LineRun& run : line.runs)
      spaces += static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), ' '));
    // A slack of 12 over 3 spaces adds 4 to each; requiring a space also prevents a division by
    // zero.
    const bool justified = line.align == TextAlign::Justify && !line.is_last && spaces > 0 && slack > 0;
    ops.push_back(TextOp::set_word_spacing(justified ? slack / static_cast<float>(spaces) : 0.0f));
    for (LineRun& run : line.runs) {
      ops.push_back(TextOp::set_font(standard_font(spec.family, run.bold, run.italic), line.size,
                                     run.small_capitals ? FontReading::LowerCase : FontReading::AsShown));
      ops.push_back(TextOp::show_text(std::move(run.text)));
    }
  }
  // The drop capitals, read as spaces: their letters are read in their lines' leads.
  for (PlacedText& text : page.texts) {
    // Unlike a line's y, this one is already the baseline, so no size is subtracted.
    ops.push_back(TextOp::set_matrix(text.x + L, (H - T) - text.y));
    ops.push_back(TextOp::set_word_spacing(0));
    ops.push_back(TextOp::set_font(regular, text.size, FontReading::Space));
    ops.push_back(TextOp::show_text(std::move(text.text)));
  }
  if (!page.bare) {
    const float s = spec.size_pt * kFolioScale;
    if (spec.page_numbers) {
      std::string number = std::to_string(index + 1);
      const float w = text_width(fonts, number, s, false, false);
      ops.push_back(TextOp::set_matrix(((A - w) * 0.5f) + L, (ps.margin_bottom_mm * kPointsPerMm) * 0.5f));
      ops.push_back(TextOp::set_word_spacing(0));
      ops.push_back(TextOp::set_font(regular, s));
      ops.push_back(TextOp::show_text(std::move(number)));
    }
    if (!spec.running_head.empty() && !page.opens_chapter) {
      // Sanitised before fitting, so that the text measured is the text shown.
      std::string head = fitted_head(fonts, sanitize_for_font(fonts, spec.running_head, false, true), s, A);
      const float w = text_width(fonts, head, s, false, true);
      ops.push_back(TextOp::set_matrix(L + (A - w) * 0.5f, (H - T * 0.5f) - s));
      ops.push_back(TextOp::set_word_spacing(0));
      ops.push_back(TextOp::set_font(standard_font(spec.family, false, true), s));
      ops.push_back(TextOp::show_text(std::move(head)));
    }
  }
  ops.push_back(TextOp::end_text());
  return out;
}

}  // namespace kestrelon::pdf
