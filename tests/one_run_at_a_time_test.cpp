// Other processes at work on the same list: a second run at the same time,
// a program holding the list locked, a BBS appending upload lines.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/run_support.h"

namespace kweld::test {
namespace {

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";

std::string RewrittenBy(const fs::path& folder, const std::string& list) {
  TempFolder scratch;
  WriteBytes(scratch / kListName, list);
  RunOptions options = In(scratch.path(), {kListName});
  options.output = Output::kNull;
  if (RunKweldBinary(options).status != 0) {
    throw std::runtime_error("a clean run failed in " + folder.string());
  }
  return ReadBytes(scratch / kListName);
}

class PairsOfRunsTest : public testing::TestWithParam<bool> {};

// Both runs of a pair start at once on a fresh copy of the list. One may be
// refused because the other holds the lock; afterwards the list and
// KWFILES.OLD are each whole: the former bytes, the rewritten list, or (with
// /E, when the second run came after the first) the rewritten list backed up
// and rewritten once more.
TEST_P(PairsOfRunsTest, LeaveTheListAndTheBackupWhole) {
  const bool remove_switch = GetParam();
  const std::string list = MakeList(1 << 20);
  const std::string once = RewrittenBy("once", list);
  const std::string twice = RewrittenBy("twice", once);
  std::vector<std::string> arguments = {kListName};
  if (remove_switch) arguments.push_back("/E");

  constexpr int kPairs = 200;
  constexpr int kAtOnce = 8;  // pairs started together, each in its folder
  int overlapped = 0;         // one run of the pair refused by the lock
  int both_converted = 0;
  for (int first = 0; first < kPairs; first += kAtOnce) {
    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<pid_t> runs;
    for (int pair = 0; pair < kAtOnce; ++pair) {
      folders.push_back(std::make_unique<TempFolder>());
      WriteBytes(*folders.back() / kListName, list);
    }
    for (int pair = 0; pair < kAtOnce; ++pair) {
      RunOptions options = In(folders[pair]->path(), arguments);
      options.output = Output::kNull;
      runs.push_back(SpawnKweld(options));
      // Some pairs meet, in others the second run comes after the first.
      options.start_after = std::chrono::milliseconds(pair % 4 * 10);
      runs.push_back(SpawnKweld(options));
    }
    for (int pair = 0; pair < kAtOnce; ++pair) {
      SCOPED_TRACE(testing::Message() << "pair " << first + pair);
      const fs::path& folder = folders[pair]->path();
      const RunResult a = WaitKweld(runs[2 * pair]);
      const RunResult b = WaitKweld(runs[2 * pair + 1]);
      for (const RunResult& run : {a, b}) {
        EXPECT_EQ(run.signal, 0);
        EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 255)
            << run.status;
      }
      EXPECT_TRUE(a.status == 0 || b.status == 0) << "neither run converted";
      overlapped += a.status == 255 || b.status == 255;
      both_converted += a.status == 0 && b.status == 0;

      const std::optional<std::string> now = ReadBytesIfAny(folder / kListName);
      const std::optional<std::string> backup =
          ReadBytesIfAny(folder / kBackupName);
      if (backup == list) {
        EXPECT_TRUE(now == once) << "the list is not the rewritten list";
      } else {
        EXPECT_TRUE(remove_switch && backup == once && now == twice)
            << "KWFILES.OLD is not whole, or the list does not match it";
      }
      const std::vector<std::string> names = {kListName, kBackupName};
      EXPECT_EQ(NamesIn(folder), names);
    }
  }
  std::printf(
      "%d pairs of runs%s: one refused by the lock in %d, both "
      "converted in %d\n",
      kPairs, remove_switch ? " with /E" : "", overlapped, both_converted);
  EXPECT_GT(overlapped, 0) << "no two runs ever met";
}

INSTANTIATE_TEST_SUITE_P(Switch, PairsOfRunsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithE" : "WithoutE";
                         });

