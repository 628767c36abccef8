// A run on a host other users share: real users (uid 65534 and 65533, as
// root drops to them), real folders, other programs at work at every host
// call of a run (stopped there through the test hook, with SIGSTOP). The run
// acts only in the folder it locked, removes only its own leftovers, refuses
// a list another program changed and leaves that program's list as it is,
// and reports a shortage of file descriptors or inodes as what it is.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/run_support.h"

namespace kweld::test {
namespace {

constexpr char kListName[] = "files.bbs";
constexpr char kBackupName[] = "KWFILES.OLD";
constexpr uid_t kUser = 65534;
constexpr uid_t kOtherUser = 65533;
// More host calls than a small conversion makes.
constexpr int kMostCalls = 4000;

const std::string kList = SmallList();
const std::string kOtherList =
    "OTHER.ZIP   777        05-05-95  Another program's list\r\n";

// A temporary folder that the test users may enter.
void OpenToAll(const fs::path& folder) { chmod(folder.c_str(), 0755); }

// Runs body in a child process acting as user (and its group); true when it
// succeeded.
bool AsUser(uid_t user, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Own(const fs::path& path, uid_t user) {
  ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
}

// The list as kweld rewrites it.
std::string Rewritten(const std::string& list) {
  TempFolder folder;
  WriteBytes(folder / kListName, list);
  RunOptions options = In(folder.path(), {kListName});
  options.output = Output::kNull;
  if (RunKweldBinary(options).status != 0) {
    throw std::runtime_error("a clean run failed");
  }
  return ReadBytes(folder / kListName);
}

RunOptions HookedAt(RunOptions options, int call, int signal) {
  options.environment.push_back("KWELD_TEST_SIGNAL_AT=" + std::to_string(call) +
                                ":" + std::to_string(signal));
  return options;
}

// The host calls of a clean run made by prepare and options: the largest k
// for which the hook's SIGKILL still comes.
int CallsOfACleanRun(const std::function<void(const TempFolder&)>& prepare,
                     const std::function<RunOptions(const TempFolder&)>& run) {
  int reached = 0;
  int beyond = kMostCalls + 1;
  while (beyond - reached > 1) {
    const int k = reached + (beyond - reached) / 2;
    TempFolder folder;
    prepare(folder);
    const RunResult result = RunKweldBinary(HookedAt(run(folder), k, SIGKILL));
    (result.signal == SIGKILL ? reached : beyond) = k;
  }
  return reached;
}

// Runs kweld as options say, stopped by SIGSTOP at host call k: act runs
// while it is stopped (if the run gets that far), then it goes on.
RunResult StoppedAndContinued(const RunOptions& options, int k,
                              const std::function<void()>& act) {
  RunOptions hooked = HookedAt(options, k, SIGSTOP);
  hooked.output = Output::kNull;
  const pid_t child = SpawnKweld(hooked);
  int status = 0;
  while (waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(status)) {
    act();
    kill(child, SIGCONT);
    return WaitKweld(child);
  }
  RunResult result;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string Shown(const std::optional<std::string>& bytes,
                  const std::string& list) {
  if (!bytes) return "missing";
  if (*bytes == list) return "the former list";
  if (*bytes == kOtherList) return "the other list";
  if (*bytes == Rewritten(list)) return "the rewritten list";
  if (*bytes == Rewritten(kOtherList)) return "the other list rewritten";
  return std::to_string(bytes->size()) + " other bytes";
}

// Finding 1 made deterministic: a user who owns the parent folder swaps the
// list's folder for a link to a folder of the user's own at a host call of
// a root run. Whatever the call, the run acts in one folder: the one it
// locked, or (stopped before the lock) the one the path names then; the
// other is untouched, and nothing of one list reaches the other folder.
TEST(SharedHostTest, AFolderSwappedMidRunIsNeverWrittenOutsideTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  const auto prepare = [](const TempFolder& folder) {
    OpenToAll(folder.path());
    fs::create_directory(folder / "base");
    fs::create_directory(folder / "base/area");
    fs::create_directory(folder / "base/mine");
    WriteBytes(folder / "base/area" / kListName, kList);
    chmod((folder / "base/area" / kListName).c_str(), 0600);
    chmod((folder / "base/area").c_str(), 0700);
    WriteBytes(folder / "base/mine" / kListName, kOtherList);
    for (const char* path : {"base", "base/mine", "base/mine/files.bbs"}) {
      Own(folder / path, kUser);
    }
  };
  const auto options = [](const TempFolder& folder) {
    RunOptions run =
        In(folder.path(), {(folder / "base/area/files.bbs").string()});
    run.output = Output::kNull;
    return run;
  };
  const int calls = CallsOfACleanRun(prepare, options);
  ASSERT_GT(calls, 10);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("stopped at call " + std::to_string(k));
    TempFolder folder;
    prepare(folder);
    const fs::path base = folder / "base";
    const RunResult run = StoppedAndContinued(options(folder), k, [&] {
      ASSERT_TRUE(AsUser(kUser, [&] {
        return rename((base / "area").c_str(), (base / "away").c_str()) == 0 &&
               symlink("mine", (base / "area").c_str()) == 0;
      }));
    });
    const fs::path root_folder =
        fs::exists(base / "away") ? base / "away" : base / "area";
    const std::optional<std::string> root_list =
        ReadBytesIfAny(root_folder / kListName);
    const std::optional<std::string> root_backup =
        ReadBytesIfAny(root_folder / kBackupName);
    const std::optional<std::string> user_list =
        ReadBytesIfAny(base / "mine" / kListName);
    const std::optional<std::string> user_backup =
        ReadBytesIfAny(base / "mine" / kBackupName);
    EXPECT_EQ(run.status, 0);
    const bool root_converted = root_list == Rewritten(kList);
    const bool user_converted = user_list == Rewritten(kOtherList);
    EXPECT_NE(root_converted, user_converted)
        << "root's list: " << Shown(root_list, kList)
        << ", the user's: " << Shown(user_list, kOtherList);
    if (root_converted) {
      EXPECT_EQ(root_backup, kList);
      EXPECT_EQ(user_list, kOtherList);
      EXPECT_FALSE(user_backup.has_value());
      EXPECT_EQ(ModeOf(root_folder / kListName), 0600u);
      struct stat info {};
      ASSERT_EQ(stat((root_folder / kListName).c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 0u);
    } else {
      EXPECT_EQ(user_backup, kOtherList);
      EXPECT_EQ(root_list, kList);
      EXPECT_FALSE(root_backup.has_value());
    }
    EXPECT_EQ(NamesIn(root_folder).size(), root_converted ? 2u : 1u);
    EXPECT_EQ(NamesIn(base / "mine").size(), user_converted ? 2u : 1u);
  }
}

// What another program does to the list while a run is stopped at one of
// its host calls.
enum class Change { kRenamedOver, kRewrittenInPlace, kAppended };

struct ChangeCase {
  const char* name;
  Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

constexpr char kAdded[] = "ADDED.ZIP   99         06-06-95  Added\r\n";

void MakeChange(Change change, const fs::path& folder) {
  const fs::path list = folder / kListName;
  switch (change) {
    case Change::kRenamedOver:
      WriteBytes(folder / "new.tmp", kOtherList);
      fs::rename(folder / "new.tmp", list);
      break;
    case Change::kRewrittenInPlace: {
      const int fd = open(list.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, kOtherList.data(), kOtherList.size()),
                static_cast<ssize_t>(kOtherList.size()));
      close(fd);
      break;
    }
    case Change::kAppended: {
      const int fd = open(list.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, kAdded, sizeof kAdded - 1),
                static_cast<ssize_t>(sizeof kAdded - 1));
      close(fd);
      break;
    }
  }
}

class ChangedListTest : public testing::TestWithParam<ChangeCase> {};

#if HAVE_RENAMEAT2 || HAVE_RENAMEX_NP
constexpr int kUnseenChanges = 0;
#else
// Without an exchange the name and the file are checked right before the
// final rename: a change at one of the last calls, between the checks and
// the rename, is not seen (the other program's bytes then stay in
// KWFILES.OLD, or its list loses the name to the new one).
constexpr int kUnseenChanges = 2;
#endif

// A list renamed over the name or rewritten in place during the run is the
// other program's: the run refuses (status 1) and leaves it intact, or it
// came before the run read the list (converted) or after the run put its
// list in place (the other program's then). Appended lines are converted,
// or stay in the backup when they come after the last look.
TEST_P(ChangedListTest, AtEveryHostCall) {
  const Change change = GetParam().change;
  const auto prepare = [](const TempFolder& folder) {
    WriteBytes(folder / kListName, kList);
  };
  const auto options = [](const TempFolder& folder) {
    RunOptions run = In(folder.path(), {kListName});
    run.output = Output::kNull;
    return run;
  };
  const int calls = CallsOfACleanRun(prepare, options);
  ASSERT_GT(calls, 10);
  const std::string appended = kList + kAdded;
  int refused = 0;
  int unseen = 0;
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("changed at call " + std::to_string(k));
    TempFolder folder;
    prepare(folder);
    const RunResult run = StoppedAndContinued(
        options(folder), k, [&] { MakeChange(change, folder.path()); });
    const std::optional<std::string> list = ReadBytesIfAny(folder / kListName);
    const std::optional<std::string> backup =
        ReadBytesIfAny(folder / kBackupName);
    const std::string shown =
        "list: " + Shown(list, kList) + ", backup: " + Shown(backup, kList);
    std::vector<std::string> names = {kListName};
    if (run.status == 1) {
      ++refused;
      EXPECT_NE(change, Change::kAppended) << shown;
      EXPECT_EQ(list, kOtherList) << shown;
    } else {
      ASSERT_EQ(run.status, 0) << shown;
      names.insert(names.begin(), kBackupName);
      if (change != Change::kAppended && list == Rewritten(kList) &&
          (backup == kList || backup == kOtherList)) {
        ++unseen;
      } else if (change == Change::kAppended) {
        EXPECT_TRUE((backup == appended && (list == Rewritten(appended) ||
                                            list == Rewritten(kList))) ||
                    (backup == kList && list == Rewritten(kList) + kAdded))
            << shown;
      } else {
        // Before the run read the list, or after it put its own in place.
        EXPECT_TRUE((backup == kOtherList && list == Rewritten(kOtherList)) ||
                    (backup == kList && list == kOtherList))
            << shown;
      }
    }
    EXPECT_EQ(NamesIn(folder.path()), names);
  }
  if (change != Change::kAppended) {
    EXPECT_GT(refused, 0);
  }
  EXPECT_LE(unseen, kUnseenChanges);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedListTest,
    testing::Values(ChangeCase{"RenamedOver", Change::kRenamedOver},
                    ChangeCase{"RewrittenInPlace", Change::kRewrittenInPlace},
                    ChangeCase{"Appended", Change::kAppended}),
    [](const testing::TestParamInfo<ChangeCase>& info) {
      return std::string(info.param.name);
    });

// A refusal shows what the run had shown and nothing after it, names its
// cause and changes nothing: with /E the old backup stays too.
TEST(SharedHostTest, ARefusalEndsAfterTheRenamingLineAndKeepsTheOldBackup) {
  const auto prepare = [](const TempFolder& folder) {
    WriteBytes(folder / kListName, kList);
    WriteBytes(folder / kBackupName, "old\r\n");
  };
  const auto options = [](const TempFolder& folder) {
    RunOptions run = In(folder.path(), {kListName, "/E"});
    run.output = Output::kNull;
    return run;
  };
  const int calls = CallsOfACleanRun(prepare, options);
  // The first call where a rename over the list is found when the run
  // checks it.
  for (int k = 1; k <= calls; ++k) {
    TempFolder at;
    prepare(at);
    RunOptions run_options = HookedAt(options(at), k, SIGSTOP);
    run_options.output = Output::kPipe;
    run_options.while_running = [&](pid_t pid, const std::string&) {
      // Only a stop is waited for: the exit stays for RunKweldBinary.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG) ==
              0 &&
          info.si_pid == pid) {
        MakeChange(Change::kRenamedOver, at.path());
        kill(pid, SIGCONT);
      }
    };
    const RunResult run = RunKweldBinary(run_options);
    if (run.status != 1) continue;
    EXPECT_EQ(
        LayoutMismatch(run.output, Then(BannerBlock(), {"Renaming FILES.BBS to "
                                                        "KWFILES.OLD."})),
        "");
    EXPECT_EQ(test::WithoutWarnings(run.errors),
              "kweld: " + (at / kListName).string() +
                  ": check the list: the list was changed by another "
                  "program during the run\n");
    EXPECT_EQ(ReadBytes(at / kListName), kOtherList);
    EXPECT_EQ(ReadBytes(at / kBackupName), "old\r\n");
    EXPECT_EQ(NamesIn(at.path()),
              (std::vector<std::string>{kBackupName, kListName}));
    return;
  }
  FAIL() << "no refusal late in the run";
}

// A sticky folder (1777) where a user converts another user's list: the
// final rename could not be made, so the run is refused before anything
// changes. The list's owner converts it.
TEST(SharedHostTest, AStickyFolderRefusesAnotherUsersListBeforeAnyChange) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  TempFolder folder;
  OpenToAll(folder.path());
  fs::create_directory(folder / "shared");
  chmod((folder / "shared").c_str(), 01777);
  WriteBytes(folder / "shared" / kListName, kList);
  chmod((folder / "shared" / kListName).c_str(), 0666);
  Own(folder / "shared" / kListName, kOtherUser);
  RunOptions options = In(folder / "shared", {kListName});
  options.binary = KweldForEveryUser();
  options.user = kUser;
  RunResult run = RunKweldBinary(options);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("Path/File access error in line"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.errors.find("the folder is sticky"), std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadBytes(folder / "shared" / kListName), kList);
  EXPECT_EQ(NamesIn(folder / "shared"), std::vector<std::string>{kListName});

