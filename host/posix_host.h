// The host services of KWELD on a POSIX system: every system call the
// utility makes lives in posix_host.cpp.
#pragma once

#include <string>

#include "host/host.h"

namespace kweld {

// How a Unix host gives DOS drive letters folders: C: is the root "/";
// another letter X is a drive only when host's environment variable
// KWELD_DRIVE_X names a folder (trailing "/" dropped).
std::optional<std::string> MappedDriveFolder(Host& host, char letter);

class PosixHost final : public Host {
 public:
  std::optional<std::string> Environment(const std::string& name) override;
  std::vector<std::string> EnvironmentEntries() override;
  // As MappedDriveFolder.
  std::optional<std::string> DriveFolder(char letter) override;
  FileCondition WorkingDirectory(std::string& path) override;
  FileCondition ListFolder(const std::string& folder,
                           std::vector<FolderEntry>& entries) override;
  FileCondition Status(const std::string& path, FileStatus& status) override;

  FileCondition OpenFolder(const std::string& folder,
                           HostHandle& handle) override;
  FileCondition ListFolderAt(HostHandle folder,
                             std::vector<FolderEntry>& entries) override;
  FileCondition StatusAt(HostHandle folder, const std::string& name,
                         FileStatus& status) override;

  FileCondition OpenRead(HostHandle folder, const std::string& name,
                         HostHandle& handle) override;
  FileCondition OpenWrite(HostHandle folder, const std::string& name,
                          HostHandle& handle) override;
  FileCondition Create(HostHandle folder, const std::string& name,
                       std::uint32_t mode, HostHandle& handle) override;
  FileCondition CreateUnnamed(HostHandle folder, std::uint32_t mode,
                              HostHandle& handle) override;
  FileCondition NameUnnamed(HostHandle file, HostHandle folder,
                            const std::string& name) override;
  FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                     std::size_t& got) override;
  FileCondition ReadAt(HostHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t size, std::size_t& got) override;
  FileCondition Write(HostHandle handle, const char* data, std::size_t size,
                      std::size_t& written) override;
  FileCondition CutHere(HostHandle handle) override;
  FileCondition SeekEnd(HostHandle handle) override;
  FileCondition Sync(HostHandle handle) override;
  FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                               std::uint64_t length) override;
  FileCondition SyncFolder(HostHandle folder) override;
  FileCondition ChangeOwner(HostHandle handle, std::uint32_t owner,
                            std::uint32_t group) override;
  FileCondition ChangeMode(HostHandle handle, std::uint32_t mode) override;
  FileCondition AttributeNames(HostHandle handle,
                               std::vector<std::string>& names) override;
  FileCondition ReadAttribute(HostHandle handle, const std::string& name,
                              std::string& value) override;
  FileCondition WriteAttribute(HostHandle handle, const std::string& name,
                               const std::string& value) override;
  FileCondition RemoveAttribute(HostHandle handle,
                                const std::string& name) override;
  FileCondition Close(HostHandle handle) override;
  FileCondition StatusOf(HostHandle handle, FileStatus& status) override;
  FileCondition Lock(HostHandle handle) override;

  FileCondition Link(HostHandle from_folder, const std::string& from,
                     HostHandle to_folder, const std::string& to) override;
  FileCondition Rename(HostHandle from_folder, const std::string& from,
                       HostHandle to_folder, const std::string& to) override;
  FileCondition RenameReplacing(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder,
                                const std::string& to) override;
  FileCondition Exchange(HostHandle folder, const std::string& a,
                         const std::string& b) override;
  FileCondition Remove(HostHandle folder, const std::string& name) override;
  std::uint32_t EffectiveUser() override;
  int LastErrorNumber() override;

  bool IsTerminal(int fd) override;
  FileCondition StandardStreamStatus(int fd, FileStatus& status) override;
  FileCondition WriteConsole(const char* data, std::size_t size) override;
  void WriteError(const char* data, std::size_t size) override;
  void WaitForKey(std::chrono::milliseconds pause) override;

  bool NumericSeparators(LocaleSeparators& separators) override;

  void IgnoreInterrupts() override;

  void PrepareProcess() override;
  int PendingSignal() override;
  void EndBySignal(int signal) override;
};

// The condition a failed system call on path stands for, by its errno. An
// ENOENT is kFileNotFound when path's folder exists and kPathNotFound when
// a folder on the way is missing.
FileCondition ConditionOfError(int error_number, const std::string& path);

// Renames from to to, both entries of the open folders, without replacing on
// a file system that cannot refuse to replace: a new link to the file, then
// the old name removed. Where no link can be made, a rename once to is seen
// to be free.
FileCondition RenameByLink(HostHandle from_folder, const std::string& from,
                           HostHandle to_folder, const std::string& to);

}  // namespace kweld
