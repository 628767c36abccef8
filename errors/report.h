// The end of a run: the fatal report of an untrapped error, the normal end,
// and the exit status they hand back to the process.
//
// Neither end returns into the utility's logic: each gives the exit status,
// which its caller returns at once, up to RunProgram and main.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "errors/run_error.h"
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

// While the list's former bytes lie only in its backup file: the fatal end
// renames the backup back over the list.
struct PendingRestore {
  Text backup_path;
  Text list_path;
};

// Everything the end of a run needs; one for the whole run.
struct Termination {
  Termination(Host& host_in, OpenFileTable& files_in, bool key_prompt_in)
      : host(host_in), files(files_in), key_prompt(key_prompt_in) {}

  Host& host;
  OpenFileTable& files;
  // Standard input and standard output are both terminals.
  bool key_prompt = false;
  ExitStatus exit_status = kStatusDone;
  std::optional<PendingRestore> restore;
};

// The report's text: CR LF, the message of the code, the place, CR LF.
std::string FatalReportText(const RunError& error);

// Writes the report of error straight to standard output, closes every open
// file, puts a pending backup back over the list, shows the key prompt when
// both standard input and output are terminals. Returns the exit status 255.
[[nodiscard]] int ReportFatal(Termination& end, const RunError& error,
                              CallSite site = CallSite::Here());

// Closes every open file and returns the exit status as set.
[[nodiscard]] int NormalEnd(Termination& end, CallSite site = CallSite::Here());

// CR LF, "Press any key to return to system", one key waited for, CR LF.
void KeyPausePrompt(Host& host);

}  // namespace kweld
