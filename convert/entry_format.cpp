#include "convert/entry_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "values/number_parse.h"
#include "values/picture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kweld {

namespace {

constexpr int kNameWidth = 12;
constexpr int kSizeStart = 13;
constexpr int kSizeWidth = kSizeFieldWidth;
constexpr int kMiddleStart = 22;
constexpr int kMiddleWidth = 12;
constexpr int kBreakThreshold = 43;
constexpr int kBreakWindowFirst = 31;
constexpr int kBreakWindowLast = 44;

constexpr TextView kSizePicture = "#,###,###";
constexpr TextView kBlanks = "         ";         // kSizeWidth of them
constexpr TextView kNameBlanks = "            ";  // kNameWidth of them

// The 0-based index in description of the blank that becomes the break
// mark, or -1 when none does. may_hold_mark false says that description
// holds no byte below 20h, so no break mark either.
int BreakIndex(TextView description, bool may_hold_mark = true) {
  if (TextLength(description) <= kBreakThreshold) return -1;
  if (may_hold_mark && description.find(kBreakMark) != TextView::npos) {
    return -1;
  }
#if defined(__SSE2__)
  // The sixteen bytes that end with the window's last, as a mask of the
  // blanks among them; the two before the window are shifted out, so bit k
  // stands for index kBreakWindowFirst - 1 + k, and the highest bit set is
  // the last blank. The description holds at least kBreakWindowLast bytes.
  static_assert(kBreakWindowLast - kBreakWindowFirst + 1 == 14 &&
                kBreakThreshold >= kBreakWindowLast - 1);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
      description.data() + kBreakWindowLast - 16));
  const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))) >>
                          2;
  if (blanks == 0) return -1;
  return kBreakWindowFirst - 1 + (31 - std::countl_zero(blanks));
#else
  for (int i = kBreakWindowLast - 1; i >= kBreakWindowFirst - 1; --i) {
    if (description[i] == ' ') return i;
  }
  return -1;
