#include "textio/failure_codes.h"

namespace kweld {

namespace {

using C = FileCondition;

bool IsSharing(C c) {
  return c == C::kSharingViolation || c == C::kLockViolation;
}

// Access denied, with or without an extended error that says why. Outside
// a rename, a name taken is one more kind of it.
bool IsAccessDenied(C c) {
  return c == C::kAccessDenied || c == C::kNameTaken || IsSharing(c) ||
         c == C::kCannotMakeEntry;
}

}  // namespace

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
  return "unknown";
}

ErrorCode CodeForCritical(FileCondition condition) {
  switch (condition) {
    case C::kWriteProtected:
      return 70;  // Permission denied
    case C::kUnitMissing:
      return 68;  // Device unavailable
    case C::kOutOfPaper:
      return 27;  // Out of paper
    case C::kWriteFault:
      return 25;  // Device fault
    case C::kDriveNotReady:
      return 71;  // Disk not ready
    case C::kBadMedia:
      return 72;  // Disk-media error
    case C::kDeviceNotReady:
      return 24;  // Device timeout
    case C::kDeviceFailure:
      return 57;  // Device I/O error
    default:
      return 0;
  }
}

ErrorCode CodeForRename(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  // Only a name taken is "already exists": the rename trap deletes the old
  // backup on that code.
  if (condition == C::kNameTaken) return 58;        // File already exists
  if (IsSharing(condition)) return 70;              // Permission denied
  if (condition == C::kCannotMakeEntry) return 67;  // Too many files
  if (IsAccessDenied(condition)) return 75;         // Path/File access error
  switch (condition) {
    case C::kFileNotFound:
      return 53;  // File not found
    case C::kPathNotFound:
      return 76;  // Path not found
    case C::kNotSameDevice:
      return 74;  // Rename across disks
    default:
      return 5;  // Illegal function call
  }
}

ErrorCode CodeForDelete(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  if (IsAccessDenied(condition)) return 75;  // Path/File access error
  return 53;                                 // File not found
}

ErrorCode CodeForOpenInput(FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  if (IsSharing(condition)) return 70;       // Permission denied
  if (IsAccessDenied(condition)) return 75;  // Path/File access error
  switch (condition) {
    case C::kPathNotFound:
      return 76;  // Path not found
    case C::kTooManyFiles:
      return 67;  // Too many files
    default:
      return 53;  // File not found
  }
}

ErrorCode CodeForOpenOutput(OutputStep step, FileCondition condition) {
  if (ErrorCode code = CodeForCritical(condition)) return code;
  if (step == OutputStep::kCreate) {
    // The folder that cannot take another entry is counted as out of files.
    if (condition == C::kCannotMakeEntry) return 67;
    if (IsAccessDenied(condition)) return 75;
    if (condition == C::kFileNotFound) return 53;
    return 67;
  }
  if (IsSharing(condition)) return 70;
  if (IsAccessDenied(condition)) return 75;
  if (step == OutputStep::kOpen) {
    if (condition == C::kPathNotFound) return 76;
  } else if (condition == C::kFileNotFound) {
    return 53;
  }
  return 67;
}

ErrorCode CodeForTransfer(FileCondition condition) {
  if (IsSharing(condition)) return 70;
  if (condition == C::kShortWrite) return 61;  // Disk full
  if (ErrorCode code = CodeForCritical(condition)) return code;
  return 75;
}

}  // namespace kweld
