// The backup where the file system makes no second name of the list: the
// list's bytes copied from its locked handle to a new file beside it, made
// durable and only then given the backup's name, by a step that never
// replaces. The list's name is never touched. After the final rename the
// bytes the list's file gained meanwhile are added to the copy, so that it
// ends holding the whole former file, as a second name would.
#pragma once

#include <cstdint>
#include <string>

#include "errors/run_error.h"
#include "files/list_replacement.h"
#include "files/open_file_table.h"
#include "host/host.h"

namespace kweld {

// A copy this run made and named.
struct BackupCopy {
  HostHandle handle = -1;  // write-only, at its end; open to the end of run
  HostHandle folder = -1;  // the list's open folder, which holds it
  std::string name;        // the backup's entry in that folder
  std::string path;        // its host path, for a cause line
  FileIdentity identity;   // of the copy
  std::uint64_t size = 0;  // bytes of the list it holds
};

// Copies every byte of list's file from its start, through list_handle
// (the locked handle, or the reader's that took it over; its position
// stays), to a new file beside it (CreateBeside, with the list's access),
// flushes the copy to stable storage and names it backup (an entry of the
// list's folder) without ever replacing an entry. Raises the create codes as
// CreateBeside, 61 or another transfer code when a block cannot be read or
// written or the copy cannot be flushed, 58 when backup is taken, or another
// rename code; nothing is left then.
BackupCopy MakeBackupCopy(OpenFileTable& files, const LockedList& list,
                          HostHandle list_handle, const std::string& backup,
                          CallSite site = CallSite::Here());

// Adds to copy, at its end, what the list's file (open as list_handle, found
// as list_path) holds beyond copy.size, and flushes the copy to stable
// storage when it grew. Raises a transfer code.
void CompleteBackupCopy(Host& host, BackupCopy& copy, HostHandle list_handle,
                        const std::string& list_path,
                        CallSite site = CallSite::Here());

// Closes the copy's handle; the copy stays. Failures are passed over.
void CloseBackupCopy(Host& host, BackupCopy& copy);

// Takes back a copy of a run that does not complete: its handle closed, and
// its name removed only while it still names the copy. Failures are passed
// over.
void RemoveBackupCopy(Host& host, BackupCopy& copy);

}  // namespace kweld
