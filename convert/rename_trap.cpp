/*
 * Runs the guarded steps in a loop and turns each RunError they raise into either another pass or
 * the exit status of an ended run. Guard catches the error and Take chooses by its code. An empty
 * result from Take sends the loop round again, while a status means NormalEnd or ReportFatal has
 * already run.
 */
#include "convert/rename_trap.h"

#include "errors/error_codes.h"
#include "files/file_ops.h"
#include "files/list_replacement.h"
#include "textio/text_writer.h"

namespace kweld {

namespace {

void WriteLine(ConsoleWriter& console, TextView text,
               CallSite site = CallSite::Here()) {
  WriteText(console, text, site);
  EndLine(console, site);
}

}  // namespace

std::optional<int> RenameTrap::Guard(GuardedSteps& steps) {
  bool before_rename_done = false;
  for (;;) {
    try {
      if (!before_rename_done) {
        if (std::optional<int> status = steps.BeforeRename()) return status;
        // Set only once BeforeRename has returned without a status, so resuming after a failed
        // Rename does not repeat it.
        before_rename_done = true;
      }
      steps.Rename();
      return std::nullopt;
    } catch (const RunError& error) {
      // Whatever Take raises leaves this handler, so it is never taken here.
      if (std::optional<int> status = Take(error, steps)) return status;
    }
  }
}

std::optional<int> RenameTrap::Take(const RunError& error,
                                    GuardedSteps& steps) {
  switch (error.code()) {
    case kIllegalFunctionCall:
      WriteLine(console_, kIllegalCommand);
      WriteCauseLine(end_, error);
      end_.set_exit_status(kStatusRefused);
      return NormalEnd(end_);
    case kFileAlreadyExists:
      if (steps.SwitchText() == kRemoveSwitch) {
        steps.AcceptOldBackup();
        return std::nullopt;
      }
      for (int bell = 0; bell < 3; ++bell) console_.Beep();
      WriteLine(console_, kBackupExists);
      WriteLine(console_, kBackupExistsEnd);
      WriteCauseLine(end_, error);
      // Must come before NormalEnd, which returns the stored status.
      end_.set_exit_status(kStatusRefused);
      return NormalEnd(end_);
    default:
      return ReportFatal(end_, error);
  }
}

}  // namespace kweld
