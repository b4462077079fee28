// Every kernel the processor runs against the table walk, and the table walk
// against match: a line of any bytes, at an offset the fuzz data chooses, at
// the end of an allocation of its own size, into one of the size the
// translation may write, so that the address sanitizer sees any read past
// the line and any write past the slack.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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

std::string translatedBy(const xox::detail::Kernel& kernel, std::string_view line,
                         std::size_t offset) {
  const auto storage = std::make_unique<char[]>(offset + 3 * line.size() + xox::translationSlack);
  char* const out = storage.get() + offset;
  const char* const end = kernel.translate(line.data(), line.size(), out);
  if (end < out || end > out + 3 * line.size()) fail(std::string(kernel.name) + ": a wrong end");
  return {out, static_cast<std::size_t>(end - out)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto offset = provider.ConsumeIntegralInRange<std::size_t>(0, 2 * xox::detail::widestGroup);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const auto line = std::make_unique<char[]>(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), line.get() + offset);
  const std::string_view view(line.get() + offset, bytes.size());
  const auto kernels = xox::detail::runnableKernels();
  const std::string expected = translatedBy(kernels.front(), view, offset);
  std::string byPiece;
  for (const char character : view) byPiece += xox::match(character);
  if (expected != byPiece) fail("the table walk differs from match");
  for (const xox::detail::Kernel& kernel : kernels.subspan(1)) {
    if (translatedBy(kernel, view, offset) != expected) {
      fail(std::string(kernel.name) + " differs from the table walk");
    }
  }
  return 0;
}