  options.user = kOtherUser;
  run = RunKweldBinary(options);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(ReadBytes(folder / "shared" / kListName), Rewritten(kList));
  EXPECT_EQ(ReadBytes(folder / "shared" / kBackupName), kList);
}

// The private name a killed run gives a file: its own inode number in hex.
std::string PrivateNameOf(const fs::path& file, const char* suffix) {
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, ".kweld.%llx.%s",
                static_cast<unsigned long long>(info.st_ino), suffix);
  return name;
}

// Only what the run itself could have left is removed, and only by a run
// that goes ahead: a name of another form, another user's file, a file with
// a second name, a folder, a pipe, and everything when the run is refused,
// stay.
TEST(SharedHostTest, OnlyTheRunsOwnLeftoversGo) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  TempFolder folder;
  WriteBytes(folder / kListName, kList);
  std::vector<std::string> staying;
  const auto made = [&](const std::string& temporary, bool stays) {
    const std::string name = PrivateNameOf(folder / temporary, "0badcafe");
    fs::rename(folder / temporary, folder / name);
    if (stays) staying.push_back(name);
    return name;
  };
  WriteBytes(folder / ".kweld.conf", "a user's settings");
  staying.push_back(".kweld.conf");
  WriteBytes(folder / "theirs", "another user's");
  Own(folder / "theirs", kOtherUser);
  made("theirs", true);
  WriteBytes(folder / "linked", "two names");
  fs::create_hard_link(folder / "linked", folder / "second");
  staying.push_back("second");
  made("linked", true);
  fs::create_directory(folder / "dir");
  made("dir", true);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  made("pipe", true);
  WriteBytes(folder / "mine", "half a list");
  const std::string own = made("mine", false);

  // Refused: an old backup in the way, without /E.
  WriteBytes(folder / kBackupName, "old\r\n");
  RunOptions options = In(folder.path(), {kListName});
  EXPECT_EQ(RunKweldBinary(options).status, 1);
  EXPECT_TRUE(fs::exists(folder / own));

  options.arguments.push_back("/E");
  EXPECT_EQ(RunKweldBinary(options).status, 0);
  std::vector<std::string> expected = staying;
  expected.push_back(kBackupName);
  expected.push_back(kListName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(folder.path()), expected);
  EXPECT_EQ(ReadBytes(folder / "second"), "two names");
}

