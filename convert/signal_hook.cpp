/*
 * Wraps a host so that a chosen signal is raised in the process when a chosen number of calls has
 * been reached. SignalHookFor reads both numbers from an environment variable and returns the
 * wrapper, or null when the variable is absent or malformed. Each override of SignalAtCall first
 * calls Tick, which counts down and raises the signal at the right moment, then forwards the call
 * unchanged to the target. The countdown is shared by all the overrides, so the number refers to
 * the order of calls across the whole host and not to one kind of call.
 */
#include "convert/signal_hook.h"

#include <atomic>
#include <optional>
#include <string>

#include "host/process.h"

namespace kweld {

namespace {

// The value has the form CALL:SIGNAL, both decimal: "12:15" raises signal 15 at the twelfth
// counted call.
constexpr char kVariable[] = "KWELD_TEST_SIGNAL_AT";

// Counts every call but the questions about signals themselves.
class SignalAtCall final : public HostWrapper {
 public:
  // The count starts from 1, so a call of 1 means the first counted call.
  SignalAtCall(Host& target, int call, int signal)
      : HostWrapper(target), calls_left_(call), signal_(signal) {}

  // In this and the overrides below, Tick has to come before the forwarding: the signal is then
  // raised while the chosen call has not yet had its effect. An override added without Tick would
  // pass uncounted and shift the number of whatever follows it.
  std::optional<std::string> Environment(const std::string& name) override {
    Tick();
    return HostWrapper::Environment(name);
  }
  std::vector<std::string> EnvironmentEntries() override {
    Tick();
    return HostWrapper::EnvironmentEntries();
  }
  FileCondition WorkingDirectory(std::string& path) override {
    Tick();
    return HostWrapper::WorkingDirectory(path);
  }
  std::optional<std::string> DriveFolder(char letter) override {
    Tick();
    return HostWrapper::DriveFolder(letter);
  }
  FileCondition ListFolder(const std::string& folder,
                           std::vector<FolderEntry>& entries) override {
    Tick();
    return HostWrapper::ListFolder(folder, entries);
  }
  FileCondition Status(const std::string& path, FileStatus& status) override {
    Tick();
    return HostWrapper::Status(path, status);
  }
  FileCondition OpenFolder(const std::string& folder,
                           HostHandle& handle) override {
    Tick();
    return HostWrapper::OpenFolder(folder, handle);
  }
  FileCondition ListFolderAt(HostHandle folder,
                             std::vector<FolderEntry>& entries) override {
    Tick();
    return HostWrapper::ListFolderAt(folder, entries);
  }
  // The result plays no part in the count: a call that fails uses up a number just as one that
  // succeeds.
  FileCondition StatusAt(HostHandle folder, const std::string& name,
                         FileStatus& status) override {
    Tick();
    return HostWrapper::StatusAt(folder, name, status);
  }
  FileCondition OpenRead(HostHandle folder, const std::string& name,
                         HostHandle& handle) override {
    Tick();
    return HostWrapper::OpenRead(folder, name, handle);
  }
  FileCondition OpenWrite(HostHandle folder, const std::string& name,
                          HostHandle& handle) override {
    Tick();
    return HostWrapper::OpenWrite(folder, name, handle);
  }
  FileCondition Create(HostHandle folder, const std::string& name,
                       std::uint32_t mode, HostHandle& handle) override {
    Tick();
    return HostWrapper::Create(folder, name, mode, handle);
  }
  FileCondition CreateUnnamed(HostHandle folder, std::uint32_t mode,
                              HostHandle& handle) override {
    Tick();
    return HostWrapper::CreateUnnamed(folder, mode, handle);
  }
  FileCondition NameUnnamed(HostHandle file, HostHandle folder,
                            const std::string& name) override {
    Tick();
    return HostWrapper::NameUnnamed(file, folder, name);
  }
  // Counted per call and not per file, so a file read in five pieces uses up five numbers, and a
  // change of buffer size can move the point at which the signal falls.
  FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                     std::size_t& got) override {
    Tick();
    return HostWrapper::Read(handle, buffer, size, got);
  }
  FileCondition ReadAt(HostHandle handle, std::uint64_t offset, char* buffer,
                       std::size_t size, std::size_t& got) override {
    Tick();
    return HostWrapper::ReadAt(handle, offset, buffer, size, got);
  }
  FileCondition Write(HostHandle handle, const char* data, std::size_t size,
                      std::size_t& written) override {
    Tick();
    return HostWrapper::Write(handle, data, size, written);
  }
  FileCondition CutHere(HostHandle handle) override {
    Tick();
    return HostWrapper::CutHere(handle);
  }
  FileCondition SeekEnd(HostHandle handle) override {
    Tick();
    return HostWrapper::SeekEnd(handle);
  }
  FileCondition Sync(HostHandle handle) override {
    Tick();
    return HostWrapper::Sync(handle);
  }
  FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                               std::uint64_t length) override {
    Tick();
    return HostWrapper::StartWriteback(handle, offset, length);
  }
  FileCondition SyncFolder(HostHandle folder) override {
    Tick();
    return HostWrapper::SyncFolder(folder);
  }
  FileCondition ChangeOwner(HostHandle handle, std::uint32_t owner,
                            std::uint32_t group) override {
    Tick();
    return HostWrapper::ChangeOwner(handle, owner, group);
  }
  FileCondition ChangeMode(HostHandle handle, std::uint32_t mode) override {
    Tick();
    return HostWrapper::ChangeMode(handle, mode);
  }
  FileCondition AttributeNames(HostHandle handle,
                               std::vector<std::string>& names) override {
    Tick();
    return HostWrapper::AttributeNames(handle, names);
  }
  FileCondition ReadAttribute(HostHandle handle, const std::string& name,
                              std::string& value) override {
    Tick();
    return HostWrapper::ReadAttribute(handle, name, value);
  }
  FileCondition WriteAttribute(HostHandle handle, const std::string& name,
                               const std::string& value) override {
    Tick();
    return HostWrapper::WriteAttribute(handle, name, value);
  }
  FileCondition RemoveAttribute(HostHandle handle,
                                const std::string& name) override {
    Tick();
    return HostWrapper::RemoveAttribute(handle, name);
  }
  // Closing counts as well, so a large enough number can place the signal among the calls that
  // clean up after a run.
  FileCondition Close(HostHandle handle) override {
    Tick();
    return HostWrapper::Close(handle);
  }
  FileCondition StatusOf(HostHandle handle, FileStatus& status) override {
    Tick();
    return HostWrapper::StatusOf(handle, status);
  }
  FileCondition Lock(HostHandle handle) override {
    Tick();
    return HostWrapper::Lock(handle);
  }
  FileCondition Link(HostHandle from_folder, const std::string& from,
                     HostHandle to_folder, const std::string& to) override {
    Tick();
    return HostWrapper::Link(from_folder, from, to_folder, to);
  }
  FileCondition Rename(HostHandle from_folder, const std::string& from,
                       HostHandle to_folder, const std::string& to) override {
    Tick();
    return HostWrapper::Rename(from_folder, from, to_folder, to);
  }
  // At this call's number the signal is raised with the old file still under its name. To have it
  // raised after the replacement, give the number of the next counted call.
  FileCondition RenameReplacing(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder,
                                const std::string& to) override {
    Tick();
    return HostWrapper::RenameReplacing(from_folder, from, to_folder, to);
  }
  FileCondition Exchange(HostHandle folder, const std::string& a,
                         const std::string& b) override {
    Tick();
    return HostWrapper::Exchange(folder, a, b);
  }
  FileCondition Remove(HostHandle folder, const std::string& name) override {
    Tick();
    return HostWrapper::Remove(folder, name);
  }
  // Questions that change nothing are counted too; asking one more of them early in a run moves
  // every later call up by one.
  bool IsTerminal(int fd) override {
    Tick();
    return HostWrapper::IsTerminal(fd);
  }
  FileCondition WriteConsole(const char* data, std::size_t size) override {
    Tick();
    return HostWrapper::WriteConsole(data, size);
  }
  // The signal is raised before the wait begins, not during it.
  void WaitForKey(std::chrono::milliseconds pause) override {
    Tick();
    HostWrapper::WaitForKey(pause);
  }
  bool NumericSeparators(LocaleSeparators& separators) override {
    Tick();
    return HostWrapper::NumericSeparators(separators);
  }
  void IgnoreInterrupts() override {
    Tick();
    HostWrapper::IgnoreInterrupts();
  }
  // If this is the first counted call and the number is 1, the signal is raised before the target
  // has prepared the process.
  void PrepareProcess() override {
    Tick();
    HostWrapper::PrepareProcess();
  }

