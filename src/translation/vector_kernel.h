#pragma once

// The vector kernels' common steps, for the files that compile them for one
// set of instructions each (SSSE3, AVX2): characters are sorted into
// consonants and others with two table lookups, a group at a time, and each
// eight of them are spread into their pieces with a byte shuffle chosen by
// which of them are consonants. Everything here has internal linkage, and
// calls only the compiler's builtins and intrinsics, so that each kernel file
// keeps its own copy, built with its own instructions: none can stand in for
// another's, as an inline function compiled twice, once a weak symbol, could.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "translation/consonant_classes.h"
#include "translation/kernels.h"

namespace xox::detail::vector {
// A copy of everything for each kernel file, which only they include.
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

// The classes of sixteen characters by `tables`: a byte of them each, no
// bit set for a character that is no consonant.
__m128i classesOf(__m128i characters, const ConsonantClasses& tables) {
  const __m128i lowBits = _mm_set1_epi8(0x0f);
  const __m128i byLowBits = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byLowBits));
  const __m128i byHighBits = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byHighBits));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), lowBits);
  // Looked up by the characters themselves: a shuffle takes only the low
  // four bits of each, and makes a zero, no consonant, for one of 128 up.
  return _mm_and_si128(_mm_shuffle_epi8(byLowBits, characters), _mm_shuffle_epi8(byHighBits, high));
}

// Which of sixteen characters are not consonants, a bit each.
unsigned othersAmong(__m128i characters) {
  const __m128i classes = classesOf(characters, consonantClasses);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())));
}

