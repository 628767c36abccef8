// The file writer: a file opened for output, written
// block by block with CR LF line ends (or the LF that a line of an LF list
// had).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"
#include "textio/block_worker.h"
#include "textio/line_end.h"
#include "textio/text_writer.h"

namespace kweld {

// The bytes that end a line written to a file: CR LF, or a lone LF.
inline TextView LineEndBytes(LineEnd end) {
  return end == LineEnd::kCrLf ? "\r\n" : "\n";
}

class FileWriter final : public TextWriter {
 public:
  // host must outlive the writer; output is held in a block of block_size
  // bytes (at least 1); host_path names the file in the cause of a failure.
  // Every writeback_size bytes written (0: never), the host is asked to
  // start writing them to storage, so that the disk works while the
  // program does and the flush at the end finds little left. With
  // background, a full block is written (and its write-back started) on a
  // thread of its own while the caller fills a second block; a failure
  // there is raised by the next write-back, Flush or Close, as it would
  // have been raised by the write itself.
  FileWriter(Host& host, HostHandle handle, std::size_t block_size,
             std::string host_path = {}, std::size_t writeback_size = 0,
             bool background = false);
  ~FileWriter() override;  // releases a held handle; never throws
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void WriteText(TextView text, CallSite site) override;
  void WriteSpaces(int count, CallSite site) override;
  void EndLine(CallSite site) override;
  // Ends the line with end: CR LF, or a lone LF. The column becomes 0.
  void EndLine(LineEnd end, CallSite site);

  // Whole lines with their ends, written as they stand; the column becomes
  // 0. lines must end with a line end; at most room() bytes of them are
  // written the way they would be a line at a time.
  void WriteLines(TextView lines, CallSite site);
  // A whole line: the same as WriteText of text and EndLine with end, with
  // text going straight into the block when it fits there with its end.
  void WriteLine(TextView text, LineEnd end, CallSite site);
  // The same for a line of size bytes that fill(char* out) writes: into the
  // block when the line fits there, otherwise into a buffer of its own.
  template <typename Fill>
  void WriteLineWith(std::size_t size, LineEnd end, const Fill& fill,
                     CallSite site);

  // Writes back the block (cutting the file first while the empty-first flag
  // is set), moves to the end of the file, flushes it to stable storage and
  // closes it. Raises 63 with the file still open; 61, 70, 75 or a device
  // code with the handle released.
  void Close(CallSite site);

  // Writes back the block and flushes the file to stable storage, keeping
  // it open. Raises 61 (with the handle released), 70, 75 or a device code.
  void Flush(CallSite site);

  // Waits for the block being written in the background, raising the
  // failure it met; the caller's block stays as it is. Nothing to do for a
  // writer that writes on the caller's thread.
  void FinishWrites(CallSite site) { AwaitWorker(site); }

  int column() const { return column_; }
  // The bytes the block takes before it is full and written back.
  std::size_t room() const { return block_size_ - fill_; }
  // The host handle, for host services on the open file itself; no write of
  // it is in hand once this returns, until the next block is written back.
  HostHandle handle() const {
    if (worker_) worker_->Wait();
    return handle_;
  }
  // False once the handle is released (after a short write or a failed
  // Close); the table then drops the writer.
  bool is_open() const { return open_; }

 private:
  // The step under all three operations: the column rule, then Put.
  void Append(const char* bytes, std::size_t size, CallSite site);
  // Puts bytes into the block, writing it back as it fills; a part of a
  // block or more past a full block goes to the file in one piece.
  void Put(const char* bytes, std::size_t size, CallSite site);
  // Writes the block to the file, cutting the file first while the
  // empty-first flag is set; in the background, hands it to the worker.
  void WriteBack(CallSite site);
  // One host write, then the start of a write-back when one is due; a short
  // write releases the handle and raises 61, any other failure raises its
  // code.
  void WriteOut(const char* bytes, std::size_t size, CallSite site);
  // The same without raising, on whichever thread: a failure is noted in
  // failure_ for RaiseNoted, with the host's errno of the thread it met.
  void Transfer(const char* bytes, std::size_t size);
  // Raises the failure Transfer noted, if any.
  void RaiseNoted(CallSite site);
  // Waits for the block in the worker's hands and raises its failure; then
  // writes again a block whose write failed before.
  void AwaitWorker(CallSite site);
  // Releases the handle, ignoring the host's answer.
  void Release();
  // Room for a line of size bytes and its CR LF at the block's end, or
  // nullptr; EndFilledLine then ends the line written there with end.
  char* LineRoom(std::size_t size) {
    return block_size_ - fill_ >= size + 2 ? block_.get() + fill_ : nullptr;
  }
  void EndFilledLine(std::size_t size, LineEnd end) {
    char* const at = block_.get() + fill_ + size;
    if (end == LineEnd::kCrLf) {
      at[0] = '\r';
      at[1] = '\n';
      fill_ += size + 2;
    } else {
      at[0] = '\n';
      fill_ += size + 1;
    }
    column_ = 0;
  }

  // A failed step of Transfer: the write, or (with written set, the bytes
  // in the file) the start of their write-back.
  struct Failure {
    FileCondition condition = FileCondition::kOk;
    bool written = false;
    int error_number = 0;
  };

  Host& host_;
  HostHandle handle_;
  std::string host_path_;
  bool open_ = true;
  bool empty_first_ = true;
  std::size_t block_size_;
  std::size_t fill_ = 0;  // bytes in the block
  std::size_t writeback_size_;
  std::uint64_t written_ = 0;         // bytes handed to the host
  std::uint64_t writeback_from_ = 0;  // the first not yet sent to storage
  std::uint8_t column_ = 0;
  std::unique_ptr<char[]> block_;
  std::string spill_;  // a line of WriteLineWith that does not fit the block
  Failure failure_;    // noted by Transfer, not raised yet
  // In the background only: the block the worker writes from, the bytes of
  // it still to be written after its write failed, and the worker. Until the
  // worker is waited for, it alone touches spare_, spare_fill_, failure_,
  // written_ and writeback_from_.
  std::unique_ptr<char[]> spare_;
  std::size_t spare_fill_ = 0;
  std::unique_ptr<BlockWorker> worker_;
};

inline void FileWriter::WriteLine(TextView text, LineEnd end, CallSite site) {
  if (char* const room = LineRoom(text.size())) {
    std::copy(text.begin(), text.end(), room);
    EndFilledLine(text.size(), end);
    return;
  }
  WriteText(text, site);
  EndLine(end, site);
}

template <typename Fill>
void FileWriter::WriteLineWith(std::size_t size, LineEnd end, const Fill& fill,
                               CallSite site) {
  if (char* const room = LineRoom(size)) {
    fill(room);
    EndFilledLine(size, end);
    return;
  }
  spill_.resize(size);
  fill(spill_.data());
  WriteLine(spill_, end, site);
}

inline void EndLine(FileWriter& writer, LineEnd end,
                    CallSite site = CallSite::Here()) {
  writer.EndLine(end, site);
}

}  // namespace kweld
