// The two paths a command text names: the list, and its backup beside it.
#pragma once

#include "errors/run_error.h"
#include "values/text.h"

namespace kweld {

// The switch that lets a run delete an old backup first.
inline constexpr TextView kRemoveSwitch = "/E";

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

}  // namespace kweld
