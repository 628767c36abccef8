/*
 * Reads a file from the host block by block and cuts it into lines, with CR, LF, NUL and 1Ah
 * handled by one of two rule sets. The first Refill looks at the start of the file to choose the
 * set, and later ones fetch a block when position_ reaches count_, either directly or from a
 * worker that reads one block ahead. ReadLine first tries to return a view straight into buffer_;
 * a line that does not allow this is gathered in line_. end_read_ says that the host gave no more
 * bytes, more_data_ that lines may still be taken.
 */
#include "textio/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "errors/error_codes.h"
#include "host/failure_codes.h"
#include "textio/byte_scan.h"

namespace kweld {

namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfFileMark = 0x1A;

// The end of the run of NUL bytes that begins at from, a word at a time.
const char* EndOfNulRun(const char* from, const char* end) {
  // The copy into word makes the test independent of alignment. A word that is not all zero is
  // left to the byte loop: for 11 NULs and then text, one word is skipped and the loop passes the
  // last 3.
  while (end - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if (word != 0) break;
    from += 8;
  }
  while (from != end && *from == '\0') ++from;
  return from;
}

[[noreturn]] void RaiseTooLong(CallSite site) {
  Raise(kIllegalFunctionCall, site,
        {{}, {}, 0, "line longer than 32766 characters"});
}

}  // namespace

// A block size of 0 becomes 1. The buffer is never smaller than kLineEndWindow, because
// DecideLineEnds gathers that whole window in it before a byte is consumed. block_size_ must be
// initialised before buffer_size_, and that before buffer_.
TextReader::TextReader(Host& host, HostHandle handle, std::size_t block_size,
                       std::string host_path, bool background)
    : host_(host),
      handle_(handle),
      host_path_(std::move(host_path)),
      block_size_(static_cast<int>(std::max<std::size_t>(block_size, 1))),
      buffer_size_(std::max(block_size_, kLineEndWindow)),
      buffer_(std::make_unique<char[]>(buffer_size_)) {
  // The append methods stop at kMaxLineLength, so line_ does not have to grow while a line is
  // gathered.
  line_.reserve(kMaxLineLength + 1);
  if (background) {
    ahead_ = std::make_unique<char[]>(buffer_size_);
    worker_ = std::make_unique<BlockWorker>();
  }
}

TextReader::~TextReader() {
  // The read in hand ends before the handle goes.
  worker_.reset();
  // The result is dropped here; only an explicit Close reports a failure.
  if (open_) host_.Close(handle_);
}

// Starts the worker on the next block. Until AwaitReadAhead returns, the job owns ahead_, its
// counters and read_, and the bytes at handed must not change. Refill may still swap buffer_ with
// before_ meanwhile, as that moves pointers and not bytes.
void TextReader::PostReadAhead(const char* handed, std::size_t size) {
  ahead_posted_ = true;
  worker_->Post([this, handed, size] {
    if (checksum_) read_.Add(handed, size);
    std::size_t got = 0;
    ahead_condition_ = host_.Read(handle_, ahead_.get(),
                                  static_cast<std::size_t>(block_size_), got);
    // Taken right after the read and on the same thread, since AwaitReadAhead raises the error
    // later and elsewhere.
    ahead_error_number_ = ahead_condition_ == FileCondition::kOk
                              ? 0
                              : ErrorNumberAfter(host_, ahead_condition_);
    ahead_begin_ = 0;
    ahead_count_ = ahead_condition_ == FileCondition::kOk
                       ? std::min(got, static_cast<std::size_t>(block_size_))
                       : 0;
  });
}

// Waits for the posted job and raises its failure on the caller's thread. The flag and the
// condition are reset first, so one failure is raised once, and the next TakeAhead posts a new
// read.
void TextReader::AwaitReadAhead(CallSite site) {
  if (!ahead_posted_) return;
  ahead_posted_ = false;
  worker_->Finish();
  if (const FileCondition condition =
          std::exchange(ahead_condition_, FileCondition::kOk);
      condition != FileCondition::kOk) {
    Raise(CodeForTransfer(condition), site,
          {host_path_, "read", ahead_error_number_, {}});
  }
}

