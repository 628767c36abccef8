// File names: where a name, as the user typed it, lies on this host.
//
// Drives: the host says which folder a drive letter stands for
// (Host::DriveFolder); a relative name on the current drive, C:, starts from
// the process's working folder. Past the drive, a name is host components
// between "\" or "/"; the host resolves "." and "..".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.h"
#include "host/host.h"
#include "values/text.h"

namespace kweld {

// A name checked and taken apart: the host folder it starts from and its
// components as typed.
struct CanonicalName {
  char drive = '\0';  // 'A' to 'Z'; '\0' for a network name
  // The host folder the components start from; empty for a network name,
  // which lies on no host folder.
  std::string start;
  // The components in order, "." and ".." among them; a last empty one
  // stands for a name that ends with a separator.
  std::vector<std::string> parts;
  bool wildcard = false;  // the last component holds "*" or "?"
  bool dot = false;       // the last component holds a "."

  // The name's identity for this run's memory of what it was found under.
  std::string Key() const;
};

// Where a name lies on the host.
struct HostEntry {
  // The host folder that holds the entry, or would hold it.
  std::string folder;
  // The entry's exact host name as found, or the name to create it under;
  // empty when the name stands for the folder itself.
  std::string name;
  // kOk when found; kFileNotFound when only the last component is missing;
  // kPathNotFound when a folder on the way is missing; else as the host says.
  FileCondition condition = FileCondition::kOk;
  // The errno behind a condition other than kOk.
  int error_number = 0;
  FileStatus status;  // of the entry itself (a link is not followed)

  // The entry's host path.
  std::string path() const;
};

// The host side of names for one run: the drives, and the host folder and
// exact host name each name was found or made under, so that a name means
// the same entry from its first lookup to the end of the run.
class HostNames {
 public:
  explicit HostNames(Host& host) : host_(host) {}
  Host& host() const { return host_; }

  // The host folder of drive letter (A to Z), or nothing when it is no drive.
  std::optional<std::string> DriveFolder(char letter) const;

  // From now on name stands for entry's exact host name, in the folder it
  // was found in: a rename or a file made gives its name this way.
  void Remember(const CanonicalName& name, const HostEntry& entry);

 private:
  friend HostEntry FindHostEntry(HostNames& names, const CanonicalName& name);

  // Where name lies on the host as this run finds it: FindHostEntry of its
  // CanonicalPath. For the list, its folder and exact host name as found; for
  // the backup, its host path. Raises as CanonicalPath.
  HostEntry LookUp(HostNames& names, TextView name,
                   CallSite site = CallSite::Here());

  Host& host_;
  std::map<std::string, std::string> folders_;  // key of a folder name
  std::map<std::string, std::string> entries_;  // key -> exact host name
};

// Checks name and takes it apart. Raises 64 "Bad file name" for a control
// character or a wildcard in a folder component, 68 "Device unavailable"
// for a drive that does not exist or a working folder that cannot be had.
CanonicalName CanonicalPath(HostNames& names, TextView name,
                            CallSite site = CallSite::Here());

// Whether two host names are equal ignoring the case of a to z.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Whether host_name matches pattern: "*" stands for any run of characters,
// "?" for any one, a to z match in either case. Names that begin with "."
// match no pattern.
bool MatchesPattern(std::string_view pattern, std::string_view host_name);

// Walks name from its start folder one component at a time. A component
// names the entry with exactly its bytes; failing that, the only entry equal
// to it ignoring the case of a to z; failing that (none, or two or more),
// nothing. What is found is remembered in names, and a name found before
// stands for the same folder and exact host name again, present or not.
HostEntry FindHostEntry(HostNames& names, const CanonicalName& name);

// Where name lies on the host as this run finds it: FindHostEntry of its
// CanonicalPath. For the list, its folder and exact host name as found; for
// the backup, its host path. Raises as CanonicalPath.
HostEntry LookUp(HostNames& names, TextView name,
                 CallSite site = CallSite::Here());

}  // namespace kweld
