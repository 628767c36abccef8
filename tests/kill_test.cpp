// Kills the kweld binary with SIGKILL at spread-out points of a long
// conversion and checks that no byte of the list is ever lost: afterwards
// either the list still holds its former bytes, or KWFILES.OLD holds them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "tests/run_support.h"

namespace kweld {
namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";

// splitmix64 with a fixed seed, so every run of the test kills at the same
// fractions of the conversion.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A fraction in [0, 1).
  double Fraction() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

// A list of a few MB: headers, entry lines with sizes in several forms,
// continuation lines and empty lines.
std::string MakeList(std::size_t bytes) {
  static const char* const kSizes[] = {"   123456", "1,234,567", "12345    ",
                                       "  1 234  ", "     1.5M", "         "};
  std::string list;
  std::ostringstream line;
  for (int n = 0; list.size() < bytes; ++n) {
    if (n % 50 == 0) {
      list += "\xC9\xCD\xCD\xCD\xCD\xBB\r\n\xBA Area \xBA\r\n\r\n";
    }
    char entry[128];
    std::snprintf(entry, sizeof entry,
                  "F%07d.ZIP%s12-22-26    A file of the area, number %d, with "
                  "a longer description\r\n",
                  n, kSizes[n % 6], n);
    list += entry;
    if (n % 7 == 0) list += "                                 more\r\n";
  }
  return list;
}

// Starts kweld on the list in folder, its console output discarded.
pid_t StartKweld(const fs::path& folder) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(KWELD_BINARY, KWELD_BINARY, kListName, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(KillTest, EveryFormerByteSurvivesSigkill) {
  const std::string list = MakeList(4 << 20);

  // One clean run gives the length of a conversion, over which the kills
  // are spread.
  std::chrono::nanoseconds clean{};
  {
    test::TempFolder folder;
    test::WriteBytes(folder.path() / kListName, list);
    const auto start = std::chrono::steady_clock::now();
    const int status = Wait(StartKweld(folder.path()));
    clean = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  constexpr int kRuns = 40;
  Random random(0x4B494C4C);
  int list_intact = 0;
  int backup_whole = 0;
  for (int run = 0; run < kRuns; ++run) {
    test::TempFolder folder;
    test::WriteBytes(folder.path() / kListName, list);
    // Spread over the whole run, a little past its end, each kill at a
    // random point of its own slice.
    const double at = (run + random.Fraction()) / kRuns * 1.1;
    const pid_t child = StartKweld(folder.path());
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clean * at));
    kill(child, SIGKILL);
    Wait(child);

    const std::optional<std::string> now =
        test::ReadBytesIfAny(folder.path() / kListName);
    const std::optional<std::string> backup =
        test::ReadBytesIfAny(folder.path() / kBackupName);
    const bool intact = now.has_value() && *now == list;
    const bool saved = backup.has_value() && *backup == list;
    EXPECT_TRUE(intact || saved)
        << "run " << run << " killed at " << at << " of a clean run: list "
        << (now ? std::to_string(now->size()) + " bytes" : "missing")
        << ", backup "
        << (backup ? std::to_string(backup->size()) + " bytes" : "missing");
    list_intact += intact;
    backup_whole += saved;
  }
  std::printf(
      "kill test: %d runs over a %.0f ms conversion; list intact after %d, "
      "backup whole after %d\n",
      kRuns, std::chrono::duration<double, std::milli>(clean).count(),
      list_intact, backup_whole);
}

}  // namespace
}  // namespace kweld