struct HeldLock {
  const char* name;
  bool on_folder;   // else on the list file
  bool old_backup;  // with /E over an old backup, which must stay
};

void PrintTo(const HeldLock& c, std::ostream* out) { *out << c.name; }

class HeldLockTest : public testing::TestWithParam<HeldLock> {};

TEST_P(HeldLockTest, RefusesAtOnceAndChangesNothing) {
  const HeldLock& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / kListName, SmallList());
  std::vector<std::string> arguments = {kListName};
  if (c.old_backup) {
    WriteBytes(folder / kBackupName, "an old backup\r\n");
    arguments.push_back("/E");
  }
  const fs::path locked = c.on_folder ? folder.path() : folder / kListName;
  const int fd = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

  const RunResult run = RunKweldBinary(In(folder.path(), arguments));
  close(fd);

  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(LayoutMismatch(run.output,
                           Then(BannerBlock(),
                                {"",
                                 "Path/File access error in line No line "
                                 "number in module KWELD    at address *"})),
            "");
  EXPECT_EQ(ReadBytes(folder / kListName), SmallList());
  EXPECT_EQ(ReadBytesIfAny(folder / kBackupName),
            c.old_backup ? std::optional<std::string>("an old backup\r\n")
                         : std::nullopt);
  EXPECT_EQ(NamesIn(folder.path()).size(), c.old_backup ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldLockTest,
                         testing::Values(HeldLock{"ListLocked", false, false},
                                         HeldLock{"FolderLocked", true, false},
                                         HeldLock{"ListLockedOverAnOldBackup",
                                                  false, true}),
                         [](const testing::TestParamInfo<HeldLock>& info) {
                           return std::string(info.param.name);
                         });

// An upload line as a BBS adds it, numbered n.
std::string UploadLine(std::size_t n) {
  char line[96];
  std::snprintf(line, sizeof line,
                "UPLOAD%02zu.ZIP   %6zu  12-24-26  Uploaded while the list "
                "was rewritten\r\n",
                n % 100, 1000 + n);
  return line;
}

// Adds line to the list by name, in one write, as a BBS does; returns the
// inode number of the file it went to (0 when it could not be written).
ino_t AppendByName(const fs::path& list, const std::string& line) {
  const int fd = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return 0;
  struct stat info {};
  const bool written = write(fd, line.data(), line.size()) ==
                           static_cast<ssize_t>(line.size()) &&
                       fstat(fd, &info) == 0;
  EXPECT_TRUE(written);
  close(fd);
  return written ? info.st_ino : 0;
}

// The bytes process pid has read so far, where the system tells (Linux's
// /proc/PID/io); nullopt elsewhere.
std::optional<std::uint64_t> BytesReadBy(pid_t pid) {
  std::FILE* const io =
      std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return std::nullopt;
  std::optional<std::uint64_t> read;
  unsigned long long count = 0;
  if (std::fscanf(io, "rchar: %llu", &count) == 1) read = count;
  std::fclose(io);
  return read;
}

// After a run to which lines were added: KWFILES.OLD holds the list with all
// of them, and the list is that whole list rewritten, followed by late: a
// line added after the run had put the new list in place, which went to it.
void ExpectAddedLinesKept(const fs::path& folder, const std::string& list,
                          const std::vector<std::string>& added,
                          const std::string& late = {}) {
  std::string whole = list;
  for (const std::string& line : added) whole += line;
  EXPECT_TRUE(ReadBytes(folder / kBackupName) == whole)
      << "KWFILES.OLD lacks added lines";
  EXPECT_TRUE(ReadBytes(folder / kListName) ==
              RewrittenBy("whole", whole) + late)
      << "the list is not the whole list rewritten";
}

// The run is stopped at its k-th host call, while it reads the list, and a
// BBS adds upload lines; the run then goes on. Where it stops does not
// depend on timing: a 4 MiB list is read in 64 blocks, two host calls each,
// after about 30 calls of start-up.
class StoppedRunAppenderTest : public testing::TestWithParam<int> {};

