// The tables that turn a host FileCondition into the ErrorCode of the file
// operation that met it. A device-level condition gives its own code in
// every table. A sharing or lock violation, a folder that cannot take
// another entry and a name taken are kinds of access denied: where a table
// has no row of its own for them, they take the access-denied row. The
// rename table has a row for each: only a name taken is 58.
#pragma once

#include <string>

#include "errors/error_codes.h"
#include "errors/run_error.h"
#include "host/host.h"

namespace kweld {

// What CodeForCritical gives for a condition that is not device-level.
inline constexpr ErrorCode kNotCritical = 0;

// The code of a device-level condition; kNotCritical when it is not one.
ErrorCode CodeForCritical(FileCondition condition);

ErrorCode CodeForRename(FileCondition condition);
ErrorCode CodeForDelete(FileCondition condition);
ErrorCode CodeForOpenInput(FileCondition condition);

// Opening for output goes in up to three steps: open the existing file;
// when it does not exist, create it, then open it again.
enum class OutputStep { kOpen, kCreate, kReopen };
ErrorCode CodeForOpenOutput(OutputStep step, FileCondition condition);

// Reading, writing and closing an open file; a short write is 61.
ErrorCode CodeForTransfer(FileCondition condition);

// An errno that condition stands for, for a failure no host call reported
// one for (a name not found in its folder, a failure injected by a double).
int ErrorNumberOf(FileCondition condition);

// The errno of the host call that just failed with condition.
int ErrorNumberAfter(Host& host, FileCondition condition);

// Raises code for a host failure met while doing what doing says to the host
// file path, keeping the errno the host gave for it. To be called right after
// the failing call.
[[noreturn]] void RaiseHostFailure(ErrorCode code, Host& host,
                                   FileCondition condition, std::string path,
                                   std::string doing, CallSite site);

}  // namespace kweld
