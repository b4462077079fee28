// The translation of one line, in bytes of input per second, beside a copy of
// as many bytes as the translation writes: the rate it cannot beat.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
               xox::detail::BulkTranslator kernel = xox::detail::fastestKernel()) {
  constexpr std::size_t room = 512;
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
