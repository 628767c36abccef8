/*
 * Implements the host interface on Win32: files and folders by number, locks, replacing renames,
 * console and console signals. Names cross the boundary as code page 437 text: HostText remembers
 * the UTF-16 form of what that page cannot hold, and WideText looks it up again. OpenPlain and
 * OpenFolder enter native handles in a shared table; later calls find them there until Close frees
 * the slot. Entry names are joined to the folder's current path at the time of each call. Failure
 * keeps the Win32 error per thread and returns a FileCondition. PrepareProcess sets up the streams
 * and the console handler, whose notes PendingSignal reports.
 */
#include "host/win32_host.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
// clang-format on
// The system's headers name WriteConsole as a macro; the host means its own.
#undef WriteConsole

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "host/process.h"

namespace kweld {

namespace {

using C = FileCondition;

constexpr UINT kCodePage = 437;
// Not in every header of the system.
constexpr DWORD kDiskQuotaExceeded = 1295;
// Sharing everything, deletion included, lets other handles and programs read, write, rename or
// delete a file while the run has it open. RenameReplacing and Remove rely on this for files the
// run itself still holds.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a replace waits for another program to let go of the list.
constexpr auto kReplaceWait = std::chrono::seconds(10);
// With a wait of ten seconds and a pause of 100 ms, RenameReplacing makes about a hundred attempts
// before it gives up.
constexpr auto kReplaceRetry = std::chrono::milliseconds(100);
// The byte of the list that its lock covers: past any byte a reader or an
// appender touches.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFFu;
// Together the halves give offset 0x7FFFFFFFFFFFFFFF. Win32 byte locks are mandatory, so a lock on
// real data would make other handles' reads and writes of those bytes fail; a byte this far out
// stands only for the lock itself.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;
// A character code page 437 cannot hold, in the 8-bit form of its name.
constexpr char kUnheld = '_';
// The 8-bit forms of components code page 437 cannot hold, and their UTF-16
// names.
std::map<std::string, std::wstring>& ExactNames() {
  // The key is the 8-bit component alone, without its folder, so equal 8-bit forms from different
  // folders share one entry.
  static std::map<std::string, std::wstring> names;
  return names;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The 8-bit form of one component; exact is false when code page 437 cannot
// hold it.
std::string ComponentText(const std::wstring& wide, bool& exact) {
  // An empty component counts as exact. It has to be handled first, because WideCharToMultiByte
  // fails on a length of zero.
  exact = true;
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  const char unheld[2] = {kUnheld, '\0'};
  // The first call only measures and the second fills the buffer. WC_NO_BEST_FIT_CHARS stops the
  // system from quietly putting a look-alike letter in place of one the page lacks; such a
  // character becomes kUnheld and sets used_default, which is how exactness is detected.
  const int length =
      ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                            nullptr, 0, unheld, &used_default);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                        text.data(), length, unheld, &used_default);
  exact = used_default == FALSE;
  return text;
}

// The plain conversion, without a look at ExactNames. WideText uses it for components that have no
// remembered UTF-16 name.
std::wstring ComponentWide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(kCodePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(kCodePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

// The 8-bit form of wide, each component that code page 437 cannot hold
// remembered; a typed one replaces what a listing remembered.
std::string HostTextOf(const std::wstring& wide, bool typed) {
  std::string text;
  std::size_t start = 0;
  // The test is <= so that text ending in a separator still yields its last, empty component. The
  // loop leaves through the break once a component reaches the end of the text.
  while (start <= wide.size()) {
    std::size_t end = start;
    while (end < wide.size() && !IsSeparator(wide[end])) ++end;
    const std::wstring component = wide.substr(start, end - start);
    bool exact = true;
    const std::string part = ComponentText(component, exact);
    // A name made of one Chinese character and ".txt" becomes "_.txt", and the map then leads
    // "_.txt" back to the real name. When a listing meets a second name with the same 8-bit form,
    // the first one stays; a name typed on the command line takes the entry over.
    if (!exact && (typed || !ExactNames().contains(part))) {
      ExactNames()[part] = component;
    }
    text += part;
    if (end == wide.size()) break;
    // The separator is copied as it stands, slash or backslash. Both are ASCII, so the narrowing
    // cast loses nothing.
    text += static_cast<char>(wide[end]);
    start = end + 1;
  }
  return text;
}

// The thread's last failure, as LastErrorNumber reports it.
thread_local DWORD last_error = 0;

FileCondition Failure(DWORD error) {
  // A failed call that left no error code is recorded as ERROR_GEN_FAILURE. Without that, code 0
  // would be mapped to kOk and a failure would be reported as success.
  last_error = error != 0 ? error : ERROR_GEN_FAILURE;
  return ConditionOfWin32Error(last_error);
}

// For callers that choose the condition themselves because the general mapping would say something
// else. The error is still stored, so LastErrorNumber has a number to go with the condition.
FileCondition Failure(FileCondition condition, DWORD error) {
  last_error = error;
  return condition;
}

// Call this directly after the failing system call: another system call in between, even a
// CloseHandle, may overwrite the thread's error code.
FileCondition LastError() { return Failure(::GetLastError()); }

// The last component of a host path.
std::string LastComponent(const std::string& path) {
  // Without a separator the whole path is the component; with one at the very end the result is
  // empty.
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Open handles, by the number the run knows them under.
struct OpenHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Stays null for plain files, whose lock is a byte range on the handle itself. Close releases
  // whichever kind there is.
  HANDLE mutex = nullptr;  // the folder's lock, once taken
  bool folder = false;
  // False marks a slot that Enter may reuse. It is separate from handle, because an entry can stay
  // in use after CloseOwnHandlesOn has closed its native handle.
  bool used = false;
  std::wstring path;  // a folder's path as it was opened
};

// A deque, so that an entry stays where it is when more are entered: a
// file's reads and writes may look theirs up on a thread of their own while
// the run opens another. The lock guards the table's own shape.
std::deque<OpenHandle>& Handles() {
  static std::deque<OpenHandle> handles;
  return handles;
}

std::mutex& HandlesLock() {
  static std::mutex lock;
  return lock;
}

// Held by a read at an offset, which moves the handle's position and puts it
// back, and by a read at the position, which must not see it moved.
std::mutex& PositionLock() {
  static std::mutex lock;
  return lock;
}

// Numbers start above the three standard handles.
constexpr HostHandle kFirstHandle = 3;

// Takes over the handle: from here on Close is responsible for it. The lowest free slot is reused,
// so a number can name another file after its Close. The first entry, slot 0, gets number 3.
HostHandle Enter(HANDLE handle, bool folder, std::wstring path = {}) {
  const std::lock_guard<std::mutex> lock(HandlesLock());
  std::deque<OpenHandle>& handles = Handles();
  std::size_t slot = 0;
  while (slot < handles.size() && handles[slot].used) ++slot;
  if (slot == handles.size()) handles.emplace_back();
  handles[slot] = {handle, nullptr, folder, true, std::move(path)};
  return static_cast<HostHandle>(slot) + kFirstHandle;
}

// Null for a standard handle's number, one past the table, or one already closed. The pointer is
// used after the lock is gone, which works because a deque's elements do not move when it grows at
// the end and no entry is erased.
OpenHandle* Find(HostHandle number) {
  const std::lock_guard<std::mutex> lock(HandlesLock());
  std::deque<OpenHandle>& handles = Handles();
  if (number < kFirstHandle) return nullptr;
  const auto slot = static_cast<std::size_t>(number - kFirstHandle);
  if (slot >= handles.size() || !handles[slot].used) return nullptr;
  return &handles[slot];
}

// Gives INVALID_HANDLE_VALUE both for an unknown number and for an entry whose native handle
// CloseOwnHandlesOn has closed, so callers need one test for the two cases.
HANDLE Native(HostHandle number) {
  const OpenHandle* open = Find(number);
  return open != nullptr ? open->handle : INVALID_HANDLE_VALUE;
}

// A file index is unique only within its volume, so the volume's serial number has to match too.
// Two hard links to one file compare as the same.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a,
              const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void Describe(const BY_HANDLE_FILE_INFORMATION& info, DWORD type,
              FileStatus& status) {
  const DWORD attributes = info.dwFileAttributes;
  // The order of the tests matters. A junction or a link to a folder carries both the reparse and
  // the directory attribute, and must come out as kSymlink, not as a folder to descend into.
  if (type != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    status.kind = EntryKind::kOther;
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = EntryKind::kSymlink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = EntryKind::kDirectory;
  } else {
    status.kind = EntryKind::kRegular;
  }
  // The read-only attribute is the one permission reflected here: 0444 with it, 0666 without.
  // ChangeMode and Create map the other way, from the owner's write bit to the attribute.
  status.mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // Files have no numeric owner here, so the owner is 0, the same value EffectiveUser gives. A
  // comparison of the two finds the run to be the owner.
  status.owner = 0;
  status.group = 0;
  status.device = info.dwVolumeSerialNumber;
  // The two 32-bit halves become one number: high 1 and low 2 give 0x100000002. The cast comes
  // before the shift because shifting a 32-bit value by 32 is undefined.
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                 info.nFileIndexLow;
  status.links = info.nNumberOfLinks;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                info.nFileSizeLow;
  const std::int64_t written =
      (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  status.modified = written * 100;  // from steps of 100 ns
  status.changed = status.modified;
}

FileCondition DescribeHandle(HANDLE handle, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) == 0) return LastError();
  Describe(info, ::GetFileType(handle), status);
  // The basic information is an extra: where the system does not give it, changed keeps the value
  // Describe set and the call still succeeds.
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                     sizeof basic) != 0) {
    status.changed = basic.ChangeTime.QuadPart * 100;
  }
  return C::kOk;
}

