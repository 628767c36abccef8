#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#if HAVE_FD_XATTR
#include <sys/xattr.h>
#endif
#include <termios.h>
#include <unistd.h>

#include "host/process.h"
#if HAVE_XLOCALE_H
#include <xlocale.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

extern char** environ;

namespace kweld {

namespace {

using C = FileCondition;

// Runs call until it is not interrupted by a signal: the one place where
// EINTR is retried.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The folder part of path: "/" for a name right under the root, "." for a
// name without a folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The termination signal the handler noted last; 0 for none.
volatile sig_atomic_t pending_signal = 0;

extern "C" void NoteSignal(int signal) { pending_signal = signal; }

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  return EntryKind::kOther;
}

// The errno behind the last failure of this thread, for LastErrorNumber.
thread_local int last_error_number = 0;

// The condition of a failure with error_number, which is recorded.
FileCondition Failure(int error_number, const std::string& path = {}) {
  last_error_number = error_number;
  return ConditionOfError(error_number, path);
}

// A failure whose condition is known already, recorded with error_number.
FileCondition Failure(FileCondition condition, int error_number) {
  last_error_number = error_number;
  return condition;
}

// The condition of the errno the last failed call left.
FileCondition LastError(const std::string& path = {}) {
  return Failure(errno, path);
}

// The condition of a failure with error_number on the entry name of the
// open folder: ENOENT means the name is missing while the folder still has
// a name of its own, else the folder itself went.
FileCondition FailureAt(int error_number, HostHandle folder) {
  last_error_number = error_number;
  if (error_number != ENOENT) return ConditionOfError(error_number, {});
  struct stat info;
  if (::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_nlink > 0) {
    return C::kFileNotFound;
  }
  return C::kPathNotFound;
}

FileCondition LastErrorAt(HostHandle folder) {
  return FailureAt(errno, folder);
}

// Opens name in folder with flags (O_NOFOLLOW and O_NONBLOCK added, so that
// neither a link nor a FIFO is followed or hangs the open) and keeps the
// handle only when it is a regular file.
FileCondition OpenRegular(HostHandle folder, const std::string& name, int flags,
                          mode_t mode, HostHandle& handle) {
  const int fd = Retrying([&] {
    return ::openat(folder, name.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  });
  struct stat info;
  if (fd < 0) {
    // A FIFO without a reader, or a device without its unit, is still no
    // plain file.
    const int error_number = errno;
    if (error_number == ENXIO &&
        ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
      return Failure(C::kAccessDenied, error_number);
    }
    return FailureAt(error_number, folder);
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error_number = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    return Failure(C::kAccessDenied, error_number);
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags >= 0) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  handle = fd;
  return C::kOk;
}

// Renames from to to, in one step, unless to exists; ENOSYS on a host that
// has no such call.
int RenameNoReplace(int from_folder, const char* from, int to_folder,
                    const char* to) {
#if HAVE_RENAMEAT2
  return ::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE);
#elif HAVE_RENAMEX_NP
  return ::renameatx_np(from_folder, from, to_folder, to, RENAME_EXCL);
#else
  (void)from_folder;
  (void)from;
  (void)to_folder;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

// Exchanges a and b of folder in one step; ENOSYS on a host that has no such
// call.
int RenameExchange(int folder, const char* a, const char* b) {
#if HAVE_RENAMEAT2
  return ::renameat2(folder, a, folder, b, RENAME_EXCHANGE);
#elif HAVE_RENAMEX_NP
  return ::renameatx_np(folder, a, folder, b, RENAME_SWAP);
#else
  (void)folder;
  (void)a;
  (void)b;
  errno = ENOSYS;
  return -1;
#endif
}

// Whether error_number says the file system cannot do what was asked.
bool IsUnsupported(int error_number) {
  return error_number == ENOSYS || error_number == ENOTSUP ||
         error_number == EOPNOTSUPP;
}

// Makes what fd holds durable. fsync alone stops at the drive's cache where
// the host has F_FULLFSYNC; a file system that refuses that gets fsync.
int SyncToStorage(int fd) {
#if HAVE_F_FULLFSYNC
  if (Retrying([&] { return ::fcntl(fd, F_FULLFSYNC); }) == 0) return 0;
#endif
  return Retrying([&] { return ::fsync(fd); });
}

}  // namespace

FileCondition ConditionOfError(int error_number, const std::string& path) {
  switch (error_number) {
    case 0:
      return C::kOk;
    case ENOENT: {
      // The last component is missing when its folder is there.
      struct stat info;
      if (::stat(FolderOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return C::kFileNotFound;
      }
      return C::kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return C::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return C::kTooManyFiles;
    case EEXIST:
    case ENOTEMPTY:
      return C::kNameTaken;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return C::kAccessDenied;  // ELOOP: a link refused by O_NOFOLLOW
    case EXDEV:
      return C::kNotSameDevice;
    case EBUSY:
    case ETXTBSY:
      return C::kSharingViolation;
    case EAGAIN:
      return C::kLockViolation;
    case EMLINK:
      return C::kCannotMakeEntry;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return C::kShortWrite;
    case ENXIO:
    case ENODEV:
      return C::kUnitMissing;
#if HAVE_ENOMEDIUM
    case ENOMEDIUM:
      return C::kDriveNotReady;
#endif
#if HAVE_EMEDIUMTYPE
    case EMEDIUMTYPE:
      return C::kBadMedia;
#endif
    case ETIMEDOUT:
      return C::kDeviceNotReady;
    case EIO:
    case ESTALE:
#if HAVE_EREMOTEIO
    case EREMOTEIO:
#endif
#if HAVE_EUCLEAN
    case EUCLEAN:
#endif
    case EBADMSG:
    case ENOLINK:
      return C::kDeviceFailure;
    default:
      return C::kOtherFailure;
  }
}

std::optional<std::string> PosixHost::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> MappedDriveFolder(Host& host, char letter) {
  if (letter == 'C') return std::string("/");
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::optional<std::string> folder =
      host.Environment(std::string("KWELD_DRIVE_") + letter);
  if (!folder || folder->empty()) return std::nullopt;
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return folder;
}

std::optional<std::string> PosixHost::DriveFolder(char letter) {
  return MappedDriveFolder(*this, letter);
}

std::vector<std::string> PosixHost::EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

FileCondition PosixHost::WorkingDirectory(std::string& path) {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      path = buffer.substr(0, buffer.find('\0'));
      return C::kOk;
    }
    if (errno != ERANGE) {
      // A removed working directory leaves no path to report.
      return errno == ENOENT ? Failure(C::kPathNotFound, ENOENT) : LastError();
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// Reads the entries of dir but "." and ".." into entries and closes dir; the
// errno of a failure, else 0.
int ReadEntries(DIR* dir, std::vector<FolderEntry>& entries) {
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::kRegular;
        break;
      case DT_DIR:
        kind = EntryKind::kDirectory;
        break;
      case DT_LNK:
        kind = EntryKind::kSymlink;
        break;
      case DT_UNKNOWN: {
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info,
                      AT_SYMLINK_NOFOLLOW) == 0) {
          kind = KindOfMode(info.st_mode);
        }
        break;
      }
      default:
        break;
    }
    entries.push_back({name, kind});
    errno = 0;
  }
  const int error_number = errno;
  ::closedir(dir);
  return error_number;
}

}  // namespace

