/*
 * Turns a DOS-style name into an absolute, upper-cased path and finds the host entry that such a
 * path stands for. CanonicalPath puts the drive and, for a relative name, the current directory in
 * front, then feeds the rest through a NamePart for each part, which checks it and cuts it to 8.3.
 * FindHostEntry takes the finished path, lists one host folder per component and picks the entry
 * by NamesEntry. Both ask HostNames where a drive lies. FindHostEntry also stores a path it has
 * found there, and a later search for the same path uses it when the file is gone.
 */
#include "textio/file_names.h"

#include <algorithm>
#include <vector>

#include "errors/error_codes.h"

namespace kweld {

namespace {

constexpr char kCurrentDrive = 'C';

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string Uppered(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// A byte below 20h or one of the eleven characters a name may not hold.
bool IsRefused(unsigned char c) {
  // The parameter is unsigned so that bytes from 80h up count as large; as signed chars they would
  // be negative and fall below 20h.
  if (c < 0x20) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

std::string_view LastPart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string JoinHost(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // The C: root is "/" itself, so joining "data" to it gives "/data" and not "//data".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The current directory of drive letter as the system reports it: the
// components after the root, upper-cased, with "\" between them; empty for
// the root. False when it cannot be had.
bool CurrentDirectory(HostNames& names, char letter, std::string& directory) {
  directory.clear();
  if (letter != kCurrentDrive) return true;  // a mapped drive is at its root
  std::string working;
  if (names.host().WorkingDirectory(working) != FileCondition::kOk) {
    return false;
  }
  std::size_t start = 0;
  while (start < working.size()) {
    std::size_t end = working.find('/', start);
    if (end == std::string::npos) end = working.size();
    // Skips the empty stretch before the leading "/": "/srv/bbs-files" becomes "SRV\BBS-FILES".
    // The components are neither checked nor cut to 8.3 here.
    if (end > start) {
      if (!directory.empty()) directory += '\\';
      directory +=
          Uppered(std::string_view(working).substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

bool NamePart::Add(unsigned char c) {
  if (c == '.') {
    // Leading dots leave dot and has_dot_ unset, so "." and ".." count as parts without a dot.
    if (text_.empty() || text_ == ".") {
      text_ += '.';  // "." or ".." so far
      return true;
    }
    // An inserted dot has set has_dot_ too, so "VERYLONGNAME.TXT" fails here at its written dot.
    if (text_ == ".." || has_dot_) return false;
    has_dot_ = true;
    dot = true;
    text_ += '.';
    return true;
  }
  if (text_ == "." || text_ == "..") return false;  // "..." or ".x"
  if (IsRefused(c)) return false;
  if (c == ' ' && text_.empty()) return false;
  const char upper = Upper(static_cast<char>(c));
  if (upper == '*' || upper == '?') wildcard = true;
  if (!has_dot_) {
    // The ninth character falls through to the extension and is kept there: "ABCDEFGHI" gives
    // "ABCDEFGH.I".
    if (base_length_ < 8) {
      ++base_length_;
      text_ += upper;
      return true;
    }
    // A 9th character of the name begins the extension.
    has_dot_ = true;
    dot = true;
    text_ += '.';
  }
  // Characters past the third are dropped without an error, but only after the checks above:
  // "A.TXTX" gives "A.TXT", while "A.TXT+" is refused.
  if (extension_length_ < 3) {
    ++extension_length_;
    text_ += upper;
  }
  return true;
}

std::optional<std::string> ShortForm(std::string_view host_name) {
  // Add accepts "." and ".." as parts, so a leading dot has to be turned away before it.
  if (host_name.empty() || host_name.front() == '.') return std::nullopt;
  NamePart part;
  for (const char c : host_name) {
    // Add does not refuse separators, and a POSIX file name may hold a backslash, so they are
    // tested here.
    if (IsSeparator(c) || !part.Add(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
  }
  return part.text();
}

bool NamesEntry(std::string_view part, std::string_view host_name) {
  // The whole name is compared first because components from the working directory are not cut to
  // 8.3, and a name such as ".hidden" has no 8.3 form.
  if (Uppered(host_name) == part) return true;
  const std::optional<std::string> short_form = ShortForm(host_name);
  if (!short_form) return false;
  // "NAME." is NAME with an empty extension.
  if (part.size() > 1 && part.back() == '.' && part != "..") {
    part.remove_suffix(1);
  }
  return *short_form == part;
}

bool MatchesPattern(std::string_view pattern, std::string_view host_name) {
  const std::optional<std::string> short_form = ShortForm(host_name);
  if (!short_form) return false;
  // Both as eleven blank-padded positions, name then extension; "*" fills
  // the rest of its field with "?", and "?" takes any character or none.
  auto fields = [](std::string_view name, bool is_pattern) {
    std::string fixed(11, ' ');
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos
                                           ? std::string_view()
                                           : name.substr(dot + 1);
    auto fill = [&](std::string_view from, std::size_t at, std::size_t width) {
      for (std::size_t i = 0; i < width && i < from.size(); ++i) {
        if (is_pattern && from[i] == '*') {
          std::fill(fixed.begin() + at + i, fixed.begin() + at + width, '?');
          return;
        }
        fixed[at + i] = from[i];
      }
    };
    fill(base, 0, 8);
    fill(extension, 8, 3);
    return fixed;
  };
  const std::string want = fields(pattern, true);
  const std::string have = fields(*short_form, false);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

std::optional<std::string> HostNames::DriveFolder(char letter) const {
  if (letter == kCurrentDrive) return std::string("/");
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::optional<std::string> folder =
      host_.Environment(std::string("KWELD_DRIVE_") + letter);
  // An empty variable counts as unset. The loop then strips slashes at the end but leaves a lone
  // "/".
  if (!folder || folder->empty()) return std::nullopt;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return folder;
}

void HostNames::Remember(const std::string& canonical,
                         const std::string& host_path) {
  found_[canonical] = host_path;
}

std::optional<std::string> HostNames::Recall(
    const std::string& canonical) const {
  const auto found = found_.find(canonical);
  if (found == found_.end()) return std::nullopt;
  return found->second;
}

CanonicalName CanonicalPath(HostNames& names, TextView name, CallSite site) {
  std::string out;
  TextView rest = name;
  std::size_t root = 0;  // the separator that ".." may not go above
  if (name.size() >= 2 && IsSeparator(name[0]) && name[1] == name[0]) {
    // A network name: taken whole, with no drive or directory added.
  } else {
    char letter = kCurrentDrive;
    if (name.size() >= 2 && name[1] == ':') {
      letter = Upper(name[0]);
      // The drive's colon is taken off here because Add refuses a colon.
      rest = name.substr(2);
    }
    if (!names.DriveFolder(letter)) Raise(kDeviceUnavailable, site);
    out += letter;
    out += ':';
    root = out.size();
    if (rest.empty() || !IsSeparator(rest.front())) {
      std::string directory;
      if (!CurrentDirectory(names, letter, directory)) {
        Raise(kDeviceUnavailable, site);
      }
      out += '\\';
      if (!directory.empty()) {
        out += directory;
        out += '\\';
      }
    }
  }
  // Done before the parts are formed, since Add would keep a blank and refuse a NUL byte.
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\0')) {
    rest.remove_suffix(1);
  }

  CanonicalName result;
  NamePart part;
  std::size_t part_start = out.size();
  // Drops a "." part, or a ".." part with the part before it.
  auto finish_part = [&] {
    if (part.text() == "." || part.text() == "..") {
      out.resize(part_start);
      if (part.text() == "..") {
        // In "C:\.." the part starts at 3, so the separator before it is the one at root and
        // nothing is left to remove.
        if (part_start == 0 || part_start - 1 <= root) {
          Raise(kBadFileName, site);
        }
        // For "C:\DATA\.." part_start is 8; the search backwards from 6 skips the separator at 7
        // and finds the one at 2, which leaves "C:\".
        out.resize(out.find_last_of("\\/", part_start - 2) + 1);
      }
      return true;  // removed with its separator
    }
    return false;
  };
  for (const char c : rest) {
    if (IsSeparator(c)) {
      const bool removed = finish_part();
      // After a removed part, out still ends in the separator before it, and adding this one would
      // double it.
      if (!removed) out += c;
      part = NamePart();
      part_start = out.size();
    } else {
      if (!part.Add(static_cast<unsigned char>(c))) Raise(kBadFileName, site);
      // The part is written anew after each character, so cut characters never count towards the
      // length. The limit is tested at each step, so a path that a later ".." would shorten can
      // still be refused.
      out.resize(part_start);
      out += part.text();
    }
    if (out.size() > kMaxPathLength) Raise(kBadFileName, site);
  }
  if (finish_part()) part = NamePart();
  // Needed when rest is empty: the loop has not run, and the current directory alone may be too
  // long.
  if (out.size() > kMaxPathLength) Raise(kBadFileName, site);

  result.path = Text(out, site);
  result.wildcard = part.wildcard;
  result.dot = part.dot;
  return result;
}

namespace {

// The entry of folder that part names, preferring an entry named exactly
// part, then the first in byte order; condition as ListFolder gives it, or
// kFileNotFound when no entry matches.
FileCondition FindInFolder(Host& host, const std::string& folder,
                           std::string_view part, std::string& found) {
  std::vector<FolderEntry> entries;
  const FileCondition listed = host.ListFolder(folder, entries);
  if (listed != FileCondition::kOk) return listed;
  const std::string* best = nullptr;
  for (const FolderEntry& entry : entries) {
    // An exact name ends the search. Otherwise the smallest match is kept, so the order in which
    // the host lists the entries does not matter.
    if (entry.name == part) {
      best = &entry.name;
      break;
    }
    if (NamesEntry(part, entry.name) &&
        (best == nullptr || entry.name < *best)) {
      best = &entry.name;
    }
  }
  if (best == nullptr) return FileCondition::kFileNotFound;
  found = *best;
  return FileCondition::kOk;
}

}  // namespace

HostEntry FindHostEntry(HostNames& names, TextView canonical_path) {
  HostEntry entry;
  const std::string canonical(canonical_path);
  std::optional<std::string> folder;
  if (canonical.size() >= 3 && canonical[1] == ':' &&
      IsSeparator(canonical[2])) {
    folder = names.DriveFolder(canonical[0]);
  }
  if (!folder) {
    // A network name, or a drive that went away, has no host folder.
    entry.condition = FileCondition::kPathNotFound;
    return entry;
  }

  std::string_view rest = std::string_view(canonical).substr(3);
  std::string host_path = *folder;
  for (;;) {
    const std::size_t end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    const bool last = end == std::string_view::npos;
    if (last && part.empty()) break;  // the path names a folder
    std::string found;
    const FileCondition condition =
        part.empty() ? FileCondition::kFileNotFound
                     : FindInFolder(names.host(), host_path, part, found);
    if (condition != FileCondition::kOk) {
      // Leaves the walk for a missing folder on the way, which becomes kPathNotFound, and for a
      // failed listing, whose condition is passed on.
      if (!last || condition != FileCondition::kFileNotFound) {
        entry.host_path = JoinHost(host_path, part);
        entry.condition = condition == FileCondition::kFileNotFound
                              ? FileCondition::kPathNotFound
                              : condition;
        return entry;
      }
      // Created again under the name it was last found under, if any.
      const std::optional<std::string> known = names.Recall(canonical);
      // Only the last component of the remembered path is used; the folder is the one this walk
      // has just reached.
      entry.host_path = JoinHost(host_path, known ? LastPart(*known) : part);
      entry.condition = FileCondition::kFileNotFound;
      return entry;
    }
    host_path = JoinHost(host_path, found);
    if (last) break;
    rest = rest.substr(end + 1);
  }

  entry.host_path = host_path;
  entry.condition = names.host().Status(host_path, entry.status);
  // Status can fail for an entry that was listed, for instance one removed in between; such a path
  // is not remembered.
  if (entry.condition == FileCondition::kOk) {
    names.Remember(canonical, host_path);
  }
  return entry;
}

}  // namespace kweld
