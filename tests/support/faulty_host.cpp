/*
 * Makes host calls fail, throw or note a signal at a chosen call, so that tests can drive error
 * paths that a real host seldom takes. A test first plans a fault for a kind of call; the file
 * operations then pass through Count, which advances the plans for that kind and either gives back
 * an injected condition or lets the call go on to the HostWrapper base. The plans, counters and
 * injected error numbers are shared between threads under one mutex. Environment, terminals,
 * console output, key waits and number separators are answered from values held in the object,
 * without Count and without reaching the base.
 */
#include "tests/support/faulty_host.h"

#include "host/failure_codes.h"
#include "host/posix_host.h"

namespace kweld {

using C = FileCondition;

// The switch has no default, so compilers that check enum switches can report an enumerator added
// without a name here. A value outside the enumerators falls through to "unknown". The results are
// string literals, so callers may keep the pointer.
const char* CallName(HostCall kind) {
  switch (kind) {
    case HostCall::kWorkingDirectory:
      return "WorkingDirectory";
    case HostCall::kListFolder:
      return "ListFolder";
    case HostCall::kStatus:
      return "Status";
    case HostCall::kOpenRead:
      return "OpenRead";
    case HostCall::kOpenWrite:
      return "OpenWrite";
    case HostCall::kCreate:
      return "Create";
    case HostCall::kRead:
      return "Read";
    case HostCall::kWrite:
      return "Write";
    case HostCall::kCutHere:
      return "CutHere";
    case HostCall::kSeekEnd:
      return "SeekEnd";
    case HostCall::kSync:
      return "Sync";
    case HostCall::kStartWriteback:
      return "StartWriteback";
    case HostCall::kSyncFolder:
      return "SyncFolder";
    case HostCall::kChangeOwner:
      return "ChangeOwner";
    case HostCall::kChangeMode:
      return "ChangeMode";
    case HostCall::kAttributeNames:
      return "AttributeNames";
    case HostCall::kReadAttribute:
      return "ReadAttribute";
    case HostCall::kWriteAttribute:
      return "WriteAttribute";
    case HostCall::kRemoveAttribute:
      return "RemoveAttribute";
    case HostCall::kClose:
      return "Close";
    case HostCall::kRename:
      return "Rename";
    case HostCall::kRenameReplacing:
      return "RenameReplacing";
    case HostCall::kRemove:
      return "Remove";
    case HostCall::kStatusOf:
      return "StatusOf";
    case HostCall::kOpenFolder:
      return "OpenFolder";
    case HostCall::kLock:
      return "Lock";
    case HostCall::kLink:
      return "Link";
    case HostCall::kCreateUnnamed:
      return "CreateUnnamed";
    case HostCall::kNameUnnamed:
      return "NameUnnamed";
    case HostCall::kListFolderAt:
      return "ListFolderAt";
    case HostCall::kStatusAt:
      return "StatusAt";
    case HostCall::kReadAt:
      return "ReadAt";
    case HostCall::kExchange:
      return "Exchange";
  }
  return "unknown";
}

// Plans a single failure: the k-th call of this kind from now on fails, and the ones after it
// succeed again. Each kind holds one such plan, so a second FailCall replaces the first. Signal
// and throw plans have countdowns of their own and stay as they were.
void FaultyHost::FailCall(HostCall kind, int k, FileCondition condition) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Kind& knob = kinds_[Index(kind)];
  // Zero means that nothing is planned, so a k below 1 is raised to 1 and hits the very next call.
  knob.countdown = k < 1 ? 1 : k;
  knob.persistent = false;
  knob.condition = condition;
}

// Like FailCall, but the failure stays in force from the k-th call until ClearFailures or a new
// FailCall for the kind.
void FaultyHost::FailFrom(HostCall kind, int k, FileCondition condition) {
  FailCall(kind, k, condition);
  // Locked only after FailCall has returned: FailCall takes the same mutex, and a std::mutex must
  // not be locked twice by one thread.
  const std::lock_guard<std::mutex> lock(mutex_);
  kinds_[Index(kind)].persistent = true;
}

