// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends. Header-only: only tests use it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kweld {

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
        "/kwXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Folders made unreadable or unwritable by a test must still go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied,
             ignored);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        ::chmod(it->path().c_str(), 0700);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute host path, without a trailing "/".
  const std::string& path() const { return path_; }
  // The host path of relative inside the folder.
  std::string Path(const std::string& relative) const {
    return path_ + "/" + relative;
  }

  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + relative);
  }
  std::string Read(const std::string& relative) const {
    return ReadFile(Path(relative));
  }
  // The bytes of the file at host_path, inside the folder or not.
  static std::string ReadFile(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + host_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const {
    struct stat info;
    return ::lstat(Path(relative).c_str(), &info) == 0;
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void Chmod(const std::string& relative, mode_t mode) const {
    if (::chmod(Path(relative).c_str(), mode) != 0) {
      throw std::runtime_error("cannot chmod " + relative);
    }
  }
  // The names in the folder relative ("" for the folder itself), sorted.
  std::string Listing(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(
             relative.empty() ? path_ : Path(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
      if (!listing.empty()) listing += ' ';
      listing += name;
    }
    return listing;
  }

 private:
  std::string path_;
};

}  // namespace kweld
