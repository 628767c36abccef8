// A unified diff of a file list against the bytes a run writes for it, both
// cut into lines at LF as diff and patch cut them, with three lines of
// context. Memory stays bounded: the list's side of a hunk is taken from
// what the line reader still holds of it, or from the list's own lines held
// here up to a bound, and is read again from the list past them; a long run
// of changes is cut into hunks without context that patch applies one after
// another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "textio/byte_reader.h"
#include "textio/line_reader.h"

namespace kweld {

// Where the text of a diff goes.
class DiffOutput {
 public:
  virtual ~DiffOutput() = default;
  virtual void Add(std::string_view bytes) = 0;
};

// The list's bytes still held where they were read, which a hunk takes in
// place of reading them again.
class ListWindow {
 public:
  virtual ~ListWindow() = default;
  // The bytes from offset from to offset to, as one view or as two that
  // follow each other; false when they are not all held.
  virtual bool Holds(std::uint64_t from, std::uint64_t to,
                     std::string_view& first,
                     std::string_view& second) const = 0;
};

// The bytes a line reader still holds in its buffer and the block it keeps
// before it (TextReader::KeepBlockBefore).
class ReaderWindow final : public ListWindow {
 public:
  explicit ReaderWindow(const TextReader& reader) : reader_(reader) {}
  bool Holds(std::uint64_t from, std::uint64_t to, std::string_view& first,
             std::string_view& second) const override;

 private:
  const TextReader& reader_;
};

class ListDiff {
 public:
  // The bytes of written lines a hunk holds before it is cut.
  static constexpr std::size_t kHeldLimit = std::size_t{256} * 1024;

  // The bytes of the list's own lines held before they are read again: a
  // short hunk's, where a list changes here and there; a long one's are
  // read again from where it begins, which costs no more than holding them.
  static constexpr std::size_t kListHeldLimit = std::size_t{16} * 1024;

  // list reads the list's bytes from their start; the headers name the list
  // as name (quoted as QuotedForDiff quotes it) and are written before the
  // first hunk.
  ListDiff(ByteReader& list, DiffOutput& out, std::string name,
           std::size_t held_limit = kHeldLimit,
           std::size_t list_held_limit = kListHeldLimit);
  // Hands on the text still held, as where a failure cut the diff short.
  ~ListDiff();
  // Has hunks take the list's side from window where it holds it, and read
  // it again where not, with no copy of the list's bytes held here. window
  // must outlive the diff, or be taken back with nullptr.
  void TakeListFrom(const ListWindow* window);
  ListDiff(const ListDiff&) = delete;
  ListDiff& operator=(const ListDiff&) = delete;

  // A line at least this long is handed to the output as it is, not copied
  // into the diff's text.
  static constexpr std::size_t kLongLine = std::size_t{16} * 1024;

  // The longest line of the list held; a longer one is read again for its
  // hunk.
  static constexpr std::size_t kLongestHeldLine = std::size_t{64} * 1024;