// The path of the open folder as the system gives it for the handle now,
// so that a folder renamed during the run is followed; the path it was
// opened under where the system gives none. Empty for no open folder.
std::wstring FolderPath(HostHandle folder) {
  const OpenHandle* open = Find(folder);
  if (open == nullptr || !open->folder) return {};
  // The buffer holds 1040 characters. When the path does not fit, the system returns the size it
  // needs, which is not below the limit, so the test on length also catches that case and falls
  // back to the opened path.
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetFinalPathNameByHandleW(
      open->handle, path, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length > 0 && length < MAX_PATH * 4) return std::wstring(path, length);
  return open->path;
}

// The path of the entry name in the open folder; empty for no open folder.
std::wstring EntryPath(HostHandle folder, const std::string& name) {
  std::wstring path = FolderPath(folder);
  if (path.empty()) return path;
  // A drive's root already ends in a separator, other folders do not, so one is added only where
  // it is missing.
  if (!IsSeparator(path.back())) path += L'\\';
  return path + WideText(name);
}

// Opens path itself (a link is not followed) for its attributes only.
HANDLE OpenForAttributes(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. FILE_READ_ATTRIBUTES
  // asks for no access to the data, so the open also works on files whose content another program
  // has not shared.
  return ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens path with access as disposition asks and keeps the handle only when
// it is a plain file on disk; a device name, folder or link is
// kAccessDenied.
FileCondition OpenPlain(HostHandle folder, const std::string& name,
                        DWORD access, DWORD disposition, DWORD attributes,
                        HostHandle& handle) {
  // Checked before the open, because Win32 would take a name such as NUL or COM1 for the device,
  // whatever folder stands in front of it.
  if (IsReservedDeviceName(name)) {
    return Failure(C::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  const std::wstring path = EntryPath(folder, name);
  if (path.empty()) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  // The two flags let a link or a folder be opened as itself, so that the check below can see what
  // it is. Without FILE_FLAG_OPEN_REPARSE_POINT a link would be followed and its target taken for
  // the named file.
  const HANDLE file = ::CreateFileW(
      path.c_str(), access, kShareAll, nullptr, disposition,
      attributes | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  FileStatus status;
  // The kind is read from the open handle rather than by name beforehand, so nothing can be
  // swapped in between the check and the use.
  if (DescribeHandle(file, status) != C::kOk ||
      status.kind != EntryKind::kRegular) {
    ::CloseHandle(file);
    return Failure(C::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  handle = Enter(file, false);
  return C::kOk;
}

// What the console handler noted: a POSIX signal number, or 0.
volatile LONG pending_signal = 0;
// Set by IgnoreInterrupts and read by ConsoleEvent on a thread of the system's own; like
// pending_signal it is therefore written with an interlocked call.
volatile LONG ignoring_interrupts = 0;
// Set when the process ends by a noted signal, so that a console handler
// that waits for the cleanup lets the system end the process.
HANDLE cleanup_done = nullptr;
// The console's code page before the run changed it, or 0 when there is nothing to put back.
UINT saved_output_code_page = 0;
// True once the console is known to interpret escape sequences itself. While it is false,
// WriteConsole carries them out through the console API.
bool virtual_terminal = false;

// May run twice, from EndBySignal and at exit. Clearing the saved value makes the second call do
// nothing.
void RestoreCodePage() {
  if (saved_output_code_page != 0) {
    ::SetConsoleOutputCP(saved_output_code_page);
    saved_output_code_page = 0;
  }
}

// Runs on a thread the system starts, so it does no cleanup itself: it notes a signal that the run
// picks up through PendingSignal. TRUE tells the system that the event is dealt with, FALSE passes
// it on to the next handler.
BOOL WINAPI ConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return ignoring_interrupts != 0 ? TRUE : FALSE;
    case CTRL_BREAK_EVENT:
      ::InterlockedExchange(&pending_signal, SIGTERM);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once the handler returns: the run gets
      // the few seconds the system allows to take back what it made.
      ::InterlockedExchange(&pending_signal, SIGTERM);
      // EndBySignal sets the event and cuts the wait short; otherwise the handler returns after
      // 4.5 seconds. If the event could not be created, there is no wait.
      if (cleanup_done != nullptr) ::WaitForSingleObject(cleanup_done, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE StandardHandle(int fd) {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      return INVALID_HANDLE_VALUE;
  }
}

// GetConsoleMode succeeds only for console handles, so files, pipes and the NUL device all give
// false. The mode itself is not needed.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

FileCondition WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // At most 64 KiB go out in one call: 70000 bytes are written as 65536 and then 4464. The loop
    // goes by the count the system reports, so a partial write continues where it stopped.
    const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) {
      return LastError();
    }
    // A write that succeeds with no bytes would make this loop run for ever; it is reported as a
    // full disk.
    if (written == 0) return Failure(C::kShortWrite, ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
  return C::kOk;
}

// The console writer's escape sequences through the console API, for a
// console without virtual-terminal processing.
void ConsoleControl(HANDLE out, char command) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(out, &info) == 0) return;
  COORD at = info.dwCursorPosition;
  // Positions are in buffer coordinates, and the window may be scrolled down within the buffer.
  // The moves are therefore held within the visible window instead of starting from row 0.
  const SMALL_RECT& window = info.srWindow;
  switch (command) {
    case 'H':
      at = {window.Left, window.Top};
      break;
    case 'J': {
      const COORD from = {0, 0};
      // Clears the whole buffer, not just the visible window: 80 columns by 25 rows make 2000
      // cells. The attributes are filled as well, so old colours do not remain, and the cursor
      // stays where it was.
      const DWORD cells =
          static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD done = 0;
      ::FillConsoleOutputCharacterA(out, ' ', cells, from, &done);
      ::FillConsoleOutputAttribute(out, info.wAttributes, cells, from, &done);
      return;
    }
    case 'A':
      if (at.Y > window.Top) --at.Y;
      break;
    case 'B':
      if (at.Y < window.Bottom) ++at.Y;
      break;
    case 'C':
      if (at.X < window.Right) ++at.X;
      break;
    case 'D':
      if (at.X > window.Left) --at.X;
      break;
    default:
      return;
  }
  ::SetConsoleCursorPosition(out, at);
}

// Splits the text at its escape sequences. plain marks the start of text not yet written; it goes
// out before a sequence is carried out, since the sequence moves the cursor from where that text
// ends.
FileCondition WriteWithConsoleApi(HANDLE out, const char* data,
                                  std::size_t size) {
  std::size_t plain = 0;
  std::size_t i = 0;
  while (i < size) {
    // The writer's sequences are ESC [ followed by one or two characters.
    if (data[i] == '\x1b' && i + 2 < size && data[i + 1] == '[') {
      const FileCondition condition = WriteAll(out, data + plain, i - plain);
      if (condition != C::kOk) return condition;
      // Digits are skipped and the character after them is the command: for ESC [ 2 J, end passes
      // the 2 and stops at J, which ConsoleControl receives.
      std::size_t end = i + 2;
      while (end < size && data[end] >= '0' && data[end] <= '9') ++end;
      if (end < size) ConsoleControl(out, data[end]);
      i = end + 1;
      plain = i;
      continue;
    }
    ++i;
  }
  return WriteAll(out, data + plain, size - plain);
}

// Copies the DACL of the open file from to the open file to; a file system
// without access lists has nothing to copy.
FileCondition SetReadOnly(HANDLE handle, bool read_only) {
  FILE_BASIC_INFO basic;
  if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                     sizeof basic) == 0) {
    return LastError();
  }
  // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is taken out before other bits are
  // combined. It is put back when no bit is left, because the system takes an attribute value of 0
  // to mean no change.
  DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
  attributes = read_only ? attributes | FILE_ATTRIBUTE_READONLY
                         : attributes & ~FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  // Nothing to change, so no write: a handle without the right to set attributes still succeeds
  // here.
  if (attributes == basic.FileAttributes) return C::kOk;
  basic.FileAttributes = attributes;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic,
                                   sizeof basic) == 0) {
    return LastError();
  }
  return C::kOk;
}

