// The file writer: a file opened for output under a file number, written in
// 512-byte blocks with CR LF line ends (or the LF that a line of an LF list
// had); and CloseAll, which writes back and closes every open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "textio/host.h"
#include "textio/line_end.h"
#include "textio/line_reader.h"
#include "textio/open_file_table.h"
#include "textio/text_writer.h"

namespace kweld {

// The bytes that end a line written to a file: CR LF, or a lone LF.
inline TextView LineEndBytes(LineEnd end) {
  return end == LineEnd::kCrLf ? "\r\n" : "\n";
}

class FileWriter final : public TextWriter {
 public:
  // host must outlive the writer; host_path names the file in the cause of
  // a failure.
  FileWriter(Host& host, HostHandle handle, std::string host_path = {});
  ~FileWriter() override;  // releases a held handle; never throws
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void WriteText(TextView text, CallSite site) override;
  void WriteSpaces(int count, CallSite site) override;
  void EndLine(CallSite site) override;
  // Ends the line with end: CR LF, or a lone LF. The column becomes 0.
  void EndLine(LineEnd end, CallSite site);

  // Writes back the block (cutting the file first while the empty-first flag
  // is set), moves to the end of the file, flushes it to stable storage and
  // closes it. Raises 63 with the file still open; 61, 70, 75 or a device
  // code with the handle released.
  void Close(CallSite site);

  // Writes back the block and flushes the file to stable storage, keeping
  // it open. Raises 61 (with the handle released), 70, 75 or a device code.
  void Flush(CallSite site);

  int column() const { return column_; }
  // The host handle, for host services on the open file itself.
  HostHandle handle() const { return handle_; }
  // False once the handle is released (after a short write or a failed
  // Close); the table then drops the writer.
  bool is_open() const { return open_; }

 private:
  // The step under all three operations: the column rule, then the block.
  void Append(const char* bytes, std::size_t size, CallSite site);
  // Writes the block to the file, cutting the file first while the
  // empty-first flag is set.
  void WriteBack(CallSite site);
  // One host write; a short write releases the handle and raises 61, any
  // other failure raises its code.
  void WriteOut(const char* bytes, std::size_t size, CallSite site);
  // Releases the handle, ignoring the host's answer.
  void Release();

  Host& host_;
  HostHandle handle_;
  std::string host_path_;
  bool open_ = true;
  bool empty_first_ = true;
  std::uint16_t fill_ = 0;
  std::uint8_t column_ = 0;
  char block_[kBlockSize];
};

// Opens name for writing as number, creating it when it does not exist; an
// existing file's old contents go at the first write-back. Raises 52, 55, 64,
// 68, 7, or the open-for-output codes 53, 67, 70, 75, 76.
void OpenOutput(OpenFileTable& files, TextView name, int number,
                CallSite site = CallSite::Here());

// The FileWriter of number; raises 52 for a number without a file, 54 for a
// file open for input.
FileWriter& LookupWriter(OpenFileTable& files, int number,
                         CallSite site = CallSite::Here());

inline void EndLine(FileWriter& writer, LineEnd end,
                    CallSite site = CallSite::Here()) {
  writer.EndLine(end, site);
}

// Writes back the file number and flushes it to stable storage without
// closing it; raises 52, 54, or as FileWriter::Flush.
void FlushFile(OpenFileTable& files, int number,
               CallSite site = CallSite::Here());

// Writes back and closes every open file, readers included; stops at the
// first failure, leaving the files not yet visited open.
void CloseAll(OpenFileTable& files, CallSite site = CallSite::Here());

}  // namespace kweld
