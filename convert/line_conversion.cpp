#include "convert/line_conversion.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "convert/entry_format.h"
#include "convert/loss_warnings.h"
#include "errors/error_codes.h"
#include "files/file_numbers.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"

namespace kweld {

namespace {

// Warns of the entry line line, rewritten as written with end, when the
// taken bytes of the list make a line other than it.
void WarnIfChanged(TextView line, TextView written, std::uint64_t taken,
                   LineEnd end, TextView size_text,
                   const CountrySeparators& separators, long number,
                   WarningSink& warnings) {
  if (written == line && taken == line.size() + LineEndBytes(end).size()) {
    return;
  }
  WarnOfEntry(line, size_text, separators, number, warnings);
}

}  // namespace

bool IsEntryLine(TextView line, CallSite site) {
  if (line.empty()) return false;
  const int code = FirstCode(line, site);
  return code >= 33 && code <= 168;
}

ConvertedLine ConvertLine(TextView line, const CountrySeparators& separators,
                          Text& rewritten, bool may_hold_controls) {
  if (!IsEntryLine(line)) return {line, false, {}};
  if (const PlainEntry entry(line, separators, may_hold_controls);
      entry.one_copy()) {
    const EntrySize size = entry.size_text();
    rewritten.Overwrite(static_cast<int>(entry.size()),
                        [&](char* out) { entry.WriteTo(out); });
    const TextView text = rewritten;
    return {text, true, text.substr(size.start, size.length), entry.plain()};
  }
  const EntrySize size = ReformatEntry(line, separators, rewritten);
  const TextView text = rewritten;
  return {text, true, text.substr(size.start, size.length), false};
}

void ConvertList(OpenFileTable& files, int from, int to,
                 const CountrySeparators& separators, Termination& end,
                 long& lines_read) {
  RunStep& step = end.step();
  WarningSink& warnings = end.warnings();
  // The reader and the writer are looked up once: neither leaves the table
  // while the lines are converted, but by a failure that ends the loop. The
  // writer is looked up at the first line, as it always was.
  TextReader& reader = *files.Find(from)->reader;
  FileWriter* list = nullptr;
  // rewritten keeps its storage for the entry lines that take the general
  // road.
  Text rewritten;
  // A termination signal is acted on before the first line and then every
  // kLinesPerSignalLook lines or runs of unchanged lines: a look costs a
  // call, and even the longest lines take a moment only, so many of them.
  constexpr int kLinesPerSignalLook = 64;
  int until_signal_look = 0;
  while (!reader.AtEnd(CallSite::Here())) {
    if (--until_signal_look < 0) {
      end.ActOnSignal();
      until_signal_look = kLinesPerSignalLook - 1;
    }
    if (list == nullptr) list = &LookupWriter(files, to);
    // Pass-through lines that stand as they are written go over together,
    // with one copy, as far as the writer's block has room: where it is
    // full, the line that finds it so writes it back, as line by line.
    // Only a line that begins as a pass-through line can start a run of
    // them: an entry line is not looked at twice.
    const TextView ahead = reader.BufferedAhead();
    if (const UnchangedLines unchanged =
            !ahead.empty() &&
                    kPassThroughFirst[static_cast<unsigned char>(ahead.front())]
                ? reader.TakeUnchangedLines(kPassThroughFirst, list->room())
                : UnchangedLines{};
        unchanged.lines > 0) {
      lines_read += unchanged.lines;
      step.line = lines_read;
      list->WriteLines(unchanged.bytes, CallSite::Here());
      continue;
    }
    step.line = ++lines_read;
    const std::uint64_t start = reader.offset();
    // A line is read as a view into the reader's block where it can be, and
    // goes from there into the writer's block.
    TextView line;
    const LineEnd line_end = reader.ReadLine(line, CallSite::Here());
    WarnOfNuls(reader.dropped_nuls(), lines_read, warnings);
    if (!IsEntryLine(line)) {
      list->WriteLine(line, line_end, CallSite::Here());
      continue;
    }
    const bool controls = reader.MayHoldControls();
    if (const PlainEntry entry(line, separators, controls); entry.one_copy()) {
      // A size written short is always warned of; the common line only
      // when the few looks of MayWarnOfPlainEntry say it may be.
      if (!entry.plain() || MayWarnOfPlainEntry(line, controls)) {
        rewritten.Overwrite(static_cast<int>(entry.size()),
                            [&](char* out) { entry.WriteTo(out); });
        const EntrySize size = entry.size_text();
        WarnIfChanged(line, rewritten, reader.offset() - start, line_end,
                      TextView(rewritten).substr(size.start, size.length),
                      separators, lines_read, warnings);
      }
      list->WriteLineWith(
          entry.size(), line_end, [&](char* out) { entry.WriteTo(out); },
          CallSite::Here());
    } else {
      const EntrySize size = ReformatEntry(line, separators, rewritten);
      WarnIfChanged(line, rewritten, reader.offset() - start, line_end,
                    TextView(rewritten).substr(size.start, size.length),
                    separators, lines_read, warnings);
      list->WriteLine(rewritten, line_end, CallSite::Here());
    }
  }
  // A block still being written fails, if it does, while the step names the
  // last line.
  LookupWriter(files, to).FinishWrites(CallSite::Here());
  if (reader.EndedByMark()) RefuseLostTail(reader, lines_read, step);
}

void RefuseLostTail(TextReader& reader, long lines_read, RunStep& step,
                    CallSite site) {
  MarkTail tail(reader.mark_offset());
  reader.ReadAfterMark(tail, site);
  const std::int64_t lost = tail.FirstLost();
  if (lost < 0) return;
  step.line =
      lines_read + (reader.MarkBeginsLine() ? 1 : 0) + tail.lines_before_lost();
  Raise(kRunRefused, site,
        {{}, {}, 0, LostTailReason(tail, reader.mark_offset())});
}

}  // namespace kweld
