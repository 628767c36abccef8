#include "files/list_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error_codes.h"
#include "files/file_names.h"
#include "files/file_numbers.h"
#include "files/file_ops.h"
#include "host/failure_codes.h"
#include "host/file_access.h"
#include "textio/file_writer.h"
#include "textio/stream_hash.h"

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

// A random suffix, different for each attempt and each run.
std::string RandomSuffix(int attempt) {
  static const std::uint64_t start = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t z = start + 0x9E3779B97F4A7C15ull * (attempt + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08llx",
                static_cast<unsigned long long>(z & 0xFFFFFFFFull));
  return suffix;
}

// The private name of the file inode: it carries the file's own number, so
// that a later run knows it for the file this run made.
std::string PrivateName(std::uint64_t inode, int attempt) {
  char number[24];
  std::snprintf(number, sizeof number, "%llx",
                static_cast<unsigned long long>(inode));
  return std::string(kPrivatePrefix) + number + "." + RandomSuffix(attempt);
}

// The name a new file is created under before it gets its private name: no
// later run takes it for one of its own.
std::string CreationName(int attempt) {
  return std::string(kPrivatePrefix) + RandomSuffix(attempt);
}

// Creates a new file under a fresh creation name in the open folder.
FileCondition CreatePrivate(Host& host, HostHandle folder, HostHandle& handle,
                            std::string& name) {
  FileCondition condition = C::kAccessDenied;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = CreationName(attempt);
    condition = host.Create(folder, name, kOwnerOnly, handle);
    if (condition != C::kNameTaken) break;
  }
  if (condition != C::kOk) name.clear();
  return condition;
}

// Raises the failure of a copy of the list's access.
[[noreturn]] void RaiseAccessRefused(const AccessCopy& copy,
                                     const LockedList& list,
                                     const std::string& what, CallSite site) {
  Raise(CodeForTransfer(copy.condition), site,
        {list.host_path,
         "give " + what + " its " + copy.what,
         copy.error_number,
         {}});
}

// The host path of name in folder, for a cause line.
std::string JoinedPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name
                                                : folder + "/" + name;
}

// Renames the file made under its creation name to its private name, before
// its first byte; raises as a rename does, the handle released.
void GivePrivateName(Host& host, const LockedList& list, std::uint64_t inode,
                     std::string& private_name, CallSite site) {
  FileCondition condition = C::kAccessDenied;
  std::string name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = PrivateName(inode, attempt);
    condition =
        host.Rename(list.folder_handle, private_name, list.folder_handle, name);
    if (condition != C::kNameTaken) break;
  }
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition,
                     JoinedPath(list.folder, private_name), "name the new list",
                     site);
  }
  private_name = name;
}

// The inode number a name of private form carries: ".kweld.", the number in
// lower-case hex, ".", eight lower-case hex digits; nothing for another name.
std::optional<std::uint64_t> PrivateInode(std::string_view name) {
  if (!name.starts_with(kPrivatePrefix)) return std::nullopt;
  name.remove_prefix(kPrivatePrefix.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 16 ||
      name.size() - dot - 1 != 8) {
    return std::nullopt;
  }
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  };
  std::uint64_t inode = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    if (!hex(name[i])) return std::nullopt;
    if (i < dot) {
      inode = inode * 16 + static_cast<std::uint64_t>(name[i] <= '9'
                                                          ? name[i] - '0'
                                                          : name[i] - 'a' + 10);
    }
  }
  return inode;
}

// Whether name is a creation name: ".kweld." and eight lower-case hex
// digits.
bool IsCreationName(std::string_view name) {
  if (!name.starts_with(kPrivatePrefix)) return false;
  name.remove_prefix(kPrivatePrefix.size());
  return name.size() == 8 &&
         name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The entry of the open folder that part names: the one with exactly its
// bytes, else the only one equal to it ignoring case; kFileNotFound when
// there is none or more than one. Its status, as the entry itself has it.
FileCondition FindInLockedFolder(Host& host, HostHandle folder,
                                 const std::string& part, std::string& found,
                                 FileStatus& status) {
  std::vector<FolderEntry> entries;
  if (const FileCondition listed = host.ListFolderAt(folder, entries);
      listed != C::kOk) {
    return listed;
  }
  const std::string* only = nullptr;
  int alike = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.name == part) {
      only = &entry.name;
      alike = 1;
      break;
    }
    if (SameIgnoringCase(entry.name, part)) {
      only = &entry.name;
      ++alike;
    }
  }
  if (alike != 1) return C::kFileNotFound;
  found = *only;
  return host.StatusAt(folder, found, status);
}