TEST_P(StoppedRunAppenderTest, LinesAddedMidRunAreConverted) {
  const std::string list = MakeList(4 << 20);
  TempFolder folder;
  WriteBytes(folder / kListName, list);
  RunOptions options = In(folder.path(), {kListName});
  options.output = Output::kNull;
  options.environment.push_back(
      "KWELD_TEST_SIGNAL_AT=" + std::to_string(GetParam()) + ":" +
      std::to_string(SIGSTOP));
  const pid_t child = SpawnKweld(options);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, child, &info, WSTOPPED | WEXITED | WNOWAIT), 0);
  ASSERT_EQ(info.si_code, CLD_STOPPED) << "the run ended before its stop";
  ASSERT_TRUE(ReadBytes(folder / kListName) == list)
      << "the list changed before the run's end";

  std::vector<std::string> added;
  for (std::size_t n = 0; n < 20; ++n) {
    added.push_back(UploadLine(n));
    AppendByName(folder / kListName, added.back());
  }
  ASSERT_EQ(kill(child, SIGCONT), 0);
  const RunResult run = WaitKweld(child);

  ASSERT_EQ(run.status, 0);
  ExpectAddedLinesKept(folder.path(), list, added);
}

INSTANTIATE_TEST_SUITE_P(AtCall, StoppedRunAppenderTest,
                         testing::Values(40, 80, 120));

// A BBS adds upload lines by name, each in one write, while kweld runs at
// full speed; every line added during the first half of the run (before it
// has read half the list, where the system tells, and within half its clean
// time) is in the rewritten list, and KWFILES.OLD holds the list with all
// of them.
TEST(AppenderTest, LinesAddedDuringTheRunAreConverted) {
  // Large enough that half a run is many appends long, even on a fast disk
  // where forking the run takes a good part of it.
  const std::string list = MakeList(16 << 20);
  // The shortest of three clean runs: on a busy machine one run can take
  // far longer than the next, and a line added after the final rename goes
  // to KWFILES.OLD only.
  std::chrono::nanoseconds clean = std::chrono::nanoseconds::max();
  for (int i = 0; i < 3; ++i) {
    TempFolder folder;
    WriteBytes(folder / kListName, list);
    RunOptions options = In(folder.path(), {kListName});
    options.output = Output::kNull;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunKweldBinary(options).status, 0);
    clean = std::min<std::chrono::nanoseconds>(
        clean, std::chrono::steady_clock::now() - start);
  }

  TempFolder folder;
  WriteBytes(folder / kListName, list);
  struct stat listed {};
  ASSERT_EQ(stat((folder / kListName).c_str(), &listed), 0);
  RunOptions options = In(folder.path(), {kListName});
  options.output = Output::kNull;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = SpawnKweld(options);
  std::vector<std::string> added;
  // A line that went to the new list: on a busy machine the run may put it
  // in place sooner than half its clean time.
  std::string late;
  // Still running, and short of half the list where what it has read is
  // known: on a busy machine a run can go twice as fast as the fastest
  // clean one, and a line added after its last read goes to KWFILES.OLD
  // only.
  const auto in_first_half = [child, half = list.size() / 2] {
    siginfo_t info{};
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      return false;
    }
    const std::optional<std::uint64_t> read = BytesReadBy(child);
    return !read || *read < half;
  };
  // The first line goes in at once: the run has at most just begun.
  do {
    added.push_back(UploadLine(added.size()));
    if (AppendByName(folder / kListName, added.back()) != listed.st_ino) {
      late = added.back();
      added.pop_back();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  } while (std::chrono::steady_clock::now() - start < clean / 2 &&
           in_first_half());
  const RunResult run = WaitKweld(child);

  ASSERT_EQ(run.status, 0);
  ExpectAddedLinesKept(folder.path(), list, added, late);
  std::printf(
      "appender: %zu lines added during the first half of a %.0f ms "
      "run\n",
      added.size(), std::chrono::duration<double, std::milli>(clean).count());
}

}  // namespace
}  // namespace kweld::test