FileCondition PosixHost::ListFolder(const std::string& folder,
                                    std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // The folder is on the way to whatever is looked for in it.
    return errno == ENOENT ? Failure(C::kPathNotFound, ENOENT)
                           : LastError(folder);
  }
  const int error_number = ReadEntries(dir, entries);
  return error_number == 0 ? C::kOk : Failure(error_number, folder);
}

FileCondition PosixHost::ListFolderAt(HostHandle folder,
                                      std::vector<FolderEntry>& entries) {
  entries.clear();
  // The listing reads through a handle of its own, so that the folder's
  // stays open (and locked) when it is closed.
  const int own = Retrying([&] { return ::fcntl(folder, F_DUPFD_CLOEXEC, 0); });
  if (own < 0) return LastErrorAt(folder);
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const FileCondition condition = LastErrorAt(folder);
    ::close(own);
    return condition;
  }
  ::rewinddir(dir);
  const int error_number = ReadEntries(dir, entries);
  return error_number == 0 ? C::kOk : FailureAt(error_number, folder);
}

namespace {

void Describe(const struct stat& info, FileStatus& status) {
  status.kind = KindOfMode(info.st_mode);
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.links = info.st_nlink;
  status.size = static_cast<std::uint64_t>(info.st_size);
#if defined(__APPLE__)
  const timespec modified = info.st_mtimespec;
  const timespec changed = info.st_ctimespec;
#else
  const timespec modified = info.st_mtim;
  const timespec changed = info.st_ctim;
#endif
  constexpr std::int64_t kBillion = 1000000000;
  status.modified = std::int64_t{modified.tv_sec} * kBillion + modified.tv_nsec;
  status.changed = std::int64_t{changed.tv_sec} * kBillion + changed.tv_nsec;
}

}  // namespace

