// The host of the system kweld is built for: PosixHost, or Win32Host on
// Windows, and the few process services that come before any host object.
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
#include "host/win32_host.h"
#else
#include "host/posix_host.h"
#endif

namespace kweld {

#if defined(_WIN32)
using SystemHost = Win32Host;
#else
using SystemHost = PosixHost;
#endif

// The program's arguments as the run takes them, program name left out:
// argv's bytes on a POSIX system; on Windows the command line as the system
// splits it, in code page 437.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The host's own text for error_number, the number the host gave for a
// failure (an errno; a Win32 error code on Windows).
std::string ErrorText(int error_number);

// Delivers signal (a POSIX signal number) to the process itself as the host
// knows it: on a POSIX system raised; on Windows 9 ends the process at once,
// as TerminateProcess does, and 1, 3 and 15 are noted as a Ctrl-Break is.
void RaiseInProcess(int signal);

}  // namespace kweld
