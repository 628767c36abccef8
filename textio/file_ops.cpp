#include "textio/file_ops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "errors/error_codes.h"
#include "textio/failure_codes.h"
#include "textio/file_names.h"

namespace kweld {

namespace {

constexpr std::uint32_t kOwnerWrite = 0200;

// Whether a and b, both found, are one and the same entry of one folder.
bool SameEntry(Host& host, const HostEntry& a, const HostEntry& b) {
  if (a.name != b.name) return false;
  // "/." makes the host resolve a folder reached through a link.
  FileStatus folder_a;
  FileStatus folder_b;
  return host.Status(a.folder + "/.", folder_a) == FileCondition::kOk &&
         host.Status(b.folder + "/.", folder_b) == FileCondition::kOk &&
         FileIdentity::Of(folder_a) == FileIdentity::Of(folder_b);
}

bool IsOpen(OpenFileTable& files, const HostEntry& entry,
            bool pass_over_output) {
  return files.FindFile(FileIdentity::Of(entry.status), false,
                        pass_over_output) != nullptr;
}

// The code of a failed search for files to delete: a device failure keeps
// its own, every other means nothing was found.
ErrorCode CodeForSearch(FileCondition condition) {
  const ErrorCode critical = CodeForCritical(condition);
  return critical != kNotCritical ? critical : kFileNotFound;
}

// The plain files in the folder of name whose host names match the
// pattern, its last part, in byte order of their names.
std::vector<HostEntry> SearchPattern(OpenFileTable& files,
                                     const CanonicalName& name, CallSite site) {
  CanonicalName folder_name = name;
  folder_name.parts.back().clear();  // the folder itself
  const HostEntry folder = FindHostEntry(files.names(), folder_name);
  if (folder.condition != FileCondition::kOk) {
    Raise(CodeForSearch(folder.condition), site);
  }
  std::vector<FolderEntry> entries;
  if (const FileCondition condition =
          files.host().ListFolder(folder.path(), entries);
      condition != FileCondition::kOk) {
    Raise(CodeForSearch(condition), site);
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              return a.name < b.name;
            });
  std::vector<HostEntry> found;
  for (const FolderEntry& listed : entries) {
    if (!MatchesPattern(name.parts.back(), listed.name)) continue;
    HostEntry entry;
    entry.folder = folder.path();
    entry.name = listed.name;
    entry.condition = files.host().Status(entry.path(), entry.status);
    if (CodeForCritical(entry.condition) != kNotCritical) {
      Raise(CodeForSearch(entry.condition), site);
    }
    if (entry.condition != FileCondition::kOk ||
        entry.status.kind != EntryKind::kRegular) {
      continue;
    }
    found.push_back(std::move(entry));
  }
  return found;
}

}  // namespace

CanonicalName ExactName(OpenFileTable& files, TextView name, CallSite site) {
  CanonicalName canonical = CanonicalPath(files.names(), name, site);
  if (canonical.wildcard) Raise(kBadFileName, site);
  return canonical;
}

HostEntry FindPlainFile(OpenFileTable& files, const CanonicalName& name,
                        CallSite site) {
  HostEntry entry = FindHostEntry(files.names(), name);
  if (entry.condition != FileCondition::kOk) {
    Raise(CodeForRename(entry.condition), site);
  }
  if (entry.name.empty() || entry.status.kind != EntryKind::kRegular) {
    Raise(kPathFileAccessError, site);
  }
  return entry;
}

