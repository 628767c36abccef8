#include "errors/run_error.h"

#include <cstring>

namespace kweld {

namespace {

// FNV-1a over the bytes of the file name, then over line and column, folded
// to 16 bits. The same place always gives the same position; different places
// give different positions unless the fold collides, which the build's call
// sites are checked against in the tests.
std::uint16_t FoldPosition(const char* file, std::uint32_t line,
                           std::uint32_t column) {
  // Only the last path component counts, so the position does not depend on
  // the folder the sources were built in.
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (const char* p = base; *p; ++p) mix(static_cast<std::uint8_t>(*p));
  for (int shift = 0; shift < 32; shift += 8) mix(line >> shift);
  for (int shift = 0; shift < 32; shift += 8) mix(column >> shift);
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

FaultAddress CallSite::Address() const {
  return {kCodeUnit, FoldPosition(file_, line_, column_)};
}

void Raise(ErrorCode code, CallSite site) { throw RunError(code, site); }

}  // namespace kweld
