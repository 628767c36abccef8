// The line reader: a text file opened for reading under a file number and
// handed out one line at a time, 512-byte block by block.
//
// A line ends at CR, optionally followed by LF; a lone LF stays in the line,
// NUL bytes are dropped, and the byte 1Ah ends the file for good.
#pragma once

#include <cstdint>
#include <string>

#include "errors/run_error.h"
#include "textio/host.h"
#include "textio/open_file_table.h"
#include "values/text.h"

namespace kweld {

inline constexpr int kBlockSize = 512;
inline constexpr int kMaxLineLength = 32766;

class TextReader {
 public:
  TextReader(Host& host, HostHandle handle);
  ~TextReader();  // releases the handle if it is still held; never throws
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next line without its line end, into line; raises 62 at the end, 5
  // for a line longer than 32766 characters, 70/75 or a device code for a
  // failed read.
  void ReadLine(Text& line, CallSite site);
  // True when nothing is left to read; may read the next block ahead.
  bool AtEnd(CallSite site);
  // Closes the handle; raises 70/75 or a device code when the close fails.
  void Close(CallSite site);

 private:
  // Makes a byte ready at position_, reading the next block when the last is
  // used up; false at the end of the file (the more-data flag is then clear).
  bool Refill(CallSite site);
  int TakeByte(CallSite site);  // a byte 0..255, or -1 for the end
  void PutBack() { --position_; }
  // Appends bytes to the line being built; raises 5 once it would pass
  // kMaxLineLength, after taking the bytes up to the first one too many.
  void AppendToLine(const char* bytes, int size, CallSite site);

  Host& host_;
  HostHandle handle_;
  bool open_ = true;
  bool more_data_ = true;
  std::uint16_t count_ = 0;
  std::uint16_t position_ = 0;
  char block_[kBlockSize];
  std::string line_;  // the line being built, reused from line to line
};

// Opens the existing file name for reading as number. Raises 52, 55, 64, 68,
// 7, or the open-for-input codes 53, 67, 70, 75, 76.
void OpenInput(OpenFileTable& files, TextView name, int number,
               CallSite site = CallSite::Here());

// The next line of file number; raises 52 for a number without a file, 62 at
// the end or for a file open for output.
Text ReadLine(OpenFileTable& files, int number,
              CallSite site = CallSite::Here());

// The same into the variable line, whose storage is used again, so that a
// loop over a file's lines allocates nothing per line.
void ReadLine(OpenFileTable& files, int number, Text& line,
              CallSite site = CallSite::Here());

// -1 when nothing is left to read from file number, 0 otherwise. Raises 52
// for a number without a file (and for standard input on the console), 54
// for a file open for output.
int AtEnd(OpenFileTable& files, int number, CallSite site = CallSite::Here());

}  // namespace kweld
