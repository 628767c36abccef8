// Interface for everything KWELD asks of the operating system: files,
// folders, locks, the console, the environment, the locale, the interrupt
// key and the termination signals.
// Abstract so that tests can fail any call; the real implementation is
// PosixHost (posix_host.h). HostWrapper below forwards every call, so that a
// test double such as FaultyHost (faulty_host.h) overrides only what it fails.
//
// Host calls never throw. A failing call returns the FileCondition it met;
// the file operations above turn conditions into error codes by the tables
// of failure_codes.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kweld {

// The failures the host's file services report, sorted into the conditions
// the file operations map to error codes.
enum class FileCondition : std::uint8_t {
  kOk = 0,
  kFileNotFound,      // the last component of a path does not exist
  kPathNotFound,      // a folder on the way does not exist or is no folder
  kTooManyFiles,      // the process or the system is out of file handles
  kAccessDenied,      // permission refused, read-only file system
  kNameTaken,         // the new name exists already (or is a full folder)
  kNotSameDevice,     // a rename across file systems
  kSharingViolation,  // the file is busy
  kLockViolation,     // a lock held by another process refused the access
  kCannotMakeEntry,   // the folder cannot take another entry
  kShortWrite,        // the disk took fewer bytes than asked (disk full)
  kOtherFailure,      // a failure that fits none of the conditions here
  kNotSupported,      // the file system cannot do this (no unnamed files,
                      // no hard link for this file, no locks)
  // Device-level (critical) failures.
  kWriteProtected,
  kUnitMissing,
  kOutOfPaper,
  kWriteFault,
  kDriveNotReady,
  kBadMedia,
  kDeviceNotReady,
  kDeviceFailure,  // any other device error (EIO and the like)
};

// A name for each condition, for test messages.
const char* ConditionName(FileCondition condition);

enum class EntryKind : std::uint8_t { kRegular, kDirectory, kSymlink, kOther };

struct FolderEntry {
  std::string name;  // the host name, as stored
  EntryKind kind;
};

struct FileStatus {
  EntryKind kind = EntryKind::kOther;
  std::uint32_t mode = 0;  // permission bits (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // the number of names the file has
  std::uint64_t size = 0;   // in bytes
  // The last change of the file's bytes and of its status (names, access,
  // bytes), in nanoseconds since the host's epoch.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// An open host file.
using HostHandle = int;

// The thousands and decimal separators the host's locale gives, as bytes
// (possibly empty or longer than one byte: the caller decides what counts).
struct LocaleSeparators {
  std::string thousands;
  std::string decimal;
};

class Host {
 public:
  virtual ~Host() = default;

  // Environment and folders.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // Every "NAME=value" entry of the environment, in order.
  virtual std::vector<std::string> EnvironmentEntries() = 0;
  // The process's working directory as an absolute host path.
  virtual FileCondition WorkingDirectory(std::string& path) = 0;
  // The host folder that the DOS drive letter (A to Z) stands for, without a
  // trailing separator but for the root; nothing when the letter is no drive
  // on this host.
  virtual std::optional<std::string> DriveFolder(char letter) = 0;
  // The entries of folder, without "." and "..", in no particular order.
  virtual FileCondition ListFolder(const std::string& folder,
                                   std::vector<FolderEntry>& entries) = 0;
  // The status of path itself; a symbolic link is not followed.
  virtual FileCondition Status(const std::string& path, FileStatus& status) = 0;

  // Opens folder itself, following links on the way once: every step in it
  // from then on goes through the handle, whatever becomes of its path. The
  // handle can be locked, listed and synchronised.
  virtual FileCondition OpenFolder(const std::string& folder,
                                   HostHandle& handle) = 0;
  // The entries of the open folder, as ListFolder gives them.
  virtual FileCondition ListFolderAt(HostHandle folder,
                                     std::vector<FolderEntry>& entries) = 0;

  // The calls below that take a folder handle and a name act on the entry
  // name (one component, no separator) of that open folder and never follow
  // a symbolic link there. A missing name is kFileNotFound; a folder that
  // was removed meanwhile, kPathNotFound.

  // The status of the entry itself.
  virtual FileCondition StatusAt(HostHandle folder, const std::string& name,
                                 FileStatus& status) = 0;

