// The fault sweep: a clean conversion of a small list counts the host calls
// of each kind; then one run per call fails exactly that call. Every run must
// end with status 0, 1 or 255, print only whole messages or one report, name
// the host's reason for the failed call in one cause line on standard error
// when it does not end with status 0, and keep every byte of the list: the list
// holds its former bytes or the whole rewritten list, never anything else, and
// once rewritten KWFILES.OLD holds the former bytes; no private file is left
// (but for a private second name of KWFILES.OLD that a completed run could
// not remove, which the next run removes).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/program_run.h"
#include "convert/rename_trap.h"
#include "errors/messages.h"
#include "files/open_file_table.h"
#include "gtest/gtest.h"
#include "host/failure_codes.h"
#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_warnings.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";
constexpr char kOldBackup[] = "an old backup\r\n";

// A list of three blocks and a part of a fourth: a header in line-drawing
// bytes, entry lines with sizes in several forms, a break-mark candidate, a
// continuation, empty lines and one long line.
std::string SampleList() {
  std::string list =
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
      "\xBA Area 1 \xBA\r\n"
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
      "\r\n";
  static const char* const kSizes[] = {"   123456", "1,234,567", "12345    ",
                                       "  1 234  ", "     1.5M", "         "};
  for (int n = 0; list.size() < 3 * kBlockSize + 1000; ++n) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "FILE%04d.ZIP%s12-22-26    Entry %d of the sample list with "
                  "a description long enough\r\n",
                  n, kSizes[n % 6], n);
    list += line;
    if (n % 9 == 0) list += "                                 | and more\r\n";
  }
  list += "LONG.TXT        42" + std::string(600, 'x') + "\r\n";
  list += "\r\nLAST.ZIP         1  01-01-90    the end\r\n";
  return list;
}

struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  bool old_backup;  // a KWFILES.OLD of an earlier run lies beside the list
  // No hard link of the list: the backup is a copy.
  bool no_links = false;
  // No unnamed files either (FAT, exFAT): the copy and the new list are
  // made under private names.
  bool no_unnamed = false;
};

struct Outcome {
  int status = -1;
  std::string console;
  std::string errors;
  std::optional<std::string> list;
  std::optional<std::string> backup;
  std::vector<std::string> names;  // in the folder afterwards
  // The private names among them that are second names of KWFILES.OLD, or
  // (where the backup is a copy) that hold the former list: what a run
  // that could not remove the former file's last name leaves, which the
  // next run removes.
  std::vector<std::string> backup_names;
};

struct Fault {
  HostCall kind;
  int k;
  FileCondition condition;
};

// The conditions each kind of call is failed with: the one its callers meet
// most, and for writes and renames a second one that takes another path.
std::vector<FileCondition> ConditionsFor(HostCall kind) {
  using C = FileCondition;
  switch (kind) {
    case HostCall::kWrite:
      return {C::kShortWrite, C::kDeviceFailure};
    case HostCall::kRename:
      return {C::kAccessDenied, C::kDeviceFailure};
    case HostCall::kLink:
    case HostCall::kCreateUnnamed:
      return {C::kAccessDenied, C::kNotSupported};
    case HostCall::kLock:
      return {C::kLockViolation, C::kNotSupported};
    case HostCall::kOpenFolder:
    case HostCall::kNameUnnamed:
    case HostCall::kOpenRead:
    case HostCall::kOpenWrite:
    case HostCall::kCreate:
    case HostCall::kRenameReplacing:
    case HostCall::kRemove:
    case HostCall::kChangeOwner:
    case HostCall::kChangeMode:
    case HostCall::kWriteAttribute:
    case HostCall::kRemoveAttribute:
      return {C::kAccessDenied, C::kNotSupported};
    default:
      return {C::kDeviceFailure};
  }
}

