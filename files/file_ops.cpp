#include "files/file_ops.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/error_codes.h"
#include "files/file_names.h"
#include "files/held_folder.h"
#include "host/failure_codes.h"

namespace kweld {

namespace {

constexpr std::uint32_t kOwnerWrite = 0200;

// A failure found at entry while doing, with the errno of its lookup.
[[noreturn]] void RaiseAt(ErrorCode code, const HostEntry& entry,
                          std::string doing, CallSite site) {
  Raise(code, site, {entry.path(), std::move(doing), entry.error_number, {}});
}

// A failure KWELD finds at entry while doing, for reason.
[[noreturn]] void RaiseFound(ErrorCode code, const HostEntry& entry,
                             std::string doing, const char* reason,
                             CallSite site) {
  Raise(code, site, {entry.path(), std::move(doing), 0, reason});
}

// FindPlainFile, doing naming the step in the cause of a failure.
HostEntry FindPlainFileFor(OpenFileTable& files, const CanonicalName& name,
                           const std::string& doing, CallSite site) {
  HostEntry entry = FindHostEntry(files.names(), name);
  if (entry.condition != FileCondition::kOk) {
    RaiseAt(CodeForRename(entry.condition), entry, doing, site);
  }
  if (entry.name.empty() || entry.status.kind != EntryKind::kRegular) {
    RaiseFound(kPathFileAccessError, entry, doing, "not a plain file", site);
  }
  return entry;
}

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
  if (critical != kNotCritical) return critical;
  return condition == FileCondition::kTooManyFiles ? kTooManyFiles
                                                   : kFileNotFound;
}

// The plain files in the folder of name whose host names match the
// pattern, its last part, in byte order of their names.
std::vector<HostEntry> SearchPattern(OpenFileTable& files,
                                     const CanonicalName& name, CallSite site) {
  CanonicalName folder_name = name;
  folder_name.parts.back().clear();  // the folder itself
  const HostEntry folder = FindHostEntry(files.names(), folder_name);
  if (folder.condition != FileCondition::kOk) {
    RaiseAt(CodeForSearch(folder.condition), folder, "delete", site);
  }
  std::vector<FolderEntry> entries;
  if (const FileCondition condition =
          files.host().ListFolder(folder.path(), entries);
      condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForSearch(condition), files.host(), condition,
                     folder.path(), "list the folder", site);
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
      RaiseHostFailure(CodeForSearch(entry.condition), files.host(),
                       entry.condition, entry.path(), "delete", site);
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
  if (canonical.wildcard) {
    Raise(kBadFileName, site,
          {std::string(name), {}, 0, "wildcard in the name"});
  }
  return canonical;
}

HostEntry FindPlainFile(OpenFileTable& files, const CanonicalName& name,
                        CallSite site) {
  return FindPlainFileFor(files, name, {}, site);
}

std::string StreamsOnFile::Named() const {
  if (output && error) return "standard output and standard error";
  return output ? "standard output" : "standard error";
}

namespace {

// The file standard stream fd writes to, where it is a plain file.
std::optional<FileIdentity> StreamFile(Host& host, int fd) {
  FileStatus status;
  if (host.StandardStreamStatus(fd, status) != FileCondition::kOk ||
      status.kind != EntryKind::kRegular) {
    return std::nullopt;
  }
  return FileIdentity::Of(status);
}

}  // namespace

StreamsOnFile StandardStreamsOn(Host& host, const FileIdentity& file) {
  return {StreamFile(host, 1) == file, StreamFile(host, 2) == file};
}

StreamsOnFile StandardStreamsOn(OpenFileTable& files, TextView name) {
  Host& host = files.host();
  const std::optional<FileIdentity> output = StreamFile(host, 1);
  const std::optional<FileIdentity> error = StreamFile(host, 2);
  // Looked up only when a stream writes to a file at all.
  if (!output && !error) return {};
  HostEntry entry;
  try {
    entry = FindHostEntry(files.names(), ExactName(files, name));
  } catch (const RunError&) {
    return {};  // a name the run refuses, and tells why, when it comes to it
  }
  if (entry.condition != FileCondition::kOk ||
      entry.status.kind != EntryKind::kRegular) {
    return {};
  }
  const FileIdentity list = FileIdentity::Of(entry.status);
  return {output == list, error == list};
}

namespace {

// The two ends of a rename, checked.
struct RenameEnds {
  CanonicalName new_path;
  HostEntry from;
  HostEntry to;
  std::string doing;  // the rename, as a cause names it
};

// Every check of a rename from old_name to new_name before the host is
// asked; raises as RenameFile. verb begins what a cause calls the rename,
// followed by the new name's host path where its folder is found, else the
// name as given.
RenameEnds CheckRename(OpenFileTable& files, TextView old_name,
                       TextView new_name, std::string_view verb,
                       CallSite site) {
  // Files open for output are passed over when the name's last part holds
  // a dot. The run renames before it opens anything, so this never decides.
  RenameEnds ends;
  ends.new_path = ExactName(files, new_name, site);
  const CanonicalName old_path = ExactName(files, old_name, site);
  if (old_path.drive != ends.new_path.drive) {
    Raise(kRenameAcrossDisks, site,
          {std::string(old_name), std::string(verb) + std::string(new_name), 0,
           "the names lie on two drives"});
  }

  // The new name is looked up first, to be named in a cause.
  ends.to = FindHostEntry(files.names(), ends.new_path);
  const bool placed = ends.to.condition == FileCondition::kOk ||
                      ends.to.condition == FileCondition::kFileNotFound;
  ends.doing =
      std::string(verb) + (placed ? ends.to.path() : std::string(new_name));
  ends.from = FindPlainFileFor(files, old_path, ends.doing, site);
  if (IsOpen(files, ends.from, old_path.dot)) {
    RaiseFound(kFileAlreadyOpen, ends.from, ends.doing, "the file is open",
               site);
  }
  if (ends.to.condition == FileCondition::kOk) {
    // A name that is its own new name is refused before anything changes.
    if (SameEntry(files.host(), ends.from, ends.to)) {
      RaiseFound(kIllegalFunctionCall, ends.from, ends.doing,
                 "the name is its own new name", site);
    }
    if (IsOpen(files, ends.to, ends.new_path.dot)) {
      RaiseFound(kFileAlreadyOpen, ends.to, "replace", "the file is open",
                 site);
    }
    if (ends.to.name.empty() || ends.to.status.kind != EntryKind::kRegular) {
      RaiseFound(kPathFileAccessError, ends.to, "replace", "not a plain file",
                 site);
    }
    Raise(CodeForRename(FileCondition::kNameTaken), site,
          {ends.from.path(),
           ends.doing,
           ErrorNumberOf(FileCondition::kNameTaken),
           {}});
  }
  if (ends.to.condition != FileCondition::kFileNotFound) {
    Raise(CodeForRename(ends.to.condition), site,
          {ends.from.path(), ends.doing, ends.to.error_number, {}});
  }
  return ends;
}

void DeleteMatching(OpenFileTable& files, TextView name, CallSite site) {
  const CanonicalName path = CanonicalPath(files.names(), name, site);
  std::vector<HostEntry> found;
  if (path.wildcard) {
    found = SearchPattern(files, path, site);
  } else {
    HostEntry entry = FindHostEntry(files.names(), path);
    if (entry.condition != FileCondition::kOk) {
      RaiseAt(CodeForSearch(entry.condition), entry, "delete", site);
    }
    // A link, folder, device or pipe is there, but KWELD will not delete it.
    if (entry.name.empty() || entry.status.kind != EntryKind::kRegular) {
      RaiseFound(kPathFileAccessError, entry, "delete", "not a plain file",
                 site);
    }
    found.push_back(std::move(entry));
  }
  if (found.empty()) {
    Raise(kFileNotFound, site,
          {std::string(name), "delete", 0, "no file matches"});
  }

  // Every file found lies in the one folder of the name.
  HeldFolder folder(files.host());
  if (const FileCondition condition = folder.Open(found.front().folder);
      condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForSearch(condition), files.host(), condition,
                     found.front().folder, "delete", site);
  }
  for (const HostEntry& doomed : found) {
    if (IsOpen(files, doomed, false)) {
      RaiseFound(kFileAlreadyOpen, doomed, "delete", "the file is open", site);
    }
    if ((doomed.status.mode & kOwnerWrite) == 0) {
      RaiseFound(kPathFileAccessError, doomed, "delete",
                 "the file is read-only", site);
    }
    if (const FileCondition condition =
            files.host().Remove(folder.handle(), doomed.name);
        condition != FileCondition::kOk) {
      RaiseHostFailure(CodeForDelete(condition), files.host(), condition,
                       doomed.path(), "delete", site);
    }
  }
}

}  // namespace

