// The common face of everything KWELD writes: a file opened for output
// (FileWriter) or standard output (ConsoleWriter). A writer keeps a column,
// the count of characters already on its current line.
#pragma once

#include "errors/run_error.h"
#include "values/text.h"

namespace kweld {

// The blank-run rule over a line of width columns: a run of count blanks
// from column that would pass the width wraps around it, ending the line
// first when the run's end lies left of column.
struct BlankRun {
  bool end_line = false;
  int blanks = 0;
};
BlankRun PlanBlankRun(int column, int count, int width);

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // Appends text without a line end (the console may first end the line).
  virtual void WriteText(TextView text, CallSite site) = 0;
  // Appends blanks by the blank-run rule over the writer's line width.
  virtual void WriteSpaces(int count, CallSite site) = 0;
  // Ends the current line.
  virtual void EndLine(CallSite site) = 0;
};

inline void WriteText(TextWriter& writer, TextView text,
                      CallSite site = CallSite::Here()) {
  writer.WriteText(text, site);
}
inline void WriteSpaces(TextWriter& writer, int count,
                        CallSite site = CallSite::Here()) {
  writer.WriteSpaces(count, site);
}
inline void EndLine(TextWriter& writer, CallSite site = CallSite::Here()) {
  writer.EndLine(site);
}

}  // namespace kweld
