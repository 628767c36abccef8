#include "textio/byte_reader.h"

#include <utility>

#include "host/failure_codes.h"

namespace kweld {

ByteReader::ByteReader(Host& host, HostHandle handle, std::string host_path,
                       std::size_t block_size)
    : host_(host),
      host_path_(std::move(host_path)),
      handle_(handle),
      block_size_(block_size < 1 ? 1 : block_size) {}

void ByteReader::ReadBlock(CallSite site) {
  // A reader that is never read takes no block.
  if (block_.empty()) block_.resize(block_size_);
  std::size_t got = 0;
  const FileCondition condition =
      host_.ReadAt(handle_, read_, block_.data(), block_.size(), got);
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "read", site);
  }
  read_ += got;
  begin_ = 0;
  end_ = got;
  ended_ = got == 0;
}

}  // namespace kweld
