// A fast 64-bit checksum of a byte stream, the same however the stream is
// cut into pieces: what a run keeps of the bytes it reads, to tell later
// whether they are still the file's. Not a cryptographic hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kweld {

class StreamHash {
 public:
  // Takes the next size bytes of the stream.
  void Add(const char* data, std::size_t size);
  // The checksum of every byte taken so far.
  std::uint64_t Value() const;
  // How many bytes were taken.
  std::uint64_t size() const { return size_; }

 private:
  static constexpr std::size_t kStripe = 32;  // four lanes of 8 bytes
  void TakeStripe(const unsigned char* stripe);

  std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6ull, 0xC2B2AE3D27D4EB4Full,
                             0x0ull, 0x61C8864E7A143579ull};
  unsigned char pending_[kStripe] = {};
  std::size_t pending_size_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace kweld
