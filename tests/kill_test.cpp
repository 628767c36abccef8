// Stops the kweld binary with a signal at every host call of a small
// conversion (through its test hook, so the points do not depend on timing)
// and at random moments of a long one. Whatever the moment, the list's name
// holds its former bytes or the whole rewritten list, nothing half-done is
// left under another name but one private file, and the next run with /E
// ends with the right list. Each runs in a folder of the temporary folder's
// file system, where the backup is a second name of the list, and on an
// exFAT image mounted through FUSE, which makes no hard links: there the
// backup is a copy, and the list's name is never free.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/run_support.h"
#include "tests/support/fuse_image.h"
#include "tests/support/random.h"

namespace kweld::test {
namespace {

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";
constexpr char kPrivatePrefix[] = ".kweld.";
constexpr char kOldBackup[] = "an old backup\r\n";
// More host calls than a small conversion makes.
constexpr int kMostCalls = 4000;

struct Scenario {
  const char* name;
  std::vector<std::string> arguments;
  bool old_backup;  // a KWFILES.OLD of an earlier run lies beside the list
};

const Scenario kScenarios[] = {
    {"a first run", {kListName}, false},
    {"over an old backup with /E", {kListName, "/E"}, true},
};

// The list as kweld rewrites it, from a clean run of the binary.
std::string Rewritten(const std::string& list) {
  static std::map<std::string, std::string> known;
  if (const auto found = known.find(list); found != known.end()) {
    return found->second;
  }
  TempFolder folder;
  WriteBytes(folder / kListName, list);
  RunOptions options = In(folder.path(), {kListName});
  options.output = Output::kNull;
  const RunResult run = RunKweldBinary(options);
  if (run.status != 0) throw std::runtime_error("a clean run failed");
  return known[list] = ReadBytes(folder / kListName);
}

// Where a test's runs go: each into a fresh folder of the temporary
// folder's file system, or of an exFAT image mounted for the test.
class Place {
 public:
  explicit Place(bool exfat)
      : image_(exfat ? std::make_unique<FuseImage>(FuseImage::Kind::kExfat, 64)
                     : nullptr) {}

  // Empty when the place can be had, else why not.
  std::string WhyNot() const {
    return image_ && !image_->ok() ? image_->why_not() : "";
  }
  TempFolder NewFolder() const {
    return image_ ? TempFolder::Under(image_->path()) : TempFolder();
  }

 private:
  std::unique_ptr<FuseImage> image_;
};

// The test's parameter: whether it runs on exFAT.
class KillTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    place_ = std::make_unique<Place>(GetParam());
    if (const std::string why = place_->WhyNot(); !why.empty()) {
      GTEST_SKIP() << "exFAT through FUSE: " << why;
    }
  }
  TempFolder NewFolder() const { return place_->NewFolder(); }

  std::unique_ptr<Place> place_;
};

std::string PlaceName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "OnExfat" : "OnTheTemporaryFolder";
}

// A folder holding the list, and the old backup when the scenario has one.
void Prepare(const TempFolder& folder, const Scenario& scenario,
             const std::string& list) {
  WriteBytes(folder / kListName, list);
  if (scenario.old_backup) WriteBytes(folder / kBackupName, kOldBackup);
}

RunOptions StoppedAt(const TempFolder& folder, const Scenario& scenario,
                     int call, int signal) {
  RunOptions options = In(folder.path(), scenario.arguments);
  options.output = Output::kNull;
  options.environment.push_back("KWELD_TEST_SIGNAL_AT=" + std::to_string(call) +
                                ":" + std::to_string(signal));
  return options;
}

std::string Describe(const std::optional<std::string>& bytes,
                     const std::string& list) {
  if (!bytes) return "missing";
  if (*bytes == list) return "the former bytes";
  if (*bytes == Rewritten(list)) return "the rewritten list";
  if (*bytes == kOldBackup) return "the old backup";
  return std::to_string(bytes->size()) + " other bytes";
}

