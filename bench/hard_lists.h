// The hardest lists per byte for the benchmarks: one kind of line over and
// over, empty lines only, entry lines of one character, or lines of 32000
// characters, cut to an exact size as the typical lists are
// (tests/support/list_maker.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kweld::bench {

enum class HardList { kEmptyLines, kOneCharacterEntries, kLongLines };

// Hands sink a list of kind and exactly size bytes, piece by piece. A list
// that ends inside a line is cut at its last whole line, and the bytes still
// missing become a line of blanks, so that it ends in CR LF.
inline void MakeHardList(HardList kind, std::uint64_t size,
                         const std::function<void(std::string_view)>& sink) {
  std::string chunk;
  for (int i = 0; chunk.size() < 64 * 1024; ++i) {
    switch (kind) {
      case HardList::kEmptyLines:
        break;
      case HardList::kOneCharacterEntries:
        chunk += static_cast<char>('A' + i % 26);
        break;
      case HardList::kLongLines:
        chunk.append(32000, static_cast<char>('a' + i % 26));
        break;
    }
    chunk += "\r\n";
  }
  std::uint64_t written = 0;
  while (written < size) {
    const std::uint64_t left = size - written;
    if (chunk.size() < left) {
      sink(chunk);
      written += chunk.size();
      continue;
    }
    std::string last;
    if (left >= 2) {
      const std::size_t found = chunk.rfind("\r\n", left - 2);
      if (found != std::string::npos) last = chunk.substr(0, found + 2);
    }
    const std::uint64_t rest = left - last.size();
    if (rest >= 2) {
      last.append(rest - 2, ' ');
      last += "\r\n";
    } else if (rest == 1) {
      last += ' ';
    }
    sink(last);
    written = size;
  }
}

// The same as one string.
inline std::string MakeHardList(HardList kind, std::uint64_t size) {
  std::string list;
  list.reserve(size);
  MakeHardList(kind, size, [&](std::string_view piece) { list += piece; });
  return list;
}

}  // namespace kweld::bench
