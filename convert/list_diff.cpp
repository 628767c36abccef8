#include "convert/list_diff.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/error_codes.h"
#include "values/shown_text.h"

namespace kweld {

namespace {

// size bytes of storage left as they come, so that its pages are touched only
// as far as it is written (std::make_unique would clear them all).
std::unique_ptr<char[]> Unfilled(std::size_t size) {
  return std::unique_ptr<char[]>(new char[size]);
}

constexpr long kContext = 3;
// The parts a hunk holds before it is cut.
constexpr std::size_t kPartLimit = 4096;
// The list bytes held between hunks before the older ones are dropped.
constexpr std::size_t kHeldListKept = std::size_t{16} * 1024;
constexpr std::string_view kNoNewline = "\n\\ No newline at end of file\n";

// Held bytes read as the list is read: those of first, then of second.
struct HeldBytes {
  std::string_view rest;
  std::string_view second;
  std::string_view Ahead(CallSite) const { return rest; }
  void Skip(std::size_t count) {
    rest.remove_prefix(count);
    if (rest.empty()) std::swap(rest, second);
  }
};

// Writes a hunk's range at to, which has room for it: the first line and
// the count, the count left out when it is 1; an empty range names the line
// before it. Returns the end of what it wrote.
char* PutRange(char* to, char* end, long start, long count) {
  to = std::to_chars(to, end, count == 0 ? start : start + 1).ptr;
  if (count == 1) return to;
  *to++ = ',';
  return std::to_chars(to, end, count).ptr;
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLfs = kOnes * '\n';

// Flags the bytes of the 8 at at that are LFs: the lowest flag set is
// exact, the ones above it may be set for other bytes too.
std::uint64_t LfFlags(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  word ^= kLfs;
  return (word - kOnes) & ~word & (kOnes << 7);
}

// The first LF of bytes, or npos: the first word is looked at before the
// library's search, for the many short lines.
std::size_t FindLf(std::string_view bytes) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes.size() >= 8) {
      if (const std::uint64_t flags = LfFlags(bytes.data()); flags != 0) {
        return static_cast<std::size_t>(std::countr_zero(flags) / 8);
      }
      at = 8;
    }
  }
  const void* const lf =
      std::memchr(bytes.data() + at, '\n', bytes.size() - at);
  return lf == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(lf) -
                                                  bytes.data());
}

// The last LF of bytes before end, or npos, a word at a time.
std::size_t FindLastLf(std::string_view bytes, std::size_t end) {
  for (; end >= 8; end -= 8) {
    // A flag tells that the word holds an LF, though not which.
    if (LfFlags(bytes.data() + end - 8) != 0) break;
  }
  while (end > 0) {
    if (bytes[--end] == '\n') return end;
  }
  return std::string_view::npos;
}

// The most bytes CopyLine writes past the line it copies.
constexpr std::size_t kCopyWord = 16;

// Copies the bytes at from through the first LF among the first most of
// them to to; returns how many, or 0 where none of them is an LF. It may
// write up to kCopyWord bytes past those it copies.
std::size_t CopyLine(const char* from, std::size_t most, char* to) {
#if defined(__SSE2__)
  // Sixteen bytes at a time, copied as they are looked at.
  static_assert(kCopyWord == 16);
  const __m128i lf = _mm_set1_epi8('\n');
  std::size_t at = 0;
  for (; most - at >= kCopyWord; at += kCopyWord) {
    const __m128i word =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), word);
    const auto lfs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(word, lf)));
    if (lfs != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(lfs)) + 1;
    }
  }
  for (; at < most; ++at) {
    to[at] = from[at];
    if (from[at] == '\n') return at + 1;
  }
  return 0;
#else
  const std::size_t lf = FindLf(std::string_view(from, most));
  if (lf == std::string_view::npos) return 0;
  std::memcpy(to, from, lf + 1);
  return lf + 1;
#endif
}

[[noreturn]] void RaiseListChanged(CallSite site) {
  Raise(kInputPastEnd, site,
        {{}, "read again", 0, "the list changed while it was looked at"});
}

}  // namespace