// A run killed while its new list has a private name leaves it; the next
// run removes it.
TEST(SharedHostTest, TheLeftoverOfAKilledRunGoesAtTheNextRun) {
  const auto prepare = [](const TempFolder& folder) {
    WriteBytes(folder / kListName, kList);
  };
  const auto options = [](const TempFolder& folder) {
    RunOptions run = In(folder.path(), {kListName});
    run.output = Output::kNull;
    return run;
  };
  const int calls = CallsOfACleanRun(prepare, options);
  int left = 0;
  for (int k = 1; k <= calls; ++k) {
    TempFolder folder;
    prepare(folder);
    ASSERT_EQ(RunKweldBinary(HookedAt(options(folder), k, SIGKILL)).signal,
              SIGKILL);
    bool leftover = false;
    for (const std::string& name : NamesIn(folder.path())) {
      leftover = leftover || name.starts_with(".kweld.");
    }
    if (!leftover) continue;
    ++left;
    RunOptions again = options(folder);
    again.arguments.push_back("/E");
    EXPECT_EQ(RunKweldBinary(again).status, 0) << "killed at call " << k;
    EXPECT_EQ(NamesIn(folder.path()),
              (std::vector<std::string>{kBackupName, kListName}))
        << "killed at call " << k;
  }
  EXPECT_GT(left, 0) << "no kill left a private file";
}

