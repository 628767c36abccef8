#include "convert/dry_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/entry_format.h"
#include "convert/line_conversion.h"
#include "convert/list_diff.h"
#include "convert/list_paths.h"
#include "convert/loss_warnings.h"
#include "convert/run_end.h"
#include "convert/startup.h"
#include "errors/error_codes.h"
#include "files/file_names.h"
#include "files/file_numbers.h"
#include "files/file_ops.h"
#include "files/open_file_table.h"
#include "host/failure_codes.h"
#include "textio/byte_reader.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"
#include "textio/mark_tail.h"
#include "values/country_separators.h"
#include "values/shown_text.h"

namespace kweld {

namespace {

// The number a run reads its backup under.
constexpr int kListFile = 3;
constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;
// The warning text of one list held until its summary line is written;
// past it, a record of the warnings stands in for their text.
constexpr std::size_t kHeldWarnings = std::size_t{64} * 1024;
constexpr char kEndOfFileMark = '\x1A';
// The longest line whose warnings are found again from its bytes once they
// no longer fit the text held; a longer one's are recorded as text.
constexpr std::size_t kLineReadAgain = 1024;
// The most bytes of unchanged lines taken as one stretch.
constexpr std::size_t kUnchangedBytes = std::size_t{16} * 1024;

// Every first byte, for lines taken together whatever they begin with.
constexpr std::array<bool, 256> kAnyFirst = [] {
  std::array<bool, 256> first{};
  first.fill(true);
  return first;
}();

constexpr ExitStatus kNoChange = 0;
constexpr ExitStatus kWouldChange = 1;

// Standard output or standard error, written in large blocks. The first
// write to standard output that fails is kept, and nothing is written
// after it: the diff or the report is then not whole, and the look fails.
class Output final : public DiffOutput {
 public:
  enum class Stream { kOutput, kError };
  // Unbuffered, each Add is written as it is: for text gathered in blocks
  // before it comes.
  Output(Host& host, Stream stream, bool buffered = true)
      : host_(host), stream_(stream), buffered_(buffered) {}
  ~Output() override { Flush(); }

  void Add(std::string_view bytes) override {
    // The buffer never grows past a block: what would pass it goes first.
    if (buffer_.size() + bytes.size() > kOutputBlock) Flush();
    // A block or more goes as it is.
    if (!buffered_ || bytes.size() >= kOutputBlock) {
      Write(bytes);
      return;
    }
    if (buffer_.capacity() < kOutputBlock) buffer_.reserve(kOutputBlock);
    buffer_ += bytes;
  }
  void Flush() {
    if (buffer_.empty()) return;
    Write(buffer_);
    buffer_.clear();
  }
  bool failed() const { return failure_ != FileCondition::kOk; }
  // Writes nothing more, as after a failure, which is not told.
  void Silence() {
    buffer_.clear();
    silent_ = true;
  }
  bool silent() const { return silent_; }
  // Raises the failure that stopped the output, if one did.
  void RaiseFailure(CallSite site = CallSite::Here()) const {
    if (!failed()) return;
    Raise(CodeForTransfer(failure_), site,
          {"standard output", "write", error_number_, {}});
  }

 private:
  void Write(std::string_view bytes) {
    if (silent_) return;
    if (stream_ == Stream::kError) {
      host_.WriteError(bytes.data(), bytes.size());
      return;
    }
    if (failed()) return;
    failure_ = host_.WriteConsole(bytes.data(), bytes.size());
    if (failed()) error_number_ = ErrorNumberAfter(host_, failure_);
  }

  Host& host_;
  Stream stream_;
  bool buffered_;
  std::string buffer_;
  FileCondition failure_ = FileCondition::kOk;
  int error_number_ = 0;
  bool silent_ = false;
};

// A compact record of the warnings of one list, in order, from which a
// second look writes them once they no longer fit the text held: a warning
// of an entry line that a run would rewrite is recorded as the number of
// its line, which is read again and whose warnings are found again from its
// bytes alone; any other warning is recorded with its text.
//
// The commonest warning, of a size column that is not only a number
// ("846K"), is recorded by its parts where it is its line's only one: it is
// then made again with no line read again, and a list whose warnings are
// all of that kind or text is not read again at all.
//
// Each entry begins with a number (7 bits a byte, the low bits first): a
// line entry holds (line - last line or size entry's line) * 4, most often
// one byte, plus 1 unless the lines between the last line entry and it are
// plain (each ends at its first LF: they can be passed by their LFs alone);
// a text entry holds line * 4 + 2, then the text's length and the text; a
// size entry holds (line - last line or size entry's line) * 4 + 3, then
// one byte, the column's bytes after its leading blanks (0 to 9 of a column
// of 9) plus 10 times the bytes of those that the size written begins with
// (0 to 9), or 100 to 109 when it is written otherwise and follows them,
// after its length; then those bytes.
class WarningRecord {
  // The size column's width, and a size entry's mark of a size text that is
  // not the first bytes of the column's.
  static constexpr std::size_t kColumn = kSizeFieldWidth;
  static constexpr std::size_t kOtherSize = 10;

 public:
  // The most bytes held; a list whose record would be longer has the rest
  // of its warnings found by a second full look.
  static constexpr std::size_t kLimit = std::size_t{1536} * 1024;
  // The most of them that size entries take: the rest is kept for line
  // entries, which need no more than before size entries were made.
  static constexpr std::size_t kSizeLimit = kLimit - std::size_t{512} * 1024;

