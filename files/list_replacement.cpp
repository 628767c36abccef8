#include "files/list_replacement.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "errors/error_codes.h"
#include "files/file_names.h"
#include "files/file_numbers.h"
#include "files/file_ops.h"
#include "host/failure_codes.h"
#include "textio/file_writer.h"

namespace kweld {

namespace {

using C = FileCondition;

// A name that changes under the run more often than this is refused.
constexpr int kLockAttempts = 8;
// Private names tried before the folder counts as unable to take one.
constexpr int kNameAttempts = 16;
constexpr std::uint32_t kOwnerOnly = 0600;

// Takes the lock of handle, the file or folder path; false on a file system
// without locks.
bool TakeLock(Host& host, HostHandle handle, const std::string& path,
              CallSite site) {
  const FileCondition condition = host.Lock(handle);
  if (condition == C::kOk) return true;
  if (condition == C::kNotSupported) return false;
  if (condition == C::kLockViolation) {
    Raise(kPathFileAccessError, site,
          {path, "lock", 0, "another run holds its lock"});
  }
  RaiseHostFailure(CodeForTransfer(condition), host, condition, path, "lock",
                   site);
}

// A private name, different for each attempt and each run.
std::string PrivateName(int attempt) {
  static const std::uint64_t start = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t z = start + 0x9E3779B97F4A7C15ull * (attempt + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08llx",
                static_cast<unsigned long long>(z & 0xFFFFFFFFull));
  return std::string(kPrivatePrefix) + suffix;
}

// Creates a new file under a fresh private name in the open folder.
FileCondition CreatePrivate(Host& host, HostHandle folder, HostHandle& handle,
                            std::string& name) {
  FileCondition condition = C::kAccessDenied;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = PrivateName(attempt);
    condition = host.Create(folder, name, kOwnerOnly, handle);
    if (condition != C::kNameTaken) break;
  }
  if (condition != C::kOk) name.clear();
  return condition;
}

// The host path of name in folder, for a cause line.
std::string JoinedPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name
                                                : folder + "/" + name;
}

}  // namespace

LockedList LockList(OpenFileTable& files, TextView list_name, CallSite site) {
  const CanonicalName name = ExactName(files, list_name, site);
  Host& host = files.host();
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const HostEntry entry = FindPlainFile(files, name, site);
    LockedList list;
    list.host_path = entry.path();
    list.folder = entry.folder;
    list.name = entry.name;
    FileStatus named;
    try {
      // The folder is opened once: from here on every step in it goes
      // through its handle.
      if (const FileCondition condition =
              host.OpenFolder(list.folder, list.folder_handle);
          condition != C::kOk) {
        RaiseHostFailure(CodeForOpenInput(condition), host, condition,
                         list.folder, "open the folder", site);
      }
      if (const FileCondition condition =
              host.OpenRead(list.folder_handle, list.name, list.handle);
          condition != C::kOk) {
        RaiseHostFailure(CodeForOpenInput(condition), host, condition,
                         list.host_path, "open for reading", site);
      }
      list.locked = TakeLock(host, list.folder_handle, list.folder, site);
      list.locked =
          TakeLock(host, list.handle, list.host_path, site) && list.locked;
      if (const FileCondition condition =
              host.StatusOf(list.handle, list.status);
          condition != C::kOk) {
        RaiseHostFailure(CodeForTransfer(condition), host, condition,
                         list.host_path, "look at the open file", site);
      }
      list.identity = FileIdentity::Of(list.status);
      if (host.StatusAt(list.folder_handle, list.name, named) == C::kOk &&
          FileIdentity::Of(named) == list.identity) {
        return list;
      }
    } catch (...) {
      ReleaseList(host, list);
      throw;
    }
    // Another process put a new file under the name: start over with it.
    ReleaseList(host, list);
  }
  Raise(kPathFileAccessError, site,
        {std::string(list_name), "open and lock", 0,
         "the name keeps naming another file"});
}

void ReleaseList(Host& host, LockedList& list) {
  if (list.handle >= 0) host.Close(list.handle);
  if (list.folder_handle >= 0) host.Close(list.folder_handle);
  list.handle = -1;
  list.folder_handle = -1;
}

