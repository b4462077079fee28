#include "dialogue/line_feeds.h"

namespace xox::detail {

void markLineFeeds(const char* bytes, std::size_t size, LineFeedMap& map) {
  map.fill(0);
  for (std::size_t at = 0; at < size; ++at) {
    map[at / 64] |= std::uint64_t{bytes[at] == '\n'} << (at % 64);
  }
}

}  // namespace xox::detail
