// The common face of everything KWELD writes: a file opened for output
// (FileWriter) or standard output (ConsoleWriter). A writer keeps a column,
// the count of characters already on its current line.
#pragma once

#include "errors/run_error.h"
#include "values/text.h"

namespace kweld {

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
