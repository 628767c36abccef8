#include "textio/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "textio/faulty_host.h"
#include "textio/file_writer.h"
#include "textio/posix_host.h"

namespace kweld {
namespace {

using C = FileCondition;

// Drive D: is a fresh folder; the file under test is D:\IN.TXT.
class LineReaderTest : public ::testing::Test {
 protected:
  LineReaderTest() { host_.SetEnvironment("KWELD_DRIVE_D", folder_.path()); }

  void OpenWith(const std::string& bytes, int number = 3) {
    folder_.Write("in.txt", bytes);
    OpenInput(files_, "D:\\IN.TXT", number);
  }

  // The lines the utility's loop takes: ReadLine while AtEnd gives 0. Their
  // ends go to ends, "C" for CR LF and "L" for LF, one letter a line.
  std::vector<std::string> ReadAll(int number = 3,
                                   std::string* ends = nullptr) {
    std::vector<std::string> lines;
    Text line;
    while (AtEnd(files_, number) == 0) {
      const LineEnd end = ReadLine(files_, number, line);
      lines.emplace_back(line.view());
      if (ends != nullptr) *ends += end == LineEnd::kCrLf ? 'C' : 'L';
    }
    return lines;
  }

  test::TempFolder folder_;
  PosixHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_F(LineReaderTest, LinesByTheLineEndTable) {
  const std::string x511(511, 'x');
  const std::string x512(512, 'x');
  std::string other_controls;
  for (int i = 0; i < 6; ++i)
    other_controls += "abc\x01\t\x1B\x19\x1F\x7F\xA0\xFF";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"mark first",
       std::string("\x1A"
                   "A\r\n",
                   4),
       {}},
      {"no line end after the last line", "A\r\nB", {"A", "B"}},
      {"CR LF last", "A\r\n", {"A"}},
      {"CR alone ends a line", "A\rB\r\n", {"A", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"lone LF stays", "A\nB\r\n", {"A\nB"}},
      {"CR right after a lone LF stays", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF LF CR stays", "A\n\n\rB\r", {"A\n\n\rB"}},
      {"consumed LF does not protect the next CR", "A\r\n\rB", {"A", "", "B"}},
      {"NUL dropped", std::string("A\0B\r\n", 5), {"AB"}},
      {"NUL after LF clears the LF state",
       std::string("A\n\0\rB", 5),
       {"A\n", "B"}},
      {"mark ends the file",
       std::string("A\x1A"
                   "B\r\n",
                   5),
       {"A"}},
      {"mark right after CR",
       std::string("A\r\x1A"
                   "B",
                   4),
       {"A"}},
      {"CR alone at the end", "A\r", {"A"}},
      {"NUL after the last line end", std::string("A\r\n\0", 4), {"A", ""}},
      {"NUL alone", std::string(1, '\0'), {""}},
      {"bytes 80h and above are plain", "\x80\xFF\r\n", {"\x80\xFF"}},
      {"other control bytes are plain",
       other_controls + "\r\n" + other_controls,
       {other_controls, other_controls}},
      {"CR as 512th byte, LF as 513th", x511 + "\r\nB", {x511, "B"}},
      {"CR as 512th byte, text after it", x511 + "\rB\r\n", {x511, "B"}},
      {"LF as 512th byte, CR as 513th", x511 + "\n\rB\r\n", {x511 + "\n\rB"}},
      {"NUL as 512th byte", x511 + std::string("\0B", 2), {x511 + "B"}},
      {"mark as 513th byte",
       x512 + "\x1A"
              "B\r\n",
       {x512}},
      {"line over several blocks",
       std::string(1500, 'y') + "\r\nZ",
       {std::string(1500, 'y'), "Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.bytes);
    std::string ends;
    EXPECT_EQ(ReadAll(3, &ends), c.lines);
    EXPECT_EQ(ends, std::string(c.lines.size(), 'C'));
    EXPECT_EQ(AtEnd(files_, 3), -1);
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
    EXPECT_EQ(AtEnd(files_, 3), -1);  // the end stays
    CloseAll(files_);
  }
}

// Lines of the first kLineEndWindow bytes, none of them a CR.
std::string LfLinesFillingTheWindow() {
  std::string bytes;
  while (bytes.size() < kLineEndWindow) bytes += std::string(99, 'w') + "\n";
  bytes.resize(kLineEndWindow - 1);
  return bytes + "\n";
}

TEST_F(LineReaderTest, LfListsByTheirOwnLineEnds) {
  const std::string window = LfLinesFillingTheWindow();
  std::vector<std::string> window_lines;
  for (std::size_t from = 0; from < window.size();) {
    const std::size_t lf = window.find('\n', from);
    window_lines.push_back(window.substr(from, lf - from));
    from = lf + 1;
  }
  auto after_window = [&](std::vector<std::string> more) {
    std::vector<std::string> lines = window_lines;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const std::string window_ends(window_lines.size(), 'L');
  const std::string x600(600, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    std::string ends;
  };
  const Case cases[] = {
      {"LF only", "A\nB\n", {"A", "B"}, "LL"},
      {"LF with a last line without end", "A\n\nB", {"A", "", "B"}, "LLL"},
      {"LF with NUL and 1Ah",
       std::string("A\0B\nC\x1A"
                   "D\r\n",
                   9),
       {"AB", "C"},
       "LL"},
      {"an LF list that ends at a 1Ah right after an LF",
       "A\n\x1A",
       {"A"},
       "L"},
      {"first LF after the first block", x600 + "\nB", {x600, "B"}, "LL"},
      {"CR LF list with a stray LF in its first line",
       "A\nB\r\nC\n",
       {"A\nB", "C\n"},
       "CC"},
      {"first CR after the first block",
       "A\n" + x600 + "\r\n",
       {"A\n" + x600},
       "C"},
      {"the only LF after the 1Ah", "AB\x1A\n", {"AB"}, "C"},
      // NUL bytes count in the 64 KiB, though they are dropped.
      {"first CR as the 64 KiB's last byte",
       "A\n" + std::string(kLineEndWindow - 3, '\0') + "\r\n",
       {"A\n"},
       "C"},
      {"first CR right after the 64 KiB",
       "A\n" + std::string(kLineEndWindow - 2, '\0') + "\r\n",
       {"A", ""},
       "LC"},
      {"first CR after 64 KiB", window + "A\r\nB\rC\n\r\nD\r",
       after_window({"A", "B\rC", "", "D\r"}), window_ends + "CLCL"},
      {"CR, NUL, LF after 64 KiB", window + std::string("A\r\0\nB", 6),
       after_window({"A\r", "B"}), window_ends + "LL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.bytes);
    std::string ends;
    EXPECT_EQ(ReadAll(3, &ends), c.lines);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
    CloseAll(files_);
  }
}

TEST_F(LineReaderTest, ReadLineWithoutAskingForTheEnd) {
  OpenWith(std::string("A\r\n\0", 4));
  EXPECT_EQ(ReadLine(files_, 3).view(), "A");
  EXPECT_EQ(AtEnd(files_, 3), 0);
  EXPECT_EQ(ReadLine(files_, 3).view(), "");
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
}

TEST_F(LineReaderTest, LineLimit) {
  OpenWith(std::string(kMaxLineLength, 'a') + "\r\n" +
           std::string(kMaxLineLength + 1, 'b') + "c\r\nD");
  EXPECT_EQ(ReadLine(files_, 3).view(), std::string(kMaxLineLength, 'a'));
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 5);
  // The file stays open; the bytes taken up to the one too many are gone.
  EXPECT_EQ(ReadLine(files_, 3).view(), "c");
  EXPECT_EQ(ReadLine(files_, 3).view(), "D");
}

TEST_F(LineReaderTest, LineLimitInAnLfList) {
  const std::string a(kMaxLineLength, 'a');
  const std::string c(kMaxLineLength, 'c');
  OpenWith(a + "\n" + std::string(kMaxLineLength + 1, 'b') + "x\n" + c +
           "\r\n" + c + "\rD\nE");
  EXPECT_EQ(ReadLine(files_, 3).view(), a);
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 5);
  EXPECT_EQ(ReadLine(files_, 3).view(), "x");
  // Past the first 64 KiB: a CR LF ends a full line, a lone CR is one too
  // many for it.
  Text line;
  EXPECT_EQ(ReadLine(files_, 3, line), LineEnd::kCrLf);
  EXPECT_EQ(line.view(), c);
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 5);
  EXPECT_EQ(ReadLine(files_, 3).view(), "D");
  EXPECT_EQ(ReadLine(files_, 3, line), LineEnd::kLf);
  EXPECT_EQ(line.view(), "E");
}

TEST_F(LineReaderTest, OneHostReadPerBlockAndNoneAfterTheEnd) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += std::string(40, 'a' + i % 26) + "\r\n";
  OpenWith(bytes);  // 1260 bytes: three blocks
  EXPECT_EQ(ReadAll().size(), 30u);
  EXPECT_EQ(host_.Calls(HostCall::kRead), 4);  // the fourth finds the end
  CloseAll(files_);

  OpenWith(std::string(512, 'x') + "\x1A" + std::string(2000, 'y'));
  const int before = host_.Calls(HostCall::kRead);
  EXPECT_EQ(ReadAll().size(), 1u);
  EXPECT_EQ(AtEnd(files_, 3), -1);
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
  EXPECT_EQ(host_.Calls(HostCall::kRead) - before, 2);
}

// Bytes added to the file after its end was met are read once the reader is
// told to go on past it; a file ended by its end mark stays ended.
TEST_F(LineReaderTest, ReadsOnPastTheEndForBytesAddedSince) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> first;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"CR LF list", "one\r\ntwo\r\n", {"one", "two"}, {"three"}},
      {"LF list", "one\ntwo\n", {"one", "two"}, {"three"}},
      {"a whole block",
       std::string(510, 'x') + "\r\n",
       {std::string(510, 'x')},
       {"three"}},
      {"ended by its mark", "one\r\n\x1A", {"one"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.bytes);
    EXPECT_EQ(ReadAll(), c.first);
    folder_.Write("in.txt", c.bytes + (c.bytes.find('\r') == std::string::npos
                                           ? "three\n"
                                           : "three\r\n"));
    EXPECT_EQ(ReadAll(), std::vector<std::string>{}) << "read on unasked";
    ReadOnPastEnd(files_, 3);
    EXPECT_EQ(ReadAll(), c.added);
    ReadOnPastEnd(files_, 3);
    EXPECT_EQ(ReadAll(), std::vector<std::string>{});
    CloseAll(files_);
  }
}

TEST_F(LineReaderTest, FailedReadRaisesItsCodeAndLeavesTheFileOpen) {
  struct Case {
    FileCondition condition;
    int code;
  };
  const Case cases[] = {
      {C::kSharingViolation, 70}, {C::kLockViolation, 70},
      {C::kAccessDenied, 75},     {C::kOtherFailure, 75},
      {C::kDriveNotReady, 71},    {C::kBadMedia, 72},
      {C::kDeviceFailure, 57},    {C::kUnitMissing, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    OpenWith("A\r\nB\r\n");
    host_.FailCall(HostCall::kRead, 1, c.condition);
    EXPECT_EQ(CodeRaisedBy([&] { AtEnd(files_, 3); }), c.code);
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"A", "B"}));
    CloseAll(files_);
  }

  // A failure while reading ahead to tell an LF list loses nothing.
  OpenWith(std::string(600, 'x') + "\nB\n");
  host_.FailCall(HostCall::kRead, 2, C::kDeviceFailure);
  EXPECT_EQ(CodeRaisedBy([&] { AtEnd(files_, 3); }), 57);
  std::string ends;
  EXPECT_EQ(ReadAll(3, &ends),
            (std::vector<std::string>{std::string(600, 'x'), "B"}));
  EXPECT_EQ(ends, "LL");
  CloseAll(files_);

  // A failure on a later block, in the middle of a line.
  OpenWith(std::string(600, 'x') + "\r\n");
  host_.FailCall(HostCall::kRead, 2, C::kDeviceFailure);
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 57);
  EXPECT_NE(files_.Find(3), nullptr);
}

