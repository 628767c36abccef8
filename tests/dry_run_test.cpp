// kweld --check and --diff over small lists of every kind: what each prints
// on standard output and standard error, its exit status, that no file in
// the list's folder changes, and that the diff, applied with patch to a copy
// of the list, gives exactly the bytes a run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/run_support.h"

namespace kweld::test {
namespace {

using namespace std::string_literals;

constexpr char kList[] = "files.bbs";

// Every file under folder, by its path relative to folder, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    files[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<dir>";
  }
  return files;
}

struct Outcome {
  bool done;  // the program ended with status 0
  std::string list;
};

// What a real run leaves for list: kweld run on a copy in a folder of its
// own, and the bytes the list then holds.
Outcome RunWrites(const std::string& list) {
  TempFolder folder;
  WriteBytes(folder / kList, list);
  const RunResult run = RunKweldBinary(In(folder.path(), {kList}));
  return {run.status == 0, ReadBytes(folder / kList)};
}

bool HavePatch() { return std::system("command -v patch >/dev/null") == 0; }

// What patch leaves of list with diff applied, as a user would apply it.
Outcome Patched(const std::string& list, const std::string& diff) {
  TempFolder folder;
  WriteBytes(folder / "copy", list);
  WriteBytes(folder / "diff", diff);
  const std::string command = "cd '" + folder.path().string() +
                              "' && patch -s copy < diff > patch.out 2>&1";
  return {std::system(command.c_str()) == 0, ReadBytes(folder / "copy")};
}

const std::string kCleanList =
    "\xC9\xCD\xCD\xCD\xBB Area 1 \xC9\xCD\xCD\xCD\xBB\r\n"
    "SAMPLE.ZIP      1,234  01-01-95  Short description\r\n"
    "\r\n"
    "                                 | continued\r\n";

struct ListCase {
  const char* name;
  std::string list;
  int status;
  std::string summary;   // --check's standard output, "files.bbs: " left out
  std::string errors;    // --check's standard error; "*" matches a report
  bool refused = false;  // a run refuses the list: no report, the cause alone
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// Every line of got and expected with "files.bbs: " put in front; a line
// "*" of expected stands for a report line.
std::string Prefixed(const std::string& lines) {
  std::string out;
  std::size_t from = 0;
  while (from < lines.size()) {
    const std::size_t end = lines.find('\n', from);
    out += std::string(kList) + ": " + lines.substr(from, end - from + 1);
    from = end + 1;
  }
  return out;
}

const std::regex kReportLine(
    "[A-Za-z/ -]+ in line No line number in module KWELD    at address "
    "1A2B:[0-9A-F]{4}\n");

class DryRunListTest : public testing::TestWithParam<ListCase> {};

TEST_P(DryRunListTest, CheckSummarisesAndChangesNothing) {
  const ListCase& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / kList, c.list);
  const auto before = Snapshot(folder.path());

  const RunResult run = RunKweldBinary(In(folder.path(), {"--check", kList}));

  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output, Prefixed(c.summary));
  if (c.errors.empty()) {
    EXPECT_EQ(run.errors, "");
  } else if (c.refused) {
    EXPECT_EQ(run.errors, WithFolder(c.errors, folder.path()));
  } else {
    const std::size_t report_end = run.errors.find('\n') + 1;
    EXPECT_TRUE(std::regex_match(run.errors.substr(0, report_end), kReportLine))
        << run.errors;
    EXPECT_EQ(run.errors.substr(report_end),
              WithFolder(c.errors, folder.path()));
  }
  EXPECT_EQ(Snapshot(folder.path()), before);
}