bool ReaderWindow::Holds(std::uint64_t from, std::uint64_t to,
                         std::string_view& first,
                         std::string_view& second) const {
  if (to < from || to > reader_.offset()) return false;
  TextView before;
  TextView after;
  if (!reader_.BufferedSince(from, before, after)) return false;
  // The bytes past to are cut off, from the second view first.
  std::uint64_t past = reader_.offset() - to;
  const std::size_t cut =
      static_cast<std::size_t>(std::min<std::uint64_t>(past, after.size()));
  after.remove_suffix(cut);
  past -= cut;
  before.remove_suffix(static_cast<std::size_t>(past));
  first = before.empty() ? after : before;
  second = before.empty() ? TextView() : after;
  return true;
}

ListDiff::ListDiff(ByteReader& list, DiffOutput& out, std::string name,
                   std::size_t held_limit, std::size_t list_held_limit)
    : list_(list),
      out_(out),
      name_(std::move(name)),
      held_limit_(held_limit),
      list_held_limit_(list_held_limit),
      text_(std::make_unique<char[]>(kTextBlockSize)) {
  // Room for the most each holds, that they never grow by half again; the
  // room of the written lines is only touched as far as it is used.
  held_room_ = 2 * held_limit_;
  held_ = Unfilled(held_room_);
  held_list_.reserve(list_held_limit_);
}

ListDiff::~ListDiff() { Flush(); }

void ListDiff::TakeListFrom(const ListWindow* window) {
  window_ = window;
  held_list_valid_ = window_ == nullptr && list_offset_ == 0;
  held_list_.clear();
}

void ListDiff::GrowHeld(std::size_t count) {
  const std::size_t room = std::max(2 * held_room_, held_size_ + count);
  std::unique_ptr<char[]> grown = Unfilled(room);
  if (held_size_ > 0) std::memcpy(grown.get(), held_.get(), held_size_);
  held_ = std::move(grown);
  held_room_ = room;
}

void ListDiff::AddOtherListBytes(std::string_view bytes, long lfs) {
  NoteLineStarts(bytes, lfs);
  list_offset_ += bytes.size();
  if (!held_list_valid_) return;
  // A line longer than any the list reader takes holds dropped bytes or
  // lone CRs: its hunk would read it again anyway.
  if (held_list_.size() + bytes.size() > list_held_limit_ ||
      held_list_.size() + bytes.size() - held_list_line_begins_ >
          kLongestHeldLine) {
    held_list_valid_ = false;
    held_list_.clear();
    return;
  }
  held_list_ += bytes;
}

void ListDiff::SkipListBytes(std::uint64_t size) {
  list_offset_ += size;
  // Where its lines begin is not known.
  starts_count_ = 0;
  held_list_valid_ = false;
  held_list_.clear();
}

void ListDiff::NoteLineStarts(std::string_view bytes, long lfs) {
  if (lfs == 0) return;
  // The last few LFs, found from the end.
  std::size_t found[kStarts];
  int count = 0;
  const int most = lfs == kLfsUnknown
                       ? kStarts
                       : static_cast<int>(std::min<long>(lfs, kStarts));
  for (std::size_t end = bytes.size(); count < most && end > 0;) {
    end = FindLastLf(bytes, end);
    if (end == std::string_view::npos) break;
    found[count++] = end + 1;
  }
  for (int i = count - 1; i >= 0; --i) {
    starts_[starts_next_] = list_offset_ + found[i];
    starts_next_ = (starts_next_ + 1) % kStarts;
  }
  starts_count_ = std::min(kStarts, starts_count_ + count);
}

std::uint64_t ListDiff::LineStart(long line) const {
  if (line == 0) return 0;
  // The latest noted LF is LF number list_lfs_.
  const long back = list_lfs_ - line;
  if (back < 0 || back >= starts_count_) return kUnknown;
  // back is less than kStarts: the index stays above 0.
  const int index = starts_next_ - 1 - static_cast<int>(back) + kStarts;
  return starts_[index % kStarts];
}

void ListDiff::Add(long list_lfs, bool list_ends_with_lf, bool same,
                   std::string_view written, std::string_view written_end,
                   CallSite site) {
  list_lfs_ += list_lfs;
  held_list_lfs_ += list_lfs;
  if (same && !list_inside_line_) {
    Alike(list_lfs, site);
  } else {
    const long begun = LinesBegun(list_lfs, list_ends_with_lf);
    // Dropped bytes inside a line under way belong to that line's change.
    if (begun != 0 || !written.empty() || !written_end.empty()) {
      Change(begun, HoldWritten(written, written_end),
             written.size() + written_end.size(), site);
    }
  }
  EndStretch(list_ends_with_lf);
}

