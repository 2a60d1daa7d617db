#pragma once
// Blocks held compactly between reading and typesetting.
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "pdf_export/book.hpp"

namespace kestrelon::pdf {

// The blocks of a book in the order they were pushed, each packed into a few
// bytes of header plus its text, in chunks of memory mapped for the queue
// alone. A chunk goes back to the system as soon as every block in it has
// been taken out: a book set while it is taken out never holds its blocks and
// its PDF whole at once, and leaves none of its memory behind. (Blocks in
// small allocations of their own would stay resident after they are freed.)
class BlockQueue {
 public:
  void push(const Block& block);
  // The oldest block, taken out; nothing when the queue is empty.
  std::optional<Block> pop();
  void clear();

  bool empty() const { return count_ == 0; }
  // Blocks held, and the bytes of their spans' text.
  std::size_t size() const { return count_; }
  std::size_t text_size() const { return text_size_; }

  // Takes every block out, in order.
  std::vector<Block> drain();

 private:
  class Chunk {
   public:
    explicit Chunk(std::size_t capacity);
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk();
    std::byte* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t written = 0;  // bytes pushed
    std::size_t read = 0;     // bytes taken out

   private:
    std::byte* data_;
    std::size_t capacity_;
  };

  std::deque<Chunk> chunks_;
  std::size_t count_ = 0;
  std::size_t text_size_ = 0;
};

}  // namespace kestrelon::pdf
