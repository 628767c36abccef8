/*
 * Builds the texts of a failing run's report and carries out the ways a run can end. While the run
 * goes on, Termination collects what has to be undone: the locked list, the backup as a second
 * name or as a copy, and the new list. ReportFatal, NormalEnd and EndBySignal flush the console,
 * then pass through EndWithFiles, which takes back, closes and finally unlocks. ListWhole is the
 * turning point: after it the same path keeps the backup, and pending signals are disregarded.
 */
#include "convert/run_end.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "errors/error_codes.h"
#include "errors/messages.h"
#include "files/file_numbers.h"
#include "files/file_ops.h"
#include "host/process.h"
#include "textio/file_writer.h"
#include "values/shown_text.h"

namespace kweld {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void WriteDirect(Host& host, std::string_view bytes) {
  host.WriteConsole(bytes.data(), bytes.size());
}

// Five bytes hold four digits and the closing NUL, enough for any 16-bit value: 0x01EE is written
// as 01EE.
void AppendHex4(std::string& out, std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value);
  out += digits;
}

}  // namespace

std::string FatalReportText(const RunError& error) {
  std::string report(kLineEnd);
  report += ErrorMessage(error.code());
  report += report_text::kIn;
  report += report_text::kLine;
  report += report_text::kNoLineNumber;
  report += report_text::kModule;
  report += kModuleName;
  report += report_text::kAtAddress;
  AppendHex4(report, error.address().unit);
  report += ':';
  AppendHex4(report, error.address().position);
  report += kLineEnd;
  return report;
}

Termination::~Termination() {
  if (list_) ReleaseList(host_, *list_);
}

LockedList& Termination::HoldList(LockedList list) {
  list_ = std::move(list);
  return *list_;
}

// Needs an earlier HoldList, since list_ is read unchecked. The -1 marks the handle as given away;
// the folder handle and identity stay behind for TakeBack.
HostHandle Termination::TakeListHandle() {
  const HostHandle handle = list_->handle;
  list_->handle = -1;
  return handle;
}

void Termination::BackupMade(const std::string& name) { backup_name_ = name; }

BackupCopy& Termination::BackupCopied(BackupCopy copy) {
  copy_ = std::move(copy);
  return *copy_;
}

Replacement& Termination::NewList(Replacement replacement) {
  replacement_ = std::move(replacement);
  return *replacement_;
}

// Forgetting the second name and the replacement leaves TakeBack nothing to remove for them. copy_
// stays set because its handle has still to be closed.
void Termination::ListWhole() {
  whole_ = true;
  backup_name_.reset();
  replacement_.reset();
}

void Termination::ActOnSignal() {
  if (whole_) return;
  if (const int signal = host_.PendingSignal()) throw Interrupted{signal};
}

int Termination::SignalToEndWith() {
  return whole_ ? 0 : host_.PendingSignal();
}

void Termination::CloseEverything(CallSite site) {
  // A file whose close keeps failing is dropped from the table, which
  // releases its handle.
  while (!files_.empty()) {
    const std::vector<int> before = files_.Numbers();
    try {
      CloseAll(files_, site);
    } catch (const RunError&) {
      // An unchanged table means the pass achieved nothing, so one entry is dropped to keep the
      // loop moving. If {1, 2} is still {1, 2} after the error, 1 goes and the next pass starts
      // from {2}.
      if (files_.Numbers() == before) files_.Remove(before.front());
    }
  }
}

void Termination::TakeBack(CallSite site) {
  // Each step is tried whatever became of the one before; the new list goes
  // unwritten, and the other files are closed before the backup is touched.
  if (replacement_) {
    const Replacement replacement = *replacement_;
    // Cleared before the attempt, so a failure here cannot lead to a second one.
    replacement_.reset();
    try {
      AbandonReplacement(files_, replacement);
    } catch (...) {
    }
  }
  CloseEverything(site);
  if (backup_name_) {
    // Only while the name still names the list's file: what else lies there
    // now is not this run's.
    const std::string name = *backup_name_;
    backup_name_.reset();
    FileStatus status;
    if (list_ &&
        host_.StatusAt(list_->folder_handle, name, status) ==
            FileCondition::kOk &&
        FileIdentity::Of(status) == list_->identity) {
      host_.Remove(list_->folder_handle, name);
    }
  }
  if (copy_) {
    // A copy is closed on either branch, but its file survives only when the new list is in place.
    if (whole_) {
      CloseBackupCopy(host_, *copy_);
    } else {
      RemoveBackupCopy(host_, *copy_);
    }
    copy_.reset();
  }
}

