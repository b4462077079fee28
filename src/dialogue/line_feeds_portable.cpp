// The line feeds' map on processors without a vector way of their own, or in
// a build that leaves them out: the reference alone.

#include "dialogue/line_feeds.h"

namespace xox::detail {

namespace {
constexpr LineFeedMarking bytewise{"bytewise", markLineFeedsBytewise, pastLastLineFeedBytewise};
}  // namespace

std::span<const LineFeedMarking> runnableLineFeedMarkings() { return {&bytewise, 1}; }

const LineFeedMarker markLineFeeds = markLineFeedsBytewise;

const LastLineFeedFinder pastLastLineFeed = pastLastLineFeedBytewise;

}  // namespace xox::detail