// Moves bytes from ahead_ to the end of buffer_ and posts the next read once ahead_ is used up.
// With blocks of 4 and a buffer of 10, the third call finds count_ at 8 and takes only 2 bytes;
// the other 2 stay in ahead_ for the next call, and no read is posted until they are taken.
void TextReader::TakeAhead(CallSite site) {
  if (!ahead_posted_ && ahead_begin_ == ahead_count_) {
    PostReadAhead(nullptr, 0);  // the first block, or one past an end met
  }
  AwaitReadAhead(site);
  const std::size_t room =
      static_cast<std::size_t>(std::min(block_size_, buffer_size_ - count_));
  const std::size_t got = std::min(room, ahead_count_ - ahead_begin_);
  if (got == 0) {
    end_read_ = true;
    return;
  }
  if (count_ == 0 && ahead_begin_ == 0 && got == ahead_count_) {
    std::swap(buffer_, ahead_);  // the whole block: no copy
  } else {
    std::memcpy(buffer_.get() + count_, ahead_.get() + ahead_begin_, got);
  }
  ahead_begin_ += got;
  count_ += static_cast<int>(got);
  // Worked out after the swap or copy, so that it points into buffer_: the job posted next
  // overwrites ahead_.
  const char* const handed = buffer_.get() + (count_ - static_cast<int>(got));
  if (ahead_begin_ == ahead_count_) {
    PostReadAhead(handed, got);
  } else if (checksum_) {
    // No job is running here, so read_ can be fed directly, and the bytes still reach it in file
    // order.
    read_.Add(handed, got);
  }
}

// Appends at most one block after count_. Callers must leave room in the buffer, or a read of 0
// bytes would pass for the end of the file.
void TextReader::ReadBlock(CallSite site) {
  if (worker_) {
    TakeAhead(site);
    return;
  }
  const std::size_t room =
      static_cast<std::size_t>(std::min(block_size_, buffer_size_ - count_));
  std::size_t got = 0;
  const FileCondition condition =
      host_.Read(handle_, buffer_.get() + count_, room, got);
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "read", site);
  }
  if (got == 0) end_read_ = true;
  got = std::min(got, room);
  if (checksum_) read_.Add(buffer_.get() + count_, got);
  count_ += static_cast<int>(got);
}

// Looks at up to kLineEndWindow bytes without consuming them. A CR settles it as an ordinary list
// even after an LF, so "a LF b CR" gives false; "a LF b" up to the window's end, the file's end or
// a 1Ah gives true. With no LF at all the list is ordinary.
void TextReader::DecideLineEnds(CallSite site) {
  bool line_feed = false;
  int scanned = 0;
  for (;;) {
    for (const int window = std::min(count_, kLineEndWindow); scanned < window;
         ++scanned) {
      const unsigned char byte = static_cast<unsigned char>(buffer_[scanned]);
      if (byte == kCarriageReturn || byte == kEndOfFileMark) {
        lf_list_ = line_feed && byte == kEndOfFileMark;
        decided_ = true;
        return;
      }
      if (byte == kLineFeed) line_feed = true;
    }
    if (scanned == kLineEndWindow || end_read_) break;
    ReadBlock(site);
  }
  lf_list_ = line_feed;
  decided_ = true;
}

// Returns true only when buffer_[position_] is a byte to read, which may be the end mark. A change
// of block overwrites or swaps buffer_, so pointers and views into it must be taken again after
// this call.
bool TextReader::Refill(CallSite site) {
  if (!more_data_) return false;
  if (!decided_) DecideLineEnds(site);
  if (position_ < count_) return true;
  if (!end_read_) {
    // The finished block is kept by a swap, and the older one gives its memory to the new read.
    // This must come before block_offset_ and count_ change.
    if (before_ != nullptr) {
      std::swap(buffer_, before_);
      before_offset_ = block_offset_;
      before_count_ = count_;
    }
    block_offset_ += count_;
    count_ = position_ = 0;
    ReadBlock(site);
    if (count_ > 0) return true;
  }
  more_data_ = false;
  return false;
}

// Returns -1 both at the end of the data and at the mark. After any other result PutBack is
// possible, even across a change of block, because the byte taken lies in the present buffer.
int TextReader::TakeByte(CallSite site) {
  if (!Refill(site)) return -1;
  const unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
  if (byte == kEndOfFileMark) {
    more_data_ = false;  // the mark stays unread
    return -1;
  }
  ++position_;
  return byte;
}

