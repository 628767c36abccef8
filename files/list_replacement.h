// The files of one list's replacement, in the order a run meets them: the
// list opened and locked together with its folder (then its backup is made,
// BackUpFile in file_ops.h); the new list written beside it without a name
// or under a private one; and the one rename that puts the new list over the
// list's name. Until that rename the list's name holds the former bytes.
#pragma once

#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "files/open_file_table.h"
#include "host/host.h"
#include "values/text.h"

namespace kweld {

// The beginning of every private name a run gives a file beside the list.
inline constexpr std::string_view kPrivatePrefix = ".kweld.";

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

// Removes every plain file in the list's folder whose name begins with
// kPrivatePrefix: what a run that was killed left, since the folder's lock
// keeps every other run out. Without locks nothing is removed. A file that
// cannot be removed stays.
void RemovePrivateFiles(Host& host, const LockedList& list);

// A new file beside the list, open write-only.
struct NewFileBeside {
  HostHandle handle = -1;
  std::string private_name;  // empty while the file has no name
  FileStatus status;         // of the open file, once it has its access
};

// Creates a new file in the list's open folder, without a name where the
// file system allows it (and unnamed is set), else under a fresh private
// name, with owner-only access, and gives it the list's permission bits
// (and owner and group where the process may) before its first byte. what
// names the file in the cause of a failure ("the new list"). Raises the
// create codes of opening for output, or 70, 75 or a device code when the
// access cannot be set; nothing is left then.
NewFileBeside CreateBeside(Host& host, const LockedList& list, bool unnamed,
                           const std::string& what,
                           CallSite site = CallSite::Here());

// The new list: a file without a name until NameReplacement, or one under
// a private name in the list's folder.
struct Replacement {
  int number = 0;            // of its FileWriter
  HostHandle folder = -1;    // the list's open folder, which holds it
  std::string private_name;  // empty while the file has no name
};

// Creates the new list beside the list as CreateBeside does and enters its
// FileWriter as number, opened as list_name. Raises 52, 55, 64, 68, 7, or as
// CreateBeside; nothing is left then.
Replacement OpenReplacement(OpenFileTable& files, TextView list_name,
                            int number, const LockedList& list, bool unnamed,
                            CallSite site = CallSite::Here());

// Gives an unnamed replacement a private name in the list's folder; one
// that has its name already keeps it. Raises as a rename does.
void NameReplacement(OpenFileTable& files, Replacement& replacement,
                     const LockedList& list, CallSite site = CallSite::Here());

// Puts the named replacement over the list's name in one rename. Raises as
// a rename does, with both names as they were.
void PutReplacement(OpenFileTable& files, const Replacement& replacement,
                    const LockedList& list, CallSite site = CallSite::Here());

// Flushes the list's folder to stable storage, so that the rename survives a
// power loss. Raises 70, 75 or a device code.
void SyncListFolder(OpenFileTable& files, const LockedList& list,
                    CallSite site = CallSite::Here());

// Takes back an abandoned replacement: its writer is dropped without writing
// what it holds (an unnamed file is gone with it), and its private name is
// removed. Failures are passed over.
void AbandonReplacement(OpenFileTable& files, const Replacement& replacement);

}  // namespace kweld
