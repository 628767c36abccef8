// Rewrites arbitrary bytes as one entry line. Only the codes 5, 6 and 13 may
// be raised; the name and the middle column pass through unchanged, the
// description keeps its length and changes in at most one blank, which
// becomes the break mark; a line that the one-copy road takes comes out of
// it as ReformatEntry writes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/entry_format.h"

namespace {

std::ptrdiff_t Marks(kweld::TextView text) {
  return std::count(text.begin(), text.end(), kweld::kBreakMark);
}

// The digits of the longest run of digits and commas in text.
int CountDigits(kweld::TextView text) {
  int longest = 0;
  int digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      longest = std::max(longest, ++digits);
    } else if (c != ',') {
      digits = 0;
    }
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kweld::kMaxTextLength) return 0;
  const kweld::TextView line(reinterpret_cast<const char*>(data), size);
  kweld::Text rewritten;
  try {
    rewritten = kweld::ReformatEntry(line, kweld::CountrySeparators{});
  } catch (const kweld::RunError& error) {
    if (error.code() != 5 && error.code() != 6 && error.code() != 13) {
      __builtin_trap();
    }
    return 0;
  }
  const kweld::EntryColumns in =
      kweld::CutEntryColumns(line, kweld::CountrySeparators{});
  const kweld::TextView out = rewritten;
  // A separator after the size column: the size takes the digit groups
  // behind it, so that the line reads back as written.
  // (Sizes of more than 15 digits are not exact in a double and need not
  // read back digit for digit.)
  if (!in.middle.empty() && in.middle[0] == ',') {
    if (CountDigits(out) <= 15 &&
        kweld::ReformatEntry(out, kweld::CountrySeparators{}).view() != out) {
      __builtin_trap();
    }
    return 0;
  }
  const std::size_t tail = in.middle.size() + in.description.size();
  if (out.size() < in.name.size() + tail) __builtin_trap();
  if (out.substr(0, in.name.size()) != in.name) __builtin_trap();
  const kweld::TextView middle =
      out.substr(out.size() - tail, in.middle.size());
  if (middle != in.middle) __builtin_trap();

  const kweld::TextView description =
      out.substr(out.size() - in.description.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < description.size(); ++i) {
    if (description[i] == in.description[i]) continue;
    if (in.description[i] != ' ' || description[i] != kweld::kBreakMark) {
      __builtin_trap();
    }
    ++changed;
  }
  if (changed > 1) __builtin_trap();
  if (Marks(description) != Marks(in.description) + std::ptrdiff_t(changed)) {
    __builtin_trap();
  }
  if (const kweld::PlainEntry plain(line, kweld::CountrySeparators{});
      plain.one_copy()) {
    std::string written(plain.size(), '?');
    plain.WriteTo(written.data());
    if (written != out) __builtin_trap();
  }
  return 0;
}
