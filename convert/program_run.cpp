#include "convert/program_run.h"

#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>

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
#include "host/system_host.h"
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

// The command texts beside "/?" and the empty one that a Unix user expects,
// and the first arguments that ask for the same: the long ones in any case,
// the short ones exactly as written here ("-H" and "-v" name lists).
constexpr TextView kHelpRequest = "/?";
constexpr TextView kLongHelpRequest = "--HELP";
constexpr TextView kShortHelpRequest = "-h";
constexpr TextView kVersionRequest = "--VERSION";
constexpr TextView kShortVersionRequest = "-V";
// What "--help" adds to the usage text: the dry runs, the Unix options and
// what a run promises.
constexpr std::array<TextView, 14> kHelpLines = {
    "Look first, nothing changed on disk:",
    "  kweld --check LIST...  lines, entries, changes and warnings of each "
    "list",
    "  kweld --diff LIST...   the changes a run would make, as a unified diff",
    "Exit status of both: 0 no change, 1 a list would change, 255 failure.",
    "",
    "  kweld -h, --help       this text",
    "  kweld -V, --version    the banner only",
    "A list named -h, -V or --... is named with its folder: kweld ./-h",
    "",
    "One run is enough: a second run (with /E) changes no byte of what it "
    "wrote.",
    "A list whose conversion would lose bytes (a NUL inside a line, text "
    "after",
    "its 1Ah end mark) is refused: status 1, nothing changed. Other losses "
    "are",
    "warned of on standard error, \"kweld: PATH: line N: warning: ...\", at "
    "most",
    "20 per list.",
};
// The first arguments that are kweld's own options.
constexpr std::array<TextView, 4> kLongOptions = {"--HELP", "--VERSION",
                                                  "--CHECK", "--DIFF"};

// argument with a to z in upper case.
std::string UpperCased(std::string argument) {
  for (char& c : argument) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return argument;
}

// Whether the first argument is long_option (in any case) or short_option
// (exactly).
bool FirstArgumentIs(const std::vector<std::string>& arguments,
                     TextView long_option, TextView short_option) {
  return !arguments.empty() && (arguments.front() == short_option ||
                                UpperCased(arguments.front()) == long_option);
}