void ListDiff::AddOtherHeldLine(long list_lfs, bool list_ends_with_lf,
                                std::size_t written_size, CallSite site) {
  list_lfs_ += list_lfs;
  held_list_lfs_ += list_lfs;
  Change(LinesBegun(list_lfs, list_ends_with_lf), 1, written_size, site);
  EndStretch(list_ends_with_lf);
}

long ListDiff::LinesBegun(long list_lfs, bool list_ends_with_lf) {
  // Its first byte begins one unless a line is under way, and so does every
  // LF but a last one.
  const long begun =
      (list_inside_line_ ? 0 : 1) + list_lfs - (list_ends_with_lf ? 1 : 0);
  list_inside_line_ = !list_ends_with_lf;
  return begun;
}

void ListDiff::EndStretch(bool list_ends_with_lf) {
  if (list_ends_with_lf) held_list_line_begins_ = held_list_.size();
  if (open_) return;
  if (held_list_valid_) {
    // Past a bound, only the lines a hunk may lead with are kept.
    if (held_list_.size() > kHeldListKept) {
      DropHeldListBefore(list_lfs_ - kContext);
    }
  } else if (list_ends_with_lf && window_ == nullptr) {
    // Held again from the next line on.
    held_list_valid_ = true;
    held_list_line_ = list_lfs_;
    held_list_lfs_ = 0;
    held_list_line_begins_ = 0;
  }
}

void ListDiff::Finish(CallSite site) {
  list_ended_ = true;
  End(site);
}

void ListDiff::End(CallSite site) {
  if (open_) Write(std::min(kContext, alike_after_), site);
  Flush();
}

void ListDiff::Fail(std::string_view reason, CallSite site) {
  // Where the reader failed, what it holds is not looked at.
  window_ = nullptr;
  End(site);
  WriteHeaders();
  const std::string line =
      std::to_string(list_inside_line_ ? old_line_ : old_line_ + 1);
  Put("@@ -" + line + " +" + line +
      " @@ a run would fail here: " + std::string(reason) + "\n");
  Flush();
}

void ListDiff::WriteHeaders() {
  if (headers_written_) return;
  const std::string name = QuotedForDiff(name_);
  Put("--- " + name + "\n+++ " + name + "\n");
  headers_written_ = true;
}

void ListDiff::PutAcross(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t taken =
        std::min(bytes.size(), kTextBlockSize - text_used_);
    std::memcpy(text_.get() + text_used_, bytes.data(), taken);
    text_used_ += taken;
    bytes.remove_prefix(taken);
    if (text_used_ == kTextBlockSize) Flush();
  }
}

void ListDiff::PutLarge(std::string_view bytes) {
  if (bytes.size() < kLongLine) {
    Put(bytes);
    return;
  }
  // Not copied: what is gathered goes first, then these as they are.
  Flush();
  out_.Add(bytes);
}

void ListDiff::Flush() {
  if (text_used_ == 0) return;
  out_.Add(std::string_view(text_.get(), text_used_));
  text_used_ = 0;
}

void ListDiff::Alike(long lines, CallSite site) {
  old_line_ += lines;
  new_line_ += lines;
  if (!open_) {
    alike_before_ += lines;
    return;
  }
  alike_after_ += lines;
  if (alike_after_ > 2 * kContext) {
    const long rest = alike_after_ - kContext;
    Write(kContext, site);
    alike_before_ = rest;
  }
}

