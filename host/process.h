// The process services that come before any host object: the arguments,
// the text of the host's error numbers, and signals to the process itself.
// posix_host.cpp defines them on a POSIX system, win32_host.cpp on Windows.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kweld {

// Starts body on a thread of its own that no signal is ever delivered to,
// so that every signal reaches the main thread, which acts on it between
// lines. Raises std::system_error when no thread can be started.
std::thread StartQuietThread(std::function<void()> body);

// The program's arguments as the run takes them, program name left out:
// argv's bytes on a POSIX system; on Windows the command line as the system
// splits it, in code page 437.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The host's own text for error_number, the number the host gave for a
// failure (an errno; a Win32 error code on Windows).
std::string ErrorText(int error_number);

// Delivers signal (a POSIX signal number) to the process itself as the host
// knows it: on a POSIX system sent to the process, whose main thread takes
// it (at once when called there); on Windows 9 ends the process at once,
// as TerminateProcess does, 2 is a Ctrl-C, and others are noted as a
// Ctrl-Break is.
void RaiseInProcess(int signal);

}  // namespace kweld