  // Files. OpenRead opens an existing file read-only; OpenWrite opens an
  // existing file write-only without cutting it; Create makes a new empty
  // file with the given permission bits and opens it write-only (an existing
  // name is kNameTaken). A link, folder or other non-regular file is
  // kAccessDenied.
  virtual FileCondition OpenRead(HostHandle folder, const std::string& name,
                                 HostHandle& handle) = 0;
  virtual FileCondition OpenWrite(HostHandle folder, const std::string& name,
                                  HostHandle& handle) = 0;
  virtual FileCondition Create(HostHandle folder, const std::string& name,
                               std::uint32_t mode, HostHandle& handle) = 0;
  // Makes a new file without a name in folder, with the permission bits
  // mode, and opens it write-only; kNotSupported when the file system
  // cannot. The file is gone when it is closed without a name.
  virtual FileCondition CreateUnnamed(HostHandle folder, std::uint32_t mode,
                                      HostHandle& handle) = 0;
  // Gives the open file made by CreateUnnamed the name name in folder; never
  // replaces an existing entry (kNameTaken).
  virtual FileCondition NameUnnamed(HostHandle file, HostHandle folder,
                                    const std::string& name) = 0;

  // Reads up to size bytes; got is 0 at the end of the file.
  virtual FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                             std::size_t& got) = 0;
  // Reads up to size bytes from offset on, without moving the position Read
  // reads from; got is 0 at the end of the file.
  virtual FileCondition ReadAt(HostHandle handle, std::uint64_t offset,
                               char* buffer, std::size_t size,
                               std::size_t& got) = 0;
  // Writes size bytes; when fewer are taken, written says how many and the
  // result is kShortWrite.
  virtual FileCondition Write(HostHandle handle, const char* data,
                              std::size_t size, std::size_t& written) = 0;
  // Cuts the file at its current position.
  virtual FileCondition CutHere(HostHandle handle) = 0;
  virtual FileCondition SeekEnd(HostHandle handle) = 0;
  // Flushes the file's data to stable storage.
  virtual FileCondition Sync(HostHandle handle) = 0;
  // Starts writing length bytes of the file from offset to storage and
  // returns without waiting for them, so that a later Sync finds less to do;
  // only Sync makes them durable. kOk, doing nothing, where the host cannot.
  virtual FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                                       std::uint64_t length) = 0;
  // Flushes the open folder's entries to stable storage, so that a file
  // created or renamed in it is still there after a power loss.
  virtual FileCondition SyncFolder(HostHandle folder) = 0;
  // Gives the open file owner and group; kNotSupported where the file
  // system stores no owners (the mount decides for every file alike).
  virtual FileCondition ChangeOwner(HostHandle handle, std::uint32_t owner,
                                    std::uint32_t group) = 0;
  // Gives the open file the permission bits mode (07777); kNotSupported
  // where the file system stores none.
  virtual FileCondition ChangeMode(HostHandle handle, std::uint32_t mode) = 0;
  // The names of the open file's extended attributes (its access ACL is
  // one, "system.posix_acl_access"); kNotSupported where the file system
  // has none.
  virtual FileCondition AttributeNames(HostHandle handle,
                                       std::vector<std::string>& names) = 0;
  // The value of the open file's attribute name; kFileNotFound when it has
  // none of that name.
  virtual FileCondition ReadAttribute(HostHandle handle,
                                      const std::string& name,
                                      std::string& value) = 0;
  // Gives the open file attribute name with value, replacing its own.
  virtual FileCondition WriteAttribute(HostHandle handle,
                                       const std::string& name,
                                       const std::string& value) = 0;
  // Takes attribute name from the open file; kFileNotFound when it has none.
  virtual FileCondition RemoveAttribute(HostHandle handle,
                                        const std::string& name) = 0;
  // Releases the handle, also when the result is a failure.
  virtual FileCondition Close(HostHandle handle) = 0;
  // The status of the open file itself.
  virtual FileCondition StatusOf(HostHandle handle, FileStatus& status) = 0;

  // Takes the exclusive lock of the open file or folder without waiting;
  // kLockViolation when another open holds it, kNotSupported when the file
  // system has no locks. Held until the handle is closed.
  virtual FileCondition Lock(HostHandle handle) = 0;

  // Names. Link makes to (in to_folder) a second name of the file from (in
  // from_folder); never replaces an existing to (kNameTaken). kNotSupported
  // when the file system, or its rule for files of other owners, allows no
  // hard link of from.
  virtual FileCondition Link(HostHandle from_folder, const std::string& from,
                             HostHandle to_folder, const std::string& to) = 0;
  // Renames from to to; never replaces an existing to (kNameTaken).
  virtual FileCondition Rename(HostHandle from_folder, const std::string& from,
                               HostHandle to_folder, const std::string& to) = 0;
  // Renames from to to, replacing to atomically if it exists.
  virtual FileCondition RenameReplacing(HostHandle from_folder,
                                        const std::string& from,
                                        HostHandle to_folder,
                                        const std::string& to) = 0;
  // Exchanges the files under the names a and b of folder in one step, both
  // names staying; kNotSupported where the host or the file system cannot.
  virtual FileCondition Exchange(HostHandle folder, const std::string& a,
                                 const std::string& b) = 0;
  // Removes the name of a file (never of a folder).
  virtual FileCondition Remove(HostHandle folder, const std::string& name) = 0;

  // The user the process acts as, as file owners are numbered.
  virtual std::uint32_t EffectiveUser() = 0;

  // The errno behind the last file service of this thread that failed,
  // never 0 after a failure; to be read right after the call that failed.
  virtual int LastErrorNumber() = 0;

  // Console.
  virtual bool IsTerminal(int fd) = 0;
  // The status of the file standard output (fd 1) or standard error (2)
  // writes to: a run tells by it whether that is the list it reads.
  virtual FileCondition StandardStreamStatus(int fd, FileStatus& status) = 0;
  // Writes straight to standard output, unbuffered; gives the failure that
  // stopped it (LastErrorNumber tells its errno), which a run's own
  // messages pass over.
  virtual FileCondition WriteConsole(const char* data, std::size_t size) = 0;
  // Writes straight to standard error, unbuffered; failures are ignored.
  virtual void WriteError(const char* data, std::size_t size) = 0;
  // The key prompt's wait: pauses, discards keys typed ahead, reads one key
  // unechoed in raw mode (an interrupt key counts), discards keys typed after
  // it and restores the terminal settings.
  virtual void WaitForKey(std::chrono::milliseconds pause) = 0;

  // The locale's numeric separators; false when the host gives none.
  virtual bool NumericSeparators(LocaleSeparators& separators) = 0;

  // From this call on, the interrupt key neither stops nor interrupts the
  // process.
  virtual void IgnoreInterrupts() = 0;

  // Readies the process before anything else: standard input, output and
  // error opened on /dev/null where they are closed, so that no file takes
  // their numbers; a broken pipe raises no signal, nor a write past the
  // file-size limit (it fails as a full disk does); SIGTERM, SIGHUP and
  // SIGQUIT (unless ignored already) are only noted for PendingSignal.
  virtual void PrepareProcess() = 0;
  // The last termination signal noted since PrepareProcess, or 0.
  virtual int PendingSignal() = 0;
  // Ends the process by signal with the signal's default action, as if it
  // had never been caught. Returns only where the process cannot be ended
  // (a test double).
  virtual void EndBySignal(int signal) = 0;
};

