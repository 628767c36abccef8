// The end of a run: the fatal report of an untrapped error, the normal end,
// what becomes of the open files and the list, and the exit status.
//
// Neither end returns into the utility's logic: each gives the exit status,
// which its caller returns at once, up to RunProgram and main.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "errors/run_error.h"
#include "textio/console_writer.h"
#include "textio/host.h"
#include "textio/open_file_table.h"
#include "values/text.h"

namespace kweld {

// The process exit status, one byte.
using ExitStatus = std::uint8_t;

inline constexpr ExitStatus kStatusDone = 0;
// The run refused to convert (bad command, backup file in the way).
inline constexpr ExitStatus kStatusRefused = 1;
inline constexpr ExitStatus kStatusFatal = 255;

// How long the key prompt waits before it takes a key.
inline constexpr std::chrono::milliseconds kKeyPromptPause{200};

class Termination;

// Writes the report of error straight to standard output, closes every open
// file, puts a pending backup back over the list, shows the key prompt when
// both standard input and output are terminals. Returns the exit status 255.
[[nodiscard]] int ReportFatal(Termination& end, const RunError& error,
                              CallSite site = CallSite::Here());

// Closes every open file and returns the exit status as set.
[[nodiscard]] int NormalEnd(Termination& end, CallSite site = CallSite::Here());

// The end of a run, and the one owner of what becomes of the files then:
// every open file is closed, and a list whose former bytes lie only in its
// backup file gets the backup renamed back over it by the fatal end.
class Termination {
 public:
  Termination(Host& host, OpenFileTable& files, ConsoleWriter& console,
              bool key_prompt)
      : host_(host), files_(files), console_(console), key_prompt_(key_prompt) {}

  OpenFileTable& files() const { return files_; }
  void set_exit_status(ExitStatus status) { exit_status_ = status; }

  // From the rename of the list to its backup: a fatal end puts backup_path
  // back over list_path.
  void ListInBackup(const Text& backup_path, const Text& list_path) {
    restore_ = PendingRestore{backup_path, list_path};
  }
  // The list is written whole: from here the backup is kept whatever happens.
  void ListWhole() { restore_.reset(); }

 private:
  struct PendingRestore {
    Text backup_path;
    Text list_path;
  };

  friend int ReportFatal(Termination&, const RunError&, CallSite);
  friend int NormalEnd(Termination&, CallSite);
  // Closes every open file; a failure is ignored and the rest still close.
  void CloseEverything(CallSite site);
  // Puts the backup back over a partly written list; when that fails too,
  // the backup stays where it is.
  void RestorePending(CallSite site);

  Host& host_;
  OpenFileTable& files_;
  // Flushed before anything else reaches standard output, and at the end.
  ConsoleWriter& console_;
  // Standard input and standard output are both terminals.
  bool key_prompt_;
  ExitStatus exit_status_ = kStatusDone;
  std::optional<PendingRestore> restore_;
};

// The report's text: CR LF, the message of the code, the place, CR LF.
std::string FatalReportText(const RunError& error);

// CR LF, "Press any key to return to system", one key waited for, CR LF.
void KeyPausePrompt(Host& host);

}  // namespace kweld