  // The list's next bytes, given before the Add of the stretch they are in;
  // lfs tells how many LFs they hold, where that is known.
  void AddListBytes(std::string_view bytes, long lfs = kLfsUnknown) {
    // The common stretch, one line, needs no search for where it ends.
    if (window_ != nullptr && lfs == 1 && bytes.back() == '\n') {
      list_offset_ += bytes.size();
      starts_[starts_next_] = list_offset_;
      starts_next_ = (starts_next_ + 1) % kStarts;
      starts_count_ = std::min(kStarts, starts_count_ + 1);
      return;
    }
    AddOtherListBytes(bytes, lfs);
  }
  static constexpr long kLfsUnknown = -1;
  // In place of AddListBytes, for a stretch of size bytes, more than
  // kLongestHeldLine: they are not held.
  void SkipListBytes(std::uint64_t size);
  // Tells that the list's bytes from offset from to offset to are all NUL,
  // which are then not read again.
  void KnowNuls(std::uint64_t from, std::uint64_t to) {
    list_.KnowNuls(from, to);
  }
  // The next stretch of the list, in order: its bytes held list_lfs LFs and
  // ended in LF or not; written, then written_end, hold the bytes a run
  // writes for them, which end in LF (none for bytes a run drops); same
  // tells that both are the same bytes.
  void Add(long list_lfs, bool list_ends_with_lf, bool same,
           std::string_view written, std::string_view written_end = {},
           CallSite site = CallSite::Here());
  // In place of Add, for a stretch that changes into one written line that
  // ends in written_end, LF or CR LF, and holds no LF before it: HoldLine
  // gives where the line's size bytes go, then AddHeldLine tells of the
  // stretch, written_size being the line's bytes and its end's.
  char* HoldLine(std::size_t size, std::string_view written_end) {
    char* const to = HoldRoom(1 + size + written_end.size());
    *to = '+';
    // One or two bytes: no call of the library's copy.
    to[1 + size] = written_end[0];
    if (written_end.size() == 2) to[2 + size] = written_end[1];
    return to + 1;
  }
  void AddHeldLine(long list_lfs, bool list_ends_with_lf,
                   std::size_t written_size, CallSite site = CallSite::Here()) {
    // The common stretch: one whole line that changes right after a change
    // (the hunk's last part is a change), with the hunk short of its bound.
    // LinesBegun, Change and EndStretch would do just this.
    if (open_ && alike_after_ == 0 && !list_inside_line_ && list_lfs == 1 &&
        list_ends_with_lf && held_written_ + written_size < held_limit_) {
      ++list_lfs_;
      ++held_list_lfs_;
      Part& part = parts_.back();
      ++part.old_lines;
      ++part.new_lines;
      part.held_end = held_size_;
      ++old_line_;
      ++new_line_;
      held_written_ += written_size;
      held_list_line_begins_ = held_list_.size();
      return;
    }
    AddOtherHeldLine(list_lfs, list_ends_with_lf, written_size, site);
  }
  // Writes the last hunk and hands all the text to the output.
  void Finish(CallSite site = CallSite::Here());
  // Ends the diff where a run would fail, for reason: after the hunk held,
  // a hunk header that names the failure and holds no lines, so that patch
  // refuses the whole list, which the failed run leaves as it was.
  void Fail(std::string_view reason, CallSite site = CallSite::Here());

 private:
  // The diff text gathered before it goes to the output in one piece.
  static constexpr std::size_t kTextBlockSize = std::size_t{64} * 1024;

  // A stretch of the hunk: lines alike on both sides, or a change.
  struct Part {
    bool change;
    long old_lines;
    long new_lines;
    std::size_t held_end;  // where the part's written lines end in held_
  };

