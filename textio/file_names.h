// File names: the checked, absolute, upper-cased CanonicalPath of a DOS-style
// name, and where such a path lies on this host.
//
// Drives: C: is the host root "/" and its current directory is the process's
// working directory; another letter X is a drive only when the environment
// variable KWELD_DRIVE_X names a host folder, whose current directory is its
// root. The current drive is C:.
#pragma once

#include <map>
#include <string>

#include "errors/run_error.h"
#include "textio/host.h"
#include "values/text.h"

namespace kweld {

inline constexpr int kMaxPathLength = 129;

struct CanonicalName {
  Text path;
  bool wildcard = false;  // the last part holds "*" or "?"
  bool dot = false;       // the last part holds a "."
};

// The host side of DOS names for one run: the drives and the host name each
// canonical path was last found under, so that a file created again keeps
// its exact host name.
class HostNames {
 public:
  explicit HostNames(Host& host) : host_(host) {}
  Host& host() const { return host_; }

  // The host folder of drive letter (A to Z), or nothing when it is no drive.
  std::optional<std::string> DriveFolder(char letter) const;

  // Remembers and recalls the host path a canonical path was found under.
  void Remember(const std::string& canonical, const std::string& host_path);
  std::optional<std::string> Recall(const std::string& canonical) const;

 private:
  Host& host_;
  std::map<std::string, std::string> found_;
};

// Raises 64 "Bad file name" or 68 "Device unavailable".
CanonicalName CanonicalPath(HostNames& names, TextView name,
                            CallSite site = CallSite::Here());

// Where a canonical path lies on the host.
struct HostEntry {
  // The host path found; when the last component is missing, the host path
  // to create it under.
  std::string host_path;
  // kOk when found; kFileNotFound when only the last component is missing;
  // kPathNotFound when a folder on the way is missing.
  FileCondition condition = FileCondition::kOk;
  FileStatus status;  // of the entry found
};

HostEntry FindHostEntry(HostNames& names, TextView canonical_path);

}  // namespace kweld
