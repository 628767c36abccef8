/*
 * Fills the reader's one block, from the host or, inside a known run of NULs, from memory. Ahead
 * asks for a fill once the block is used up; both ways leave read_ just past the block, where the
 * next fill starts. A run told later does not change the block already held.
 */
#include "textio/byte_reader.h"

#include <algorithm>
#include <utility>

#include "host/failure_codes.h"

namespace kweld {

ByteReader::ByteReader(Host& host, HostHandle handle, std::string host_path,
                       std::size_t block_size)
    : host_(host),
      host_path_(std::move(host_path)),
      handle_(handle),
      block_size_(block_size < 1 ? 1 : block_size) {}

void ByteReader::KnowNuls(std::uint64_t from, std::uint64_t to) {
  // An empty run would push a useful one out of the ring.
  if (from >= to) return;
  nul_runs_[nul_next_] = {from, to};
  nul_next_ = (nul_next_ + 1) % kNulRuns;
}

void ByteReader::ReadBlock(CallSite site) {
  // A reader that is never read takes no block.
  if (block_.empty()) block_.resize(block_size_);
  for (const auto& [from, to] : nul_runs_) {
    if (read_ >= from && read_ < to) {
      // NULs as they lie there, without a read.
      const std::size_t got = static_cast<std::size_t>(
          std::min<std::uint64_t>(block_.size(), to - read_));
      if (got > nuls_held_) {
        std::fill_n(block_.begin(), got, '\0');
        nuls_held_ = got;
      }
      read_ += got;
      begin_ = 0;
      end_ = got;
      return;
    }
  }
  // A read stops where a known run begins.
  std::size_t size = block_.size();
  // With 16-byte blocks, read_ at 16 and a run from 20 to 60, this read takes 4 bytes and the next
  // fill gives 16 NULs.
  for (const auto& [from, to] : nul_runs_) {
    if (from > read_ && from < to && from - read_ < size) {
      size = static_cast<std::size_t>(from - read_);
    }
  }
  std::size_t got = 0;
  const FileCondition condition =
      host_.ReadAt(handle_, read_, block_.data(), size, got);
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "read", site);
  }
  read_ += got;
  begin_ = 0;
  end_ = got;
  ended_ = got == 0;
  // The read wrote over the block, so the next NUL fill must clear it again.
  nuls_held_ = 0;
}

}  // namespace kweld
