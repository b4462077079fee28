#pragma once

// The offsets a sweep tries, in place of every offset of a buffer: each edge
// where behaviour can change, with a band on either side, so that a sweep
// finds the same faults at any buffer size and its cost follows the number of
// edges, not the buffer's size.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace xox::testing {

// Every offset from `first` to `last` that lies within `band` of one of
// `edges`, in order, each once.
inline std::vector<std::size_t> aroundEdges(const std::vector<std::size_t>& edges, std::size_t band,
                                            std::size_t first, std::size_t last) {
  std::vector<std::size_t> offsets;
  for (const std::size_t edge : edges) {
    const std::size_t from = edge > first + band ? edge - band : first;
    const std::size_t to = std::min(last, edge + band);
    for (std::size_t offset = from; offset <= to; ++offset) offsets.push_back(offset);
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

}  // namespace xox::testing
