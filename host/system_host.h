// The host of the system kweld is built for: PosixHost, or Win32Host on
// Windows, and the process services of host/process.h.
#pragma once

#include "host/process.h"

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

}  // namespace kweld
