// The process services that come before any host object: the arguments,
// the text of the host's error numbers, and signals to the process itself.
// posix_host.cpp defines them on a POSIX system, win32_host.cpp on Windows.
#pragma once

#include <string>
#include <vector>

namespace kweld {

// The program's arguments as the run takes them, program name left out:
// argv's bytes on a POSIX system; on Windows the command line as the system
// splits it, in code page 437.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The host's own text for error_number, the number the host gave for a
// failure (an errno; a Win32 error code on Windows).
std::string ErrorText(int error_number);

// Delivers signal (a POSIX signal number) to the process itself as the host
// knows it: on a POSIX system raised; on Windows 9 ends the process at once,
// as TerminateProcess does, 2 is a Ctrl-C, and others are noted as a
// Ctrl-Break is.
void RaiseInProcess(int signal);

}  // namespace kweld