// A Host that forwards every call to target, which must outlive it.
class HostWrapper : public Host {
 public:
  explicit HostWrapper(Host& target) : target_(target) {}

  Host& target() const { return target_; }

  std::optional<std::string> Environment(const std::string& name) override {
    return target_.Environment(name);
  }
  std::vector<std::string> EnvironmentEntries() override {
    return target_.EnvironmentEntries();
  }
  FileCondition WorkingDirectory(std::string& path) override {
    return target_.WorkingDirectory(path);
  }
  std::optional<std::string> DriveFolder(char letter) override {
    return target_.DriveFolder(letter);
  }
  FileCondition ListFolder(const std::string& folder,
                           std::vector<FolderEntry>& entries) override {
    return target_.ListFolder(folder, entries);
  }
  FileCondition Status(const std::string& path, FileStatus& status) override {
    return target_.Status(path, status);
  }
  FileCondition OpenFolder(const std::string& folder,
                           HostHandle& handle) override {
    return target_.OpenFolder(folder, handle);
  }
  FileCondition ListFolderAt(HostHandle folder,
                             std::vector<FolderEntry>& entries) override {
    return target_.ListFolderAt(folder, entries);
  }
  FileCondition StatusAt(HostHandle folder, const std::string& name,
                         FileStatus& status) override {
    return target_.StatusAt(folder, name, status);
  }
  FileCondition OpenRead(HostHandle folder, const std::string& name,
                         HostHandle& handle) override {
    return target_.OpenRead(folder, name, handle);
  }
  FileCondition OpenWrite(HostHandle folder, const std::string& name,
                          HostHandle& handle) override {
    return target_.OpenWrite(folder, name, handle);
  }
  FileCondition Create(HostHandle folder, const std::string& name,
                       std::uint32_t mode, HostHandle& handle) override {
    return target_.Create(folder, name, mode, handle);
  }
  FileCondition CreateUnnamed(HostHandle folder, std::uint32_t mode,
                              HostHandle& handle) override {
    return target_.CreateUnnamed(folder, mode, handle);
  }
  FileCondition NameUnnamed(HostHandle file, HostHandle folder,
                            const std::string& name) override {
    return target_.NameUnnamed(file, folder, name);
  }
  FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                     std::size_t& got) override {
    return target_.Read(handle, buffer, size, got);
  }
  FileCondition ReadAt(HostHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t size, std::size_t& got) override {
    return target_.ReadAt(handle, offset, buffer, size, got);
  }
  FileCondition Write(HostHandle handle, const char* data, std::size_t size,
                      std::size_t& written) override {
    return target_.Write(handle, data, size, written);
  }
  FileCondition CutHere(HostHandle handle) override {
    return target_.CutHere(handle);
  }
  FileCondition SeekEnd(HostHandle handle) override {
    return target_.SeekEnd(handle);
  }
  FileCondition Sync(HostHandle handle) override {
    return target_.Sync(handle);
  }
  FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                               std::uint64_t length) override {
    return target_.StartWriteback(handle, offset, length);
  }
  FileCondition SyncFolder(HostHandle folder) override {
    return target_.SyncFolder(folder);
  }
  FileCondition ChangeOwner(HostHandle handle, std::uint32_t owner,
                            std::uint32_t group) override {
    return target_.ChangeOwner(handle, owner, group);
  }
  FileCondition ChangeMode(HostHandle handle, std::uint32_t mode) override {
    return target_.ChangeMode(handle, mode);
  }
  FileCondition AttributeNames(HostHandle handle,
                               std::vector<std::string>& names) override {
    return target_.AttributeNames(handle, names);
  }
  FileCondition ReadAttribute(HostHandle handle, const std::string& name,
                              std::string& value) override {
    return target_.ReadAttribute(handle, name, value);
  }
  FileCondition WriteAttribute(HostHandle handle, const std::string& name,
                               const std::string& value) override {
    return target_.WriteAttribute(handle, name, value);
  }
  FileCondition RemoveAttribute(HostHandle handle,
                                const std::string& name) override {
    return target_.RemoveAttribute(handle, name);
  }
  FileCondition Close(HostHandle handle) override {
    return target_.Close(handle);
  }
  FileCondition StatusOf(HostHandle handle, FileStatus& status) override {
    return target_.StatusOf(handle, status);
  }
  FileCondition Lock(HostHandle handle) override {
    return target_.Lock(handle);
  }
  FileCondition Link(HostHandle from_folder, const std::string& from,
                     HostHandle to_folder, const std::string& to) override {
    return target_.Link(from_folder, from, to_folder, to);
  }
  FileCondition Rename(HostHandle from_folder, const std::string& from,
                       HostHandle to_folder, const std::string& to) override {
    return target_.Rename(from_folder, from, to_folder, to);
  }
  FileCondition RenameReplacing(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder,
                                const std::string& to) override {
    return target_.RenameReplacing(from_folder, from, to_folder, to);
  }
  FileCondition Exchange(HostHandle folder, const std::string& a,
                         const std::string& b) override {
    return target_.Exchange(folder, a, b);
  }
  FileCondition Remove(HostHandle folder, const std::string& name) override {
    return target_.Remove(folder, name);
  }
  std::uint32_t EffectiveUser() override { return target_.EffectiveUser(); }
  int LastErrorNumber() override { return target_.LastErrorNumber(); }
  bool IsTerminal(int fd) override { return target_.IsTerminal(fd); }
  FileCondition StandardStreamStatus(int fd, FileStatus& status) override {
    return target_.StandardStreamStatus(fd, status);
  }
  FileCondition WriteConsole(const char* data, std::size_t size) override {
    return target_.WriteConsole(data, size);
  }
  void WriteError(const char* data, std::size_t size) override {
    target_.WriteError(data, size);
  }
  void WaitForKey(std::chrono::milliseconds pause) override {
    target_.WaitForKey(pause);
  }
  bool NumericSeparators(LocaleSeparators& separators) override {
    return target_.NumericSeparators(separators);
  }
  void IgnoreInterrupts() override { target_.IgnoreInterrupts(); }
  void PrepareProcess() override { target_.PrepareProcess(); }
  int PendingSignal() override { return target_.PendingSignal(); }
  void EndBySignal(int signal) override { target_.EndBySignal(signal); }

 private:
  Host& target_;
};

}  // namespace kweld