void ListDiff::Change(long old_lines, long new_lines, std::size_t written_size,
                      CallSite site) {
  if (!open_) {
    const long lead = std::min(kContext, alike_before_);
    open_ = true;
    hunk_old_start_ = old_line_ - lead;
    hunk_new_start_ = new_line_ - lead;
    hunk_old_offset_ = LineStart(hunk_old_start_);
    change_offset_ = LineStart(old_line_);
    if (lead > 0) parts_.push_back({false, lead, lead, 0});
    DropHeldListBefore(hunk_old_start_);
  } else if (alike_after_ > 0) {
    parts_.push_back({false, alike_after_, alike_after_, 0});
    alike_after_ = 0;
  }
  if (parts_.empty() || !parts_.back().change) {
    parts_.push_back({true, 0, 0, 0});
  }
  parts_.back().old_lines += old_lines;
  parts_.back().new_lines += new_lines;
  parts_.back().held_end = held_size_;
  old_line_ += old_lines;
  new_line_ += new_lines;
  held_written_ += written_size;
  if (held_written_ >= held_limit_ || parts_.size() >= kPartLimit) {
    // Cut here, leading context dropped: a hunk with context on one side
    // only would have to lie at an end of the file.
    if (!parts_.front().change) {
      hunk_old_start_ += parts_.front().old_lines;
      hunk_new_start_ += parts_.front().new_lines;
      hunk_old_offset_ = change_offset_;
      parts_.erase(parts_.begin());
    }
    Write(0, site);
    alike_before_ = 0;
  }
}

void ListDiff::Write(long trailing, CallSite site) {
  if (trailing > 0) parts_.push_back({false, trailing, trailing, 0});
  long old_count = 0;
  long new_count = 0;
  for (const Part& part : parts_) {
    old_count += part.old_lines;
    new_count += part.new_lines;
  }
  WriteHeaders();
  // Two ranges of two numbers of at most 20 digits, and their marks.
  char header[100] = "@@ -";
  char* const end = header + sizeof header;
  char* to = PutRange(header + 4, end, hunk_old_start_, old_count);
  *to++ = ' ';
  *to++ = '+';
  to = PutRange(to, end, hunk_new_start_, new_count);
  std::memcpy(to, " @@\n", 4);
  Put(std::string_view(header, static_cast<std::size_t>(to + 4 - header)));
  std::string_view first;
  std::string_view second;
  if (WindowHolds(old_count, first, second)) {
    HeldBytes held{first, second};
    long held_passed = hunk_old_start_;
    WriteParts(held, held_passed, site);
  } else if (HeldListHolds(hunk_old_start_, old_count)) {
    HeldBytes held{held_list_, {}};
    long held_passed = held_list_line_;
    PassList(held, hunk_old_start_ - held_passed, held_passed, site);
    WriteParts(held, held_passed, site);
  } else {
    // Read again from where the hunk begins, where that is known.
    if (hunk_old_offset_ != kUnknown && list_passed_ <= hunk_old_start_) {
      list_.Seek(hunk_old_offset_);
      list_passed_ = hunk_old_start_;
    }
    PassList(list_, hunk_old_start_ - list_passed_, list_passed_, site);
    WriteParts(list_, list_passed_, site);
  }
  open_ = false;
  alike_after_ = 0;
  parts_.clear();
  held_size_ = 0;
  held_written_ = 0;
}

bool ListDiff::WindowHolds(long old_count, std::string_view& first,
                           std::string_view& second) const {
  if (window_ == nullptr || hunk_old_offset_ == kUnknown ||
      !window_->Holds(hunk_old_offset_, list_offset_, first, second)) {
    return false;
  }
  // At the end of the list its last line may lack the LF.
  long lines = list_lfs_;
  const std::string_view last = second.empty() ? first : second;
  if (list_ended_ && !last.empty() && last.back() != '\n') ++lines;
  return hunk_old_start_ + old_count <= lines;
}

bool ListDiff::HeldListHolds(long first, long lines) const {
  if (!held_list_valid_ || first < held_list_line_) return false;
  long held_lines = held_list_line_ + held_list_lfs_;
  // At the end of the list its last line may lack the LF.
  if (list_ended_ && !held_list_.empty() && held_list_.back() != '\n') {
    ++held_lines;
  }
  return first + lines <= held_lines;
}

void ListDiff::DropHeldListBefore(long first) {
  if (!held_list_valid_ || first <= held_list_line_ || first > list_lfs_) {
    return;
  }
  // Finds LF number first from the end.
  std::size_t lf = held_list_.size();
  for (long number = list_lfs_; number >= first; --number) {
    lf = held_list_.rfind('\n', lf - 1);
  }
  held_list_.erase(0, lf + 1);
  held_list_line_begins_ -= std::min(held_list_line_begins_, lf + 1);
  held_list_lfs_ -= first - held_list_line_;
  held_list_line_ = first;
}

