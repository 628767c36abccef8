/*
 * Turns the condition a host call ended with into the error code of the operation that failed,
 * with one table for each kind of operation, and into a system error number to go with it. Each
 * operation table consults CodeForCritical, whose zero lets it go on to its own rows. IsSharing
 * and IsAccessDenied overlap, so the narrower tests come before the wider one, and what no row
 * names ends in the table's last return. RaiseHostFailure joins a code picked by its caller with
 * the number from ErrorNumberAfter and raises both.
 */
#include "host/failure_codes.h"

#include <cerrno>
#include <utility>

#include "errors/error_codes.h"

namespace kweld {

namespace {

using C = FileCondition;

// Both conditions also count as access denied below, so a table that gives them a code of their
// own has to ask this first.
bool IsSharing(C c) {
  return c == C::kSharingViolation || c == C::kLockViolation;
}

// Access denied, with or without an extended error that says why. Outside
// a rename, a name taken is one more kind of it.
bool IsAccessDenied(C c) {
  // As IsSharing is part of this set, a table that asks only this question, such as CodeForDelete,
  // gives a locked file 75 and not 70.
  return c == C::kAccessDenied || c == C::kNameTaken || IsSharing(c) ||
         c == C::kCannotMakeEntry;
}

}  // namespace

// The result is a string literal, so nobody has to free it. Without a default in the switch, a
// compiler can warn when a new condition has no name here.
const char* ConditionName(FileCondition condition) {
  switch (condition) {
    case C::kOk:
      return "ok";
    case C::kFileNotFound:
      return "file not found";
    case C::kPathNotFound:
      return "path not found";
    case C::kTooManyFiles:
      return "too many files";
    case C::kAccessDenied:
      return "access denied";
    case C::kNameTaken:
      return "name taken";
    case C::kNotSameDevice:
      return "not the same device";
    case C::kSharingViolation:
      return "sharing violation";
    case C::kLockViolation:
      return "lock violation";
    case C::kCannotMakeEntry:
      return "cannot make directory entry";
    case C::kShortWrite:
      return "short write";
    case C::kOtherFailure:
      return "other failure";
    case C::kNotSupported:
      return "not supported";
    case C::kWriteProtected:
      return "write protected";
    case C::kUnitMissing:
      return "unit missing";
    case C::kOutOfPaper:
      return "out of paper";
    case C::kWriteFault:
      return "write fault";
    case C::kDriveNotReady:
      return "drive not ready";
    case C::kBadMedia:
      return "bad media";
    case C::kDeviceNotReady:
      return "device not ready";
    case C::kDeviceFailure:
      return "device failure";
  }
  // Reached only by a value that is none of the cases above, such as a number cast to the enum.
  return "unknown";
}

ErrorCode CodeForCritical(FileCondition condition) {
  switch (condition) {
    case C::kWriteProtected:
      return kPermissionDenied;
    case C::kUnitMissing:
      return kDeviceUnavailable;
    case C::kOutOfPaper:
      return kOutOfPaper;
    case C::kWriteFault:
      return kDeviceFault;
    case C::kDriveNotReady:
      return kDiskNotReady;
    case C::kBadMedia:
      return kDiskMediaError;
    case C::kDeviceNotReady:
      return kDeviceTimeout;
    case C::kDeviceFailure:
      return kDeviceIoError;
    // The other tables use the result as a truth value and go on with their own rows when it is
    // zero, so no device-level code may ever be zero.
    default:
      return kNotCritical;
  }
}

ErrorCode CodeForRename(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  // Only a name taken is "already exists": the rename trap deletes the old
  // backup on that code.
  if (condition == C::kNameTaken) return kFileAlreadyExists;
  // This row and the next must stay above IsAccessDenied, which accepts their conditions too.
  // Below it, a lock violation would give 75 instead of 70, and kCannotMakeEntry 75 instead of 67.
  if (IsSharing(condition)) return kPermissionDenied;
  if (condition == C::kCannotMakeEntry) return kTooManyFiles;
  if (IsAccessDenied(condition)) return kPathFileAccessError;
  // A host failure never reads as the utility's own "Illegal function
  // call": out of handles, out of room (a new name needs an entry, on some
  // file systems an inode), and anything else the host reports.
  switch (condition) {
    case C::kFileNotFound:
      return kFileNotFound;
    case C::kPathNotFound:
      return kPathNotFound;
    case C::kNotSameDevice:
      return kRenameAcrossDisks;
    case C::kTooManyFiles:
      return kTooManyFiles;
    case C::kShortWrite:
      return kDiskFull;
    default:
      return kPathFileAccessError;
  }
}

// There is no row for sharing, so a locked file gives 75 here where a rename gives 70. Whatever is
// left, a missing path and kOtherFailure included, reads as file not found, 53.
ErrorCode CodeForDelete(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  if (condition == C::kTooManyFiles) return kTooManyFiles;
  if (IsAccessDenied(condition)) return kPathFileAccessError;
  return kFileNotFound;
}

ErrorCode CodeForOpenInput(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  // Asked before IsAccessDenied, which would otherwise turn a sharing violation into 75.
  if (IsSharing(condition)) return kPermissionDenied;
  if (IsAccessDenied(condition)) return kPathFileAccessError;
  switch (condition) {
    case C::kPathNotFound:
      return kPathNotFound;
    case C::kTooManyFiles:
      return kTooManyFiles;
    default:
      return kFileNotFound;
  }
}

// The step matters as much as the condition: kFileNotFound gives 67 at kOpen but 53 at kCreate and
// kReopen, while kPathNotFound gives 76 at kOpen and 67 at the other two.
ErrorCode CodeForOpenOutput(OutputStep step, FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  if (step == OutputStep::kCreate) {
    // The folder that cannot take another entry is counted as out of files;
    // a disk without room or a free inode for the new file is full.
    if (condition == C::kCannotMakeEntry) return kTooManyFiles;
    if (condition == C::kShortWrite) return kDiskFull;
    // No sharing test comes before this one, so a sharing violation met while creating gives 75,
    // though it gives 70 when opening or reopening.
    if (IsAccessDenied(condition)) return kPathFileAccessError;
    if (condition == C::kFileNotFound) return kFileNotFound;
    return kTooManyFiles;
  }
  if (IsSharing(condition)) return kPermissionDenied;
  if (IsAccessDenied(condition)) return kPathFileAccessError;
  if (step == OutputStep::kOpen) {
    if (condition == C::kPathNotFound) return kPathNotFound;
  } else if (condition == C::kFileNotFound) {
    return kFileNotFound;
  }
  return kTooManyFiles;
}

// No condition matches two of these tests, so their order is free. Access denied needs no row,
// because the last return gives it the same 75.
ErrorCode CodeForTransfer(FileCondition condition) {
  if (IsSharing(condition)) return kPermissionDenied;
  if (condition == C::kShortWrite) return kDiskFull;
  if (condition == C::kTooManyFiles) return kTooManyFiles;
  if (ErrorCode code = CodeForCritical(condition)) return code;
  return kPathFileAccessError;
}

#if defined(_WIN32)
int ErrorNumberOf(FileCondition condition) {
  // Win32 error codes, as the Windows host reports its failures.
  switch (condition) {
    case C::kOk:
      return 0;
    case C::kFileNotFound:
      return 2;  // ERROR_FILE_NOT_FOUND
    case C::kPathNotFound:
      return 3;  // ERROR_PATH_NOT_FOUND
    case C::kTooManyFiles:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case C::kAccessDenied:
      return 5;  // ERROR_ACCESS_DENIED
    case C::kNameTaken:
      return 80;  // ERROR_FILE_EXISTS
    case C::kNotSameDevice:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case C::kSharingViolation:
      return 32;  // ERROR_SHARING_VIOLATION
    case C::kLockViolation:
      return 33;  // ERROR_LOCK_VIOLATION
    case C::kCannotMakeEntry:
      return 82;  // ERROR_CANNOT_MAKE
    case C::kShortWrite:
      return 112;  // ERROR_DISK_FULL
    case C::kOtherFailure:
      return 87;  // ERROR_INVALID_PARAMETER
    case C::kNotSupported:
      return 50;  // ERROR_NOT_SUPPORTED
    case C::kWriteProtected:
      return 19;  // ERROR_WRITE_PROTECT
    case C::kUnitMissing:
      return 20;  // ERROR_BAD_UNIT
    case C::kOutOfPaper:
      return 28;  // ERROR_OUT_OF_PAPER
    case C::kWriteFault:
      return 29;  // ERROR_WRITE_FAULT
    case C::kDriveNotReady:
      return 21;  // ERROR_NOT_READY
    case C::kBadMedia:
      return 1785;  // ERROR_UNRECOGNIZED_MEDIA
    case C::kDeviceNotReady:
      return 121;  // ERROR_SEM_TIMEOUT
    case C::kDeviceFailure:
      return 31;  // ERROR_GEN_FAILURE
  }
  return 31;
}
#else
// Several conditions share a number, such as the five that give EIO and the two that give ENOENT,
// so the condition cannot be told from the result.
int ErrorNumberOf(FileCondition condition) {
  switch (condition) {
    case C::kOk:
      return 0;
    case C::kFileNotFound:
    case C::kPathNotFound:
      return ENOENT;
    case C::kTooManyFiles:
      return EMFILE;
    case C::kAccessDenied:
      return EACCES;
    case C::kNameTaken:
      return EEXIST;
    case C::kNotSameDevice:
      return EXDEV;
    case C::kSharingViolation:
      return EBUSY;
    case C::kLockViolation:
      return EAGAIN;
    case C::kCannotMakeEntry:
      return EMLINK;
    case C::kShortWrite:
      return ENOSPC;
    case C::kOtherFailure:
      return EINVAL;
    case C::kNotSupported:
      return EOPNOTSUPP;
    case C::kWriteProtected:
      return EROFS;
    case C::kUnitMissing:
      return ENXIO;
    case C::kDeviceNotReady:
      return ETIMEDOUT;
    case C::kOutOfPaper:
    case C::kWriteFault:
    case C::kDriveNotReady:
    case C::kBadMedia:
    case C::kDeviceFailure:
      return EIO;
  }
  return EIO;
}
#endif

// The host's own number wins, and zero from it counts as none. A kShortWrite with no number from
// the host thus gives ENOSPC, or 112 on Windows.
int ErrorNumberAfter(Host& host, FileCondition condition) {
  const int error_number = host.LastErrorNumber();
  return error_number != 0 ? error_number : ErrorNumberOf(condition);
}

void RaiseHostFailure(ErrorCode code, Host& host, FileCondition condition,
                      std::string path, std::string doing, CallSite site) {
  // Raise must not return, as the header declares this function noreturn. Both strings are moved
  // into the error, so they are empty-handed for any use after this.
  Raise(code, site,
        {std::move(path),
         std::move(doing),
         ErrorNumberAfter(host, condition),
         {}});
}

}  // namespace kweld