// Whether the empty file status, under name, has its other name in the open
// folder too: where a name is given by a link and a removal (the host's rename
// cannot refuse to replace), a run killed between the two while naming its
// new list leaves the empty file under its creation name and its private
// name both.
bool NamedTwice(Host& host, const LockedList& list, const std::string& name,
                const FileStatus& status) {
  if (status.links != 2 || status.size != 0) return false;
  std::vector<FolderEntry> entries;
  if (host.ListFolderAt(list.folder_handle, entries) != C::kOk) return false;
  const bool creation = IsCreationName(name);
  for (const FolderEntry& entry : entries) {
    const bool twin = creation ? PrivateInode(entry.name) == status.inode
                               : IsCreationName(entry.name);
    FileStatus other;
    if (twin && entry.name != name &&
        host.StatusAt(list.folder_handle, entry.name, other) == C::kOk &&
        FileIdentity::Of(other) == FileIdentity::Of(status)) {
      return true;
    }
  }
  return false;
}

// Whether a name of the open folder may go as what a killed run left: a
// plain file of the run's user or of the list's owner, either with exactly
// one name, its private one carrying its own inode number (or an empty one
// under a creation name), or an empty one under both (NamedTwice), or a
// second name of the backup's file (left by a run killed right after it put
// its new list in place: the backup keeps every byte).
bool IsLeftover(Host& host, const LockedList& list, const std::string& name,
                const std::string& backup_name, FileStatus& status) {
  const std::optional<std::uint64_t> inode = PrivateInode(name);
  const bool creation = IsCreationName(name);
  if ((!inode && !creation) ||
      host.StatusAt(list.folder_handle, name, status) != C::kOk ||
      status.kind != EntryKind::kRegular) {
    return false;
  }
  if (status.owner != host.EffectiveUser() &&
      status.owner != list.status.owner) {
    return false;
  }
  // A run killed between creating its new list and naming it leaves the
  // file empty: removing it loses no byte.
  if (creation) {
    return status.size == 0 &&
           (status.links == 1 || NamedTwice(host, list, name, status));
  }
  if (*inode == status.inode &&
      (status.links == 1 || NamedTwice(host, list, name, status))) {
    return true;
  }
  FileStatus backup;
  return status.links == 2 &&
         host.StatusAt(list.folder_handle, backup_name, backup) == C::kOk &&
         backup.kind == EntryKind::kRegular &&
         FileIdentity::Of(backup) == FileIdentity::Of(status) &&
         FileIdentity::Of(status) != list.identity;
}

// Whether the bytes read (read) are still the first bytes of the file open
// as handle: they are read again and their checksum compared.
bool ReadBytesKept(Host& host, const LockedList& list, HostHandle handle,
                   const StreamHash& read, CallSite site) {
  std::vector<char> block(kBlockSize);
  StreamHash again;
  while (again.size() < read.size()) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(block.size(), read.size() - again.size()));
    std::size_t got = 0;
    if (const FileCondition condition =
            host.ReadAt(handle, again.size(), block.data(), want, got);
        condition != C::kOk) {
      RaiseHostFailure(CodeForTransfer(condition), host, condition,
                       list.host_path, "read again", site);
    }
    if (got == 0) return false;
    again.Add(block.data(), got);
  }
  return again.Value() == read.Value();
}

bool OwnsOrPrivileged(std::uint32_t user, const FileStatus& status) {
  return user == 0 || status.owner == user;
}

// Refuses the run unless the list's name still names the locked file.
void RefuseUnlessStillNamed(Host& host, const LockedList& list, CallSite site) {
  FileStatus named;
  const FileCondition found =
      host.StatusAt(list.folder_handle, list.name, named);
  if (found != C::kOk && found != C::kFileNotFound) {
    RaiseHostFailure(CodeForTransfer(found), host, found, list.host_path,
                     "look at the list", site);
  }
  if (found != C::kOk || FileIdentity::Of(named) != list.identity) {
    RefuseChangedList(list, site);
  }
}

