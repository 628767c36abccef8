// The utility's main line: banner, usage text or rename and conversion of one
// file list, closing block.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "values/text.h"

namespace kweld {

// Runs KWELD once over host, from the start-up checks to the end of the run,
// and returns the exit status: 0 done or usage text, 1 refused, 255 fatal.
int RunProgram(Host& host, const std::vector<std::string>& arguments);

// Runs KWELD once on the process's arguments over the real system.
int RunKweld(const std::vector<std::string>& arguments);

}  // namespace kweld
