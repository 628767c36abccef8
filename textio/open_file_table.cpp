/*
 * Holds the open files by number: Insert takes an entry over, Find and FindPath lend pointers into
 * the table, and Remove destroys the entry, so such a pointer must not be used after it.
 */
#include "textio/open_file_table.h"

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

OpenFile* OpenFileTable::Find(int number) {
  const auto found = files_.find(number);
  return found == files_.end() ? nullptr : &found->second;
}

OpenFile* OpenFileTable::FindPath(TextView canonical_path, bool pass_over_input,
                                  bool pass_over_output) {
  for (auto& [number, file] : files_) {
    if (file.mode == FileMode::kInput && pass_over_input) continue;
    if (file.mode == FileMode::kOutput && pass_over_output) continue;
    if (file.canonical_path.view() == canonical_path) return &file;
  }
  return nullptr;
}

void OpenFileTable::Insert(OpenFile entry) {
  // Copied out before entry is handed over. emplace leaves an entry already under this number in
  // place, and the new one is dropped.
  const int number = entry.number;
  files_.emplace(number, std::move(entry));
}

void OpenFileTable::Remove(int number) { files_.erase(number); }

// A copy, so a caller can Remove entries while going through the numbers.
std::vector<int> OpenFileTable::Numbers() const {
  std::vector<int> numbers;
  numbers.reserve(files_.size());
  for (const auto& [number, file] : files_) numbers.push_back(number);
  return numbers;
}

}  // namespace kweld
