/*
 * Runs a child process to its end and collects its output and exit code. The words become one
 * quoted command line and the environment one block; the child then inherits the write ends of two
 * pipes and a NUL input. The parent must close its own copies of the write ends before it reads,
 * or the readers would never see the end of the data. Two threads drain the pipes while the
 * calling thread waits for the process, and both are joined before the result is returned.
 */
#include "tests/support/win32_process.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace kweld::test {

namespace {

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // This first call only measures; with the size passed explicitly, no terminating null is
  // counted.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// word quoted so that CommandLineToArgvW gives it back whole.
std::wstring Quoted(const std::wstring& word) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them. Before a quote the run is doubled and
    // one more escapes the quote: a\"b has one backslash, so three are written, while a\b keeps
    // its one.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

void ReadAll(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  // ReadFile fails once the last write handle is closed and the pipe is empty, which is the normal
  // end here.
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 &&
         got > 0) {
    into.append(buffer, got);
  }
}

}  // namespace

Win32Run RunWin32Process(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder,
                         const std::vector<std::string>& environment,
                         std::chrono::seconds time_limit,
                         const std::filesystem::path& append_output) {
  std::wstring command = Quoted(program.wstring());
  for (const std::string& argument : arguments) {
    command += L' ';
    command += Quoted(Wide(argument));
  }
  std::wstring block;
  for (const std::string& entry : environment) {
    block += Wide(entry);
    block += L'\0';
  }
  // Each entry ends in a null, and one more null ends the block.
  block += L'\0';

  // Makes both ends of each pipe inheritable; the read ends are taken back below so that the child
  // gets only the write ends.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (::CreatePipe(&out_read, &out_write, &inherited, 0) == 0 ||
      ::CreatePipe(&err_read, &err_write, &inherited, 0) == 0) {
    throw std::runtime_error("CreatePipe failed");
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  const HANDLE null_input =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);

  if (!append_output.empty()) {
    ::CloseHandle(out_write);
    // Append access without general write access puts each write at the file's current end. The
    // pipe's write end is already closed, so its reader ends at once and run.output stays empty.
    out_write =
        ::CreateFileW(append_output.wstring().c_str(), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      &inherited, OPEN_EXISTING, 0, nullptr);
    if (out_write == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("CreateFileW of the output failed");
    }
  }

  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = null_input;
  start.hStdOutput = out_write;
  start.hStdError = err_write;
  PROCESS_INFORMATION process = {};
  const std::wstring where = folder.wstring();
  // Under a heavy load the emulated system now and then fails to start a
  // process that starts a moment later: a few tries before the test fails.
  BOOL started = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 5 && started == 0; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // CreateProcessW may alter the command line, hence the writable buffer. With no application
    // name given, the program is taken from the first quoted word.
    started = ::CreateProcessW(
        nullptr, command.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(),
        where.empty() ? nullptr : where.c_str(), &start, &process);
    // Saved at once, since the CloseHandle calls below may overwrite the last error.
    if (started == 0) start_error = ::GetLastError();
  }
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  ::CloseHandle(null_input);
  if (started == 0) {
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    throw std::runtime_error("CreateProcessW failed, error " +
                             std::to_string(start_error));
  }
  Win32Run run;
  // Both pipes are read at the same time, because a child blocked on one full pipe would never
  // finish the other.
  std::thread errors([&] { ReadAll(err_read, run.errors); });
  std::thread output([&] { ReadAll(out_read, run.output); });
  const auto limit =
      std::chrono::duration_cast<std::chrono::milliseconds>(time_limit);
  if (::WaitForSingleObject(process.hProcess,
                            static_cast<DWORD>(limit.count())) !=
      WAIT_OBJECT_0) {
    // The second wait lets the termination complete, so that the exit code read below is final.
    run.timed_out = true;
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  output.join();
  errors.join();
  ::GetExitCodeProcess(process.hProcess, &run.status);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  ::CloseHandle(out_read);
  ::CloseHandle(err_read);
  return run;
}

}  // namespace kweld::test
