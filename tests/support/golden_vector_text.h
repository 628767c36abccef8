// How values stand in values/golden_vectors.txt: shared by the tool that
// writes the file and the test that reads it, so both spell a case alike.
#pragma once

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "values/extended.h"

namespace kweld {

// An extended value as sign, biased exponent and significand in hex.
inline std::string Show(const Extended& x) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%04X:%016" PRIX64,
                x.negative() ? '-' : '+', x.biased_exponent(), x.significand());
  return text;
}

// The bits of a double or a float in hex.
inline std::string Bits(double x) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIX64,
                std::bit_cast<std::uint64_t>(x));
  return text;
}

inline std::string Bits(float x) {
  char text[12];
  std::snprintf(text, sizeof text, "%08" PRIX32,
                std::bit_cast<std::uint32_t>(x));
  return text;
}

// text in double quotes; a quote, a backslash and every byte outside 20h to
// 7Eh written as \xHH.
inline std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      quoted += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      quoted += escaped;
    }
  }
  return quoted + "\"";
}

}  // namespace kweld
