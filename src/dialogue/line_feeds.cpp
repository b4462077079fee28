#include "dialogue/line_feeds.h"

#include <cstring>

namespace xox::detail {

void markLineFeeds(const char* bytes, std::size_t size, LineFeedMap& map) {
  map.fill(0);
  // The library's search skips the bytes between line feeds many at a time.
  for (const void* found = std::memchr(bytes, '\n', size); found != nullptr;) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    map[at / 64] |= std::uint64_t{1} << (at % 64);
    found = std::memchr(bytes + at + 1, '\n', size - at - 1);
  }
}

}  // namespace xox::detail
