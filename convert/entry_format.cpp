#include "convert/entry_format.h"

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
  const double size_value = ParseNumber(TextView(digits, digit_count));
  const Text size_text = FormatPicture(size_value, kSizePicture, separators);
  const int pad_count = kSizeWidth - size_text.size();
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
