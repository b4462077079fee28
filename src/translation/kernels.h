#pragma once

// The ways to translate a line: the table walk, the reference, and the
// vector kernels, which must agree with it; and the choice, made once.

#include <cstddef>
#include <span>
#include <string_view>

namespace xox::detail {

// Translates the `size` characters at `line` to `out`, returns where the
// translation ends, writes at most translationSlack bytes past it, and reads
// nothing past `line + size`.
using Translator = char* (*)(const char* line, std::size_t size, char* out);

// The most characters a kernel translates in one step (AVX2's), and what it
// stores for each eight.
inline constexpr std::size_t widestGroup = 32;
inline constexpr std::size_t piecesStoreBytes = 32;

struct Kernel {
  std::string_view name;
  Translator translate;
};

// Each character's piece from the table, one after another.
char* tableWalk(const char* line, std::size_t size, char* out);
inline constexpr Kernel tableWalkKernel{"table walk", tableWalk};

// The kernels this processor runs on this build's consonants, the table walk
// first and the fastest last; asked once, before the program's entry.
std::span<const Kernel> runnableKernels();

// The last of them, which the translation uses.
extern const Kernel fastest;

}  // namespace xox::detail
