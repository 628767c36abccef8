#include "errors/run_error.h"

#include <cstring>
#include <utility>

namespace kweld {

FaultAddress CallSite::AddressAt(const char* file, unsigned line) {
  // FNV-1a over the bytes of the file name, then over the line, folded to 16
  // bits. Different places give different positions unless the fold collides.
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (const char* p = base; *p; ++p) mix(static_cast<std::uint8_t>(*p));
  for (int shift = 0; shift < 32; shift += 8) mix(line >> shift);
  return {kCodeUnit,
          static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF))};
}

void Raise(ErrorCode code, CallSite site) { throw RunError(code, site); }

void Raise(ErrorCode code, CallSite site, FailureCause cause) {
  throw RunError(code, site, std::move(cause));
}

}  // namespace kweld
