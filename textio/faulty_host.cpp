/*
 * Stands between a caller and a real host so that chosen calls can be made to fail. The file calls
 * first pass through Count, which keeps a countdown for each kind of call and returns either kOk,
 * after which the real host does the work, or the condition to report. FailCall and FailFrom arm
 * the countdown and ClearFailures disarms it. Environment, terminal, console, key and separator
 * calls skip Count and are answered from members, without the real host.
 */
#include "textio/faulty_host.h"

namespace kweld {

using C = FileCondition;

// The switch has no default, so a compiler can warn when a HostCall value lacks a name.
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
    case HostCall::kSyncFolder:
      return "SyncFolder";
    case HostCall::kCopyAccess:
      return "CopyAccess";
    case HostCall::kClose:
      return "Close";
    case HostCall::kRename:
      return "Rename";
    case HostCall::kRenameReplacing:
      return "RenameReplacing";
    case HostCall::kRemove:
      return "Remove";
  }
  return "unknown";
}

// Counts from the next call of this kind, not from the first one ever made: k = 1 fails the very
// next call. Values below 1 are raised to 1 because a countdown of 0 means that nothing is armed.
// Arming again replaces the earlier setting for the kind.
void FaultyHost::FailCall(HostCall kind, int k, FileCondition condition) {
  Kind& knob = kinds_[Index(kind)];
  knob.countdown = k < 1 ? 1 : k;
  knob.persistent = false;
  knob.condition = condition;
}

void FaultyHost::FailFrom(HostCall kind, int k, FileCondition condition) {
  FailCall(kind, k, condition);
  // Has to follow FailCall, which sets persistent to false.
  kinds_[Index(kind)].persistent = true;
}

// The calls and injected totals are kept; only the pending failures go.
void FaultyHost::ClearFailures() {
  for (Kind& knob : kinds_) {
    knob.countdown = 0;
    knob.persistent = false;
  }
}

// With k = 3 the countdown goes from 3 to 2 to 1 over two calls that pass, and the third call
// fails. A single failure then sets it to 0, so later calls pass; a persistent one stays at 1, so
// each later call fails too. The call is counted whether it fails or not.
FileCondition FaultyHost::Count(HostCall kind) {
  Kind& knob = kinds_[Index(kind)];
  ++knob.calls;
  if (knob.countdown == 0) return C::kOk;
  if (knob.countdown > 1) {
    --knob.countdown;
    return C::kOk;
  }
  if (!knob.persistent) knob.countdown = 0;
  ++knob.injected;
  return knob.condition;
}