  // Adds the line of number, after the last one added, the lines between
  // them plain or not; false, with nothing added, when it does not fit.
  bool AddLine(long number, bool plain_between) {
    char entry[10];
    std::size_t size = 0;
    Put(entry, size,
        static_cast<std::uint64_t>(number - last_line_) * 4 +
            (plain_between ? 0 : 1));
    if (!Append(std::string_view(entry, size))) return false;
    last_line_ = number;
    return true;
  }
  bool AddText(long number, std::string_view text) {
    char entry[20];
    std::size_t size = 0;
    Put(entry, size, static_cast<std::uint64_t>(number) * 4 + 2);
    Put(entry, size, text.size());
    if (size + text.size() > kLimit - bytes_) return false;
    return Append(std::string_view(entry, size)) && Append(text);
  }
  // Whether the size warning of column size and size text size_text can
  // be recorded by its parts.
  static bool TakesSize(TextView size, TextView size_text) {
    return size.size() == kColumn && size_text.size() <= kColumn;
  }
  // Adds the size warning of line number, after the last line added, of
  // column size and size text size_text, which TakesSize; false, with
  // nothing added, when it does not fit.
  bool AddSize(long number, TextView size, TextView size_text) {
    char entry[10 + 2 + 2 * kColumn];
    std::size_t length = 0;
    Put(entry, length, static_cast<std::uint64_t>(number - last_line_) * 4 + 3);
    const std::size_t blanks =
        std::min(size.find_first_not_of(' '), size.size());
    const TextView bytes = size.substr(blanks);
    const bool begins = bytes.substr(0, size_text.size()) == size_text;
    entry[length++] = static_cast<char>(
        bytes.size() + 10 * (begins ? size_text.size() : kOtherSize));
    std::memcpy(entry + length, bytes.data(), bytes.size());
    length += bytes.size();
    if (!begins) {
      entry[length++] = static_cast<char>(size_text.size());
      std::memcpy(entry + length, size_text.data(), size_text.size());
      length += size_text.size();
    }
    if (length > kSizeLimit - std::min(bytes_, kSizeLimit)) return false;
    if (!Append(std::string_view(entry, length))) return false;
    last_line_ = number;
    return true;
  }

  // An entry read back.
  struct Entry {
    enum class Kind { kLine, kText, kSize };
    Kind kind = Kind::kLine;
    long number = 0;
    bool plain_before = false;  // the lines since the last line entry's
    std::string_view text;
    // A size entry's column and size text, held until the next entry.
    TextView size;
    TextView size_text;
  };
  // Reads the entries back in order, once.
  class Reader {
   public:
    explicit Reader(const WarningRecord& record) : record_(record) {}
    bool Next(Entry& entry) {
      if (at_ == record_.bytes_) return false;
      const std::uint64_t head = Get();
      if (head % 4 == 2) {
        entry.kind = Entry::Kind::kText;
        entry.number = static_cast<long>(head / 4);
        const std::size_t size = static_cast<std::size_t>(Get());
        entry.text = record_.Bytes(at_, size);
        at_ += size;
        return true;
      }
      line_ += static_cast<long>(head / 4);
      entry.number = line_;
      if (head % 4 == 3) {
        entry.kind = Entry::Kind::kSize;
        ReadSize(entry);
        return true;
      }
      entry.kind = Entry::Kind::kLine;
      entry.plain_before = head % 4 == 0;
      return true;
    }

   private:
    void ReadSize(Entry& entry) {
      const auto lengths = static_cast<unsigned char>(record_.Byte(at_++));
      const std::size_t bytes = lengths % 10;
      const std::size_t begun = lengths / 10;
      std::fill_n(size_, kColumn - bytes, ' ');
      for (std::size_t i = kColumn - bytes; i < kColumn; ++i) {
        size_[i] = record_.Byte(at_++);
      }
      entry.size = TextView(size_, kColumn);
      if (begun != kOtherSize) {
        entry.size_text = TextView(size_ + kColumn - bytes, begun);
        return;
      }
      const auto length = static_cast<unsigned char>(record_.Byte(at_++));
      for (std::size_t i = 0; i < length; ++i) {
        size_text_[i] = record_.Byte(at_++);
      }
      entry.size_text = TextView(size_text_, length);
    }
    std::uint64_t Get() {
      std::uint64_t value = 0;
      for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(record_.Byte(at_++));
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return value;
      }
    }
    const WarningRecord& record_;
    std::size_t at_ = 0;
    long line_ = 0;
    char size_[kColumn];
    char size_text_[kColumn];
  };

 private:
  // Held in chunks, so that growing never copies what is held.
  static constexpr std::size_t kChunk = std::size_t{64} * 1024;

