// The entry lines of a file list: the four fixed columns, and the line
// rewritten with its size in the picture "#,###,###" and a break mark in a
// long description.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// The columns of an entry line; a column beyond the line's end is empty and
// one cut by it is shorter. The views live as long as the line.
struct EntryColumns {
  TextView name;         // columns 1-12
  TextView size;         // columns 13-21, and what it runs on with past them
  TextView middle;       // the next 12 columns, never interpreted
  TextView description;  // the rest of the line
};

// The columns of line. A size written wider than its column runs on past
// column 21 when the column ends in a separator (a comma, or the thousands
// separator unless that is a blank), or in a group of one to three digits
// after one, with a digit before the separator: the digits that complete
// the group to three, then each separator followed by three digits, belong
// to the size.
EntryColumns CutEntryColumns(TextView line,
                             const CountrySeparators& separators);

// Whether size, a size column as cut, reads as exactly the number a run
// writes for it: digits, blanks, commas, the thousands separator between
// digit groups, and a minus right before the first digit.
bool SizeColumnIsNumber(TextView size, const CountrySeparators& separators);

// The width of the size column, 13 to 21, and of the field written there.
inline constexpr int kSizeFieldWidth = 9;

// The character code that marks where a long description breaks.
inline constexpr char kBreakMark = '\x02';

// line with its size read as a number and written again in the picture
// "#,###,###", right-aligned to end in column 21 (a longer size text moves
// the rest right; a line shorter than 12 characters gets blanks up to column
// 12 first); in a description of more than 43 characters that holds no
// break mark, the last blank of its positions 31 to 44 becomes one. Reading
// the size takes out every comma, and the thousands separator where it
// stands between digit groups: after a digit, before exactly three digits.
// Raises what reading the size raises (6, 13), and 5 when the result would
// be longer than a text may be.
Text ReformatEntry(TextView line, const CountrySeparators& separators);

// Where the size text lies in a rewritten line (0-based start, length).
struct EntrySize {
  int start = 0;
  int length = 0;
};

// The same into the variable rewritten, whose storage is used again, so that
// the conversion allocates nothing per line; line must not view rewritten.
// Returns where the size text was put.
EntrySize ReformatEntry(TextView line, const CountrySeparators& separators,
                        Text& rewritten);

// An entry line of the common kind rewritten with one copy: its size column
// holds only digits, blanks and commas, or is a size written short ("846K",
// "5.8M": digits with at most one point, ended by a letter), and stands for
// less than 10,000,000, so the size text fits the column and nothing moves.
// The rewritten line is the line with columns 13 to 21 replaced (or
// appended, after blanks up to column 12, for a line shorter than 21
// characters) and at most one blank made the break mark: byte for byte what
// ReformatEntry returns.
class PlainEntry {
 public:
  // The rewriting of line, which the object views; one_copy() is false when
  // line takes ReformatEntry's road. may_hold_controls false says that line
  // holds no byte below 20h, as the reader found: no break mark is looked
  // for then.
  PlainEntry(TextView line, const CountrySeparators& separators,
             bool may_hold_controls = true);
  PlainEntry(const PlainEntry&) = delete;
  PlainEntry& operator=(const PlainEntry&) = delete;

  // Whether WriteTo rewrites the line.
  bool one_copy() const { return one_copy_; }
  // Whether it does and the size column is wholly a number (digits, blanks
  // and commas): only what MayWarnOfPlainEntry finds can then be warned of.
  bool plain() const { return one_copy_ && !written_short_; }
  // The length of the rewritten line.
  std::size_t size() const { return size_; }
  // Where WriteTo puts the size text in the rewritten line.
  EntrySize size_text() const;
  // Writes the rewritten line, size() bytes, to out.
  void WriteTo(char* out) const;
  // Writes the size field alone, columns 13 to 21 as WriteTo writes them,
  // to field (kSizeFieldWidth bytes); returns the size text in it.
  TextView WriteSizeField(char* field) const;
  // Whether WriteTo writes the line back as it stands: the line reaches past
  // the size column, the column holds the size field already and no blank
  // becomes the break mark.
  bool KeepsLine() const;

 private:
  // The line, kept as its two parts: a view copied whole here makes some
  // compilers store its parts and load them back at once as one, which the
  // processor cannot forward and waits for.
  const char* line_data_;
  std::size_t line_size_;
  bool one_copy_ = false;
  bool written_short_ = false;  // a size such as "846K"
  char thousands_;
  std::uint32_t size_value_ = 0;
  std::size_t size_ = 0;
  int break_at_ = -1;  // where the break mark goes in the rewritten line
};

}  // namespace kweld