// The flags of FileRenameInfoEx, which not every header names.
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr DWORD kRenameIgnoreReadOnly = 0x40;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The one rename by handle with POSIX semantics: the open handles of to
// stay, and so does the file they hold. False where the system refuses it.
bool RenameByHandle(const std::wstring& from, const std::wstring& to) {
  // A rename by handle needs DELETE access to the source. The reparse flag makes a link itself the
  // thing renamed, not its target.
  const HANDLE file =
      ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t full[MAX_PATH * 4];
  // The new name is given without a root folder, so it has to be a full path. One that does not
  // fit the buffer leaves done false, and the caller takes its other way.
  const DWORD length =
      ::GetFullPathNameW(to.c_str(), MAX_PATH * 4, full, nullptr);
  bool done = false;
  if (length > 0 && length < MAX_PATH * 4) {
    const std::size_t name_bytes = length * sizeof(wchar_t);
    // The structure has room for one character of the name, so the name's bytes are added on top.
    // The vector starts zeroed, which leaves a terminator after the name. For 20 characters
    // name_bytes is 40, as FileNameLength counts bytes, not characters.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags =
        kRenameReplaceIfExists | kRenamePosixSemantics | kRenameIgnoreReadOnly;
    // The flags share the first bytes of the structure with its older replace member. Copying them
    // there works with headers that do not declare the flags.
    std::memcpy(buffer.data(), &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, full, name_bytes);
    done = ::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                        static_cast<DWORD>(buffer.size())) != 0;
  }
  ::CloseHandle(file);
  return done;
}

