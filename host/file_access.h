// Giving a new file the access of an old one: owner, group, permission bits
// and every extended attribute, its ACL among them, so that the new file
// grants nobody anything the old one did not.
#pragma once

#include <string>

#include "host/host.h"

namespace kweld {

// The outcome of a copy of access: kOk, or the condition of the step that
// could not be done, what it was about ("owner", "group", "permission bits",
// "ACL" or "attribute NAME") and the errno behind it.
struct AccessCopy {
  FileCondition condition = FileCondition::kOk;
  std::string what;
  int error_number = 0;
};

// Gives the open file to the owner, group, permission bits and extended
// attributes of the open file from, and takes from it every attribute from
// does not have. Passed over: owners and modes on a file system that stores
// none, attributes on one without them, and the trusted. and security.
// attributes a process without the privilege may not write. Afterwards the
// owner, group, bits and ACL of to are checked against from's. To be done
// before to holds a byte, while only its owner may open it.
AccessCopy CopyAccess(Host& host, HostHandle from, HostHandle to);

}  // namespace kweld
