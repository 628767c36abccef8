/*
 * Mixes bytes into four 64-bit lanes, a 32-byte stripe at a time, with arithmetic that wraps
 * modulo 2^64. Add holds back in pending_ what does not fill a stripe, so cuts between pieces do
 * not show in the result. Value folds the lanes, the size and the held bytes into one number
 * without changing them, so more may be added afterwards.
 */
#include "textio/stream_hash.h"

#include <algorithm>
#include <cstring>

namespace kweld {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

constexpr std::uint64_t RotateLeft(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// One lane's step over the next 8 bytes.
constexpr std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

// memcpy reads the 8 bytes at any alignment, in the host's byte order.
std::uint64_t Word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

void StreamHash::TakeStripe(const unsigned char* stripe) {
  lanes_[0] = Round(lanes_[0], Word(stripe));
  lanes_[1] = Round(lanes_[1], Word(stripe + 8));
  lanes_[2] = Round(lanes_[2], Word(stripe + 16));
  lanes_[3] = Round(lanes_[3], Word(stripe + 24));
}

void StreamHash::Add(const char* data, std::size_t size) {
  // No bytes may come with no buffer at all.
  if (size == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  size_ += size;
  // With 5 bytes held, 40 more give 27 to finish the stripe, and the other 13 are held in turn.
  if (pending_size_ > 0) {
    const std::size_t taken = std::min(size, kStripe - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes, taken);
    pending_size_ += taken;
    bytes += taken;
    size -= taken;
    if (pending_size_ < kStripe) return;
    TakeStripe(pending_);
    pending_size_ = 0;
  }
  for (; size >= kStripe; bytes += kStripe, size -= kStripe) {
    TakeStripe(bytes);
  }
  // Fewer than 32 bytes are left and none are held, so they fit from the start.
  std::memcpy(pending_, bytes, size);
  pending_size_ = size;
}

std::uint64_t StreamHash::Value() const {
  std::uint64_t hash = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) +
                       RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
  hash ^= size_ * kPrime5;
  for (std::size_t i = 0; i < pending_size_; ++i) {
    hash = RotateLeft(hash ^ (pending_[i] * kPrime5), 11) * kPrime1;
  }
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace kweld
