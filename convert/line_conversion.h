// One line of a file list as a run writes it back: the one place where a run
// and a dry run decide what becomes of a line; and the run's loop over the
// lines of the backup.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "convert/run_end.h"
#include "errors/run_error.h"
#include "files/open_file_table.h"
#include "textio/line_reader.h"
#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// An entry line starts with a character code from 33 to 168; every other
// line, the empty one included, passes through unchanged.
bool IsEntryLine(TextView line, CallSite site = CallSite::Here());

// The first bytes of the lines that pass through unchanged: all but the
// codes 33 to 168, as IsEntryLine says.
inline constexpr std::array<bool, 256> kPassThroughFirst = [] {
  std::array<bool, 256> first{};
  for (int code = 0; code < 256; ++code) first[code] = code < 33 || code > 168;
  return first;
}();

struct ConvertedLine {
  TextView text;  // what is written, before the line end
  bool entry = false;
  // An entry's size text as written ("#,###,###"); empty for a size that
  // rounds to 0 and for any other line.
  TextView size_text;
  // An entry line of the common kind (PlainEntry): only what
  // MayWarnOfPlainEntry finds can be warned of.
  bool plain = false;
};

// The text a run writes for line: an entry line rewritten into rewritten
// (with one copy when it is of the common kind, PlainEntry), any other line
// as read. The views live as long as line and rewritten; line must not view
// rewritten. may_hold_controls false says that line holds no byte below 20h,
// as the reader found. Raises what ReformatEntry raises.
ConvertedLine ConvertLine(TextView line, const CountrySeparators& separators,
                          Text& rewritten, bool may_hold_controls = true);

// Reads the file open as number from to its end and writes each line to the
// file open as number to, ended as the reader says and as ConvertLine
// decides: an entry line of the common kind rewritten with one copy
// (PlainEntry), every other entry line by ReformatEntry, pass-through lines
// that stand as they are written several at a time. lines_read counts the
// lines read, and the step of end names the one being converted, for the
// cause of a failure; between lines, before the first and then every few,
// end acts on a termination signal. The
// warnings of the lines that change go to end's warnings. A file that ends
// at its end mark with bytes after it that a run would lose is refused.
// Raises what reading, reformatting and writing raise, and kRunRefused.
void ConvertList(OpenFileTable& files, int from, int to,
                 const CountrySeparators& separators, Termination& end,
                 long& lines_read);

// Raises kRunRefused when what follows the end mark that ended reader holds
// bytes a run would lose, with step's line set to the line of the first;
// lines_read is the number of lines read before the mark.
void RefuseLostTail(TextReader& reader, long lines_read, RunStep& step,
                    CallSite site = CallSite::Here());

}  // namespace kweld