#endif
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(TextView text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Whether c separates the digit groups of a size that runs on past its
// column. A blank never does: the middle column often begins with one.
bool IsGroupSeparator(char c, char thousands) {
  return c == ',' || (c == thousands && c != ' ');
}

// How many characters at the start of after (the line past column 21)
// belong to the full size column size.
int SizeOverrun(TextView size, TextView after, char thousands) {
  if (TextLength(size) < kSizeWidth || after.empty()) return 0;
  int group = 0;  // the digits ending the column, up to one too many
  while (group < 4 && IsDigit(size[kSizeWidth - 1 - group])) ++group;
  // A column may also end in the separator itself, as a negative size of
  // twelve characters ("-123,456,789") is cut.
  if (group == 4) return 0;
  const int separator = kSizeWidth - 1 - group;
  if (!IsGroupSeparator(size[separator], thousands) ||
      !IsDigit(size[separator - 1])) {
    return 0;
  }
  std::size_t taken = 3 - group;
  if (after.size() < taken || !AllDigits(after.substr(0, taken))) return 0;
  while (after.size() >= taken + 4 &&
         IsGroupSeparator(after[taken], thousands) &&
         AllDigits(after.substr(taken + 1, 3))) {
    taken += 4;
  }
  return static_cast<int>(taken);
}

// Whether the thousands separator at index i of size stands between digit
// groups as the picture writes them: after a digit, before exactly three.
bool SeparatesGroups(TextView size, std::size_t i) {
  return i > 0 && IsDigit(size[i - 1]) && size.size() >= i + 4 &&
         AllDigits(size.substr(i + 1, 3)) &&
         (size.size() == i + 4 || !IsDigit(size[i + 4]));
}

// The size with its separators taken out: every comma, and the thousands
// separator where it separates digit groups. A size without either is its
// own digits; another is copied into digits.
TextView SizeDigits(TextView size, char thousands, std::string& digits) {
  std::size_t i = 0;
  while (i < size.size() && size[i] != ',' && size[i] != thousands) ++i;
  if (i == size.size()) return size;
  digits.assign(size.substr(0, i));
  for (; i < size.size(); ++i) {
    const char c = size[i];
    if (c == ',' || (c == thousands && SeparatesGroups(size, i))) continue;
    digits += c;
  }
  return digits;
}

// Sizes of up to this many digits are exact in a double, so that
// FormatPicture writes them digit for digit.
constexpr int kPlainDigits = 15;

// A whole number of at most kPlainDigits digits, grouped by three with the
// separator and without leading zeros: what FormatPicture writes for it.
// Zero gives the empty text. Returns the length written into out.
int GroupDigits(std::uint64_t value, char thousands, char* out) {
  char digits[kPlainDigits];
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

// The size text of size digits that are only digits and blanks, at most
// kPlainDigits of them, the common case: the number reads as its digits
// (blanks are passed over), so the general number path would give the same
// text. Nothing when they hold anything else.
std::optional<TextView> PlainSizeText(TextView size_digits, char thousands,
                                      char* buffer) {
  std::uint64_t value = 0;
  int count = 0;
  for (char c : size_digits) {
    if (c == ' ') continue;
    if (!IsDigit(c) || ++count > kPlainDigits) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return TextView(buffer, GroupDigits(value, thousands, buffer));
}

// The digits of a part of a size column read as a number, and how many
// there are; other is set when the part holds a byte that is no digit, blank
// or comma.
struct ColumnDigits {
  std::uint32_t value = 0;
  int count = 0;
  bool other = false;
};

// What a byte of a size column is: a digit's value, or one of these.
constexpr std::uint8_t kPassedOver = 10;  // a blank or a comma
constexpr std::uint8_t kNoSizeByte = 11;  // anything else
constexpr std::array<std::uint8_t, 256> kSizeBytes = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds.fill(kNoSizeByte);
  for (int digit = 0; digit < 10; ++digit) kinds['0' + digit] = digit;
  kinds[' '] = kinds[','] = kPassedOver;
  return kinds;
}();

// Every byte takes the same steps, whatever it is: a digit's step is chosen
// by a mask, not by a condition, which some compilers make a branch that
// the processor guesses wrong on sizes of mixed forms.
ColumnDigits ReadColumnDigits(const char* bytes, int size) {
  ColumnDigits digits;
  for (int i = 0; i < size; ++i) {
    const std::uint32_t kind = kSizeBytes[static_cast<unsigned char>(bytes[i])];
    const std::uint32_t is_digit = kind < kPassedOver;
    const std::uint32_t mask = 0 - is_digit;  // all ones for a digit
    digits.other |= kind == kNoSizeByte;
    digits.value = ((digits.value * 10 + kind) & mask) | (digits.value & ~mask);
    digits.count += static_cast<int>(is_digit);
  }
  return digits;
}

// The whole number that a size column of digits, blanks and commas stands
// for (blanks and commas are passed over), or nothing for a column that holds
// anything else. column is the nine columns, blanks where the line is short.
// Its thirds are read side by side and then joined.
std::optional<std::uint32_t> PlainSizeValue(const char* column) {
  static constexpr std::uint32_t kPowersOfTen[4] = {1, 10, 100, 1000};
  const ColumnDigits left = ReadColumnDigits(column, 3);
  const ColumnDigits middle = ReadColumnDigits(column + 3, 3);
  const ColumnDigits right = ReadColumnDigits(column + 6, 3);
  if (left.other | middle.other | right.other) return std::nullopt;
  return (left.value * kPowersOfTen[middle.count] + middle.value) *
             kPowersOfTen[right.count] +
         right.value;
}

// The whole number that a size written short stands for, as reading and
// writing the number make it: a column such as "846K" or "5.8M", of digits
// with at most one point (blanks and commas passed over, as the number
// reading passes over blanks and the size's commas are taken out), ended by
// a letter that is neither an exponent letter (D, E) nor the thousands
// separator; the number ends at the letter, and a first digit after the
// point of 5 or more rounds it up. Nothing for any other column, and for a
// thousands separator "." (the point could be one).
std::optional<std::uint32_t> ShortSizeValue(const char* column,
                                            char thousands) {
  std::uint32_t whole = 0;  // at most eight digits: below 2^32
  bool any_digit = false;
  bool point = false;
  int fraction_digits = 0;
  bool round_up = false;
  for (int i = 0; i < kSizeWidth; ++i) {
    const char c = column[i];
    if (IsDigit(c)) {
      any_digit = true;
      if (!point) {
        whole = whole * 10 + static_cast<std::uint32_t>(c - '0');
      } else if (fraction_digits++ == 0) {
        round_up = c >= '5';
      }
    } else if (c == '.' && !point && thousands != '.') {
      point = true;
    } else if (c != ' ' && c != ',') {
      const char folded = static_cast<char>(c | 0x20);
      if (!any_digit || folded < 'a' || folded > 'z' || folded == 'd' ||
          folded == 'e' || c == thousands) {
        return std::nullopt;
      }
      return whole + (round_up ? 1 : 0);
    }
  }
  return std::nullopt;
}

// Sizes below this have a size text of at most nine characters.
constexpr std::uint32_t kPlainSizeLimit = 10'000'000;

// The length of the size text of value (below kPlainSizeLimit): its digits
// and separators; 0 for 0.
int SizeTextLength(std::uint32_t value) {
  const int digits = (value >= 1) + (value >= 10) + (value >= 100) +
                     (value >= 1'000) + (value >= 10'000) + (value >= 100'000) +
                     (value >= 1'000'000);
  return digits + (digits > 3) + (digits > 6);
}

// Every group of three digits, 0 to 999, as written in a size: whole
// ("042") after a group before it, and as the size's first group, with
// blanks for its leading zeros (" 42"; 0 all blanks).
struct GroupText {
  std::array<char, 3> whole;
  std::array<char, 3> first;
};
constexpr std::array<GroupText, 1000> kGroups = [] {
  std::array<GroupText, 1000> groups{};
  for (int group = 0; group < 1000; ++group) {
    const char digits[3] = {static_cast<char>('0' + group / 100),
                            static_cast<char>('0' + group / 10 % 10),
                            static_cast<char>('0' + group % 10)};
    for (int i = 0; i < 3; ++i) {
      groups[group].whole[i] = digits[i];
      const int shown = group >= 100 ? 3 : group >= 10 ? 2 : group >= 1;
      groups[group].first[i] = i >= 3 - shown ? digits[i] : ' ';
    }
  }
  return groups;
}();

// The nine columns of the size text of value (below kPlainSizeLimit),
// right-aligned: what the picture writes, with blanks before it. Each group
// of three digits is taken from the table, whole or as the first, and every
// value takes the same steps.
void FormatSizeField(std::uint32_t value, char thousands, char* field) {
  const bool millions = value >= 1'000'000;
  const bool thousands_group = value >= 1'000;
  const GroupText& middle = kGroups[value / 1'000 % 1'000];
  const GroupText& last = kGroups[value % 1'000];
  const std::array<char, 3>& middle_text = millions          ? middle.whole
                                           : thousands_group ? middle.first
                                                             : kGroups[0].first;
  const std::array<char, 3>& last_text =
      thousands_group ? last.whole : last.first;
  field[0] = millions ? static_cast<char>('0' + value / 1'000'000) : ' ';
  field[1] = millions ? thousands : ' ';
  field[2] = middle_text[0];
  field[3] = middle_text[1];
  field[4] = middle_text[2];
  field[5] = thousands_group ? thousands : ' ';
  field[6] = last_text[0];
  field[7] = last_text[1];
  field[8] = last_text[2];
}

}  // namespace

PlainEntry::PlainEntry(TextView line, const CountrySeparators& separators,
                       bool may_hold_controls)
    : line_data_(line.data()),
      line_size_(line.size()),
      thousands_(separators.thousands) {
  // A thousands separator that is a digit may be taken out of a size as it
  // is read: only the general road knows where.
  if (IsDigit(separators.thousands)) return;
  const std::size_t length = line.size();
  char column[kSizeWidth];
  if (length >= kMiddleStart - 1) {
    std::memcpy(column, line.data() + kNameWidth, kSizeWidth);
  } else {
    std::memset(column, ' ', kSizeWidth);
    if (length > kNameWidth) {
      std::memcpy(column, line.data() + kNameWidth, length - kNameWidth);
    }
  }
  std::optional<std::uint32_t> value = PlainSizeValue(column);
  if (!value) {
    value = ShortSizeValue(column, separators.thousands);
    written_short_ = true;
  }
  if (!value || *value >= kPlainSizeLimit) return;
  // A size that runs on past its column moves the rest of the line, and a
  // separator right after the column may make the written size run on.
  if (length > kMiddleStart - 1 &&
      IsGroupSeparator(line[kMiddleStart - 1], separators.thousands)) {
    return;
  }
  // With no separator after the column, a size runs on only from a column
  // that ends in a separator and up to two digits: most columns end in
  // none, and SizeOverrun need not look.
  const char thousands = separators.thousands;
  if (length > kMiddleStart - 1 &&
      (static_cast<int>(IsGroupSeparator(column[6], thousands)) |
       static_cast<int>(IsGroupSeparator(column[7], thousands)) |
       static_cast<int>(IsGroupSeparator(column[8], thousands))) != 0 &&
      SizeOverrun(TextView(column, kSizeWidth), line.substr(kMiddleStart - 1),
                  thousands) != 0) {
    return;
  }

  one_copy_ = true;
  size_value_ = *value;
  // A short name is padded to its width: the size field always stands in
  // columns 13 to 21.
  const std::size_t rest =
      length > kMiddleStart - 1 ? length - (kMiddleStart - 1) : 0;
  size_ = kNameWidth + kSizeWidth + rest;
  // With no overrun the description starts after the middle column.
  constexpr int kDescriptionIndex = kMiddleStart - 1 + kMiddleWidth;
  if (length > kDescriptionIndex) {
    const int index =
        BreakIndex(line.substr(kDescriptionIndex), may_hold_controls);
    if (index >= 0) break_at_ = kDescriptionIndex + index;
  }
}

EntrySize PlainEntry::size_text() const {
  const int length = SizeTextLength(size_value_);
  return {kNameWidth + kSizeWidth - length, length};
}

void PlainEntry::WriteTo(char* out) const {
  // The size field is formatted straight into its place.
  const std::size_t length = line_size_;
  if (length >= kMiddleStart - 1) {
    std::memcpy(out, line_data_, length);
    FormatSizeField(size_value_, thousands_, out + kNameWidth);
  } else {
    const std::size_t name = std::min<std::size_t>(length, kNameWidth);
    std::memcpy(out, line_data_, name);
    std::memset(out + name, ' ', kNameWidth - name);
    FormatSizeField(size_value_, thousands_, out + kNameWidth);
  }
  if (break_at_ >= 0) out[break_at_] = kBreakMark;
}

bool PlainEntry::KeepsLine() const {
  // A shorter line is padded: the field is not formatted for it.
  if (!one_copy_ || line_size_ < kMiddleStart - 1 || break_at_ >= 0) {
    return false;
  }
  char field[kSizeWidth];
  FormatSizeField(size_value_, thousands_, field);
  return std::memcmp(field, line_data_ + kNameWidth, kSizeWidth) == 0;
}

TextView PlainEntry::WriteSizeField(char* field) const {
  FormatSizeField(size_value_, thousands_, field);
  const int length = SizeTextLength(size_value_);
  return TextView(field + kSizeWidth - length,
                  static_cast<std::size_t>(length));
}

EntryColumns CutEntryColumns(TextView line,
                             const CountrySeparators& separators) {
  const TextView size = MidPart(line, kSizeStart, kSizeWidth);
  const TextView after = MidPart(line, kMiddleStart);
  const int overrun = SizeOverrun(size, after, separators.thousands);
  const TextView rest = after.substr(overrun);
  return {LeftPart(line, kNameWidth),
          MidPart(line, kSizeStart, kSizeWidth + overrun),
          LeftPart(rest, kMiddleWidth), MidPart(rest, kMiddleWidth + 1)};
}

bool SizeColumnIsNumber(TextView size, const CountrySeparators& separators) {
  bool digit_seen = false;
  for (std::size_t i = 0; i < size.size(); ++i) {
    const char c = size[i];
    if (IsDigit(c)) {
      digit_seen = true;
    } else if (c == '-') {
      if (digit_seen || i + 1 == size.size() || !IsDigit(size[i + 1])) {
        return false;
      }
    } else if (c != ' ' && c != ',' &&
               !(c == separators.thousands && SeparatesGroups(size, i))) {
      return false;
    }
  }
  return true;
}

Text ReformatEntry(TextView line, const CountrySeparators& separators) {
  Text rewritten;
  ReformatEntry(line, separators, rewritten);
  return rewritten;
}

namespace {

EntrySize ReformatOnce(TextView line, const CountrySeparators& separators,
                       Text& rewritten);

// Whether a second run would read the rewritten line's size on into the
// text after it: a group separator follows the size text.
bool SizeRunsOn(const Text& rewritten, EntrySize placed, char thousands) {
  const std::size_t after = static_cast<std::size_t>(placed.start) +
                            static_cast<std::size_t>(placed.length);
  const TextView text = rewritten;
  return after < text.size() && IsGroupSeparator(text[after], thousands);
}

}  // namespace

EntrySize ReformatEntry(TextView line, const CountrySeparators& separators,
                        Text& rewritten) {
  EntrySize placed = ReformatOnce(line, separators, rewritten);
  // A size text followed by a separator and digits reads on into them the
  // next time: the line is rewritten until it reads back as written, so
  // that one run is enough. Each round takes a group into the size, so few
  // rounds are ever needed.
  for (int round = 0; round < kSizeWidth &&
                      SizeRunsOn(rewritten, placed, separators.thousands);
       ++round) {
    const std::string again{TextView(rewritten)};
    placed = ReformatOnce(again, separators, rewritten);
  }
  return placed;
}

namespace {

EntrySize ReformatOnce(TextView line, const CountrySeparators& separators,
                       Text& rewritten) {
  const EntryColumns columns = CutEntryColumns(line, separators);

  std::string copied_digits;
  const TextView size_digits =
      SizeDigits(columns.size, separators.thousands, copied_digits);
  char plain_text[kPlainDigits + kPlainDigits / 3];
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
  // A short name is padded to its width, so that the size field stands in
  // columns 13 to 21 from the first run on.
  const TextView name_pad =
      kNameBlanks.substr(0, kNameWidth - TextLength(columns.name));
  const int pad_count = kSizeWidth - TextLength(size_text);
  const TextView pad = kBlanks.substr(0, pad_count > 0 ? pad_count : 0);
  const EntrySize placed{kNameWidth + TextLength(pad), TextLength(size_text)};

  const int break_index = BreakIndex(columns.description);
  if (break_index < 0) {
    JoinText({columns.name, name_pad, pad, size_text, columns.middle,
              columns.description},
             rewritten);
    return placed;
  }
  const TextView mark(&kBreakMark, 1);
  JoinText({columns.name, name_pad, pad, size_text, columns.middle,
            columns.description.substr(0, break_index), mark,
            columns.description.substr(break_index + 1)},
           rewritten);
  return placed;
}

}  // namespace

}  // namespace kweld