  static void Put(char* entry, std::size_t& size, std::uint64_t value) {
    while (value >= 0x80) {
      entry[size++] = static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    entry[size++] = static_cast<char>(value);
  }
  bool Append(std::string_view bytes) {
    if (bytes.size() > kLimit - bytes_) return false;
    for (std::size_t from = 0; from < bytes.size();) {
      if (bytes_ == chunks_.size() * kChunk) {
        chunks_.push_back(std::make_unique<char[]>(kChunk));
      }
      const std::size_t at = bytes_ % kChunk;
      const std::size_t taken = std::min(bytes.size() - from, kChunk - at);
      std::memcpy(chunks_.back().get() + at, bytes.data() + from, taken);
      bytes_ += taken;
      from += taken;
    }
    return true;
  }
  char Byte(std::size_t at) const { return chunks_[at / kChunk][at % kChunk]; }
  // size bytes from at on; a text that spans two chunks is joined in joined_.
  std::string_view Bytes(std::size_t at, std::size_t size) const {
    if (at % kChunk + size <= kChunk) {
      return std::string_view(chunks_[at / kChunk].get() + at % kChunk, size);
    }
    joined_.clear();
    for (std::size_t i = 0; i < size; ++i) joined_ += Byte(at + i);
    return joined_;
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t bytes_ = 0;
  long last_line_ = 0;
  mutable std::string joined_;
};

// The warnings of one list, "PATH: line N: text" each. They are held as
// text until the list's summary line is written; once they would pass a
// bound, a record of them (WarningRecord) stands in for the text.
class Warnings final : public WarningSink {
 public:
  // name is the list's path as typed. With straight_out, each warning goes
  // there as it is found, but for the first skipped ones.
  Warnings(std::string_view name, Output* straight_out, long skipped = 0)
      : name_(Shown(name)), straight_out_(straight_out), skipped_(skipped) {}

  // The warnings up to EndLine are those of an entry line length bytes
  // long that holds no dropped byte: found again from its bytes alone.
  void AtLine(std::size_t length) {
    at_line_ = true;
    line_recorded_ = false;
    line_length_ = length;
  }
  void EndLine() {
    at_line_ = false;
    if (pending_size_) RecordPendingSize();
  }
  // Tells of a line that may not be plain (ended at its first LF), before
  // its warnings.
  void NotPlain() { plain_since_line_ = false; }

  // line 0 gives no line number.
  void Warn(long line, std::string_view text) override {
    ++count_;
    if (straight_out_ != nullptr) {
      if (count_ > skipped_) straight_out_->Add(Text(line, text));
      return;
    }
    Hold(line, text);
    Record(line, text);
  }
  void WarnOfSizeColumn(long line, TextView size, TextView size_text) override {
    if (straight_out_ != nullptr) {
      // Made straight into the warning as written: a second look may write
      // hundreds of thousands.
      if (++count_ > skipped_) {
        BeginText(line);
        AppendSizeColumnWarning(text_, size, size_text);
        text_ += '\n';
        straight_out_->Add(text_);
      }
      return;
    }
    // Recorded by its parts at the line's end, unless another warning of
    // the line comes first.
    if (RecordsText() || line_recorded_ || recorded_ < count_ ||
        !WarningRecord::TakesSize(size, size_text)) {
      WarningSink::WarnOfSizeColumn(line, size, size_text);
      return;
    }
    ++count_;
    if (!overflowed_) Hold(line, SizeColumnWarning(size, size_text));
    pending_size_ = true;
    pending_line_ = line;
    pending_size_bytes_.assign(size);
    pending_size_text_.assign(size_text);
  }
  // Once held warnings have overflowed, the text of a line's warnings that
  // are found again is not needed.
  bool Shows() const override {
    return straight_out_ != nullptr || !overflowed_ ||
           (RecordsText() && recorded_ == count_);
  }
  long count() const { return count_; }
  bool overflowed() const { return overflowed_; }
  const std::string& held() const { return held_; }
  const WarningRecord& record() const { return record_; }
  // The warnings the record holds, the first of all.
  long recorded() const { return recorded_; }

 private:
  // A warning as it is written, "PATH: line N: text"; the text holds until
  // the next call, its storage used again from warning to warning.
  const std::string& Text(long line, std::string_view text) {
    BeginText(line);
    text_ += text;
    text_ += '\n';
    return text_;
  }
  // Begins the text of a warning: "PATH: line N: ".
  void BeginText(long line) {
    text_.assign(name_);
    if (line <= 0) {
      text_ += ": ";
      return;
    }
    char number[32] = ": line ";
    char* const end =
        std::to_chars(number + 7, number + sizeof number - 2, line).ptr;
    end[0] = ':';
    end[1] = ' ';
    text_.append(number, static_cast<std::size_t>(end + 2 - number));
  }
  // Whether the warning at hand is recorded with its text: one of no line
  // that a run rewrites, or of a long line, which would cost more to read
  // again than its warnings' text.
  bool RecordsText() const {
    return !at_line_ || line_length_ > kLineReadAgain;
  }
  void Hold(long line, std::string_view text) {
    if (overflowed_) return;
    const std::string& warning = Text(line, text);
    // Room for all at once, that the text is never copied as it grows.
    if (held_.empty()) held_.reserve(kHeldWarnings);
    if (held_.size() + warning.size() <= kHeldWarnings) {
      held_ += warning;
    } else {
      overflowed_ = true;
      std::string().swap(held_);
    }
  }
  void Record(long line, std::string_view text) {
    // A size warning that waits for its line's end goes with the line's
    // next one: the line is recorded, and read again for both.
    const bool waiting = std::exchange(pending_size_, false);
    // Once one does not fit, none after it is recorded.
    if (recorded_ < count_ - (waiting ? 2 : 1)) return;
    if (RecordsText()) {
      if (record_.AddText(line, text)) recorded_ = count_;
    } else if (!line_recorded_) {
      RecordLine(line);
    } else {
      recorded_ = count_;
    }
  }
  // Records line as one whose warnings are found again from its bytes.
  void RecordLine(long line) {
    line_recorded_ = record_.AddLine(line, plain_since_line_);
    plain_since_line_ = true;
    if (line_recorded_) recorded_ = count_;
  }
  // Records the line's only warning, of its size column, by its parts, or
  // as the line where they do not fit.
  void RecordPendingSize() {
    pending_size_ = false;
    if (record_.AddSize(pending_line_, pending_size_bytes_,
                        pending_size_text_)) {
      recorded_ = count_;
    } else {
      RecordLine(pending_line_);
    }
  }

  std::string name_;
  std::string text_;
  Output* straight_out_;
  long skipped_;
  long count_ = 0;
  bool overflowed_ = false;
  std::string held_;
  WarningRecord record_;
  long recorded_ = 0;
  bool at_line_ = false;
  bool line_recorded_ = false;
  std::size_t line_length_ = 0;
  // Whether the lines since the last line recorded are plain.
  bool plain_since_line_ = true;
  // The size warning of the line at hand, until the line ends.
  bool pending_size_ = false;
  long pending_line_ = 0;
  std::string pending_size_bytes_;
  std::string pending_size_text_;
};

// Whether bytes, line and its end as the list holds them, end plainly: at
// their first LF, in CR LF or LF. may_hold_controls false tells that line
// holds no byte below 20h, and so no LF.
bool EndsPlainly(TextView bytes, TextView line, bool may_hold_controls) {
  const TextView end = bytes.substr(line.size());
  return (end == "\r\n" || end == "\n") &&
         (!may_hold_controls ||
          std::memchr(line.data(), '\n', line.size()) == nullptr);
}

// A stretch of a list's bytes compared with the bytes a run writes for it.
struct Stretch {
  bool same = false;
  std::uint64_t nuls = 0;
  long lfs = 0;
  std::uint64_t size = 0;
  char last = '\0';
};

// How many times byte occurs in bytes, which seldom hold it more than once
// or hold it in runs.
std::uint64_t CountOf(char byte, std::string_view bytes) {
  std::uint64_t count = 0;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    at = static_cast<const char*>(std::memchr(at, byte, end - at));
    if (at == nullptr) break;
    // The run it begins, a word at a time.
    const char* const run = at;
    const std::uint64_t pattern =
        static_cast<unsigned char>(byte) * std::uint64_t{0x0101010101010101};
    for (std::uint64_t word; end - at >= 8; at += 8) {
      std::memcpy(&word, at, sizeof word);
      if (word != pattern) break;
    }
    while (at != end && *at == byte) ++at;
    count += static_cast<std::uint64_t>(at - run);
  }
  return count;
}

// Whether bytes are those of written, then end, from at on.
bool SameAt(std::string_view bytes, std::size_t at, std::string_view written,
            std::string_view end) {
  if (at < written.size()) {
    const std::size_t taken = std::min(bytes.size(), written.size() - at);
    if (std::memcmp(bytes.data(), written.data() + at, taken) != 0) {
      return false;
    }
    bytes.remove_prefix(taken);
    at += taken;
  }
  return bytes.empty() ||
         std::memcmp(bytes.data(), end.data() + (at - written.size()),
                     bytes.size()) == 0;
}

// The stretch of a line the reader dropped nuls NUL bytes from, taken from
// what the reader tells of it rather than read again: its bytes are the
// line's, in order, with the NULs among them and the line end after them;
// ends_with_nul tells that a NUL was its last byte.
Stretch DroppingStretch(TextView line, LineEnd end, std::uint64_t nuls,
                        std::uint64_t size, bool ends_with_nul) {
  Stretch stretch;
  stretch.size = size;
  stretch.nuls = nuls;
  const std::uint64_t end_size = size - nuls - line.size();
  const std::string_view end_bytes = end_size == 2         ? "\r\n"
                                     : end_size == 0       ? ""
                                     : end == LineEnd::kLf ? "\n"
                                                           : "\r";
  stretch.lfs =
      static_cast<long>(CountOf('\n', line) + CountOf('\n', end_bytes));
  stretch.last = ends_with_nul        ? '\0'
                 : !end_bytes.empty() ? end_bytes.back()
                 : !line.empty()      ? line.back()
                                      : '\0';
  return stretch;
}

// What follows an end-of-file mark, to the end of the file: the mark and the
// bytes and lines after it.
struct Tail {
  Stretch stretch;
  std::uint64_t bytes_after = 0;
  long lines_after = 0;
};

// A list's bytes exactly as they lie on disk, taken a stretch at a time and
// handed on to the diff, when there is one: most from the line reader's
// buffer, the others read again.
class ListBytes {
 public:
  // Has reader keep the block before its buffer, where cut lines begin.
  ListBytes(TextReader& reader, ByteReader& bytes, ListDiff* diff);

