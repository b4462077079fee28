// The translation of one line, in bytes of input per second: through `ma`,
// through each kernel this processor runs, and beside them a copy of as
// many bytes as the translation writes, the rate it cannot beat. On a line of
// prose and on a line of consonants alone, which triples.

#include <benchmark/benchmark.h>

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

using LineOf = xox::Line (*)(std::size_t);

void setBytes(benchmark::State& state, const xox::Line& line) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

// `ma`, as the dialogue calls it, or one kernel, into room for the whole
// translation.
void translate(benchmark::State& state, LineOf lineOf, xox::detail::Translator kernel) {
  const xox::Line line = lineOf(static_cast<std::size_t>(state.range(0)));
  std::vector<char> out(3 * line.size() + xox::translationSlack);
  for ([[maybe_unused]] auto _ : state) {
    char* const end = kernel == nullptr ? xox::ma(line, out.data())
                                        : kernel(line.data(), line.size(), out.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  setBytes(state, line);
}

// Lines as people type them, of 10 to 150 characters, one after another:
// `ma`, or one kernel, on each.
void translateTypedLines(benchmark::State& state, xox::detail::Translator kernel) {
  std::vector<xox::Line> lines;
  std::size_t bytes = 0;
  std::uint32_t random = 2026;
  while (bytes < 64 * 1024) {
    random = random * 1664525u + 1013904223u;
    const xox::Line& line = lines.emplace_back(proseLine(10 + (random >> 16) % 141));
    bytes += line.size();
  }
  std::vector<char> out(3 * 150 + xox::translationSlack);
  for ([[maybe_unused]] auto _ : state) {
    for (const xox::Line& line : lines) {
      char* const end = kernel == nullptr ? xox::ma(line, out.data())
                                          : kernel(line.data(), line.size(), out.data());
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// A copy of the translation's size, counted in bytes of input too, so that
// the rates compare directly.
void copyTranslationSize(benchmark::State& state, LineOf lineOf) {
  const xox::Line line = lineOf(static_cast<std::size_t>(state.range(0)));
  std::size_t size = 0;
  for (const char character : line) size += xox::match(character).size();
  const std::string source(size, 'x');
  std::string target(size, '\0');
  for ([[maybe_unused]] auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, line);
}

// A typed line, a long pasted one, and one
// whose translation outgrows the processor's nearer caches.
void lineLengths(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(80)->Arg(4096)->Arg(1 << 20);
}

}  // namespace

// Registered here, once the kernels this processor runs are known.
int main(int argc, char** argv) {
  const std::pair<const char*, LineOf> lines[] = {{"Prose", proseLine},
                                                  {"Consonants", consonantLine}};
  for (const auto& [text, lineOf] : lines) {
    const std::string name(text);
    benchmark::RegisterBenchmark(("ma" + name).c_str(), translate, lineOf, nullptr)
        ->Apply(lineLengths);
    benchmark::RegisterBenchmark(("memcpy" + name).c_str(), copyTranslationSize, lineOf)
        ->Apply(lineLengths);
    for (const xox::detail::Kernel& kernel : xox::detail::runnableKernels()) {
      benchmark::RegisterBenchmark((std::string(kernel.name) + " " + name).c_str(), translate,
                                   lineOf, kernel.translate)
          ->Apply(lineLengths);
    }
  }
  benchmark::RegisterBenchmark("ma typed lines", translateTypedLines, nullptr);
  for (const xox::detail::Kernel& kernel : xox::detail::runnableKernels()) {
    benchmark::RegisterBenchmark((std::string(kernel.name) + " typed lines").c_str(),
                                 translateTypedLines, kernel.translate);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