template <typename Bytes>
void ListDiff::WriteParts(Bytes& bytes, long& passed, CallSite site) {
  std::size_t at = 0;
  for (const Part& part : parts_) {
    if (!part.change) {
      CopyList(bytes, part.old_lines, ' ', passed, site);
      continue;
    }
    CopyList(bytes, part.old_lines, '-', passed, site);
    PutLarge(std::string_view(held_.get() + at, part.held_end - at));
    at = part.held_end;
  }
}

template <typename Bytes>
void ListDiff::PassList(Bytes& bytes, long lines, long& passed, CallSite site) {
  for (; lines > 0; --lines) {
    std::string_view ahead = bytes.Ahead(site);
    if (ahead.empty()) RaiseListChanged(site);
    for (;;) {
      const std::size_t lf = FindLf(ahead);
      if (lf != std::string_view::npos) {
        bytes.Skip(lf + 1);
        break;
      }
      bytes.Skip(ahead.size());
      ahead = bytes.Ahead(site);
      if (ahead.empty()) break;  // the last line, without its LF
    }
    ++passed;
  }
}

template <typename Bytes>
void ListDiff::CopyList(Bytes& bytes, long lines, char prefix, long& passed,
                        CallSite site) {
  while (lines > 0) {
    std::string_view ahead = bytes.Ahead(site);
    if (ahead.empty()) RaiseListChanged(site);
    if (const std::size_t taken = CopyWholeLines(ahead, lines, prefix, passed);
        taken > 0) {
      bytes.Skip(taken);
      continue;
    }
    // A line that goes on past the bytes ahead, or longer than the block.
    --lines;
    Put(prefix);
    for (;;) {
      const std::size_t lf = FindLf(ahead);
      if (lf != std::string_view::npos) {
        PutLarge(ahead.substr(0, lf + 1));
        bytes.Skip(lf + 1);
        break;
      }
      PutLarge(ahead);
      bytes.Skip(ahead.size());
      ahead = bytes.Ahead(site);
      if (ahead.empty()) {
        Put(kNoNewline);
        break;
      }
    }
    ++passed;
  }
}

std::size_t ListDiff::CopyWholeLines(std::string_view bytes, long& lines,
                                     char prefix, long& passed) {
  std::size_t at = 0;
  while (lines > 0) {
    // Room for the longest line copied and the word a copy may write past
    // its end, which the next line writes over.
    static_assert(kTextBlockSize > kLongLine + 1 + kCopyWord);
    if (kTextBlockSize - text_used_ < kLongLine + 1 + kCopyWord) Flush();
    char* const to = text_.get() + text_used_;
    // The line's LF must lie among the bytes a line shorter than a long one
    // holds.
    const std::size_t size = CopyLine(
        bytes.data() + at, std::min(bytes.size() - at, kLongLine - 1), to + 1);
    if (size == 0) break;
    *to = prefix;
    text_used_ += size + 1;
    at += size;
    --lines;
    ++passed;
  }
  return at;
}

long ListDiff::HoldWritten(std::string_view written, std::string_view end) {
  // The common stretch: one line ended by an LF, which it holds only there.
  const bool end_is_lf = (end.size() == 1 && end[0] == '\n') ||
                         (end.size() == 2 && end[0] == '\r' && end[1] == '\n');
  if (end_is_lf && FindLf(written) == std::string_view::npos) {
    char* const to = HoldLine(written.size(), end);
    if (!written.empty()) std::memcpy(to, written.data(), written.size());
    return 1;
  }
  long lines = 0;
  bool line_begins = true;
  for (std::string_view bytes : {written, end}) {
    while (!bytes.empty()) {
      if (line_begins) {
        Hold("+");
        ++lines;
      }
      const std::size_t lf = bytes.find('\n');
      line_begins = lf != std::string_view::npos;
      const std::size_t taken = line_begins ? lf + 1 : bytes.size();
      Hold(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
    }
  }
  if (!line_begins) Hold(kNoNewline);
  return lines;
}

}  // namespace kweld
