#include "convert/program_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "textio/line_end.h"

namespace kweld {
namespace {

namespace fs = std::filesystem;
using C = FileCondition;

constexpr char kList[] =
    "\xC9\xCD\xBB header\r\n"
    "SAMPLE.ZIP  1234       01-01-95  Short description\r\n"
    "\r\n"
    "                                 | continued\r\n";

// A run over the real file system in a folder of its own, with faults put
// into the host's services.
class FaultyRunTest : public testing::Test {
 protected:
  FaultyRunTest() : host_(real_) {
    host_.SetWorkingDirectory(folder_.path().string());
    test::WriteBytes(folder_ / "files.bbs", kList);
  }
  int Run(std::vector<std::string> arguments = {"files.bbs"}) {
    return RunProgram(host_, arguments);
  }
  // The line of the report, from the console output.
  std::string Report() const {
    const std::string& console = host_.console();
    const std::size_t end = console.rfind("\r\n");
    const std::size_t start = console.rfind("\r\n", end - 1);
    if (end == std::string::npos || start == std::string::npos) return "";
    return console.substr(start + 2, end - start - 2);
  }

  SystemHost real_;
  FaultyHost host_;
  test::TempFolder folder_;
};

struct FaultCase {
  const char* name;
  HostCall kind;
  int k;
  C condition;
  bool from_then_on;
  const char* message;  // begins the report's line
  // No hard links: the backup is a copy.
  bool no_links = false;
};

// The names in folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the host makes files without a name in folder; where it does not,
// the new list is a private name from the start and is never named later.
bool MakesUnnamedFiles(const fs::path& folder) {
  SystemHost host;
  HostHandle held = -1;
  if (host.OpenFolder(folder.string(), held) != C::kOk) return false;
  HostHandle handle = -1;
  const bool made = host.CreateUnnamed(held, 0600, handle) == C::kOk;
  if (made) host.Close(handle);
  host.Close(held);
  return made;
}

void WithoutLinks(FaultyHost& host) {
  host.FailFrom(HostCall::kLink, 1, C::kNotSupported);
  host.FailFrom(HostCall::kCreateUnnamed, 1, C::kNotSupported);
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTableTest : public FaultyRunTest,
                       public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTableTest, ReportsAndLeavesTheListWhole) {
  const FaultCase& c = GetParam();
  if (c.kind == HostCall::kNameUnnamed && !MakesUnnamedFiles(folder_.path())) {
    GTEST_SKIP() << "no files without a name on this host";
  }
  if (c.no_links) WithoutLinks(host_);
  if (c.from_then_on) {
    host_.FailFrom(c.kind, c.k, c.condition);
  } else {
    host_.FailCall(c.kind, c.k, c.condition);
  }
  EXPECT_EQ(Run(), 255);

  EXPECT_GT(host_.Injected(c.kind), 0) << "the fault was never reached";
  EXPECT_TRUE(Report().starts_with(std::string(c.message) +
                                   " in line No line number in module KWELD "
                                   "   at address 1A2B:"))
      << host_.console();
  // The list as it was, nothing else in the folder.
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
  EXPECT_EQ(Names(folder_.path()), std::vector<std::string>{"files.bbs"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTableTest,
    testing::Values(
        FaultCase{"BackupAcrossDevices", HostCall::kLink, 1, C::kNotSameDevice,
                  false, "Rename across disks"},
        FaultCase{"ListCannotBeCreated", HostCall::kCreateUnnamed, 1,
                  C::kAccessDenied, false, "Path/File access error"},
        FaultCase{"AccessCannotBeCopied", HostCall::kChangeMode, 1,
                  C::kAccessDenied, false, "Path/File access error"},
        FaultCase{"ListCannotBeOpened", HostCall::kOpenRead, 1,
                  C::kTooManyFiles, false, "Too many files"},
        FaultCase{"ReadFails", HostCall::kRead, 1, C::kDeviceFailure, false,
                  "Device I/O error"},
        FaultCase{"DiskFull", HostCall::kWrite, 1, C::kShortWrite, false,
                  "Disk full"},
        FaultCase{"FlushAtTheEndFails", HostCall::kSync, 1, C::kWriteFault,
                  false, "Device fault"},
        FaultCase{"NewListCannotBeNamed", HostCall::kNameUnnamed, 1,
                  C::kDeviceFailure, false, "Device I/O error"},
        FaultCase{"FinalExchangeFails", HostCall::kExchange, 1,
                  C::kAccessDenied, false, "Path/File access error"},
        FaultCase{"FinalStepFailsAfterTheCopy", HostCall::kExchange, 1,
                  C::kAccessDenied, false, "Path/File access error", true},
        FaultCase{"RenamedAcrossDevices", HostCall::kRename, 1,
                  C::kNotSameDevice, false, "Rename across disks", true},
        FaultCase{"PrivateListCannotBeCreated", HostCall::kCreate, 1,
                  C::kAccessDenied, false, "Path/File access error", true},
        FaultCase{"ReadFailsWithoutHardLinks", HostCall::kRead, 1,
                  C::kDeviceFailure, false, "Device I/O error", true},
        FaultCase{"ListCannotBeCopied", HostCall::kReadAt, 1, C::kDeviceFailure,
                  false, "Device I/O error", true},
        FaultCase{"FolderNotFlushedAfterTheCopy", HostCall::kSyncFolder, 1,
                  C::kDeviceFailure, false, "Device I/O error", true}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      return std::string(info.param.name);
    });

// A failure while closing at the fatal end is passed over: both files are
// still released, and the list is put back.
TEST_F(FaultyRunTest, ClosingFailuresAtTheFatalEndArePassedOver) {
  // A first run finds how many closes come before the two at the end.
  {
    SystemHost real;
    FaultyHost probe(real);
    probe.SetWorkingDirectory(folder_.path().string());
    probe.FailCall(HostCall::kRead, 1, C::kDeviceFailure);
    ASSERT_EQ(RunProgram(probe, {"files.bbs"}), 255);
    ASSERT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
    host_.FailFrom(HostCall::kClose, probe.Calls(HostCall::kClose) - 1,
                   C::kDeviceFailure);
  }
  host_.FailCall(HostCall::kRead, 1, C::kDeviceFailure);

  EXPECT_EQ(Run(), 255);

  EXPECT_EQ(host_.Injected(HostCall::kClose), 2);
  EXPECT_TRUE(Report().starts_with("Device I/O error in line")) << Report();
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
  EXPECT_FALSE(fs::exists(folder_ / "KWFILES.OLD"));
}

// The old backup goes once the conversion is accepted, right before the
// backup is made: a name taken then is a failure like any other, and the
// list stays as it was.
TEST_F(FaultyRunTest, ANameTakenWhenTheBackupIsMadeEndsTheRun) {
  test::WriteBytes(folder_ / "KWFILES.OLD", "old\r\n");
  host_.FailFrom(HostCall::kLink, 1, C::kNameTaken);

  EXPECT_EQ(Run({"files.bbs", "/E"}), 255);

  EXPECT_EQ(host_.Injected(HostCall::kLink), 1);
  EXPECT_TRUE(Report().starts_with("File already exists in line")) << Report();
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
  EXPECT_FALSE(fs::exists(folder_ / "KWFILES.OLD"));
}

struct PromptCase {
  bool input_terminal;
  bool output_terminal;
  bool prompt;
};

TEST_F(FaultyRunTest, KeyPromptOnlyWithBothEndsOnTheTerminal) {
  const PromptCase cases[] = {{true, true, true},
                              {false, true, false},
                              {true, false, false},
                              {false, false, false}};
  for (const PromptCase& c : cases) {
    SystemHost real;
    FaultyHost host(real);
    host.SetWorkingDirectory(folder_.path().string());
    host.SetTerminal(0, c.input_terminal);
    host.SetTerminal(1, c.output_terminal);

    EXPECT_EQ(RunProgram(host, {"nothere.bbs"}), 255);

    const std::string prompt = "\r\nPress any key to return to system\r\n";
    EXPECT_EQ(host.key_waits(), c.prompt ? 1 : 0);
    EXPECT_EQ(host.console().ends_with(prompt), c.prompt) << host.console();
    if (c.prompt) {
      EXPECT_EQ(host.last_pause(), std::chrono::milliseconds(200));
    }
  }
}

TEST_F(FaultyRunTest, InterruptKeyIsIgnoredFromTheStart) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_TRUE(host_.interrupts_ignored());
}

// A file list of entry lines with sizes of up to max_digits digits, each
// written in one of the forms a size column holds (digits alone or grouped
// by one of the separators, right- or left-aligned, or wider than the
// column), among header, empty and continuation lines; every line ended by
// end.
std::string GeneratedList(test::Random& random, int max_digits, LineEnd end) {
  auto any = [&](int low, int high) {
    return static_cast<int>(low + random.Next() % (high - low + 1));
  };
  const std::string separators = ",.' ";
  const std::string middles[] = {"  01-02-94  ", "01-02-94    ", " 7-04-1994 ",
                                 "            "};
  const std::string line_end = end == LineEnd::kCrLf ? "\r\n" : "\n";
  std::string list = "\xC9\xCD\xBB Files of the week" + line_end;
  for (int i = 0; i < 4000; ++i) {
    if (any(0, 9) == 0) {
      list += (any(0, 1) == 0 ? "" : "                    | more") + line_end;
      continue;
    }
    std::string size = any(0, 20) == 0 ? "0" : "";
    if (size.empty()) {
      size = std::to_string(any(1, 9));
      for (int n = any(0, max_digits - 1); n > 0; --n) {
        size += std::to_string(any(0, 9));
      }
    }
    if (any(0, 1) == 0) {
      const char separator = separators[any(0, 3)];
      for (int at = static_cast<int>(size.size()) - 3; at > 0; at -= 3) {
        size.insert(at, 1, separator);
      }
    }
    if (size.size() < 9) {
      const std::string blanks(9 - size.size(), ' ');
      size = any(0, 3) == 0 ? size + blanks : blanks + size;
    }
    std::string description;
    for (int length = any(0, 90); TextLength(description) < length;) {
      description += any(0, 5) == 0 ? ' ' : static_cast<char>(any('a', 'z'));
    }
    if (!description.empty() && any(0, 9) == 0) {
      description[any(0, TextLength(description) - 1)] = '\x02';
    }
    list += "FILE" + std::to_string(i % 10000) + ".ZIP";
    list.resize(list.size() + 12 - (std::to_string(i % 10000).size() + 8), ' ');
    list += size + middles[any(0, 3)] + description + line_end;
  }
  return list;
}

// The first line in which a and b differ, both ways.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t start =
      a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return "'" + a.substr(start, a.find('\n', at) - start) + "' became '" +
         b.substr(start, b.find('\n', at) - start) + "'";
}

// kweld's message invites a second run with /E: it changes no byte of what
// the first run wrote, whatever separator the locale gives, for sizes from 0
// to 999,999,999,999. A blank never joins digit groups past column 21, so
// with a blank in effect only sizes that the first run writes within the
// column are read back whole.
TEST(SecondRunTest, ChangesNoByteOfAConvertedList) {
  test::Random random(12);
  for (const char thousands : {',', '.', '\'', ' '}) {
    for (const LineEnd end : {LineEnd::kCrLf, LineEnd::kLf}) {
      SCOPED_TRACE(std::string("separator '") + thousands + "', " +
                   (end == LineEnd::kCrLf ? "CR LF" : "LF"));
      test::TempFolder folder;
      SystemHost real;
      FaultyHost host(real);
      host.SetWorkingDirectory(folder.path().string());
      host.SetSeparators(LocaleSeparators{std::string(1, thousands), "."});
      const std::string list =
          GeneratedList(random, thousands == ' ' ? 7 : 12, end);
      test::WriteBytes(folder / "files.bbs", list);

      ASSERT_EQ(RunProgram(host, {"files.bbs"}), 0);
      const std::string once = test::ReadBytes(folder / "files.bbs");
      ASSERT_EQ(RunProgram(host, {"files.bbs", "/E"}), 0);
      const std::string twice = test::ReadBytes(folder / "files.bbs");

      EXPECT_NE(once, list);
      EXPECT_TRUE(once == twice) << FirstDifference(once, twice);
      if (end == LineEnd::kLf) {
        EXPECT_EQ(once.find('\r'), std::string::npos);
      }
    }
  }
}

// kList as a clean run rewrites it.
std::string Rewritten() {
  static const std::string rewritten = [] {
    test::TempFolder folder;
    test::WriteBytes(folder / "files.bbs", kList);
    SystemHost real;
    FaultyHost host(real);
    host.SetWorkingDirectory(folder.path().string());
    if (RunProgram(host, {"files.bbs"}) != 0) return std::string("failed");
    return test::ReadBytes(folder / "files.bbs");
  }();
  return rewritten;
}

const std::vector<std::string> kListAndBackup = {"KWFILES.OLD", "files.bbs"};
const std::vector<std::string> kListAlone = {"files.bbs"};

// Where hard links are refused the backup is a copy and the list's name is
// never renamed or removed; the run ends as any other.
TEST_F(FaultyRunTest, WithoutHardLinksTheBackupIsACopy) {
  WithoutLinks(host_);

  EXPECT_EQ(Run(), 0) << host_.errors();

  EXPECT_EQ(host_.Injected(HostCall::kLink), 1);
  // The new list's and the copy's private names, then the copy to the
  // backup's name; the list's name only by the final step.
  EXPECT_EQ(host_.Calls(HostCall::kRename), 3);
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), Rewritten());
  EXPECT_EQ(test::ReadBytes(folder_ / "KWFILES.OLD"), kList);
  EXPECT_EQ(Names(folder_.path()), kListAndBackup);
}

