// Every kernel the processor runs against the table walk: a line of any
// bytes, handed out in rooms of a size the fuzz data chooses, at an offset
// it chooses. Each kernel's parts must join to the table walk's translation,
// and no part may write past its run-on (the address sanitizer watches the
// room's own allocation). The same bytes, ended by a line feed, as lines
// translated together up to a limit: what each kernel makes must be the
// framed translation of what it takes, and it may read no further than its
// overread nor write further than its run-on.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "translation/kernels.h"
#include "translation/translation.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string partsThrough(xox::detail::BulkTranslator kernel, std::string_view line,
                         std::size_t room, std::size_t offset) {
  // A room and its run-on of their own size exactly, so that a byte outside
  // them is an overflow.
  const std::size_t reach = room + xox::JoinedPieces::runOn;
  const auto storage = std::make_unique<char[]>(offset + reach);
  char* const out = storage.get() + offset;
  xox::JoinedPieces translation(xox::recursion(line), kernel);
  std::string joined;
  for (;;) {
    const std::size_t copied = translation.copyTo(out, room);
    if (copied > reach) fail("a part larger than its room and run-on");
    joined.append(out, copied);
    if (copied < room) return joined;
  }
}

// Closing lines with two-byte line ends, each filling one character of the
// room, and a label, as an output stream frames lines.
constexpr std::array<std::string_view, 3> afterLines = {"", "", "Ask: "};
constexpr std::string_view after = "\r\n\r\nAsk: \r\n";
constexpr std::string_view before = "Said: ";
constexpr std::size_t afterRoom = after.size() - 3;

// The framed translation of the first `taken` bytes of `text`.
std::string framedModel(std::string_view text, std::size_t taken, bool inLine) {
  std::string made;
  for (std::size_t at = 0; at <= taken; ++at) {
    const bool lineStart = at == 0 ? !inLine : text[at - 1] == '\n';
    if (lineStart && at < text.size()) made += before;
    if (at < taken) made += text[at] == '\n' ? after : xox::match(text[at]);
  }
  return made;
}

// With buffers of `fullSize` characters after the first one's `room`.
void checkLines(const xox::detail::Kernel& kernel, std::string_view bytes, std::size_t room,
                bool inLine, std::size_t fullSize) {
  // The text, ended by a line feed, and what the kernel may read past it,
  // in an allocation of that size exactly.
  std::string text(bytes);
  if (text.empty() || text.back() != '\n') text += '\n';
  const auto input = std::make_unique<char[]>(text.size() + xox::detail::linesOverread);
  std::copy(text.begin(), text.end(), input.get());
  const std::string_view view(input.get(), text.size());
  // Room, as far as two more full buffers and every line end can move the
  // limit, and the run-on.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t extraPerLine = after.size() - afterRoom;
  const auto output = std::make_unique<char[]>(
      room + 2 * fullSize + lines * extraPerLine +
      xox::detail::linesRunOn(after.size(), before.size()));
  char* const out = output.get();
  xox::detail::FullBuffers full;
  full.size = fullSize;
  full.available = 2;
  using Frame = xox::detail::LineFrameTexts<after.size(), before.size()>;
  const Frame texts = Frame::of(afterLines, "\r\n", before);
  const xox::detail::LineFrame frame = texts.view(fullSize);
  const xox::detail::LinesBulk bulk = kernel.linesTranslatorFor(frame)(
      view.data(), view.size(), out, out + room, frame, inLine, full);
  if (bulk.taken > text.size()) fail(std::string(kernel.name) + " took more than the text");
  const bool roomAfter = bulk.stop == xox::detail::LinesStop::roomAfter;
  const std::size_t framed = bulk.taken - (roomAfter ? 1 : 0);
  if (std::string(out, bulk.end) != framedModel(text, framed, inLine)) {
    fail(std::string(kernel.name) + " made other than the framed translation");
  }
  if (bulk.stop == xox::detail::LinesStop::done && bulk.taken != text.size()) {
    fail(std::string(kernel.name) + " done short of the text's end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto room = provider.ConsumeIntegralInRange<std::size_t>(1, 1024);
  const auto offset = provider.ConsumeIntegralInRange<std::size_t>(0, 31);
  // The line in an allocation of its own size too.
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const auto line = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), line.get());
  const std::string_view view(line.get(), bytes.size());
  const auto kernels = xox::detail::runnableKernels();
  const std::string expected = partsThrough(kernels.front().translate, view, room, offset);
  std::string byPiece;
  for (const char character : view) byPiece += xox::match(character);
  if (expected != byPiece) fail("the table walk differs from match");
  for (const xox::detail::Kernel& kernel : kernels.subspan(1)) {
    if (partsThrough(kernel.translate, view, room, offset) != expected) {
      fail(std::string(kernel.name) + " differs from the table walk");
    }
    if (kernel.linesTranslatorFor != nullptr) {
      // Buffers that one frame fills more than one of, and the least that
      // each look finds filled once at most, which take loops of their own.
      for (const std::size_t fullSize :
           {std::size_t{7}, xox::detail::leastBufferFilledOnceALook(after.size(), before.size())}) {
        checkLines(kernel, view, room, offset % 2 == 1, fullSize);
      }
    }
  }
  return 0;
}
