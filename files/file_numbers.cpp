#include "files/file_numbers.h"

#include <cstdint>
#include <string>
#include <utility>

#include "errors/error_codes.h"
#include "files/file_names.h"
#include "files/held_folder.h"
#include "host/failure_codes.h"

namespace kweld {

namespace {

// Permission bits of a file KWELD creates, before the process's umask.
constexpr std::uint32_t kCreateMode = 0666;

// The reader of an open file number; raises 52 for a number without a file
// and wrong_mode for a file open for output.
TextReader& LookupReader(OpenFileTable& files, int number, ErrorCode wrong_mode,
                         CallSite site) {
  if (number < 1 || number > 255) Raise(kBadFileNameOrNumber, site);
  OpenFile* file = files.Find(number);
  if (file == nullptr) Raise(kBadFileNameOrNumber, site);
  if (file->mode != FileMode::kInput) Raise(wrong_mode, site);
  return *file->reader;
}

// Opens the file of entry for writing, creating it first when it does not
// exist (created then says so); raises the open-for-output code of the step
// that fails.
HostHandle OpenForWriting(Host& host, const HostEntry& entry, bool& created,
                          CallSite site) {
  constexpr const char* kOpening = "open for writing";
  HostHandle handle = -1;
  FileCondition condition = FileCondition::kFileNotFound;
  created = false;
  if (entry.condition == FileCondition::kOk &&
      entry.status.kind != EntryKind::kRegular) {
    // Only a plain file takes lines; a folder, link or device is refused.
    Raise(kPathFileAccessError, site,
          {entry.path(), kOpening, 0, "not a plain file"});
  }
  HeldFolder folder(host);
  if (entry.condition == FileCondition::kOk ||
      entry.condition == FileCondition::kFileNotFound) {
    if (const FileCondition opened = folder.Open(entry.folder);
        opened != FileCondition::kOk) {
      RaiseHostFailure(CodeForOpenOutput(OutputStep::kOpen, opened), host,
                       opened, entry.folder, "open the folder", site);
    }
  }
  if (entry.condition == FileCondition::kOk) {
    condition = host.OpenWrite(folder.handle(), entry.name, handle);
    if (condition == FileCondition::kOk) return handle;
    if (condition != FileCondition::kFileNotFound) {
      RaiseHostFailure(CodeForOpenOutput(OutputStep::kOpen, condition), host,
                       condition, entry.path(), kOpening, site);
    }
  } else if (entry.condition != FileCondition::kFileNotFound) {
    Raise(CodeForOpenOutput(OutputStep::kOpen, entry.condition), site,
          {entry.path(), kOpening, entry.error_number, {}});
  }

  // Created under exactly the entry's name: an existing entry of that name,
  // or one the host takes for it, is refused rather than opened.
  condition = host.Create(folder.handle(), entry.name, kCreateMode, handle);
  const char* doing = "create";
  if (condition == FileCondition::kOk) {
    condition = host.Close(handle);
    doing = "close after creating";
  }
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForOpenOutput(OutputStep::kCreate, condition), host,
                     condition, entry.path(), doing, site);
  }
  condition = host.OpenWrite(folder.handle(), entry.name, handle);
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForOpenOutput(OutputStep::kReopen, condition), host,
                     condition, entry.path(), kOpening, site);
  }
  created = true;
  return handle;
}

// The host folder that holds host_path.
std::string FolderOf(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

}  // namespace

void AdoptInput(OpenFileTable& files, TextView name, int number,
                HostHandle handle, const FileStatus& status,
                const std::string& host_path, CallSite site) {
  try {
    CheckOpen(files, name, number, site);
  } catch (const RunError&) {
    files.host().Close(handle);
    throw;
  }
  files.Enter(number, FileIdentity::Of(status), host_path,
              MakeOpenFile<TextReader>(files.host(), handle, site, files.host(),
                                       handle, files.block_size(), host_path,
                                       files.background_io()),
              nullptr, site);
}

void ReadOnPastEnd(OpenFileTable& files, int number, CallSite site) {
  LookupReader(files, number, kBadFileMode, site).ReadOnPastEnd();
}

void OpenInput(OpenFileTable& files, TextView name, int number, CallSite site) {
  const CanonicalName canonical = CheckOpen(files, name, number, site);

  constexpr const char* kOpening = "open for reading";
  const HostEntry entry = FindHostEntry(files.names(), canonical);
  if (entry.condition != FileCondition::kOk) {
    Raise(CodeForOpenInput(entry.condition), site,
          {entry.path(), kOpening, entry.error_number, {}});
  }
  // Only a plain file holds lines; a folder, link or device is refused.
  if (entry.status.kind != EntryKind::kRegular) {
    Raise(kPathFileAccessError, site,
          {entry.path(), kOpening, 0, "not a plain file"});
  }
  CheckNotOpen(files, entry, FileMode::kInput, site);
  HostHandle handle = -1;
  HeldFolder folder(files.host());
  FileCondition condition = folder.Open(entry.folder);
  if (condition == FileCondition::kOk) {
    condition = files.host().OpenRead(folder.handle(), entry.name, handle);
  }
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForOpenInput(condition), files.host(), condition,
                     entry.path(), kOpening, site);
  }

  files.Enter(number, FileIdentity::Of(entry.status), entry.path(),
              MakeOpenFile<TextReader>(files.host(), handle, site, files.host(),
                                       handle, files.block_size(), entry.path(),
                                       files.background_io()),
              nullptr, site);
}

