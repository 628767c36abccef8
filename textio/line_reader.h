// The line reader: a text file read through its open handle and
// handed out one line at a time, read block by block.
//
// A line ends at CR, optionally followed by LF (also a CR right after a lone
// LF); a lone LF stays in the line, NUL bytes that begin or end a line are
// dropped, and the byte 1Ah ends the file for good. An LF list is read by its
// own line ends: an LF ends a line, taking a CR right before it along, and a
// lone CR stays in the line. A NUL between two bytes of one line would be
// lost without a trace: reading it raises kRunRefused.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "errors/run_error.h"
#include "host/host.h"
#include "textio/block_worker.h"
#include "textio/line_end.h"
#include "textio/mark_tail.h"
#include "textio/stream_hash.h"
#include "values/text.h"

namespace kweld {

inline constexpr int kMaxLineLength = 32766;
// A file is an LF list when its first kLineEndWindow bytes before its first
// 1Ah (all of them, when fewer) hold an LF and no CR.
inline constexpr int kLineEndWindow = 64 * 1024;

// Whole lines as they stand in a file, as one view, and how many there are.
struct UnchangedLines {
  TextView bytes;
  long lines = 0;
};

class TextReader {
 public:
  // Reads handle in blocks of block_size bytes (at least 1); host_path
  // names the file in the cause of a failure. With background, the next
  // block is read (and taken into bytes_read's checksum) on a thread of its
  // own while the caller reads lines from the one before; a failed read is
  // raised when its block is needed, as it would have been raised by the
  // read itself.
  TextReader(Host& host, HostHandle handle, std::size_t block_size,
             std::string host_path = {}, bool background = false);
  ~TextReader();  // releases the handle if it is still held; never throws
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next line without its line end, as a view that holds until the next
  // call on this reader, and the end it is to be written back with. A line
  // that lies whole in the block is a view into it. Raises 62 at the end, 5
  // for a line longer than 32766 characters, 70/75 or a device code for a
  // failed read.
  LineEnd ReadLine(TextView& line, CallSite site);
  // The same into the variable line.
  LineEnd ReadLine(Text& line, CallSite site);
  // The lines at the read position that are written back byte for byte as
  // they stand, at most most bytes and most_lines lines of them: whole
  // lines in the buffer, each ended by CR LF (or, in an LF list, by LF),
  // holding no other byte the tables treat apart, whose first bytes
  // kept_first marks. None, with nothing taken, when the next line is not
  // one of them.
  UnchangedLines TakeUnchangedLines(
      const std::array<bool, 256>& kept_first, std::size_t most,
      long most_lines = std::numeric_limits<long>::max());
  // Passes over the next count lines, known to be plain: each ends at its
  // first LF (CR LF, or LF), and none holds a NUL or the end mark. False
  // when the file ends before them. Raises what a read raises.
  bool PassPlainLines(long count, CallSite site);
  // The NUL bytes the last ReadLine dropped.
  std::uint64_t dropped_nuls() const { return dropped_nuls_; }
  // False when the line the last ReadLine handed out is known to hold no
  // byte below 20h (no tab, no break mark): the common line, read whole
  // from the buffer, is looked at for them as its end is found.
  bool MayHoldControls() const { return controls_; }
  // Whether the file ended at its end mark (1Ah), and the mark's offset.
  bool EndedByMark() const;
  std::uint64_t mark_offset() const { return offset(); }
  // Whether the end mark begins a line of its own: it is the file's first
  // byte or follows a CR or an LF (as far as the buffer still shows).
  bool MarkBeginsLine() const;
  // Hands the bytes from the end mark to the end of the file to tail, until
  // the file ends or the tail is decided; only once the file ended by its
  // mark. Raises 70/75 or a device code for a failed read.
  void ReadAfterMark(MarkTail& tail, CallSite site);
  // True when nothing is left to read; may read the next block ahead.
  bool AtEnd(CallSite site);
  // The handle the file is read through, while it is open; no read of it is
  // in hand once this returns, until the next line is read.
  HostHandle handle() const {
    Settle();
    return handle_;
  }
  // Every byte handed to the buffer so far, from the file's start, as a
  // checksum and a count.
  const StreamHash& bytes_read() const {
    Settle();
    return read_;
  }
  // Has bytes_read stay empty from now on: for a reader whose bytes are
  // only looked at, never replaced, the checksum is work for nothing.
  void LeaveOutChecksum() {
    Settle();  // a read in hand takes its bytes in as asked before
    checksum_ = false;
  }
  // Closes the handle; raises 70/75 or a device code when the close fails.
  void Close(CallSite site);
  // Lets the next read go past the end of the file met before, for bytes
  // added to the file since; a file ended by its end mark stays ended.
  void ReadOnPastEnd();

