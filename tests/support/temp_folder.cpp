/*
 * Gives a test its own newly made folder and deletes it with its contents on destruction. The
 * constructor settles path_ once, and the other members resolve their relative names against it.
 * Making the folder or changing a mode throws when the system refuses, while cleanup ignores such
 * errors. Creation, removal, Chmod and Exists have a Windows and a Unix version; reading, writing
 * and listing are shared.
 */
#include "tests/support/temp_folder.h"

#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/file_bytes.h"

namespace kweld::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

#if defined(_WIN32)
TempFolder::TempFolder(const fs::path& base) {
  // The system has no mkdtemp: a fresh name until one is free.
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("kw" + std::to_string(random() % 100000000));
    std::error_code error;
    // False for a name already taken as well as for a real error, so both lead to another name
    // until the attempts run out.
    if (fs::create_directory(candidate, error)) {
      // Made absolute so that a later change of the current directory cannot move it.
      path_ = fs::absolute(candidate).generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a folder in " + base.string());
}

fs::path TempFolder::MemoryBase() { return fs::temp_directory_path(); }

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempFolder::Chmod(const std::string& relative, mode_t mode) const {
  if (::_wchmod((path_ / relative).c_str(), mode) != 0) {
    throw std::runtime_error("cannot chmod " + relative);
  }
}

bool TempFolder::Exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::symlink_status(path_ / relative, ignored).type() !=
         fs::file_type::not_found;
}
#else
TempFolder::TempFolder(const fs::path& base) {
  // mkdtemp writes the chosen name over the six X in place, so the pattern must be a writable
  // string and afterwards holds the real path.
  std::string pattern = (base / "kwXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder in " + base.string() + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

fs::path TempFolder::MemoryBase() {
  std::error_code ignored;
  if (fs::is_directory("/dev/shm", ignored) &&
      ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return fs::temp_directory_path();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Folders made unreadable or unwritable by a test must still go.
  ::chmod(path_.c_str(), 0700);
  // The iterator yields a folder before it descends, so the chmod in the body opens each one in
  // time for the increment that enters it.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows a symbolic link and so does chmod; without the second test a link could
    // change the mode of a folder outside this one.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  fs::remove_all(path_, ignored);
}
#endif

void TempFolder::Write(const std::string& relative,
                       const std::string& bytes) const {
  WriteBytes(path_ / relative, bytes);
}

std::string TempFolder::Read(const std::string& relative) const {
  return ReadBytes(path_ / relative);
}

void TempFolder::MakeFolder(const std::string& relative) const {
  fs::create_directories(Path(relative));
}

#if !defined(_WIN32)
void TempFolder::Chmod(const std::string& relative, mode_t mode) const {
  if (::chmod(Path(relative).c_str(), mode) != 0) {
    throw std::runtime_error("cannot chmod " + relative);
  }
}

bool TempFolder::Exists(const std::string& relative) const {
  struct stat info;
  // lstat looks at the link itself, so a dangling link counts as existing.
  return ::lstat(Path(relative).c_str(), &info) == 0;
}
#endif

std::string TempFolder::Listing(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry :
       fs::directory_iterator(relative.empty() ? path_ : path_ / relative)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets a test compare the listing with a fixed string.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) {
    if (!listing.empty()) listing += ' ';
    listing += name;
  }
  return listing;
}

}  // namespace kweld::test
