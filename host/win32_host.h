// The host services of KWELD on Windows: every Win32 call the utility makes
// lives in win32_host.cpp.
//
// Names: the host's 8-bit strings are code page 437, one byte a character,
// with "/" between the components the run joins and "\" or "/" in what the
// user typed. A component code page 437 cannot hold (typed, or found in a
// folder) is kept in UTF-16 under its 8-bit form, so that the file calls get
// it exactly. Error numbers are Win32 error codes.
//
// One run per folder: the folder's lock is a named mutex made from the
// folder's identity (volume serial and file index), the file's a one-byte
// LockFileEx at offset 2^63-1, which no reader or writer of the list touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace kweld {

// The name under which the Win32 host gives a file's DACL as an attribute,
// so that the access copy carries it as it carries an ACL on Unix.
inline constexpr char kDaclAttribute[] = "win32.dacl";

class Win32Host final : public Host {
 public:
  std::optional<std::string> Environment(const std::string& name) override;
  std::vector<std::string> EnvironmentEntries() override;
  // The root "X:/" of a drive the system has; nothing for another letter.
  std::optional<std::string> DriveFolder(char letter) override;
  FileCondition WorkingDirectory(std::string& path) override;
  FileCondition ListFolder(const std::string& folder,
                           std::vector<FolderEntry>& entries) override;
  FileCondition Status(const std::string& path, FileStatus& status) override;

  // A folder's handle is the folder opened with FILE_FLAG_BACKUP_SEMANTICS;
  // a step in it names its entry by the folder's path as the system gives
  // it for the handle now, joined with the entry's name.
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
  // No file without a name on Windows: kNotSupported.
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
  // FlushFileBuffers on the folder where the system allows it; elsewhere
  // the rename was written through already.
  FileCondition SyncFolder(HostHandle folder) override;
  // No write-back to start: the final flush writes everything.
  FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                               std::uint64_t length) override;
  // Files have no owner and group to give (kNotSupported); the mode is the
  // read-only attribute, set by the owner's write bit.
  FileCondition ChangeOwner(HostHandle handle, std::uint32_t owner,
                            std::uint32_t group) override;
  FileCondition ChangeMode(HostHandle handle, std::uint32_t mode) override;
  // The one attribute is the file's DACL, as kDaclAttribute: its security
  // descriptor in self-relative form. It cannot be removed.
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
  // One rename over to: by the handle with POSIX semantics where the system
  // takes it; else MoveFileExW, after this process's own handles on to's
  // file are closed (a later Close of one is a no-op), retried for up to
  // 10 s while another program holds to open.
  FileCondition RenameReplacing(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder,
                                const std::string& to) override;
  // kNotSupported: the system has no exchange of two names.
  FileCondition Exchange(HostHandle folder, const std::string& a,
                         const std::string& b) override;
  FileCondition Remove(HostHandle folder, const std::string& name) override;
  // 0: Windows numbers no owners; FileStatus::owner is 0 as well.
  std::uint32_t EffectiveUser() override;
  int LastErrorNumber() override;

  bool IsTerminal(int fd) override;
  FileCondition StandardStreamStatus(int fd, FileStatus& status) override;
  // On the console: through virtual-terminal processing where the console
  // has it, else the escape sequences the console writer sends (cursor home,
  // clear, one step each way) through the console API.
  FileCondition WriteConsole(const char* data, std::size_t size) override;
  void WriteError(const char* data, std::size_t size) override;
  void WaitForKey(std::chrono::milliseconds pause) override;

  bool NumericSeparators(LocaleSeparators& separators) override;

  void IgnoreInterrupts() override;

  // Also: the console's output code page set to 437 until the process ends;
  // Ctrl-Break, closing the console, logoff and shutdown noted as SIGTERM.
  void PrepareProcess() override;
  int PendingSignal() override;
  // Ends the process as an unhandled Ctrl-Break does
  // (STATUS_CONTROL_C_EXIT), the console's code page restored.
  void EndBySignal(int signal) override;
};

// The condition a failed Win32 call stands for, by its error code.
FileCondition ConditionOfWin32Error(std::uint32_t error);

// Whether component names a device in every folder: CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, in any case, with any extension.
bool IsReservedDeviceName(const std::string& component);

// The 8-bit host form of a UTF-16 text, and back; a component code page 437
// cannot hold is remembered in UTF-16 under its 8-bit form.
std::string HostText(const std::wstring& text);
std::wstring WideText(const std::string& text);

}  // namespace kweld
