// The file operations that are neither reading nor writing: renaming and
// deleting files by their DOS-style names, putting a renamed file back, and
// giving a new file the access of an old one.
#pragma once

#include "errors/run_error.h"
#include "textio/host.h"
#include "textio/open_file_table.h"
#include "values/text.h"

namespace kweld {

// Renames old_name to new_name; never replaces an existing file. Raises 64
// (bad name, or a wildcard), 68, 55 (either name open), 74 (another drive),
// 53 (old_name missing or no plain file), 76 (a folder missing), 58 (access
// denied, above all: new_name exists), 5, or a device code.
void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site = CallSite::Here());

// Deletes the normal file name, or every one that its last part matches as
// a pattern of "*" and "?"; names beginning with "." and anything but plain
// files are passed over. Raises 64, 68, 53 (none found), 55 (one is open),
// 75 (one is read-only: no owner write bit) or a device code; the files
// deleted before a failure stay deleted.
void DeleteFile(OpenFileTable& files, TextView name,
                CallSite site = CallSite::Here());

// Puts the file from_name back as to_name, replacing to_name if it exists:
// the way back when a run fails after its rename. To be called once the
// files involved are closed. Raises as RenameFile, but for 55.
void RestoreFile(OpenFileTable& files, TextView from_name, TextView to_name,
                 CallSite site = CallSite::Here());

// Gives the open file to the permission bits of the file from_name, and its
// owner and group when the process may set them. Raises 64, 68, the
// open-for-input codes when from_name cannot be found, and 70, 75 or a
// device code when the host refuses.
void CopyFileAccess(OpenFileTable& files, TextView from_name, HostHandle to,
                    CallSite site = CallSite::Here());

}  // namespace kweld
