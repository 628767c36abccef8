// Dry runs: what a run would do to each of several lists, found and read as
// a run finds and reads them, without changing anything on disk.
//
//   kweld --check LIST...   a summary line per list and its warnings
//   kweld --diff LIST...    a unified diff of each list against what a run
//                           writes; summary and warnings on standard error
//
// The exit status is the highest of the lists': 0 when none would change, 1
// when one would, 255 when one cannot be read or a run on it would fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace kweld {

enum class DryRunMode { kCheck, kDiff };

// The dry run the arguments ask for: "--check" or "--diff", in any case, as
// the first argument.
std::optional<DryRunMode> DryRunAsked(
    const std::vector<std::string>& arguments);

// Looks at every list of lists (each as typed, found by the rules of a
// conversion) and returns the exit status.
int RunDryRun(Host& host, DryRunMode mode,
              const std::vector<std::string>& lists);

}  // namespace kweld
