#include "host/file_access.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "host/failure_codes.h"

namespace kweld {

namespace {

using C = FileCondition;

constexpr std::string_view kAccessList = "system.posix_acl_access";

// Whether name lies in a namespace that only a privileged process may
// write, so that a refusal to write it is passed over.
bool NeedsPrivilege(std::string_view name) {
  return name.starts_with("trusted.") || name.starts_with("security.");
}

std::string WhatAttribute(std::string_view name) {
  return name == kAccessList ? "ACL" : "attribute " + std::string(name);
}

AccessCopy Refused(Host& host, FileCondition condition, std::string what) {
  return {condition, std::move(what), ErrorNumberAfter(host, condition)};
}

// A difference found after the copy: the file system did not keep it.
AccessCopy NotKept(std::string what) {
  return {C::kAccessDenied, std::move(what), EPERM};
}

// The attribute names of handle; none on a file system without them.
FileCondition NamesOf(Host& host, HostHandle handle,
                      std::vector<std::string>& names) {
  const FileCondition condition = host.AttributeNames(handle, names);
  if (condition == C::kNotSupported) {
    names.clear();
    return C::kOk;
  }
  return condition;
}

// The value of the ACL of handle; empty for none.
FileCondition AccessListOf(Host& host, HostHandle handle, std::string& value) {
  value.clear();
  const FileCondition condition =
      host.ReadAttribute(handle, std::string(kAccessList), value);
  return condition == C::kFileNotFound || condition == C::kNotSupported
             ? C::kOk
             : condition;
}

// to's attributes made from's: those from lacks taken away, then each of
// from's written.
AccessCopy CopyAttributes(Host& host, HostHandle from, HostHandle to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (const FileCondition condition = NamesOf(host, from, wanted);
      condition != C::kOk) {
    return Refused(host, condition, "attributes");
  }
  if (const FileCondition condition = NamesOf(host, to, present);
      condition != C::kOk) {
    return Refused(host, condition, "attributes");
  }
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
      continue;
    }
    const FileCondition condition = host.RemoveAttribute(to, name);
    if (condition == C::kOk || condition == C::kFileNotFound ||
        (condition == C::kAccessDenied && NeedsPrivilege(name))) {
      continue;
    }
    return Refused(host, condition, WhatAttribute(name));
  }
  std::string value;
  for (const std::string& name : wanted) {
    FileCondition condition = host.ReadAttribute(from, name, value);
    if (condition == C::kFileNotFound) continue;  // gone meanwhile
    if (condition == C::kOk) condition = host.WriteAttribute(to, name, value);
    if (condition == C::kOk ||
        (condition == C::kAccessDenied && NeedsPrivilege(name))) {
      continue;
    }
    return Refused(host, condition, WhatAttribute(name));
  }
  return {};
}

}  // namespace

AccessCopy CopyAccess(Host& host, HostHandle from, HostHandle to) {
  FileStatus source;
  FileStatus made;
  if (const FileCondition condition = host.StatusOf(from, source);
      condition != C::kOk) {
    return Refused(host, condition, "access");
  }
  if (const FileCondition condition = host.StatusOf(to, made);
      condition != C::kOk) {
    return Refused(host, condition, "access");
  }
  // The owner goes first: a change of owner clears the set-id bits.
  bool owners = true;
  if (made.owner != source.owner || made.group != source.group) {
    const FileCondition condition =
        host.ChangeOwner(to, source.owner, source.group);
    if (condition == C::kNotSupported) {
      owners = false;
    } else if (condition != C::kOk) {
      return Refused(host, condition,
                     made.owner != source.owner ? "owner" : "group");
    }
  }
  if (AccessCopy copy = CopyAttributes(host, from, to);
      copy.condition != C::kOk) {
    return copy;
  }
  // The bits after the ACL: they set its mask as the list's bits set the
  // list's.
  bool modes = true;
  if (const FileCondition condition = host.ChangeMode(to, source.mode);
      condition == C::kNotSupported) {
    modes = false;
  } else if (condition != C::kOk) {
    return Refused(host, condition, "permission bits");
  }

  if (const FileCondition condition = host.StatusOf(to, made);
      condition != C::kOk) {
    return Refused(host, condition, "access");
  }
  if (owners && made.owner != source.owner) return NotKept("owner");
  if (owners && made.group != source.group) return NotKept("group");
  if (modes && made.mode != source.mode) return NotKept("permission bits");
  std::string source_list;
  std::string made_list;
  if (const FileCondition condition = AccessListOf(host, from, source_list);
      condition != C::kOk) {
    return Refused(host, condition, "ACL");
  }
  if (const FileCondition condition = AccessListOf(host, to, made_list);
      condition != C::kOk) {
    return Refused(host, condition, "ACL");
  }
  if (made_list != source_list) return NotKept("ACL");
  return {};
}

}  // namespace kweld
