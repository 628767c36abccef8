// The utility's main line: banner, usage text or rename and conversion of one
// file list, closing block.
#pragma once

#include <string>
#include <vector>

namespace kweld {

// Runs KWELD once on the process's arguments; returns the exit status.
int RunKweld(const std::vector<std::string>& arguments);

}  // namespace kweld
