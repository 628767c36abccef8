// What follows the first end-of-file mark (1Ah) of a list, which no run
// reads: as it lies, the tail is padding (1Ah, NUL, CR, LF), or ends in the
// record an ANSI drawing program appends (SAUCE), or holds text a run would
// lose.
#pragma once

#include <cstdint>
#include <string>

#include "values/text.h"

namespace kweld {

class MarkTail {
 public:
  // The tail starts with the mark at offset mark_offset of the file.
  explicit MarkTail(std::uint64_t mark_offset) : next_(mark_offset) {}

  // The next bytes of the tail, in file order.
  void Add(TextView piece);
  // Whether more bytes can no longer make the tail acceptable.
  bool Decided() const;
  // The offset of the first byte a run would lose (neither padding nor part
  // of a closing SAUCE record), or -1 for a tail a run may drop. Asked once
  // the whole tail has been added.
  std::int64_t FirstLost() const;
  // The byte at FirstLost, and how many line ends lie between the mark and
  // it.
  unsigned char lost_byte() const { return lost_byte_; }
  long lines_before_lost() const { return lines_before_lost_; }
  // The whole tail's size.
  std::uint64_t size() const { return size_; }

 private:
  std::uint64_t next_;  // the offset of the next byte added
  std::uint64_t size_ = 0;
  std::int64_t first_other_ = -1;
  unsigned char lost_byte_ = 0;
  long lines_ = 0;  // line ends seen before the first other byte
  long lines_before_lost_ = 0;
  bool after_cr_ = false;
  std::string last_;  // the tail's last bytes, as many as a record takes
};

// "refused: ..." for the byte of a tail that a run would lose, after the
// mark at mark_offset.
std::string LostTailReason(const MarkTail& tail, std::uint64_t mark_offset);

}  // namespace kweld