TEST_F(LineReaderTest, OpenChecksInOrder) {
  folder_.Write("in.txt", "A\r\n");
  folder_.MakeFolder("sub");
  OpenInput(files_, "D:\\IN.TXT", 5);
  struct Case {
    const char* name;
    int number;
    int code;
  };
  const Case cases[] = {
      {"D:\\IN.TXT", -1, 52},
      {"D:\\IN.TXT", 256, 52},
      {"", 3, 52},
      {"", 0, 52},
      {"D:\\A\x01"
       "B",
       0, 64},                // the name before number 0
      {"D:\\*.TXT", 5, 64},   // a wildcard before the number in use
      {"Q:\\IN.TXT", 0, 68},  // no drive Q:
      {"D:\\IN.TXT", 0, 52},
      {"D:\\OTHER.TXT", 5, 55},
      {"D:\\MISSING.TXT", 3, 53},
      {"D:\\NOPE\\IN.TXT", 3, 76},
      {"D:\\SUB", 3, 75},
      {"D:\\SUB\\", 3, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.number));
    EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, c.name, c.number); }),
              c.code);
  }
  EXPECT_EQ(files_.Numbers(), std::vector<int>{5});

  // One file may be read under two numbers at once, but not while written.
  OpenInput(files_, "d:\\in.txt", 6);
  EXPECT_EQ(ReadLine(files_, 6).view(), "A");
  EXPECT_EQ(ReadLine(files_, 5).view(), "A");
  OpenOutput(files_, "D:\\OUT.TXT", 2);
  EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, "D:\\OUT.TXT", 3); }), 55);
  // Files are told apart by device and inode, whatever their names.
  ASSERT_EQ(::link(folder_.Path("OUT.TXT").c_str(),
                   folder_.Path("alias.txt").c_str()),
            0);
  EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, "D:\\ALIAS.TXT", 3); }), 55);
}

