/*
 * Finds what rewriting an entry line loses or moves and words it for a WarningSink.
 * MayWarnOfPlainEntry looks at a few bytes so that the common line can skip the full checks of
 * WarnOfEntry. RunWarnings counts each warning, writes the first kShownWarnings to standard error
 * and leaves the rest to the one line of Finish. Shows must be asked before Warn, which raises the
 * count; past the limit the text is left empty, but Warn is still called. Bytes quoted from the
 * list pass through AppendShown, so control bytes reach the message only as escapes.
 */
#include "convert/loss_warnings.h"

#include <cstdio>
#include <cstring>

#include "convert/entry_format.h"

namespace kweld {

namespace {

constexpr std::size_t kSizeStart = 12;  // 0-based: column 13
constexpr std::size_t kSizeWidth = 9;
// 12 + 9, the first byte after a size column of the usual width.
constexpr std::size_t kMiddleIndex = 21;
constexpr std::size_t kDescriptionIndex = 33;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// UTF-8 bytes after a character's first have the form 10xxxxxx; one of them at a column's start
// hints that the boundary cuts a character.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether text is valid UTF-8 and holds a character of more than one byte.
bool IsMultiByteUtf8(TextView text) {
  bool multi = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms of ASCII, and 80 to BF never begin a character, so
    // these leads fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      lowest = 0x10000;
    } else {
      return false;
    }
    // A character cut off by the end of the text is not valid, and the loop below must not read
    // past it.
    if (i + length > text.size()) return false;
    // The shift leaves the lead byte's own bits: 1F for length 2, 0F for 3, 07 for 4. C3 A9 gives
    // 3, then 3 << 6 | 29h = E9h.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if (!IsContinuation(text[i + k])) return false;
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // Overlong forms, surrogates and codes past the last one are refused: E0 80 80 decodes to 0,
    // below 800h.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    multi = true;
    i += length;
  }
  return multi;
}

}  // namespace

void AppendShown(std::string& text, std::string_view bytes) {
  // The bytes shown as they are go in runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    if (code >= 0x20 && code < 0x7F && code != '"' && code != '\\') continue;
    text.append(bytes.data() + run, i - run);
    // The escape takes four characters and a NUL; code is unsigned, so a byte from 80h up still
    // gives two digits.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
    text += escaped;
    run = i + 1;
  }
  // The bytes after the last escape: for a"b the loop added a and \x22 and left run at 2, so b is
  // added here.
  text.append(bytes.data() + run, bytes.size() - run);
}

std::string ShownBytes(std::string_view bytes) {
  std::string shown;
  AppendShown(shown, bytes);
  return shown;
}

void WarningSink::WarnOfSizeColumn(long line, TextView size,
                                   TextView size_text) {
  Warn(line, Shows() ? SizeColumnWarning(size, size_text) : std::string());
}

std::string SizeColumnWarning(TextView size, TextView size_text) {
  std::string text;
  text.reserve(96);
  AppendSizeColumnWarning(text, size, size_text);
  return text;
}

void AppendSizeColumnWarning(std::string& text, TextView size,
                             TextView size_text) {
  // The commonest warning of all, made in one piece, its words of known
  // length.
  using std::string_view_literals::operator""sv;
  text += "size column \""sv;
  AppendShown(text, size);
  text += "\" is not only a number: "sv;
  if (size_text.empty()) {
    text += "it becomes blanks"sv;
  } else {
    text += "it is written as "sv;
    AppendShown(text, size_text);
  }
}

// count_ holds the warnings already given, so at 19 the twentieth is still shown.
bool RunWarnings::Shows() const { return count_ < kShownWarnings; }

void RunWarnings::Warn(long line, std::string_view text) {
  // Counted before the limit is checked, because Finish works out the number left unshown from
  // count_.
  if (++count_ > kShownWarnings) return;
  std::string warning = "kweld: " + ShownBytes(path_) + ": ";
  if (line > 0) warning += "line " + std::to_string(line) + ": ";
  warning += "warning: ";
  warning += text;
  warning += '\n';
  console_.Flush();
  host_.WriteError(warning.data(), warning.size());
}

void RunWarnings::Finish() {
  if (count_ <= kShownWarnings) return;
  const std::string line =
      "kweld: " + ShownBytes(path_) + ": " +
      Counted(count_ - kShownWarnings, "more warning", "more warnings") +
      " not shown\n";
  // Keeps a second call from writing the line again.
  count_ = 0;
  console_.Flush();
  host_.WriteError(line.data(), line.size());
}

