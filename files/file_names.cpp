#include "files/file_names.h"

#include "errors/error_codes.h"
#include "host/failure_codes.h"
#include "values/shown_text.h"

namespace kweld {

namespace {

constexpr char kCurrentDrive = 'C';

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string JoinHost(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The entry of folder that part names: the one with exactly its bytes, else
// the only one equal to it ignoring case. kFileNotFound when there is none
// or more than one; a failure to list the folder as the host gives it, its
// errno in error_number. A folder that may be crossed but not listed is
// crossed by the exact name; kAccessDenied when it cannot be crossed.
FileCondition FindInFolder(Host& host, const std::string& folder,
                           const std::string& part, std::string& found,
                           int& error_number) {
  std::vector<FolderEntry> entries;
  error_number = ErrorNumberOf(FileCondition::kFileNotFound);
  const FileCondition listed = host.ListFolder(folder, entries);
  if (listed == FileCondition::kAccessDenied) {
    FileStatus status;
    const FileCondition named = host.Status(JoinHost(folder, part), status);
    if (named == FileCondition::kOk) {
      found = part;
      return named;
    }
    error_number = ErrorNumberAfter(host, named);
    // A name missing from a folder that is there is only not found.
    return named == FileCondition::kPathNotFound ? FileCondition::kFileNotFound
                                                 : named;
  }
  if (listed != FileCondition::kOk) {
    error_number = ErrorNumberAfter(host, listed);
    return listed;
  }
  const std::string* only = nullptr;
  int alike = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.name == part) {
      found = entry.name;
      return FileCondition::kOk;
    }
    if (SameIgnoringCase(entry.name, part)) {
      only = &entry.name;
      ++alike;
    }
  }
  if (alike != 1) return FileCondition::kFileNotFound;
  found = *only;
  return FileCondition::kOk;
}

// The reason a name is refused, naming it: the step it is refused in may be
// about another file.
std::string BadName(TextView name, std::string_view what) {
  return "\"" + Shown(name) + "\" " + std::string(what);
}

}  // namespace

std::string CanonicalName::Key() const {
  std::string key(1, drive);
  key += start;
  key += '\0';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) key += '/';
    key += parts[i];
  }
  return key;
}

std::string HostEntry::path() const {
  return name.empty() ? folder : JoinHost(folder, name);
}

std::optional<std::string> HostNames::DriveFolder(char letter) const {
  return host_.DriveFolder(letter);
}

void HostNames::Remember(const CanonicalName& name, const HostEntry& entry) {
  if (!entry.name.empty()) entries_[name.Key()] = entry.name;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view host_name) {
  if (host_name.empty() || host_name.front() == '.') return false;
  // The last "*" seen and where the name stood when it was met: on a
  // mismatch, that "*" takes one more character.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < host_name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                Upper(pattern[p]) == Upper(host_name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

CanonicalName CanonicalPath(HostNames& names, TextView name, CallSite site) {
  CanonicalName result;
  TextView rest = name;
  if (name.size() >= 2 && IsSeparator(name[0]) && name[1] == name[0]) {
    rest = name.substr(2);
    // A network name lies on no host folder, but where the host's paths
    // have drives: there "\\server\share" is the system's own folder.
    std::string working;
    if (names.host().WorkingDirectory(working) == FileCondition::kOk &&
        working.size() >= 2 && (working[1] == ':' || working[1] == '/')) {
      const std::size_t server_end = rest.find_first_of("\\/");
      const std::size_t share_end =
          server_end == TextView::npos
              ? TextView::npos
              : rest.find_first_of("\\/", server_end + 1);
      const TextView server = rest.substr(0, server_end);
      const TextView share =
          server_end == TextView::npos
              ? TextView()
              : rest.substr(server_end + 1, share_end == TextView::npos
                                                ? TextView::npos
                                                : share_end - server_end - 1);
      if (!server.empty() && !share.empty()) {
        result.start = "//" + std::string(server) + "/" + std::string(share);
        rest =
            share_end == TextView::npos ? TextView() : rest.substr(share_end);
      }
    }
  } else {
    const bool drive_given = name.size() >= 2 && name[1] == ':';
    if (drive_given) rest = name.substr(2);
    const bool rooted = !rest.empty() && IsSeparator(rest[0]);
    // The current drive is the working folder's where the host's paths
    // begin with a drive ("D:/BBS"), else C:.
    char current = kCurrentDrive;
    std::string working;
    FileCondition working_condition = FileCondition::kOk;
    int working_error = 0;
    if (!rooted || !drive_given) {
      working_condition = names.host().WorkingDirectory(working);
      if (working_condition != FileCondition::kOk) {
        working_error = ErrorNumberAfter(names.host(), working_condition);
      } else if (working.size() >= 2 && working[1] == ':') {
        current = Upper(working[0]);
      }
    }
    const char letter = drive_given ? Upper(name[0]) : current;
    const std::optional<std::string> folder = names.DriveFolder(letter);
    if (!folder) {
      Raise(kDeviceUnavailable, site,
            {{},
             {},
             0,
             std::string("no drive ") + letter + ": (KWELD_DRIVE_" + letter +
                 " names no folder)"});
    }
    result.drive = letter;
    result.start = *folder;
    if (letter == current && !rooted) {
      if (working_condition != FileCondition::kOk) {
        Raise(kDeviceUnavailable, site,
              {{}, "find the working folder", working_error, {}});
      }
      result.start = working;
    }
  }
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\0')) {
    rest.remove_suffix(1);
  }

  std::string part;
  auto finish_part = [&] {
    if (!part.empty()) result.parts.push_back(std::move(part));
    part.clear();
  };
  for (const char c : rest) {
    if (IsSeparator(c)) {
      finish_part();
      continue;
    }
    if (IsControl(static_cast<unsigned char>(c))) {
      Raise(kBadFileName, site,
            {{}, {}, 0, BadName(name, "holds a control character")});
    }
    part += c;
  }
  finish_part();
  if (!rest.empty() && IsSeparator(rest.back())) result.parts.emplace_back();

  for (std::size_t i = 0; i < result.parts.size(); ++i) {
    const std::string& component = result.parts[i];
    const bool wildcard = component.find_first_of("*?") != std::string::npos;
    if (i + 1 < result.parts.size()) {
      if (wildcard) {
        Raise(kBadFileName, site,
              {{}, {}, 0, BadName(name, "has a wildcard in a folder")});
      }
      continue;
    }
    result.wildcard = wildcard;
    result.dot = component.find('.') != std::string::npos && component != "." &&
                 component != "..";
  }
  return result;
}