  // Takes the bytes the line reader holds of line, read with them, first
  // and then second, and compares them with written, then end.
  Stretch CompareBuffered(TextView first, TextView second, TextView line,
                          std::string_view written, std::string_view end);
  // The same for size bytes from offset start on, read again.
  Stretch Compare(std::uint64_t start, std::uint64_t size,
                  std::string_view written, std::string_view end,
                  CallSite site);
  // Takes the bytes from offset start to the end of the file, and hands
  // those from the end mark on to lost.
  Tail TakeTail(std::uint64_t start, MarkTail& lost, CallSite site);

 private:
  // The bytes ahead, at least one; raises where the list ends before them.
  std::string_view Ahead(CallSite site);
  // Passes over the bytes before offset.
  void PassTo(std::uint64_t offset, CallSite site);
  // Adds piece, at offset at in the stretch, to stretch.
  void Take(Stretch& stretch, std::string_view piece, std::size_t at,
            std::string_view written, std::string_view end);

  ByteReader& bytes_;
  ListDiff* diff_;
};

struct Counts {
  long lines = 0;
  long entries = 0;
  long changes = 0;
};

// One look at one list: found and opened as a run opens it, read line by
// line as a run reads it, and each line compared with what a run writes for
// it. Nothing is written to the list.
class ListLook {
 public:
  ListLook(OpenFileTable& files, const CountrySeparators& separators,
           RunStep& step)
      : files_(files), separators_(separators), step_(step) {}
  ~ListLook() {
    if (files_.Find(kListFile) != nullptr) files_.Remove(kListFile);
  }