namespace {

// The two ends of a rename, checked.
struct RenameEnds {
  CanonicalName new_path;
  HostEntry from;
  HostEntry to;
};

// Every check of a rename from old_name to new_name before the host is
// asked; raises as RenameFile.
RenameEnds CheckRename(OpenFileTable& files, TextView old_name,
                       TextView new_name, CallSite site) {
  // Files open for output are passed over when the name's last part holds
  // a dot. The run renames before it opens anything, so this never decides.
  RenameEnds ends;
  ends.new_path = ExactName(files, new_name, site);
  const CanonicalName old_path = ExactName(files, old_name, site);
  if (old_path.drive != ends.new_path.drive) Raise(kRenameAcrossDisks, site);

  ends.from = FindPlainFile(files, old_path, site);
  if (IsOpen(files, ends.from, old_path.dot)) Raise(kFileAlreadyOpen, site);
  ends.to = FindHostEntry(files.names(), ends.new_path);
  if (ends.to.condition == FileCondition::kOk) {
    // A name that is its own new name is refused before anything changes.
    if (SameEntry(files.host(), ends.from, ends.to)) {
      Raise(kIllegalFunctionCall, site);
    }
    if (IsOpen(files, ends.to, ends.new_path.dot)) {
      Raise(kFileAlreadyOpen, site);
    }
    if (ends.to.name.empty() || ends.to.status.kind != EntryKind::kRegular) {
      Raise(kPathFileAccessError, site);
    }
    Raise(CodeForRename(FileCondition::kNameTaken), site);
  }
  if (ends.to.condition != FileCondition::kFileNotFound) {
    Raise(CodeForRename(ends.to.condition), site);
  }
  return ends;
}

// Deletes as DeleteFile does; a file of identity kept, when given, goes
// whatever its mode.
void DeleteMatching(OpenFileTable& files, TextView name,
                    const FileIdentity* kept, CallSite site) {
  const CanonicalName path = CanonicalPath(files.names(), name, site);
  std::vector<HostEntry> found;
  if (path.wildcard) {
    found = SearchPattern(files, path, site);
  } else {
    HostEntry entry = FindHostEntry(files.names(), path);
    if (entry.condition != FileCondition::kOk) {
      Raise(CodeForSearch(entry.condition), site);
    }
    // A link, folder, device or pipe is there, but KWELD will not delete it.
    if (entry.name.empty() || entry.status.kind != EntryKind::kRegular) {
      Raise(kPathFileAccessError, site);
    }
    found.push_back(std::move(entry));
  }
  if (found.empty()) Raise(kFileNotFound, site);

  for (const HostEntry& doomed : found) {
    if (IsOpen(files, doomed, false)) Raise(kFileAlreadyOpen, site);
    const bool kept_file =
        kept != nullptr && FileIdentity::Of(doomed.status) == *kept;
    if ((doomed.status.mode & kOwnerWrite) == 0 && !kept_file) {
      Raise(kPathFileAccessError, site);  // read-only
    }
    if (const FileCondition condition = files.host().Remove(doomed.path());
        condition != FileCondition::kOk) {
      Raise(CodeForDelete(condition), site);
    }
  }
}

}  // namespace

void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site) {
  const RenameEnds ends = CheckRename(files, old_name, new_name, site);
  if (const FileCondition condition =
          files.host().Rename(ends.from.path(), ends.to.path());
      condition != FileCondition::kOk) {
    Raise(CodeForRename(condition), site);
  }
  files.names().Remember(ends.new_path, ends.to);
}

BackupKind BackUpFile(OpenFileTable& files, TextView old_name,
                      TextView new_name, HostEntry& made, CallSite site) {
  const RenameEnds ends = CheckRename(files, old_name, new_name, site);
  Host& host = files.host();
  BackupKind kind = BackupKind::kSecondName;
  FileCondition condition = host.Link(ends.from.path(), ends.to.path());
  if (condition == FileCondition::kNotSupported) {
    kind = BackupKind::kRenamed;
    condition = host.Rename(ends.from.path(), ends.to.path());
  }
  if (condition != FileCondition::kOk) Raise(CodeForRename(condition), site);
  files.names().Remember(ends.new_path, ends.to);
  made = ends.to;
  return kind;
}

void DeleteOldBackup(OpenFileTable& files, TextView name,
                     const FileIdentity* list, CallSite site) {
  DeleteMatching(files, name, list, site);
}

void DeleteFile(OpenFileTable& files, TextView name, CallSite site) {
  DeleteMatching(files, name, nullptr, site);
}

void RestoreFile(OpenFileTable& files, TextView from_name, TextView to_name,
                 CallSite site) {
  const CanonicalName from_path = ExactName(files, from_name, site);
  const CanonicalName to_path = ExactName(files, to_name, site);
  if (from_path.drive != to_path.drive) Raise(kRenameAcrossDisks, site);
  const HostEntry from = FindPlainFile(files, from_path, site);
  const HostEntry to = FindHostEntry(files.names(), to_path);
  if (to.condition == FileCondition::kOk &&
      (to.name.empty() || to.status.kind != EntryKind::kRegular)) {
    Raise(kPathFileAccessError, site);
  }
  if (to.condition != FileCondition::kOk &&
      to.condition != FileCondition::kFileNotFound) {
    Raise(CodeForRename(to.condition), site);
  }
  if (const FileCondition condition =
          files.host().RenameReplacing(from.path(), to.path());
      condition != FileCondition::kOk) {
    Raise(CodeForRename(condition), site);
  }
  files.names().Remember(to_path, to);
}

void CopyFileAccess(OpenFileTable& files, TextView from_name, HostHandle to,
                    CallSite site) {
  const CanonicalName from_path = ExactName(files, from_name, site);
  const HostEntry from = FindHostEntry(files.names(), from_path);
  if (from.condition != FileCondition::kOk) {
    Raise(CodeForOpenInput(from.condition), site);
  }
  // A link's bits and owner are never copied.
  if (from.name.empty() || from.status.kind != EntryKind::kRegular) {
    Raise(kPathFileAccessError, site);
  }
  if (const FileCondition condition = files.host().CopyAccess(to, from.status);
      condition != FileCondition::kOk) {
    Raise(CodeForTransfer(condition), site);
  }
}

}  // namespace kweld
