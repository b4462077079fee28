// The whole dialogue over fake descriptors: standard input cut into reads at
// places the fuzz data chooses, sometimes interrupted by a signal, and
// standard output taking writes in short pieces. Whatever the cuts, standard
// output must be what a plain model gives for the whole input.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/stream_error.h"

namespace {

// The translation, one character at a time, straight from its rule.
std::string translatedModel(std::string_view line) {
  static constexpr std::string_view consonants = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW";
  std::string translated;
  for (const char character : line) {
    translated += character;
    if (consonants.find(character) != std::string_view::npos) {
      translated += 'o';
      translated += character;
    }
  }
  return translated;
}

// What the dialogue writes for the whole input: a cycle per line, where a
// line ends at a line feed and the last one may lack it, then a last prompt.
std::string dialogueModel(std::string_view input) {
  const std::string promptLine = std::string(xox::prompt) + "\n";
  std::string expected;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    expected += promptLine + std::string(xox::label) + translatedModel(line) + "\n\n";
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return expected + promptLine;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  xox::testing::FakeDescriptors fake;
  // A console or a file on either side: line or block buffering.
  fake.characterDevice[0] = provider.ConsumeBool();
  fake.characterDevice[1] = provider.ConsumeBool();
  // Each write takes at most this much, from a byte to more than a buffer;
  // 0 takes all it is offered.
  const auto writeLimit = provider.ConsumeIntegralInRange<std::size_t>(
      0, xox::streamBufferSize + xox::streamBufferSize / 8);
  fake.onWrite = [writeLimit](int, std::string_view bytes) {
    const std::size_t taken =
        writeLimit == 0 || writeLimit > bytes.size() ? bytes.size() : writeLimit;
    return xox::platform::IoResult{taken, 0};
  };

  // Read sizes come from the end of the data and read contents from the
  // front, up to what a read asks for; a size of 0 is a read cut short by a
  // signal, which is read again.
  std::string input;
  while (provider.remaining_bytes() > 0) {
    const auto readSize = provider.ConsumeIntegralInRange<std::size_t>(0, xox::streamBufferSize);
    if (readSize == 0) {
      fake.failRead(EINTR);
      continue;
    }
    std::string bytes = provider.ConsumeBytesAsString(readSize);
    if (bytes.empty()) break;
    input += bytes;
    fake.deliver(std::move(bytes));
  }

  xox::StandardStreams streams(fake);
  std::string stoppedBy;
  try {
    xox::run(xox::Line(), streams);
  } catch (const xox::StreamError& error) {
    stoppedBy = error.message();
  }
  streams.output().flush();

  if (stoppedBy != "<stdin>: hGetLine: end of file") fail("stopped by " + stoppedBy);
  const std::string expected = dialogueModel(input);
  const std::string actual = fake.written(xox::platform::standardOutput);
  if (actual != expected) {
    fail("standard output differs from the model:\nexpected: " + expected + "\nactual: " + actual);
  }
  for (const std::size_t offered : fake.writeSizes(xox::platform::standardOutput)) {
    if (offered > xox::streamBufferSize) fail("a write of more than a buffer");
  }
  return 0;
}