// Closes this process's own handles on the file path names, before a
// rename that the system refuses while a handle holds it; their numbers
// stay entered until the run closes them.
void CloseOwnHandlesOn(const std::wstring& path) {
  // The file is identified by its volume and index, not by its name, so handles opened through
  // another path or a hard link are found too. If the target does not exist, there is nothing to
  // close.
  const HANDLE target = OpenForAttributes(path);
  if (target == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION wanted;
  const bool known = ::GetFileInformationByHandle(target, &wanted) != 0;
  ::CloseHandle(target);
  if (!known) return;
  const std::lock_guard<std::mutex> lock(HandlesLock());
  for (OpenHandle& open : Handles()) {
    if (!open.used || open.folder || open.handle == INVALID_HANDLE_VALUE) {
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(open.handle, &info) != 0 &&
        SameFile(info, wanted)) {
      ::CloseHandle(open.handle);
      // Marks the entry as closed while it stays used. Calls that go through Native then fail with
      // an invalid handle, Close does not close a second time, and the number is not given to
      // another file meanwhile.
      open.handle = INVALID_HANDLE_VALUE;
    }
  }
}

// Errors worth another try, since they pass when another program lets go. ERROR_ACCESS_DENIED is
// among them because Windows also reports it for a replace whose target is in use.
bool IsBusy(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::string HostText(const std::wstring& text) {
  return HostTextOf(text, false);
}

std::wstring WideText(const std::string& text) {
  std::wstring wide;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const auto exact = ExactNames().find(part);
    wide += exact != ExactNames().end() ? exact->second : ComponentWide(part);
    if (end == text.size()) break;
    wide += L'\\';
    start = end + 1;
  }
  return wide;
}

bool IsReservedDeviceName(const std::string& component) {
  // A device name stays reserved with an extension or trailing spaces. For "nul .txt" the part
  // before the first dot is "nul ", which is trimmed and raised to "NUL", and the answer is true.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  // Exactly four characters with a digit from 1 to 9: "lpt1" is reserved, "com0" and "com10" are
  // ordinary names.
  return base.size() == 4 &&
         (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// Maps a Win32 error to the host's own conditions. Only ERROR_SUCCESS gives kOk, and a code not
// listed gives kOtherFailure. Some callers override the result where a code means something
// narrower for them, as Link does for ERROR_TOO_MANY_LINKS.
FileCondition ConditionOfWin32Error(std::uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS:
      return C::kOk;
    case ERROR_FILE_NOT_FOUND:
      return C::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return C::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return C::kTooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_DELETE_PENDING:
      return C::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return C::kNameTaken;
    case ERROR_NOT_SAME_DEVICE:
      return C::kNotSameDevice;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return C::kSharingViolation;
    case ERROR_LOCK_VIOLATION:
      return C::kLockViolation;
    case ERROR_TOO_MANY_LINKS:
    case ERROR_CANNOT_MAKE:
      return C::kCannotMakeEntry;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return C::kShortWrite;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return C::kNotSupported;
    case ERROR_WRITE_PROTECT:
      return C::kWriteProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return C::kUnitMissing;
    case ERROR_OUT_OF_PAPER:
      return C::kOutOfPaper;
    case ERROR_WRITE_FAULT:
      return C::kWriteFault;
    case ERROR_NOT_READY:
      return C::kDriveNotReady;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_WRONG_DISK:
      return C::kBadMedia;
    case ERROR_SEM_TIMEOUT:
      return C::kDeviceNotReady;
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      return C::kDeviceFailure;
    default:
      return C::kOtherFailure;
  }
}

std::vector<std::string> ProcessArguments(int, char**) {
  int count = 0;
  // The parameters go unused: argv would hold names already converted to an 8-bit code page, while
  // the wide command line still has their exact characters. Word 0 is the program, so the
  // arguments start at 1.
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words != nullptr && i < count; ++i) {
    // Entered as typed, so a name given by the user wins over one a listing remembered under the
    // same 8-bit form.
    arguments.push_back(HostTextOf(words[i], true));
  }
  if (words != nullptr) ::LocalFree(words);
  return arguments;
}

std::string ErrorText(int error_number) {
  wchar_t text[512];
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_number), 0, text, 512, nullptr);
  // A length of 0 means the system has no text for the number; the message is then empty and the
  // numbered fallback below is returned.
  std::wstring message(text, length < 512 ? length : 0);
  // System messages end in a full stop and a line break. Both are trimmed so that the text can
  // stand inside a longer message.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' ||
          message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(error_number);
  bool exact = true;
  return ComponentText(message, exact);
}

// A console control event is handled on a thread the system starts for it,
// and the run notes it for the main thread: no thread needs to be kept from
// signals.
std::thread StartQuietThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

// Signal 9 ends the process at once with exit code 137, without cleanup. SIGINT goes out as a real
// Ctrl-C event, which group 0 sends to the processes sharing this console. Another signal is only
// noted for PendingSignal.
void RaiseInProcess(int signal) {
  if (signal == 9) {
    ::TerminateProcess(::GetCurrentProcess(), 128 + 9);
  } else if (signal == SIGINT) {
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  } else {
    ::InterlockedExchange(&pending_signal, signal);
  }
}

std::optional<std::string> Win32Host::Environment(const std::string& name) {
  const std::wstring wide = WideText(name);
  // With no buffer the call returns the size needed, including the terminator; the second call
  // returns the length without it, and the resize cuts the terminator off.
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length =
      ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(length);
  return HostText(value);
}

