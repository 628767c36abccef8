#include "convert/line_conversion.h"

#include <array>

#include "convert/entry_format.h"
#include "files/file_numbers.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"

namespace kweld {

namespace {

// The first bytes of the lines that pass through unchanged: all but the
// codes 33 to 168, as IsEntryLine says.
constexpr std::array<bool, 256> kPassThroughFirst = [] {
  std::array<bool, 256> first{};
  for (int code = 0; code < 256; ++code) first[code] = code < 33 || code > 168;
  return first;
}();

}  // namespace

bool IsEntryLine(TextView line, CallSite site) {
  if (line.empty()) return false;
  const int code = FirstCode(line, site);
  return code >= 33 && code <= 168;
}

ConvertedLine ConvertLine(TextView line, const CountrySeparators& separators,
                          Text& rewritten) {
  if (!IsEntryLine(line)) return {line, false, {}};
  EntrySize size;
  if (const PlainEntry entry(line, separators); entry.plain()) {
    rewritten.Overwrite(static_cast<int>(entry.size()),
                        [&](char* out) { entry.WriteTo(out); });
    size = entry.size_text();
  } else {
    size = ReformatEntry(line, separators, rewritten);
  }
  const TextView text = rewritten;
  return {text, true, text.substr(size.start, size.length)};
}

void ConvertList(OpenFileTable& files, int from, int to,
                 const CountrySeparators& separators, Termination& end,
                 long& lines_read) {
  RunStep& step = end.step();
  // A line is read as a view into the reader's block where it can be, and
  // goes from there into the writer's block; rewritten keeps its storage for
  // the entry lines that take the general road.
  TextView line;
  Text rewritten;
  while (!AtEnd(files, from)) {
    end.ActOnSignal();
    // Pass-through lines that stand as they are written go over together,
    // with one copy, as far as the writer's block has room: where it is
    // full, the line that finds it so writes it back, as line by line.
    FileWriter& list = LookupWriter(files, to);
    if (const UnchangedLines unchanged =
            ReadUnchangedLines(files, from, kPassThroughFirst, list.room());
        unchanged.lines > 0) {
      lines_read += unchanged.lines;
      step.line = lines_read;
      list.WriteLines(unchanged.bytes, CallSite::Here());
      continue;
    }
    step.line = ++lines_read;
    const LineEnd line_end = ReadLine(files, from, line);
    if (!IsEntryLine(line)) {
      list.WriteLine(line, line_end, CallSite::Here());
      continue;
    }
    if (const PlainEntry entry(line, separators); entry.plain()) {
      list.WriteLineWith(
          entry.size(), line_end, [&](char* out) { entry.WriteTo(out); },
          CallSite::Here());
    } else {
      ReformatEntry(line, separators, rewritten);
      list.WriteLine(rewritten, line_end, CallSite::Here());
    }
  }
}

}  // namespace kweld
