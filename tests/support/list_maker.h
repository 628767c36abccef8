// The one list generator of the tests, benchmarks and fuzzers: BBS file
// lists of a given size, the same bytes on every machine for a seed (integer
// choices only).
//
// A list is made of areas: a boxed header in code-page-437 line drawing, a
// rule line, then entry lines (12-column name, 9-column size in the forms
// seen in real lists, 12-column date column, a description), continuation
// lines that start with blanks, and empty lines between areas. Lines end in
// CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kweld::test {

// The seed of the benchmark lists.
inline constexpr std::uint64_t kListSeed = 0x4B57454C44ull;

// Hands sink a list of exactly size bytes, ending in CR LF when size >= 2,
// piece by piece; stops early when sink returns false.
void MakeList(std::uint64_t size, std::uint64_t seed,
              const std::function<bool(std::string_view)>& sink);

// The whole list of size bytes at once.
std::string MakeList(std::uint64_t size, std::uint64_t seed = kListSeed);

}  // namespace kweld::test