std::vector<std::string> Win32Host::EnvironmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // The block is a row of zero-terminated strings closed by an empty one, so each step passes one
  // string and its terminator.
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    // The current folders of the drives are no variables.
    if (*entry != L'=') entries.push_back(HostText(entry));
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<std::string> Win32Host::DriveFolder(char letter) {
  // Accepts capital letters only. The shift below relies on this range.
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  // GetLogicalDrives gives one bit per drive, with A in bit 0: for 'C' the mask is 1 << 2, or 4.
  if ((::GetLogicalDrives() & (1u << (letter - 'A'))) == 0) {
    return std::nullopt;
  }
  return std::string(1, letter) + ":/";
}

FileCondition Win32Host::WorkingDirectory(std::string& path) {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return LastError();
  std::wstring wide(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, wide.data());
  // The needed size is asked for first. If the folder has changed to a longer path in between, the
  // second call returns a size that does not fit, and that counts as a failure.
  if (length == 0 || length >= size) return LastError();
  wide.resize(length);
  for (wchar_t& c : wide) {
    if (c == L'\\') c = L'/';
  }
  path = HostText(wide);
  return C::kOk;
}

FileCondition Win32Host::ListFolder(const std::string& folder,
                                    std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring pattern = WideText(folder);
  // "C:/" becomes "C:\*" and "C:/work" becomes "C:\work\*"; a second backslash is avoided after a
  // root.
  if (pattern.empty() || !IsSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  // Basic information only: the short 8.3 aliases are never asked for.
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
      return C::kOk;  // an empty root
    }
    // The folder is on the way to whatever is looked for in it.
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
               ? Failure(C::kPathNotFound, error)
               : Failure(error);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    EntryKind kind = EntryKind::kRegular;
    // As in Describe, the reparse test comes before the directory test, so a junction is listed as
    // a link. The kind comes from the search data, without opening the entries.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      kind = EntryKind::kSymlink;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = EntryKind::kDirectory;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::kOther;
    }
    entries.push_back({HostText(name), kind});
  } while (::FindNextFileW(search, &found) != 0);
  // The loop ends on a failed FindNextFileW, and only the error code tells the end of the folder
  // from a real failure. It has to be read before FindClose; after a failure, entries keeps what
  // was listed so far.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  return error == ERROR_NO_MORE_FILES ? C::kOk : Failure(error);
}

FileCondition Win32Host::Status(const std::string& path, FileStatus& status) {
  // A device name is answered without opening it, since an open could reach the device itself. It
  // succeeds with kind kOther and the other fields at their defaults.
  if (IsReservedDeviceName(LastComponent(path))) {
    status = {};
    status.kind = EntryKind::kOther;
    return C::kOk;
  }
  const HANDLE file = OpenForAttributes(WideText(path));
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const FileCondition condition = DescribeHandle(file, status);
  ::CloseHandle(file);
  return condition;
}

FileCondition Win32Host::StatusOf(HostHandle handle, FileStatus& status) {
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  return DescribeHandle(file, status);
}

FileCondition Win32Host::ListFolderAt(HostHandle folder,
                                      std::vector<FolderEntry>& entries) {
  const std::wstring path = FolderPath(folder);
  if (path.empty()) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  // The path goes through HostText and back through WideText in ListFolder. ExactNames keeps
  // components outside code page 437 intact on that round trip.
  return ListFolder(HostText(path), entries);
}

FileCondition Win32Host::StatusAt(HostHandle folder, const std::string& name,
                                  FileStatus& status) {
  if (IsReservedDeviceName(name)) return Status(name, status);
  const std::wstring path = EntryPath(folder, name);
  if (path.empty()) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  const HANDLE file = OpenForAttributes(path);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const FileCondition condition = DescribeHandle(file, status);
  ::CloseHandle(file);
  return condition;
}

FileCondition Win32Host::OpenRead(HostHandle folder, const std::string& name,
                                  HostHandle& handle) {
  // READ_CONTROL is there so that ReadAttribute can fetch the file's access list through the same
  // handle.
  return OpenPlain(folder, name, GENERIC_READ | READ_CONTROL, OPEN_EXISTING, 0,
                   handle);
}

FileCondition Win32Host::OpenWrite(HostHandle folder, const std::string& name,
                                   HostHandle& handle) {
  return OpenPlain(folder, name, GENERIC_WRITE, OPEN_EXISTING, 0, handle);
}

FileCondition Win32Host::Create(HostHandle folder, const std::string& name,
                                std::uint32_t mode, HostHandle& handle) {
  // Follows the owner's write bit: mode 0444 creates a read-only file, 0644 a normal one. The new
  // handle can still write, because the attribute affects later opens only.
  const DWORD attributes =
      (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  // CREATE_NEW fails when the name exists, which comes back as kNameTaken, so an existing file is
  // not touched. WRITE_DAC lets WriteAttribute set the access list on the new file.
  return OpenPlain(folder, name, GENERIC_WRITE | WRITE_DAC | READ_CONTROL,
                   CREATE_NEW, attributes, handle);
}

FileCondition Win32Host::ReadAt(HostHandle handle, std::uint64_t offset,
                                char* buffer, std::size_t size,
                                std::size_t& got) {
  got = 0;
  const HANDLE file = Native(handle);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  // A read at an offset moves the position of a plain handle: it is put
  // back.
  const std::lock_guard<std::mutex> lock(PositionLock());
  // Moving by zero from the current position just reports the position. It also catches a number
  // that is not open, before anything is read.
  if (::SetFilePointerEx(file, zero, &position, FILE_CURRENT) == 0) {
    return LastError();
  }
  OVERLAPPED at = {};
  // The offset is handed over in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  const bool done = ::ReadFile(file, buffer, chunk, &read, &at) != 0;
  // Saved before the position is put back, since that call may replace the error code.
  const DWORD error = ::GetLastError();
  ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  // A read that starts at or past the end is no failure: it returns kOk with got still 0.
  if (!done) return error == ERROR_HANDLE_EOF ? C::kOk : Failure(error);
  got = read;
  return C::kOk;
}

// Makes a single system call, so got may be less than size, above all on a pipe. kOk with got at 0
// for a nonzero size means the end of the input, and the writer closing its side of a pipe counts
// as that end.
FileCondition Win32Host::Read(HostHandle handle, char* buffer, std::size_t size,
                              std::size_t& got) {
  got = 0;
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD read = 0;
  const std::lock_guard<std::mutex> lock(PositionLock());
  if (::ReadFile(file, buffer, chunk, &read, nullptr) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return C::kOk;
    return Failure(error);
  }
  got = read;
  return C::kOk;
}

// Continues until all bytes are out, in steps of at most 0x40000000 because the system takes a
// 32-bit count. After a failure, written holds the bytes that did go out.
FileCondition Win32Host::Write(HostHandle handle, const char* data,
                               std::size_t size, std::size_t& written) {
  written = 0;
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  while (written < size) {
    const std::size_t left = size - written;
    const DWORD chunk =
        left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (::WriteFile(file, data + written, chunk, &n, nullptr) == 0) {
      return LastError();
    }
    if (n == 0) return Failure(C::kShortWrite, ERROR_DISK_FULL);
    written += n;
  }
  return C::kOk;
}

FileCondition Win32Host::CutHere(HostHandle handle) {
  // The file ends at the handle's current position, so the reads, writes and seeks made before
  // this call decide where it is cut.
  return ::SetEndOfFile(Native(handle)) != 0 ? C::kOk : LastError();
}

FileCondition Win32Host::SeekEnd(HostHandle handle) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return ::SetFilePointerEx(Native(handle), zero, nullptr, FILE_END) != 0
             ? C::kOk
             : LastError();
}

