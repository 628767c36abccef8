#include "convert/program_run.h"

#include <array>
#include <memory>
#include <new>
#include <optional>

#include "convert/dry_run.h"
#include "convert/line_conversion.h"
#include "convert/list_paths.h"
#include "convert/rename_trap.h"
#include "convert/run_end.h"
#include "convert/signal_hook.h"
#include "convert/startup.h"
#include "convert/version.h"
#include "errors/error_codes.h"
#include "files/backup_copy.h"
#include "files/file_names.h"
#include "files/file_numbers.h"
#include "files/file_ops.h"
#include "files/list_replacement.h"
#include "files/open_file_table.h"
#include "host/posix_host.h"
#include "textio/console_writer.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"
#include "values/country_separators.h"

namespace kweld {

namespace {

constexpr int kListFile = 2;
constexpr int kBackupFile = 3;
// How often the former file is looked at for lines added during the run.
constexpr int kLooksForAddedLines = 3;

constexpr TextView kBannerLine = "KWELD version " KWELD_VERSION
                                 " (c) The KWELD Project, free and open for "
                                 "every sysop";
constexpr TextView kMakerLine =
    "The file list size welder from The KWELD Project";
constexpr TextView kUsageLine = "KWELD <drive:\\path\\filename> [switch]";
constexpr TextView kSwitchesLine = "Switches: /? = Help";
constexpr TextView kRemoveLine = "/E = Remove KWFILES.OLD";
constexpr int kRemoveLineIndent = 10;
constexpr TextView kDone = "DONE!";
constexpr std::array<TextView, 6> kContactLines = {
    "The KWELD Project - an open project for BBS operators",
    "  Sources and sample list : the kweld source tree",
    "  Manual                  : man kweld",
    "  Bug reports and patches : the project's issue tracker",
    "  Questions               : the KWELD support echo on your hub",
    "  Licence                 : free to use, copy and change",
};
constexpr TextView kProductsLine =
    "Try the other file area tools of The KWELD Project too!";
constexpr TextView kThankYou = "Thank You for using KWELD!";

// The command texts beside "/?" and the empty one that a Unix user expects.
constexpr TextView kHelpRequest = "/?";
constexpr TextView kLongHelpRequest = "--HELP";
// What "--help" adds to the usage text: the dry runs.
constexpr std::array<TextView, 4> kDryRunLines = {
    "Look first, nothing changed on disk:",
    "  kweld --check LIST...  lines, entries, changes and warnings of each "
    "list",
    "  kweld --diff LIST...   the changes a run would make, as a unified diff",
    "Exit status of both: 0 no change, 1 a list would change, 255 failure.",
};
constexpr TextView kVersionRequest = "--VERSION";

// One run of the utility on one command text.
class ProgramRun final : public GuardedSteps {
 public:
  ProgramRun(const std::vector<std::string>& arguments, ConsoleWriter& console,
             Termination& end, const CountrySeparators& separators)
      : arguments_(arguments),
        console_(console),
        end_(end),
        files_(end.files()),
        separators_(separators),
        trap_(console, end) {}

  // The run from the screen clear to its end; returns the exit status.
  int Execute() {
    console_.ClearScreen();
    if (std::optional<int> status = trap_.Guard(*this)) return *status;
    WriteText(console_, "Renaming ");
    WriteText(console_, list_path_);
    WriteText(console_, " to ");
    WriteText(console_, backup_path_);
    WriteText(console_, ".");
    EndLine(console_);
    end_.ActOnSignal();
    const LockedList& list = *end_.list();
    end_.step() = {list.host_path, "write the new list beside"};
    Replacement& replacement = end_.NewList(
        OpenReplacement(files_, list_name_, kListFile, list, true));
    // The former bytes are read from the file locked at the start, whatever
    // name it has now.
    list_handle_ = end_.TakeListHandle();
    AdoptInput(files_, backup_name_, kBackupFile, list_handle_, list.status,
               backup_.path());
    ConvertLines();
    end_.step().doing = "put the new list in its place";
    PutNewListInPlace(list, replacement);
    end_.step().doing = "close";
    CloseAll(files_);
    console_.Beep();
    WriteClosingBlock();
    return NormalEnd(end_);
  }

  // The banner, the command text, the usage text, the two paths.
  std::optional<int> BeforeRename() override {
    WriteLine(kBannerLine);
    WriteLine(kMakerLine);
    EndLine(console_);
    AssignText(command_, CommandText(arguments_));
    AssignText(typed_command_, TypedCommandText(arguments_));
    end_.step() = {std::string(typed_command_.view()), "read the command"};
    if (command_.view() == kVersionRequest) return NormalEnd(end_);
    if (command_.view() == kHelpRequest || command_.empty() ||
        command_.view() == kLongHelpRequest) {
      WriteUsage();
      if (command_.view() == kLongHelpRequest) {
        EndLine(console_);
        for (TextView line : kDryRunLines) WriteLine(line);
      }
      return NormalEnd(end_);
    }
    AssignText(switch_text_, RightPart(command_, 2));
    AssignText(list_path_, ListPathFor(command_, command_));
    AssignText(list_name_, ListPathFor(command_, typed_command_));
    AssignText(backup_path_, BackupPathFor(list_path_));
    AssignText(backup_name_, BackupPathFor(list_name_));
    return std::nullopt;
  }