  // Finds and opens the list that the path typed names, as a run finds it;
  // raises what a run meets there: 5 without a list path, the
  // open-for-input codes.
  void Open(const std::string& typed) {
    const Text list_name =
        ListPathFor(CommandText({typed}), TypedCommandText({typed}));
    step_ = {std::string(list_name.view()), "open for reading"};
    BackupPathFor(list_name);
    OpenInput(files_, list_name, kListFile);
  }

  // Which of standard output and standard error write to the open list.
  StreamsOnFile StreamsOnList() const {
    FileStatus status;
    Host& host = files_.host();
    if (host.StatusOf(files_.Find(kListFile)->reader->handle(), status) !=
        FileCondition::kOk) {
      return {};
    }
    return StandardStreamsOn(host, FileIdentity::Of(status));
  }

  // Reads the open list to its end, counting, warning, and, with diff_out,
  // writing the diff headed name. Raises what a run would meet on the way.
  void Read(Warnings& warnings, DiffOutput* diff_out, const std::string& name) {
    const std::string host_path = files_.Find(kListFile)->host_path;
    TextReader& reader = *files_.Find(kListFile)->reader;
    reader.LeaveOutChecksum();
    step_ = {host_path, {}, 0};
    // The second readers read the file the list was opened as, through its
    // handle.
    const HostHandle handle = reader.handle();
    ByteReader bytes(files_.host(), handle, host_path);
    std::optional<ByteReader> again;
    const ReaderWindow window(reader);
    std::optional<ListDiff> diff;
    if (diff_out != nullptr) {
      again.emplace(files_.host(), handle, host_path);
      diff.emplace(*again, *diff_out, name);
      diff->TakeListFrom(&window);
    }

    WarnOfOtherNames(OtherNames(host_path), warnings);
    try {
      ReadLines(reader, bytes, warnings, diff ? &*diff : nullptr);
    } catch (const RunError& error) {
      // The diff tells patch to leave the list as the failed run leaves it.
      if (diff) diff->Fail(CauseReason(error));
      throw;
    }
    step_.doing = "close";
    CloseAll(files_);
  }

  // Writes the warnings of record to out, in order, each line's found again
  // from its bytes, read again from the open list. Raises what reading them
  // meets.
  void Replay(const WarningRecord& record, Warnings& out) {
    const std::string host_path = files_.Find(kListFile)->host_path;
    TextReader& reader = *files_.Find(kListFile)->reader;
    reader.LeaveOutChecksum();
    step_ = {host_path, {}, 0};
    TextView line;
    Text rewritten;
    long number = 0;  // of the last line read
    WarningRecord::Reader entries(record);
    WarningRecord::Entry entry;
    while (entries.Next(entry)) {
      if (entry.kind == WarningRecord::Entry::Kind::kText) {
        out.Warn(entry.number, entry.text);
        continue;
      }
      if (entry.kind == WarningRecord::Entry::Kind::kSize) {
        out.WarnOfSizeColumn(entry.number, entry.size, entry.size_text);
        continue;
      }
      // The lines before it: passed by their LFs where they are plain, else
      // as many together as the reader can take.
      if (entry.plain_before && number + 1 < entry.number) {
        if (!reader.PassPlainLines(entry.number - 1 - number,
                                   CallSite::Here())) {
          RaiseChanged(CallSite::Here());
        }
        number = entry.number - 1;
      }
      while (number + 1 < entry.number) {
        const UnchangedLines unchanged = reader.TakeUnchangedLines(
            kAnyFirst, std::numeric_limits<std::size_t>::max(),
            entry.number - 1 - number);
        number += unchanged.lines;
        if (unchanged.lines > 0) continue;
        if (reader.AtEnd(CallSite::Here())) RaiseChanged(CallSite::Here());
        reader.ReadLine(line, CallSite::Here());
        ++number;
      }
      if (number + 1 != entry.number || reader.AtEnd(CallSite::Here())) {
        RaiseChanged(CallSite::Here());
      }
      step_.line = ++number;
      reader.ReadLine(line, CallSite::Here());
      const ConvertedLine converted =
          ConvertLine(line, separators_, rewritten, reader.MayHoldControls());
      WarnOfEntry(line, converted.size_text, separators_, entry.number, out);
    }
    step_ = {host_path, "close", 0};
    CloseAll(files_);
  }

  const Counts& counts() const { return counts_; }

 private:
  // The names of the file host_path other than itself and a backup of the
  // same file beside it.
  long OtherNames(const std::string& host_path) {
    Host& host = files_.host();
    FileStatus list;
    if (host.Status(host_path, list) != FileCondition::kOk) return 0;
    std::uint64_t own = 1;
    const std::size_t folder = host_path.find_last_of('/');
    const std::string backup =
        (folder == std::string::npos ? std::string()
                                     : host_path.substr(0, folder + 1)) +
        std::string(kBackupName);
    FileStatus old;
    if (host.Status(backup, old) == FileCondition::kOk &&
        FileIdentity::Of(old) == FileIdentity::Of(list)) {
      ++own;
    }
    return list.links > own ? static_cast<long>(list.links - own) : 0;
  }