FileCondition PosixHost::Status(const std::string& path, FileStatus& status) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return LastError(path);
  Describe(info, status);
  return C::kOk;
}

FileCondition PosixHost::StatusAt(HostHandle folder, const std::string& name,
                                  FileStatus& status) {
  struct stat info;
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return LastErrorAt(folder);
  }
  Describe(info, status);
  return C::kOk;
}

FileCondition PosixHost::StatusOf(HostHandle handle, FileStatus& status) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return LastError();
  Describe(info, status);
  return C::kOk;
}

FileCondition PosixHost::OpenRead(HostHandle folder, const std::string& name,
                                  HostHandle& handle) {
  return OpenRegular(folder, name, O_RDONLY, 0, handle);
}

FileCondition PosixHost::OpenWrite(HostHandle folder, const std::string& name,
                                   HostHandle& handle) {
  return OpenRegular(folder, name, O_WRONLY, 0, handle);
}

FileCondition PosixHost::Create(HostHandle folder, const std::string& name,
                                std::uint32_t mode, HostHandle& handle) {
  return OpenRegular(folder, name, O_WRONLY | O_CREAT | O_EXCL,
                     static_cast<mode_t>(mode), handle);
}

FileCondition PosixHost::Read(HostHandle handle, char* buffer, std::size_t size,
                              std::size_t& got) {
  got = 0;
  const ssize_t n = Retrying([&] { return ::read(handle, buffer, size); });
  if (n < 0) return LastError();
  got = static_cast<std::size_t>(n);
  return C::kOk;
}

FileCondition PosixHost::ReadAt(HostHandle handle, std::uint64_t offset,
                                char* buffer, std::size_t size,
                                std::size_t& got) {
  got = 0;
  const ssize_t n = Retrying([&] {
    return ::pread(handle, buffer, size, static_cast<off_t>(offset));
  });
  if (n < 0) return LastError();
  got = static_cast<std::size_t>(n);
  return C::kOk;
}