struct ThrowCase {
  const char* name;
  std::exception_ptr exception;
  const char* message;
  bool no_links;
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.name; }

class ThrowingHostTest : public FaultyRunTest,
                         public testing::WithParamInterface<ThrowCase> {};

// An exception that is no run error reaches the fatal report too, and the
// list is left as it was.
TEST_P(ThrowingHostTest, ReportsAndLeavesTheListAsItWas) {
  const ThrowCase& c = GetParam();
  if (c.no_links) WithoutLinks(host_);
  host_.ThrowAt(HostCall::kWrite, 1, c.exception);

  EXPECT_EQ(Run(), 255);

  EXPECT_TRUE(Report().starts_with(std::string(c.message) + " in line"))
      << host_.console();
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
  EXPECT_EQ(Names(folder_.path()), kListAlone);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, ThrowingHostTest,
    testing::Values(
        ThrowCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()),
                  "Out of memory", false},
        ThrowCase{"AnyOther",
                  std::make_exception_ptr(std::runtime_error("broken")),
                  "Internal error", false},
        ThrowCase{"OutOfMemoryWithoutHardLinks",
                  std::make_exception_ptr(std::bad_alloc()), "Out of memory",
                  true},
        ThrowCase{"NotEvenAnException", std::make_exception_ptr(42),
                  "Internal error", true}),
    [](const testing::TestParamInfo<ThrowCase>& info) {
      return std::string(info.param.name);
    });