  // Judges the entry line line, read from offset start and ended by end,
  // where it is of the common kind (PlainEntry) and lies whole in the
  // reader's buffer with its end right after it: from its size field alone,
  // counts its change and warns of it as a run would, hands it to the diff,
  // when there is one, and gives its last byte and whether it stays. False,
  // with nothing done, for every other line.
  bool TakePlainEntry(TextReader& reader, std::uint64_t start, TextView line,
                      LineEnd end, Warnings& warnings, ListDiff* diff,
                      char& last, bool& same) {
    TextView first;
    TextView second;
    if (!reader.BufferedSince(start, first, second) || !second.empty() ||
        first.data() != line.data()) {
      return false;
    }
    const bool controls = reader.MayHoldControls();
    const PlainEntry entry(line, separators_, controls);
    if (!entry.one_copy()) return false;
    if (!EndsPlainly(first, line, controls)) warnings.NotPlain();
    last = first.back();
    const TextView end_bytes = LineEndBytes(end);
    same = entry.KeepsLine() && first.substr(line.size()) == end_bytes;
    if (diff) {
      // The line holds no LF: its end holds one or none.
      const bool ends_with_lf = last == '\n';
      const long lfs = ends_with_lf ? 1 : 0;
      diff->AddListBytes(first, lfs);
      if (same) {
        diff->Add(lfs, ends_with_lf, true, line, end_bytes);
      } else {
        entry.WriteTo(diff->HoldLine(entry.size(), end_bytes));
        diff->AddHeldLine(lfs, ends_with_lf, entry.size() + end_bytes.size());
      }
    }
    if (same) return true;
    ++counts_.changes;
    if (!entry.plain() || MayWarnOfPlainEntry(line, controls)) {
      char field[kSizeFieldWidth];
      const TextView size_text = entry.WriteSizeField(field);
      warnings.AtLine(line.size());
      WarnOfEntry(line, size_text, separators_, counts_.lines, warnings);
      warnings.EndLine();
    }
    return true;
  }

  void ReadLines(TextReader& reader, ByteReader& list, Warnings& warnings,
                 ListDiff* diff) {
    // A view into the reader's block where the line lies whole in it.
    TextView line;
    Text rewritten;
    ListBytes bytes(reader, list, diff);
    char last = '\n';
    bool last_same = true;
    while (!reader.AtEnd(CallSite::Here())) {
      // Pass-through lines that stand as a run writes them go together,
      // but where the diff's side of the list stops inside a line: the next
      // line then goes on its own, as the rest of the change.
      const TextView ahead = reader.BufferedAhead();
      if (const UnchangedLines unchanged =
              ahead.empty() ||
                      !kPassThroughFirst[static_cast<unsigned char>(
                          ahead.front())] ||
                      (diff != nullptr && last != '\n')
                  ? UnchangedLines{}
                  : reader.TakeUnchangedLines(kPassThroughFirst,
                                              kUnchangedBytes);
          unchanged.lines > 0) {
        counts_.lines += unchanged.lines;
        last = '\n';
        if (diff) {
          diff->AddListBytes(unchanged.bytes, unchanged.lines);
          diff->Add(unchanged.lines, true, true, unchanged.bytes);
        }
        continue;
      }
      const std::uint64_t start = reader.offset();
      const std::uint64_t nuls_before = reader.nuls_dropped();
      step_.line = ++counts_.lines;
      const LineEnd end = reader.ReadLine(line, CallSite::Here());
      // Counted before it is converted: a run may fail on it.
      const bool entry = IsEntryLine(line);
      if (entry) ++counts_.entries;
      if (entry && reader.nuls_dropped() == nuls_before &&
          TakePlainEntry(reader, start, line, end, warnings, diff, last,
                         last_same)) {
        continue;
      }
      const ConvertedLine converted =
          ConvertLine(line, separators_, rewritten, reader.MayHoldControls());
      const TextView end_bytes = LineEndBytes(end);
      TextView first;
      TextView second;
      const std::uint64_t nuls = reader.nuls_dropped() - nuls_before;
      const std::uint64_t size = reader.offset() - start;
      const bool buffered = reader.BufferedSince(start, first, second);
      // A line the reader dropped NULs from need not be read again, unless
      // the diff holds its bytes.
      const bool told = !buffered && nuls > 0 &&
                        (diff == nullptr || size > ListDiff::kLongestHeldLine);
      const Stretch stretch =
          buffered ? bytes.CompareBuffered(first, second, line, converted.text,
                                           end_bytes)
          : told   ? DroppingStretch(line, end, nuls, size,
                                     reader.nul_run_end() == reader.offset())
                   : bytes.Compare(start, size, converted.text, end_bytes,
                                   CallSite::Here());
      if (told && diff) {
        // A line of NULs alone, its end after them, is not read again.
        if (line.empty() && reader.nul_run_end() == start + nuls) {
          diff->KnowNuls(start, start + nuls);
        }
        diff->SkipListBytes(size);
      }
      if (!buffered || !second.empty() || first.data() != line.data() ||
          nuls > 0 || !EndsPlainly(first, line, reader.MayHoldControls())) {
        warnings.NotPlain();
      }
      last = stretch.last;
      last_same = stretch.same;
      if (!stretch.same) ++counts_.changes;
      WarnOfNuls(stretch.nuls, counts_.lines, warnings);
      if (converted.entry && !stretch.same &&
          (!converted.plain || MayWarnOfPlainEntry(line))) {
        // Found again from the line's bytes where it is all they hold.
        if (nuls == 0) warnings.AtLine(line.size());
        WarnOfEntry(line, converted.size_text, separators_, counts_.lines,
                    warnings);
        warnings.EndLine();
      }
      if (diff) {
        diff->Add(stretch.lfs, stretch.last == '\n', stretch.same,
                  converted.text, end_bytes);
      }
    }
    step_.line = 0;

    // Nothing follows where the reader has read to the end of the file.
    MarkTail lost(reader.offset());
    const Tail tail =
        reader.BufferedAhead().empty()
            ? Tail{}
            : bytes.TakeTail(reader.offset(), lost, CallSite::Here());
    // The mark begins a line of its own unless the last one ended at it.
    const bool own_line = last == '\n' || last == '\r';
    if (lost.FirstLost() >= 0) {
      step_.line =
          counts_.lines + (own_line ? 1 : 0) + lost.lines_before_lost();
      // The line of the byte is one the counts include.
      counts_.lines = std::max(counts_.lines, step_.line);
      Raise(kRunRefused, CallSite::Here(),
            {{}, {}, 0, LostTailReason(lost, reader.offset())});
    }
    if (tail.stretch.size > 0) {
      // The mark's line changes: a line of its own is one more line.
      if (own_line) {
        ++counts_.lines;
        ++counts_.changes;
      } else if (last_same) {
        ++counts_.changes;
      }
      if (diff)
        diff->Add(tail.stretch.lfs, tail.stretch.last == '\n', false, {});
    }
    if (tail.bytes_after > 0) {
      warnings.Warn(counts_.lines,
                    "a 1Ah mark ends the list here: what follows it, " +
                        Counted(tail.lines_after, "line", "lines") + " (" +
                        Counted(tail.bytes_after, "byte", "bytes") +
                        "), is dropped");
    }
    if (diff) diff->Finish();
  }

