// The whole dialogue over fake descriptors: standard input cut into reads at
// places the fuzz data chooses, sometimes cut short by a signal, standard
// output a console or a file, in either line-end form, taking writes in
// short pieces, and one write that may fail or meet Ctrl-C. Whatever the
// cuts, the calls must be those of the rules' model, and with nothing going
// wrong standard output must be the plain transcript of the whole input.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue/reference_model.h"

namespace {

// What the dialogue writes for the whole input: a cycle per line, where a
// line ends at a line feed and the last one may lack it, then a last prompt;
// every line feed leaves as `lineEnd`.
std::string transcript(std::string_view input, std::string_view lineEnd) {
  std::string characters;
  const auto line = [&](std::string_view text) {
    characters += text;
    characters += '\n';
  };
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    line(xox::prompt);
    line(std::string(xox::label) + xox::testing::translated(input.substr(0, end)));
    for (const std::string_view closing : xox::closingLines) line(closing);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  line(xox::prompt);
  std::string bytes;
  for (const char character : characters) {
    if (character == '\n') {
      bytes += lineEnd;
    } else {
      bytes += character;
    }
  }
  return bytes;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using xox::testing::WriteOutcome;
  FuzzedDataProvider provider(data, size);
  // A console or a file: line or block buffering.
  const bool console = provider.ConsumeBool();
  const std::string lineEnd = provider.ConsumeBool() ? "\r\n" : "\n";
  // Each write takes at most this much, from a byte to more than a buffer;
  // 0 takes all it is offered.
  const auto writeLimit = provider.ConsumeIntegralInRange<std::size_t>(
      0, xox::streamBufferSize + xox::streamBufferSize / 8);
  const std::size_t takenAtMost = writeLimit == 0 ? WriteOutcome::all : writeLimit;
  // One write that meets trouble, or none.
  xox::testing::WritePlan plan;
  const auto troubled = provider.ConsumeIntegralInRange<std::size_t>(0, 48);
  switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      plan[troubled] = {0, EPIPE};
      break;
    case 1:
      plan[troubled] = {takenAtMost, 0, true};
      break;
    case 2:
      plan[troubled] = {0};
      break;
    default:
      plan[troubled] = {0, EINTR};
      break;
  }
  const bool troubleFree = troubled == 0 || plan[troubled].error == EINTR;

  // Read sizes come from the end of the data and read contents from the
  // front, up to what a read asks for; a size of 0 is a read cut short by a
  // signal, which is read again.
  std::string input;
  xox::testing::ReadScript reads;
  while (provider.remaining_bytes() > 0) {
    const auto readSize = provider.ConsumeIntegralInRange<std::size_t>(0, xox::detail::readBytes);
    if (readSize == 0) {
      reads.push_back({"", EINTR});
      continue;
    }
    std::string bytes = provider.ConsumeBytesAsString(readSize);
    if (bytes.empty()) break;
    input += bytes;
    reads.push_back({std::move(bytes)});
  }

  const xox::testing::DialogueRun expected =
      xox::testing::modelDialogue(reads, plan, lineEnd, console, takenAtMost);
  const xox::testing::DialogueRun actual =
      xox::testing::realDialogue(reads, plan, lineEnd, console, takenAtMost);
  if (actual.ending != expected.ending) {
    fail("stopped by " + actual.ending + ", the model by " + expected.ending);
  }
  const std::string difference = xox::testing::firstDifference(expected.calls, actual.calls);
  if (!difference.empty()) fail("calls differ from the model's: " + difference);
  if (troubleFree) {
    if (actual.ending != "<stdin>: hGetLine: end of file") fail("stopped by " + actual.ending);
    std::string written;
    for (const xox::testing::DescriptorCall& call : actual.calls) {
      if (call.kind == xox::testing::DescriptorCall::Kind::write) written += call.bytes;
    }
    if (written != transcript(input, lineEnd)) {
      fail("standard output differs from the transcript:\nexpected: " + transcript(input, lineEnd) +
           "\nactual: " + written);
    }
  }
  return 0;
}