FileCondition Win32Host::Sync(HostHandle handle) {
  if (::FlushFileBuffers(Native(handle)) != 0) return C::kOk;
  const DWORD error = ::GetLastError();
  // A file that cannot be flushed has nothing held back to lose.
  if (error == ERROR_INVALID_FUNCTION) return C::kOk;
  return Failure(error);
}

FileCondition Win32Host::SyncFolder(HostHandle folder) {
  // A folder opened for writing can be flushed on NTFS; where the system
  // refuses that, the rename was written through already.
  const std::wstring path = FolderPath(folder);
  if (path.empty()) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  // The run's own folder handle has attribute access only and cannot be flushed, so the folder is
  // opened a second time with write access. FILE_FLAG_BACKUP_SEMANTICS is required for opening a
  // folder.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER ||
        error == ERROR_INVALID_FUNCTION) {
      return C::kOk;
    }
    return Failure(error);
  }
  const bool flushed = ::FlushFileBuffers(handle) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (flushed || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_PARAMETER) {
    return C::kOk;
  }
  return Failure(error);
}

FileCondition Win32Host::StartWriteback(HostHandle, std::uint64_t,
                                        std::uint64_t) {
  // Starting the write early is only a hint, so doing nothing counts as success. Sync does the
  // actual flush.
  return C::kOk;
}

FileCondition Win32Host::ChangeOwner(HostHandle, std::uint32_t, std::uint32_t) {
  return C::kNotSupported;
}

FileCondition Win32Host::ChangeMode(HostHandle handle, std::uint32_t mode) {
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  // The owner's write bit alone counts: 0444 sets the read-only attribute and 0644 clears it. The
  // remaining bits have no counterpart here.
  return SetReadOnly(file, (mode & 0200) == 0);
}

FileCondition Win32Host::AttributeNames(HostHandle handle,
                                        std::vector<std::string>& names) {
  names.clear();
  std::string value;
  // Reads the access list once to find out whether the file has one to offer; the value is
  // dropped. It is the one attribute this host reports.
  const FileCondition read = ReadAttribute(handle, kDaclAttribute, value);
  if (read == C::kNotSupported || read == C::kFileNotFound) return read;
  if (read != C::kOk) return read;
  names.push_back(kDaclAttribute);
  return C::kOk;
}

FileCondition Win32Host::ReadAttribute(HostHandle handle,
                                       const std::string& name,
                                       std::string& value) {
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  if (name != kDaclAttribute) return Failure(C::kFileNotFound, ERROR_NOT_FOUND);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return Failure(C::kNotSupported, error);
  }
  if (error != ERROR_SUCCESS) return Failure(error);
  // What GetSecurityInfo gives is self-relative: one block of bytes.
  value.assign(static_cast<const char*>(descriptor),
               ::GetSecurityDescriptorLength(descriptor));
  ::LocalFree(descriptor);
  return C::kOk;
}

FileCondition Win32Host::WriteAttribute(HostHandle handle,
                                        const std::string& name,
                                        const std::string& value) {
  const HANDLE file = Native(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  if (name != kDaclAttribute) {
    return Failure(C::kNotSupported, ERROR_NOT_SUPPORTED);
  }
  // A copy, because the system's functions take a pointer to non-const data.
  std::string bytes = value;
  const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(bytes.data());
  if (!::IsValidSecurityDescriptor(descriptor)) {
    return Failure(C::kOtherFailure, ERROR_INVALID_SECURITY_DESCR);
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ==
      0) {
    return LastError();
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  // Carries over whether the list is shut off from the parent folder's inheritance. Without one of
  // these two flags the new file could take on or lose inherited entries, unlike the file the list
  // came from.
  what |= (control & SE_DACL_PROTECTED) != 0
              ? PROTECTED_DACL_SECURITY_INFORMATION
              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  const DWORD error =
      ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr,
                        present ? dacl : nullptr, nullptr);
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    return Failure(C::kNotSupported, error);
  }
  return error == ERROR_SUCCESS ? C::kOk : Failure(error);
}

FileCondition Win32Host::RemoveAttribute(HostHandle, const std::string&) {
  return Failure(C::kFileNotFound, ERROR_NOT_FOUND);
}

FileCondition Win32Host::Close(HostHandle handle) {
  OpenHandle* open = Find(handle);
  if (open == nullptr) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  bool closed = true;
  if (open->handle != INVALID_HANDLE_VALUE) {
    closed = ::CloseHandle(open->handle) != 0;
  }
  // Read before the mutex calls, which may replace the error code. It is used only when closing
  // failed.
  const DWORD error = ::GetLastError();
  // Closing the mutex handle ends the folder's lock. A byte lock on a file needs no step here, as
  // the system drops it with the file's handle.
  if (open->mutex != nullptr) {
    ::ReleaseMutex(open->mutex);
    ::CloseHandle(open->mutex);
  }
  *open = OpenHandle{};
  return closed ? C::kOk : Failure(error);
}