// What is wrong with the folder of a run stopped for good (SIGKILL); empty
// when nothing is. The list holds its former bytes or the rewritten list;
// KWFILES.OLD, if there, the former bytes or the old backup; at most one
// private file is left beside them (two where the backup is a copy, made
// under a private name of its own beside the new list's), which may have two
// private names for a moment where a name is given by a link and a removal.
std::string CheckAfterKill(const TempFolder& folder, const Scenario& scenario,
                           const std::string& list, bool without_links) {
  std::ostringstream wrong;
  const std::optional<std::string> now = ReadBytesIfAny(folder / kListName);
  const std::optional<std::string> backup =
      ReadBytesIfAny(folder / kBackupName);
  if (now != list && now != Rewritten(list)) {
    wrong << "list holds " << Describe(now, list) << "; ";
  }
  if (backup && *backup != list &&
      !(scenario.old_backup && *backup == kOldBackup)) {
    wrong << "KWFILES.OLD holds " << Describe(backup, list) << "; ";
  }
  if (now == Rewritten(list) && backup != list) {
    wrong << "rewritten, but KWFILES.OLD holds " << Describe(backup, list)
          << "; ";
  }
  std::set<ino_t> private_files;
  for (const std::string& name : NamesIn(folder.path())) {
    if (name.starts_with(kPrivatePrefix)) {
      struct stat info {};
      if (lstat((folder / name).c_str(), &info) == 0) {
        private_files.insert(info.st_ino);
      }
    } else if (name != kListName && name != kBackupName) {
      wrong << "left " << name << "; ";
    }
  }
  const std::size_t most = without_links ? 2 : 1;
  if (private_files.size() > most) {
    wrong << "left " << private_files.size() << " private files";
  }
  return wrong.str();
}

// What is wrong with the folder of a run that a signal it could catch ended
// (before its final rename: the list untouched, only an old backup that /E
// has not deleted yet beside it) or that completed (after it).
std::string CheckAfterCaught(const TempFolder& folder, const Scenario& scenario,
                             const std::string& list, const RunResult& run,
                             int signal) {
  std::ostringstream wrong;
  const std::optional<std::string> now = ReadBytesIfAny(folder / kListName);
  const std::optional<std::string> backup =
      ReadBytesIfAny(folder / kBackupName);
  std::vector<std::string> allowed = {kListName};
  if (run.signal == signal) {
    if (now != list) wrong << "list holds " << Describe(now, list) << "; ";
    if (backup && !(scenario.old_backup && *backup == kOldBackup)) {
      wrong << "KWFILES.OLD holds " << Describe(backup, list) << "; ";
    }
  } else if (run.signal == 0 && run.status == 0) {
    if (now != Rewritten(list)) {
      wrong << "done, but the list holds " << Describe(now, list) << "; ";
    }
    if (backup != list) {
      wrong << "done, but KWFILES.OLD holds " << Describe(backup, list) << "; ";
    }
  } else {
    wrong << "ended with status " << run.status << ", signal " << run.signal
          << "; ";
  }
  for (const std::string& name : NamesIn(folder.path())) {
    if (name != kListName && name != kBackupName) wrong << "left " << name;
  }
  return wrong.str();
}

// After any stop: `kweld LIST /E` converts what the list holds, backs that up
// and leaves nothing else.
std::string CheckFollowingRun(const TempFolder& folder) {
  const std::string before = ReadBytes(folder / kListName);
  RunOptions options = In(folder.path(), {kListName, "/E"});
  options.output = Output::kNull;
  const RunResult run = RunKweldBinary(options);
  std::ostringstream wrong;
  if (run.status != 0) wrong << "the run with /E ended with " << run.status;
  if (ReadBytesIfAny(folder / kListName) != Rewritten(before)) {
    wrong << "the run with /E left a wrong list; ";
  }
  if (ReadBytesIfAny(folder / kBackupName) != before) {
    wrong << "the run with /E left a wrong KWFILES.OLD; ";
  }
  const std::vector<std::string> expected = {kListName, kBackupName};
  if (NamesIn(folder.path()) != expected) wrong << "names other than the two";
  return wrong.str();
}

