// The file operations that are neither reading nor writing: renaming and
// deleting files by their names as typed, putting a renamed file back, and
// giving a new file the access of an old one. None acts on a symbolic link,
// a folder, a device or a pipe in the place of a file.
#pragma once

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

// Renames old_name to new_name; never replaces an existing entry. Raises 64
// (bad name, or a wildcard), 68, 74 (another drive), 53 (old_name missing),
// 76 (a folder missing), 75 (either is no plain file, or the host refuses
// access), 55 (either is open), 5 (both name one folder entry), 58 (new_name
// exists), or another code of the rename table. On success new_name stands
// for the file's new host entry for the rest of the run.
void RenameFile(OpenFileTable& files, TextView old_name, TextView new_name,
                CallSite site = CallSite::Here());

// How BackUpFile keeps the former file.
enum class BackupKind {
  kSecondName,  // a second name of the file, which keeps its own name
  kCopy,        // no second name can be made: the backup is to be a copy
};

// Makes new_name a second name of old_name's file, which keeps its name.
// Both lie in the open folder, through which the host is asked. Where the
// file system, or its rule for files of other owners, allows no hard link,
// changes nothing and returns kCopy: the backup is then to be made as a copy
// under made (MakeBackupCopy, backup_copy.h). Never replaces an entry;
// raises as RenameFile. On success new_name stands for made, its host entry,
// for the rest of the run.
BackupKind BackUpFile(OpenFileTable& files, HostHandle folder,
                      TextView old_name, TextView new_name, HostEntry& made,
                      CallSite site = CallSite::Here());

// Deletes the plain file name, or every one whose host name its last part
// matches as a pattern of "*" and "?"; a pattern passes over names beginning
// with "." and anything but plain files. Raises 64, 68, 53 (none found), 75
// (name is no plain file, or one is read-only: no owner write bit), 55 (one
// is open) or a device code; the files deleted before a failure stay
// deleted. A later file made under name gets the exact host name deleted.
void DeleteFile(OpenFileTable& files, TextView name,
                CallSite site = CallSite::Here());

// Deletes the old backup name as DeleteFile does, except that another name
// of the file list (left by a run stopped after its backup) goes whatever
// its mode. list may be null.
void DeleteOldBackup(OpenFileTable& files, TextView name,
                     const FileIdentity* list,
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
