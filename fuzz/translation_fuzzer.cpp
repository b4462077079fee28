// Every kernel the processor runs against the table walk: a line of any
// bytes, handed out in rooms of a size the fuzz data chooses, at an offset
// it chooses. Each kernel's parts must join to the table walk's translation,
// and no part may write past its run-on (the address sanitizer watches the
// room's own allocation).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
  }
  return 0;
}