FileCondition PosixHost::Write(HostHandle handle, const char* data,
                               std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = Retrying(
        [&] { return ::write(handle, data + written, size - written); });
    // No room left, after some bytes or none, is a short write (ENOSPC).
    if (n < 0) return LastError();
    if (n == 0) return Failure(C::kShortWrite, ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  return C::kOk;
}

FileCondition PosixHost::CutHere(HostHandle handle) {
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return LastError();
  if (Retrying([&] { return ::ftruncate(handle, here); }) != 0) {
    return LastError();
  }
  return C::kOk;
}

FileCondition PosixHost::SeekEnd(HostHandle handle) {
  return ::lseek(handle, 0, SEEK_END) < 0 ? LastError() : C::kOk;
}

FileCondition PosixHost::Sync(HostHandle handle) {
  if (SyncToStorage(handle) == 0) return C::kOk;
  // A file that cannot be synchronised has nothing held back to lose.
  return errno == EINVAL ? C::kOk : LastError();
}

FileCondition PosixHost::StartWriteback(HostHandle handle, std::uint64_t offset,
                                        std::uint64_t length) {
#if HAVE_SYNC_FILE_RANGE
  // SYNC_FILE_RANGE_WRITE alone waits for nothing and leaves a failed
  // write-back of these bytes for the file's fsync to report.
  if (Retrying([&] {
        return ::sync_file_range(handle, static_cast<off_t>(offset),
                                 static_cast<off_t>(length),
                                 SYNC_FILE_RANGE_WRITE);
      }) == 0) {
    return C::kOk;
  }
  // A file system that cannot writes the bytes back at the fsync.
  if (errno == EINVAL || errno == ESPIPE || IsUnsupported(errno)) {
    return C::kOk;
  }
  return LastError();
#else
  (void)handle;
  (void)offset;
  (void)length;
  return C::kOk;
#endif
}

FileCondition PosixHost::SyncFolder(HostHandle folder) {
  if (SyncToStorage(folder) == 0) return C::kOk;
  // A folder that cannot be synchronised has nothing held back to lose.
  return errno == EINVAL ? C::kOk : LastError();
}

FileCondition PosixHost::ChangeOwner(HostHandle handle, std::uint32_t owner,
                                     std::uint32_t group) {
  if (Retrying([&] {
        return ::fchown(handle, static_cast<uid_t>(owner),
                        static_cast<gid_t>(group));
      }) == 0) {
    return C::kOk;
  }
  return IsUnsupported(errno) ? Failure(C::kNotSupported, errno) : LastError();
}

FileCondition PosixHost::ChangeMode(HostHandle handle, std::uint32_t mode) {
  if (Retrying([&] {
        return ::fchmod(handle, static_cast<mode_t>(mode & 07777));
      }) == 0) {
    return C::kOk;
  }
  return IsUnsupported(errno) ? Failure(C::kNotSupported, errno) : LastError();
}

#if HAVE_FD_XATTR

namespace {

// The condition of a failed attribute call: no such attribute is
// kFileNotFound, a file system without attributes kNotSupported.
FileCondition AttributeFailure() {
  if (errno == ENODATA) return Failure(C::kFileNotFound, errno);
  if (IsUnsupported(errno)) return Failure(C::kNotSupported, errno);
  return LastError();
}

// Reads what call (given a buffer and its size) answers, growing the
// buffer while the answer does not fit it.
template <typename Call>
FileCondition ReadGrowing(Call call, std::string& bytes) {
  for (std::size_t size = 256;; size *= 2) {
    bytes.resize(size);
    const ssize_t got = Retrying([&] { return call(bytes.data(), size); });
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return C::kOk;
    }
    if (errno != ERANGE) return AttributeFailure();
  }
}

}  // namespace

FileCondition PosixHost::AttributeNames(HostHandle handle,
                                        std::vector<std::string>& names) {
  names.clear();
  std::string list;
  if (const FileCondition condition = ReadGrowing(
          [&](char* buffer, std::size_t size) {
            return ::flistxattr(handle, buffer, size);
          },
          list);
      condition != C::kOk) {
    return condition;
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    const std::size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > at) names.push_back(list.substr(at, stop - at));
    at = stop + 1;
  }
  return C::kOk;
}

FileCondition PosixHost::ReadAttribute(HostHandle handle,
                                       const std::string& name,
                                       std::string& value) {
  return ReadGrowing(
      [&](char* buffer, std::size_t size) {
        return ::fgetxattr(handle, name.c_str(), buffer, size);
      },
      value);
}

FileCondition PosixHost::WriteAttribute(HostHandle handle,
                                        const std::string& name,
                                        const std::string& value) {
  if (Retrying([&] {
        return ::fsetxattr(handle, name.c_str(), value.data(), value.size(), 0);
      }) == 0) {
    return C::kOk;
  }
  return AttributeFailure();
}

FileCondition PosixHost::RemoveAttribute(HostHandle handle,
                                         const std::string& name) {
  if (Retrying([&] { return ::fremovexattr(handle, name.c_str()); }) == 0) {
    return C::kOk;
  }
  return AttributeFailure();
}

#else

// A host without attributes of open files: every file has none.
FileCondition PosixHost::AttributeNames(HostHandle,
                                        std::vector<std::string>& names) {
  names.clear();
  return Failure(C::kNotSupported, ENOTSUP);
}

FileCondition PosixHost::ReadAttribute(HostHandle, const std::string&,
                                       std::string&) {
  return Failure(C::kNotSupported, ENOTSUP);
}

FileCondition PosixHost::WriteAttribute(HostHandle, const std::string&,
                                        const std::string&) {
  return Failure(C::kNotSupported, ENOTSUP);
}