// Whether the digits from index at on end the number there: at the line's
// end, a blank, a tab or a comma, not a date's separator ("07-15-99").
bool DigitsEndANumber(TextView line, std::size_t at) {
  while (at < line.size() && IsDigit(line[at])) ++at;
  return at == line.size() || line[at] == ' ' || line[at] == '\t' ||
         line[at] == ',';
}

bool MayWarnOfPlainEntry(TextView line, bool may_hold_controls) {
  // Cheap looks first; the checks of WarnOfEntry decide.
  const std::size_t length = line.size();
  if (may_hold_controls && std::memchr(line.data(), '\t', length) != nullptr) {
    return true;
  }
  // Digits on both sides of the size column's end may be one number running past it.
  if (length > kMiddleIndex && IsDigit(line[kMiddleIndex - 1]) &&
      IsDigit(line[kMiddleIndex]) && DigitsEndANumber(line, kMiddleIndex)) {
    return true;
  }
  // One continuation byte is enough here. It may also come from a line that is not UTF-8, which
  // WarnOfEntry rules out by checking the whole line.
  for (const std::size_t boundary :
       {kSizeStart, kMiddleIndex, kDescriptionIndex}) {
    if (length > boundary && IsContinuation(line[boundary])) return true;
  }
  return false;
}

void WarnOfEntry(TextView line, TextView size_text,
                 const CountrySeparators& separators, long number,
                 WarningSink& sink) {
  // The text is made only where the sink shows it; it counts every one.
  auto warn = [&](auto text) {
    if (sink.Shows()) {
      sink.Warn(number, text());
    } else {
      sink.Warn(number, {});
    }
  };
  const EntryColumns columns = CutEntryColumns(line, separators);
  const TextView size = columns.size;
  if (!SizeColumnIsNumber(size, separators)) {
    sink.WarnOfSizeColumn(number, size, size_text);
  }
  // Taken from the size as cut, not from kSizeWidth, so the checks below follow the columns
  // CutEntryColumns found.
  const std::size_t after = kSizeStart + size.size();
  // Digits that go on into a date ("07-15-99") begin the middle column.
  if (size.size() >= kSizeWidth && IsDigit(size.back()) &&
      line.size() > after && IsDigit(line[after]) &&
      DigitsEndANumber(line, after)) {
    warn([&] {
      std::size_t digits = after;
      while (digits < line.size() && IsDigit(line[digits])) ++digits;
      // With the size 123456789 and "01 " after it, after is 21 and digits stops at 23, so "01" is
      // quoted.
      return "digits \"" + ShownBytes(line.substr(after, digits - after)) +
             "\" right after the size column \"" + ShownBytes(size) +
             "\" are not part of the size: they stay after it";
    });
  }
  if (line.find('\t') != TextView::npos) {
    warn([] {
      return std::string(
          "a tab in the entry line: columns are counted by bytes; a tab "
          "counts as one");
    });
  }
  for (const std::size_t boundary :
       {kSizeStart, after, after + columns.middle.size()}) {
    // The length check guards short lines, and the scan of the whole line comes last as the
    // dearest test.
    if (line.size() > boundary && IsContinuation(line[boundary]) &&
        IsMultiByteUtf8(line)) {
      warn([&] {
        return "column " + std::to_string(boundary + 1) +
               " begins inside a UTF-8 character: columns are counted by "
               "bytes";
      });
      // One such warning is enough for a line, however many boundaries fall inside characters.
      break;
    }
  }
  if (TextLength(size_text) > static_cast<int>(kSizeWidth)) {
    warn([&] {
      const int excess = TextLength(size_text) - static_cast<int>(kSizeWidth);
      return "size " + ShownBytes(size_text) + " takes " +
             std::to_string(TextLength(size_text)) +
             " columns: the line grows by " +
             Counted(excess, "column", "columns");
    });
    // The first nine columns of "1 234 567 890" hold "1 234 567", which looks like a complete
    // number.
    if (separators.thousands == ' ') {
      warn([&] {
        return "size " + ShownBytes(size_text) +
               " is wider than its column and its groups are separated by "
               "blanks: a second run would change it";
      });
    }
  }
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void WarnOfNuls(std::uint64_t nuls, long number, WarningSink& sink) {
  if (nuls > 0) {
    sink.Warn(number, Counted(nuls, "NUL byte", "NUL bytes") + " dropped");
  }
}

void WarnOfOtherNames(long others, WarningSink& sink) {
  if (others > 0) {
    sink.Warn(0, "the list's file has " +
                     Counted(others, "other name", "other names") +
                     ": its other names keep the former bytes");
  }
}

}  // namespace kweld
