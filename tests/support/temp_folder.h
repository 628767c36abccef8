// A fresh folder for one test, benchmark or fuzzer, removed with everything
// in it when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kweld::test {

class TempFolder {
 public:
  // A folder under the system's temporary folder ($TMPDIR, else /tmp).
  // Throws std::runtime_error when none can be made.
  TempFolder();
  // A folder in memory (/dev/shm) where the host has one, so that figures
  // and fuzz speed are those of the code and not of a disk.
  static TempFolder InMemory() { return TempFolder(MemoryBase()); }
  // A folder under base, which must exist: on a file system a test mounted.
  static TempFolder Under(const std::filesystem::path& base) {
    return TempFolder(base);
  }
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute host path, without a trailing "/" (on Windows
  // with "/" between its parts).
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }
  // The host path of relative inside the folder.
  std::string Path(const std::string& relative) const {
#if defined(_WIN32)
    // "/" between the parts, as kweld's own host paths have them.
    return path_.generic_string() + "/" + relative;
#else
    return (path_ / relative).string();
#endif
  }

  // Throw std::runtime_error when the file system refuses.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;
  void Chmod(const std::string& relative, mode_t mode) const;

  // True when relative exists; a symbolic link is not followed.
  bool Exists(const std::string& relative) const;
  // The names in the folder relative ("" for the folder itself), sorted and
  // separated by blanks.
  std::string Listing(const std::string& relative = "") const;

 private:
  explicit TempFolder(const std::filesystem::path& base);
  static std::filesystem::path MemoryBase();

  std::filesystem::path path_;
};

}  // namespace kweld::test