FileCondition Win32Host::OpenFolder(const std::string& folder,
                                    HostHandle& handle) {
  std::wstring path = WideText(folder);
  wchar_t full[MAX_PATH * 4];
  // The full path is kept with the entry, so the fallback in FolderPath still names the same
  // folder after the working directory changes.
  const DWORD length =
      ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  if (length > 0 && length < MAX_PATH * 4) path.assign(full, length);
  // Unlike OpenForAttributes this follows links, so a link to a folder opens the folder it leads
  // to. What is not a folder in the end gives kPathNotFound.
  const HANDLE opened =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  FileStatus status;
  if (DescribeHandle(opened, status) != C::kOk ||
      status.kind != EntryKind::kDirectory) {
    ::CloseHandle(opened);
    return Failure(C::kPathNotFound, ERROR_DIRECTORY);
  }
  handle = Enter(opened, true, std::move(path));
  return C::kOk;
}

// Does not wait: a lock held elsewhere gives kLockViolation at once. A plain file is locked by one
// byte far past its data. A folder has no bytes to lock, so a system-wide mutex named after it
// takes their place.
FileCondition Win32Host::Lock(HostHandle handle) {
  OpenHandle* open = Find(handle);
  if (open == nullptr || open->handle == INVALID_HANDLE_VALUE) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  if (!open->folder) {
    OVERLAPPED where = {};
    where.Offset = kLockOffsetLow;
    where.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(open->handle,
                     LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &where) != 0) {
      return C::kOk;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return Failure(C::kLockViolation, ERROR_LOCK_VIOLATION);
    }
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
      return C::kNotSupported;
    }
    return Failure(error);
  }
  // This entry has the lock already. Going on would find the run's own mutex and report it as held
  // by another.
  if (open->mutex != nullptr) return C::kOk;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(open->handle, &info) == 0) {
    return LastError();
  }
  wchar_t name[64];
  // The name is built from the volume and file index, so two runs that reach the folder by
  // different paths meet at the same mutex. "Global\" makes it visible across login sessions. The
  // result has 38 characters and fits the buffer.
  std::swprintf(name, 64, L"Global\\kweld-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
  const DWORD error = ::GetLastError();
  if (mutex == nullptr) {
    // A mutex another user's run made may not be opened: held as well.
    return error == ERROR_ACCESS_DENIED
               ? Failure(C::kLockViolation, ERROR_ACCESS_DENIED)
               : Failure(error);
  }
  // The lock is the existence of the mutex, not its ownership. This handle must be closed at once,
  // or it would keep the name alive after the holder is gone. When a holder ends without Close,
  // the system closes its handle and the lock disappears with it.
  if (error == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return Failure(C::kLockViolation, ERROR_ALREADY_EXISTS);
  }
  open->mutex = mutex;
  return C::kOk;
}

FileCondition Win32Host::Link(HostHandle from_folder, const std::string& from,
                              HostHandle to_folder, const std::string& to) {
  const std::wstring source = EntryPath(from_folder, from);
  const std::wstring target = EntryPath(to_folder, to);
  if (source.empty() || target.empty()) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr) != 0) {
    return C::kOk;
  }
  const DWORD error = ::GetLastError();
  // These mean that a hard link cannot be made here at all. They become kNotSupported, so a caller
  // can tell that from a failure such as a taken name, which keeps its usual condition.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_TOO_MANY_LINKS || error == ERROR_CALL_NOT_IMPLEMENTED) {
    return Failure(C::kNotSupported, error);
  }
  return Failure(error);
}

FileCondition Win32Host::CreateUnnamed(HostHandle, std::uint32_t, HostHandle&) {
  return C::kNotSupported;
}

FileCondition Win32Host::NameUnnamed(HostHandle, HostHandle,
                                     const std::string&) {
  return C::kNotSupported;
}

FileCondition Win32Host::Rename(HostHandle from_folder, const std::string& from,
                                HostHandle to_folder, const std::string& to) {
  const std::wstring source = EntryPath(from_folder, from);
  const std::wstring target = EntryPath(to_folder, to);
  if (source.empty() || target.empty()) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  // Without the replace flag an existing target makes the move fail, which is reported as
  // kNameTaken. MOVEFILE_WRITE_THROUGH holds the call back until the move has reached the disk.
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) !=
      0) {
    return C::kOk;
  }
  return LastError();
}

FileCondition Win32Host::RenameReplacing(HostHandle from_folder,
                                         const std::string& from,
                                         HostHandle to_folder,
                                         const std::string& to) {
  const std::wstring source = EntryPath(from_folder, from);
  const std::wstring target = EntryPath(to_folder, to);
  if (source.empty() || target.empty()) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  // Preferred because open handles on the old target survive it. Where it fails, the run's own
  // handles on the target are closed first, since they alone could make the fallback below fail
  // until the time is up.
  if (RenameByHandle(source, target)) return C::kOk;
  CloseOwnHandlesOn(target);
  const auto give_up = std::chrono::steady_clock::now() + kReplaceWait;
  for (;;) {
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        0) {
      return C::kOk;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      // A read-only list is replaced all the same, as on Unix.
      const DWORD attributes = ::GetFileAttributesW(target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
          ::SetFileAttributesW(target.c_str(),
                               attributes & ~FILE_ATTRIBUTE_READONLY) != 0) {
        // Tries again at once, without the pause: the attribute is now cleared, so the same branch
        // is not taken for it a second time unless something sets it again.
        continue;
      }
    }
    // Other errors will not pass by waiting and are returned immediately. Busy ones are retried
    // until the deadline and then reported as kSharingViolation, with the last system error kept.
    if (!IsBusy(error)) return Failure(error);
    // Another program holds the list open and keeps it.
    if (std::chrono::steady_clock::now() >= give_up) {
      return Failure(C::kSharingViolation, error);
    }
    std::this_thread::sleep_for(kReplaceRetry);
  }
}

FileCondition Win32Host::Exchange(HostHandle, const std::string&,
                                  const std::string&) {
  return Failure(C::kNotSupported, ERROR_NOT_SUPPORTED);
}

