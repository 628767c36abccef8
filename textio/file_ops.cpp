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

// The canonical path of a name that must not be a pattern; raises 64 for a
// wildcard in the last part.
CanonicalName ExactName(OpenFileTable& files, TextView name, CallSite site) {
  CanonicalName canonical = CanonicalPath(files.names(), name, site);
  if (canonical.wildcard) Raise(kBadFileName, site);
  return canonical;
}

// The drive letter of a canonical path, or 0 for a network name.
char DriveOf(TextView path) {
  return path.size() >= 2 && path[1] == ':' ? path[0] : '\0';
}

// The existing plain file a rename moves; raises 53 when it is anything
// else, and the rename code of the condition when it cannot be found.
HostEntry FindRenamed(OpenFileTable& files, TextView canonical, CallSite site) {
  HostEntry entry = FindHostEntry(files.names(), canonical);
  if (entry.condition != FileCondition::kOk) {
    Raise(CodeForRename(entry.condition), site);
  }
  if (entry.status.kind != EntryKind::kRegular) Raise(kFileNotFound, site);
  return entry;
}

// The code of a failed search for files to delete: a device failure keeps
// its own, every other means nothing was found.
ErrorCode CodeForSearch(FileCondition condition) {
  const ErrorCode critical = CodeForCritical(condition);
  return critical != 0 ? critical : kFileNotFound;
}

struct Doomed {
  std::string canonical;
  std::string host_path;
  FileStatus status;
};

// The normal files in the folder of canonical whose 8.3 form matches the
// pattern, its last part, in byte order of their host names.
std::vector<Doomed> SearchPattern(OpenFileTable& files,
                                  const std::string& canonical, CallSite site) {
  const std::size_t cut = canonical.find_last_of("\\/") + 1;
  const std::string folder_path = canonical.substr(0, cut);
  const std::string pattern = canonical.substr(cut);
  const HostEntry folder = FindHostEntry(files.names(), folder_path);
  if (folder.condition != FileCondition::kOk) {
    Raise(CodeForSearch(folder.condition), site);
  }
  std::vector<FolderEntry> entries;
  if (const FileCondition condition =
          files.host().ListFolder(folder.host_path, entries);
      condition != FileCondition::kOk) {
    Raise(CodeForSearch(condition), site);
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              return a.name < b.name;
            });
  std::vector<Doomed> found;
  for (const FolderEntry& entry : entries) {
    if (!MatchesPattern(pattern, entry.name)) continue;  // dot-names too
    Doomed doomed;
    doomed.host_path = folder.host_path;
    if (doomed.host_path.back() != '/') doomed.host_path += '/';
    doomed.host_path += entry.name;
    const FileCondition condition =
        files.host().Status(doomed.host_path, doomed.status);
    if (CodeForCritical(condition) != 0) Raise(CodeForSearch(condition), site);
    if (condition != FileCondition::kOk ||
        doomed.status.kind != EntryKind::kRegular) {
      continue;
    }
    doomed.canonical = folder_path + *ShortForm(entry.name);
    found.push_back(std::move(doomed));
  }
  return found;
}

}  // namespace

void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site) {
  // Files open for output are passed over when the name's last part holds
  // a dot. The run renames before it opens anything, so this never decides.
  const CanonicalName new_path = ExactName(files, new_name, site);
  if (files.FindPath(new_path.path, false, new_path.dot) != nullptr) {
    Raise(kFileAlreadyOpen, site);
  }
  const CanonicalName old_path = ExactName(files, old_name, site);
  if (files.FindPath(old_path.path, false, old_path.dot) != nullptr) {
    Raise(kFileAlreadyOpen, site);
  }
  if (DriveOf(old_path.path) != DriveOf(new_path.path)) {
    Raise(kRenameAcrossDisks, site);
  }

  const HostEntry from = FindRenamed(files, old_path.path, site);
  const HostEntry to = FindHostEntry(files.names(), new_path.path);
  if (to.condition == FileCondition::kOk) {
    Raise(CodeForRename(FileCondition::kAccessDenied), site);  // name taken
  }
  if (to.condition != FileCondition::kFileNotFound) {
    Raise(CodeForRename(to.condition), site);
  }
  if (const FileCondition condition =
          files.host().Rename(from.host_path, to.host_path);
      condition != FileCondition::kOk) {
    Raise(CodeForRename(condition), site);
  }
  files.names().Remember(std::string(new_path.path.view()), to.host_path);
}

void DeleteFile(OpenFileTable& files, TextView name, CallSite site) {
  const CanonicalName path = CanonicalPath(files.names(), name, site);
  const std::string canonical(path.path.view());
  std::vector<Doomed> found;
  if (path.wildcard) {
    found = SearchPattern(files, canonical, site);
  } else if (canonical.back() != '\\' && canonical.back() != '/') {
    HostEntry entry = FindHostEntry(files.names(), canonical);
    if (entry.condition != FileCondition::kOk) {
      Raise(CodeForSearch(entry.condition), site);
    }
    if (entry.status.kind == EntryKind::kRegular) {
      found.push_back({canonical, entry.host_path, entry.status});
    }
  }
  if (found.empty()) Raise(kFileNotFound, site);

  for (const Doomed& doomed : found) {
    if (files.FindPath(doomed.canonical, false, false) != nullptr) {
      Raise(kFileAlreadyOpen, site);
    }
    if ((doomed.status.mode & kOwnerWrite) == 0) {
      Raise(kPathFileAccessError, site);  // read-only
    }
    if (const FileCondition condition = files.host().Remove(doomed.host_path);
        condition != FileCondition::kOk) {
      Raise(CodeForDelete(condition), site);
    }
  }
}

void RestoreFile(OpenFileTable& files, TextView from_name, TextView to_name,
                 CallSite site) {
  const CanonicalName from_path = ExactName(files, from_name, site);
  const CanonicalName to_path = ExactName(files, to_name, site);
  if (DriveOf(from_path.path) != DriveOf(to_path.path)) {
    Raise(kRenameAcrossDisks, site);
  }
  const HostEntry from = FindRenamed(files, from_path.path, site);
  const HostEntry to = FindHostEntry(files.names(), to_path.path);
  if (to.condition == FileCondition::kOk &&
      to.status.kind != EntryKind::kRegular) {
    Raise(CodeForRename(FileCondition::kAccessDenied), site);
  }
  if (to.condition != FileCondition::kOk &&
      to.condition != FileCondition::kFileNotFound) {
    Raise(CodeForRename(to.condition), site);
  }
  if (const FileCondition condition =
          files.host().RenameReplacing(from.host_path, to.host_path);
      condition != FileCondition::kOk) {
    Raise(CodeForRename(condition), site);
  }
  files.names().Remember(std::string(to_path.path.view()), to.host_path);
}

void CopyFileAccess(OpenFileTable& files, TextView from_name, HostHandle to,
                    CallSite site) {
  const CanonicalName from_path = ExactName(files, from_name, site);
  const HostEntry from = FindHostEntry(files.names(), from_path.path);
  if (from.condition != FileCondition::kOk) {
    Raise(CodeForOpenInput(from.condition), site);
  }
  if (const FileCondition condition = files.host().CopyAccess(to, from.status);
      condition != FileCondition::kOk) {
    Raise(CodeForTransfer(condition), site);
  }
}

}  // namespace kweld
