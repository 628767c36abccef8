/*
 * Keeps the open files in slots indexed by file number and answers whether a number or a host file
 * is in use. An open runs CheckOpen on the number and name, then CheckNotOpen on the entry the
 * host found, and Enter or Insert fills the slot. Lookups go through Find, which first drops an
 * entry whose writer has lost its handle, so even a lookup can change the table.
 */
#include "files/open_file_table.h"

#include "textio/file_writer.h"
#include "textio/line_reader.h"

namespace kweld {

OpenFile::OpenFile() = default;
OpenFile::~OpenFile() = default;
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;

OpenFileTable::OpenFileTable(HostNames& names) : names_(names) {}

// The entries' readers and writers release their handles without throwing.
OpenFileTable::~OpenFileTable() = default;

CanonicalName CheckOpen(OpenFileTable& files, TextView name, int number,
                        CallSite site) {
  // Number 0 passes here and is refused only after the name checks, so number 0 with a wildcard
  // name raises 64, not 52.
  if (number < 0 || number > 255) Raise(kBadFileNameOrNumber, site);
  if (name.empty()) Raise(kBadFileNameOrNumber, site);
  CanonicalName canonical = CanonicalPath(files.names(), name, site);
  if (canonical.wildcard) {
    Raise(kBadFileName, site,
          {std::string(name), {}, 0, "wildcard in the name"});
  }
  if (number == 0) Raise(kBadFileNameOrNumber, site);
  if (files.Find(number) != nullptr) Raise(kFileAlreadyOpen, site);
  return canonical;
}

void CheckNotOpen(OpenFileTable& files, const HostEntry& entry, FileMode mode,
                  CallSite site) {
  if (entry.condition != FileCondition::kOk) return;  // nothing to be open
  // Files are compared by device and inode, so a second name of an open file is caught too. An
  // open for output passes over nothing: one reader of the file is enough to refuse it.
  if (files.FindFile(FileIdentity::Of(entry.status),
                     /*pass_over_input=*/mode == FileMode::kInput,
                     /*pass_over_output=*/false) != nullptr) {
    Raise(kFileAlreadyOpen, site,
          {entry.path(), {}, 0, "the file is open already"});
  }
}

bool OpenFileTable::DropReleased(int number) {
  // The index is not checked here; callers must pass 1 to 255. An entry without a writer is never
  // dropped.
  const OpenFile* file = slots_[number].get();
  if (file == nullptr || !file->writer || file->writer->is_open()) {
    return false;
  }
  Remove(number);
  return true;
}

OpenFile* OpenFileTable::Find(int number) {
  if (number < 1 || number > 255 || DropReleased(number)) return nullptr;
  return slots_[number].get();
}

OpenFile* OpenFileTable::FindFile(const FileIdentity& identity,
                                  bool pass_over_input, bool pass_over_output) {
  for (int number = 1; number <= 255; ++number) {
    OpenFile* file = Find(number);
    if (file == nullptr) continue;
    if (file->mode == FileMode::kInput && pass_over_input) continue;
    if (file->mode == FileMode::kOutput && pass_over_output) continue;
    if (file->identity == identity) return file;
  }
  return nullptr;
}

void OpenFileTable::Insert(OpenFile entry) {
  // Memory is taken before the slot or the count is touched, so a failed allocation leaves the
  // table as it was.
  std::unique_ptr<OpenFile> file = std::make_unique<OpenFile>(std::move(entry));
  std::unique_ptr<OpenFile>& slot = slots_[file->number];
  if (!slot) ++count_;
  slot = std::move(file);
}

void OpenFileTable::Enter(int number, const FileIdentity& identity,
                          const std::string& host_path,
                          std::unique_ptr<TextReader> reader,
                          std::unique_ptr<FileWriter> writer, CallSite site) {
  try {
    OpenFile file;
    file.number = number;
    file.mode = reader ? FileMode::kInput : FileMode::kOutput;
    file.identity = identity;
    file.host_path = host_path;
    file.reader = std::move(reader);
    file.writer = std::move(writer);
    Insert(std::move(file));
  } catch (const std::bad_alloc&) {
    Raise(kOutOfMemory, site);  // the reader or writer released its handle
  }
}

void OpenFileTable::Remove(int number) {
  if (number < 1 || number > 255 || !slots_[number]) return;
  slots_[number].reset();
  --count_;
}

std::vector<int> OpenFileTable::Numbers() {
  std::vector<int> numbers;
  // The count may still include entries Find is about to drop, so it is an upper bound.
  numbers.reserve(count_);
  for (int number = 1; number <= 255; ++number) {
    if (Find(number) != nullptr) numbers.push_back(number);
  }
  return numbers;
}

}  // namespace kweld