// The status of the list's file, open as handle, as it is now.
FileStatus StatusNow(Host& host, const LockedList& list, HostHandle handle,
                     CallSite site) {
  FileStatus now;
  if (const FileCondition condition = host.StatusOf(handle, now);
      condition != C::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host, condition,
                     list.host_path, "look at the list", site);
  }
  return now;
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

NewFileBeside CreateBeside(Host& host, const LockedList& list,
                           HostHandle access_from, bool unnamed,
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
  try {
    AccessCopy access = CopyAccess(host, access_from, made.handle);
    if (access.condition == C::kOk) {
      access.condition = host.StatusOf(made.handle, made.status);
      access.what = "access";
      access.error_number = ErrorNumberAfter(host, access.condition);
    }
    if (access.condition != C::kOk) {
      RaiseAccessRefused(access, list, what, site);
    }
    if (!made.private_name.empty()) {
      GivePrivateName(host, list, made.status.inode, made.private_name, site);
    }
  } catch (const RunError&) {
    host.Close(made.handle);
    if (!made.private_name.empty()) {
      host.Remove(list.folder_handle, made.private_name);
    }
    throw;
  }
  return made;
}

Replacement OpenReplacement(OpenFileTable& files, TextView list_name,
                            int number, const LockedList& list, bool unnamed,
                            CallSite site) {
  CheckOpen(files, list_name, number, site);
  Host& host = files.host();
  const NewFileBeside made =
      CreateBeside(host, list, list.handle, unnamed, "the new list", site);
  Replacement replacement;
  replacement.number = number;
  replacement.folder = list.folder_handle;
  replacement.private_name = made.private_name;
  replacement.inode = made.status.inode;
  try {
    // Failures of the new list name the list it replaces.
    files.Enter(
        number, FileIdentity::Of(made.status), list.host_path, nullptr,
        MakeOpenFile<FileWriter>(host, made.handle, site, host, made.handle,
                                 files.block_size(), list.host_path,
                                 files.writeback_size(), files.background_io()),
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
    name = PrivateName(replacement.inode, attempt);
    condition = host.NameUnnamed(handle, list.folder_handle, name);
    if (condition != C::kNameTaken) break;
  }
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition,
                     JoinedPath(list.folder, name), "name the new list", site);
  }
  replacement.private_name = name;
}

bool PutReplacement(OpenFileTable& files, Replacement& replacement,
                    const LockedList& list, const FileStatus& checked,
                    HostHandle handle, const StreamHash& read, bool exchange,
                    CallSite site) {
  Host& host = files.host();
  const HostHandle folder = list.folder_handle;
  const std::string from = JoinedPath(list.folder, replacement.private_name);
  const std::string doing = "rename to " + list.host_path;
  if (exchange) {
    const FileCondition condition =
        host.Exchange(folder, replacement.private_name, list.name);
    if (condition == C::kOk) {
      // The list must have come out, not written since it was checked (its
      // status changes with the exchange, its bytes do not).
      FileStatus out;
      FileStatus now;
      FileCondition looked =
          host.StatusAt(folder, replacement.private_name, out);
      if (looked == C::kOk) looked = host.StatusOf(handle, now);
      const int looked_error =
          looked == C::kOk ? 0 : ErrorNumberAfter(host, looked);
      bool kept = looked == C::kOk && FileIdentity::Of(out) == list.identity;
      if (kept &&
          (now.size != checked.size || now.modified != checked.modified)) {
        try {
          kept = ReadBytesKept(host, list, handle, read, site);
        } catch (const RunError&) {
          host.Exchange(folder, replacement.private_name, list.name);
          throw;
        }
      }
      if (kept) return true;
      // Another program's file came out, or what came out is unknown: it
      // goes back under its name.
      if (const FileCondition back =
              host.Exchange(folder, replacement.private_name, list.name);
          back != C::kOk) {
        // What lies under the private name now is not the run's to remove.
        replacement.private_name.clear();
        RaiseHostFailure(CodeForRename(back), host, back, from,
                         "put back what came out of " + list.host_path, site);
      }
      if (looked != C::kOk) {
        Raise(CodeForTransfer(looked), site,
              {from,
               "look at what came out of " + list.host_path,
               looked_error,
               {}});
      }
      RefuseChangedList(list, site);
    }
    if (condition != C::kNotSupported) {
      RaiseHostFailure(CodeForRename(condition), host, condition, from, doing,
                       site);
    }
    // No exchange on this file system: the name is checked right before the
    // rename instead.
    RefuseUnlessStillNamed(host, list, site);
    const FileStatus now = StatusNow(host, list, handle, site);
    if ((now.size != checked.size || now.modified != checked.modified) &&
        !ReadBytesKept(host, list, handle, read, site)) {
      RefuseChangedList(list, site);
    }
  }
  if (const FileCondition condition = host.RenameReplacing(
          folder, replacement.private_name, folder, list.name);
      condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition, from, doing,
                     site);
  }
  return false;
}