// The same for the sixteen characters from `at`.
unsigned othersAmongSixteenAt(const char* at) {
  return othersAmong(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// Which characters of a group are not consonants, and which are line feeds,
// a bit each; a line feed counts as a consonant.
struct OthersAndLineFeeds {
  std::uint32_t others;
  std::uint32_t lineFeeds;
};

// Eight characters into the low half of a vector, zeros above them, which
// are no consonants.
__m128i loadEight(const char* at) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

// A group of `group` characters from `at`, whose others are `others`,
// spread to `out` an eight at a time by Isa::spread; returns the size of
// their translation.
template <class Isa, std::size_t group>
std::size_t spreadEights(const char* at, std::uint32_t others, char* out) {
  std::size_t made = 0;
  for (std::size_t eight = 0; eight < group; eight += 8) {
    made +=
        Isa::spread(loadEight(at + eight), spreads.byOthers[others >> eight & 0xffu], out + made);
  }
  return made;
}

// One byte for each of the first `count` characters whose others are
// `others`, two more for each consonant among them.
std::size_t piecesSize(std::uint32_t others, unsigned count) {
  return count + 2 * static_cast<std::size_t>(
                         __builtin_popcount(~others & ((std::uint32_t{1} << count) - 1)));
}

// The widest vector this kernel file's instructions move, a whole number of
// which make frameMoveStep.
struct MoveVector {
#if defined(__AVX2__)
  using type = __m256i;
  static type loadu(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const type*>(at));
  }
  static void storeu(char* at, type bytes) {
    _mm256_storeu_si256(reinterpret_cast<type*>(at), bytes);
  }
#else
  using type = __m128i;
  static type loadu(const char* at) { return _mm_loadu_si128(reinterpret_cast<const type*>(at)); }
  static void storeu(char* at, type bytes) { _mm_storeu_si128(reinterpret_cast<type*>(at), bytes); }
#endif
};
static_assert(frameMoveStep % sizeof(MoveVector::type) == 0);

// The move of a frame's text from `from` to `out`: `bytes`, a whole number
// of frameMoveStep and at least one, a vector at a time.
void moveText(const char* from, std::size_t bytes, char* out) {
  constexpr std::size_t vector = sizeof(MoveVector::type);
  for (std::size_t at = 0; at < frameMoveStep; at += vector) {
    MoveVector::storeu(out + at, MoveVector::loadu(from + at));
  }
  for (std::size_t at = frameMoveStep; at < bytes; at += vector) {
    MoveVector::storeu(out + at, MoveVector::loadu(from + at));
  }
}

// The bytes between two lines, `after` and `before`, as one move of `bytes`
// held in registers for a whole text: a store through the output could, for
// all the compiler knows, change the frame, which would then be loaded again
// for every line. For the frames that fit a few registers.
template <std::size_t bytes>
class BetweenInRegisters {
 public:
  explicit BetweenInRegisters(const LineFrame& frame) {
    for (std::size_t part = 0; part < partCount; ++part) {
      parts_[part] = MoveVector::loadu(frame.texts + part * sizeof(MoveVector::type));
    }
  }
  void storeTo(char* out) const {
    for (std::size_t part = 0; part < partCount; ++part) {
      MoveVector::storeu(out + part * sizeof(MoveVector::type), parts_[part]);
    }
  }

 private:
  static constexpr std::size_t partCount = bytes / sizeof(MoveVector::type);
  static_assert(partCount * sizeof(MoveVector::type) == bytes);
  // A plain array: std::array would drop the vector type's alignment.
  MoveVector::type parts_[partCount];
};

// The same for a frame of any length, moved from where the frame holds it
// at every line: a frame that long takes more output a line than its loads.
class BetweenFromMemory {
 public:
  explicit BetweenFromMemory(const LineFrame& frame)
      : texts_(frame.texts), bytes_(frame.betweenMoveBytes) {}
  void storeTo(char* out) const { moveText(texts_, bytes_, out); }

 private:
  const char* texts_;
  std::size_t bytes_;
};

// The most bytes of a move between lines that are held in registers: as
// many as AVX2's sixteen registers hold with room for the loop's own.
inline constexpr std::size_t betweenInRegistersMost = 8 * frameMoveStep;

// Records a full buffer that ends at `fullEnd`, filled by a line end or not;
// false, recording nothing, if the translation may not go on.
bool goOnAt(FullBuffers& full, char* fullEnd, bool byLineEnd) {
  if (full.count == full.available) return false;
  full.ends[full.count] = fullEnd;
  full.filledByLineEnd[full.count] = byLineEnd;
  ++full.count;
  return true;
}

// The same for each buffer that a text with no line end, made up to `out`,
// filled to `limit`, which moves on past them to the next one's end: unless
// `filledOnceALook`, a long `before` may fill more than one before the
// translation looks. False once it may not go on, `limit` then at the end of
// the first buffer not recorded.
template <bool filledOnceALook>
bool goOnPast(FullBuffers& full, const char* out, char*& limit) {
  do {
    if (!goOnAt(full, limit, false)) return false;
    limit += full.size;
  } while (!filledOnceALook && out >= limit);
  return true;
}

// The same for the buffer that `after`, from `out`, fills, where as many of
// its characters as the room holds end; false, recording nothing, also
// where `after` would fill another after it, which the stream's own way
// then takes: the loop stays as short as the common case needs. With
// `filledOnceALook`, `after` is shorter than a buffer.
template <bool filledOnceALook>
bool goOnInside(FullBuffers& full, char* out, char*& limit, const LineFrame& frame) {
  const auto room = static_cast<std::size_t>(limit - out);
  if (!filledOnceALook && room + full.size <= frame.afterRoom) return false;
  if (!goOnAt(full, out + frame.afterBytes[room], frame.afterEndsLine[room])) return false;
  limit += full.size;
  return true;
}

// The kernel for one set of instructions, `Isa`, which finds the others,
// the line feeds, or both, among Isa::group characters at once
// (Isa::othersAmong, Isa::lineFeedsAmong, Isa::othersAndLineFeedsAmong),
// spreads eight characters by their spread
// (Isa::spread, which stores 32 bytes for at most 24 made) and a whole group
// by its others (Isa::spreadGroup, as far as 32 bytes past its last eight's
// start). Lines shorter than a group go in groups of sixteen or eight.
template <class Isa>
struct GroupKernel {
  // Which of sixteen or eight characters are not consonants, a bit each.
  struct Sixteens {
    static constexpr std::size_t group = 16;
    static unsigned othersAmong(const char* at) { return othersAmongSixteenAt(at); }
  };
  struct Eights {
    static constexpr std::size_t group = 8;
    static unsigned othersAmong(const char* at) {
      return vector::othersAmong(loadEight(at)) & 0xffu;
    }
  };

  // A group of characters from `at`, whose others are `others`, spread to
  // `out`; returns the size of their translation.
  template <std::size_t group>
  static std::size_t spreadGroup(const char* at, std::uint32_t others, char* out) {
    if constexpr (group == Isa::group) {
      return Isa::spreadGroup(at, others, out);
    } else {
      return spreadEights<Isa, group>(at, others, out);
    }
  }

  // A line of at least a group, in whole groups. The fewer than a group
  // left at the end go as the line's last group, whose first characters are
  // translated again, to the same bytes in the same place.
  template <class Groups>
  static Bulk translateGroups(const char* characters, std::size_t size, char* out,
                              std::size_t room) {
    static_assert(Groups::group <= kernelGroup);
    constexpr std::size_t group = Groups::group;
    std::size_t taken = 0;
    std::size_t made = 0;
    for (; size - taken >= group; taken += group) {
      if (made >= room) return {taken, made};
      made += spreadGroup<group>(characters + taken, Groups::othersAmong(characters + taken),
                                 out + made);
    }
    if (taken == size || made >= room) return {taken, made};
    const char* const last = characters + size - group;
    const std::uint32_t others = Groups::othersAmong(last);
    const auto again = static_cast<unsigned>(group - (size - taken));
    const std::size_t madeAgain = piecesSize(others, again);
    made += spreadGroup<group>(last, others, out + made - madeAgain) - madeAgain;
    return {size, made};
  }

  // The loop for `frame`, chosen once for it: a frame whose buffers each
  // look finds filled once at most, as the dialogue's own texts are, takes
  // a loop that records one a look.
  static LinesTranslator linesTranslatorFor(const LineFrame& frame) {
    constexpr std::size_t mostSteps = betweenInRegistersMost / frameMoveStep;
    return frame.buffersFilledOnceALook ? inRegistersFor<mostSteps, true>(frame.betweenMoveBytes)
                                        : inRegistersFor<mostSteps, false>(frame.betweenMoveBytes);
  }
  // The loop that holds a move of `bytes` between lines in registers, if it
  // is of `steps` or fewer, else the loop that moves it from memory.
  template <std::size_t steps, bool filledOnceALook>
  static LinesTranslator inRegistersFor(std::size_t bytes) {
    if constexpr (steps == 0) {
      return translateLinesWith<BetweenFromMemory, filledOnceALook>;
    } else {
      if (bytes == steps * frameMoveStep) {
        return translateLinesWith<BetweenInRegisters<steps * frameMoveStep>, filledOnceALook>;
      }
      return inRegistersFor<steps - 1, filledOnceALook>(bytes);
    }
  }

  // Lines together, a group at a time from each line's start, read past
  // the text's end if need be. The group that holds a line's line feed is
  // spread whole, but only its characters before the line feed are counted,
  // so that what follows overwrites the rest. One loop of groups, with the
  // line's end a branch in it, so that the constants stay in registers for
  // the whole text; one loop for each way the frame is held.
  template <class Between, bool filledOnceALook>
  static LinesBulk translateLinesWith(const char* text, std::size_t size, char* out, char* limit,
                                      const LineFrame& frame, bool inLine, FullBuffers& full) {
    constexpr std::size_t group = Isa::group;
    const char* at = text;
    const char* const end = at + size;
    const auto stopped = [&](LinesStop why) {
      return LinesBulk{static_cast<std::size_t>(at - text), out, limit, why};
    };
    const Between between(frame);
    const std::size_t afterRoom = frame.afterRoom;
    const std::size_t afterSize = frame.afterSize;
    const std::size_t betweenSize = afterSize + frame.beforeSize;
    // The bytes that each `after` takes beyond its room.
    const std::size_t afterExtra = afterSize - afterRoom;
    if (!inLine) {
      moveText(frame.texts + afterSize, frame.beforeMoveBytes, out);
      out += frame.beforeSize;
    }
    for (;;) {
      const auto [others, lineFeeds] = Isa::othersAndLineFeedsAmong(at);
      const std::size_t made = Isa::spreadGroup(at, others, out);
      if (lineFeeds == 0) {
        out += made;
        at += group;
        if (out >= limit && !goOnPast<filledOnceALook>(full, out, limit)) {
          return stopped(LinesStop::full);
        }
        continue;
      }
      const auto before = static_cast<unsigned>(__builtin_ctz(lineFeeds));
      out += piecesSize(others, before);
      at += before;
      if (out >= limit && !goOnPast<filledOnceALook>(full, out, limit)) {
        return stopped(LinesStop::full);
      }
      ++at;  // the line feed
      // The buffer fills inside `after`.
      if (afterRoom >= static_cast<std::size_t>(limit - out) &&
          !goOnInside<filledOnceALook>(full, out, limit, frame)) {
        return stopped(LinesStop::roomAfter);
      }
      // `after`, and `before` for the next line, which may run on.
      between.storeTo(out);
      limit += afterExtra;
      if (at == end) {
        out += afterSize;
        return stopped(LinesStop::done);
      }
      out += betweenSize;
    }
  }

  static Bulk translate(const char* line, std::size_t size, char* out, std::size_t room) {
    if (size >= Isa::group) return translateGroups<Isa>(line, size, out, room);
    if (size >= 16) return translateGroups<Sixteens>(line, size, out, room);
    if (size >= 8) return translateGroups<Eights>(line, size, out, room);
    return {};
  }

  // A whole step of Isa::group bytes at a time from the end, where a read's
  // last line feed nearly always is, and any fewer bytes at the front one at
  // a time: here, not by a call to the reference, which would cost every
  // read a stack frame.
  static std::size_t pastLastLineFeed(const char* bytes, std::size_t size) {
    constexpr std::size_t group = Isa::group;
    for (; size >= group; size -= group) {
      if (const std::uint32_t found = Isa::lineFeedsAmong(bytes + size - group); found != 0) {
        return size - (static_cast<std::size_t>(__builtin_clz(found)) - (32 - group));
      }
    }
    while (size > 0 && bytes[size - 1] != '\n') --size;
    return size;
  }

  static constexpr Kernel kernel(std::string_view name) {
    return {name, translate, linesTranslatorFor, pastLastLineFeed};
  }
};

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail::vector
