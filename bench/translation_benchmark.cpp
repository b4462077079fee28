// The translation, in bytes of input per second: through `ma`, through each
// kernel this processor runs, and beside them a copy of as many bytes as the
// translation writes, the rate it cannot beat. On a line of prose, a line of
// consonants alone, which triples, and lines as people type them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "translation/kernels.h"
#include "translation/translation.h"

namespace {

// Text as people type it: words, spaces and punctuation, consonants and
// vowels in their usual mix, in a long enough run that the processor cannot
// learn it by heart.
xox::Line proseLine(std::size_t length) {
  static constexpr std::string_view words[] = {
      "the",  "of",    "and",     "to",      "in",       "is",   "was",   "that",   "for",
      "it",   "with",  "his",     "on",      "be",       "at",   "by",    "this",   "had",
      "not",  "but",   "from",    "they",    "which",    "one",  "you",   "were",   "her",
      "all",  "would", "their",   "rhythm",  "strength", "Yes,", "42!",   "Xavier", "Zoe;",
      "were", "Mr.",   "London.", "twelfth", "queue",    "eye",  "aeiou", "WOW",    "Hello,"};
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

// A text of lines, by a length.
using TextOf = std::vector<xox::Line> (*)(std::size_t);

std::vector<xox::Line> prose(std::size_t length) { return {proseLine(length)}; }
std::vector<xox::Line> consonants(std::size_t length) { return {consonantLine(length)}; }

// Lines as people type them, of 10 to `longest` characters.
std::vector<xox::Line> typedLines(std::size_t longest) {
  std::vector<xox::Line> lines;
  std::size_t bytes = 0;
  std::uint32_t random = 2026;
  while (bytes < std::size_t{64} << 10) {
    random = random * 1664525u + 1013904223u;
    bytes += lines.emplace_back(proseLine(10 + (random >> 16) % (longest - 9))).size();
  }
  return lines;
}

std::int64_t bytesOf(const std::vector<xox::Line>& text) {
  std::size_t bytes = 0;
  for (const xox::Line& line : text) bytes += line.size();
  return static_cast<std::int64_t>(bytes);
}

// The text's lines one after another through `ma` (`way` "ma"), as the
// dialogue calls it, or through the kernel named `way`, each into room for
// its translation; in bytes of input per second.
void translate(benchmark::State& state, const char* way, TextOf textOf) {
  const std::vector<xox::Line> text = textOf(static_cast<std::size_t>(state.range(0)));
  xox::detail::Translator kernel = nullptr;
  for (const xox::detail::Kernel& runnable : xox::detail::runnableKernels()) {
    if (runnable.name == way) kernel = runnable.translate;
  }
  if (kernel == nullptr && std::string_view(way) != "ma") {
    state.SkipWithError("this processor does not run it");
    return;
  }
  std::size_t longest = 0;
  for (const xox::Line& line : text) longest = std::max(longest, line.size());
  std::vector<char> out(3 * longest + xox::translationSlack);
  for ([[maybe_unused]] auto _ : state) {
    for (const xox::Line& line : text) {
      char* const end = kernel == nullptr ? xox::ma(line, out.data())
                                          : kernel(line.data(), line.size(), out.data());
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * bytesOf(text));
}

// A copy of each line's translation's size, counted in bytes of input too,
// so that the rates compare directly.
void copyTranslationSize(benchmark::State& state, TextOf textOf) {
  const std::vector<xox::Line> text = textOf(static_cast<std::size_t>(state.range(0)));
  std::vector<std::string> sources;
  std::size_t longest = 0;
  for (const xox::Line& line : text) {
    std::size_t size = 0;
    for (const char character : line) size += xox::match(character).size();
    longest = std::max(longest, sources.emplace_back(size, 'x').size());
  }
  std::string target(longest, '\0');
  for ([[maybe_unused]] auto _ : state) {
    for (const std::string& source : sources) {
      std::memcpy(target.data(), source.data(), source.size());
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * bytesOf(text));
}

// A typed line, a long pasted one, and one whose translation outgrows the
// processor's nearer caches.
void lineLengths(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(80)->Arg(4096)->Arg(1 << 20);
}

BENCHMARK_CAPTURE(translate, maProse, "ma", prose)->Apply(lineLengths);
BENCHMARK_CAPTURE(copyTranslationSize, memcpyProse, prose)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, tableWalkProse, "table walk", prose)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, ssse3Prose, "SSSE3", prose)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, avx2Prose, "AVX2", prose)->Apply(lineLengths);

BENCHMARK_CAPTURE(translate, maConsonants, "ma", consonants)->Apply(lineLengths);
BENCHMARK_CAPTURE(copyTranslationSize, memcpyConsonants, consonants)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, tableWalkConsonants, "table walk", consonants)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, ssse3Consonants, "SSSE3", consonants)->Apply(lineLengths);
BENCHMARK_CAPTURE(translate, avx2Consonants, "AVX2", consonants)->Apply(lineLengths);

// Lines of 10 to 150 characters.
BENCHMARK_CAPTURE(translate, maTypedLines, "ma", typedLines)->Arg(150);
BENCHMARK_CAPTURE(copyTranslationSize, memcpyTypedLines, typedLines)->Arg(150);
BENCHMARK_CAPTURE(translate, tableWalkTypedLines, "table walk", typedLines)->Arg(150);
BENCHMARK_CAPTURE(translate, ssse3TypedLines, "SSSE3", typedLines)->Arg(150);
BENCHMARK_CAPTURE(translate, avx2TypedLines, "AVX2", typedLines)->Arg(150);

}  // namespace