  // The offset in the file of the next byte to hand out: the bytes a line
  // took, line end and dropped bytes included, lie between the offsets
  // before and after its ReadLine.
  std::uint64_t offset() const { return block_offset_ + position_; }
  // Keeps the block read before the one in the buffer, for BufferedSince.
  void KeepBlockBefore();
  // The file's bytes from offset from to offset(), when they still lie in the
  // buffer or in the block kept before it: as one view, or as two when they
  // begin in the block before; false when they do not.
  bool BufferedSince(std::uint64_t from, TextView& first,
                     TextView& second) const;
  // The NUL bytes dropped from the lines read so far, and the offset just
  // past the last of them (0 before the first).
  std::uint64_t nuls_dropped() const { return nuls_dropped_; }
  std::uint64_t nul_run_end() const { return nul_run_end_; }
  // The bytes read into the buffer and not yet handed out.
  TextView BufferedAhead() const {
    return TextView(buffer_.get() + position_,
                    static_cast<std::size_t>(count_ - position_));
  }

 private:
  // Makes a byte ready at position_, reading the next block when the last is
  // used up; false at the end of the file (the more-data flag is then clear).
  bool Refill(CallSite site);
  // Reads one block into the buffer behind its count_ bytes.
  void ReadBlock(CallSite site);
  // The same in the background: takes the bytes read ahead, or waits for
  // them, and has the worker read the next block once they are used up.
  void TakeAhead(CallSite site);
  // Waits for the read posted, if any, and raises its failure.
  void AwaitReadAhead(CallSite site);
  // Has the worker take the size bytes handed at handed into read_, then
  // read the next block into ahead_.
  void PostReadAhead(const char* handed, std::size_t size);
  // Waits for the worker, if it has a read in hand; never throws.
  void Settle() const {
    if (worker_) worker_->Wait();
  }
  // Reads ahead until the first CR or 1Ah, kLineEndWindow bytes or the end
  // of the file tell whether this is an LF list.
  void DecideLineEnds(CallSite site);
  int TakeByte(CallSite site);  // a byte 0..255, or -1 for the end
  void PutBack() { --position_; }
  // The line at position_ when it and its end lie whole in the buffer and
  // hold no byte the tables treat apart but the end; false, with nothing
  // taken, for every other line.
  bool TakeWholeLine(TextView& line, LineEnd& end);
  // The rest of the line by the line-end table of an ordinary list, or of an
  // LF list; returns its end.
  LineEnd TakeLine(CallSite site);
  LineEnd TakeLfLine(CallSite site);
  // Appends the bytes at position_ to the line being built and takes them;
  // raises 5 once the line would pass kMaxLineLength, after taking the bytes
  // up to the first one too many.
  void AppendToLine(int size, CallSite site);
  // Appends a byte already taken; raises 5 when the line is full.
  void AppendTaken(char byte, CallSite site);
  // Takes the run of NUL bytes at from, in the buffer before end, dropping
  // them and noting where one lies inside the line.
  void DropNuls(const char* from, const char* end);
  // Raises kRunRefused for the NUL at inner_nul_.
  [[noreturn]] void RefuseInnerNul(CallSite site) const;

  Host& host_;
  HostHandle handle_;
  std::string host_path_;
  std::uint64_t block_offset_ = 0;  // the file offset of block_[0]
  bool open_ = true;
  bool more_data_ = true;
  bool end_read_ = false;  // the host has given 0 bytes: no more blocks
  bool decided_ = false;   // whether this is an LF list is known
  bool lf_list_ = false;
  int block_size_;
  int buffer_size_;   // a block, and at least kLineEndWindow bytes
  int count_ = 0;     // valid bytes in the buffer
  int position_ = 0;  // the next byte to hand out
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> before_;  // the block before, when kept
  std::uint64_t before_offset_ = 0;
  int before_count_ = 0;
  std::string line_;  // the line being built, reused from line to line
  std::uint64_t dropped_nuls_ = 0;  // by the last ReadLine
  bool controls_ = true;            // for MayHoldControls
  // The offset of a NUL dropped after a byte of the line, or -1.
  std::int64_t inner_nul_ = -1;
  std::uint64_t nuls_dropped_ = 0;  // by every line so far
  std::uint64_t nul_run_end_ = 0;
  StreamHash read_;
  bool checksum_ = true;  // whether read_ takes the bytes read
  // In the background only: the block read ahead (buffer_size_ bytes, so
  // that it can change places with the buffer), its bytes not yet handed
  // out, and how its read went. While a read is posted, the worker alone
  // touches these and read_.
  std::unique_ptr<char[]> ahead_;
  std::size_t ahead_begin_ = 0;
  std::size_t ahead_count_ = 0;
  FileCondition ahead_condition_ = FileCondition::kOk;
  int ahead_error_number_ = 0;
  bool ahead_posted_ = false;  // a read is posted and its result not taken
  std::unique_ptr<BlockWorker> worker_;
};

}  // namespace kweld
