// Lists as sysops keep them: an LF list keeps its line ends, and the second
// run that kweld's own message invites (`kweld LIST /E`) gives back the list
// as the first run wrote it, in the C and a German locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

// The environment entries of a run in the German numeric locale, compiled
// into locales, the test's own folder; nothing when localedef cannot.
std::optional<std::vector<std::string>> GermanLocale(
    const TempFolder& locales) {
  const std::string compile = "localedef -i de_DE -f UTF-8 '" +
                              (locales / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) return std::nullopt;
  // The C library keeps the folder list that LOCPATH gives it for the whole
  // process; a leak checker built into kweld must not count it.
  WriteBytes(locales / "leaks.supp", "leak:__argz_add_sep\n");
  return std::vector<std::string>{
      "LOCPATH=" + locales.path().string(), "LC_NUMERIC=de_DE.UTF-8",
      "LSAN_OPTIONS=suppressions=" + (locales / "leaks.supp").string()};
}

// The list after `kweld files.bbs` and after `kweld files.bbs /E` with the
// environment entries more.
struct TwoRuns {
  std::string once;
  std::string twice;
};

TwoRuns RunTwice(const std::string& list,
                 const std::vector<std::string>& more = {}) {
  TempFolder folder;
  WriteBytes(folder / "files.bbs", list);
  RunOptions first = In(folder.path(), {"files.bbs"});
  first.environment.insert(first.environment.end(), more.begin(), more.end());
  RunOptions second = first;
  second.arguments.push_back("/E");

  TwoRuns runs;
  const RunResult run = RunKweldBinary(first);
  EXPECT_EQ(run.status, 0) << run.output;
  runs.once = ReadBytes(folder / "files.bbs");
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), list);
  const RunResult again = RunKweldBinary(second);
  EXPECT_EQ(again.status, 0) << again.output;
  runs.twice = ReadBytes(folder / "files.bbs");
  EXPECT_EQ(ReadBytes(folder / "KWFILES.OLD"), runs.once);
  return runs;
}

TEST(LfListTest, KeepsItsLineEnds) {
  const std::string list =
      "\xC9\xCD\xBB Area 1\n"
      "SAMPLE.ZIP  1234       01-01-95  Short description\n"
      "\n"
      "LONGDESC.ARJ1234567    02-02-95  "
      "A description that is long enough to get its break mark\n"
      "BIG.ZIP     12345678   03-03-95  Big\n"
      "                                 | continued";
  const std::string rewritten =
      "\xC9\xCD\xBB Area 1\n"
      "SAMPLE.ZIP      1,234  01-01-95  Short description\n"
      "\n"
      "LONGDESC.ARJ1,234,567  02-02-95  "
      "A description that is long enough to get\x02its break mark\n"
      "BIG.ZIP     12,345,678  03-03-95  Big\n"
      "                                 | continued\n";

  const TwoRuns runs = RunTwice(list);

  EXPECT_EQ(runs.once, rewritten);
  EXPECT_EQ(runs.twice, rewritten);
}

// Sizes of 8 to 13 characters as read, some wider than their column.
std::string ListOfLongSizes() {
  return "\xC9\xCD\xBB Area 2\r\n"
         "EIGHT.ZIP   12345678   01-01-95  Eight characters\r\n"
         "NINE.ZIP    123456789  01-01-95  Nine characters\r\n"
         "TEN.ZIP     1234567890 01-01-95  Ten digits, read as nine\r\n"
         "GROUPED.ZIP 12,345,678  01-01-95  Ten characters\r\n"
         "ELEVEN.ZIP  123,456,789  01-01-95  Eleven characters\r\n"
         "TWELVE.ZIP  123456789012  01-01-95  Twelve digits, read as nine\r\n"
         "THIRTEEN.ZIP1,234,567,890  01-01-95  Thirteen characters, and a "
         "description long enough for a break mark\r\n";
}

struct LocaleCase {
  const char* name;
  bool german;
  std::string first_run;  // the list as the first run writes it
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class SecondRunTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(SecondRunTest, GivesTheListTheFirstRunWrote) {
  TempFolder locales;
  std::vector<std::string> environment;
  if (GetParam().german) {
    std::optional<std::vector<std::string>> german = GermanLocale(locales);
    if (!german) GTEST_SKIP() << "localedef cannot compile de_DE.UTF-8 here";
    environment = *german;
  }

  const TwoRuns runs = RunTwice(ListOfLongSizes(), environment);

  EXPECT_EQ(runs.once, GetParam().first_run);
  EXPECT_EQ(runs.twice, runs.once);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SecondRunTest,
    testing::Values(
        LocaleCase{
            "C", false,
            "\xC9\xCD\xBB Area 2\r\n"
            "EIGHT.ZIP   12,345,678  01-01-95  Eight characters\r\n"
            "NINE.ZIP    123,456,789  01-01-95  Nine characters\r\n"
            "TEN.ZIP     123,456,7890 01-01-95  Ten digits, read as nine\r\n"
            "GROUPED.ZIP 12,345,678  01-01-95  Ten characters\r\n"
            "ELEVEN.ZIP  123,456,789  01-01-95  Eleven characters\r\n"
            "TWELVE.ZIP  123,456,789012  01-01-95  Twelve digits, read as "
            "nine\r\n"
            "THIRTEEN.ZIP1,234,567,890  01-01-95  Thirteen characters, and a "
            "description long\x02"
            "enough for a break mark\r\n"},
        LocaleCase{
            "German", true,
            "\xC9\xCD\xBB Area 2\r\n"
            "EIGHT.ZIP   12.345.678  01-01-95  Eight characters\r\n"
            "NINE.ZIP    123.456.789  01-01-95  Nine characters\r\n"
            "TEN.ZIP     123.456.7890 01-01-95  Ten digits, read as nine\r\n"
            "GROUPED.ZIP 12.345.678  01-01-95  Ten characters\r\n"
            "ELEVEN.ZIP  123.456.789  01-01-95  Eleven characters\r\n"
            "TWELVE.ZIP  123.456.789012  01-01-95  Twelve digits, read as "
            "nine\r\n"
            "THIRTEEN.ZIP1.234.567.890  01-01-95  Thirteen characters, and a "
            "description long\x02"
            "enough for a break mark\r\n"}),
    [](const testing::TestParamInfo<LocaleCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kweld::test