Text ReadLine(OpenFileTable& files, int number, CallSite site) {
  Text line;
  LookupReader(files, number, kInputPastEnd, site).ReadLine(line, site);
  return line;
}

LineEnd ReadLine(OpenFileTable& files, int number, Text& line, CallSite site) {
  return LookupReader(files, number, kInputPastEnd, site).ReadLine(line, site);
}

LineEnd ReadLine(OpenFileTable& files, int number, TextView& line,
                 CallSite site) {
  return LookupReader(files, number, kInputPastEnd, site).ReadLine(line, site);
}

UnchangedLines ReadUnchangedLines(OpenFileTable& files, int number,
                                  const std::array<bool, 256>& kept_first,
                                  std::size_t most, CallSite site) {
  return LookupReader(files, number, kInputPastEnd, site)
      .TakeUnchangedLines(kept_first, most);
}

int AtEnd(OpenFileTable& files, int number, CallSite site) {
  if (number == 0) {
    // Standard input: refused on the console; KWELD never reads it otherwise,
    // so nothing is ever ready on it.
    if (files.host().IsTerminal(0)) Raise(kBadFileNameOrNumber, site);
    return -1;
  }
  return LookupReader(files, number, kBadFileMode, site).AtEnd(site) ? -1 : 0;
}

void FlushFile(OpenFileTable& files, int number, CallSite site) {
  LookupWriter(files, number, site).Flush(site);
}

void OpenOutput(OpenFileTable& files, TextView name, int number,
                CallSite site) {
  const CanonicalName canonical = CheckOpen(files, name, number, site);

  HostEntry entry = FindHostEntry(files.names(), canonical);
  CheckNotOpen(files, entry, FileMode::kOutput, site);
  bool created = false;
  const HostHandle handle = OpenForWriting(files.host(), entry, created, site);
  if (created) {
    // The new file keeps its name for the rest of the run; its identity
    // tells it apart in the table.
    files.names().Remember(canonical, entry);
    if (const FileCondition condition =
            files.host().Status(entry.path(), entry.status);
        condition != FileCondition::kOk) {
      FailureCause cause{entry.path(),
                         "open for writing",
                         ErrorNumberAfter(files.host(), condition),
                         {}};
      files.host().Close(handle);
      Raise(CodeForOpenOutput(OutputStep::kReopen, condition), site,
            std::move(cause));
    }
  }

  files.Enter(
      number, FileIdentity::Of(entry.status), entry.path(), nullptr,
      MakeOpenFile<FileWriter>(files.host(), handle, site, files.host(), handle,
                               files.block_size(), entry.path(),
                               files.writeback_size(), files.background_io()),
      site);
}

FileWriter& LookupWriter(OpenFileTable& files, int number, CallSite site) {
  if (number < 1 || number > 255) Raise(kBadFileNameOrNumber, site);
  OpenFile* file = files.Find(number);
  if (file == nullptr) Raise(kBadFileNameOrNumber, site);
  if (file->mode != FileMode::kOutput) Raise(kBadFileMode, site);
  return *file->writer;
}

void CloseAll(OpenFileTable& files, CallSite site) {
  for (const int number : files.Numbers()) {
    OpenFile* file = files.Find(number);
    if (file == nullptr) continue;
    try {
      if (file->writer) {
        file->writer->Close(site);
      } else {
        file->reader->Close(site);
      }
    } catch (const RunError&) {
      // A file whose handle went is removed; one that failed only to reach
      // its end stays open.
      OpenFile* still = files.Find(number);
      if (still != nullptr && !(still->writer && still->writer->is_open())) {
        files.Remove(number);
      }
      throw;
    }
    const bool written = file->writer != nullptr;
    const std::string folder = FolderOf(file->host_path);
    const HostHandle held = file->folder;
    files.Remove(number);
    // The file's entry in its folder must survive a power loss as well:
    // through the folder's handle where the run holds one.
    if (written) {
      HeldFolder opened(files.host());
      FileCondition condition = FileCondition::kOk;
      if (held < 0) condition = opened.Open(folder);
      if (condition == FileCondition::kOk) {
        condition = files.host().SyncFolder(held >= 0 ? held : opened.handle());
      }
      if (condition != FileCondition::kOk) {
        RaiseHostFailure(CodeForTransfer(condition), files.host(), condition,
                         folder, "flush the folder to disk", site);
      }
    }
  }
}

}  // namespace kweld
