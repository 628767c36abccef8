// Reads arbitrary bytes as a number and writes it in the size picture. Only
// the codes 6 and 13 may be raised by the reading, none by the writing, and
// the text written is empty or a grouped whole number.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "values/number_parse.h"
#include "values/number_services.h"
#include "values/picture.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "" or "-"? followed by 1 to 3 digits, not starting with "0", then groups
// of "," and three digits.
bool IsGroupedWhole(kweld::TextView text) {
  if (text.empty()) return true;
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t first_group = text.size() % 4 == 0 ? 0 : text.size() % 4;
  if (first_group == 0 || text.front() == '0') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool separator_place = i >= first_group && (i - first_group) % 4 == 0;
    if (separator_place ? text[i] != ',' : !IsDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kweld::kMaxTextLength) return 0;
  const kweld::TextView text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = kweld::ParseNumber(text);
  } catch (const kweld::RunError& error) {
    if (error.code() != 6 && error.code() != 13) __builtin_trap();
    return 0;
  }
  if (!std::isfinite(value)) __builtin_trap();
  const kweld::Text written =
      kweld::FormatPicture(value, "#,###,###", kweld::CountrySeparators{});
  if (!IsGroupedWhole(written)) __builtin_trap();
  try {
    const float single = kweld::StoreSingle(value);
    if (!std::isfinite(single)) __builtin_trap();
  } catch (const kweld::RunError& error) {
    if (error.code() != 6) __builtin_trap();
  }
  return 0;
}