struct SignalCase {
  const char* name;
  HostCall kind;  // the first call of this kind notes SIGTERM
  bool no_links;
  bool completes;  // the signal came after the final rename
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalTest : public FaultyRunTest,
                   public testing::WithParamInterface<SignalCase> {};

// A termination signal before the final rename takes the run back and ends
// the process by the signal, writing nothing more; after it the run
// completes.
TEST_P(SignalTest, TakesTheRunBackOrLetsItComplete) {
  const SignalCase& c = GetParam();
  if (c.kind == HostCall::kNameUnnamed && !MakesUnnamedFiles(folder_.path())) {
    GTEST_SKIP() << "no files without a name on this host";
  }
  if (c.no_links) WithoutLinks(host_);
  host_.SignalAt(c.kind, 1, SIGTERM);

  const int status = Run();

  EXPECT_TRUE(host_.process_prepared());
  if (c.completes) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host_.ended_by_signal(), 0);
    EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), Rewritten());
    EXPECT_EQ(Names(folder_.path()), kListAndBackup);
  } else {
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(host_.ended_by_signal(), SIGTERM);
    EXPECT_EQ(host_.console().find("DONE!"), std::string::npos);
    EXPECT_EQ(host_.console().find(" in line "), std::string::npos);
    EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
    EXPECT_EQ(Names(folder_.path()), kListAlone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    testing::Values(
        SignalCase{"BeforeTheLock", HostCall::kOpenRead, false, false},
        SignalCase{"AfterTheBackup", HostCall::kLink, false, false},
        SignalCase{"DuringTheConversion", HostCall::kWrite, false, false},
        SignalCase{"WhileNamingTheNewList", HostCall::kNameUnnamed, false,
                   false},
        SignalCase{"BeforeTheExchange", HostCall::kSyncFolder, false, false},
        SignalCase{"AfterTheExchange", HostCall::kRemove, false, true},
        SignalCase{"WhileCopyingTheBackup", HostCall::kReadAt, true, false},
        SignalCase{"DuringTheConversionWithoutHardLinks", HostCall::kWrite,
                   true, false}),
    [](const testing::TestParamInfo<SignalCase>& info) {
      return std::string(info.param.name);
    });

// A BBS adds a line to the list each time the run looks for added lines,
// and once more after the last look, as the new list takes the list's name.
class AppendingHost final : public HostWrapper {
 public:
  AppendingHost(Host& target, fs::path list)
      : HostWrapper(target), list_(std::move(list)) {}

  FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                     std::size_t& got) override {
    if (synced_) Append();
    return HostWrapper::Read(handle, buffer, size, got);
  }
  FileCondition Sync(HostHandle handle) override {
    synced_ = true;
    return HostWrapper::Sync(handle);
  }
  FileCondition Exchange(HostHandle folder, const std::string& a,
                         const std::string& b) override {
    Append();
    return HostWrapper::Exchange(folder, a, b);
  }
  const std::string& added() const { return added_; }

 private:
  void Append() {
    synced_ = false;
    ++count_;
    char line[64];
    std::snprintf(line, sizeof line,
                  "ADDED%d.ZIP   %6d  12-24-26  Added during the run\r\n",
                  count_, 1000 * count_);
    std::ofstream(list_, std::ios::binary | std::ios::app) << line;
    added_ += line;
  }

  fs::path list_;
  bool synced_ = false;
  int count_ = 0;
  std::string added_;
};