TEST_P(DryRunListTest, DiffPatchedOntoTheListGivesWhatARunWrites) {
  const ListCase& c = GetParam();
  ASSERT_TRUE(HavePatch()) << "the test needs patch (apt-get install patch)";
  TempFolder folder;
  WriteBytes(folder / kList, c.list);
  const auto before = Snapshot(folder.path());

  const RunResult run = RunKweldBinary(In(folder.path(), {"--diff", kList}));

  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(Snapshot(folder.path()), before);
  // Summary and warnings come first on standard error, as --check prints
  // them on standard output.
  EXPECT_TRUE(run.errors.starts_with(Prefixed(c.summary))) << run.errors;
  if (c.status == 0) {
    EXPECT_EQ(run.output, "");
  }
  // A run that fails leaves the list as it was, and so does patch, which
  // refuses the diff of such a list.
  const Outcome written = RunWrites(c.list);
  const Outcome patched = Patched(c.list, run.output);
  EXPECT_EQ(written.done, c.status != 255);
  EXPECT_EQ(patched.done, written.done) << run.output;
  EXPECT_EQ(patched.list, written.list) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DryRunListTest,
    testing::Values(
        ListCase{"Clean", kCleanList, 0,
                 "4 lines, 1 entries, 0 would change, 0 warnings\n", ""},
        ListCase{"Empty", "", 0,
                 "0 lines, 0 entries, 0 would change, 0 warnings\n", ""},
        ListCase{"SizesToRewrite", SmallList(), 1,
                 "6 lines, 3 entries, 3 would change, 1 warnings\n"
                 "line 5: size 12,345,678 takes 10 columns: the line "
                 "grows by 1 column\n",
                 ""},
        ListCase{"SizeColumnWithoutNumber",
                 kCleanList + "*** NEW UPLOADS ***\r\n"
                              "====================\r\n"
                              "GAMES.ZIP   N/A        01-01-95  Free games\r\n",
                 1,
                 "7 lines, 4 entries, 3 would change, 3 warnings\n"
                 "line 5: size column \"ADS ***\" is not only a number: it "
                 "becomes blanks\n"
                 "line 6: size column \"========\" is not only a number: it "
                 "becomes blanks\n"
                 "line 7: size column \"N/A      \" is not only a number: it "
                 "becomes blanks\n",
                 ""},
        ListCase{"NulBytes",
                 "\0\0SAMPLE.ZIP      1,234  01-01-95  Short description\0\r\n"
                 "\0\r\n"s +
                     kCleanList,
                 1,
                 "6 lines, 2 entries, 2 would change, 2 warnings\n"
                 "line 1: 3 NUL bytes dropped\n"
                 "line 2: 1 NUL byte dropped\n",
                 ""},
        ListCase{
            "NulInsideALine",
            kCleanList + "SAMPLE.ZIP      1,234  01-01-95  Short\0 one\r\n"s,
            255,
            "5 lines, 1 entries, 0 would change, 1 warnings\n"
            "line 5: a run would fail here: refused: a NUL (00h) inside "
            "the line at offset 158 would be lost\n",
            "kweld: {dir}/files.bbs: line 5: refused: a NUL (00h) inside "
            "the line at offset 158 would be lost\n",
            true},
        // Runs of NULs longer than the blocks the list is read in, at the
        // end of a line, at the start of one and at the end of the list.
        ListCase{"LongNulRuns",
                 "SAMPLE.ZIP      1,234  01-01-95  Short description" +
                     std::string(200000, '\0') + "\r\n" +
                     std::string(70000, '\0') + "  second\r\n" + kCleanList +
                     "  last" + std::string(150000, '\0'),
                 1,
                 "7 lines, 2 entries, 3 would change, 3 warnings\n"
                 "line 1: 200000 NUL bytes dropped\n"
                 "line 2: 70000 NUL bytes dropped\n"
                 "line 7: 150000 NUL bytes dropped\n",
                 ""},
        // Runs of NULs in lines short enough that the diff holds them, one
        // of them in a line that changes.
        ListCase{"NulRunsInHeldLines",
                 "OTHER.ZIP   77         01-01-95  Changed" +
                     std::string(40000, '\0') + "\r\n" + kCleanList +
                     std::string(30000, '\0') + "  second\r\n" + kCleanList,
                 1,
                 "10 lines, 3 entries, 2 would change, 2 warnings\n"
                 "line 1: 40000 NUL bytes dropped\n"
                 "line 6: 30000 NUL bytes dropped\n",
                 ""},
        // Lines of NULs alone, longer than the blocks the list is read in:
        // the diff shows them as the list holds them.
        ListCase{"LinesOfNulsAlone",
                 "OTHER.ZIP   77         01-01-95  Changed\r\n" +
                     std::string(100000, '\0') + "\r\n" + kCleanList +
                     std::string(90000, '\0'),
                 1,
                 "7 lines, 2 entries, 3 would change, 2 warnings\n"
                 "line 2: 100000 NUL bytes dropped\n"
                 "line 7: 90000 NUL bytes dropped\n",
                 ""},
        ListCase{"LinesAfterEndOfFileMark",
                 kCleanList + "\x1A" + "OLD.ZIP     99  01-01-90  Gone\r\n" +
                     "and more",
                 255,
                 "5 lines, 1 entries, 0 would change, 1 warnings\n"
                 "line 5: a run would fail here: refused: byte 4Fh at offset "
                 "121, after the 1Ah end mark at offset 120, would be lost\n",
                 "kweld: {dir}/files.bbs: line 5: refused: byte 4Fh at offset "
                 "121, after the 1Ah end mark at offset 120, would be lost\n",
                 true},
        ListCase{"PaddingAfterEndOfFileMark",
                 kCleanList + "\x1A\r\n\x1A\x1A\0"s, 1,
                 "5 lines, 1 entries, 1 would change, 1 warnings\n"
                 "line 5: a 1Ah mark ends the list here: what follows it, 2 "
                 "lines (5 bytes), is dropped\n",
                 ""},
        ListCase{"EndOfFileMarkAlone", kCleanList + "\x1A", 1,
                 "5 lines, 1 entries, 1 would change, 0 warnings\n", ""},
        ListCase{"MarkInsideALine", "  one\r\n  two\x1A\r\n", 1,
                 "2 lines, 0 entries, 1 would change, 1 warnings\n"
                 "line 2: a 1Ah mark ends the list here: what follows it, 1 "
                 "line (2 bytes), is dropped\n",
                 ""},
        ListCase{"LfList",
                 "SAMPLE.ZIP      1,234  01-01-95  Short description\n"
                 "                                 | continued\n"
                 "OTHER.ZIP   77         01-01-95  To rewrite\n"
                 "  no end",
                 1, "4 lines, 2 entries, 2 would change, 0 warnings\n", ""},
        ListCase{"LastLineWithoutLineEnd", kCleanList + "  last", 1,
                 "5 lines, 1 entries, 1 would change, 0 warnings\n", ""},
        ListCase{"LoneCarriageReturnsAndLineFeeds",
                 "  one\r  two\r\n  three\n  four\r\n\r\r\n  five\n\r\n", 1,
                 "6 lines, 0 entries, 2 would change, 0 warnings\n", ""},
        ListCase{"SizeThatOverflows",
                 SmallList() + "BAD.ZIP     &H-5       01-01-95  Bad\r\n" +
                     SmallList(),
                 255,
                 "7 lines, 4 entries, 3 would change, 2 warnings\n"
                 "line 5: size 12,345,678 takes 10 columns: the line "
                 "grows by 1 column\n"
                 "line 7: a run would fail here: Overflow\n",
                 "kweld: {dir}/files.bbs: line 7: Overflow\n"},
        ListCase{"LineTooLongToConvert",
                 kCleanList + std::string(32767, 'x') + "\r\n" + kCleanList,
                 255,
                 "5 lines, 1 entries, 0 would change, 1 warnings\n"
                 "line 5: a run would fail here: line longer than 32766 "
                 "characters\n",
                 "kweld: {dir}/files.bbs: line 5: line longer than 32766 "
                 "characters\n"}),
    [](const testing::TestParamInfo<ListCase>& info) {
      return std::string(info.param.name);
    });

