// The rename trap: the one error trap of KWELD. It guards the start of the
// run up to the checks of the list, its folder and its backup's place, turns
// code 5 and code 58 into the utility's own messages (or, for 58 with the
// switch, accepts the old backup, to be deleted once the conversion is
// accepted, and goes through the checks again) and hands every other error
// to the fatal report.
#pragma once

#include <optional>

#include "convert/list_paths.h"
#include "convert/run_end.h"
#include "errors/run_error.h"
#include "files/list_replacement.h"
#include "textio/console_writer.h"
#include "values/text.h"

namespace kweld {

inline constexpr TextView kIllegalCommand =
    "Illegal command. Use KWELD /? at DOS prompt for help.";
inline constexpr TextView kBackupExists =
    "KWFILES.OLD already exists. Use the /E switch to remove or delete the old";
inline constexpr TextView kBackupExistsEnd = "file manually.";

// The stretch of the run the trap guards, and the texts it reads from it as
// they stand when an error is raised.
class GuardedSteps {
 public:
  virtual ~GuardedSteps() = default;
  // Everything before the rename. Returns the exit status when the run ends
  // there, nothing to go on to the rename.
  virtual std::optional<int> BeforeRename() = 0;
  // The list locked and the checks of the run's files (the backup is made
  // only once the conversion is accepted).
  virtual void Rename() = 0;
  virtual TextView SwitchText() const = 0;
  // With the switch, for an old backup in the way: checks that it can be
  // deleted (raising as a delete would) and lets the rename step accept it;
  // it is deleted only once the conversion is accepted.
  virtual void AcceptOldBackup() = 0;
};

class RenameTrap {
 public:
  RenameTrap(ConsoleWriter& console, Termination& end)
      : console_(console), end_(end) {}

  // Runs steps under the armed trap: BeforeRename once, then Rename until it
  // succeeds (nothing is returned; the trap stays armed) or the trap ends the
  // run (its exit status is returned). An error raised while the trap is
  // handling one is not taken: it leaves Guard for the fatal report.
  std::optional<int> Guard(GuardedSteps& steps);

 private:
  // Acts on an error taken: nothing when the run resumes at the rename,
  // otherwise the exit status the run ended with.
  std::optional<int> Take(const RunError& error, GuardedSteps& steps);

  ConsoleWriter& console_;
  Termination& end_;
};

}  // namespace kweld
