// A file's bytes exactly as they lie on disk, read forward in large blocks:
// what a dry run compares with the lines a run writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/run_error.h"
#include "host/host.h"

namespace kweld {

class ByteReader {
 public:
  // Reads the file open as handle from its start, at positions of its own
  // (the handle's position stays as it is), block_size bytes at a time; the
  // handle must outlive the reader. host_path names the file in a cause
  // line.
  ByteReader(Host& host, HostHandle handle, std::string host_path,
             std::size_t block_size = kDefaultBlock);
  static constexpr std::size_t kDefaultBlock = std::size_t{64} * 1024;
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The bytes ahead, at least one unless the file has ended; the next block
  // is read when none are left. Raises 70, 75 or a device code.
  std::string_view Ahead(CallSite site) {
    if (begin_ == end_ && !ended_) ReadBlock(site);
    return std::string_view(block_.data() + begin_, end_ - begin_);
  }
  // Tells that the file's bytes from offset from to offset to are all NUL,
  // as another reader found them: the last few such runs are not read
  // again.
  void KnowNuls(std::uint64_t from, std::uint64_t to);
  // Passes over count of the bytes Ahead gave.
  void Skip(std::size_t count) {
    begin_ += count;
    offset_ += count;
  }
  // The offset of the next byte in the file.
  std::uint64_t offset() const { return offset_; }
  // Goes on from offset, forward or back: within the block held, without
  // reading it again.
  void Seek(std::uint64_t offset) {
    const std::uint64_t block_start = offset_ - begin_;
    if (offset >= block_start && offset - block_start <= end_) {
      begin_ = static_cast<std::size_t>(offset - block_start);
    } else {
      begin_ = 0;
      end_ = 0;
      read_ = offset;
      ended_ = false;
    }
    offset_ = offset;
  }

 private:
  // Reads the next block in place of the one used up.
  void ReadBlock(CallSite site);

  Host& host_;
  std::string host_path_;
  HostHandle handle_ = -1;
  // The runs of NULs known, [first, second), the latest at nul_next_ - 1.
  static constexpr int kNulRuns = 4;
  std::pair<std::uint64_t, std::uint64_t> nul_runs_[kNulRuns] = {};
  int nul_next_ = 0;
  std::size_t nuls_held_ = 0;  // the block's first bytes known to be NUL
  std::size_t block_size_;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t read_ = 0;  // the bytes read from the file so far
  bool ended_ = false;
};

}  // namespace kweld
