// The program's open files by file number (1..255): each entry owns its
// TextReader or FileWriter from the open until CloseAll or a failed close
// removes it. A writer whose handle a short write released is gone: the
// table drops it the next time it looks at its entry.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "errors/error_codes.h"
#include "files/file_names.h"
#include "values/text.h"

namespace kweld {

class TextReader;
class FileWriter;

// The size of the blocks files are read and written in: one host call per
// block. What is read and written never depends on it.
inline constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// How many bytes a file written takes before the host is asked to start
// writing them to storage, without waiting; the flush at the close still
// makes the file durable.
inline constexpr std::size_t kWritebackSize = std::size_t{4} * 1024 * 1024;

enum class FileMode { kInput, kOutput };

// A host file, told apart from every other by its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  static FileIdentity Of(const FileStatus& status) {
    return {status.device, status.inode};
  }
  bool operator==(const FileIdentity&) const = default;
};

struct OpenFile {
  // Out of line, where the reader and writer types are complete.
  OpenFile();
  ~OpenFile();
  OpenFile(OpenFile&&) noexcept;
  OpenFile& operator=(OpenFile&&) noexcept;

  int number = 0;
  FileMode mode = FileMode::kInput;
  FileIdentity identity;
  std::string host_path;  // the host file it was opened as
  // The open folder that holds it, where the run holds one: its entry is
  // made durable through it.
  HostHandle folder = -1;
  std::unique_ptr<TextReader> reader;  // set for kInput
  std::unique_ptr<FileWriter> writer;  // set for kOutput
};

// Makes the reader or writer T(args...) of a file just opened on handle.
// Raises 7 "Out of memory" when no memory can be had, releasing the handle.
template <typename T, typename... Args>
std::unique_ptr<T> MakeOpenFile(Host& host, HostHandle handle, CallSite site,
                                Args&&... args) {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    host.Close(handle);
    Raise(kOutOfMemory, site);
  }
}

class OpenFileTable;

// The checks an open makes, in order, before it asks the host: the
// number (52), the name (52, 64, 68), a wildcard (64) and the number in use
// (55). Returns the name's canonical form.
CanonicalName CheckOpen(OpenFileTable& files, TextView name, int number,
                        CallSite site);

// The check an open for mode makes once it has found entry: 55 when the file
// is open already (an input open passes over entries open for input).
void CheckNotOpen(OpenFileTable& files, const HostEntry& entry, FileMode mode,
                  CallSite site);

class OpenFileTable {
 public:
  explicit OpenFileTable(HostNames& names);
  ~OpenFileTable();
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  HostNames& names() const { return names_; }
  Host& host() const { return names_.host(); }

  // The entry of number, or nullptr.
  OpenFile* Find(int number);
  // The first entry of the file identity whose mode is not passed over.
  OpenFile* FindFile(const FileIdentity& identity, bool pass_over_input,
                     bool pass_over_output);
  // Enters entry under its number, which must have no entry yet.
  void Insert(OpenFile entry);
  // Enters the reader or writer of a file just opened (the other is null).
  // Raises 7 "Out of memory" when the entry cannot be made; the reader or
  // writer is then destroyed, which releases its handle.
  void Enter(int number, const FileIdentity& identity,
             const std::string& host_path, std::unique_ptr<TextReader> reader,
             std::unique_ptr<FileWriter> writer, CallSite site);
  // Removes the entry of number and destroys its reader or writer, which
  // releases a handle it still holds without a report.
  void Remove(int number);
  // The numbers in use, in ascending order.
  std::vector<int> Numbers();
  bool empty() { return Numbers().empty(); }

  // The block size of the files opened from now on; tests set small ones to
  // put block boundaries anywhere.
  std::size_t block_size() const { return block_size_; }
  void set_block_size(std::size_t size) { block_size_ = size; }
  // The bytes after which a file written starts its write-back (0: never),
  // for the files opened from now on.
  std::size_t writeback_size() const { return writeback_size_; }
  void set_writeback_size(std::size_t size) { writeback_size_ = size; }
  // Whether the files opened from now on read their next block, or write
  // their last one, on a thread of their own while the caller goes on with
  // the lines; off, every host call is made on the caller's thread.
  bool background_io() const { return background_io_; }
  void set_background_io(bool on) { background_io_ = on; }

 private:
  // Drops the entry of number when its writer has released its handle;
  // true when the entry was dropped.
  bool DropReleased(int number);

  HostNames& names_;
  std::size_t block_size_ = kBlockSize;
  std::size_t writeback_size_ = kWritebackSize;
  bool background_io_ = false;
  // Indexed by file number; slot 0 stays empty. The conversion looks its two
  // files up several times per line, so a lookup is one index.
  std::array<std::unique_ptr<OpenFile>, 256> slots_;
  int count_ = 0;
};

}  // namespace kweld