// Called before a byte is appended. "A NUL B" is refused when B arrives, while "A NUL CR LF" gives
// "A", since nothing is appended after the NUL.
void TextReader::RefuseInnerNul(CallSite site) const {
  Raise(kRunRefused, site,
        {{},
         {},
         0,
         "refused: a NUL (00h) inside the line at offset " +
             std::to_string(inner_nul_) + " would be lost"});
}

void TextReader::AppendToLine(int size, CallSite site) {
  if (inner_nul_ >= 0) RefuseInnerNul(site);
  const int room = kMaxLineLength - static_cast<int>(line_.size());
  if (size > room) {
    // Passes the bytes that would have fitted and the first that does not: with room 6 and size
    // 10, position_ moves by 7. A later read goes on from there, not from the start of the line.
    position_ += room + 1;
    RaiseTooLong(site);
  }
  line_.append(buffer_.get() + position_, size);
  position_ += size;
}

// For a byte that is already consumed, so position_ stays as it is, also on failure.
void TextReader::AppendTaken(char byte, CallSite site) {
  if (inner_nul_ >= 0) RefuseInnerNul(site);
  if (static_cast<int>(line_.size()) >= kMaxLineLength) RaiseTooLong(site);
  line_.push_back(byte);
}

// Takes a line without copying it, if it and its end lie in buffer_. On false nothing is consumed
// and ReadLine starts the same line again by the slow path. The view lasts only until the buffer
// is refilled.
bool TextReader::TakeWholeLine(TextView& line, LineEnd& end) {
  if (!decided_ || !more_data_ || position_ >= count_) return false;
  const char* const start = buffer_.get() + position_;
  const char* const buffered_end = buffer_.get() + count_;
  // Every line-control byte lies below 20h, so the first byte below 20h is
  // the line's end unless the line holds another such byte: one look finds
  // the end and tells whether there is any (a tab, a break mark).
  const char* stop = FindByteBelow20(start, buffered_end);
  controls_ =
      stop != buffered_end && !IsLineControl(static_cast<unsigned char>(*stop));
  if (controls_) stop = FindLineControl(stop, buffered_end);
  const int length = static_cast<int>(stop - start);
  // The end, and the byte after a CR, must be in the buffer.
  if (length > kMaxLineLength || position_ + length + 1 >= count_) {
    return false;
  }
  int taken = length + 1;
  if (!lf_list_) {
    // A lone LF, a NUL or the mark comes first: the table decides.
    if (*stop != kCarriageReturn) return false;
    if (stop[1] == kLineFeed) ++taken;
    end = LineEnd::kCrLf;
  } else if (*stop == kLineFeed) {
    end = LineEnd::kLf;
  } else if (*stop == kCarriageReturn && stop[1] == kLineFeed) {
    ++taken;
    end = LineEnd::kCrLf;
  } else {
    return false;
  }
  line = TextView(start, static_cast<std::size_t>(length));
  position_ += taken;
  return true;
}

// The view points into buffer_ or line_, so it must be used or copied before the next read. Being
// at the end or at the mark raises kInputPastEnd; callers ask AtEnd first to avoid that.
LineEnd TextReader::ReadLine(TextView& line, CallSite site) {
  LineEnd end = LineEnd::kCrLf;
  dropped_nuls_ = 0;
  if (TakeWholeLine(line, end)) return end;
  if (!Refill(site) ||
      static_cast<unsigned char>(buffer_[position_]) == kEndOfFileMark) {
    more_data_ = false;
    Raise(kInputPastEnd, site);
  }
  line_.clear();
  inner_nul_ = -1;
  controls_ = true;  // not looked for
  end = lf_list_ ? TakeLfLine(site) : TakeLine(site);
  line = line_;
  return end;
}

void TextReader::KeepBlockBefore() {
  if (before_ == nullptr) before_ = std::make_unique<char[]>(buffer_size_);
}

// Gives the bytes from offset from up to the present position, in two pieces if they cross a
// block. With blocks at 50 and 100, from 90 and the position at 110, first holds 10 bytes of
// before_ and second 10 of buffer_. from must not lie past the present position, as the
// subtraction is unsigned.
bool TextReader::BufferedSince(std::uint64_t from, TextView& first,
                               TextView& second) const {
  const std::size_t taken = static_cast<std::size_t>(offset() - from);
  if (from >= block_offset_) {
    first = TextView(buffer_.get() + (from - block_offset_), taken);
    second = {};
    return true;
  }
  // The last test makes sure that before_ directly adjoins the present block; otherwise the two
  // pieces would have a gap between them.
  if (before_ == nullptr || from < before_offset_ ||
      before_offset_ + before_count_ != block_offset_) {
    return false;
  }
  first = TextView(before_.get() + (from - before_offset_),
                   static_cast<std::size_t>(block_offset_ - from));
  second = TextView(buffer_.get(), taken - first.size());
  return true;
}

