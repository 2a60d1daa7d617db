/*
 * Packs blocks one after another into page-mapped chunks and rebuilds them in the same order.
 * Pushing writes at the end of the last chunk and popping reads from the start of the first, so
 * the two meet in one chunk when the queue is short. Nothing in the bytes marks their layout: the
 * writing and reading code must handle the same fields in the same order and sizes. The block
 * count and text size are kept in step on both sides.
 */
#include "pdf_export/block_queue.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace kestrelon::pdf {

namespace {

// Small enough that the memory of a book's blocks goes back in many steps,
// large enough that a chunk holds hundreds of paragraphs.
constexpr std::size_t kChunkSize = 256 * 1024;

// A block is packed as its style, its flags and its number of spans, then
// each span as its flags, the length of its text and the text.
constexpr std::size_t kBlockHeader = 2 + sizeof(std::size_t);
constexpr std::size_t kSpanHeader = 1 + sizeof(std::size_t);

// One bit each, so that all the flags of a block fit in its single flag byte.
enum : std::uint8_t {
  kPageBreakBefore = 1,
  kIndent = 2,
  kDropCap = 4,
  kSmallCaps = 8,
  kBare = 16,
};
enum : std::uint8_t { kBold = 1, kItalic = 2 };

// Must match exactly what push writes, since push reserves and advances by this number. With an
// 8-byte size_t, a block with one span of 5 bytes takes 10 + 9 + 5 = 24.
std::size_t packed_size(const Block& block) {
  std::size_t size = kBlockHeader;
  for (const Span& span : block.spans) size += kSpanHeader + span.text.size();
  return size;
}

std::byte* put(std::byte* at, const void* bytes, std::size_t size) {
  std::memcpy(at, bytes, size);
  return at + size;
}

std::byte* put_byte(std::byte* at, std::uint8_t value) { return put(at, &value, 1); }

// Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and 8192 stays.
std::size_t round_to_pages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

BlockQueue::Chunk::Chunk(std::size_t capacity) : capacity_(round_to_pages(capacity)) {
  void* memory = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<std::byte*>(memory);
}

// Needs the same rounded length that was mapped, which is why capacity_ holds the rounded value.
BlockQueue::Chunk::~Chunk() { munmap(data_, capacity_); }

void BlockQueue::push(const Block& block) {
  const std::size_t size = packed_size(block);
  // A block is never split between chunks. When the rest of the last chunk is too small it stays
  // unused, and a block larger than kChunkSize gets a chunk of its own size.
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().written < size)
    chunks_.emplace_back(std::max(kChunkSize, size));
  Chunk& chunk = chunks_.back();
  std::byte* at = chunk.data() + chunk.written;
  at = put_byte(at, static_cast<std::uint8_t>(block.style));
  at = put_byte(at, static_cast<std::uint8_t>((block.page_break_before ? kPageBreakBefore : 0) |
                                              (block.indent ? kIndent : 0) | (block.drop_cap ? kDropCap : 0) |
                                              (block.small_caps ? kSmallCaps : 0) | (block.bare ? kBare : 0)));
  const std::size_t spans = block.spans.size();
  at = put(at, &spans, sizeof spans);
  for (const Span& span : block.spans) {
    at = put_byte(at, static_cast<std::uint8_t>((span.bold ? kBold : 0) | (span.italic ? kItalic : 0)));
    const std::size_t length = span.text.size();
    at = put(at, &length, sizeof length);
    at = put(at, span.text.data(), length);
    text_size_ += length;
  }
  chunk.written += size;
  ++count_;
}

std::optional<Block> BlockQueue::pop() {
  // Every chunk in the queue holds at least one unread block: push fills the chunk it adds, and a
  // chunk read to its end is removed below. No chunks therefore means no blocks.
  if (chunks_.empty()) return std::nullopt;
  Chunk& chunk = chunks_.front();
  const std::byte* at = chunk.data() + chunk.read;
  // Copies instead of casting the pointer, because the packed numbers stand at any alignment.
  auto take = [&](void* out, std::size_t size) {
    std::memcpy(out, at, size);
    at += size;
  };
  auto take_byte = [&] {
    std::uint8_t value;
    take(&value, 1);
    return value;
  };
  Block block;
  block.style = static_cast<BlockStyle>(take_byte());
  const std::uint8_t flags = take_byte();
  block.page_break_before = flags & kPageBreakBefore;
  block.indent = flags & kIndent;
  block.drop_cap = flags & kDropCap;
  block.small_caps = flags & kSmallCaps;
  block.bare = flags & kBare;
  std::size_t spans;
  take(&spans, sizeof spans);
  block.spans.resize(spans);
  for (Span& span : block.spans) {
    const std::uint8_t span_flags = take_byte();
    span.bold = span_flags & kBold;
    span.italic = span_flags & kItalic;
    std::size_t length;
    take(&length, sizeof length);
    span.text.assign(reinterpret_cast<const char*>(at), length);
    at += length;
    text_size_ -= length;
  }
  chunk.read = static_cast<std::size_t>(at - chunk.data());
  // Comes after the last use of `at` and `chunk`, since removing the chunk unmaps the memory
  // behind both. A chunk read to its end goes even if it had room left; the next push then maps a
  // new one.
  if (chunk.read == chunk.written) chunks_.pop_front();
  --count_;
  return block;
}

void BlockQueue::clear() {
  chunks_.clear();
  count_ = 0;
  text_size_ = 0;
}

std::vector<Block> BlockQueue::drain() {
  std::vector<Block> blocks;
  // Popping one by one unmaps each chunk as it empties, so packed and unpacked forms do not both
  // stay whole.
  blocks.reserve(count_);
  while (std::optional<Block> block = pop()) blocks.push_back(std::move(*block));
  return blocks;
}

}  // namespace kestrelon::pdf