// One run of KWELD on the sample list in a fresh folder, failing fault when
// given; calls, when given, receives the number of calls made of each kind.
Outcome RunOnce(const Scenario& scenario, const std::string& list,
                std::optional<Fault> fault,
                std::vector<std::pair<HostCall, int>>* calls = nullptr) {
  test::TempFolder folder;
  test::WriteBytes(folder.path() / kListName, list);
  if (scenario.old_backup) {
    test::WriteBytes(folder.path() / kBackupName, kOldBackup);
  }
  SystemHost real;
  FaultyHost host(real);
  host.SetWorkingDirectory(folder.path().string());
  if (scenario.no_links) {
    host.FailFrom(HostCall::kLink, 1, FileCondition::kNotSupported);
  }
  if (scenario.no_unnamed) {
    host.FailFrom(HostCall::kCreateUnnamed, 1, FileCondition::kNotSupported);
  }
  if (fault) host.FailCall(fault->kind, fault->k, fault->condition);
  Outcome outcome;
  outcome.status = RunProgram(host, scenario.arguments);
  outcome.console = host.console();
  outcome.errors = host.errors();
  outcome.list = test::ReadBytesIfAny(folder.path() / kListName);
  outcome.backup = test::ReadBytesIfAny(folder.path() / kBackupName);
  outcome.names = test::NamesIn(folder.path());
  FileStatus backup;
  const bool backed_up = real.Status((folder.path() / kBackupName).string(),
                                     backup) == FileCondition::kOk;
  for (const std::string& name : outcome.names) {
    FileStatus other;
    if (backed_up && name.starts_with(".kweld.") &&
        real.Status((folder.path() / name).string(), other) ==
            FileCondition::kOk &&
        other.inode == backup.inode && other.device == backup.device) {
      outcome.backup_names.push_back(name);
    } else if (scenario.no_links && name.starts_with(".kweld.") &&
               test::ReadBytesIfAny(folder.path() / name) == list) {
      outcome.backup_names.push_back(name);
    }
  }
  if (calls != nullptr) {
    for (int kind = 0; kind < kHostCallKinds; ++kind) {
      calls->emplace_back(static_cast<HostCall>(kind),
                          host.Calls(static_cast<HostCall>(kind)));
    }
  }
  return outcome;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A whole report: CR LF, a message of the table, the place, CR LF.
bool IsReport(std::string_view tail) {
  static const std::set<std::string, std::less<>> kMessages = [] {
    std::set<std::string, std::less<>> messages;
    for (int code = 0; code < 256; ++code) {
      messages.emplace(ErrorMessage(static_cast<ErrorCode>(code)));
    }
    return messages;
  }();
  constexpr std::string_view kPlace =
      " in line No line number in module KWELD    at address ";
  if (!tail.starts_with("\r\n") || !tail.ends_with("\r\n")) return false;
  tail = tail.substr(2, tail.size() - 4);
  const std::size_t place = tail.find(kPlace);
  if (place == std::string_view::npos) return false;
  if (!kMessages.contains(tail.substr(0, place))) return false;
  const std::string_view address = tail.substr(place + kPlace.size());
  if (address.size() != 9 || address[4] != ':') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (!IsHexDigit(address[i])) return false;
  }
  return true;
}

bool IsRefusal(std::string_view tail) {
  const std::string illegal = std::string(kIllegalCommand) + "\r\n";
  const std::string exists = "\a\a\a" + std::string(kBackupExists) + "\r\n" +
                             std::string(kBackupExistsEnd) + "\r\n";
  return tail == illegal || tail == exists;
}

