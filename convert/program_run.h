// The utility's main line: banner, usage text or rename and conversion of one
// file list, closing block.
#pragma once

#include <string>
#include <vector>

#include "textio/host.h"
#include "values/text.h"

namespace kweld {

// The backup file's name, in the list's own folder.
inline constexpr TextView kBackupName = "KWFILES.OLD";

// The list path a command text names: the command text less the switch
// "/E" when it ends in it, less the blanks that then end it, cut from typed,
// the command text as typed (a to z in the case typed), or the command text.
Text ListPathFor(TextView command_text, TextView typed);

// The backup path of list_path: its folder (up to and including the last "\"
// or "/"; without one, its drive prefix "X:", or nothing) followed by
// "KWFILES.OLD". Raises 5 for an empty list path.
Text BackupPathFor(TextView list_path, CallSite site = CallSite::Here());

// Runs KWELD once over host, from the start-up checks to the end of the run,
// and returns the exit status: 0 done or usage text, 1 refused, 255 fatal.
int RunProgram(Host& host, const std::vector<std::string>& arguments);

// Runs KWELD once on the process's arguments over the real system.
int RunKweld(const std::vector<std::string>& arguments);

}  // namespace kweld