void DropExchanged(Host& host, Replacement& replacement,
                   const LockedList& list) {
  FileStatus out;
  if (host.StatusAt(list.folder_handle, replacement.private_name, out) ==
          C::kOk &&
      FileIdentity::Of(out) == list.identity) {
    host.Remove(list.folder_handle, replacement.private_name);
  }
  replacement.private_name.clear();
}

[[noreturn]] void RefuseChangedList(const LockedList& list, CallSite site) {
  Raise(kRunRefused, site, {list.host_path, {}, 0, std::string(kListChanged)});
}

FileStatus CheckListKept(OpenFileTable& files, const LockedList& list,
                         HostHandle handle, const StreamHash& read,
                         CallSite site) {
  Host& host = files.host();
  RefuseUnlessStillNamed(host, list, site);
  const FileStatus now = StatusNow(host, list, handle, site);
  if (now.size < read.size()) RefuseChangedList(list, site);
  if (now.size == list.status.size && now.modified == list.status.modified &&
      now.changed == list.status.changed) {
    return now;
  }
  // The file was written meanwhile: only an append leaves the bytes read as
  // they were.
  if (!ReadBytesKept(host, list, handle, read, site)) {
    RefuseChangedList(list, site);
  }
  return now;
}

void CheckStickyFolder(OpenFileTable& files, const LockedList& list,
                       CallSite site) {
  Host& host = files.host();
  FileStatus folder;
  if (const FileCondition condition = host.StatusOf(list.folder_handle, folder);
      condition != C::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host, condition, list.folder,
                     "look at the folder", site);
  }
  constexpr std::uint32_t kSticky = 01000;
  const std::uint32_t user = host.EffectiveUser();
  if ((folder.mode & kSticky) != 0 && !OwnsOrPrivileged(user, folder) &&
      !OwnsOrPrivileged(user, list.status)) {
    Raise(kPathFileAccessError, site,
          {list.host_path, "replace the list", 0,
           "the folder is sticky, and neither it nor the list is this user's"});
  }
}

BackupPlace FindBackupPlace(OpenFileTable& files, const LockedList& list,
                            TextView backup_name,
                            const std::optional<FileIdentity>& accepted,
                            CallSite site) {
  const CanonicalName canonical = ExactName(files, backup_name, site);
  Host& host = files.host();
  BackupPlace place;
  place.name = canonical.parts.empty() ? std::string() : canonical.parts.back();
  std::string found;
  FileStatus status;
  const FileCondition condition =
      FindInLockedFolder(host, list.folder_handle, place.name, found, status);
  if (condition == C::kFileNotFound) return place;
  const std::string doing =
      "back up as " +
      JoinedPath(list.folder, condition == C::kOk ? found : place.name);
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition, list.host_path,
                     doing, site);
  }
  place.name = found;
  if (found == list.name) {
    Raise(kIllegalFunctionCall, site,
          {list.host_path, doing, 0, "the name is its own new name"});
  }
  if (status.kind != EntryKind::kRegular) {
    Raise(kPathFileAccessError, site,
          {JoinedPath(list.folder, found), "replace", 0, "not a plain file"});
  }
  if (accepted && FileIdentity::Of(status) == *accepted) {
    place.old = accepted;
    return place;
  }
  Raise(kFileAlreadyExists, site, {list.host_path, doing, EEXIST, {}});
}