// The summary line says so; the report and its cause follow on standard
// error.
TEST(DryRunTest, MissingListCannotBeRead) {
  TempFolder folder;
  const std::string summary =
      "nothere.bbs: cannot be read: No such file or directory\n";
  const std::string report =
      "File not found in line No line number in module KWELD    at address "
      "1A2B:";
  const std::string cause = "kweld: " + folder.path().string() +
                            "/nothere.bbs: open for reading: No such file or "
                            "directory\n";

  const RunResult check =
      RunKweldBinary(In(folder.path(), {"--check", "nothere.bbs"}));
  const RunResult diff =
      RunKweldBinary(In(folder.path(), {"--diff", "nothere.bbs"}));

  EXPECT_EQ(check.status, 255);
  EXPECT_EQ(check.output, summary);
  EXPECT_TRUE(check.errors.starts_with(report)) << check.errors;
  EXPECT_TRUE(check.errors.ends_with(cause)) << check.errors;
  EXPECT_EQ(diff.status, 255);
  EXPECT_EQ(diff.output, "");
  EXPECT_TRUE(diff.errors.starts_with(summary + report)) << diff.errors;
  EXPECT_TRUE(diff.errors.ends_with(cause)) << diff.errors;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Each list is looked at in turn, found as a run finds it (the name in any
// case); the status is the highest of them.
TEST(DryRunTest, SeveralListsAtOnce) {
  TempFolder folder;
  fs::create_directories(folder / "area1");
  fs::create_directories(folder / "area2");
  WriteBytes(folder / "area1" / kList, kCleanList);
  WriteBytes(folder / "area2" / kList, SmallList());
  const auto before = Snapshot(folder.path());

  const RunResult check = RunKweldBinary(
      In(folder.path(), {"--check", "AREA1/FILES.BBS", "area2/files.bbs"}));
  const RunResult with_missing =
      RunKweldBinary(In(folder.path(), {"--CHECK", "area1/files.bbs",
                                        "area3/files.bbs", "area2/files.bbs"}));
  const RunResult diff = RunKweldBinary(
      In(folder.path(), {"--diff", "area1/files.bbs", "area2/files.bbs"}));

  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output,
            "AREA1/FILES.BBS: 4 lines, 1 entries, 0 would change, 0 warnings\n"
            "area2/files.bbs: 6 lines, 3 entries, 3 would change, 1 warnings\n"
            "area2/files.bbs: line 5: size 12,345,678 takes 10 columns: the "
            "line grows by 1 column\n");
  EXPECT_EQ(check.errors, "");
  EXPECT_EQ(with_missing.status, 255);
  EXPECT_EQ(with_missing.output,
            "area1/files.bbs: 4 lines, 1 entries, 0 would change, 0 warnings\n"
            "area3/files.bbs: cannot be read: No such file or directory\n"
            "area2/files.bbs: 6 lines, 3 entries, 3 would change, 1 warnings\n"
            "area2/files.bbs: line 5: size 12,345,678 takes 10 columns: the "
            "line grows by 1 column\n");
  EXPECT_EQ(diff.status, 1);
  EXPECT_TRUE(diff.output.starts_with(
      "--- area2/files.bbs\n+++ area2/files.bbs\n@@ -1,6 +1,6 @@\n"))
      << diff.output;
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// A diff or a report that cannot all be written to standard output is a
// failure, not an answer: status 255 and the cause on standard error, and
// the lists after it are not looked at.
TEST(DryRunTest, StandardOutputThatFailsFailsTheLook) {
  TempFolder folder;
  WriteBytes(folder / "a.bbs", SmallList());
  WriteBytes(folder / "b.bbs", SmallList());
  const auto before = Snapshot(folder.path());
  struct Case {
    Output output;
    const char* reason;
  };
  for (const Case& c : {Case{Output::kFull, "No space left on device"},
                        Case{Output::kClosed, "Bad file descriptor"}}) {
    for (const char* mode : {"--check", "--diff"}) {
      SCOPED_TRACE(std::string(mode) + ", " + c.reason);
      RunOptions options = In(folder.path(), {mode, "a.bbs", "b.bbs"});
      options.output = c.output;
      options.errors_kept = true;

      const RunResult run = RunKweldBinary(options);

      EXPECT_EQ(run.status, 255);
      const std::string cause =
          "kweld: standard output: write: "s + c.reason + "\n";
      ASSERT_TRUE(run.errors.ends_with(cause)) << run.errors;
      std::string before_cause =
          run.errors.substr(0, run.errors.size() - cause.size());
      // The diff's summary is on standard error, the first list's alone.
      if (std::string(mode) == "--diff") {
        const std::string summary =
            "a.bbs: 6 lines, 3 entries, 3 would change, 1 warnings\n"
            "a.bbs: line 5: size 12,345,678 takes 10 columns: the line grows "
            "by 1 column\n";
        ASSERT_TRUE(before_cause.starts_with(summary)) << run.errors;
        before_cause.erase(0, summary.size());
      }
      EXPECT_TRUE(std::regex_match(before_cause, kReportLine)) << run.errors;
    }
  }
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// The diff a user reads: headers naming the list as typed, hunks with three
// lines of context, the marker for a last line without its LF.
TEST(DryRunTest, DiffIsAUnifiedDiffWithThreeLinesOfContext) {
  std::string list;
  for (int i = 1; i <= 12; ++i) {
    list += "  line " + std::to_string(i) + "\r\n";
  }
  list += "ENTRY.ZIP   77         01-01-95  Changed\r\n";
  for (int i = 14; i <= 20; ++i) {
    list += "  line " + std::to_string(i) + "\r\n";
  }
  list += "  last";
  TempFolder folder;
  WriteBytes(folder / "a.lst", list);

  const RunResult run = RunKweldBinary(In(folder.path(), {"--diff", "a.lst"}));

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "--- a.lst\n"
            "+++ a.lst\n"
            "@@ -10,7 +10,7 @@\n"
            "   line 10\r\n"
            "   line 11\r\n"
            "   line 12\r\n"
            "-ENTRY.ZIP   77         01-01-95  Changed\r\n"
            "+ENTRY.ZIP          77  01-01-95  Changed\r\n"
            "   line 14\r\n"
            "   line 15\r\n"
            "   line 16\r\n"
            "@@ -18,4 +18,4 @@\n"
            "   line 18\r\n"
            "   line 19\r\n"
            "   line 20\r\n"
            "-  last\n"
            "\\ No newline at end of file\n"
            "+  last\r\n");
  EXPECT_EQ(run.errors,
            "a.lst: 21 lines, 1 entries, 2 would change, 0 warnings\n");
}

// Lists long enough that a run of changes is cut into several hunks, and
// with more warnings than are held before the summary line: the diff still
// patches into exactly what a run writes, and every warning is written.
TEST(DryRunTest, LongListsStayExact) {
  ASSERT_TRUE(HavePatch()) << "the test needs patch (apt-get install patch)";
  // Half the entries have a size column without a number: a warning each.
  // Lines kept as they are stand at the start, in pairs among the entries
  // and once in a run long enough to part two hunks, so that hunks cut for
  // their length begin after context.
  std::string every_line = "  head\r\n  head\r\n  head\r\n  head\r\n";
  std::string old_style;  // lines ended by CR alone: one line to patch
  for (int n = 0; n < 12000; ++n) {
    if (n == 3000) {
      for (int i = 0; i < 8; ++i) every_line += "  kept apart\r\n";
    }
    char entry[96];
    if (n % 2 == 0) {
      std::snprintf(entry, sizeof entry,
                    "F%07d.ZIP   N/A      01-01-95  Entry %d", n, n);
    } else {
      std::snprintf(entry, sizeof entry, "F%07d.ZIP%9d  01-01-95  Entry %d", n,
                    n * 13, n);
    }
    every_line += entry;
    every_line += n % 50 == 7 ? "\r\n  kept\r\n  kept\r\n" : "\r\n";
    old_style += entry;
    old_style += '\r';
  }
  for (const std::string* list : {&every_line, &old_style}) {
    TempFolder folder;
    WriteBytes(folder / kList, *list);

    const RunResult diff = RunKweldBinary(In(folder.path(), {"--diff", kList}));
    const RunResult check =
        RunKweldBinary(In(folder.path(), {"--check", kList}));

    EXPECT_EQ(diff.status, 1);
    EXPECT_GT(std::count(diff.output.begin(), diff.output.end(), '@'), 8)
        << "no long run of changes was cut";
    const Outcome written = RunWrites(*list);
    const Outcome patched = Patched(*list, diff.output);
    ASSERT_TRUE(written.done && patched.done);
    EXPECT_TRUE(patched.list == written.list);
    const std::size_t summary_end = check.output.find('\n') + 1;
    EXPECT_TRUE(
        check.output.substr(0, summary_end).ends_with(", 6000 warnings\n"))
        << check.output.substr(0, summary_end);
    EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 6001);
    EXPECT_TRUE(diff.errors == check.output);
  }
}

// A list built line by line with the warnings each line gets.
struct WarnedList {
  std::string bytes;
  long lines = 0;
  long entries = 0;
  long changes = 0;
  std::string warnings;  // "line N: text\n" each

  void Add(const std::string& line, std::vector<std::string> texts,
           bool entry = true, bool changes_line = true) {
    bytes += line;
    ++lines;
    entries += entry ? 1 : 0;
    changes += changes_line ? 1 : 0;
    for (const std::string& text : texts) {
      warnings += "line " + std::to_string(lines) + ": " + text + "\n";
    }
  }
  std::string Check() const {
    return Prefixed(
        std::to_string(lines) + " lines, " + std::to_string(entries) +
        " entries, " + std::to_string(changes) + " would change, " +
        std::to_string(std::count(warnings.begin(), warnings.end(), '\n')) +
        " warnings\n" + warnings);
  }
};

// Far more warnings than are held as text before the summary line, of
// lines that end in every way, among lines with dropped NULs, long lines and
// lines without warnings, and a last warning after the lines: each is written
// once, in order, with its line number, by --check and --diff alike.
TEST(DryRunTest, ManyWarningsComeWholeAndInOrder) {
  const std::string blanks =
      "size column \"   N/A   \" is not only a number: it becomes blanks";
  const std::string twelve =
      "size column \"  12K    \" is not only a number: it is written as 12";
  const std::string mark_tail =
      "a 1Ah mark ends the list here: what follows it, 2 lines (5 bytes), is "
      "dropped";
  auto entry = [](int n, const char* size, const char* rest) {
    char line[96];
    std::snprintf(line, sizeof line, "F%07d.ZIP  %s      01-01-95  %s", n, size,
                  rest);
    return std::string(line);
  };
  struct Case {
    const char* name;
    WarnedList list;
  };
  std::vector<Case> cases;
  {
    // CR LF lines, one with a lone LF inside, and a last one without a
    // line end.
    WarnedList list;
    for (int n = 0; n < 3000; ++n) {
      list.Add(entry(n, " N/A", "Entry") + "\r\n", {blanks});
      list.Add("  kept\r\n", {}, false, false);
      list.Add(entry(n, " N/A", "a\nb") + "\r\n", {blanks});
      list.Add(entry(n, "12K", "Entry") + "\r\n", {twelve});
    }
    list.Add(entry(9999999, "12K", "last"), {twelve});
    cases.push_back({"CrLf", list});
  }
  for (const char* end : {"\n", "\r"}) {
    WarnedList list;
    for (int n = 0; n < 8000; ++n) {
      list.Add(entry(n, n % 2 == 0 ? " N/A" : "12K", "Entry") + end,
               {n % 2 == 0 ? blanks : twelve});
    }
    list.Add("\x1A\r\n\x1A\x1A"s + '\0', {mark_tail}, false, true);
    cases.push_back({*end == '\n' ? "Lf" : "Cr", list});
  }
  {
    // Lines with dropped NULs have their warnings held whole: more of them
    // than that holds.
    WarnedList list;
    for (int n = 0; n < 6000; ++n) {
      list.Add("\0\0"s + entry(n, " N/A", "Entry") + "\r\n",
               {"2 NUL bytes dropped", blanks});
      list.Add(entry(n, " N/A", "Entry") + "\r\n", {blanks});
    }
    list.Add("\x1A\r\n\x1A\x1A"s + '\0', {mark_tail}, false, true);
    cases.push_back({"DroppedNuls", list});
  }
  for (const char* end : {"\r\n", "\n"}) {
    // Runs of lines that stay between the warned ones, over many blocks:
    // most are passed by their line ends alone, but for those that hold a
    // tab, or a lone LF (a lone CR in the LF list, past the bytes that
    // tell it is one).
    const bool lf_list = *end == '\n';
    WarnedList list;
    for (int n = 0; n < 20000; ++n) {
      list.Add(entry(n, "12K", "Entry") + end, {twelve});
      for (int k = 0; k < n % 6; ++k) {
        const char* rest = n % 7 == 0 ? "Ent\try"
                           : n % 11 == 0 && n > 3000
                               ? (lf_list ? "a\rb" : "a\nb")
                               : "Entry";
        list.Add(entry(n, "  1,234", rest) + end, {}, true, false);
      }
    }
    cases.push_back({lf_list ? "LfGaps" : "CrLfGaps", list});
  }
  {
    // Long lines have their warnings' text recorded, short ones their
    // place: both kinds in turn, a long one with two warnings.
    const std::string tab =
        "a tab in the entry line: columns are counted by bytes; a tab counts "
        "as one";
    WarnedList list;
    for (int n = 0; n < 3000; ++n) {
      list.Add(entry(n, " N/A", "long\t") + std::string(1500, 'x') + "\r\n",
               {blanks, tab});
      list.Add(entry(n, "12K", "Entry") + "\r\n", {twelve});
    }
    cases.push_back({"LongLines", list});
  }
  {
    // The size warnings that are their lines' only ones are made again
    // from their parts: every shape of them (a size text the column does not
    // begin with, bytes shown escaped, a column without blanks before it)
    // between lines whose size warning has a second warning with it, lines
    // that are not plain and lines without warnings.
    const auto size_column = [](const std::string& column,
                                const std::string& written) {
      return "size column \"" + column + "\" is not only a number: " +
             (written.empty() ? "it becomes blanks"
                              : "it is written as " + written);
    };
    const std::string tab =
        "a tab in the entry line: columns are counted by bytes; a tab counts "
        "as one";
    WarnedList list;
    for (int n = 0; n < 3000; ++n) {
      list.Add(entry(n, "   7.5M", "Entry") + "\r\n",
               {size_column("     7.5M", "8")});
      list.Add(entry(n, "  1234K", "Entry") + "\r\n",
               {size_column("    1234K", "1,234")});
      list.Add(entry(n, "12K", "En\try") + "\r\n", {twelve, tab});
      list.Add(entry(n, "   \xC3\xA9K", "Entry") + "\r\n",
               {size_column("     \\xC3\\xA9K ", "")});
      list.Add("  kept\r\n", {}, false, false);
      list.Add(entry(n, "12K", "a\nb") + "\r\n", {twelve});
      char short_size[64];
      std::snprintf(short_size, sizeof short_size,
                    "F%07d.ZIP1.5M           01-01-95  Entry\r\n", n);
      list.Add(short_size, {size_column("1.5M     ", "2")});
    }
    cases.push_back({"SizeWarnings", list});
  }
  {
    // More size warnings than their part of the record holds: the rest of
    // them have their lines read again, past a line that is not plain.
    WarnedList list;
    for (int n = 0; n < 250000; ++n) {
      list.Add(entry(n, "12K", n == 5000 ? "a\rb" : "E") + "\n", {twelve});
    }
    cases.push_back({"ManySizeWarnings", list});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / kList, c.list.bytes);

    const RunResult check =
        RunKweldBinary(In(folder.path(), {"--check", kList}));
    const RunResult diff = RunKweldBinary(In(folder.path(), {"--diff", kList}));

    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(check.output == c.list.Check()) << check.output.substr(0, 2000);
    EXPECT_EQ(check.errors, "");
    EXPECT_EQ(diff.status, 1);
    EXPECT_TRUE(diff.errors == c.list.Check()) << diff.errors.substr(0, 2000);
  }
}

}  // namespace
}  // namespace kweld::test