void Termination::EndWithFiles(CallSite site) {
  TakeBack(site);
  // The locks go last: no other run sees a folder half taken back.
  if (list_) ReleaseList(host_, *list_);
}

std::string CauseReason(const RunError& error) {
  const FailureCause* cause = error.cause();
  if (cause != nullptr && cause->error_number != 0) {
    return ErrorText(cause->error_number);
  }
  if (cause != nullptr && !cause->reason.empty()) return cause->reason;
  return std::string(ErrorMessage(error.code()));
}

std::string CauseLine(const RunError& error, const RunStep& step) {
  const FailureCause* cause = error.cause();
  std::string path = step.path;
  std::string doing = step.doing;
  if (cause != nullptr && !cause->path.empty()) path = cause->path;
  if (cause != nullptr && !cause->doing.empty()) doing = cause->doing;
  if (step.line > 0) {
    const std::string line = "line " + std::to_string(step.line);
    doing = doing.empty() ? line : doing + " at " + line;
  }
  std::string text = "kweld: ";
  for (const std::string* part : {&path, &doing}) {
    if (part->empty()) continue;
    text += Shown(*part);
    text += ": ";
  }
  text += CauseReason(error);
  text += '\n';
  return text;
}

void WriteCauseLine(Termination& end, const RunError& error) {
  // Warnings are finished before the flush so that their count line reaches the output ahead of
  // the cause.
  end.warnings_.Finish();
  end.console_.Flush();
  const std::string line = CauseLine(error, end.step_);
  switch (end.cause_stream_) {
    case Termination::CauseStream::kError:
      end.host_.WriteError(line.data(), line.size());
      break;
    case Termination::CauseStream::kOutput:
      end.host_.WriteConsole(line.data(), line.size());
      break;
    case Termination::CauseStream::kNone:
      break;
  }
}

int ReportFatal(Termination& end, const RunError& error, CallSite site) {
  if (error.code() == kRunRefused) {
    // A refusal: what the run showed stays as it is, with nothing after it.
    end.exit_status_ = kStatusRefused;
    WriteCauseLine(end, error);
    end.EndWithFiles(site);
    return end.exit_status_;
  }
  end.exit_status_ = kStatusFatal;
  end.warnings_.Finish();
  end.console_.Flush();
  WriteDirect(end.host_, FatalReportText(error));
  WriteCauseLine(end, error);
  end.EndWithFiles(site);
  // The prompt waits only after the files are closed and the locks released, so an unattended key
  // press does not hold up other runs.
  if (end.key_prompt_) KeyPausePrompt(end.host_);
  return end.exit_status_;
}

// Ending normally does not by itself keep the run's changes: without ListWhole, TakeBack undoes
// them here too, as when a run is refused.
int NormalEnd(Termination& end, CallSite site) {
  end.warnings_.Finish();
  end.console_.Flush();
  end.EndWithFiles(site);
  return end.exit_status_;
}

// The files are dealt with first because the process may not come back from the host's call. Where
// it does, signal 15 gives 143.
int EndBySignal(Termination& end, int signal, CallSite site) {
  end.console_.Flush();
  end.EndWithFiles(site);
  end.host_.EndBySignal(signal);
  return 128 + signal;
}

void KeyPausePrompt(Host& host) {
  WriteDirect(host, kLineEnd);
  WriteDirect(host, report_text::kPressAnyKey);
  host.WaitForKey(kKeyPromptPause);
  WriteDirect(host, kLineEnd);
}

}  // namespace kweld