  // The list and its folder locked (once), then the backup made.
  void Rename() override {
    end_.ActOnSignal();
    if (end_.list() == nullptr) {
      end_.step() = {std::string(list_name_.view()), "open and lock"};
      RemovePrivateFiles(files_.host(),
                         end_.HoldList(LockList(files_, list_name_)));
    }
    end_.step() = {std::string(list_name_.view()),
                   "back up as " + std::string(backup_name_.view())};
    if (BackUpFile(files_, end_.list()->folder_handle, list_name_, backup_name_,
                   backup_) == BackupKind::kSecondName) {
      end_.BackupMade(backup_.name);
      return;
    }
    // No second name: the backup is a copy, whose name is made durable
    // before the list's name changes.
    const LockedList& list = *end_.list();
    copy_ = &end_.BackupCopied(MakeBackupCopy(files_, list, list.handle,
                                              backup_.name, backup_.path()));
    SyncListFolder(files_, list);
  }

  TextView SwitchText() const override { return switch_text_; }
  TextView BackupName() const override { return backup_name_; }
  const FileIdentity* ListFile() const override {
    return end_.list() != nullptr ? &end_.list()->identity : nullptr;
  }

 private:
  void WriteLine(TextView text, CallSite site = CallSite::Here()) {
    WriteText(console_, text, site);
    EndLine(console_, site);
  }

  void WriteUsage() {
    WriteLine(kUsageLine);
    EndLine(console_);
    WriteLine(kSwitchesLine);
    WriteSpaces(console_, kRemoveLineIndent);
    WriteLine(kRemoveLine);
  }

  // Every line of the backup, in order, becomes one line of the list, ended
  // as the reader says. The step names each line by its number, for the
  // cause of a failure.
  void ConvertLines() {
    RunStep& step = end_.step();
    step.doing.clear();
    ConvertList(files_, kBackupFile, kListFile, separators_, end_, lines_read_);
    step.line = 0;
  }

  // The new list made durable, with the lines added to the former file
  // since it was read to its end; then named and put over the list's name in
  // one rename, and the folder made durable. Lines added after the last look
  // stay in the backup only.
  void PutNewListInPlace(const LockedList& list, Replacement& replacement) {
    FlushFile(files_, kListFile);
    for (int look = 0; look < kLooksForAddedLines; ++look) {
      ReadOnPastEnd(files_, kBackupFile);
      if (AtEnd(files_, kBackupFile)) break;
      ConvertLines();
      FlushFile(files_, kListFile);
    }
    NameReplacement(files_, replacement, list);
    end_.ActOnSignal();
    PutReplacement(files_, replacement, list);
    end_.ListWhole();
    SyncListFolder(files_, list);
    // A copy gets what the former file gained since it was made.
    if (copy_ != nullptr) {
      end_.step().doing = "complete the backup";
      CompleteBackupCopy(files_.host(), *copy_, list_handle_, list.host_path);
    }
  }

  void WriteClosingBlock() {
    WriteLine(kDone);
    EndLine(console_);
    for (TextView contact : kContactLines) WriteLine(contact);
    EndLine(console_);
    WriteLine(kProductsLine);
    EndLine(console_);
    WriteLine(kThankYou);
  }

  const std::vector<std::string>& arguments_;
  ConsoleWriter& console_;
  Termination& end_;
  OpenFileTable& files_;
  const CountrySeparators& separators_;
  RenameTrap trap_;
  Text command_;
  Text typed_command_;  // the command text with a to z as typed
  Text switch_text_;
  Text list_path_;
  Text backup_path_;
  // The two paths as typed: by these the host finds the files.
  Text list_name_;
  Text backup_name_;
  long lines_read_ = 0;          // lines of the list converted so far
  HostEntry backup_;             // where the backup was made
  BackupCopy* copy_ = nullptr;   // the backup, where it is a copy
  HostHandle list_handle_ = -1;  // the former file, read as the backup
};

}  // namespace

int RunProgram(Host& host, const std::vector<std::string>& arguments) {
  if (const std::optional<DryRunMode> mode = DryRunAsked(arguments)) {
    return RunDryRun(host, *mode, {arguments.begin() + 1, arguments.end()});
  }
  const StartupState startup = StartupCheck(host);
  HostNames names(host);
  OpenFileTable files(names);
  ConsoleWriter console(host, startup.console_mode());
  Termination end{host, files, console, startup.key_prompt()};
  int status = kStatusDone;
  try {
    ProgramRun run(arguments, console, end, startup.separators);
    status = run.Execute();
  } catch (const RunError& error) {
    status = ReportFatal(end, error);
  } catch (const Interrupted& interrupted) {
    return EndBySignal(end, interrupted.signal);
  } catch (const std::bad_alloc&) {
    status = ReportFatal(end, RunError(kOutOfMemory, CallSite::Here()));
  } catch (...) {
    // Whatever else escapes the run is the utility's own fault.
    status = ReportFatal(end, RunError(kInternalError, CallSite::Here()));
  }
  // A signal noted while the run ended otherwise ends the process now.
  if (const int signal = end.SignalToEndWith()) {
    return EndBySignal(end, signal);
  }
  return status;
}

int RunKweld(const std::vector<std::string>& arguments) {
  PosixHost host;
  const std::unique_ptr<Host> hooked = SignalHookFor(host);
  return RunProgram(hooked ? *hooked : host, arguments);
}

}  // namespace kweld
