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

#include "convert/loss_warnings.h"
#include "errors/run_error.h"
#include "files/backup_copy.h"
#include "files/file_ops.h"
#include "files/list_replacement.h"
#include "files/open_file_table.h"
#include "host/host.h"
#include "textio/console_writer.h"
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

// Thrown by Termination::ActOnSignal: a termination signal stops the run
// between two of its steps. Not an error: no report follows.
struct Interrupted {
  int signal = 0;
};

// What the run is doing, for the cause line of a report where the error
// itself does not say: the file, the step, and while lines are converted the
// number of the line (from 1; 0 outside the conversion).
struct RunStep {
  std::string path;
  std::string doing;
  long line = 0;
};

// The reason a cause line gives: the host's text for the errno, else KWELD's
// own reason, else the message of the code.
std::string CauseReason(const RunError& error);

// "kweld: PATH: what was being done: the reason", LF-ended: the parts of the
// error's cause, those it leaves empty taken from step, and the line number
// of step added to what was being done. The path and what was being done
// are shown as Shown (values/shown_text.h) gives them; a reason of KWELD's
// own shows the names it holds so already.
std::string CauseLine(const RunError& error, const RunStep& step);

// Writes the cause line of error, as the run stands, to standard error,
// after what the console holds back.
void WriteCauseLine(Termination& end, const RunError& error);

// Writes the report of error straight to standard output and its cause line
// to standard error, takes back what the run changed (the list is left as
// it was), closes every open file, shows the key prompt when both standard
// input and output are terminals. Returns the exit status 255. A refusal
// (kRunRefused) is taken back the same way but gets only its cause line,
// and the exit status 1.
[[nodiscard]] int ReportFatal(Termination& end, const RunError& error,
                              CallSite site = CallSite::Here());

// Closes every open file and returns the exit status as set.
[[nodiscard]] int NormalEnd(Termination& end, CallSite site = CallSite::Here());

// Takes back what the run changed, as the fatal end does, writes nothing
// more and ends the process by signal. Returns (128 + signal) only where the
// host cannot end the process.
[[nodiscard]] int EndBySignal(Termination& end, int signal,
                              CallSite site = CallSite::Here());

// The end of a run, and the one owner of what becomes of the files then:
// the list's locks are held to the end; until the new list is put over the
// list's name, an end other than the normal one removes the new list and
// the backup the run made (a second name of the list's file, or a copy),
// each only while its name still names what the run made.
class Termination {
 public:
  Termination(Host& host, OpenFileTable& files, ConsoleWriter& console,
              bool key_prompt)
      : host_(host),
        files_(files),
        console_(console),
        key_prompt_(key_prompt),
        warnings_(host, console) {}
  ~Termination();  // releases the locks
  Termination(const Termination&) = delete;
  Termination& operator=(const Termination&) = delete;

  OpenFileTable& files() const { return files_; }
  void set_exit_status(ExitStatus status) { exit_status_ = status; }

  // The list and its folder are locked: held until the end of the run.
  LockedList& HoldList(LockedList list);
  // The locked list; null before HoldList.
  const LockedList* list() const { return list_ ? &*list_ : nullptr; }
  // Hands the list's handle (and with it the list's lock) to its reader.
  HostHandle TakeListHandle();

  // The backup is made as a second name of the list's file, under name in
  // the list's folder.
  void BackupMade(const std::string& name);
  // The backup is made as a copy: its handle is the run's from here on.
  BackupCopy& BackupCopied(BackupCopy copy);
  // The new list is open; the run names it and puts it in place through the
  // replacement returned.
  Replacement& NewList(Replacement replacement);
  // The new list; null before NewList and once the list is whole.
  Replacement* replacement() { return replacement_ ? &*replacement_ : nullptr; }
  // The new list is under the list's name: from here on the run completes,
  // whatever happens; the backup is kept and a signal no longer stops it.
  void ListWhole();

  // Throws Interrupted when a termination signal is pending and the list is
  // not whole yet.
  void ActOnSignal();
  // The termination signal the end of the run must still act on, or 0.
  int SignalToEndWith();

  // What the run is doing, kept up to date by the run for the cause line.
  RunStep& step() { return step_; }
  // The run's warnings; their count line goes out before the end's.
  RunWarnings& warnings() { return warnings_; }

  // Standard error writes to the list: a cause line goes to standard output
  // instead, or nowhere when output_too says that writes to it as well.
  void KeepCauseOffStandardError(bool output_too) {
    cause_stream_ = output_too ? CauseStream::kNone : CauseStream::kOutput;
  }

 private:
  friend int ReportFatal(Termination&, const RunError&, CallSite);
  friend int NormalEnd(Termination&, CallSite);
  friend int EndBySignal(Termination&, int, CallSite);
  friend void WriteCauseLine(Termination&, const RunError&);
  // Closes every open file; a failure is ignored and the rest still close.
  void CloseEverything(CallSite site);
  // Closes every file and takes back what the run changed while the list is
  // not whole: the new list, then the backup. Failures are passed over.
  void TakeBack(CallSite site);
  // Everything an end does with the files: take back (and close), then
  // release the locks.
  void EndWithFiles(CallSite site);

  Host& host_;
  OpenFileTable& files_;
  // Flushed before anything else reaches standard output, and at the end.
  ConsoleWriter& console_;
  // Standard input and standard output are both terminals.
  bool key_prompt_;
  ExitStatus exit_status_ = kStatusDone;
  std::optional<LockedList> list_;
  // A second name of the list's file that this run made, in its folder.
  std::optional<std::string> backup_name_;
  // The copy this run made as the backup; kept once the list is whole.
  std::optional<BackupCopy> copy_;
  std::optional<Replacement> replacement_;
  bool whole_ = false;
  RunStep step_;
  RunWarnings warnings_;
  enum class CauseStream { kError, kOutput, kNone };
  CauseStream cause_stream_ = CauseStream::kError;
};

// The report's text: CR LF, the message of the code, the place, CR LF.
std::string FatalReportText(const RunError& error);

// CR LF, "Press any key to return to system", one key waited for, CR LF.
void KeyPausePrompt(Host& host);

}  // namespace kweld