// Empty when console is what a run ending with status prints: the clean
// run's console cut after a whole line or a bell, then for status 1 one of
// the trap's messages and for 255 one report; otherwise what is wrong.
std::string CheckConsole(const std::string& console, const std::string& clean,
                         int status) {
  if (status == 0) {
    return console == clean ? "" : "status 0 but not the clean run's console";
  }
  std::size_t common = 0;
  while (common < console.size() && common < clean.size() &&
         console[common] == clean[common]) {
    ++common;
  }
  for (std::size_t cut = common + 1; cut-- > 0;) {
    if (cut > 0 && clean[cut - 1] != '\n' && clean[cut - 1] != '\a') continue;
    const std::string_view tail = std::string_view(console).substr(cut);
    if (status == 255 ? IsReport(tail) : IsRefusal(tail)) return "";
  }
  return "console holds no whole message or report after the clean lines";
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(FaultSweepTest, EveryFailedHostCallKeepsTheListAndEndsCleanly) {
  const std::string list = SampleList();
  const Scenario scenarios[] = {
      {"conversion", {kListName}, false},
      {"conversion over an old backup with /E", {kListName, "/E"}, true},
      {"conversion without a hard link of the list", {kListName}, false, true},
      {"conversion without hard links or unnamed files",
       {kListName},
       false,
       true,
       true},
      {"conversion without hard links or unnamed files over an old backup "
       "with /E",
       {kListName, "/E"},
       true,
       true,
       true},
  };
  int runs = 0;
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // The clean run: what a completed run prints and writes, and how many
    // calls of each kind it makes.
    std::vector<std::pair<HostCall, int>> reached;
    const Outcome clean = RunOnce(scenario, list, std::nullopt, &reached);
    ASSERT_EQ(clean.status, 0) << Printable(clean.console);
    ASSERT_TRUE(clean.list.has_value());
    ASSERT_EQ(clean.backup, list);
    std::printf("fault sweep, %s: calls of a clean run:", scenario.name);
    for (const auto& [kind, calls] : reached) {
      if (calls > 0) std::printf(" %s %d", CallName(kind), calls);
    }
    std::printf("\n");

    for (const auto& [kind, calls] : reached) {
      for (FileCondition condition : ConditionsFor(kind)) {
        for (int k = 1; k <= calls; ++k) {
          const Fault fault{kind, k, condition};
          const Outcome run = RunOnce(scenario, list, fault);
          ++runs;
          SCOPED_TRACE(testing::Message()
                       << "call " << k << " of " << CallName(kind)
                       << " failed with " << ConditionName(condition));
          EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 255)
              << run.status;
          const std::string console =
              CheckConsole(run.console, clean.console, run.status);
          EXPECT_EQ(console, "") << Printable(run.console);
          // A failure after the rename that put the new list in place
          // (the folder's flush, a close) is reported, but the run is done.
          const bool rewritten = run.list == clean.list;
          EXPECT_TRUE(rewritten || run.list == list)
              << "the list holds neither its former bytes nor the rewritten "
                 "list; console:\n"
              << Printable(run.console);
          if (run.status == 0) {
            EXPECT_TRUE(rewritten) << "list not rewritten";
            EXPECT_EQ(test::WithoutWarnings(run.errors), "");
          } else {
            // A lock held elsewhere is told as such.
            const std::string reason =
                kind == HostCall::kLock &&
                        condition == FileCondition::kLockViolation
                    ? "another run holds its lock"
                    : ErrorText(ErrorNumberOf(condition));
            const std::string cause = test::WithoutWarnings(run.errors);
            EXPECT_TRUE(cause.starts_with("kweld: ") &&
                        cause.ends_with(": " + reason + "\n") &&
                        std::count(cause.begin(), cause.end(), '\n') == 1)
                << run.errors;
          }
          if (rewritten) {
            EXPECT_EQ(run.backup, list) << "backup lost former bytes";
          } else if (run.backup) {
            EXPECT_TRUE(scenario.old_backup && *run.backup == kOldBackup)
                << "KWFILES.OLD made by a run that did not complete";
          }
          for (const std::string& name : run.names) {
            const bool second_backup_name =
                run.status == 0 &&
                std::find(run.backup_names.begin(), run.backup_names.end(),
                          name) != run.backup_names.end();
            EXPECT_TRUE(name == kListName || name == kBackupName ||
                        second_backup_name)
                << "left " << name;
          }
        }
      }
    }
  }
  std::printf("fault sweep: %d runs, each failing one host call\n", runs);
}

}  // namespace
}  // namespace kweld