// The number of host calls a clean run of scenario makes: the largest k for
// which the hook's SIGKILL still comes.
int CallsOfACleanRun(const Place& place, const Scenario& scenario,
                     const std::string& list) {
  int reached = 0;              // stopped at this call
  int beyond = kMostCalls + 1;  // never stopped here
  while (beyond - reached > 1) {
    const int k = reached + (beyond - reached) / 2;
    const TempFolder folder = place.NewFolder();
    Prepare(folder, scenario, list);
    const RunResult run =
        RunKweldBinary(StoppedAt(folder, scenario, k, SIGKILL));
    (run.signal == SIGKILL ? reached : beyond) = k;
  }
  return reached;
}

// A list of a few blocks, so that reads and writes come in several calls.
std::string SmallConversion() { return SmallList() + MakeList(1500); }

// A list whose conversion lasts long enough to be stopped in its midst.
std::string LongConversion() { return MakeList(4 << 20); }

// How long a clean run of scenario takes, from the start of the process to
// its end; it also makes the rewritten list known.
std::chrono::nanoseconds TimeOfACleanRun(const Place& place,
                                         const Scenario& scenario,
                                         const std::string& list) {
  const TempFolder folder = place.NewFolder();
  Prepare(folder, scenario, list);
  const auto start = std::chrono::steady_clock::now();
  RunOptions options = In(folder.path(), scenario.arguments);
  options.output = Output::kNull;
  if (RunKweldBinary(options).status != 0) {
    throw std::runtime_error("a clean run failed");
  }
  const std::chrono::nanoseconds clean =
      std::chrono::steady_clock::now() - start;
  Rewritten(list);
  return clean;
}

// The moments at which the runs of a test over a long conversion are
// stopped, as fractions of a clean run: spread over the whole run and a
// little past its end, each at a random point of its own slice. A fixed
// seed, so every run of the test stops kweld at the same fractions.
std::vector<double> StopMoments(std::uint32_t seed) {
  constexpr int kRuns = 20;
  Random random(seed);
  std::vector<double> moments;
  for (int run = 0; run < kRuns; ++run) {
    moments.push_back((run + random.Fraction()) / kRuns * 1.25);
  }
  return moments;
}

TEST_P(KillTest, SigkillAtEveryHostCallLosesNothing) {
  const std::string list = SmallConversion();
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    const int calls = CallsOfACleanRun(*place_, scenario, list);
    ASSERT_GT(calls, 10);
    int rewritten = 0;
    int private_left = 0;
    for (int k = 1; k <= calls; ++k) {
      const TempFolder folder = NewFolder();
      Prepare(folder, scenario, list);
      const RunResult run =
          RunKweldBinary(StoppedAt(folder, scenario, k, SIGKILL));
      ASSERT_EQ(run.signal, SIGKILL) << "call " << k;
      EXPECT_EQ(CheckAfterKill(folder, scenario, list, GetParam()), "")
          << "call " << k;
      rewritten += ReadBytes(folder / kListName) == Rewritten(list);
      for (const std::string& name : NamesIn(folder.path())) {
        private_left += name.starts_with(kPrivatePrefix);
      }
      EXPECT_EQ(CheckFollowingRun(folder), "") << "call " << k;
    }
    std::printf(
        "kill test, %s%s: SIGKILL at each of %d host calls; %d left the "
        "list rewritten, %d a private file\n",
        scenario.name, GetParam() ? " on exFAT" : "", calls, rewritten,
        private_left);
  }
}

class CaughtSignalTest : public testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNoSignalsBesideThreads(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    place_ = std::make_unique<Place>(std::get<1>(GetParam()));
    if (const std::string why = place_->WhyNot(); !why.empty()) {
      GTEST_SKIP() << "exFAT through FUSE: " << why;
    }
  }
  TempFolder NewFolder() const { return place_->NewFolder(); }

  std::unique_ptr<Place> place_;
};

TEST_P(CaughtSignalTest, AtEveryHostCallUndoesTheRunOrCompletesIt) {
  const int signal = std::get<0>(GetParam());
  const std::string list = SmallConversion();
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    const int calls = CallsOfACleanRun(*place_, scenario, list);
    int undone = 0;
    for (int k = 1; k <= calls; ++k) {
      const TempFolder folder = NewFolder();
      Prepare(folder, scenario, list);
      const RunResult run =
          RunKweldBinary(StoppedAt(folder, scenario, k, signal));
      EXPECT_EQ(CheckAfterCaught(folder, scenario, list, run, signal), "")
          << "call " << k;
      undone += run.signal == signal;
      EXPECT_EQ(CheckFollowingRun(folder), "") << "call " << k;
    }
    EXPECT_GT(undone, calls / 2) << "the signal was hardly ever acted on";
    std::printf(
        "kill test, %s: signal %d at each of %d host calls; %d runs "
        "undone and ended by it, the rest completed\n",
        scenario.name, signal, calls, undone);
  }
}

