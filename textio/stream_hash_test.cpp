/*
 * Checks that the checksum depends on the bytes and their number but not on how Add receives them.
 */
#include "textio/stream_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace kweld {
namespace {

std::uint64_t HashInPieces(const std::string& bytes, std::size_t piece) {
  StreamHash hash;
  // piece must not be 0 for a non-empty string, or at never moves on; the last piece may be
  // shorter.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return hash.Value();
}

TEST(StreamHashTest, IsTheSameHoweverTheStreamIsCut) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 % 251);
  const std::uint64_t whole = HashInPieces(bytes, bytes.size());
  // The sizes lie below, at and above the 32-byte stripe.
  for (const std::size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    EXPECT_EQ(HashInPieces(bytes, piece), whole) << "pieces of " << piece;
  }
  // An empty piece, even one with no buffer (a read that got nothing).
  StreamHash hash;
  // Leaves 5 bytes pending when the empty piece comes.
  hash.Add(bytes.data(), 5);
  hash.Add(nullptr, 0);
  hash.Add(bytes.data() + 5, bytes.size() - 5);
  EXPECT_EQ(hash.Value(), whole);
}

TEST(StreamHashTest, TellsApartOneChangedByteALongerStreamAndAnother) {
  std::string bytes(4096, 'x');
  const std::uint64_t first = HashInPieces(bytes, 100);
  for (const std::size_t at : {0u, 31u, 32u, 4000u, 4095u}) {
    std::string changed = bytes;
    changed[at] = 'y';
    EXPECT_NE(HashInPieces(changed, 100), first) << "byte " << at;
  }
  EXPECT_NE(HashInPieces(bytes + '\0', 100), first);
  EXPECT_NE(HashInPieces(bytes.substr(1), 100), first);
  // The zero byte leaves the xor unchanged, but the size and one extra round still differ.
  EXPECT_NE(HashInPieces("", 1), HashInPieces(std::string(1, '\0'), 1));
}

}  // namespace
}  // namespace kweld
