// What kweld takes from its surroundings: the NO87 echo at start, the
// interrupt key ignored during a run, the list's access kept, the locale's
// thousands separator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

struct No87Case {
  const char* name;
  std::vector<std::string> environment;
  std::string echo;  // what comes before the banner
};

void PrintTo(const No87Case& c, std::ostream* out) { *out << c.name; }

class No87Test : public testing::TestWithParam<No87Case> {};

TEST_P(No87Test, EchoesANonBlankValue) {
  TempFolder folder;
  RunOptions options = In(folder.path(), {"--version"});
  options.environment.insert(options.environment.end(),
                             GetParam().environment.begin(),
                             GetParam().environment.end());

  const RunResult run = RunKweldBinary(options);

  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.output.starts_with(GetParam().echo + "KWELD version " +
                                     KWELD_VERSION " "))
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Values, No87Test,
    testing::Values(
        No87Case{"Unset", {}, ""},
        No87Case{
            "Value", {"NO87=Coprocessor not used"}, "Coprocessor not used\r\n"},
        No87Case{"LeadingBlanksDropped", {"NO87=   x y "}, "x y \r\n"},
        No87Case{"Empty", {"NO87="}, ""},
        No87Case{"BlanksOnly", {"NO87=    "}, ""},
        No87Case{"OtherNameIgnored", {"NO877=x", "XNO87=y"}, ""}),
    [](const testing::TestParamInfo<No87Case>& info) {
      return std::string(info.param.name);
    });

// A list long enough that the run takes a while.
std::string LongList() {
  std::string line =
      "SOMEFILE.ZIP   123456  01-01-95  A description long enough to get a "
      "break mark set\r\n";
  std::string list;
  list.reserve(line.size() * 200000);
  for (int i = 0; i < 200000; ++i) list += line;
  return list;
}

TEST(InterruptKeyTest, DoesNotStopARun) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", LongList());
  int sent_while_running = 0;

  RunOptions options = In(folder.path(), {"files.bbs"});
  options.while_running = [&](pid_t child, const std::string& output) {
    // Once the conversion has begun; the child has not ended yet when
    // waitpid finds nothing to collect.
    if (output.find("Renaming") == std::string::npos) return;
    if (output.find("DONE!") != std::string::npos) return;
    siginfo_t info{};
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0) {
      if (kill(child, SIGINT) == 0) ++sent_while_running;
    }
  };

  const RunResult run = RunKweldBinary(options);

  EXPECT_GE(sent_while_running, 3) << "the run ended too soon to be tested";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Thank You for using KWELD!\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), LongList());
}

TEST(ListAccessTest, RewrittenListKeepsModeOwnerAndGroup) {
  TempFolder folder;
  const fs::path list = folder / "files.bbs";
  WriteBytes(list, SmallList());
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(list.c_str(), 1234, 5678), 0);
  }

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ModeOf(list), 0640u);
  EXPECT_EQ(ModeOf(folder / "KWFILES.OLD"), 0640u);
  if (root) {
    struct stat status {};
    ASSERT_EQ(stat(list.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
  }
}

TEST(ListAccessTest, ReadOnlyListIsRewrittenAndStaysReadOnly) {
  TempFolder folder;
  const fs::path list = folder / "files.bbs";
  WriteBytes(list, SmallList());
  ASSERT_EQ(chmod(list.c_str(), 0444), 0);

  const RunResult run = RunKweldBinary(In(folder.path(), {"files.bbs"}));

  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(list), SmallListRewritten());
  EXPECT_EQ(ModeOf(list), 0444u);
}

// Standard output or error appended to the list itself (kweld LIST >>LIST,
// a log meant elsewhere) would put kweld's own text into the list it reads,
// and a diff would read on through what it writes: kweld refuses, writes
// nothing where it would reach the list, and leaves the list as it was.
TEST(StreamsOnTheListTest, RefusedWithTheListUntouched) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // before the list's name
    Output output;
    bool errors_appended;
    int status;
    std::string said;  // on the stream that is not the list, if any
  };
  const std::string cause = "kweld: files.bbs: refused: ";
  const Case cases[] = {
      {"a run, >>LIST",
       {},
       Output::kAppend,
       false,
       1,
       cause + "standard output would write into the list itself\n"},
      {"a run, 2>>LIST",
       {},
       Output::kPipe,
       true,
       1,
       cause + "standard error would write into the list itself\n"},
      {"a run, >>LIST 2>&1", {}, Output::kAppend, true, 1, ""},
      {"--check, >>LIST",
       {"--check"},
       Output::kAppend,
       false,
       255,
       cause + "standard output would write into the list itself\n"},
      {"--diff, >>LIST",
       {"--diff"},
       Output::kAppend,
       false,
       255,
       cause + "standard output would write into the list itself\n"},
      {"--diff, 2>>LIST",
       {"--diff"},
       Output::kPipe,
       true,
       255,
       cause + "standard error would write into the list itself\n"},
      {"--diff of two lists, the second on >>LIST",
       {"--diff", "other.bbs"},
       Output::kAppend,
       false,
       255,
       cause + "standard output would write into the list itself\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteBytes(folder / "files.bbs", SmallList());
    WriteBytes(folder / "other.bbs", SmallList());
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("files.bbs");
    RunOptions options = In(folder.path(), arguments);
    options.output = c.output;
    options.append_to = folder / "files.bbs";
    options.errors_appended = c.errors_appended;
    options.errors_kept = true;

    const RunResult run = RunKweldBinary(options);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(ReadBytes(folder / "files.bbs"), SmallList());
    EXPECT_EQ(ReadBytes(folder / "other.bbs"), SmallList());
    EXPECT_FALSE(fs::exists(folder / "KWFILES.OLD"));
    EXPECT_EQ(c.errors_appended ? run.output : run.errors, c.said);
  }
}

// The locale is compiled into a folder of the test's own, so the test needs
// the locale sources but no locale installed on the machine.
TEST(LocaleTest, ThousandsSeparatorFollowsTheNumericLocale) {
  TempFolder locales;
  const std::string compile = "localedef -i de_DE -f UTF-8 '" +
                              (locales / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) {
    GTEST_SKIP() << "localedef cannot compile de_DE.UTF-8 here";
  }
  TempFolder folder;
  WriteBytes(folder / "files.bbs",
             "SAMPLE.ZIP  1234567    01-01-95  Short\r\n");
  RunOptions options = In(folder.path(), {"files.bbs"});
  options.environment.push_back("LOCPATH=" + locales.path().string());
  options.environment.push_back("LC_NUMERIC=de_DE.UTF-8");
  // The C library keeps the folder list that LOCPATH gives it for the whole
  // process; a leak checker built into kweld must not count it.
  WriteBytes(locales / "leaks.supp", "leak:__argz_add_sep\n");
  options.environment.push_back("LSAN_OPTIONS=suppressions=" +
                                (locales / "leaks.supp").string());

  ASSERT_EQ(RunKweldBinary(options).status, 0);

  EXPECT_EQ(ReadBytes(folder / "files.bbs"),
            "SAMPLE.ZIP  1.234.567  01-01-95  Short\r\n");
}

}  // namespace
}  // namespace kweld::test
