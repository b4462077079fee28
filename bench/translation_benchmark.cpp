// The translation of one line, in bytes of input per second, beside a copy of
// as many bytes as the translation writes: the rate it cannot beat. And the
// translation of whole lines together, as the program makes a read's lines.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dialogue/sizes.h"
#include "translation/kernels.h"
#include "translation/translation.h"

namespace {

// Text as people type it: words, spaces and punctuation, consonants and
// vowels in their usual mix, in a long enough run that the processor cannot
// learn it by heart.
xox::Line proseLine(std::size_t length) {
  static constexpr std::string_view words[] = {
      "the",  "of",    "and",   "to",     "in",     "is",   "was",   "that", "for",
      "it",   "with",  "his",   "on",     "be",     "at",   "by",    "this", "had",
      "not",  "but",   "from",  "they",   "which",  "one",  "you",   "were", "her",
      "all",  "would", "their", "rhythm", "strength", "Yes,", "42!", "Xavier", "Zoe;",
      "were", "Mr.",   "London.", "twelfth", "queue", "eye", "aeiou", "WOW", "Hello,"};
  std::uint32_t state = 12345;  // a fixed seed: every run measures the same text
  xox::Line line;
  line.reserve(length + 16);
  while (line.size() < length) {
    state = state * 1664525u + 1013904223u;
    line += words[(state >> 16) % std::size(words)];
    line += ' ';
  }
  line.resize(length);
  return line;
}

xox::Line consonantLine(std::size_t length) {
  xox::Line line;
  while (line.size() < length) line += xox::listOfVocals;
  line.resize(length);
  return line;
}

// As the program takes it: a buffer of 512 bytes at a time, through the
// fastest kernel the processor runs, or through `kernel`.
void translate(benchmark::State& state, const xox::Line& line,
               xox::detail::BulkTranslator kernel = xox::detail::fastest.translate) {
  constexpr std::size_t room = xox::streamBufferSize;
  std::array<char, room + xox::JoinedPieces::runOn> part{};
  for ([[maybe_unused]] auto _ : state) {
    xox::JoinedPieces translation(xox::recursion(line), kernel);
    while (translation.copyTo(part.data(), room) >= room) {
      benchmark::DoNotOptimize(part.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

// Counted in bytes of input too, so that the two rates compare directly.
void copyTranslationSize(benchmark::State& state, const xox::Line& line) {
  std::size_t size = 0;
  for (const char character : line) size += xox::match(character).size();
  const std::string source(size, 'x');
  std::string target(size, '\0');
  for ([[maybe_unused]] auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

void maProse(benchmark::State& state) {
  translate(state, proseLine(static_cast<std::size_t>(state.range(0))));
}
void memcpyProse(benchmark::State& state) {
  copyTranslationSize(state, proseLine(static_cast<std::size_t>(state.range(0))));
}
// The table walk alone, as on a processor without a vector kernel.
void tableWalkProse(benchmark::State& state) {
  translate(state, proseLine(static_cast<std::size_t>(state.range(0))), xox::detail::tableWalkOnly);
}
void tableWalkConsonants(benchmark::State& state) {
  translate(state, consonantLine(static_cast<std::size_t>(state.range(0))),
            xox::detail::tableWalkOnly);
}
void maConsonants(benchmark::State& state) {
  translate(state, consonantLine(static_cast<std::size_t>(state.range(0))));
}
void memcpyConsonants(benchmark::State& state) {
  copyTranslationSize(state, consonantLine(static_cast<std::size_t>(state.range(0))));
}

// A read's worth of prose lines, as line input hands them out together:
// lines of 10 to 150 characters, each ended by a line feed, up to the last
// line feed in `size` bytes, and bytes behind them for the kernel to read.
std::string proseLines(std::size_t size) {
  std::string lines;
  std::uint32_t state = 2026;
  while (lines.size() < size) {
    state = state * 1664525u + 1013904223u;
    lines += proseLine(10 + (state >> 16) % 141) + '\n';
  }
  lines.resize(lines.rfind('\n', size - 1) + 1);
  return lines;
}

// The frame the dialogue puts around each line: its label ahead, and its
// closing lines in place of its line feed, with line ends of 13 10 as on
// Linux.
xox::detail::DialogueFrame dialogueFrame() {
  return xox::detail::DialogueFrame::of(xox::closingLines, "\r\n", xox::label);
}

// Lines together, a read's worth of them, through the fastest translation of
// lines into a stream's buffer that goes on past full buffers, as
// the output stream's does, and starts again at the front each time it
// stops or has gone on; in bytes of input.
void linesTogether(benchmark::State& state) {
  if (xox::detail::fastest.linesTranslatorFor == nullptr) {
    state.SkipWithError("this processor has no translation of lines together");
    return;
  }
  const std::string padded =
      proseLines(xox::streamBufferSize) + std::string(xox::detail::linesOverread, '\n');
  const std::string_view lines(padded.data(), padded.size() - xox::detail::linesOverread);
  const xox::detail::DialogueFrame texts = dialogueFrame();
  const xox::detail::LineFrame frame = texts.view(xox::streamBufferSize);
  const xox::detail::LinesTranslator translateLines =
      xox::detail::fastest.linesTranslatorFor(frame);
  std::array<char, xox::detail::outputBufferBytes> buffer{};
  for ([[maybe_unused]] auto _ : state) {
    std::string_view rest = lines;
    char* out = buffer.data();
    char* limit = out + xox::streamBufferSize;
    bool inLine = false;
    while (!rest.empty()) {
      xox::detail::FullBuffers full;
      full.size = xox::streamBufferSize;
      full.available = xox::detail::fullBuffersCapacity;
      const xox::detail::LinesBulk bulk =
          translateLines(rest.data(), rest.size(), out, limit, frame, inLine, full);
      rest.remove_prefix(bulk.taken);
      out = bulk.end;
      limit = bulk.limit;
      if (full.count != 0 || bulk.stop != xox::detail::LinesStop::done) {
        out = buffer.data();
        limit = out + xox::streamBufferSize;
      }
      inLine = bulk.stop == xox::detail::LinesStop::full;
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(linesTogether);

// A typed line, a long pasted one, and one whose translation outgrows the
// processor's nearer caches.
void lineLengths(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(80)->Arg(4096)->Arg(1 << 20);
}
BENCHMARK(maProse)->Apply(lineLengths);
BENCHMARK(memcpyProse)->Apply(lineLengths);
BENCHMARK(maConsonants)->Apply(lineLengths);
BENCHMARK(memcpyConsonants)->Apply(lineLengths);
BENCHMARK(tableWalkProse)->Apply(lineLengths);
BENCHMARK(tableWalkConsonants)->Apply(lineLengths);

}  // namespace