 private:
  // A file's reads and writes may come from a thread of their own.
  void Tick() {
    // fetch_sub gives the value before the subtraction. Starting from 3, the calls see 3, 2 and 1,
    // and the third raises the signal; later ones see 0, -1 and so on, so it is not raised again.
    // The step is atomic, so of two threads calling at once only one can see the 1.
    if (calls_left_.fetch_sub(1) == 1) RaiseInProcess(signal_);
  }

  std::atomic<int> calls_left_;
  int signal_;
};

// The value of text as a positive decimal number, or nothing.
std::optional<int> Positive(const std::string& text) {
  // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    // Signs, spaces and further colons are refused here: "3:15:2" leaves "15:2" as its second
    // part, which fails at the colon.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // A countdown starting at 0 would miss the 1 that Tick looks for, so zero counts as malformed.
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::unique_ptr<Host> SignalHookFor(Host& host) {
  // Read through the unwrapped host, so this lookup does not use up a number.
  const std::optional<std::string> value = host.Environment(kVariable);
  if (!value) return nullptr;
  const std::size_t colon = value->find(':');
  if (colon == std::string::npos) return nullptr;
  const std::optional<int> call = Positive(value->substr(0, colon));
  // A colon at the very end leaves an empty part, which Positive refuses.
  const std::optional<int> signal = Positive(value->substr(colon + 1));
  if (!call || !signal) return nullptr;
  // The wrapper forwards to host and does not own it, so host must outlive what is returned.
  return std::make_unique<SignalAtCall>(host, *call, *signal);
}

}  // namespace kweld