// Takes a run of whole lines as one view, without reading from the host. It stops before the first
// line whose first byte is not in kept_first, or that needs ReadLine's fuller rules. For "A CR LF
// B CR LF" and most 5, the second CR is the last byte in range, so one line of 3 bytes is taken.
UnchangedLines TextReader::TakeUnchangedLines(
    const std::array<bool, 256>& kept_first, std::size_t most,
    long most_lines) {
  UnchangedLines unchanged;
  if (!decided_ || !more_data_) return unchanged;
  const char* const begin = buffer_.get() + position_;
  const char* const end =
      begin +
      std::min<std::size_t>(static_cast<std::size_t>(count_ - position_), most);
  const char* next = begin;
  while (next != end && unchanged.lines < most_lines &&
         kept_first[static_cast<unsigned char>(*next)]) {
    // An empty line needs no search for its end; for the others the first
    // byte below 20h is most often their end, as in TakeWholeLine.
    const char* stop = next;
    if (*next != kCarriageReturn) {
      stop = FindByteBelow20(next, end);
      if (stop != end && !IsLineControl(static_cast<unsigned char>(*stop))) {
        stop = FindLineControl(stop, end);
      }
    }
    if (stop - next > kMaxLineLength || end - stop < 2) break;
    if (*stop == kCarriageReturn && stop[1] == kLineFeed) {
      next = stop + 2;
    } else if (lf_list_ && *stop == kLineFeed) {
      next = stop + 1;
    } else {
      break;
    }
    ++unchanged.lines;
  }
  position_ += static_cast<int>(next - begin);
  unchanged.bytes = TextView(begin, static_cast<std::size_t>(next - begin));
  return unchanged;
}

// Skips count lines by their line feeds alone, across blocks. This loop does not itself look for
// the mark, NULs or overlong lines. False means that the data ended first.
bool TextReader::PassPlainLines(long count, CallSite site) {
  while (count > 0 && Refill(site)) {
    const char* const at =
        PassLineFeeds(buffer_.get() + position_, buffer_.get() + count_, count);
    position_ = static_cast<int>(at - buffer_.get());
  }
  return count == 0;
}

LineEnd TextReader::ReadLine(Text& line, CallSite site) {
  TextView view;
  const LineEnd end = ReadLine(view, site);
  AssignText(line, view, site);
  return end;
}

void TextReader::DropNuls(const char* from, const char* end) {
  // A NUL with a byte of the line before it is inside the line once another
  // byte of the line follows it: the next byte appended tells.
  if (!line_.empty() && inner_nul_ < 0) inner_nul_ = offset();
  const char* const run_end = EndOfNulRun(from, end);
  const auto count = static_cast<std::uint64_t>(run_end - from);
  dropped_nuls_ += count;
  nuls_dropped_ += count;
  position_ = static_cast<int>(run_end - buffer_.get());
  nul_run_end_ = offset();
}

// The rules of an ordinary list: CR ends a line, with or without an LF after it, and a lone LF is
// part of the text. The end of the data or the mark also ends the line.
LineEnd TextReader::TakeLine(CallSite site) {
  // Plain bytes are taken a run at a time; each special byte by the table.
  while (Refill(site)) {
    const char* const start = buffer_.get() + position_;
    const char* const end = buffer_.get() + count_;
    const char* const stop = FindLineControl(start, end);
    if (stop != start) AppendToLine(static_cast<int>(stop - start), site);
    if (stop == end) continue;
    switch (static_cast<unsigned char>(*stop)) {
      case kEndOfFileMark:
        more_data_ = false;
        return LineEnd::kCrLf;
      case kNul:
        DropNuls(stop, end);
        break;
      case kLineFeed:
        AppendToLine(1, site);
        break;
      case kCarriageReturn:
        // A CR ends the line, also right after a lone LF: what the line
        // holds is written back ended by CR LF, and read so again.
        ++position_;
        // The LF may be the first byte of the next block, which TakeByte fetches; line_ holds its
        // own copy, so the change of buffer does no harm.
        if (const int next = TakeByte(site); next >= 0 && next != kLineFeed) {
          PutBack();
        }
        return LineEnd::kCrLf;
    }
  }
  return LineEnd::kCrLf;
}