FileCondition PosixHost::RemoveAttribute(HostHandle, const std::string&) {
  return Failure(C::kNotSupported, ENOTSUP);
}

#endif

FileCondition PosixHost::Close(HostHandle handle) {
  // The handle is released even when close is interrupted: never retried.
  if (::close(handle) == 0 || errno == EINTR) return C::kOk;
  return LastError();
}

namespace {

// The condition of a failed rename of from: an ENOENT names from when it is
// missing, else a folder on the way to the new name.
FileCondition RenameFailure(HostHandle from_folder, const std::string& from) {
  if (errno != ENOENT) return LastErrorAt(from_folder);
  struct stat info;
  if (::fstatat(from_folder, from.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return LastErrorAt(from_folder);
  }
  return Failure(C::kPathNotFound, ENOENT);
}

// Where the file system makes no links, or refuses one to this file: a
// rename once to is seen to be free. Nothing stops another process taking
// the name in between but the run's lock.
FileCondition RenameIfFree(HostHandle from_folder, const std::string& from,
                           HostHandle to_folder, const std::string& to) {
  struct stat info;
  if (::fstatat(to_folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return Failure(C::kNameTaken, EEXIST);
  }
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0) {
    return C::kOk;
  }
  return RenameFailure(from_folder, from);
}

}  // namespace

FileCondition RenameByLink(HostHandle from_folder, const std::string& from,
                           HostHandle to_folder, const std::string& to) {
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0) {
    if (errno == EPERM || errno == EMLINK || IsUnsupported(errno)) {
      return RenameIfFree(from_folder, from, to_folder, to);
    }
    return RenameFailure(from_folder, from);
  }
  if (::unlinkat(from_folder, from.c_str(), 0) != 0) {
    const FileCondition condition = LastErrorAt(from_folder);
    ::unlinkat(to_folder, to.c_str(), 0);
    return condition;
  }
  return C::kOk;
}

FileCondition PosixHost::Rename(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder, const std::string& to) {
  if (RenameNoReplace(from_folder, from.c_str(), to_folder, to.c_str()) == 0) {
    return C::kOk;
  }
  // A file system that cannot refuse to replace says so with EINVAL or as
  // unsupported.
  if (errno == EINVAL || IsUnsupported(errno)) {
    return RenameByLink(from_folder, from, to_folder, to);
  }
  return RenameFailure(from_folder, from);
}

FileCondition PosixHost::RenameReplacing(HostHandle from_folder,
                                         const std::string& from,
                                         HostHandle to_folder,
                                         const std::string& to) {
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0) {
    return C::kOk;
  }
  return RenameFailure(from_folder, from);
}

FileCondition PosixHost::Exchange(HostHandle folder, const std::string& a,
                                  const std::string& b) {
  if (RenameExchange(folder, a.c_str(), b.c_str()) == 0) return C::kOk;
  // Some file systems (FUSE ones among them) answer EINVAL.
  if (errno == EINVAL || IsUnsupported(errno)) {
    return Failure(C::kNotSupported, errno);
  }
  return LastErrorAt(folder);
}

FileCondition PosixHost::OpenFolder(const std::string& folder,
                                    HostHandle& handle) {
  const int fd = Retrying([&] {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return LastError(folder);
  handle = fd;
  return C::kOk;
}

FileCondition PosixHost::Lock(HostHandle handle) {
  if (Retrying([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) == 0) {
    return C::kOk;
  }
  if (errno == EWOULDBLOCK) return Failure(C::kLockViolation, EWOULDBLOCK);
  if (errno == ENOLCK || errno == EINVAL || IsUnsupported(errno)) {
    return C::kNotSupported;
  }
  return LastError();
}

FileCondition PosixHost::Link(HostHandle from_folder, const std::string& from,
                              HostHandle to_folder, const std::string& to) {
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) == 0) {
    return C::kOk;
  }
  if (errno == EPERM || errno == EMLINK || IsUnsupported(errno)) {
    return Failure(C::kNotSupported, errno);
  }
  return RenameFailure(from_folder, from);
}

FileCondition PosixHost::CreateUnnamed(HostHandle folder, std::uint32_t mode,
                                       HostHandle& handle) {
#if HAVE_O_TMPFILE
  const int fd = Retrying([&] {
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                    static_cast<mode_t>(mode));
  });
  if (fd >= 0) {
    handle = fd;
    return C::kOk;
  }
  // A kernel without unnamed files takes the flag for O_DIRECTORY (EISDIR).
  if (IsUnsupported(errno) || errno == EISDIR || errno == EINVAL) {
    return C::kNotSupported;
  }
  return LastErrorAt(folder);
#else
  (void)folder;
  (void)mode;
  (void)handle;
  return C::kNotSupported;
#endif
}

