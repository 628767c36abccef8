#include "convert/entry_format.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "values/number_parse.h"
#include "values/picture.h"

namespace kweld {

namespace {

constexpr int kNameWidth = 12;
constexpr int kSizeStart = 13;
constexpr int kSizeWidth = 9;
constexpr int kMiddleStart = 22;
constexpr int kMiddleWidth = 12;
constexpr int kDescriptionStart = 34;
constexpr int kBreakThreshold = 43;
constexpr int kBreakWindowFirst = 31;
constexpr int kBreakWindowLast = 44;

constexpr TextView kSizePicture = "#,###,###";
constexpr TextView kBlanks = "         ";  // kSizeWidth of them

// The 0-based index in description of the blank that becomes the break
// mark, or -1 when none does.
int BreakIndex(TextView description) {
  if (TextLength(description) <= kBreakThreshold) return -1;
  if (description.find(kBreakMark) != TextView::npos) return -1;
  for (int i = kBreakWindowLast - 1; i >= kBreakWindowFirst - 1; --i) {
    if (description[i] == ' ') return i;
  }
  return -1;
}

// A size of at most nine digits, grouped by three with the separator and
// without leading zeros: what FormatPicture writes for that whole number.
// Zero gives the empty text. Returns the length written into out.
int GroupDigits(std::uint32_t value, char thousands, char* out) {
  char digits[kSizeWidth];
  int count = 0;
  for (; value != 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  int length = 0;
  for (int i = count - 1; i >= 0; --i) {
    out[length++] = digits[i];
    if (i != 0 && i % 3 == 0) out[length++] = thousands;
  }
  return length;
}

// The size text of a size column that holds only digits and blanks, the
// common case: the number reads as its digits (blanks are passed over), so
// the general number path would give the same text. Nothing when the column
// holds anything else.
std::optional<TextView> PlainSizeText(TextView size_digits, char thousands,
                                      char* buffer) {
  std::uint32_t value = 0;
  for (char c : size_digits) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return TextView(buffer, GroupDigits(value, thousands, buffer));
}

}  // namespace

EntryColumns CutEntryColumns(TextView line) {
  return {LeftPart(line, kNameWidth), MidPart(line, kSizeStart, kSizeWidth),
          MidPart(line, kMiddleStart, kMiddleWidth),
          MidPart(line, kDescriptionStart)};
}

Text ReformatEntry(TextView line, const CountrySeparators& separators) {
  Text rewritten;
  ReformatEntry(line, separators, rewritten);
  return rewritten;
}

void ReformatEntry(TextView line, const CountrySeparators& separators,
                   Text& rewritten) {
  const EntryColumns columns = CutEntryColumns(line);

  char digits[kSizeWidth];
  int digit_count = 0;
  for (char c : columns.size) {
    if (c != ',') digits[digit_count++] = c;
  }
  const TextView size_digits(digits, digit_count);
  char plain_text[kSizeWidth + 2];
  Text general_text;
  TextView size_text;
  if (const std::optional<TextView> plain =
          PlainSizeText(size_digits, separators.thousands, plain_text)) {
    size_text = *plain;
  } else {
    const double size_value = ParseNumber(size_digits);
    general_text = FormatPicture(size_value, kSizePicture, separators);
    size_text = general_text;
  }
  const int pad_count = kSizeWidth - TextLength(size_text);
  const TextView pad = kBlanks.substr(0, pad_count > 0 ? pad_count : 0);

  const int break_index = BreakIndex(columns.description);
  if (break_index < 0) {
    JoinText(
        {columns.name, pad, size_text, columns.middle, columns.description},
        rewritten);
    return;
  }
  const TextView mark(&kBreakMark, 1);
  JoinText({columns.name, pad, size_text, columns.middle,
            columns.description.substr(0, break_index), mark,
            columns.description.substr(break_index + 1)},
           rewritten);
}

}  // namespace kweld
