#include "pdf_export/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pdf_export/unicode.hpp"

namespace kestrelon::pdf {

namespace {

constexpr std::array<StyleTypography, 10> kStyles = {{
    // italic, bold, align, spaceBeforeAtTop, leftIndent, spaceAfter, spaceBefore, sizeFactor
    {false, true, TextAlign::Center, 3.0f, 0.0f, 0.35f, 0.6f, 2.1f},   // title
    {true, false, TextAlign::Center, 0.0f, 0.0f, 0.8f, 0.0f, 1.25f},   // subtitle
    {false, false, TextAlign::Center, 0.0f, 0.0f, 0.3f, 0.4f, 1.05f},  // author
    {false, true, TextAlign::Center, 1.6f, 0.0f, 0.9f, 0.5f, 1.7f},    // heading1
    {false, true, TextAlign::Left, 0.0f, 0.0f, 0.35f, 0.9f, 1.25f},    // heading2
    {false, true, TextAlign::Left, 0.0f, 0.0f, 0.25f, 0.7f, 1.08f},    // heading3
    {false, false, TextAlign::Justify, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},  // body
    {true, false, TextAlign::Left, 0.0f, 2.0f, 0.4f, 0.4f, 0.95f},     // quote
    {false, false, TextAlign::Left, 0.0f, 1.5f, 0.15f, 0.0f, 1.0f},    // listItem
    {false, false, TextAlign::Center, 0.0f, 0.0f, 0.9f, 0.9f, 1.0f},   // separator
}};

constexpr float kFirstLineIndent = 1.2f;
constexpr float kSmallCapsScale = 0.92f;
constexpr float kDropCapGap = 0.12f;
constexpr int kDropCapLines = 3;

// One piece of a word in one variant. A word that runs across a span boundary
// (no white space there, as in an italic word followed by a comma) is made of
// several pieces; all but its first are `glued`: no space before them and no
// line break.
struct Piece {
  std::size_t begin, end;  // in the block's text
  float width;
  float space_width;  // of a space in the piece's variant
  bool bold;
  bool italic;
  bool glued;
  float size;             // the size it is measured at
  int breaks_before = 0;  // line feeds before it: it starts a line, after an empty line for each feed but the first
};

struct BlockWords {
  std::string text;  // the cleaned spans, one after another
  std::vector<Piece> pieces;
  // The byte ranges of `text`, in order, that hold small capitals standing
  // for lower-case letters.
  std::vector<std::pair<std::size_t, std::size_t>> small_capitals;
  int pending_breaks = 0;  // line feeds met since the last piece
  std::string_view of(const Piece& p) const { return std::string_view(text).substr(p.begin, p.end - p.begin); }
  // The end of the word that starts at piece k.
  std::size_t word_end(std::size_t k) const {
    do ++k;
    while (k < pieces.size() && pieces[k].glued);
    return k;
  }
};

std::size_t count_spaces(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

// Cleans a text of a span in its variant and cuts it into pieces at white
// space. `at_break` says whether white space stands before the text (the
// block's start, or a text that ended in white space); it is updated.
void split_text(const FontSet& fonts, std::string_view text, bool bold, bool italic, float em, BlockWords& words,
                bool& at_break) {
  const std::size_t base = words.text.size();
  words.text += sanitize_for_font(fonts, text, bold, italic);  // all white space is a space now
  const std::string_view clean = std::string_view(words.text).substr(base);
  if (clean.empty()) return;
  const float space_width = text_width(fonts, " ", em, bold, italic);
  std::size_t i = 0;
  while (i < clean.size()) {
    while (i < clean.size() && clean[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < clean.size() && clean[i] != ' ') ++i;
    if (i == start) break;
    const bool glued = start == 0 && !at_break && !words.pieces.empty();
    const float width = text_width(fonts, clean.substr(start, i - start), em, bold, italic);
    words.pieces.push_back(
        Piece{base + start, base + i, width, space_width, bold, italic, glued, em, words.pending_breaks});
    words.pending_breaks = 0;
  }
  at_break = clean.back() == ' ';
}

// A span's text, whose line feeds are line breaks (a line break in the
// chapter, a line of a dedication): the word after one starts a new line.
// Line feeds before the block's first word or after its last one add nothing.
void split_span(const FontSet& fonts, const Span& span, const StyleTypography& style, float em, BlockWords& words,
                bool& at_break) {
  const bool bold = style.bold || span.bold;
  const bool italic = style.italic || span.italic;
  const std::string_view text = span.text;
  for (std::size_t from = 0;;) {
    const std::size_t feed = text.find('\n', from);
    split_text(fonts, text.substr(from, feed == std::string_view::npos ? std::string_view::npos : feed - from), bold,
               italic, em, words, at_break);
    if (feed == std::string_view::npos) break;
    if (!words.pieces.empty()) ++words.pending_breaks;
    at_break = true;
    from = feed + 1;
  }
}

// Cuts the word made of the pieces [k, end) after its last character that
// fits in `room`, and at least after its first: what follows becomes a word of
// its own (the caller starts a line with it). False when there is nothing to
// cut, a word of one character.
bool cut_word(const FontSet& fonts, BlockWords& words, std::size_t k, std::size_t end, float room) {
  std::vector<Piece>& pieces = words.pieces;
  float x = 0;
  for (std::size_t g = k; g < end; ++g) {
    const Piece p = pieces[g];
    if (x + p.width <= room) {
      x += p.width;
      continue;
    }
    const std::string_view t = words.of(p);
    std::size_t cut = 0;
    while (cut < t.size()) {
      std::size_t next = cut;
      next_utf8(t, next);
      const float w = text_width(fonts, t.substr(cut, next - cut), p.size, p.bold, p.italic);
      if (x + w > room && !(g == k && cut == 0)) break;
      x += w;
      cut = next;
    }
    if (cut == 0) {  // the piece starts the rest
      pieces[g].glued = false;
      return true;
    }
    if (cut == t.size()) {  // the first character alone is too wide
      if (g + 1 == end) return false;
      pieces[g + 1].glued = false;
      return true;
    }
    Piece rest = p;
    rest.begin = p.begin + cut;
    rest.glued = false;
    rest.breaks_before = 0;
    rest.width = text_width(fonts, words.of(rest), p.size, p.bold, p.italic);
    Piece& head = pieces[g];
    head.end = p.begin + cut;
    head.width = text_width(fonts, words.of(head), p.size, p.bold, p.italic);
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(g + 1), rest);
    return true;
  }
  return false;
}

LayoutLine make_line(const FontSet& fonts, const BlockWords& words, std::size_t begin, std::size_t end) {
  LayoutLine line;
  auto run_for = [&](bool bold, bool italic, bool small_capitals) -> LineRun& {
    if (line.runs.empty() || line.runs.back().bold != bold || line.runs.back().italic != italic ||
        line.runs.back().small_capitals != small_capitals)
      line.runs.push_back(LineRun{{}, 0.0f, bold, italic, small_capitals});
    return line.runs.back();
  };
  const auto& ranges = words.small_capitals;
  for (std::size_t k = begin; k < end; ++k) {
    const Piece& p = words.pieces[k];
    const bool spaced = k > begin && !p.glued;
    const float space_before = spaced ? p.space_width : 0.0f;
    line.natural_width += p.width + space_before;
    // The first range of small capitals that ends inside the piece or after it.
    auto capitals =
        std::partition_point(ranges.begin(), ranges.end(), [&](const auto& r) { return r.second <= p.begin; });
    if (capitals == ranges.end() || capitals->first >= p.end) {  // as written throughout
      LineRun& run = run_for(p.bold, p.italic, false);
      if (spaced) run.text += ' ';
      run.text += words.of(p);
      run.width += space_before + p.width;
      continue;
    }
    // The piece changes between small capitals and the letters as written.
    for (std::size_t at = p.begin; at < p.end;) {
      while (capitals != ranges.end() && capitals->second <= at) ++capitals;
      const bool in_capitals = capitals != ranges.end() && capitals->first <= at;
      std::size_t to = p.end;
      if (capitals != ranges.end()) to = std::min(to, in_capitals ? capitals->second : capitals->first);
      const std::string_view part = std::string_view(words.text).substr(at, to - at);
      LineRun& run = run_for(p.bold, p.italic, in_capitals);
      if (spaced && at == p.begin) {
        run.text += ' ';
        run.width += space_before;
      }
      run.text += part;
      run.width += text_width(fonts, part, p.size, p.bold, p.italic);
      at = to;
    }
  }
  return line;
}

}  // namespace

const StyleTypography& style_typography(BlockStyle style) { return kStyles[static_cast<std::size_t>(style)]; }

TextArea text_area(const PageSpec& page) {
  return TextArea{(page.width_mm - page.margin_inner_mm - page.margin_outer_mm) * kPointsPerMm,
                  (page.height_mm - page.margin_top_mm - page.margin_bottom_mm) * kPointsPerMm};
}

BlockLayout layout_block(const Block& block, const PdfSpec& spec, const FontSet& fonts, float area_width) {
  const StyleTypography& style = style_typography(block.style);
  BlockLayout out;
  const float em = spec.size_pt * style.size_factor;
  out.em = em;
  out.line_advance = spec.line_height * em;
  out.space_before_at_top = style.space_before_at_top * em;
  out.space_before = style.space_before * em;
  out.space_after = style.space_after * em;
  const float first_indent = block.indent ? kFirstLineIndent * em : 0.0f;
  const float left_indent = style.left_indent * em;
  const float first_line_size = block.small_caps ? kSmallCapsScale * em : em;

  BlockWords words;
  std::size_t text_size = 0;
  for (const Span& span : block.spans) text_size += span.text.size();
  words.text.reserve(text_size + text_size / 8);
  {
    // At most one piece per space, plus one per span.
    std::size_t spaces = 0;
    for (const Span& span : block.spans) spaces += count_spaces(span.text);
    words.pieces.reserve(std::min(spaces + block.spans.size(), text_size / 2 + 1));
  }
  bool at_break = true;
  for (const Span& span : block.spans) split_span(fonts, span, style, em, words, at_break);
  std::vector<Piece>& pieces = words.pieces;
  if (pieces.empty()) return out;

  float cap_shift = 0;
  std::string lead;
  // A block whose only word is a single letter keeps it as text: taking it for
  // a drop cap would leave no line to place the letter with.
  std::size_t first_len = 0;
  next_utf8(words.of(pieces[0]), first_len);
  const bool drop_cap = block.drop_cap && !(pieces.size() == 1 && first_len == pieces[0].end - pieces[0].begin);
  if (drop_cap) {
    Piece& first = pieces[0];
    std::string letter(words.of(first).substr(0, first_len));
    lead = letter;
    first.begin += first_len;
    if (first.begin == first.end) {
      const bool word_goes_on = pieces[1].glued;
      pieces.erase(pieces.begin());
      pieces[0].glued = false;  // what followed the letter starts the word now
      if (!word_goes_on) lead += ' ';
    } else {
      first.width = text_width(fonts, words.of(first), em, first.bold, first.italic);
    }
    const float letter_size = (em * fonts.cap_ratio + 2.0f * out.line_advance) / fonts.cap_ratio;
    const float letter_width = text_width(fonts, letter, letter_size, false, false);
    cap_shift = letter_width + kDropCapGap * em;
    out.drop_cap = PlacedText{std::move(letter), letter_size, left_indent, 2.0f * out.line_advance + em};
  }

  if (block.small_caps) {
    // Lower-case letters become capitals at the smaller size; capitals and
    // letters without a capital that reads back as them stay as written.
    const float size = kSmallCapsScale * em;
    std::size_t k = 0;
    for (int word = 0; word < 3 && k < pieces.size(); ++word) {
      for (const std::size_t end = words.word_end(k); k < end; ++k) {
        Piece& p = pieces[k];
        const std::size_t begin = words.text.size();
        const std::string_view written = words.of(p);
        std::string set;
        set.reserve(written.size());
        const FontMetrics& metrics = fonts.variants[variant_index(p.bold, p.italic)];
        for (std::size_t i = 0; i < written.size();) {
          const std::size_t at = i;
          const char32_t c = next_utf8(written, i);
          const char32_t capital = small_capital(c);
          if (capital != 0 && metrics.covers(capital)) {
            const std::size_t from = begin + set.size();
            append_utf8(set, capital);
            auto& ranges = words.small_capitals;
            if (!ranges.empty() && ranges.back().second == from)
              ranges.back().second = begin + set.size();
            else
              ranges.emplace_back(from, begin + set.size());
          } else {
            set += written.substr(at, i - at);
          }
        }
        words.text += set;
        p.begin = begin;
        p.end = words.text.size();
        p.width = text_width(fonts, set, size, p.bold, p.italic);
        p.size = size;
      }
    }
  }

  const float full_width = area_width - left_indent;
  const float capped_width = full_width - cap_shift;
  auto break_width = [&](std::size_t line) { return drop_cap && line < kDropCapLines ? capped_width : full_width; };

  // Greedy breaking, a whole word at a time: no line starts inside a word,
  // except a word wider than a whole line, which is cut where the line ends
  // (a long address), so that none of it runs off the page.
  std::vector<std::size_t> starts;
  starts.reserve(text_size / 48 + 1);
  starts.push_back(0);
  float x = first_indent;
  bool line_has_word = false;
  bool cut_before = false;   // the word before was cut: this one, its rest, starts a line
  std::vector<bool> broken;  // by line: it ends at a line break
  auto word_width = [&](std::size_t k, std::size_t end) {
    float width = pieces[k].width;
    for (std::size_t g = k + 1; g < end; ++g) width += pieces[g].width;
    return width;
  };
  for (std::size_t k = 0; k < pieces.size();) {
    std::size_t end = words.word_end(k);
    float width = word_width(k, end);
    const float space_width = pieces[k].space_width;
    if (line_has_word && pieces[k].breaks_before > 0) {
      // A line break: the line ends here, and each further one leaves an empty line.
      broken.resize(starts.size(), false);
      broken.back() = true;
      for (int b = 0; b < pieces[k].breaks_before; ++b) starts.push_back(k);
      x = 0;
      line_has_word = false;
    } else if (line_has_word && (cut_before || x + space_width + width > break_width(starts.size() - 1))) {
      starts.push_back(k);
      x = 0;
      line_has_word = false;
    }
    cut_before = false;
    if (line_has_word) {
      x += space_width + width;
    } else {
      // (A line with no room at all, inside margins wider than the page, is not cut into letters.)
      const float room = break_width(starts.size() - 1) - x;
      if (width > room && room > 0 && cut_word(fonts, words, k, end, room)) {
        end = words.word_end(k);
        width = word_width(k, end);
        cut_before = true;
      }
      x += width;
      line_has_word = true;
    }
    k = end;
  }

  const std::size_t n = starts.size();
  out.lines.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    LayoutLine line = make_line(fonts, words, starts[i], i + 1 < n ? starts[i + 1] : pieces.size());
    line.x = left_indent + (i == 0 ? first_indent : 0.0f) + (drop_cap && i < kDropCapLines ? cap_shift : 0.0f);
    line.available_width = area_width - line.x;
    line.size = i == 0 ? first_line_size : em;
    // A line that a line break ends is set like a block's last line: not justified.
    line.is_last = i == n - 1 || (i < broken.size() && broken[i]);
    line.align = style.align;
    if (i == 0) line.lead = std::move(lead);
    out.lines.push_back(std::move(line));
  }
  return out;
}

Paginator::Paginator(const PdfSpec& spec, const FontSet& fonts, TextArea area, PageSink sink)
    : spec_(spec), fonts_(fonts), area_(area), sink_(std::move(sink)) {}

void Paginator::new_page() {
  sink_(std::move(page_), index_);
  page_ = LayoutPage{};
  ++index_;
  y_ = 0;
}

void Paginator::finish() { sink_(std::move(page_), index_); }

void Paginator::add(const Block& block) {
  if (block.page_break_before && !page_.lines.empty()) new_page();
  BlockLayout layout = layout_block(block, spec_, fonts_, area_.width);
  y_ += y_ > 0 ? layout.space_before : layout.space_before_at_top;
  if (layout.lines.empty()) {
    y_ += layout.space_after;
    return;
  }

  const std::size_t n = layout.lines.size();
  const float advance = layout.line_advance;
  const float room = (area_.height - y_) / advance;
  std::uint64_t k;
  if (std::isnan(room) || room < 0) {
    k = 0;
  } else if (room >= 1.8e19f) {
    k = std::numeric_limits<std::uint64_t>::max();
  } else {
    k = static_cast<std::uint64_t>(std::floor(room));
  }
  const bool move = (n == 1 && k == 0) || (n == 2 && k < 2) || (n >= 3 && k < 2) || (n >= 3 && k == n - 1) ||
                    // the dropped letter takes three lines whatever the block's length
                    (layout.drop_cap && k < kDropCapLines);
  if (move && !page_.lines.empty()) new_page();

  const bool heading1 = block.style == BlockStyle::Heading1;
  // Room for the block's lines, growing the page's list by at least its own
  // length: room for exactly these lines would copy every line on the page
  // for every block, which on a page of thousands of lines (type set tiny)
  // costs the square of their number.
  const std::size_t wanted = page_.lines.size() + std::min<std::size_t>(n, 64);
  if (wanted > page_.lines.capacity()) page_.lines.reserve(std::max(wanted, 2 * page_.lines.capacity()));
  std::size_t first_page = 0;
  float first_top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (y_ + advance > area_.height && !page_.lines.empty()) new_page();
    LayoutLine& line = layout.lines[i];
    if (i == 0) {
      first_page = index_;
      first_top = y_;
      if (layout.drop_cap) {
        PlacedText letter = std::move(*layout.drop_cap);
        letter.y = y_ + letter.y;
        page_.texts.push_back(std::move(letter));
      }
    }
    line.y = y_;
    y_ += advance;
    page_.bare = page_.bare && block.bare;
    if (heading1 && page_.lines.empty()) page_.opens_chapter = true;
    page_.lines.push_back(std::move(line));
  }
  // The next block starts below a dropped letter that reaches past the
  // block's own lines.
  if (layout.drop_cap && n < kDropCapLines && index_ == first_page) {
    const float letter_bottom = first_top + static_cast<float>(kDropCapLines) * advance;
    if (y_ < letter_bottom) y_ = letter_bottom;
  }
  y_ += layout.space_after;
}

std::vector<LayoutPage> layout_pages(const PdfSpec& spec, const FontSet& fonts, TextArea area) {
  std::vector<LayoutPage> pages;
  Paginator paginator(spec, fonts, area, [&](LayoutPage&& page, std::size_t) { pages.push_back(std::move(page)); });
  for (const Block& block : spec.blocks) paginator.add(block);
  paginator.finish();
  return pages;
}

}  // namespace kestrelon::pdf
