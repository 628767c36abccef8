// One line of a file list as a run writes it back: the one place where a run
// and a dry run decide what becomes of a line.
#pragma once

#include "errors/run_error.h"
#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// An entry line starts with a character code from 33 to 168; every other
// line, the empty one included, passes through unchanged.
bool IsEntryLine(TextView line, CallSite site = CallSite::Here());

struct ConvertedLine {
  TextView text;  // what is written, before the line end
  bool entry = false;
  // An entry's size text as written ("#,###,###"); empty for a size that
  // rounds to 0 and for any other line.
  TextView size_text;
};

// The text a run writes for line: an entry line rewritten into rewritten,
// any other line as read. The views live as long as line and rewritten.
// Raises what ReformatEntry raises.
ConvertedLine ConvertLine(const Text& line, const CountrySeparators& separators,
                          Text& rewritten);

}  // namespace kweld
