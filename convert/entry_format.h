// The entry lines of a file list: the four fixed columns, and the line
// rewritten with its size in the picture "#,###,###" and a break mark in a
// long description.
#pragma once

#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// The columns of an entry line; a column beyond the line's end is empty and
// one cut by it is shorter. The views live as long as the line.
struct EntryColumns {
  TextView name;         // columns 1-12
  TextView size;         // columns 13-21
  TextView middle;       // columns 22-33, never interpreted
  TextView description;  // column 34 to the line's end
};

EntryColumns CutEntryColumns(TextView line);

// The character code that marks where a long description breaks.
inline constexpr char kBreakMark = '\x02';

// line with its size column read as a number (its "," taken out) and written
// again in the picture "#,###,###", right-aligned to end in column 21 (a
// longer size text moves the rest right); in a description of more than 43
// characters that holds no break mark, the last blank of its positions 31 to
// 44 becomes one. Raises what reading the size column raises (6, 13), and 5
// when the result would be longer than a text may be.
Text ReformatEntry(TextView line, const CountrySeparators& separators);

// The same into the variable rewritten, whose storage is used again, so that
// the conversion allocates nothing per line; line must not view rewritten.
void ReformatEntry(TextView line, const CountrySeparators& separators,
                   Text& rewritten);

}  // namespace kweld
