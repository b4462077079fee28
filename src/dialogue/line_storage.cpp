/*
 * Bytes are copied into the last block until it is full, then into a new one linked behind it;
 * clearing cuts the chain back to its first block.
 */
#include "dialogue/line_storage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace xox {

LineStorage::~LineStorage() { release(first_); }

void LineStorage::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (last_ == nullptr || last_->used == blockSize) {
      // If this throws, nothing is linked yet, and the chain still holds what was copied before.
      auto* const added = new Block;
      (last_ != nullptr ? last_->next : first_) = added;
      last_ = added;
    }
    const std::size_t taken = std::min(blockSize - last_->used, bytes.size());
    std::memcpy(last_->bytes.data() + last_->used, bytes.data(), taken);
    last_->used += taken;
    bytes.remove_prefix(taken);
  }
}

void LineStorage::clear() {
  if (first_ == nullptr) return;
  release(first_->next);
  first_->next = nullptr;
  first_->used = 0;
  // Without this, the next append would write into a freed block.
  last_ = first_;
}

std::size_t LineStorage::blocks() const {
  std::size_t count = 0;
  for (const Block* block = first_; block != nullptr; block = block->next) ++count;
  return count;
}

void LineStorage::release(Block* block) {
  while (block != nullptr) delete std::exchange(block, block->next);
}

}  // namespace xox
