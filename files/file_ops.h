// The file operations that are neither reading nor writing: renaming and
// deleting files by their names as typed, and putting a renamed file back.
// None acts on a symbolic link, a folder, a device or a pipe in the place of
// a file.
#pragma once

#include <string>

#include "errors/run_error.h"
#include "files/file_names.h"
#include "files/open_file_table.h"
#include "host/host.h"
#include "values/text.h"

namespace kweld {

// The checked form of a name that must not be a pattern; raises 64 for a
// wildcard in the last part, and as CanonicalPath.
CanonicalName ExactName(OpenFileTable& files, TextView name,
                        CallSite site = CallSite::Here());

// The existing plain file name stands for; raises the rename code of the
// condition when it cannot be found, and 75 when it is a link, a folder, a
// device or a pipe: KWELD acts on no such entry.
HostEntry FindPlainFile(OpenFileTable& files, const CanonicalName& name,
                        CallSite site = CallSite::Here());

// Which of standard output and standard error write to a file: what a run
// writes there would go into it (kweld LIST >>LIST).
struct StreamsOnFile {
  bool output = false;
  bool error = false;
  bool any() const { return output || error; }
  // "standard output", "standard error" or both, for a cause line.
  std::string Named() const;
};
StreamsOnFile StandardStreamsOn(Host& host, const FileIdentity& file);
// The same for the plain file name stands for; none where it is not found
// (the run then meets that itself).
StreamsOnFile StandardStreamsOn(OpenFileTable& files, TextView name);

// Renames old_name to new_name; never replaces an existing entry. Raises 64
// (bad name, or a wildcard), 68, 74 (another drive), 53 (old_name missing),
// 76 (a folder missing), 75 (either is no plain file, or the host refuses
// access), 55 (either is open), 5 (both name one folder entry), 58 (new_name
// exists), or another code of the rename table. On success new_name stands
// for the file's new host entry for the rest of the run.
void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site = CallSite::Here());

// How the backup keeps the former file (MakeBackup in list_replacement.h).
enum class BackupKind {
  kSecondName,  // a second name of the file, which keeps its own name
  kCopy,        // no second name can be made: the backup is to be a copy
};

// Deletes the plain file name, or every one whose host name its last part
// matches as a pattern of "*" and "?"; a pattern passes over names beginning
// with "." and anything but plain files. Raises 64, 68, 53 (none found), 75
// (name is no plain file, or one is read-only: no owner write bit), 55 (one
// is open) or a device code; the files deleted before a failure stay
// deleted. A later file made under name gets the exact host name deleted.
void DeleteFile(OpenFileTable& files, TextView name,
                CallSite site = CallSite::Here());

// Puts the file from_name back as to_name, replacing to_name if it exists:
// the way back when a run fails after its rename. To be called once the
// files involved are closed. Raises as RenameFile, but for 55.
void RestoreFile(OpenFileTable& files, TextView from_name, TextView to_name,
                 CallSite site = CallSite::Here());

}  // namespace kweld
