// File names: the checked, absolute, upper-cased CanonicalPath of a DOS-style
// name, and where such a path lies on this host.
//
// Drives: C: is the host root "/" and its current directory is the process's
// working directory; another letter X is a drive only when the environment
// variable KWELD_DRIVE_X names a host folder, whose current directory is its
// root. The current drive is C:.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// One part of a name (between separators) as CanonicalPath forms it: a to z
// upper-cased, at most 8 characters before the dot (a 9th starts the
// extension behind an inserted dot), at most 3 after it.
class NamePart {
 public:
  // Appends c; false when c makes the part a bad file name (a refused or
  // control character, a leading blank, a second dot, "..." or ".x").
  bool Add(unsigned char c);
  // The part so far; "." and ".." stand for themselves.
  const std::string& text() const { return text_; }

  bool wildcard = false;  // holds "*" or "?"
  bool dot = false;       // holds a dot, an inserted one included

 private:
  std::string text_;
  bool has_dot_ = false;
  int base_length_ = 0;
  int extension_length_ = 0;
};

// A host name put into the 8.3 form by the rules of NamePart; none for a
// name beginning with "." (hidden) or one the rules refuse.
std::optional<std::string> ShortForm(std::string_view host_name);

// Whether part, the last part of a canonical path, names the host entry
// host_name: its upper-cased name (a to z) or its 8.3 form equals part
// (a part ending in "." names the form without an extension).
bool NamesEntry(std::string_view part, std::string_view host_name);

// Whether host_name's 8.3 form matches pattern, a part holding "*" or "?":
// "*" stands for the rest of the name or of the extension, "?" for any one
// character or none. A name without an 8.3 form never matches.
bool MatchesPattern(std::string_view pattern, std::string_view host_name);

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

// Walks canonical_path from its drive's host folder one component at a
// time; a component names an entry as NamesEntry says, an entry named
// exactly like it first, else the first match in byte order. A path found is
// remembered in names. A missing last component is given the host name its
// path was last found under in this run, else the component as written.
HostEntry FindHostEntry(HostNames& names, TextView canonical_path);

}  // namespace kweld