// Where a name is given by a link and a removal, a run killed between the
// two while naming its new list leaves the empty file under its creation
// name and its private name: the next run removes both. A file with bytes
// under two such names is no run's leftover and stays.
TEST(SharedHostTest, ANewListLeftUnderBothItsNamesGoesAtTheNextRun) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "with bytes");
    TempFolder folder;
    WriteBytes(folder / kListName, kList);
    WriteBytes(folder / ".kweld.0badcafe", empty ? "" : "half a list");
    const std::string private_name =
        PrivateNameOf(folder / ".kweld.0badcafe", "12345678");
    fs::create_hard_link(folder / ".kweld.0badcafe", folder / private_name);
    RunOptions options = In(folder.path(), {kListName});
    options.output = Output::kNull;
    EXPECT_EQ(RunKweldBinary(options).status, 0);
    std::vector<std::string> expected = {kBackupName, kListName};
    if (!empty) {
      expected.push_back(".kweld.0badcafe");
      expected.push_back(private_name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(folder.path()), expected);
  }
}

// Too few file descriptors: the run needs six; with fewer it ends with 67
// "Too many files" before anything changes, never as "Illegal command".
TEST(SharedHostTest, TooFewFileDescriptorsAreTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own "
                  "(for its checks of memory) and fails where kweld would not";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own "
                  "(for its checks of memory) and fails where kweld would not";
#endif
#endif
  int started = 0;
  for (unsigned long most = 3; most <= 8; ++most) {
    SCOPED_TRACE("at most " + std::to_string(most) + " descriptors");
    TempFolder folder;
    WriteBytes(folder / kListName, kList);
    RunOptions options = In(folder.path(), {kListName});
    options.open_files = most;
    const RunResult run = RunKweldBinary(options);
    // With the fewest, the program loader (or a sanitizer's run-time) finds
    // no descriptor for itself and kweld never starts: it would have shown
    // its banner.
    if (run.output.empty()) continue;
    ++started;
    if (run.status == 0) {
      EXPECT_GE(most, 6u);
      EXPECT_EQ(ReadBytes(folder / kListName), Rewritten(kList));
      EXPECT_EQ(ReadBytes(folder / kBackupName), kList);
      continue;
    }
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("\r\nToo many files in line"), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("Too many open files"), std::string::npos)
        << run.errors;
    EXPECT_EQ(ReadBytes(folder / kListName), kList);
    EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{kListName});
  }
  EXPECT_GE(started, 3);
}

// A disk without a free inode: the new list cannot be made, which is 61
// "Disk full"; the list stays whole and nothing is left.
TEST(SharedHostTest, NoFreeInodeIsDiskFull) {
  TmpfsMount disk("1m,nr_inodes=16");
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs: " << disk.why_not();
  WriteBytes(disk.path() / kListName, kList);
  int fillers = 0;
  for (;; ++fillers) {
    const fs::path filler = disk.path() / ("filler" + std::to_string(fillers));
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    close(fd);
  }
  const RunResult run = RunKweldBinary(In(disk.path(), {kListName}));
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("\r\nDisk full in line"), std::string::npos)
      << run.output;
  EXPECT_EQ(ReadBytes(disk.path() / kListName), kList);
  EXPECT_EQ(NamesIn(disk.path()).size(), static_cast<std::size_t>(fillers + 1));
}

}  // namespace
}  // namespace kweld::test