FileIdentity CheckOldBackup(OpenFileTable& files, const LockedList& list,
                            TextView backup_name, CallSite site) {
  const CanonicalName canonical = ExactName(files, backup_name, site);
  Host& host = files.host();
  const std::string part =
      canonical.parts.empty() ? std::string() : canonical.parts.back();
  std::string found;
  FileStatus status;
  const FileCondition condition =
      FindInLockedFolder(host, list.folder_handle, part, found, status);
  const std::string path =
      JoinedPath(list.folder, condition == C::kOk ? found : part);
  if (condition == C::kFileNotFound) {
    Raise(kFileNotFound, site, {path, "delete", 0, "no file matches"});
  }
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForDelete(condition), host, condition, path, "delete",
                     site);
  }
  if (status.kind != EntryKind::kRegular) {
    Raise(kPathFileAccessError, site, {path, "delete", 0, "not a plain file"});
  }
  // Another name of the list (left by a run stopped after its backup) goes
  // whatever its mode.
  constexpr std::uint32_t kOwnerWrite = 0200;
  const FileIdentity identity = FileIdentity::Of(status);
  if ((status.mode & kOwnerWrite) == 0 && identity != list.identity) {
    Raise(kPathFileAccessError, site,
          {path, "delete", 0, "the file is read-only"});
  }
  FileStatus folder;
  const std::uint32_t user = host.EffectiveUser();
  if (host.StatusOf(list.folder_handle, folder) == C::kOk &&
      (folder.mode & 01000) != 0 && !OwnsOrPrivileged(user, folder) &&
      !OwnsOrPrivileged(user, status)) {
    Raise(kPathFileAccessError, site,
          {path, "delete", 0,
           "the folder is sticky, and neither it nor the file is this "
           "user's"});
  }
  return identity;
}

std::vector<std::string> FindLeftovers(OpenFileTable& files,
                                       const LockedList& list,
                                       const std::string& backup_name,
                                       CallSite site) {
  std::vector<std::string> found;
  // Without locks another run may be at work here: nothing is a leftover.
  if (!list.locked) return found;
  Host& host = files.host();
  std::vector<FolderEntry> entries;
  if (const FileCondition condition =
          host.ListFolderAt(list.folder_handle, entries);
      condition != C::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host, condition, list.folder,
                     "list the folder", site);
  }
  for (const FolderEntry& entry : entries) {
    FileStatus status;
    if (IsLeftover(host, list, entry.name, backup_name, status)) {
      found.push_back(entry.name);
    }
  }
  return found;
}

void RemoveLeftovers(Host& host, const LockedList& list,
                     const std::vector<std::string>& leftovers,
                     const std::string& backup_name) {
  for (const std::string& name : leftovers) {
    FileStatus status;
    if (IsLeftover(host, list, name, backup_name, status)) {
      host.Remove(list.folder_handle, name);
    }
  }
}

BackupKind MakeBackup(OpenFileTable& files, const LockedList& list,
                      const BackupPlace& place, CallSite site) {
  Host& host = files.host();
  const HostHandle folder = list.folder_handle;
  const std::string path = JoinedPath(list.folder, place.name);
  if (place.old) {
    FileStatus status;
    const FileCondition found = host.StatusAt(folder, place.name, status);
    if (found == C::kOk && FileIdentity::Of(status) != *place.old) {
      Raise(kFileAlreadyExists, site,
            {path, "delete", 0, "another file took the old backup's name"});
    }
    FileCondition condition = found;
    if (found == C::kOk) condition = host.Remove(folder, place.name);
    if (condition != C::kOk && condition != C::kFileNotFound) {
      RaiseHostFailure(CodeForDelete(condition), host, condition, path,
                       "delete", site);
    }
  }
  FileCondition condition = host.Link(folder, list.name, folder, place.name);
  // Without a second name the list keeps its own, and its bytes are copied
  // (MakeBackupCopy).
  if (condition == C::kNotSupported) return BackupKind::kCopy;
  if (condition != C::kOk) {
    RaiseHostFailure(CodeForRename(condition), host, condition, list.host_path,
                     "back up as " + path, site);
  }
  // The list's name may have come to name another file since it was
  // checked: then the backup holds that file, and goes.
  FileStatus made;
  const FileCondition looked = host.StatusAt(folder, place.name, made);
  if (looked != C::kOk || FileIdentity::Of(made) != list.identity) {
    FailureCause cause{path,
                       "look at the backup",
                       looked == C::kOk ? 0 : ErrorNumberAfter(host, looked),
                       {}};
    host.Remove(folder, place.name);
    if (looked != C::kOk) Raise(CodeForTransfer(looked), site, cause);
    RefuseChangedList(list, site);
  }
  return BackupKind::kSecondName;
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
