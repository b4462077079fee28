#pragma once

// Where line input keeps a line longer than one read brings: a chain of
// fixed blocks, never copied as it grows, so that a long line needs its own
// size and no contiguous block, which a 32-bit address space may not have.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace xox {

class LineStorage {
  struct Block;

 public:
  // A line as line input hands it out, valid until the next line input: one
  // part where it lay whole in the read buffer, or the blocks it fills.
  class Parts {
   public:
    explicit Parts(std::string_view whole) : single_(whole) {}
    explicit Parts(const Block* first) : block_(first) {}
    // The next part; empty once there is none left.
    std::string_view next();

   private:
    std::string_view single_;
    const Block* block_ = nullptr;
  };

  LineStorage() = default;
  ~LineStorage();
  LineStorage(const LineStorage&) = delete;
  LineStorage& operator=(const LineStorage&) = delete;

  // Raises std::bad_alloc, after the new-handler, when no block can be had.
  void append(std::string_view bytes);
  bool empty() const { return first_ == nullptr || first_->used == 0; }
  Parts parts() const { return Parts(first_); }
  // Keeps the first block for the next line, and gives the rest back, so
  // that one huge line does not keep its memory for the rest of the run.
  void clear();
  std::size_t blocks() const;

  // Small enough for the C library's ordinary heap, where blocks freed
  // together go back to the system together.
  static constexpr std::size_t blockSize = std::size_t{64} * 1024 - 64;

 private:
  struct Block {
    Block* next = nullptr;
    std::size_t used = 0;
    std::array<char, blockSize> bytes;
  };
  // Frees `block` and those after it in a loop: a chain of thousands would
  // overflow the stack if each freed the next.
  static void release(Block* block);

  Block* first_ = nullptr;
  Block* last_ = nullptr;
};

inline std::string_view LineStorage::Parts::next() {
  if (block_ == nullptr) return std::exchange(single_, {});
  const Block* const current = block_;
  block_ = current->next;
  return {current->bytes.data(), current->used};
}

}  // namespace xox