  void Alike(long lines, CallSite site);
  // The list lines a changing stretch of list_lfs LFs begins.
  long LinesBegun(long list_lfs, bool list_ends_with_lf);
  // A change of old_lines list lines to new_lines written ones, held, of
  // written_size bytes.
  void Change(long old_lines, long new_lines, std::size_t written_size,
              CallSite site);
  void EndStretch(bool list_ends_with_lf);
  // Writes the hunk held and hands all the text to the output.
  void End(CallSite site);
  // Writes the open hunk with trailing lines of context after its parts.
  void Write(long trailing, CallSite site);
  void WriteHeaders();
  void AddOtherListBytes(std::string_view bytes, long lfs);
  void AddOtherHeldLine(long list_lfs, bool list_ends_with_lf,
                        std::size_t written_size, CallSite site);
  // Notes where the lines begin that bytes, the list's next, holding lfs
  // LFs, begin.
  void NoteLineStarts(std::string_view bytes, long lfs);
  // The offset where the list's line line (LF number line ends the one
  // before) begins, when it is one of the last noted; kUnknown when not.
  std::uint64_t LineStart(long line) const;
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  // Whether the held list bytes hold lines lines from line first on.
  bool HeldListHolds(long first, long lines) const;
  // Drops the held list bytes before the list's line first.
  void DropHeldListBefore(long first);
  // Passes over, or writes behind prefix, the next lines of bytes, the list
  // or the bytes held of it, adding them to passed.
  template <typename Bytes>
  void PassList(Bytes& bytes, long lines, long& passed, CallSite site);
  template <typename Bytes>
  void CopyList(Bytes& bytes, long lines, char prefix, long& passed,
                CallSite site);
  // Writes the whole lines of bytes behind prefix into the text block, no
  // more than lines and up to the first long one, taking them off lines and
  // adding them to passed; returns the bytes they took.
  std::size_t CopyWholeLines(std::string_view bytes, long& lines, char prefix,
                             long& passed);
  // Whether window holds the list's side of the open hunk, old_count lines,
  // and if so its bytes.
  bool WindowHolds(long old_count, std::string_view& first,
                   std::string_view& second) const;
  // Writes the lines of the hunk's parts, the list's side read from bytes.
  template <typename Bytes>
  void WriteParts(Bytes& bytes, long& passed, CallSite site);
  // Holds written, then end, as the diff shows them, each line behind '+'
  // and one without its LF followed by the marker; returns their lines.
  long HoldWritten(std::string_view written, std::string_view end);
  // Gathers diff text, which goes to the output a full block at a time.
  void Put(std::string_view bytes) {
    if (bytes.size() < kTextBlockSize - text_used_) {
      std::memcpy(text_.get() + text_used_, bytes.data(), bytes.size());
      text_used_ += bytes.size();
    } else {
      PutAcross(bytes);
    }
  }
  void PutAcross(std::string_view bytes);
  // Room in held_ for count more bytes, which are then held; returns where
  // they go.
  char* HoldRoom(std::size_t count) {
    if (count > held_room_ - held_size_) GrowHeld(count);
    char* const at = held_.get() + held_size_;
    held_size_ += count;
    return at;
  }
  void GrowHeld(std::size_t count);
  void Hold(std::string_view bytes) {
    if (!bytes.empty()) {
      std::memcpy(HoldRoom(bytes.size()), bytes.data(), bytes.size());
    }
  }
  // The same for bytes that may be many, which go to the output as they are.
  void PutLarge(std::string_view bytes);
  void Put(char byte) {
    text_[text_used_++] = byte;
    if (text_used_ == kTextBlockSize) Flush();
  }
  void Flush();

  ByteReader& list_;
  const ListWindow* window_ = nullptr;
  DiffOutput& out_;
  std::string name_;
  std::size_t held_limit_;
  bool headers_written_ = false;

  bool list_inside_line_ = false;  // the list's side stops inside a line
  long old_line_ = 0;              // list lines begun before the current point
  long new_line_ = 0;              // written lines before the current point
  long list_passed_ = 0;           // list lines the list reader has passed
  long list_lfs_ = 0;              // LFs of the list before the current point
  bool list_ended_ = false;        // all the list's bytes are given

  // The offsets just after the last LFs of the list, the latest at
  // (starts_next_ - 1) % kStarts, starts_count_ of them known; the hunk being
  // gathered begins at hunk_old_offset_, and after its leading context at
  // change_offset_ (kUnknown where they are not known), where the list is
  // read again.
  static constexpr int kStarts = 8;
  std::uint64_t list_offset_ = 0;  // the list's bytes given
  std::uint64_t starts_[kStarts] = {};
  int starts_next_ = 0;
  int starts_count_ = 0;
  std::uint64_t hunk_old_offset_ = kUnknown;
  std::uint64_t change_offset_ = kUnknown;

  // The list's bytes from just after its LF number held_list_line_ to the
  // current point, holding held_list_lfs_ LFs, while held_list_valid_.
  std::size_t list_held_limit_;
  std::string held_list_;
  bool held_list_valid_ = true;
  long held_list_line_ = 0;
  long held_list_lfs_ = 0;
  std::size_t held_list_line_begins_ = 0;  // where its last line begins

  bool open_ = false;  // a hunk is being gathered
  long hunk_old_start_ = 0;
  long hunk_new_start_ = 0;
  std::vector<Part> parts_;
  // The written lines of the hunk's changes, shown, in a buffer of
  // held_room_ bytes that is not filled before it is used.
  std::unique_ptr<char[]> held_;
  std::size_t held_size_ = 0;
  std::size_t held_room_ = 0;
  std::size_t held_written_ = 0;  // the bytes written of them
  long alike_after_ = 0;          // lines alike since the hunk's last change
  long alike_before_ = 0;         // lines alike since the last hunk, none open

  std::unique_ptr<char[]> text_;  // diff text not yet handed to the output
  std::size_t text_used_ = 0;
};

}  // namespace kweld