HostEntry FindHostEntry(HostNames& names, const CanonicalName& name) {
  HostEntry entry;
  if (name.start.empty()) {
    entry.condition = FileCondition::kPathNotFound;
    entry.error_number = ErrorNumberOf(FileCondition::kFileNotFound);
    return entry;
  }
  Host& host = names.host();
  CanonicalName walked = name;  // the components walked so far
  walked.parts.clear();
  std::string folder = name.start;
  const std::size_t count = name.parts.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = name.parts[i];
    const bool last = i + 1 == count;
    walked.parts.push_back(part);
    if (part.empty()) break;  // the name ends with a separator
    if (part == "." || part == "..") {
      folder = JoinHost(folder, part);  // the host resolves it
      continue;
    }
    const std::string key = walked.Key();
    if (!last) {
      if (const auto known = names.folders_.find(key);
          known != names.folders_.end()) {
        folder = known->second;
        continue;
      }
      std::string found;
      const FileCondition condition =
          FindInFolder(host, folder, part, found, entry.error_number);
      if (condition == FileCondition::kAccessDenied) {
        // The folder that cannot be crossed is named: the path ends there.
        entry.folder = folder;
        entry.condition = FileCondition::kPathNotFound;
        return entry;
      }
      if (condition != FileCondition::kOk) {
        entry.folder = folder;
        entry.name = part;
        entry.condition = condition == FileCondition::kFileNotFound
                              ? FileCondition::kPathNotFound
                              : condition;
        return entry;
      }
      folder = JoinHost(folder, found);
      names.folders_[key] = folder;
      continue;
    }
    entry.folder = folder;
    if (const auto known = names.entries_.find(key);
        known != names.entries_.end()) {
      entry.name = known->second;
    } else {
      std::string found;
      entry.condition =
          FindInFolder(host, folder, part, found, entry.error_number);
      if (entry.condition == FileCondition::kAccessDenied) {
        return entry;  // the folder is named: it cannot be crossed
      }
      if (entry.condition != FileCondition::kOk) {
        entry.name = part;  // to be created under the name as typed
        return entry;
      }
      entry.name = found;
    }
  }
  if (entry.name.empty()) entry.folder = folder;

  entry.condition = host.Status(entry.path(), entry.status);
  if (entry.condition != FileCondition::kOk) {
    entry.error_number = ErrorNumberAfter(host, entry.condition);
  } else if (!entry.name.empty()) {
    names.entries_[name.Key()] = entry.name;
  }
  return entry;
}

HostEntry LookUp(HostNames& names, TextView name, CallSite site) {
  return FindHostEntry(names, CanonicalPath(names, name, site));
}

}  // namespace kweld