  [[noreturn]] static void RaiseChanged(CallSite site) {
    Raise(kInputPastEnd, site,
          {{}, "read again", 0, "the list changed while it was looked at"});
  }

  OpenFileTable& files_;
  const CountrySeparators& separators_;
  RunStep& step_;
  Counts counts_;
};

ListBytes::ListBytes(TextReader& reader, ByteReader& bytes, ListDiff* diff)
    : bytes_(bytes), diff_(diff) {
  reader.KeepBlockBefore();
}

Stretch ListBytes::CompareBuffered(TextView first, TextView second,
                                   TextView line, std::string_view written,
                                   std::string_view end) {
  Stretch stretch;
  stretch.size = first.size() + second.size();
  stretch.same = stretch.size == written.size() + end.size();
  if (!second.empty() || first.data() != line.data()) {
    Take(stretch, first, 0, written, end);
    Take(stretch, second, first.size(), written, end);
    return stretch;
  }
  // The line lies whole in the buffer, its end right after it: it holds no
  // NUL and no LF.
  const std::string_view line_end = first.substr(line.size());
  // A line end is CR, LF or CR LF.
  stretch.lfs = !line_end.empty() && line_end.back() == '\n' ? 1 : 0;
  if (stretch.same && written.data() == line.data()) {
    stretch.same = line_end == end;
  } else if (stretch.same) {
    stretch.same = SameAt(first, 0, written, end);
  }
  if (!first.empty()) stretch.last = first.back();
  if (diff_ != nullptr) diff_->AddListBytes(first, stretch.lfs);
  return stretch;
}

Stretch ListBytes::Compare(std::uint64_t start, std::uint64_t size,
                           std::string_view written, std::string_view end,
                           CallSite site) {
  PassTo(start, site);
  Stretch stretch;
  stretch.size = size;
  stretch.same = size == written.size() + end.size();
  std::size_t at = 0;
  while (size > 0) {
    const std::string_view ahead = Ahead(site);
    const std::size_t taken =
        static_cast<std::size_t>(std::min<std::uint64_t>(ahead.size(), size));
    Take(stretch, ahead.substr(0, taken), at, written, end);
    at += taken;
    size -= taken;
    bytes_.Skip(taken);
  }
  return stretch;
}

Tail ListBytes::TakeTail(std::uint64_t start, MarkTail& lost, CallSite site) {
  PassTo(start, site);
  Tail tail;
  bool first = true;
  for (std::string_view ahead = bytes_.Ahead(site); !ahead.empty();
       ahead = bytes_.Ahead(site)) {
    if (first && ahead.front() != kEndOfFileMark) break;  // no mark: no tail
    first = false;
    lost.Add(ahead);
    tail.stretch.size += ahead.size();
    tail.stretch.lfs += std::count(ahead.begin(), ahead.end(), '\n');
    tail.stretch.last = ahead.back();
    if (diff_ != nullptr) diff_->AddListBytes(ahead);
    bytes_.Skip(ahead.size());
  }
  if (tail.stretch.size > 1) {
    tail.bytes_after = tail.stretch.size - 1;
    tail.lines_after = tail.stretch.lfs + (tail.stretch.last != '\n' ? 1 : 0);
  }
  return tail;
}

std::string_view ListBytes::Ahead(CallSite site) {
  const std::string_view ahead = bytes_.Ahead(site);
  if (ahead.empty()) {
    Raise(kInputPastEnd, site,
          {{}, {}, 0, "the list changed while it was looked at"});
  }
  return ahead;
}

void ListBytes::PassTo(std::uint64_t offset, CallSite site) {
  while (bytes_.offset() < offset) {
    bytes_.Skip(static_cast<std::size_t>(
        std::min<std::uint64_t>(Ahead(site).size(), offset - bytes_.offset())));
  }
}

void ListBytes::Take(Stretch& stretch, std::string_view piece, std::size_t at,
                     std::string_view written, std::string_view end) {
  if (stretch.same) stretch.same = SameAt(piece, at, written, end);
  stretch.nuls += CountOf('\0', piece);
  // A piece is no longer than a block.
  const auto lfs = static_cast<long>(CountOf('\n', piece));
  stretch.lfs += lfs;
  if (!piece.empty()) stretch.last = piece.back();
  if (diff_ != nullptr) diff_->AddListBytes(piece, lfs);
}

// The report of error and its cause line, as a run ending with it would
// give them, on standard error.
void ReportFailure(Output& errors, const RunError& error, const RunStep& step) {
  // A refused list gets its cause line alone.
  if (error.code() == kRunRefused) {
    errors.Add(CauseLine(error, step));
    return;
  }
  std::string report = FatalReportText(error);
  const std::size_t first = report.find_first_not_of("\r\n");
  const std::size_t last = report.find_last_not_of("\r\n");
  report = report.substr(first, last - first + 1) + "\n";
  errors.Add(report);
  errors.Add(CauseLine(error, step));
}

// Refuses a look whose standard output or error, as on says, writes into
// the list label: its cause goes where it cannot reach the list, and
// nothing more is written.
ExitStatus RefuseStreamsOnList(const std::string& label,
                               const StreamsOnFile& on, Output& out,
                               Output& errors) {
  const std::string cause = "kweld: " + Shown(label) +
                            ": refused: " + on.Named() +
                            " would write into the list itself\n";
  if (!on.error) {
    errors.Add(cause);
    errors.Flush();
  } else if (!on.output) {
    out.Add(cause);
    out.Flush();
  }
  out.Silence();
  errors.Silence();
  return kStatusFatal;
}

// Looks at one list and writes what it finds; returns the list's status.
ExitStatus LookAtList(DryRunMode mode, const std::string& typed,
                      OpenFileTable& files, const CountrySeparators& separators,
                      Output& out, Output& errors) {
  // The summary and warnings go with the diff's standard error.
  Output& info = mode == DryRunMode::kCheck ? out : errors;
  RunStep step;
  std::optional<RunError> failure;

  // Named as a run names it: without the blanks before it, for one.
  const std::string label(
      ListPathFor(CommandText({typed}), TypedCommandText({typed})).view());
  Warnings warnings(label, nullptr);
  Counts counts;
  {
    ListLook look(files, separators, step);
    try {
      look.Open(typed);
    } catch (const RunError& error) {
      info.Add(Shown(label) + ": cannot be read: " + CauseReason(error) + "\n");
      info.Flush();
      ReportFailure(errors, error, step);
      return kStatusFatal;
    }
    // The diff or the report would be written into the list it reads
    // (kweld --diff LIST >>LIST): nothing is written where it could reach
    // the list, and no list after it is looked at.
    if (const StreamsOnFile on = look.StreamsOnList(); on.any()) {
      return RefuseStreamsOnList(label, on, out, errors);
    }
    try {
      look.Read(warnings, mode == DryRunMode::kDiff ? &out : nullptr, label);
    } catch (const RunError& error) {
      failure = error;
      warnings.EndLine();
      warnings.Warn(step.line, "a run would fail here: " + CauseReason(error));
    }
    counts = look.counts();
  }
  out.Flush();

  // One form for every count, so that scripts can read the line.
  info.Add(Shown(label) + ": " + std::to_string(counts.lines) + " lines, " +
           std::to_string(counts.entries) + " entries, " +
           std::to_string(counts.changes) + " would change, " +
           std::to_string(warnings.count()) + " warnings\n");
  if (!warnings.overflowed()) {
    info.Add(warnings.held());
  } else {
    // Too many to hold as text: the record has them found again, and a
    // second full look those past its end.
    Warnings again(label, &info);
    RunStep again_step;
    try {
      ListLook look(files, separators, again_step);
      look.Open(typed);
      look.Replay(warnings.record(), again);
    } catch (const RunError& error) {
      again.Warn(again_step.line,
                 "a run would fail here: " + CauseReason(error));
    }
    if (warnings.recorded() < warnings.count()) {
      Warnings rest(label, &info, warnings.recorded());
      RunStep rest_step;
      ListLook look(files, separators, rest_step);
      try {
        look.Open(typed);
        look.Read(rest, nullptr, label);
      } catch (const RunError& error) {
        rest.Warn(rest_step.line,
                  "a run would fail here: " + CauseReason(error));
      }
    }
  }
  info.Flush();
  // The diff, or the report, did not all reach standard output.
  if (!failure) {
    try {
      out.RaiseFailure();
    } catch (const RunError& error) {
      failure = error;
    }
  }
  if (failure) {
    ReportFailure(errors, *failure, step);
    return kStatusFatal;
  }
  return counts.changes > 0 ? kWouldChange : kNoChange;
}

}  // namespace

std::optional<DryRunMode> DryRunAsked(
    const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  std::string first = arguments.front();
  for (char& c : first) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (first == "--CHECK") return DryRunMode::kCheck;
  if (first == "--DIFF") return DryRunMode::kDiff;
  return std::nullopt;
}

int RunDryRun(Host& host, DryRunMode mode,
              const std::vector<std::string>& lists) {
  // The diff, its only text there, comes in blocks.
  Output out(host, Output::Stream::kOutput, mode == DryRunMode::kCheck);
  Output errors(host, Output::Stream::kError);
  if (lists.empty()) {
    errors.Add(std::string("kweld: ") +
               (mode == DryRunMode::kCheck ? "--check" : "--diff") +
               " needs the path of one list or more\n");
    return kStatusFatal;
  }
  const CountrySeparators separators = HostSeparators(host);
  HostNames names(host);
  OpenFileTable files(names);
  // The list is read ahead on a thread of its own, as a run reads it.
  files.set_background_io(true);
  // A list that standard output or error writes to would take in the text
  // of the lists before it too: each is looked for before anything is
  // written, and again once it is open.
  for (const std::string& typed : lists) {
    const std::string label(
        ListPathFor(CommandText({typed}), TypedCommandText({typed})).view());
    if (const StreamsOnFile on = StandardStreamsOn(files, label); on.any()) {
      return RefuseStreamsOnList(label, on, out, errors);
    }
  }
  ExitStatus status = kNoChange;
  for (const std::string& typed : lists) {
    status = std::max(status,
                      LookAtList(mode, typed, files, separators, out, errors));
    // Told as the failure of that list: no later list could be seen.
    if (out.failed() || out.silent()) break;
  }
  return status;
}

}  // namespace kweld