TEST_F(LineReaderTest, HostOpenFailures) {
  folder_.Write("in.txt", "A\r\n");
  struct Case {
    FileCondition condition;
    int code;
  };
  const Case cases[] = {
      {C::kFileNotFound, 53},  {C::kPathNotFound, 76},
      {C::kTooManyFiles, 67},  {C::kSharingViolation, 70},
      {C::kAccessDenied, 75},  {C::kOtherFailure, 53},
      {C::kDriveNotReady, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    host_.FailCall(HostCall::kOpenRead, 1, c.condition);
    EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, "D:\\IN.TXT", 3); }),
              c.code);
    EXPECT_TRUE(files_.empty());
  }
}

TEST_F(LineReaderTest, NumberChecksOfReadLineAndAtEnd) {
  OpenWith("A\r\n");
  OpenOutput(files_, "D:\\OUT.TXT", 2);
  struct Case {
    int number;
    int read_code;
    int end_code;
  };
  const Case cases[] = {
      {-1, 52, 52}, {0, 52, 52}, {256, 52, 52}, {4, 52, 52}, {2, 62, 54},
  };
  host_.SetTerminal(0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, c.number); }), c.read_code);
    EXPECT_EQ(CodeRaisedBy([&] { AtEnd(files_, c.number); }), c.end_code);
  }
  // Standard input that is not the console has no input ready.
  host_.SetTerminal(0, false);
  EXPECT_EQ(AtEnd(files_, 0), -1);
}

TEST_F(LineReaderTest, CloseAllReleasesReaders) {
  OpenWith("A\r\n");
  CloseAll(files_);
  EXPECT_TRUE(files_.empty());
  EXPECT_EQ(host_.Calls(HostCall::kClose), 1);
  EXPECT_EQ(host_.Calls(HostCall::kWrite), 0);
  EXPECT_EQ(folder_.Read("in.txt"), "A\r\n");

  // A failed close still removes the entry.
  OpenWith("A\r\n");
  host_.FailCall(HostCall::kClose, 1, C::kAccessDenied);
  EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), 75);
  EXPECT_TRUE(files_.empty());
}

}  // namespace
}  // namespace kweld
