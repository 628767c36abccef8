// A file's bytes exactly as they lie on disk, read forward in large blocks:
// what a dry run compares with the lines a run writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "host/host.h"

namespace kweld {

class ByteReader {
 public:
  // Opens the host file host_path for reading; raises the open-for-input
  // code of a failure.
  ByteReader(Host& host, std::string host_path, CallSite site);
  ~ByteReader();  // releases the handle; never throws
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The bytes ahead, at least one unless the file has ended; the next block
  // is read when none are left. Raises 70, 75 or a device code.
  std::string_view Ahead(CallSite site) {
    if (begin_ == end_ && !ended_) ReadBlock(site);
    return std::string_view(block_.data() + begin_, end_ - begin_);
  }
  // Passes over count of the bytes Ahead gave.
  void Skip(std::size_t count) {
    begin_ += count;
    offset_ += count;
  }
  // The offset of the next byte in the file.
  std::uint64_t offset() const { return offset_; }

 private:
  // Reads the next block in place of the one used up.
  void ReadBlock(CallSite site);

  Host& host_;
  std::string host_path_;
  HostHandle handle_ = -1;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool ended_ = false;
};

}  // namespace kweld