// Disarms the plans of every kind but keeps the tallies of calls and injected failures, so a test
// can still read them afterwards. A signal already noted as pending and the error numbers already
// recorded stay too.
void FaultyHost::ClearFailures() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Kind& knob : kinds_) {
    knob.countdown = 0;
    knob.persistent = false;
    knob.signal_countdown = 0;
    knob.throw_countdown = 0;
  }
}

// Plans a signal for the k-th call of this kind. Count only notes the number in pending_signal_
// when the call comes; the call itself still goes on to succeed or fail by the other plans.
void FaultyHost::SignalAt(HostCall kind, int k, int signal) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Kind& knob = kinds_[Index(kind)];
  knob.signal_countdown = k < 1 ? 1 : k;
  knob.signal = signal;
}

// Plans an exception for the k-th call of this kind. It leaves through Count, so the operation is
// not forwarded to the base.
void FaultyHost::ThrowAt(HostCall kind, int k, std::exception_ptr exception) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Kind& knob = kinds_[Index(kind)];
  knob.throw_countdown = k < 1 ? 1 : k;
  knob.exception = std::move(exception);
}

// Decides the fate of one call, and must run exactly once per operation for the countdowns to
// hold. With FailCall(kind, 3, c) the countdown goes 3, 2, 1 over two calls that return kOk; the
// third finds 1, returns c and sets 0, so the fourth succeeds. The lock ends with this function,
// so the forwarded host call runs without it.
FileCondition FaultyHost::Count(HostCall kind) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Kind& knob = kinds_[Index(kind)];
  ++knob.calls;
  // The first test keeps an idle countdown at 0 from being decremented; the second fires once, on
  // the step from 1 to 0.
  if (knob.signal_countdown > 0 && --knob.signal_countdown == 0) {
    pending_signal_ = knob.signal;
  }
  // Comes before the failure countdown, so a call that throws does not use up a step of it: with
  // both planned for call 1, the first call throws and the second fails. The lock guard releases
  // the mutex as the exception leaves.
  if (knob.throw_countdown > 0 && --knob.throw_countdown == 0) {
    std::rethrow_exception(knob.exception);
  }
  // Forgets this thread's number from an earlier injected failure; otherwise LastErrorNumber would
  // go on reporting it after a later call that reached the real host.
  injected_error_numbers_.erase(std::this_thread::get_id());
  if (knob.countdown == 0) return C::kOk;
  if (knob.countdown > 1) {
    --knob.countdown;
    return C::kOk;
  }
  // A persistent plan leaves the countdown at 1, so each later call comes straight here again.
  if (!knob.persistent) knob.countdown = 0;
  ++knob.injected;
  // Recorded per thread, as errno is, so that one thread's injected failure does not show up in
  // another's LastErrorNumber.
  injected_error_numbers_[std::this_thread::get_id()] =
      ErrorNumberOf(knob.condition);
  return knob.condition;
}

// Gives the number that belongs to this thread's injected failure if its latest counted call had
// one, and otherwise asks the real host. The inner block ends the lock before that call goes out.
int FaultyHost::LastErrorNumber() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = injected_error_numbers_.find(std::this_thread::get_id());
    if (found != injected_error_numbers_.end()) return found->second;
  }
  return target().LastErrorNumber();
}

// Changes only the map in this object, not the environment of the process. No value removes the
// name, while an empty string keeps it set to nothing.
void FaultyHost::SetEnvironment(const std::string& name,
                                std::optional<std::string> value) {
  if (value) {
    environment_[name] = std::move(*value);
  } else {
    environment_.erase(name);
  }
}