FileCondition Win32Host::Remove(HostHandle folder, const std::string& name) {
  if (IsReservedDeviceName(name)) {
    return Failure(C::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  const std::wstring path = EntryPath(folder, name);
  if (path.empty()) return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  // The attributes are those of the entry itself, so a link is not followed. Folders are refused,
  // and so is a link to a folder, which carries the directory attribute.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Failure(C::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  // The name is first moved to a private one: a system may keep a deleted
  // name in its folder while another handle (a lock) holds the file, and a
  // private name left so is removed by the next run.
  static unsigned removed = 0;
  wchar_t aside[64];
  // The process number and a running count keep the private names of parallel runs and of repeated
  // removals apart. Process 420 moves "C:\work\list" first to "C:\work\.kweld.removed-1a4-1", in
  // the same folder and so on the same volume.
  std::swprintf(aside, 64, L".kweld.removed-%lx-%x",
                static_cast<unsigned long>(::GetCurrentProcessId()), ++removed);
  std::wstring doomed = path;
  const std::wstring moved =
      path.substr(0, path.find_last_of(L"\\/") + 1) + aside;
  // If the move fails, doomed keeps the original name and the file is deleted directly.
  if (::MoveFileExW(path.c_str(), moved.c_str(), 0) != 0) doomed = moved;
  if (::DeleteFileW(doomed.c_str()) != 0) return C::kOk;
  const DWORD error = ::GetLastError();
  // Moved aside, the name is gone already.
  return doomed == moved ? C::kOk : Failure(error);
}

std::uint32_t Win32Host::EffectiveUser() { return 0; }

// Belongs to the calling thread, so it has to be asked on the thread whose call failed. A success
// does not reset it.
int Win32Host::LastErrorNumber() { return static_cast<int>(last_error); }

bool Win32Host::IsTerminal(int fd) { return IsConsole(StandardHandle(fd)); }

FileCondition Win32Host::StandardStreamStatus(int fd, FileStatus& status) {
  const HANDLE handle = StandardHandle(fd);
  // Only a stream redirected to a disk file has a status worth comparing with other files; a
  // console, a pipe or a missing stream is a failure here.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      ::GetFileType(handle) != FILE_TYPE_DISK) {
    return Failure(C::kOtherFailure, ERROR_INVALID_HANDLE);
  }
  return DescribeHandle(handle, status);
}

FileCondition Win32Host::WriteConsole(const char* data, std::size_t size) {
  const HANDLE out = StandardHandle(1);
  // Escape sequences are translated only for a console that cannot interpret them. Output to a
  // file or pipe gets the bytes unchanged.
  if (!virtual_terminal && IsConsole(out)) {
    return WriteWithConsoleApi(out, data, size);
  }
  return WriteAll(out, data, size);
}

void Win32Host::WriteError(const char* data, std::size_t size) {
  WriteAll(StandardHandle(2), data, size);
}

void Win32Host::WaitForKey(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  const HANDLE in = StandardHandle(0);
  DWORD saved = 0;
  if (::GetConsoleMode(in, &saved) == 0) return;  // no keyboard to wait for
  // Raw: no echo, no line editing, Ctrl-C a key like any other.
  ::SetConsoleMode(in, 0);
  ::FlushConsoleInputBuffer(in);
  bool pressed = false;
  // Waits in steps of 100 ms, so a signal noted by the console handler ends the wait soon even
  // without a key.
  while (!pressed && pending_signal == 0) {
    if (::WaitForSingleObject(in, 100) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record;
    DWORD got = 0;
    if (::ReadConsoleInputW(in, &record, 1, &got) == 0) break;
    // Releasing a key, moving the mouse or resizing the window also leaves records. They are read
    // and dropped; only a key going down counts.
    pressed = got == 1 && record.EventType == KEY_EVENT &&
              record.Event.KeyEvent.bKeyDown != 0;
  }
  ::FlushConsoleInputBuffer(in);
  ::SetConsoleMode(in, saved);
}

bool Win32Host::NumericSeparators(LocaleSeparators& separators) {
  wchar_t thousands[8];
  wchar_t decimal[8];
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, thousands,
                        8) == 0 ||
      ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal,
                        8) == 0) {
    return false;
  }
  // A separator code page 437 cannot hold counts as none.
  bool exact = true;
  // ComponentText sets exact anew on each call, so the result for the first separator does not
  // affect the second.
  separators.thousands = ComponentText(thousands, exact);
  if (!exact) separators.thousands.clear();
  separators.decimal = ComponentText(decimal, exact);
  if (!exact) separators.decimal.clear();
  return true;
}

void Win32Host::IgnoreInterrupts() {
  ::InterlockedExchange(&ignoring_interrupts, 1);
}

void Win32Host::PrepareProcess() {
  // No message box for a failing drive or a missing disk: the failure is
  // the run's to report.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (const DWORD which :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    // A missing standard stream is pointed at NUL, so later reads find the end of input and writes
    // are accepted and dropped instead of failing. The handle stays open for the rest of the
    // process.
    const HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
  const HANDLE out = StandardHandle(1);
  if (IsConsole(out)) {
    saved_output_code_page = ::GetConsoleOutputCP();
    // Nothing needs restoring when the console already uses code page 437 or refuses it. The saved
    // value goes back to 0, and no exit function is registered.
    if (saved_output_code_page == kCodePage ||
        ::SetConsoleOutputCP(kCodePage) == 0) {
      saved_output_code_page = 0;
    } else {
      std::atexit(RestoreCodePage);
    }
    DWORD mode = 0;
    ::GetConsoleMode(out, &mode);
    // Taken as available if already on; otherwise the attempt to switch it on decides. A console
    // that knows no such mode rejects the call, and WriteConsole falls back on the console API.
    virtual_terminal =
        (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  // Created before the handler is installed, so a close event finds it ready. It is a manual-reset
  // event: once set it stays set, and a handler that starts to wait later returns at once.
  cleanup_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

int Win32Host::PendingSignal() { return static_cast<int>(pending_signal); }

void Win32Host::EndBySignal(int) {
  // The code page comes first: once the event is set, the waiting handler may return and the
  // system may end the process at any moment. For the same reason the run's cleanup has to be
  // finished before this call.
  RestoreCodePage();
  if (cleanup_done != nullptr) ::SetEvent(cleanup_done);
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace kweld
