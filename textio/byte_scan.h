// Scans over long runs of plain text bytes, for the reader's search of the
// next line-end byte (and of any byte below 20h), its passing of plain lines
// and the writer's column count: sixteen bytes at a time with SSE2 where the
// target has it, eight at a time in a 64-bit word elsewhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kweld {

// Whether any of the eight bytes at bytes lies below 20h.
inline bool HasByteBelow20(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - kOnes * 0x20) & ~word & kHighBits) != 0;
}

// Whether code is one of the bytes the line reader does not take as a plain
// character: NUL, LF, CR and the end-of-file mark 1Ah.
constexpr bool IsLineControl(unsigned char code) {
  return code == 0x00 || code == 0x0A || code == 0x0D || code == 0x1A;
}

namespace scan_detail {

inline const char* FindLineControlBytewise(const char* from, const char* end) {
  for (; from != end; ++from) {
    if (IsLineControl(static_cast<unsigned char>(*from))) return from;
  }
  return end;
}

// The high bit of each byte of word that equals the byte of pattern, and of
// no other byte.
inline std::uint64_t EqualBytes(std::uint64_t word, std::uint64_t pattern) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace scan_detail

// The first line-control byte in [from, end), or end: the portable path.
// Words holding no byte below 20h are passed over whole; the others are
// searched exactly, all four bytes at once.
inline const char* FindLineControlWords(const char* from, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  while (end - from >= 8) {
    if (!HasByteBelow20(from)) {
      from += 8;
      continue;
    }
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    const std::uint64_t hits = scan_detail::EqualBytes(word, 0) |
                               scan_detail::EqualBytes(word, kOnes * 0x0A) |
                               scan_detail::EqualBytes(word, kOnes * 0x0D) |
                               scan_detail::EqualBytes(word, kOnes * 0x1A);
    if (hits != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return from + std::countr_zero(hits) / 8;
      } else if constexpr (std::endian::native == std::endian::big) {
        return from + std::countl_zero(hits) / 8;
      } else {
        return scan_detail::FindLineControlBytewise(from, from + 8);
      }
    }
    from += 8;
  }
  return scan_detail::FindLineControlBytewise(from, end);
}

// The first byte below 20h in [from, end), or end: the portable path. A word
// that holds one is searched byte by byte.
inline const char* FindByteBelow20Words(const char* from, const char* end) {
  while (end - from >= 8 && !HasByteBelow20(from)) from += 8;
  for (; from != end; ++from) {
    if (static_cast<unsigned char>(*from) < 0x20) return from;
  }
  return end;
}

// Passes over count LFs in [from, end), the portable path: returns the byte
// after the count-th, count then 0, or end, count less the LFs passed.
inline const char* PassLineFeedsBytewise(const char* from, const char* end,
                                         long& count) {
  while (count > 0) {
    const void* const feed = std::memchr(from, '\n', end - from);
    if (feed == nullptr) return end;
    from = static_cast<const char*>(feed) + 1;
    --count;
  }
  return from;
}

#if defined(__SSE2__)
inline constexpr bool kHaveSse2Scan = true;

// The same with SSE2, sixty-four bytes at a time: a line of a file list is
// short, and one search per line would cost more than its bytes.
inline const char* PassLineFeedsSse2(const char* from, const char* end,
                                     long& count) {
  const __m128i line_feed = _mm_set1_epi8(0x0A);
  while (count > 0 && end - from >= 64) {
    std::uint64_t feeds = 0;
    for (int part = 0; part < 4; ++part) {
      const std::ptrdiff_t at = std::ptrdiff_t{16} * part;
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      feeds |= std::uint64_t{static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)))}
               << at;
    }
    for (; feeds != 0; feeds &= feeds - 1) {
      if (--count == 0) return from + std::countr_zero(feeds) + 1;
    }
    from += 64;
  }
  return PassLineFeedsBytewise(from, end, count);
}

inline const char* PassLineFeeds(const char* from, const char* end,
                                 long& count) {
  return PassLineFeedsSse2(from, end, count);
}

// The same with SSE2, sixteen bytes at a time: a byte is below 20h when the
// unsigned minimum of it and 1Fh is the byte itself.
inline const char* FindByteBelow20Sse2(const char* from, const char* end) {
  const __m128i highest = _mm_set1_epi8(0x1F);
  while (end - from >= 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest), bytes);
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(below));
        mask != 0) {
      return from + std::countr_zero(mask);
    }
    from += 16;
  }
  return FindByteBelow20Words(from, end);
}

inline const char* FindByteBelow20(const char* from, const char* end) {
  return FindByteBelow20Sse2(from, end);
}

// The same with SSE2, sixteen bytes at a time.
inline const char* FindLineControlSse2(const char* from, const char* end) {
  const __m128i nul = _mm_setzero_si128();
  const __m128i line_feed = _mm_set1_epi8(0x0A);
  const __m128i carriage_return = _mm_set1_epi8(0x0D);
  const __m128i end_mark = _mm_set1_epi8(0x1A);
  while (end - from >= 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul),
                                  _mm_cmpeq_epi8(bytes, line_feed)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return),
                                  _mm_cmpeq_epi8(bytes, end_mark)));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        mask != 0) {
      return from + std::countr_zero(mask);
    }
    from += 16;
  }
  return FindLineControlWords(from, end);
}

inline const char* FindLineControl(const char* from, const char* end) {
  return FindLineControlSse2(from, end);
}
#else
inline constexpr bool kHaveSse2Scan = false;

inline const char* FindByteBelow20(const char* from, const char* end) {
  return FindByteBelow20Words(from, end);
}

inline const char* FindLineControl(const char* from, const char* end) {
  return FindLineControlWords(from, end);
}

inline const char* PassLineFeeds(const char* from, const char* end,
                                 long& count) {
  return PassLineFeedsBytewise(from, end, count);
}
#endif

}  // namespace kweld