TEST_F(FaultyRunTest, LinesAddedByTheEndAreConvertedThreeTimesAtMost) {
  AppendingHost host(host_, folder_ / "files.bbs");

  EXPECT_EQ(RunProgram(host, {"files.bbs"}), 0);

  const std::string all = kList + host.added();
  EXPECT_EQ(test::ReadBytes(folder_ / "KWFILES.OLD"), all);
  // Converted are the list and the three lines of the three looks.
  const std::size_t fourth = all.find("ADDED4");
  ASSERT_NE(fourth, std::string::npos);
  test::TempFolder clean;
  test::WriteBytes(clean / "files.bbs", all.substr(0, fourth));
  SystemHost real;
  FaultyHost plain(real);
  plain.SetWorkingDirectory(clean.path().string());
  ASSERT_EQ(RunProgram(plain, {"files.bbs"}), 0);
  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"),
            test::ReadBytes(clean / "files.bbs"));
}

// Another program puts its own file under KWFILES.OLD while a run without
// hard links goes on; the run then fails and takes back only what is its
// own: the other program's file stays.
class BackupTakenOverHost final : public HostWrapper {
 public:
  BackupTakenOverHost(Host& target, fs::path folder)
      : HostWrapper(target), folder_(std::move(folder)) {}

  // The final step, by exchange or by rename, is where it happens.
  FileCondition Exchange(HostHandle, const std::string&,
                         const std::string&) override {
    return TakeOver();
  }
  FileCondition RenameReplacing(HostHandle, const std::string&, HostHandle,
                                const std::string&) override {
    return TakeOver();
  }