// A first argument that begins with "--" but is none of kweld's options.
std::optional<std::string> UnknownOption(
    const std::vector<std::string>& arguments) {
  if (arguments.empty() || !arguments.front().starts_with("--")) {
    return std::nullopt;
  }
  const std::string upper = UpperCased(arguments.front());
  for (TextView option : kLongOptions) {
    if (upper == option) return std::nullopt;
  }
  return arguments.front();
}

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
    end_.warnings().SetList(list.host_path);
    WarnOfSecondNames(list);
    Replacement& replacement = *end_.replacement();
    // The former bytes are read from the file locked at the start, whatever
    // name it has now.
    AdoptInput(files_, backup_name_, kBackupFile, end_.TakeListHandle(),
               list.status, list.host_path);
    ConvertLines();
    end_.warnings().Finish();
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
    AssignText(command_, CommandText(arguments_));
    AssignText(typed_command_, TypedCommandText(arguments_));
    // An option as the first argument makes the rest of the command text
    // no list path.
    const bool version =
        command_.view() == kVersionRequest ||
        FirstArgumentIs(arguments_, kVersionRequest, kShortVersionRequest);
    const bool long_help =
        command_.view() == kLongHelpRequest ||
        FirstArgumentIs(arguments_, kLongHelpRequest, kShortHelpRequest);
    const bool usage =
        command_.view() == kHelpRequest || command_.empty() || long_help;
    if (!version && !usage) {
      RefuseStreamsOnTheList(ListPathFor(command_, typed_command_));
    }
    WriteLine(kBannerLine);
    WriteLine(kMakerLine);
    EndLine(console_);
    end_.step() = {std::string(typed_command_.view()), "read the command"};
    if (version) return NormalEnd(end_);
    if (usage) {
      WriteUsage();
      if (long_help) {
        EndLine(console_);
        for (TextView line : kHelpLines) WriteLine(line);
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

  // The list and its folder locked (once), then every check that could
  // refuse the run; nothing changes on disk before the conversion is
  // accepted.
  void Rename() override {
    end_.ActOnSignal();
    if (end_.list() == nullptr) {
      end_.step() = {std::string(list_name_.view()), "open and lock"};
      end_.HoldList(LockList(files_, list_name_));
    }
    const LockedList& list = *end_.list();
    end_.step() = {std::string(list_name_.view()),
                   "back up as " + std::string(backup_name_.view())};
    CheckStickyFolder(files_, list);
    backup_ = FindBackupPlace(files_, list, backup_name_, old_backup_);
    leftovers_ = FindLeftovers(files_, list, backup_.name);
    // The new list, still without a name, is the last check: a folder or
    // disk that takes no new file refuses the run here.
    end_.step() = {list.host_path, "write the new list beside"};
    end_.NewList(OpenReplacement(files_, list_name_, kListFile, list, true));
  }

  TextView SwitchText() const override { return switch_text_; }
  void AcceptOldBackup() override {
    old_backup_ = CheckOldBackup(files_, *end_.list(), backup_name_);
  }

 private:
  // A standard output or error that writes to the list's own file (kweld
  // LIST >>LIST) would put the run's text into the list it converts and
  // into its backup: the run is refused before it writes anything, and its
  // cause goes only where it cannot reach the list.
  void RefuseStreamsOnTheList(TextView list_name,
                              CallSite site = CallSite::Here()) {
    const StreamsOnFile on = StandardStreamsOn(files_, list_name);
    if (!on.any()) return;
    if (on.error) end_.KeepCauseOffStandardError(on.output);
    Raise(kRunRefused, site,
          {std::string(list_name),
           {},
           0,
           "refused: " + on.Named() + " would write into the list itself"});
  }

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

  // Other names of the list's file than the backup's keep the former bytes.
  void WarnOfSecondNames(const LockedList& list) {
    FileStatus now;
    if (files_.host().StatusOf(list.handle, now) != FileCondition::kOk) return;
    // An old backup that is the list's own file (a run stopped after making
    // it) is no other name: the switch deletes it.
    const bool own_backup = backup_.old && *backup_.old == list.identity;
    const std::uint64_t own = own_backup ? 2 : 1;
    if (now.links > own) {
      WarnOfOtherNames(static_cast<long>(now.links - own), end_.warnings());
    }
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
  // since it was read to its end. Lines added after the last look stay in
  // the backup only. Then the list is checked: still the file locked, the
  // bytes read unchanged. Once the conversion is accepted, the leftovers of
  // killed runs and the old backup go, the backup is made and made durable,
  // and the new list is put over the list's name in one step; the folder is
  // made durable again.
  void PutNewListInPlace(const LockedList& list, Replacement& replacement) {
    FlushFile(files_, kListFile);
    for (int look = 0; look < kLooksForAddedLines; ++look) {
      ReadOnPastEnd(files_, kBackupFile);
      if (AtEnd(files_, kBackupFile)) break;
      ConvertLines();
      FlushFile(files_, kListFile);
    }
    const TextReader& reader = *files_.Find(kBackupFile)->reader;
    end_.step().doing = "check the list";
    const FileStatus checked =
        CheckListKept(files_, list, reader.handle(), reader.bytes_read());

    end_.step().doing = "back up as " + std::string(backup_name_.view());
    RemoveLeftovers(files_.host(), list, leftovers_, backup_.name);
    const BackupKind kind = MakeBackup(files_, list, backup_);
    if (kind == BackupKind::kSecondName) {
      end_.BackupMade(backup_.name);
    } else {
      // No second name: the backup is a copy of the locked file, durable
      // before it is named.
      copy_ = &end_.BackupCopied(
          MakeBackupCopy(files_, list, reader.handle(), backup_.name));
    }
    // No power loss may keep the new list and lose the backup's name.
    SyncListFolder(files_, list);

    end_.step().doing = "put the new list in its place";
    NameReplacement(files_, replacement, list);
    end_.ActOnSignal();
    const bool exchanged =
        PutReplacement(files_, replacement, list, checked, reader.handle(),
                       reader.bytes_read(), true);
    Replacement placed = replacement;  // ListWhole lets go of the new list
    end_.ListWhole();
    if (exchanged) DropExchanged(files_.host(), placed, list);
    SyncListFolder(files_, list);
    // A copy gets what the former file gained since it was made, where the
    // final step left the former file open (a host whose replace must let
    // go of it first has the copy end as the final step found it).
    FileStatus former;
    if (copy_ != nullptr &&
        files_.host().StatusOf(reader.handle(), former) == FileCondition::kOk) {
      end_.step().doing = "complete the backup";
      CompleteBackupCopy(files_.host(), *copy_, reader.handle(),
                         list.host_path);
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
  long lines_read_ = 0;  // lines of the list converted so far
  BackupPlace backup_;   // where the backup goes
  // With the switch: the old backup, deleted once the conversion is
  // accepted.
  std::optional<FileIdentity> old_backup_;
  std::vector<std::string> leftovers_;  // what killed runs left
  BackupCopy* copy_ = nullptr;          // the backup, where it is a copy
};

}  // namespace

int RunProgram(Host& host, const std::vector<std::string>& arguments) {
  if (const std::optional<DryRunMode> mode = DryRunAsked(arguments)) {
    return RunDryRun(host, *mode, {arguments.begin() + 1, arguments.end()});
  }
  // A mistyped option touches nothing: no screen clear, no banner.
  if (const std::optional<std::string> option = UnknownOption(arguments)) {
    host.PrepareProcess();
    const std::string message =
        "kweld: unknown option " + *option + " (see kweld --help)\n";
    host.WriteError(message.data(), message.size());
    return kStatusRefused;
  }
  const StartupState startup = StartupCheck(host);
  HostNames names(host);
  OpenFileTable files(names);
  files.set_background_io(true);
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
  SystemHost host;
  const std::unique_ptr<Host> hooked = SignalHookFor(host);
  return RunProgram(hooked ? *hooked : host, arguments);
}

}  // namespace kweld