// A signal sent by another process, as a user or a shutdown sends it, comes
// at any moment of the conversion, while the list's reads and writes run on
// threads of their own: the main thread takes it, the run is undone and ends
// by it, or it completes; a run that hangs is stopped by the time limit and
// reported.
TEST_P(CaughtSignalTest, AtRandomMomentsOfALongConversionUndoesOrCompletes) {
  const int signal = std::get<0>(GetParam());
  const std::string list = LongConversion();
  const Scenario& scenario = kScenarios[0];
  const std::chrono::nanoseconds clean =
      TimeOfACleanRun(*place_, scenario, list);
  int undone = 0;
  for (const double at : StopMoments(0x5349474E)) {
    const TempFolder folder = NewFolder();
    Prepare(folder, scenario, list);
    RunOptions options = In(folder.path(), scenario.arguments);
    options.output = Output::kNull;
    const auto moment =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::nanoseconds>(clean * at);
    bool sent = false;
    options.while_running = [&](pid_t child, const std::string&) {
      if (sent || std::chrono::steady_clock::now() < moment) return;
      kill(child, signal);
      sent = true;
    };
    const RunResult run = RunKweldBinary(options);
    EXPECT_EQ(CheckAfterCaught(folder, scenario, list, run, signal), "")
        << "signal " << signal << " at " << at << " of a clean run";
    undone += run.signal == signal;
    EXPECT_EQ(CheckFollowingRun(folder), "")
        << "signal " << signal << " at " << at << " of a clean run";
  }
  std::printf(
      "kill test%s: signal %d at random moments of a %.0f ms conversion; %d "
      "runs undone and ended by it, the rest completed\n",
      std::get<1>(GetParam()) ? " on exFAT" : "", signal,
      std::chrono::duration<double, std::milli>(clean).count(), undone);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CaughtSignalTest,
    testing::Combine(testing::Values(SIGTERM, SIGHUP), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
      return std::string(std::get<0>(info.param) == SIGTERM ? "Sigterm"
                                                            : "Sighup") +
             (std::get<1>(info.param) ? "OnExfat" : "OnTheTemporaryFolder");
    });

TEST_P(KillTest, SigkillAtRandomMomentsOfALongConversion) {
  const std::string list = LongConversion();
  const Scenario& scenario = kScenarios[0];
  // The kills are spread over the length of a clean conversion.
  const std::chrono::nanoseconds clean =
      TimeOfACleanRun(*place_, scenario, list);
  const std::vector<double> moments = StopMoments(0x4B494C4C);
  int untouched = 0;
  int rewritten = 0;
  for (const double at : moments) {
    const TempFolder folder = NewFolder();
    Prepare(folder, scenario, list);
    RunOptions options = In(folder.path(), scenario.arguments);
    options.output = Output::kNull;
    const pid_t child = SpawnKweld(options);
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clean * at));
    kill(child, SIGKILL);
    WaitKweld(child);

    EXPECT_EQ(CheckAfterKill(folder, scenario, list, GetParam()), "")
        << "killed at " << at << " of a clean run";
    const std::string now = ReadBytes(folder / kListName);
    untouched += now == list;
    rewritten += now == Rewritten(list);
    EXPECT_EQ(CheckFollowingRun(folder), "")
        << "killed at " << at << " of a clean run";
  }
  std::printf(
      "kill test%s: %zu SIGKILLs over a %.0f ms conversion; the list held "
      "its former bytes after %d, the rewritten list after %d\n",
      GetParam() ? " on exFAT" : "", moments.size(),
      std::chrono::duration<double, std::milli>(clean).count(), untouched,
      rewritten);
}

INSTANTIATE_TEST_SUITE_P(Places, KillTest, testing::Bool(), PlaceName);

}  // namespace
}  // namespace kweld::test