 private:
  FileCondition TakeOver() {
    test::WriteBytes(folder_ / "theirs.tmp", "another program's\r\n");
    fs::rename(folder_ / "theirs.tmp", folder_ / "KWFILES.OLD");
    return C::kAccessDenied;
  }

  fs::path folder_;
};

TEST_F(FaultyRunTest, UndoRemovesTheCopyOnlyUnderItsOwnName) {
#if defined(_WIN32)
  GTEST_SKIP() << "another program renaming over a file kweld holds open is "
                  "Unix's";
#endif
  WithoutLinks(host_);
  BackupTakenOverHost host(host_, folder_.path());

  EXPECT_EQ(RunProgram(host, {"files.bbs"}), 255);

  EXPECT_EQ(test::ReadBytes(folder_ / "files.bbs"), kList);
  EXPECT_EQ(test::ReadBytes(folder_ / "KWFILES.OLD"), "another program's\r\n");
  EXPECT_EQ(Names(folder_.path()), kListAndBackup);
}

// What a killed run leaves (its private file, and KWFILES.OLD as a second
// name of the list, read-only with it) goes at the next run that goes
// ahead; without /E that backup stops the run as any other, and the private
// file stays.
TEST_F(FaultyRunTest, NextRunRemovesWhatAKilledRunLeft) {
  for (const bool remove_switch : {false, true}) {
    SCOPED_TRACE(remove_switch ? "with /E" : "without /E");
    test::TempFolder folder;
    test::WriteBytes(folder / "files.bbs", kList);
    fs::create_hard_link(folder / "files.bbs", folder / "KWFILES.OLD");
    fs::permissions(folder / "files.bbs", fs::perms::owner_read |
                                              fs::perms::group_read |
                                              fs::perms::others_read);
    // A private file's name carries its own inode number.
    test::WriteBytes(folder / "half", "half a list");
    SystemHost real;
    FileStatus half;
    ASSERT_EQ(real.Status((folder / "half").string(), half),
              FileCondition::kOk);
    char leftover[64];
    std::snprintf(leftover, sizeof leftover, ".kweld.%llx.1f2e3d4c",
                  static_cast<unsigned long long>(half.inode));
    fs::rename(folder / "half", folder / leftover);
    FaultyHost host(real);
    host.SetWorkingDirectory(folder.path().string());

    std::vector<std::string> arguments = {"files.bbs"};
    if (remove_switch) arguments.push_back("/E");
    EXPECT_EQ(RunProgram(host, arguments), remove_switch ? 0 : 1);

    std::vector<std::string> names = Names(folder.path());
#if defined(_WIN32)
    // Wine keeps the name of a file deleted while the process holds a lock
    // on it until the process ends; the next run removes it.
    std::erase_if(names, [](const std::string& name) {
      return name.starts_with(".kweld.removed-");
    });
#endif
    std::vector<std::string> expected = kListAndBackup;
    if (!remove_switch) expected.insert(expected.begin(), leftover);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(test::ReadBytes(folder / "KWFILES.OLD"), kList);
    EXPECT_EQ(test::ReadBytes(folder / "files.bbs"),
              remove_switch ? Rewritten() : kList);
  }
}

}  // namespace
}  // namespace kweld
