#include "pdf_export/block_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrelon::pdf {
namespace {

Block block_of(BlockStyle style, std::vector<Span> spans) {
  Block b;
  b.style = style;
  b.spans = std::move(spans);
  return b;
}

// Blocks come out as they went in, whatever their flags, their text and
// the chunks they were packed into.
TEST(BlockQueue, BlocksComeOutAsTheyWentIn) {
  std::vector<Block> blocks;
  blocks.push_back(block_of(BlockStyle::Separator, {}));  // no spans
  blocks.push_back(block_of(BlockStyle::Body, {Span{"", true, false}, Span{std::string("a\0b", 3), false, true}}));
  for (int flags = 0; flags < 32; ++flags) {
    Block b = block_of(static_cast<BlockStyle>(flags % 10),
                       {Span{"Era uma vez " + std::to_string(flags), (flags & 1) != 0, (flags & 2) != 0}});
    b.page_break_before = flags & 1;
    b.indent = flags & 2;
    b.drop_cap = flags & 4;
    b.small_caps = flags & 8;
    b.bare = flags & 16;
    blocks.push_back(std::move(b));
  }
  // A block larger than a chunk, and enough ordinary ones to fill several.
  blocks.push_back(block_of(BlockStyle::Quote, {Span{std::string(700 * 1024, 'x'), true, true}}));
  for (int i = 0; i < 3000; ++i)
    blocks.push_back(block_of(BlockStyle::Body, {Span{std::string(100 + i % 50, 'a' + i % 26)}, Span{"ç", true}}));
  blocks.push_back(block_of(BlockStyle::Heading1, {Span{"fim"}}));

  BlockQueue queue;
  std::size_t text = 0;
  for (const Block& b : blocks) {
    queue.push(b);
    for (const Span& s : b.spans) text += s.text.size();
  }
  EXPECT_EQ(queue.size(), blocks.size());
  EXPECT_EQ(queue.text_size(), text);
  EXPECT_EQ(queue.drain(), blocks);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.text_size(), 0u);
  EXPECT_FALSE(queue.pop().has_value());
}

// Pushing after taking out, down to empty and past it, keeps the order;
// clear() empties the queue for a fresh start.
TEST(BlockQueue, PushesAfterPopsKeepTheOrder) {
  BlockQueue queue;
  auto numbered = [](int i) { return block_of(BlockStyle::Body, {Span{std::string(5000, 'n') + std::to_string(i)}}); };
  int next_in = 0, next_out = 0;
  for (int round = 0; round < 200; ++round) {
    for (int k = 0; k < 3; ++k) queue.push(numbered(next_in++));
    for (int k = 0; k < (round % 2 ? 4 : 1) && !queue.empty(); ++k) {
      std::optional<Block> b = queue.pop();
      ASSERT_TRUE(b.has_value());
      EXPECT_EQ(*b, numbered(next_out++));
    }
  }
  EXPECT_EQ(queue.size(), static_cast<std::size_t>(next_in - next_out));
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.text_size(), 0u);
  queue.push(numbered(7));
  EXPECT_EQ(queue.pop(), numbered(7));
}

}  // namespace
}  // namespace kestrelon::pdf
