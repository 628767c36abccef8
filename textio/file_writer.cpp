#include "textio/file_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "errors/error_codes.h"
#include "host/failure_codes.h"
#include "textio/byte_scan.h"

namespace kweld {

namespace {

// A file has no line width; the blank-run rule takes it as 255.
constexpr int kFileLineWidth = 255;

constexpr std::array<char, kFileLineWidth> kBlanks = [] {
  std::array<char, kFileLineWidth> blanks{};
  blanks.fill(' ');
  return blanks;
}();

}  // namespace

FileWriter::FileWriter(Host& host, HostHandle handle, std::size_t block_size,
                       std::string host_path, std::size_t writeback_size,
                       bool background)
    : host_(host),
      handle_(handle),
      host_path_(std::move(host_path)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      writeback_size_(writeback_size),
      block_(new char[block_size_]) {
  if (background) {
    spare_.reset(new char[block_size_]);
    worker_ = std::make_unique<BlockWorker>();
  }
}

FileWriter::~FileWriter() {
  // The worker's block is written before the handle goes.
  worker_.reset();
  Release();
}

void FileWriter::Release() {
  if (!open_) return;
  open_ = false;
  host_.Close(handle_);
}

void FileWriter::Transfer(const char* bytes, std::size_t size) {
  std::size_t written = 0;
  FileCondition condition = host_.Write(handle_, bytes, size, written);
  if (condition != FileCondition::kOk) {
    failure_ = {condition, false, ErrorNumberAfter(host_, condition)};
    return;
  }
  written_ += size;
  // Starts the write-back of what has been written once writeback_size
  // bytes of it wait for one.
  if (writeback_size_ == 0 || written_ - writeback_from_ < writeback_size_) {
    return;
  }
  const std::uint64_t from = writeback_from_;
  writeback_from_ = written_;
  condition = host_.StartWriteback(handle_, from, written_ - from);
  if (condition != FileCondition::kOk) {
    failure_ = {condition, true, ErrorNumberAfter(host_, condition)};
  }
}

void FileWriter::RaiseNoted(CallSite site) {
  if (failure_.condition == FileCondition::kOk) return;
  const Failure failure = std::exchange(failure_, Failure{});
  FailureCause cause{host_path_,
                     failure.written ? "write back" : "write",
                     failure.error_number,
                     {}};
  if (failure.condition == FileCondition::kShortWrite && !failure.written) {
    // The file keeps what the disk took and is written no further.
    Release();
    Raise(kDiskFull, site, std::move(cause));
  }
  Raise(CodeForTransfer(failure.condition), site, std::move(cause));
}

void FileWriter::AwaitWorker(CallSite site) {
  if (!worker_) return;
  worker_->Finish();
  RaiseNoted(site);
  if (spare_fill_ > 0) {
    // Written again before any byte after it, as a write on this thread
    // that failed is tried again by the next write-back.
    Transfer(spare_.get(), spare_fill_);
    if (failure_.condition == FileCondition::kOk || failure_.written) {
      spare_fill_ = 0;
    }
    RaiseNoted(site);
  }
}

void FileWriter::WriteOut(const char* bytes, std::size_t size, CallSite site) {
  AwaitWorker(site);
  Transfer(bytes, size);
  RaiseNoted(site);
}

void FileWriter::WriteBack(CallSite site) {
  if (empty_first_) {
    // The file position is still 0: cutting there drops the old contents.
    // Nothing has been written yet, so the worker has nothing in hand.
    empty_first_ = false;
    const FileCondition condition = host_.CutHere(handle_);
    if (condition != FileCondition::kOk) {
      RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                       "empty", site);
    }
  }
  if (fill_ == 0) return;
  if (!worker_) {
    Transfer(block_.get(), fill_);
    // A block whose write failed stays, to be written by the next try.
    if (failure_.condition == FileCondition::kOk || failure_.written) fill_ = 0;
    RaiseNoted(site);
    return;
  }
  AwaitWorker(site);
  std::swap(block_, spare_);
  const std::size_t size = std::exchange(fill_, 0);
  worker_->Post([this, size] {
    Transfer(spare_.get(), size);
    if (failure_.condition != FileCondition::kOk && !failure_.written) {
      spare_fill_ = size;
    }
  });
}

void FileWriter::Append(const char* bytes, std::size_t size, CallSite site) {
  // The column counts the bytes of 20h and above since the last CR. Eight
  // bytes none of which lies below 20h simply add eight.
  const auto step = [](unsigned column, char byte) {
    const unsigned char code = static_cast<unsigned char>(byte);
    return code == '\r' ? 0 : column + (code >= 0x20 ? 1 : 0);
  };
  unsigned column = column_;
  std::size_t i = 0;
  for (; size - i >= 8; i += 8) {
    if (!HasByteBelow20(bytes + i)) {
      column += 8;
      continue;
    }
    for (std::size_t j = i; j < i + 8; ++j) column = step(column, bytes[j]);
  }
  for (; i < size; ++i) column = step(column, bytes[i]);
  column_ = static_cast<std::uint8_t>(column);
  Put(bytes, size, site);
}

void FileWriter::Put(const char* bytes, std::size_t size, CallSite site) {
  while (size > 0) {
    if (fill_ == block_size_) {
      WriteBack(site);
      if (size >= block_size_) {
        WriteOut(bytes, size, site);
        return;
      }
    }
    const std::size_t taken = std::min(size, block_size_ - fill_);
    std::memcpy(block_.get() + fill_, bytes, taken);
    fill_ += taken;
    bytes += taken;
    size -= taken;
  }
}

void FileWriter::WriteLines(TextView lines, CallSite site) {
  Put(lines.data(), lines.size(), site);
  column_ = 0;
}

void FileWriter::WriteText(TextView text, CallSite site) {
  Append(text.data(), text.size(), site);
}

void FileWriter::WriteSpaces(int count, CallSite site) {
  const BlankRun run = PlanBlankRun(column_, count, kFileLineWidth);
  if (run.end_line) EndLine(site);
  Append(kBlanks.data(), run.blanks, site);
}

void FileWriter::EndLine(CallSite site) { EndLine(LineEnd::kCrLf, site); }

void FileWriter::EndLine(LineEnd end, CallSite site) {
  const TextView bytes = LineEndBytes(end);
  // The common case, room for the line end, without the general path.
  if (block_size_ - fill_ >= bytes.size()) {
    std::memcpy(block_.get() + fill_, bytes.data(), bytes.size());
    fill_ += bytes.size();
  } else {
    Append(bytes.data(), bytes.size(), site);
  }
  column_ = 0;
}

void FileWriter::Close(CallSite site) {
  if (!open_) return;
  try {
    WriteBack(site);
    AwaitWorker(site);
  } catch (const RunError&) {
    Release();
    throw;
  }
  if (const FileCondition condition = host_.SeekEnd(handle_);
      condition != FileCondition::kOk) {
    RaiseHostFailure(kBadRecordNumber, host_, condition, host_path_,
                     "seek to the end", site);
  }
  // The list must survive a power loss right after the run reports success.
  if (const FileCondition condition = host_.Sync(handle_);
      condition != FileCondition::kOk) {
    FailureCause cause{
        host_path_, "flush to disk", ErrorNumberAfter(host_, condition), {}};
    Release();
    Raise(CodeForTransfer(condition), site, std::move(cause));
  }
  open_ = false;
  if (const FileCondition condition = host_.Close(handle_);
      condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "close", site);
  }
}

void FileWriter::Flush(CallSite site) {
  WriteBack(site);
  AwaitWorker(site);
  if (const FileCondition condition = host_.Sync(handle_);
      condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host_, condition, host_path_,
                     "flush to disk", site);
  }
}

}  // namespace kweld
