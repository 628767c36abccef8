// A Host for tests: forwards the file services to a real Host and can be
// told to fail the k-th call of a kind with a given condition. The console,
// the terminal answers, the key wait, the environment, the working
// directory, the locale and the interrupt key are the double's own, so that
// no test depends on or changes the process's.
//
//   SystemHost real;
//   FaultyHost host(real);
//   host.SetWorkingDirectory(folder.path());
//   host.FailCall(HostCall::kWrite, 3, FileCondition::kShortWrite);
#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"

namespace kweld {

// Test messages show conditions by name.
inline void PrintTo(FileCondition condition, std::ostream* out) {
  *out << ConditionName(condition);
}

// The host services a fault can be put into.
enum class HostCall {
  kWorkingDirectory,
  kListFolder,
  kStatus,
  kOpenRead,
  kOpenWrite,
  kCreate,
  kRead,
  kWrite,
  kCutHere,
  kSeekEnd,
  kSync,
  kStartWriteback,
  kSyncFolder,
  kChangeOwner,
  kChangeMode,
  kAttributeNames,
  kReadAttribute,
  kWriteAttribute,
  kRemoveAttribute,
  kClose,
  kRename,
  kRenameReplacing,
  kRemove,
  kStatusOf,
  kOpenFolder,
  kLock,
  kLink,
  kCreateUnnamed,
  kNameUnnamed,
  kListFolderAt,
  kStatusAt,
  kReadAt,
  kExchange,  // the last
};
inline constexpr int kHostCallKinds = static_cast<int>(HostCall::kExchange) + 1;

// A name for each kind, for test messages.
const char* CallName(HostCall kind);

class FaultyHost final : public HostWrapper {
 public:
  explicit FaultyHost(Host& real) : HostWrapper(real) {}

  // The k-th call of kind from now on (k = 1: the very next) fails with
  // condition; the calls before it and after it go through. A failed call
  // does nothing, except that a failed Close still releases the handle and
  // a Write failed with kShortWrite writes the first half of its bytes and
  // reports that count. Setting a knob again replaces the kind's last one.
  void FailCall(HostCall kind, int k, FileCondition condition);
  // As FailCall, but the k-th call and every later one of kind fail.
  void FailFrom(HostCall kind, int k, FileCondition condition);
  void ClearFailures();
  // The k-th call of kind from now on notes signal as PendingSignal says it
  // (before the call goes through), as a real signal would.
  void SignalAt(HostCall kind, int k, int signal);
  // The k-th call of kind from now on throws exception instead.
  void ThrowAt(HostCall kind, int k, std::exception_ptr exception);

  // Calls of kind since construction, failed ones included.
  int Calls(HostCall kind) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return kinds_[Index(kind)].calls;
  }
  // Failures injected into calls of kind since construction.
  int Injected(HostCall kind) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return kinds_[Index(kind)].injected;
  }

  // Everything written to the console; nothing reaches standard output.
  const std::string& console() const { return console_; }
  void ClearConsole() { console_.clear(); }
  // The bytes of each console write, in order.
  const std::vector<std::string>& console_writes() const {
    return console_writes_;
  }
  // Everything written to standard error, which nothing reaches either.
  const std::string& errors() const { return errors_; }

  // IsTerminal answers false for every fd until set.
  void SetTerminal(int fd, bool terminal) { terminals_[fd] = terminal; }
  // Key waits are counted, never waited for.
  int key_waits() const { return key_waits_; }
  std::chrono::milliseconds last_pause() const { return last_pause_; }

  // The environment is empty at construction; a value of nullopt removes
  // the variable. EnvironmentEntries gives "NAME=value" in name order.
  void SetEnvironment(const std::string& name,
                      std::optional<std::string> value);
  // The working directory is the real host's until set.
  void SetWorkingDirectory(std::string host_path) {
    working_directory_ = std::move(host_path);
  }
  // NumericSeparators answers false (none given) until set.
  void SetSeparators(std::optional<LocaleSeparators> separators) {
    separators_ = std::move(separators);
  }
  bool interrupts_ignored() const { return interrupts_ignored_; }
  bool process_prepared() const { return process_prepared_; }
  // The signal EndBySignal was asked to end the process with, or 0.
  int ended_by_signal() const { return ended_by_signal_; }

  std::optional<std::string> Environment(const std::string& name) override;
  std::vector<std::string> EnvironmentEntries() override;
  FileCondition WorkingDirectory(std::string& path) override;
  // The drives of the environment set here, mapped as on a Unix host.
  std::optional<std::string> DriveFolder(char letter) override;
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
  // The real host's, until set.
  std::uint32_t EffectiveUser() override;
  void SetEffectiveUser(std::optional<std::uint32_t> user) {
    effective_user_ = user;
  }
  // An injected failure gives the errno ErrorNumberOf its condition; a call
  // passed on, the real host's: each for the last call of the thread that
  // asks, as the real host answers.
  int LastErrorNumber() override;
  bool IsTerminal(int fd) override;
  // The console is kept here: standard output and error are no file.
  FileCondition StandardStreamStatus(int fd, FileStatus& status) override;
  FileCondition WriteConsole(const char* data, std::size_t size) override;
  void WriteError(const char* data, std::size_t size) override;
  void WaitForKey(std::chrono::milliseconds pause) override;
  bool NumericSeparators(LocaleSeparators& separators) override;
  void IgnoreInterrupts() override { interrupts_ignored_ = true; }
  void PrepareProcess() override { process_prepared_ = true; }
  int PendingSignal() override { return pending_signal_.load(); }
  void EndBySignal(int signal) override { ended_by_signal_ = signal; }

 private:
  struct Kind {
    int calls = 0;
    int injected = 0;
    int countdown = 0;  // calls left before the failing one; 0: no knob
    bool persistent = false;
    FileCondition condition = FileCondition::kOk;
    int signal_countdown = 0;
    int signal = 0;
    int throw_countdown = 0;
    std::exception_ptr exception;
  };

  static int Index(HostCall kind) { return static_cast<int>(kind); }
  // Counts a call of kind, notes a signal or throws as set; the condition
  // it is to fail with, or kOk. Safe to call from several threads.
  FileCondition Count(HostCall kind);

  // Guards the knobs and the counts, which the reads and writes of a file
  // done on a thread of their own reach as well.
  mutable std::mutex mutex_;
  std::array<Kind, kHostCallKinds> kinds_{};
  // The errno of an injected failure, by the thread whose last call it was.
  std::map<std::thread::id, int> injected_error_numbers_;
  std::string console_;
  std::vector<std::string> console_writes_;
  std::string errors_;
  std::map<int, bool> terminals_;
  int key_waits_ = 0;
  std::chrono::milliseconds last_pause_{0};
  std::map<std::string, std::string> environment_;
  std::optional<std::string> working_directory_;
  std::optional<LocaleSeparators> separators_;
  bool interrupts_ignored_ = false;
  bool process_prepared_ = false;
  std::atomic<int> pending_signal_ = 0;
  int ended_by_signal_ = 0;
  std::optional<std::uint32_t> effective_user_;
};

}  // namespace kweld