void FaultyHost::SetEnvironment(const std::string& name,
                                std::optional<std::string> value) {
  // No value means that the name is removed, which differs from setting it to an empty string.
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

FileCondition FaultyHost::WorkingDirectory(std::string& path) {
  if (const C failure = Count(HostCall::kWorkingDirectory); failure != C::kOk) {
    return failure;
  }
  // A directory set for the test replaces the real one, but an armed failure comes before both.
  if (working_directory_) {
    path = *working_directory_;
    return C::kOk;
  }
  return real_.WorkingDirectory(path);
}

FileCondition FaultyHost::ListFolder(const std::string& folder,
                                     std::vector<FolderEntry>& entries) {
  // An injected failure returns before the real host is asked, so entries stays as the caller
  // passed it. The other calls of this shape treat their output in the same way unless they set it
  // themselves.
  if (const C failure = Count(HostCall::kListFolder); failure != C::kOk) {
    return failure;
  }
  return real_.ListFolder(folder, entries);
}

FileCondition FaultyHost::Status(const std::string& path, FileStatus& status) {
  if (const C failure = Count(HostCall::kStatus); failure != C::kOk) {
    return failure;
  }
  return real_.Status(path, status);
}

FileCondition FaultyHost::OpenRead(const std::string& path,
                                   HostHandle& handle) {
  if (const C failure = Count(HostCall::kOpenRead); failure != C::kOk) {
    return failure;
  }
  return real_.OpenRead(path, handle);
}

FileCondition FaultyHost::OpenWrite(const std::string& path,
                                    HostHandle& handle) {
  if (const C failure = Count(HostCall::kOpenWrite); failure != C::kOk) {
    return failure;
  }
  return real_.OpenWrite(path, handle);
}

FileCondition FaultyHost::Create(const std::string& path, std::uint32_t mode,
                                 HostHandle& handle) {
  // On an injected failure no file is made and handle is not set.
  if (const C failure = Count(HostCall::kCreate); failure != C::kOk) {
    return failure;
  }
  return real_.Create(path, mode, handle);
}

FileCondition FaultyHost::Read(HostHandle handle, char* buffer,
                               std::size_t size, std::size_t& got) {
  if (const C failure = Count(HostCall::kRead); failure != C::kOk) {
    // The caller gets a count of 0 along with the failure, not a value left from an earlier read.
    got = 0;
    return failure;
  }
  return real_.Read(handle, buffer, size, got);
}

FileCondition FaultyHost::Write(HostHandle handle, const char* data,
                                std::size_t size, std::size_t& written) {
  const C failure = Count(HostCall::kWrite);
  if (failure == C::kOk) return real_.Write(handle, data, size, written);
  written = 0;
  // An injected short write leaves real bytes behind: of 10 bytes, 5 are passed on and kShortWrite
  // is returned with the count the real host gave. A size of 1 halves to 0, so nothing is written.
  // Other injected conditions also write nothing. If the real write of the half fails, its own
  // condition is returned.
  if (failure == C::kShortWrite && size / 2 > 0) {
    // The disk takes the first half and then is full.
    const C condition = real_.Write(handle, data, size / 2, written);
    if (condition != C::kOk) return condition;
  }
  return failure;
}

FileCondition FaultyHost::CutHere(HostHandle handle) {
  if (const C failure = Count(HostCall::kCutHere); failure != C::kOk) {
    return failure;
  }
  return real_.CutHere(handle);
}

FileCondition FaultyHost::SeekEnd(HostHandle handle) {
  if (const C failure = Count(HostCall::kSeekEnd); failure != C::kOk) {
    return failure;
  }
  return real_.SeekEnd(handle);
}

FileCondition FaultyHost::Sync(HostHandle handle) {
  if (const C failure = Count(HostCall::kSync); failure != C::kOk) {
    return failure;
  }
  return real_.Sync(handle);
}

FileCondition FaultyHost::SyncFolder(const std::string& folder) {
  if (const C failure = Count(HostCall::kSyncFolder); failure != C::kOk) {
    return failure;
  }
  return real_.SyncFolder(folder);
}

FileCondition FaultyHost::CopyAccess(HostHandle handle,
                                     const FileStatus& status) {
  if (const C failure = Count(HostCall::kCopyAccess); failure != C::kOk) {
    return failure;
  }
  return real_.CopyAccess(handle, status);
}

FileCondition FaultyHost::Close(HostHandle handle) {
  // Unlike the other calls, this one reaches the real host even when a failure is injected, as an
  // early return would leak the handle. The injected condition wins over the real result, and the
  // handle is spent either way.
  const C failure = Count(HostCall::kClose);
  const C condition = real_.Close(handle);  // released in any case
  return failure != C::kOk ? failure : condition;
}

FileCondition FaultyHost::Rename(const std::string& from,
                                 const std::string& to) {
  // An injected failure leaves both names as they were on disk.
  if (const C failure = Count(HostCall::kRename); failure != C::kOk) {
    return failure;
  }
  return real_.Rename(from, to);
}

FileCondition FaultyHost::RenameReplacing(const std::string& from,
                                          const std::string& to) {
  if (const C failure = Count(HostCall::kRenameReplacing); failure != C::kOk) {
    return failure;
  }
  return real_.RenameReplacing(from, to);
}

FileCondition FaultyHost::Remove(const std::string& path) {
  if (const C failure = Count(HostCall::kRemove); failure != C::kOk) {
    return failure;
  }
  return real_.Remove(path);
}

// A descriptor that was never set counts as no terminal; find is used so that asking adds no
// entry.
bool FaultyHost::IsTerminal(int fd) {
  const auto found = terminals_.find(fd);
  return found != terminals_.end() && found->second;
}

// Bytes are kept in memory in the order they come, and nothing reaches the real standard output.
void FaultyHost::WriteConsole(const char* data, std::size_t size) {
  console_.append(data, size);
}

// Returns at once, so tests do not wait; the count and the last pause remain for checking.
void FaultyHost::WaitForKey(std::chrono::milliseconds pause) {
  ++key_waits_;
  last_pause_ = pause;
}

bool FaultyHost::NumericSeparators(LocaleSeparators& separators) {
  // With no separators set, the caller's value is left untouched and false tells it so.
  if (!separators_) return false;
  separators = *separators_;
  return true;
}

}  // namespace kweld
