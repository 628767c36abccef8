/*
 * Copies the list into a new file beside it and names that file only after its bytes are flushed,
 * so the backup's name never stands for a half-written copy. The BackupCopy carries the open
 * handle, the byte count and the file's identity from step to step: the count tells where a later
 * top-up reads on, and the identity tells whether the name may still be removed.
 */
#include "files/backup_copy.h"

#include <utility>
#include <vector>

#include "errors/error_codes.h"
#include "host/failure_codes.h"

namespace kweld {

namespace {

using C = FileCondition;

// Appends to handle the bytes of from from offset on to its end; count
// gets how many. A failure is raised naming from_path or to_path.
void CopyFrom(Host& host, HostHandle from, std::uint64_t offset,
              const std::string& from_path, HostHandle to,
              const std::string& to_path, std::uint64_t& count, CallSite site) {
  std::vector<char> block(kBlockSize);
  count = 0;
  for (;;) {
    std::size_t got = 0;
    // count is both the total and the distance from offset: with offset 5000 and 120 bytes copied,
    // the next read starts at 5120.
    if (const C condition =
            host.ReadAt(from, offset + count, block.data(), block.size(), got);
        condition != C::kOk) {
      RaiseHostFailure(CodeForTransfer(condition), host, condition, from_path,
                       "copy to the backup", site);
    }
    // Only a read of zero bytes ends the copy; a short block does not.
    if (got == 0) return;
    std::size_t written = 0;
    if (const C condition = host.Write(to, block.data(), got, written);
        condition != C::kOk) {
      RaiseHostFailure(CodeForTransfer(condition), host, condition, to_path,
                       "write the backup", site);
    }
    count += got;
  }
}

// Written bytes may still sit in the system's cache and fail only when flushed, so a failure here
// is raised with the same codes as one of a write.
void SyncCopy(Host& host, HostHandle handle, const std::string& path,
              CallSite site) {
  if (const C condition = host.Sync(handle); condition != C::kOk) {
    RaiseHostFailure(CodeForTransfer(condition), host, condition, path,
                     "flush the backup to disk", site);
  }
}

}  // namespace

BackupCopy MakeBackupCopy(OpenFileTable& files, const LockedList& list,
                          HostHandle list_handle, const std::string& backup,
                          CallSite site) {
  Host& host = files.host();
  // A folder that already ends in '/' gets no second one: "/" and "A.BAK" give "/A.BAK", "/bbs"
  // gives "/bbs/A.BAK".
  const std::string backup_path =
      !list.folder.empty() && list.folder.back() == '/'
          ? list.folder + backup
          : list.folder + "/" + backup;
  // Stands before the try block, since the cleanup there needs the handle this returns.
  NewFileBeside made =
      CreateBeside(host, list, list_handle, true, "the backup", site);
  try {
    BackupCopy copy;
    copy.handle = made.handle;
    copy.folder = list.folder_handle;
    copy.name = backup;
    copy.path = backup_path;
    copy.identity = FileIdentity::Of(made.status);
    CopyFrom(host, list_handle, 0, list.host_path, made.handle, backup_path,
             copy.size, site);
    SyncCopy(host, made.handle, backup_path, site);
    // A file created without a name is given its first one; a file under a private name is renamed
    // from it.
    const C condition =
        made.private_name.empty()
            ? host.NameUnnamed(made.handle, copy.folder, backup)
            : host.Rename(copy.folder, made.private_name, copy.folder, backup);
    if (condition != C::kOk) {
      RaiseHostFailure(CodeForRename(condition), host, condition,
                       list.host_path, "back up as " + backup_path, site);
    }
    return copy;
  } catch (...) {
    // Catches every exception, not only RunError, so that a failed allocation leaves no file
    // either. Without a private name there is no entry to remove.
    host.Close(made.handle);
    if (!made.private_name.empty()) {
      host.Remove(list.folder_handle, made.private_name);
    }
    throw;
  }
}

void CompleteBackupCopy(Host& host, BackupCopy& copy, HostHandle list_handle,
                        const std::string& list_path, CallSite site) {
  std::uint64_t added = 0;
  CopyFrom(host, list_handle, copy.size, list_path, copy.handle, copy.path,
           added, site);
  // Nothing was appended, so the flush made before the copy was named still covers all of it.
  if (added == 0) return;
  copy.size += added;
  SyncCopy(host, copy.handle, copy.path, site);
}

void CloseBackupCopy(Host& host, BackupCopy& copy) {
  if (copy.handle >= 0) host.Close(copy.handle);
  // Marks the handle as closed, so that a second call, or RemoveBackupCopy after this, does not
  // close it again.
  copy.handle = -1;
}

void RemoveBackupCopy(Host& host, BackupCopy& copy) {
  CloseBackupCopy(host, copy);
  FileStatus status;
  // The name may by now belong to another file; that one fails the identity check and is left
  // alone.
  if (host.StatusAt(copy.folder, copy.name, status) == C::kOk &&
      FileIdentity::Of(status) == copy.identity) {
    host.Remove(copy.folder, copy.name);
  }
}

}  // namespace kweld
