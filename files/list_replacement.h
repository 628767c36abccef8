// The files of one list's replacement, in the order a run meets them: the
// list opened and locked together with its folder, through whose handle
// every later step goes; the checks that may refuse the run before anything
// changes; the new list written beside the list without a name or under a
// private one; once the conversion is accepted, the list checked, the
// leftovers of killed runs and the old backup removed and the backup made;
// and the one step that puts the new list under the list's name. Until that
// step the list's name holds the former bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "files/file_ops.h"
#include "files/open_file_table.h"
#include "host/host.h"
#include "textio/stream_hash.h"
#include "values/text.h"

namespace kweld {

// The beginning of every private name a run gives a file beside the list:
// ".kweld.", the file's inode number in lower-case hex, ".", eight random
// hex digits.
inline constexpr std::string_view kPrivatePrefix = ".kweld.";

// The reason a run gives when the list is not the file it locked any more,
// or its bytes read were changed.
inline constexpr std::string_view kListChanged =
    "the list was changed by another program during the run";

// The list file, open for reading and locked, and its locked folder.
struct LockedList {
  std::string host_path;          // the list's host name
  std::string folder;             // the host folder that holds it
  std::string name;               // its entry in that folder
  FileStatus status;              // of the open file
  FileIdentity identity;          // of the open file
  HostHandle handle = -1;         // read-only; holds the list's lock
  HostHandle folder_handle = -1;  // holds the folder's lock
  bool locked = false;            // false on a file system without locks
};

// Opens the list list_name, takes the lock of its folder and then of the
// file without waiting, and checks that the name still names the locked
// file (else starts over with the file it names now). Raises 64, 68, 53, 76
// or 75 as RenameFile does for the list, the open-for-input codes, and 75
// when another process holds either lock; nothing is held then. On a file
// system without locks the run goes on without them.
LockedList LockList(OpenFileTable& files, TextView list_name,
                    CallSite site = CallSite::Here());

// Closes the handles list still holds, releasing its locks.
void ReleaseList(Host& host, LockedList& list);

// Refuses with 75, before anything changes, a run that could not put the
// new list over the list's name: the folder is sticky, and neither it nor
// the list is the run's user's, who is not the superuser.
void CheckStickyFolder(OpenFileTable& files, const LockedList& list,
                       CallSite site = CallSite::Here());

// Where the backup goes in the list's folder.
struct BackupPlace {
  std::string name;  // its entry: as found, else the last part as typed
  // The old backup the switch deletes, once the conversion is accepted.
  std::optional<FileIdentity> old;
};

// Finds the last part of backup_name in the list's folder, through its
// handle, and checks that the backup can be made there: raises 64 for a
// bad name, 5 when the name is the list's own, 75 for a link, folder,
// device or pipe in its place, and 58 when a file is there, unless it is
// the old backup accepted, which the place then holds.
BackupPlace FindBackupPlace(OpenFileTable& files, const LockedList& list,
                            TextView backup_name,
                            const std::optional<FileIdentity>& accepted,
                            CallSite site = CallSite::Here());

// With the switch: checks that the old backup in the list's folder can be
// deleted, as DeleteFile does (53, 75 for no plain file, a read-only
// file that is not the list's, or a sticky folder where it is another
// user's), and gives the file, which is deleted only once the conversion is
// accepted.
FileIdentity CheckOldBackup(OpenFileTable& files, const LockedList& list,
                            TextView backup_name,
                            CallSite site = CallSite::Here());

// The names in the list's folder that a killed run left (only where the
// folder's lock keeps other runs out), each a plain file of the run's user
// or the list's owner: private names carrying their file's own inode
// number, of a file with one name; an empty file with one name under a
// creation name (".kweld." and eight hex digits: a new list not yet named);
// and private second names of the backup's file backup_name. Raises 67 or
// another transfer code when the folder cannot be listed.
std::vector<std::string> FindLeftovers(OpenFileTable& files,
                                       const LockedList& list,
                                       const std::string& backup_name,
                                       CallSite site = CallSite::Here());

// Removes the leftovers found that still are; a file that cannot be removed
// stays.
void RemoveLeftovers(Host& host, const LockedList& list,
                     const std::vector<std::string>& leftovers,
                     const std::string& backup_name);

// Refuses the run (kRunRefused) unless the list's name still names the
// locked file and the bytes read from it (read, through handle) are still
// its first bytes: when its size or times changed since it was locked, they
// are read again and their checksum compared. Raises a transfer code when
// the host fails. Returns the list's status as checked.
FileStatus CheckListKept(OpenFileTable& files, const LockedList& list,
                         HostHandle handle, const StreamHash& read,
                         CallSite site = CallSite::Here());

// Raises kRunRefused: the list was changed by another program.
[[noreturn]] void RefuseChangedList(const LockedList& list, CallSite site);

// Makes the backup in place: the old backup deleted first (while it is still
// the file accepted; another file there is 58), then a second name of the
// list's file. Where the file system allows no hard link, nothing more is
// done and kCopy returned: the backup is then made as a copy
// (MakeBackupCopy, backup_copy.h). Raises as a delete or rename does.
BackupKind MakeBackup(OpenFileTable& files, const LockedList& list,
                      const BackupPlace& place,
                      CallSite site = CallSite::Here());

// A new file beside the list, open write-only.
struct NewFileBeside {
  HostHandle handle = -1;
  std::string private_name;  // empty while the file has no name
  FileStatus status;         // of the open file, once it has its access
};

// Creates a new file in the list's open folder, without a name where the
// file system allows it (and unnamed is set), else under a fresh private
// name that carries its inode number, with owner-only access, and gives it
// the access of the open file access_from (CopyAccess, file_access.h)
// before its first byte. what names the file in the cause of a failure
// ("the new list"). Raises the create codes of opening for output, or 75
// (70, 61 or a device code as the host says) with a cause that names what
// of the access cannot be given; nothing is left then.
NewFileBeside CreateBeside(Host& host, const LockedList& list,
                           HostHandle access_from, bool unnamed,
                           const std::string& what,
                           CallSite site = CallSite::Here());

// The new list: a file without a name until NameReplacement, or one under
// a private name in the list's folder.
struct Replacement {
  int number = 0;            // of its FileWriter
  std::uint64_t inode = 0;   // of the new file
  HostHandle folder = -1;    // the list's open folder, which holds it
  std::string private_name;  // empty while the file has no name
};

// Creates the new list beside the list as CreateBeside does, its access from
// the list's own handle, and enters its FileWriter as number, opened as
// list_name. Raises 52, 55, 64, 68, 7, or as CreateBeside; nothing is left
// then. A run makes it before its backup, so that a refusal changes nothing.
Replacement OpenReplacement(OpenFileTable& files, TextView list_name,
                            int number, const LockedList& list, bool unnamed,
                            CallSite site = CallSite::Here());

// Gives an unnamed replacement a private name in the list's folder; one
// that has its name already keeps it. Raises as a rename does.
void NameReplacement(OpenFileTable& files, Replacement& replacement,
                     const LockedList& list, CallSite site = CallSite::Here());

// Puts the named replacement over the list's name in one step. With
// exchange, the two are exchanged where the file system can, and what came
// out must be the locked list, its bytes read (read, through handle) kept
// since it was checked (checked, its status then; an append passes): else
// what came out goes back and the run is refused (kRunRefused). Where no
// exchange can be made, the name is checked right before the rename, and
// refused the same way. Without exchange, a plain rename. Raises as a rename
// does, with both names as they were. True when the list came out under the
// replacement's private name (DropExchanged).
bool PutReplacement(OpenFileTable& files, Replacement& replacement,
                    const LockedList& list, const FileStatus& checked,
                    HostHandle handle, const StreamHash& read, bool exchange,
                    CallSite site = CallSite::Here());

// Removes the private name the locked list came out under, once the new list
// is in place (the backup keeps the file); a failure is passed over.
void DropExchanged(Host& host, Replacement& replacement,
                   const LockedList& list);

// Flushes the list's folder to stable storage, so that the rename survives a
// power loss. Raises 70, 75 or a device code.
void SyncListFolder(OpenFileTable& files, const LockedList& list,
                    CallSite site = CallSite::Here());

// Takes back an abandoned replacement: its writer is dropped without writing
// what it holds (an unnamed file is gone with it), and its private name is
// removed. Failures are passed over.
void AbandonReplacement(OpenFileTable& files, const Replacement& replacement);

}  // namespace kweld