FileCondition PosixHost::NameUnnamed(HostHandle file, HostHandle folder,
                                     const std::string& name) {
#if HAVE_O_TMPFILE
  // Through the process's view of its own descriptors; without /proc, the
  // empty-path form, which needs the privilege to open any file.
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
    return C::kOk;
  }
  if (errno == ENOENT &&
      ::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
    return C::kOk;
  }
  return LastErrorAt(folder);
#else
  // No file without a name is ever made here.
  (void)file;
  (void)folder;
  (void)name;
  return C::kNotSupported;
#endif
}

FileCondition PosixHost::Remove(HostHandle folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? C::kOk
                                                  : LastErrorAt(folder);
}

std::uint32_t PosixHost::EffectiveUser() { return ::geteuid(); }

int PosixHost::LastErrorNumber() { return last_error_number; }

bool PosixHost::IsTerminal(int fd) { return ::isatty(fd) == 1; }

FileCondition PosixHost::StandardStreamStatus(int fd, FileStatus& status) {
  return StatusOf(fd, status);
}

namespace {

// Writes all of data to fd; a failure ends the write and is given back.
FileCondition WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = Retrying([&] { return ::write(fd, data, size); });
    if (n < 0) return LastError();
    if (n == 0) return Failure(C::kShortWrite, ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return C::kOk;
}

}  // namespace

FileCondition PosixHost::WriteConsole(const char* data, std::size_t size) {
  return WriteAll(1, data, size);
}

void PosixHost::WriteError(const char* data, std::size_t size) {
  WriteAll(2, data, size);  // nowhere left to tell of its failure
}

void PosixHost::WaitForKey(std::chrono::milliseconds pause) {
  termios saved;
  const bool terminal = ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  std::this_thread::sleep_for(pause);
  if (!terminal) return;  // no keyboard to wait for
  ::tcflush(0, TCIFLUSH);
  char key;
  // A termination signal ends the wait.
  while (::read(0, &key, 1) < 0 && errno == EINTR && pending_signal == 0) {
  }
  ::tcflush(0, TCIFLUSH);
  ::tcsetattr(0, TCSANOW, &saved);
}

bool PosixHost::NumericSeparators(LocaleSeparators& separators) {
  // A locale of its own: the process's global locale stays "C".
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", locale_t{});
  if (locale == locale_t{}) return false;
  separators.thousands = ::nl_langinfo_l(THOUSEP, locale);
  separators.decimal = ::nl_langinfo_l(RADIXCHAR, locale);
  ::freelocale(locale);
  return true;
}

void PosixHost::PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
  // A write past the file-size limit fails with EFBIG instead.
  ::sigaction(SIGXFSZ, &action, nullptr);

  // No SA_RESTART: a wait for a key ends when a signal comes.
  action.sa_handler = NoteSignal;
  for (const int signal : kTerminationSignals)
    sigaddset(&action.sa_mask, signal);
  for (const int signal : kTerminationSignals) {
    struct sigaction before;
    // A signal the caller set aside (nohup) stays set aside.
    if (::sigaction(signal, nullptr, &before) == 0 &&
        before.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
}

int PosixHost::PendingSignal() { return pending_signal; }

void PosixHost::EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void PosixHost::IgnoreInterrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

std::vector<std::string> ProcessArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ErrorText(int error_number) { return std::strerror(error_number); }

std::thread StartQuietThread(std::function<void()> body) {
  // A new thread starts with the signal mask of the one that starts it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread thread(std::move(body));
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

// Sent to the process, not raised in the calling thread: a call on a quiet
// thread would leave the signal pending there for good.
void RaiseInProcess(int signal) { ::kill(::getpid(), signal); }

}  // namespace kweld
