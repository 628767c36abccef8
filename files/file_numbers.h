// The program's files by number: opening a name for reading or writing
// under a file number, reading lines and writing back through the number,
// and closing them all. The reader and writer themselves (textio/) work on
// the handles opened here; the open-file table owns them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "errors/run_error.h"
#include "files/open_file_table.h"
#include "host/host.h"
#include "textio/file_writer.h"
#include "textio/line_end.h"
#include "textio/line_reader.h"
#include "values/text.h"

namespace kweld {

// Opens the existing file name for reading as number. Raises 52, 55, 64, 68,
// 7, or the open-for-input codes 53, 67, 70, 75, 76.
void OpenInput(OpenFileTable& files, TextView name, int number,
               CallSite site = CallSite::Here());

// Enters the open file handle (of status, found as host_path under name)
// for reading as number: the file is read through the handle it was opened
// with, whatever the name holds by then. The handle is the reader's from the
// call, also when the entry is refused. Raises 52, 55, 64, 68, 7.
void AdoptInput(OpenFileTable& files, TextView name, int number,
                HostHandle handle, const FileStatus& status,
                const std::string& host_path, CallSite site = CallSite::Here());

// As TextReader::ReadOnPastEnd for the reader of file number; raises 52 or
// 54.
void ReadOnPastEnd(OpenFileTable& files, int number,
                   CallSite site = CallSite::Here());

// The next line of file number; raises 52 for a number without a file, 62 at
// the end or for a file open for output.
Text ReadLine(OpenFileTable& files, int number,
              CallSite site = CallSite::Here());

// The same into the variable line, whose storage is used again, so that a
// loop over a file's lines allocates nothing per line; returns the end the
// line is to be written back with.
LineEnd ReadLine(OpenFileTable& files, int number, Text& line,
                 CallSite site = CallSite::Here());

// The same as a view that holds until the next call on the file's reader.
LineEnd ReadLine(OpenFileTable& files, int number, TextView& line,
                 CallSite site = CallSite::Here());

// TakeUnchangedLines of the reader of file number; raises 52 for a number
// without a file, 62 for a file open for output.
UnchangedLines ReadUnchangedLines(OpenFileTable& files, int number,
                                  const std::array<bool, 256>& kept_first,
                                  std::size_t most,
                                  CallSite site = CallSite::Here());

// -1 when nothing is left to read from file number, 0 otherwise. Raises 52
// for a number without a file (and for standard input on the console), 54
// for a file open for output.
int AtEnd(OpenFileTable& files, int number, CallSite site = CallSite::Here());

// Opens name for writing as number, creating it when it does not exist; an
// existing file's old contents go at the first write-back. Raises 52, 55, 64,
// 68, 7, or the open-for-output codes 53, 67, 70, 75, 76.
void OpenOutput(OpenFileTable& files, TextView name, int number,
                CallSite site = CallSite::Here());

// The FileWriter of number; raises 52 for a number without a file, 54 for a
// file open for input.
FileWriter& LookupWriter(OpenFileTable& files, int number,
                         CallSite site = CallSite::Here());

// Writes back the file number and flushes it to stable storage without
// closing it; raises 52, 54, or as FileWriter::Flush.
void FlushFile(OpenFileTable& files, int number,
               CallSite site = CallSite::Here());

// Writes back and closes every open file, readers included; stops at the
// first failure, leaving the files not yet visited open.
void CloseAll(OpenFileTable& files, CallSite site = CallSite::Here());

}  // namespace kweld