void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site) {
  const RenameEnds ends =
      CheckRename(files, old_name, new_name, "rename to ", site);
  HeldFolder from(files.host());
  HeldFolder to(files.host());
  FileCondition condition = from.Open(ends.from.folder);
  if (condition == FileCondition::kOk) condition = to.Open(ends.to.folder);
  if (condition == FileCondition::kOk) {
    condition = files.host().Rename(from.handle(), ends.from.name, to.handle(),
                                    ends.to.name);
  }
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForRename(condition), files.host(), condition,
                     ends.from.path(), ends.doing, site);
  }
  files.names().Remember(ends.new_path, ends.to);
}

void DeleteFile(OpenFileTable& files, TextView name, CallSite site) {
  DeleteMatching(files, name, site);
}

void RestoreFile(OpenFileTable& files, TextView from_name, TextView to_name,
                 CallSite site) {
  const CanonicalName from_path = ExactName(files, from_name, site);
  const CanonicalName to_path = ExactName(files, to_name, site);
  if (from_path.drive != to_path.drive) Raise(kRenameAcrossDisks, site);
  const HostEntry to = FindHostEntry(files.names(), to_path);
  const std::string doing = "put back as " + to.path();
  const HostEntry from = FindPlainFileFor(files, from_path, doing, site);
  if (to.condition == FileCondition::kOk &&
      (to.name.empty() || to.status.kind != EntryKind::kRegular)) {
    RaiseFound(kPathFileAccessError, to, "replace", "not a plain file", site);
  }
  if (to.condition != FileCondition::kOk &&
      to.condition != FileCondition::kFileNotFound) {
    RaiseAt(CodeForRename(to.condition), to, "replace", site);
  }
  HeldFolder from_folder(files.host());
  HeldFolder to_folder(files.host());
  FileCondition condition = from_folder.Open(from.folder);
  if (condition == FileCondition::kOk) condition = to_folder.Open(to.folder);
  if (condition == FileCondition::kOk) {
    condition = files.host().RenameReplacing(from_folder.handle(), from.name,
                                             to_folder.handle(), to.name);
  }
  if (condition != FileCondition::kOk) {
    RaiseHostFailure(CodeForRename(condition), files.host(), condition,
                     from.path(), doing, site);
  }
  files.names().Remember(to_path, to);
}

}  // namespace kweld