void RemovePrivateFiles(Host& host, const LockedList& list) {
  std::vector<FolderEntry> entries;
  if (!list.locked ||
      host.ListFolderAt(list.folder_handle, entries) != C::kOk) {
    return;
  }
  for (const FolderEntry& entry : entries) {
    if (!entry.name.starts_with(kPrivatePrefix)) continue;
    FileStatus status;
    if (host.StatusAt(list.folder_handle, entry.name, status) == C::kOk &&
        status.kind == EntryKind::kRegular) {
      host.Remove(list.folder_handle, entry.name);
    }
  }
}

NewFileBeside CreateBeside(Host& host, const LockedList& list, bool unnamed,
                           const std::string& what, CallSite site) {
  NewFileBeside made;
  FileCondition condition = C::kNotSupported;
  if (unnamed) {
    condition = host.CreateUnnamed(list.folder_handle, kOwnerOnly, made.handle);
  }
  if (condition == C::kNotSupported) {
    condition =
        CreatePrivate(host, list.folder_handle, made.handle, made.private_name);
  }
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForOpenOutput(OutputStep::kCreate, condition), host,
                     condition, list.folder, "create " + what + " in", site);
  }
  FileCondition access = host.CopyAccess(made.handle, list.status);
  if (access == C::kOk) access = host.StatusOf(made.handle, made.status);
  if (access != C::kOk) {
    FailureCause cause{list.host_path,
                       "give " + what + " its access",
                       ErrorNumberAfter(host, access),
                       {}};
    host.Close(made.handle);
    if (!made.private_name.empty()) {
      host.Remove(list.folder_handle, made.private_name);
    }
    Raise(CodeForTransfer(access), site, std::move(cause));
  }
  return made;
}

Replacement OpenReplacement(OpenFileTable& files, TextView list_name,
                            int number, const LockedList& list, bool unnamed,
                            CallSite site) {
  CheckOpen(files, list_name, number, site);
  Host& host = files.host();
  const NewFileBeside made =
      CreateBeside(host, list, unnamed, "the new list", site);
  Replacement replacement;
  replacement.number = number;
  replacement.folder = list.folder_handle;
  replacement.private_name = made.private_name;
  try {
    // Failures of the new list name the list it replaces.
    files.Enter(
        number, FileIdentity::Of(made.status), list.host_path, nullptr,
        MakeOpenFile<FileWriter>(host, made.handle, site, host, made.handle,
                                 files.block_size(), list.host_path),
        site);
    files.Find(number)->folder = list.folder_handle;
  } catch (const RunError&) {
    if (!made.private_name.empty()) {
      host.Remove(list.folder_handle, made.private_name);
    }
    throw;
  }
  return replacement;
}

void NameReplacement(OpenFileTable& files, Replacement& replacement,
                     const LockedList& list, CallSite site) {
  if (!replacement.private_name.empty()) return;
  Host& host = files.host();
  const HostHandle handle =
      LookupWriter(files, replacement.number, site).handle();
  FileCondition condition = C::kAccessDenied;
  std::string name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = PrivateName(attempt);
    condition = host.NameUnnamed(handle, list.folder_handle, name);
    if (condition != C::kNameTaken) break;
  }
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition,
                     JoinedPath(list.folder, name), "name the new list", site);
  }
  replacement.private_name = name;
}

void PutReplacement(OpenFileTable& files, const Replacement& replacement,
                    const LockedList& list, CallSite site) {
  if (const FileCondition condition = files.host().RenameReplacing(
          list.folder_handle, replacement.private_name, list.folder_handle,
          list.name);
      condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), files.host(), condition,
                     JoinedPath(list.folder, replacement.private_name),
                     "rename to " + list.host_path, site);
  }
}

void SyncListFolder(OpenFileTable& files, const LockedList& list,
                    CallSite site) {
  if (const FileCondition condition =
          files.host().SyncFolder(list.folder_handle);
      condition != C::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), files.host(), condition,
                     list.folder, "flush the folder to disk", site);
  }
}

void AbandonReplacement(OpenFileTable& files, const Replacement& replacement) {
  files.Remove(replacement.number);
  if (!replacement.private_name.empty()) {
    files.host().Remove(replacement.folder, replacement.private_name);
  }
}

}  // namespace kweld
