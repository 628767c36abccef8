#include "textio/mark_tail.h"

#include <algorithm>
#include <cstdio>

namespace kweld {

namespace {

// A SAUCE record: its last 128 bytes begin with the id, and its comment
// count (at offset 104) gives the 64-byte comment lines of the block before
// it, which begins "COMNT".
constexpr std::size_t kRecordSize = 128;
constexpr TextView kRecordId = "SAUCE00";
constexpr std::size_t kCommentCountAt = 104;
constexpr TextView kCommentId = "COMNT";
constexpr std::size_t kCommentLine = 64;
constexpr std::size_t kLongestRecord =
    kRecordSize + kCommentId.size() + 255 * kCommentLine;

bool IsPadding(unsigned char byte) {
  return byte == 0x1A || byte == 0x00 || byte == '\r' || byte == '\n';
}

std::string Hex(std::uint64_t value, const char* format) {
  char text[24];
  std::snprintf(text, sizeof text, format,
                static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

void MarkTail::Add(TextView piece) {
  if (first_other_ < 0) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(piece[i]);
      if (!IsPadding(byte)) {
        first_other_ = static_cast<std::int64_t>(next_ + i);
        lost_byte_ = byte;
        lines_before_lost_ = lines_;
        break;
      }
      // A CR ends a line, and so does an LF that no CR came right before.
      if (byte == '\r' || (byte == '\n' && !after_cr_)) ++lines_;
      after_cr_ = byte == '\r';
    }
  }
  next_ += piece.size();
  size_ += piece.size();
  if (piece.size() >= kLongestRecord) {
    last_.assign(piece.substr(piece.size() - kLongestRecord));
  } else {
    last_.append(piece);
    if (last_.size() > kLongestRecord) {
      last_.erase(0, last_.size() - kLongestRecord);
    }
  }
}

bool MarkTail::Decided() const {
  return first_other_ >= 0 &&
         next_ - static_cast<std::uint64_t>(first_other_) > kLongestRecord;
}

std::int64_t MarkTail::FirstLost() const {
  if (first_other_ < 0) return -1;
  if (last_.size() < kRecordSize) return first_other_;
  std::size_t kept = kRecordSize;
  const TextView record = TextView(last_).substr(last_.size() - kRecordSize);
  if (record.substr(0, kRecordId.size()) != kRecordId) return first_other_;
  const std::size_t comments =
      static_cast<unsigned char>(record[kCommentCountAt]);
  const std::size_t block = kCommentId.size() + comments * kCommentLine;
  if (comments > 0 && last_.size() >= kRecordSize + block &&
      TextView(last_).substr(last_.size() - kRecordSize - block,
                             kCommentId.size()) == kCommentId) {
    kept += block;
  }
  // The record is the tail's end; the mark itself is never part of it.
  const std::uint64_t kept_from = next_ - std::min<std::uint64_t>(kept, size_);
  return static_cast<std::uint64_t>(first_other_) < kept_from ? first_other_
                                                              : -1;
}

std::string LostTailReason(const MarkTail& tail, std::uint64_t mark_offset) {
  return "refused: byte " + Hex(tail.lost_byte(), "%02llXh") + " at offset " +
         std::to_string(tail.FirstLost()) +
         ", after the 1Ah end mark at offset " + std::to_string(mark_offset) +
         ", would be lost";
}

}  // namespace kweld