// The rules of an LF list: "a CR LF" gives "a" with kCrLf, while "a CR b LF" gives "a CR b" with
// kLf, because a lone CR is text.
LineEnd TextReader::TakeLfLine(CallSite site) {
  while (Refill(site)) {
    const char* const start = buffer_.get() + position_;
    const char* const end = buffer_.get() + count_;
    const char* const stop = FindLineControl(start, end);
    if (stop != start) AppendToLine(static_cast<int>(stop - start), site);
    if (stop == end) continue;
    switch (static_cast<unsigned char>(*stop)) {
      case kEndOfFileMark:
        more_data_ = false;
        return LineEnd::kLf;
      case kNul:
        DropNuls(stop, end);
        break;
      case kLineFeed:
        ++position_;
        return LineEnd::kLf;
      case kCarriageReturn: {
        ++position_;
        const int next = TakeByte(site);
        if (next == kLineFeed) return LineEnd::kCrLf;
        if (next >= 0) PutBack();
        // Appended only after the look at the next byte. At the end of the data the CR is still
        // kept, and the loop then ends as Refill returns false.
        AppendTaken('\r', site);
        break;
      }
    }
  }
  return LineEnd::kLf;
}

// Since TakeByte and the line methods leave the mark unread, an unread byte after the end tells
// this end from that of the data.
bool TextReader::EndedByMark() const {
  return !more_data_ && position_ < count_ &&
         static_cast<unsigned char>(buffer_[position_]) == kEndOfFileMark;
}

bool TextReader::MarkBeginsLine() const {
  if (offset() == 0 || position_ == 0) return true;
  const char before = buffer_[position_ - 1];
  return before == '\r' || before == '\n';
}

// Feeds tail in file order: the rest of buffer_, the bytes read ahead, then new blocks until tail
// has decided or the data ends. Bytes fetched from the host here are neither added to read_ nor
// kept for later lines.
void TextReader::ReadAfterMark(MarkTail& tail, CallSite site) {
  // The buffer keeps the mark and what follows it: ReadOnPastEnd looks there.
  tail.Add(BufferedAhead());
  if (end_read_) return;
  if (worker_) {
    // The bytes read ahead come first; the reads below follow them.
    const bool posted = ahead_posted_;
    // Also leaves the worker idle, so that the direct reads below do not compete with it for the
    // handle.
    AwaitReadAhead(site);
    const TextView rest(ahead_.get() + ahead_begin_,
                        ahead_count_ - ahead_begin_);
    ahead_begin_ = ahead_count_;
    if (posted && rest.empty()) return;  // the read ahead met the end
    tail.Add(rest);
  }
  const std::unique_ptr<char[]> block = std::make_unique<char[]>(block_size_);
  while (!tail.Decided()) {
    std::size_t got = 0;
    const FileCondition condition = host_.Read(
        handle_, block.get(), static_cast<std::size_t>(block_size_), got);
    if (condition != FileCondition::kOk) {
      RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                       "read", site);
    }
    if (got == 0) break;
    tail.Add(TextView(block.get(), got));
  }
}

// The quick test changes nothing. Otherwise TakeByte may read a block, and at the end it clears
// more_data_.
bool TextReader::AtEnd(CallSite site) {
  if (decided_ && more_data_ && position_ < count_ &&
      static_cast<unsigned char>(buffer_[position_]) != kEndOfFileMark) {
    return false;
  }
  if (TakeByte(site) < 0) return true;
  PutBack();
  return false;
}

void TextReader::Close(CallSite site) {
  if (!open_) return;
  Settle();
  // Cleared before the host call, so that a failed close is not tried again by the destructor.
  open_ = false;
  const FileCondition condition = host_.Close(handle_);
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "close", site);
  }
}

void TextReader::ReadOnPastEnd() {
  // At the end mark the buffer still holds the mark, unread.
  if (more_data_ || position_ < count_) return;
  // With both flags reset, the next Refill asks the host again, and a worker with nothing left in
  // ahead_ is given a new read. Bytes added since the end was met can thus still be read.
  more_data_ = true;
  end_read_ = false;
}

}  // namespace kweld
