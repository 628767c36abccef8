// Warnings: what a run does to a list that its user may not expect, told
// line by line, in a real run on standard error and in the dry runs beside
// their summary. Only lines that change are warned of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "textio/console_writer.h"
#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// Where warnings go.
class WarningSink {
 public:
  virtual ~WarningSink() = default;
  // A warning about line number line; 0 gives none.
  virtual void Warn(long line, std::string_view text) = 0;
  // Whether the next warning's text is shown; one not shown is only
  // counted, and may be given without its text.
  virtual bool Shows() const { return true; }
  // The warning that the size column size of line is not wholly the number
  // size_text written for it (SizeColumnWarning), given by its parts, which
  // a sink may keep in place of the text.
  virtual void WarnOfSizeColumn(long line, TextView size, TextView size_text);
};

// The text of that warning, or the same added to text.
std::string SizeColumnWarning(TextView size, TextView size_text);
void AppendSizeColumnWarning(std::string& text, TextView size,
                             TextView size_text);

// How many warnings of one list a real run shows; the rest are counted.
inline constexpr long kShownWarnings = 20;

// The warnings of a real run: "kweld: PATH: line N: warning: TEXT" on
// standard error, after what the console holds back; the first
// kShownWarnings of them, then, at Finish, one line with the count of the
// rest.
class RunWarnings final : public WarningSink {
 public:
  RunWarnings(Host& host, ConsoleWriter& console)
      : host_(host), console_(console) {}

  // The path the warnings name.
  void SetList(std::string path) { path_ = std::move(path); }
  void Warn(long line, std::string_view text) override;
  bool Shows() const override;
  // Writes the count line when warnings were left unshown; once.
  void Finish();

 private:
  Host& host_;
  ConsoleWriter& console_;
  std::string path_;
  long count_ = 0;
};

// Bytes of a list as a warning shows them: printable ASCII as it is, any
// other byte, the quote and the backslash as \xNN.
std::string ShownBytes(std::string_view bytes);
// The same, appended to text.
void AppendShown(std::string& text, std::string_view bytes);

// Whether the entry line line, rewritten by the one-copy road (PlainEntry),
// may need a warning: the few bytes it looks at decide, so that the common
// line costs next to nothing. may_hold_controls false says that line holds
// no byte below 20h, as the reader found: no tab is looked for then.
bool MayWarnOfPlainEntry(TextView line, bool may_hold_controls = true);

// Warns of what rewriting the entry line line (number number), whose size
// text is size_text, loses or moves: a size column that is not wholly the
// number written, digits right after it that it does not take, a tab, a
// column boundary inside a UTF-8 character, a size wider than its column.
// For a line that changes.
void WarnOfEntry(TextView line, TextView size_text,
                 const CountrySeparators& separators, long number,
                 WarningSink& sink);

// "1 line", "2 lines": count and the word one or many. A count of bytes
// may pass what a long holds on a 32-bit host.
std::string Counted(std::uint64_t count, const char* one, const char* many);

// Warns of the NUL bytes dropped from line number.
void WarnOfNuls(std::uint64_t nuls, long number, WarningSink& sink);

// Warns of a list file with other names than the list's (and than a backup
// name of the same file): a run replaces the list under its name only.
void WarnOfOtherNames(long others, WarningSink& sink);

}  // namespace kweld