std::optional<std::string> FaultyHost::Environment(const std::string& name) {
  const auto found = environment_.find(name);
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FaultyHost::EnvironmentEntries() {
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment_) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// The planned failure comes first, so it applies even when a test has set a working directory;
// path is then left untouched.
FileCondition FaultyHost::WorkingDirectory(std::string& path) {
  if (const C failure = Count(HostCall::kWorkingDirectory); failure != C::kOk) {
    return failure;
  }
  if (working_directory_) {
    path = *working_directory_;
    return C::kOk;
  }
  return HostWrapper::WorkingDirectory(path);
}

std::optional<std::string> FaultyHost::DriveFolder(char letter) {
#if defined(_WIN32)
  // The double maps drives as a POSIX host does, on every system.
  if (letter == 'C') return std::string("/");
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  // Only the capital letters other than C get here. For D the variable is KWELD_DRIVE_D, looked up
  // in the double's own map.
  std::optional<std::string> folder =
      Environment(std::string("KWELD_DRIVE_") + letter);
  // Unset and empty both mean no such drive. Trailing slashes are then cut, so "/mnt/d//" gives
  // "/mnt/d", while a lone "/" keeps its one character.
  if (!folder || folder->empty()) return std::nullopt;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return folder;
#else
  // Passes the double itself, so that the mapping consults this host and not the real one.
  return MappedDriveFolder(*this, letter);
#endif
}

// The pattern of most operations below: count first, and on an injected failure return without
// touching the real host or the output arguments. The qualified HostWrapper call goes to the base
// version and so does not come back here to be counted twice.
FileCondition FaultyHost::ListFolder(const std::string& folder,
                                     std::vector<FolderEntry>& entries) {
  const C failure = Count(HostCall::kListFolder);
  return failure != C::kOk ? failure : HostWrapper::ListFolder(folder, entries);
}

FileCondition FaultyHost::Status(const std::string& path, FileStatus& status) {
  const C failure = Count(HostCall::kStatus);
  return failure != C::kOk ? failure : HostWrapper::Status(path, status);
}

FileCondition FaultyHost::OpenFolder(const std::string& folder,
                                     HostHandle& handle) {
  const C failure = Count(HostCall::kOpenFolder);
  return failure != C::kOk ? failure : HostWrapper::OpenFolder(folder, handle);
}

FileCondition FaultyHost::ListFolderAt(HostHandle folder,
                                       std::vector<FolderEntry>& entries) {
  const C failure = Count(HostCall::kListFolderAt);
  return failure != C::kOk ? failure
                           : HostWrapper::ListFolderAt(folder, entries);
}

FileCondition FaultyHost::StatusAt(HostHandle folder, const std::string& name,
                                   FileStatus& status) {
  const C failure = Count(HostCall::kStatusAt);
  return failure != C::kOk ? failure
                           : HostWrapper::StatusAt(folder, name, status);
}

FileCondition FaultyHost::OpenRead(HostHandle folder, const std::string& name,
                                   HostHandle& handle) {
  const C failure = Count(HostCall::kOpenRead);
  return failure != C::kOk ? failure
                           : HostWrapper::OpenRead(folder, name, handle);
}

FileCondition FaultyHost::OpenWrite(HostHandle folder, const std::string& name,
                                    HostHandle& handle) {
  const C failure = Count(HostCall::kOpenWrite);
  return failure != C::kOk ? failure
                           : HostWrapper::OpenWrite(folder, name, handle);
}

// An injected failure comes before the base is called, so no file is made and handle keeps its old
// value.
FileCondition FaultyHost::Create(HostHandle folder, const std::string& name,
                                 std::uint32_t mode, HostHandle& handle) {
  const C failure = Count(HostCall::kCreate);
  return failure != C::kOk ? failure
                           : HostWrapper::Create(folder, name, mode, handle);
}

FileCondition FaultyHost::CreateUnnamed(HostHandle folder, std::uint32_t mode,
                                        HostHandle& handle) {
  const C failure = Count(HostCall::kCreateUnnamed);
  return failure != C::kOk ? failure
                           : HostWrapper::CreateUnnamed(folder, mode, handle);
}

FileCondition FaultyHost::NameUnnamed(HostHandle file, HostHandle folder,
                                      const std::string& name) {
  const C failure = Count(HostCall::kNameUnnamed);
  return failure != C::kOk ? failure
                           : HostWrapper::NameUnnamed(file, folder, name);
}

FileCondition FaultyHost::Read(HostHandle handle, char* buffer,
                               std::size_t size, std::size_t& got) {
  if (const C failure = Count(HostCall::kRead); failure != C::kOk) {
    // Sets the count on failure as well, so a caller that looks at it sees no bytes and not a
    // stale number.
    got = 0;
    return failure;
  }
  return HostWrapper::Read(handle, buffer, size, got);
}

FileCondition FaultyHost::ReadAt(HostHandle handle, std::uint64_t offset,
                                 char* buffer, std::size_t size,
                                 std::size_t& got) {
  if (const C failure = Count(HostCall::kReadAt); failure != C::kOk) {
    got = 0;
    return failure;
  }
  return HostWrapper::ReadAt(handle, offset, buffer, size, got);
}

// An injected kShortWrite really writes part of the data, so tests can check the cleanup of a
// half-written file. For size 10 five bytes go to the base and the caller gets kShortWrite with
// the count the base reported. For size 1 the half is 0, so nothing is written. Any other injected
// condition writes nothing.
FileCondition FaultyHost::Write(HostHandle handle, const char* data,
                                std::size_t size, std::size_t& written) {
  const C failure = Count(HostCall::kWrite);
  if (failure == C::kOk) return HostWrapper::Write(handle, data, size, written);
  written = 0;
  if (failure == C::kShortWrite && size / 2 > 0) {
    // The disk takes the first half and then is full.
    const C condition = HostWrapper::Write(handle, data, size / 2, written);
    // A real error in writing the first half takes precedence over the injected one.
    if (condition != C::kOk) return condition;
  }
  return failure;
}

FileCondition FaultyHost::CutHere(HostHandle handle) {
  const C failure = Count(HostCall::kCutHere);
  return failure != C::kOk ? failure : HostWrapper::CutHere(handle);
}

FileCondition FaultyHost::SeekEnd(HostHandle handle) {
  const C failure = Count(HostCall::kSeekEnd);
  return failure != C::kOk ? failure : HostWrapper::SeekEnd(handle);
}

FileCondition FaultyHost::Sync(HostHandle handle) {
  const C failure = Count(HostCall::kSync);
  return failure != C::kOk ? failure : HostWrapper::Sync(handle);
}

FileCondition FaultyHost::StartWriteback(HostHandle handle,
                                         std::uint64_t offset,
                                         std::uint64_t length) {
  const C failure = Count(HostCall::kStartWriteback);
  return failure != C::kOk
             ? failure
             : HostWrapper::StartWriteback(handle, offset, length);
}

FileCondition FaultyHost::SyncFolder(HostHandle folder) {
  const C failure = Count(HostCall::kSyncFolder);
  return failure != C::kOk ? failure : HostWrapper::SyncFolder(folder);
}

FileCondition FaultyHost::ChangeOwner(HostHandle handle, std::uint32_t owner,
                                      std::uint32_t group) {
  const C failure = Count(HostCall::kChangeOwner);
  return failure != C::kOk ? failure
                           : HostWrapper::ChangeOwner(handle, owner, group);
}

FileCondition FaultyHost::ChangeMode(HostHandle handle, std::uint32_t mode) {
  const C failure = Count(HostCall::kChangeMode);
  return failure != C::kOk ? failure : HostWrapper::ChangeMode(handle, mode);
}

FileCondition FaultyHost::AttributeNames(HostHandle handle,
                                         std::vector<std::string>& names) {
  const C failure = Count(HostCall::kAttributeNames);
  return failure != C::kOk ? failure
                           : HostWrapper::AttributeNames(handle, names);
}

FileCondition FaultyHost::ReadAttribute(HostHandle handle,
                                        const std::string& name,
                                        std::string& value) {
  const C failure = Count(HostCall::kReadAttribute);
  return failure != C::kOk ? failure
                           : HostWrapper::ReadAttribute(handle, name, value);
}

FileCondition FaultyHost::WriteAttribute(HostHandle handle,
                                         const std::string& name,
                                         const std::string& value) {
  const C failure = Count(HostCall::kWriteAttribute);
  return failure != C::kOk ? failure
                           : HostWrapper::WriteAttribute(handle, name, value);
}

FileCondition FaultyHost::RemoveAttribute(HostHandle handle,
                                          const std::string& name) {
  const C failure = Count(HostCall::kRemoveAttribute);
  return failure != C::kOk ? failure
                           : HostWrapper::RemoveAttribute(handle, name);
}

// Unlike the other operations, this one forwards even when a failure is injected, because skipping
// the real close would leak the handle. The injected condition then hides whatever the real close
// returned.
FileCondition FaultyHost::Close(HostHandle handle) {
  const C failure = Count(HostCall::kClose);
  const C condition = HostWrapper::Close(handle);  // released in any case
  return failure != C::kOk ? failure : condition;
}

FileCondition FaultyHost::StatusOf(HostHandle handle, FileStatus& status) {
  const C failure = Count(HostCall::kStatusOf);
  return failure != C::kOk ? failure : HostWrapper::StatusOf(handle, status);
}

FileCondition FaultyHost::Lock(HostHandle handle) {
  const C failure = Count(HostCall::kLock);
  return failure != C::kOk ? failure : HostWrapper::Lock(handle);
}

FileCondition FaultyHost::Link(HostHandle from_folder, const std::string& from,
                               HostHandle to_folder, const std::string& to) {
  const C failure = Count(HostCall::kLink);
  return failure != C::kOk
             ? failure
             : HostWrapper::Link(from_folder, from, to_folder, to);
}

// An injected failure leaves both names as they were, since the base is not called; the same holds
// for RenameReplacing and Exchange.
FileCondition FaultyHost::Rename(HostHandle from_folder,
                                 const std::string& from, HostHandle to_folder,
                                 const std::string& to) {
  const C failure = Count(HostCall::kRename);
  return failure != C::kOk
             ? failure
             : HostWrapper::Rename(from_folder, from, to_folder, to);
}

FileCondition FaultyHost::RenameReplacing(HostHandle from_folder,
                                          const std::string& from,
                                          HostHandle to_folder,
                                          const std::string& to) {
  const C failure = Count(HostCall::kRenameReplacing);
  return failure != C::kOk
             ? failure
             : HostWrapper::RenameReplacing(from_folder, from, to_folder, to);
}

FileCondition FaultyHost::Exchange(HostHandle folder, const std::string& a,
                                   const std::string& b) {
  const C failure = Count(HostCall::kExchange);
  return failure != C::kOk ? failure : HostWrapper::Exchange(folder, a, b);
}

FileCondition FaultyHost::Remove(HostHandle folder, const std::string& name) {
  const C failure = Count(HostCall::kRemove);
  return failure != C::kOk ? failure : HostWrapper::Remove(folder, name);
}

// A user set by the test replaces the real one, so code that depends on the user can be tested
// without running as that user. Not counted, so it cannot be made to fail.
std::uint32_t FaultyHost::EffectiveUser() {
  return effective_user_ ? *effective_user_ : HostWrapper::EffectiveUser();
}

// A descriptor the test has not listed counts as no terminal, whatever the real stream is, so
// results do not depend on where the tests run.
bool FaultyHost::IsTerminal(int fd) {
  const auto found = terminals_.find(fd);
  return found != terminals_.end() && found->second;
}

// Gives the same answer for every descriptor and leaves status unwritten, so callers must check
// the condition first.
FileCondition FaultyHost::StandardStreamStatus(int /*fd*/,
                                               FileStatus& /*status*/) {
  return FileCondition::kNotSupported;
}

// Keeps the output twice: joined, for checks of the whole text, and one entry per call, for checks
// of how it was split into writes. Nothing reaches the real console.
FileCondition FaultyHost::WriteConsole(const char* data, std::size_t size) {
  console_.append(data, size);
  console_writes_.emplace_back(data, size);
  return FileCondition::kOk;
}

void FaultyHost::WriteError(const char* data, std::size_t size) {
  errors_.append(data, size);
}

// Returns at once without sleeping. The waits are counted, but only the latest pause is kept.
void FaultyHost::WaitForKey(std::chrono::milliseconds pause) {
  ++key_waits_;
  last_pause_ = pause;
}

// Without separators set by the test it returns false and leaves the argument as it was.
bool FaultyHost::NumericSeparators(LocaleSeparators& separators) {
  if (!separators_) return false;
  separators = *separators_;
  return true;
}

}  // namespace kweld
