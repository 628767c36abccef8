// Word-at-a-time tests on text bytes, for the reader's and the writer's
// scans over long runs of plain characters.
#pragma once

#include <cstdint>
#include <cstring>

namespace kweld {

// Whether any of the eight bytes at bytes lies below 20h.
inline bool HasByteBelow20(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - kOnes * 0x20) & ~word & kHighBits) != 0;
}

}  // namespace kweld
