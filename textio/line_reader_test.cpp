#include "textio/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/error_codes.h"
#include "files/file_numbers.h"
#include "host/failure_codes.h"
#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/list_maker.h"
#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "textio/file_writer.h"

namespace kweld {
namespace {

using C = FileCondition;
using namespace std::string_literals;

// The block sizes every reading test runs at: what is read never depends on
// the block size, and the small ones put a block boundary at every place.
constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 512, kBlockSize};

// length bytes of lines of y (each under a thousand characters), which go
// into lines, followed by a part line of x, which the bytes after them
// continue.
std::string Filler(std::size_t length, std::vector<std::string>& lines,
                   std::string& part) {
  std::string bytes;
  while (length - bytes.size() > 1000) {
    const std::string line(998 - lines.size() % 50, 'y');
    bytes += line + "\r\n";
    lines.push_back(line);
  }
  part.assign(length - bytes.size(), 'x');
  return bytes + part;
}

std::string BlockSizeName(std::size_t block_size) {
  return "block size " + std::to_string(block_size);
}

// Drive D: is a fresh folder; the file under test is D:\IN.TXT.
class LineReaderTest : public ::testing::TestWithParam<bool> {
 protected:
  // The handles closed but the folders' that opens held for a step.
  int FileCloses() const {
    return host_.Calls(HostCall::kClose) - host_.Calls(HostCall::kOpenFolder);
  }
  LineReaderTest() {
    host_.SetEnvironment("KWELD_DRIVE_D", folder_.path().string());
    files_.set_background_io(GetParam());
  }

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

  // Reads bytes as the utility does: the lines, their ends ("C" for CR LF
  // and "L" for LF, one letter a line), and an end that stays.
  void RunCase(const std::string& what, const std::string& bytes,
               const std::vector<std::string>& lines, const std::string& ends) {
    SCOPED_TRACE(what);
    OpenWith(bytes);
    std::string read_ends;
    EXPECT_EQ(ReadAll(3, &read_ends), lines);
    EXPECT_EQ(read_ends, ends);
    EXPECT_EQ(AtEnd(files_, 3), -1);
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
    EXPECT_EQ(AtEnd(files_, 3), -1);  // the end stays
    CloseAll(files_);
  }

  test::TempFolder folder_;
  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_P(LineReaderTest, LinesByTheLineEndTable) {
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
      {"CR right after a lone LF ends the line", "A\n\rB\r\n", {"A\n", "B"}},
      {"LF LF CR ends the line", "A\n\n\rB\r", {"A\n\n", "B"}},
      {"LF CR LF", "A\n\r\nB", {"A\n", "B"}},
      {"consumed LF does not protect the next CR", "A\r\n\rB", {"A", "", "B"}},
      {"NULs that begin the file dropped", std::string("\0\0A\r\n", 5), {"A"}},
      {"NULs that begin a line dropped",
       std::string("A\r\n\0\0B\r\n", 8),
       {"A", "B"}},
      {"NUL that ends a line dropped", std::string("A\0\r\nB", 5), {"A", "B"}},
      {"NUL between a lone LF and a CR",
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
      {"line over several blocks",
       std::string(1500, 'y') + "\r\nZ",
       {std::string(1500, 'y'), "Z"}},
  };
  // The last byte of the first block, and the first of the second.
  struct Boundary {
    const char* what;
    std::string after;               // the bytes from the block's end on
    std::vector<std::string> lines;  // the first continues the part line
  };
  const Boundary boundaries[] = {
      {"CR last in a block, LF first in the next", "\r\nB", {"", "B"}},
      {"CR last in a block, text after it", "\rB\r\n", {"", "B"}},
      {"LF last in a block, CR first in the next", "\n\rB\r\n", {"\n", "B"}},
      {"NUL last in a block", std::string("\0\r\nB", 4), {"", "B"}},
      {"mark first in the next block",
       std::string(" \x1A"
                   "B\r\n",
                   5),
       {" "}},
  };
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(BlockSizeName(block_size));
    files_.set_block_size(block_size);
    for (const Case& c : cases) {
      RunCase(c.what, c.bytes, c.lines, std::string(c.lines.size(), 'C'));
    }
    for (const Boundary& boundary : boundaries) {
      std::vector<std::string> lines;
      std::string part;
      const std::string bytes =
          Filler(block_size - 1, lines, part) + boundary.after;
      lines.push_back(part + boundary.lines[0]);
      lines.insert(lines.end(), boundary.lines.begin() + 1,
                   boundary.lines.end());
      RunCase(boundary.what, bytes, lines, std::string(lines.size(), 'C'));
    }
  }
}

// Lines of the first kLineEndWindow bytes, none of them a CR.
std::string LfLinesFillingTheWindow() {
  std::string bytes;
  while (bytes.size() < kLineEndWindow) bytes += std::string(99, 'w') + "\n";
  bytes.resize(kLineEndWindow - 1);
  return bytes + "\n";
}

TEST_P(LineReaderTest, LfListsByTheirOwnLineEnds) {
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
       std::string("\0A\0\nC\x1A"
                   "D\r\n",
                   9),
       {"A", "C"},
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
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(BlockSizeName(block_size));
    files_.set_block_size(block_size);
    for (const Case& c : cases) RunCase(c.what, c.bytes, c.lines, c.ends);
  }
}

// A NUL between two bytes of one line would be lost without a trace: the
// line is refused, naming the NUL's offset; the bytes after it read as the
// next line.
// Runs of NUL that begin or end a line are dropped, and counted.
TEST_P(LineReaderTest, NulInsideALineIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string read;       // the lines, "!N" for a refusal at offset N
    std::uint64_t dropped;  // NULs the last line read dropped
  };
  const Case cases[] = {
      {"inside", "A\0B\r\nC"s, "!1 B C", 0},
      {"a run inside", "AB\0\0\0C\r\n"s, "!2 C", 0},
      {"after a lone LF", "A\n\0B\r\n"s, "!2 B", 0},
      {"at the start and the end", "\0\0AB\0\r\n"s, "AB", 3},
      {"alone on a line", "A\r\n\0\0\r\n"s, "A ", 2},
      {"before the end mark", "AB\0\x1A"s, "AB", 1},
      {"inside, LF list", "A\nB\0C\n"s, "A !3 C", 0},
      {"ending a line, LF list", "A\nB\0\n"s, "A B", 1},
  };
  for (const std::size_t block_size : {std::size_t{1}, kBlockSize}) {
    files_.set_block_size(block_size);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + BlockSizeName(block_size));
      OpenWith(c.bytes);
      TextReader& reader = *files_.Find(3)->reader;
      std::string read;
      while (!reader.AtEnd(CallSite::Here())) {
        if (!read.empty()) read += ' ';
        TextView line;
        try {
          reader.ReadLine(line, CallSite::Here());
          read += line;
        } catch (const RunError& error) {
          ASSERT_EQ(error.code(), kRunRefused);
          const std::string reason = error.cause()->reason;
          read += "!" + reason.substr(
                            reason.find("offset ") + 7,
                            reason.find(" would") - reason.find("offset ") - 7);
        }
      }
      EXPECT_EQ(read, c.read);
      EXPECT_EQ(reader.dropped_nuls(), c.dropped);
      CloseAll(files_);
    }
  }
}

TEST_P(LineReaderTest, ReadLineWithoutAskingForTheEnd) {
  OpenWith(std::string("A\r\n\0", 4));
  EXPECT_EQ(ReadLine(files_, 3).view(), "A");
  EXPECT_EQ(AtEnd(files_, 3), 0);
  EXPECT_EQ(ReadLine(files_, 3).view(), "");
  EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
}

TEST_P(LineReaderTest, LineLimit) {
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(BlockSizeName(block_size));
    files_.set_block_size(block_size);
    // The longest lines cross the end of a 64 KiB block.
    std::vector<std::string> lines;
    std::string part;
    const std::string before = Filler(50'000, lines, part) + "\r\n";
    OpenWith(before + std::string(kMaxLineLength, 'a') + "\r\n" +
             std::string(kMaxLineLength + 1, 'b') + "c\r\nD");
    for (std::size_t i = 0; i <= lines.size(); ++i) ReadLine(files_, 3);
    EXPECT_EQ(ReadLine(files_, 3).view(), std::string(kMaxLineLength, 'a'));
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 5);
    // The file stays open; the bytes taken up to the one too many are gone.
    EXPECT_EQ(ReadLine(files_, 3).view(), "c");
    EXPECT_EQ(ReadLine(files_, 3).view(), "D");
    CloseAll(files_);
  }
}

TEST_P(LineReaderTest, LineLimitInAnLfList) {
  const std::string a(kMaxLineLength, 'a');
  const std::string c(kMaxLineLength, 'c');
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(BlockSizeName(block_size));
    files_.set_block_size(block_size);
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
    CloseAll(files_);
  }
}

TEST_P(LineReaderTest, OneHostReadPerBlockAndNoneAfterTheEnd) {
  for (const std::size_t block_size : {std::size_t{512}, kBlockSize}) {
    SCOPED_TRACE(BlockSizeName(block_size));
    files_.set_block_size(block_size);
    std::vector<std::string> lines;
    std::string part;
    OpenWith(Filler(block_size * 5 / 2, lines, part));  // three blocks
    int before = host_.Calls(HostCall::kRead);
    EXPECT_EQ(ReadAll().size(), lines.size() + 1);
    EXPECT_EQ(host_.Calls(HostCall::kRead) - before, 4);  // the 4th: the end
    CloseAll(files_);

    OpenWith(Filler(block_size, lines, part) + "\x1A" + std::string(2000, 'y'));
    before = host_.Calls(HostCall::kRead);
    ReadAll();
    EXPECT_EQ(AtEnd(files_, 3), -1);
    EXPECT_EQ(CodeRaisedBy([&] { ReadLine(files_, 3); }), 62);
    // In the background the block after the mark's is read ahead, unused;
    // the reader's handle is handed out once that read is done.
    files_.Find(3)->reader->handle();
    EXPECT_EQ(host_.Calls(HostCall::kRead) - before, GetParam() ? 3 : 2);
    CloseAll(files_);
  }
}

TEST_P(LineReaderTest, UnchangedLinesStopWhereALineWouldChange) {
  std::array<bool, 256> not_a{};
  not_a.fill(true);
  not_a['A'] = false;
  constexpr std::size_t kAll = 1000;
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t most;
    std::string run;   // what ReadUnchangedLines gives first
    long lines;        // how many lines it says the run holds
    std::string next;  // the line ReadLine gives after it
  };
  const Case cases[] = {
      {"empty lines and others", "\r\n\r\n b\r\nA\r\n", kAll, "\r\n\r\n b\r\n",
       3, "A"},
      {"a line of a kept line is not", "A\r\n\r\n", kAll, "", 0, "A"},
      {"a lone CR ends it", "x\r\ny\rz\r\n", kAll, "x\r\n", 1, "y"},
      {"a lone LF in a line ends it", "x\r\ny\nz\r\n", kAll, "x\r\n", 1,
       "y\nz"},
      {"a NUL ends it", std::string("x\r\ny\0\r\n", 8), kAll, "x\r\n", 1, "y"},
      {"the mark ends it", "x\r\ny\x1A", kAll, "x\r\n", 1, "y"},
      {"a last line without an end is no part of it", "x\r\ny", kAll, "x\r\n",
       1, "y"},
      {"no more bytes than asked", "x\r\ny\r\nz\r\n", 5, "x\r\n", 1, "y"},
      {"a line that just fits", "x\r\ny\r\nz\r\n", 6, "x\r\ny\r\n", 2, "z"},
      {"LF list", "x\n\ny\nA\n", kAll, "x\n\ny\n", 3, "A"},
      {"a NUL ends it in an LF list", std::string("x\ny\0\n", 6), kAll, "x\n",
       1, "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.bytes);
    ASSERT_EQ(AtEnd(files_, 3), 0);
    const UnchangedLines unchanged =
        ReadUnchangedLines(files_, 3, not_a, c.most);
    EXPECT_EQ(unchanged.bytes, c.run);
    EXPECT_EQ(unchanged.lines, c.lines);
    EXPECT_EQ(ReadLine(files_, 3).view(), c.next);
    CloseAll(files_);
  }
}

// Plain lines passed by their LFs leave the reader where reading them line
// by line would, however blocks cut them; lines asked for past the end are
// not there. Runs of unchanged lines stop at the number of lines asked for.
TEST_P(LineReaderTest, PassesPlainLinesAndStopsRunsAtALineCount) {
  std::array<bool, 256> any_first{};
  any_first.fill(true);
  for (const char* end : {"\r\n", "\n"}) {
    std::vector<std::string> lines;
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
      lines.push_back(std::string(static_cast<std::size_t>(n * 7 % 23), 'p') +
                      std::to_string(n));
      bytes += lines.back() + end;
    }
    for (const std::size_t block_size : kBlockSizes) {
      SCOPED_TRACE(BlockSizeName(block_size) + (*end == '\n' ? ", LF" : ""));
      files_.set_block_size(block_size);
      for (const long passed : {0L, 1L, 2L, 17L, 39L}) {
        OpenWith(bytes);
        TextReader& reader = *files_.Find(3)->reader;
        ASSERT_TRUE(reader.PassPlainLines(passed, CallSite::Here()));
        EXPECT_EQ(ReadLine(files_, 3).view(), lines[passed]) << passed;
        CloseAll(files_);
      }
      OpenWith(bytes);
      EXPECT_FALSE(
          files_.Find(3)->reader->PassPlainLines(41, CallSite::Here()));
      CloseAll(files_);

      OpenWith(bytes);
      ASSERT_EQ(AtEnd(files_, 3), 0);
      long taken = 0;
      while (taken < 5) {
        const UnchangedLines run = files_.Find(3)->reader->TakeUnchangedLines(
            any_first, kBlockSize, 5 - taken);
        if (run.lines == 0) {
          ReadLine(files_, 3);
          ++taken;
        }
        taken += run.lines;
      }
      EXPECT_EQ(taken, 5);
      EXPECT_EQ(ReadLine(files_, 3).view(), lines[5]);
      CloseAll(files_);
    }
  }
}

// A line said to hold no byte below 20h holds none, and the common line,
// read whole from the buffer, is said so; every other one may hold some.
TEST_P(LineReaderTest, TellsWhichLinesHoldNoControlBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string known;  // a letter a line: "n" for none, "m" for may
  };
  const Case cases[] = {
      {"plain lines", "abc\r\n\r\ndef\r\n", "nnn"},
      {"a tab, a break mark, another byte below 20h",
       "a\tb\r\nc\x02\r\nd\x1F\r\ne\r\n", "mmmn"},
      {"bytes from 20h up", "\x20\x7F\x80\xFF\r\n", "n"},
      {"a lone LF stays in the line", "a\nb\r\nc\r\n", "mn"},
      {"LF list", "a\tb\nc\nd\n", "mnm"},
      {"dropped NUL bytes", std::string("\0abc\r\nd\r\n", 9), "mn"},
      {"a last line without its end", "abc\r\nlast", "nm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWith(c.bytes);
    TextReader& reader = *files_.Find(3)->reader;
    std::string known;
    while (!reader.AtEnd(CallSite::Here())) {
      TextView line;
      reader.ReadLine(line, CallSite::Here());
      known += reader.MayHoldControls() ? 'm' : 'n';
      if (!reader.MayHoldControls()) {
        for (const char byte : line) {
          EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << line;
        }
      }
    }
    EXPECT_EQ(known, c.known);
    CloseAll(files_);
  }
}

// Lists of plain text with every byte the tables treat apart, now and then a
// line near or past the length limit, sometimes an end mark, with CR LF or
// with LF line ends: every block size reads the same lines with the same
// ends from them.
TEST_P(LineReaderTest, GeneratedListsReadTheSameAtEveryBlockSize) {
  test::Random random(5);
  auto any = [&](int low, int high) { return random.Between(low, high); };
  const std::vector<std::string> crlf_ends = {"\r\n", "\r\n",   "\r\n", "\r",
                                              "\n",   "\r\r\n", "\n\r", ""};
  const std::vector<std::string> lf_ends_only = {"\n",   "\n", "\n",   "\n",
                                                 "\n\n", "",   "\r\n", "\r"};
  auto list = [&](std::size_t length, bool lf_ends) {
    std::string bytes;
    while (bytes.size() < length) {
      const int kind = any(1, 1000);
      if (kind <= 3) {
        bytes.append(kMaxLineLength - 1 + any(0, 2), 'L');
      } else if (kind <= 4) {
        bytes += '\x1A';
      } else {
        bytes.append(any(0, 90), static_cast<char>(any(0x20, 0xFF)));
      }
      // An LF list holds no CR in its first 64 KiB.
      const bool lf_list_start = lf_ends && bytes.size() < 70'000;
      bytes += lf_list_start ? "\n"
                             : (lf_ends ? lf_ends_only : crlf_ends)[any(0, 7)];
      if (any(1, 20) == 1) bytes += '\0';
    }
    return bytes;
  };
  // The lines in order with their ends; a line too long, after which reading
  // goes on, as the code it raised.
  auto read = [&](const std::string& bytes) {
    OpenWith(bytes);
    std::vector<std::string> lines;
    while (AtEnd(files_, 3) == 0) {
      Text line;
      LineEnd end = LineEnd::kCrLf;
      const int code = CodeRaisedBy([&] { end = ReadLine(files_, 3, line); });
      lines.push_back(code != kNothingRaised
                          ? "raised " + std::to_string(code)
                          : std::string(end == LineEnd::kLf ? "L " : "C ") +
                                std::string(line.view()));
    }
    CloseAll(files_);
    return lines;
  };
  // The same lines written back with their ends, those that
  // ReadUnchangedLines takes (all whose first byte is not a letter) as it
  // gives them, the others line by line.
  std::array<bool, 256> not_letters;
  for (int code = 0; code < 256; ++code) {
    not_letters[code] = !std::isalpha(code);
  }
  auto written = [&](const std::string& bytes, bool in_runs) {
    OpenWith(bytes);
    std::string out;
    while (AtEnd(files_, 3) == 0) {
      if (in_runs) {
        const UnchangedLines run = ReadUnchangedLines(
            files_, 3, not_letters, static_cast<std::size_t>(any(0, 3000)));
        if (run.lines > 0) {
          out += run.bytes;
          continue;
        }
      }
      TextView line;
      LineEnd end = LineEnd::kCrLf;
      if (CodeRaisedBy([&] { end = ReadLine(files_, 3, line); }) !=
          kNothingRaised) {
        out += "<too long>";
        continue;
      }
      out += line;
      out += end == LineEnd::kLf ? "\n" : "\r\n";
    }
    CloseAll(files_);
    return out;
  };
  // Then file lists as the list generator makes them, with CR LF and with
  // LF line ends.
  auto file_list = [&](int round) {
    std::string bytes = test::MakeList(200'000, round);
    if (round % 2 == 1) {
      bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    }
    return bytes;
  };
  for (int round = 0; round < 64; ++round) {
    const std::string bytes =
        round >= 60 ? file_list(round)
                    : list(round < 50 ? any(0, 3000) : 200'000, round % 2 == 1);
    SCOPED_TRACE("list " + std::to_string(round) + " of " +
                 std::to_string(bytes.size()) + " bytes");
    files_.set_block_size(kBlockSize);
    const std::vector<std::string> expected = read(bytes);
    const std::string expected_bytes = written(bytes, false);
    for (const std::size_t block_size : kBlockSizes) {
      files_.set_block_size(block_size);
      ASSERT_EQ(read(bytes), expected) << BlockSizeName(block_size);
      ASSERT_EQ(written(bytes, true), expected_bytes)
          << BlockSizeName(block_size) << ", in runs";
    }
  }
}

// The bytes the reader holds of each line are the file's own, from where the
// line began to the read position, however blocks cut them; with the block
// before kept, a line that lies in at most two blocks is always held.
TEST_P(LineReaderTest, HeldBytesOfALineAreTheFilesOwn) {
  test::Random random(16);
  for (int round = 0; round < 4; ++round) {
    std::string bytes = test::MakeList(150'000, round);
    for (int i = 0; i < 300; ++i) {
      const std::size_t at = static_cast<std::size_t>(
          random.Between(0, static_cast<int>(bytes.size()) - 1));
      // A NUL goes in at the start of a line: one inside a line is refused.
      const std::string insert[] = {std::string("\r\0", 2), "\n", "\r"};
      bytes.insert(at, insert[random.Between(0, 2)]);
    }
    for (const std::size_t block_size : {7, 512, 65536}) {
      SCOPED_TRACE("list " + std::to_string(round) + ", " +
                   BlockSizeName(block_size));
      files_.set_block_size(block_size);
      OpenWith(bytes);
      TextReader& reader = *files_.Find(3)->reader;
      reader.KeepBlockBefore();
      long lines = 0;
      long held = 0;
      while (!reader.AtEnd(CallSite::Here())) {
        const std::uint64_t start = reader.offset();
        TextView line;
        reader.ReadLine(line, CallSite::Here());
        ++lines;
        TextView first;
        TextView second;
        if (!reader.BufferedSince(start, first, second)) continue;
        ++held;
        ASSERT_EQ(std::string(first) + std::string(second),
                  bytes.substr(start, reader.offset() - start))
            << "line " << lines;
      }
      EXPECT_GT(held, 0);
      if (block_size == 65536) {
        EXPECT_EQ(held, lines);
      }
      CloseAll(files_);
    }
  }
}

// Bytes added to the file after its end was met are read once the reader is
// told to go on past it; a file ended by its end mark stays ended.
TEST_P(LineReaderTest, ReadsOnPastTheEndForBytesAddedSince) {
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

TEST_P(LineReaderTest, FailedReadRaisesItsCodeAndLeavesTheFileOpen) {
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
  files_.set_block_size(512);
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

// A read that fails at the k-th block raises, when that block is needed,
// what the reader on the caller's thread raises, cause and all, and reading
// on gives what it gives; every byte of the file is read in the end.
TEST_P(LineReaderTest, FailedReadAtAnyBlockAsOnTheCallersThread) {
  constexpr std::size_t kBlock = 512;
  files_.set_block_size(kBlock);
  std::vector<std::string> lines;
  std::string part;
  const std::string bytes = Filler(kBlock * 4, lines, part) + "\r\n";
  StreamHash whole;
  whole.Add(bytes.data(), bytes.size());
  // The lines read and the failures met, in order, with the checksum.
  const auto read_with_failure = [&](bool background, int k) {
    files_.set_background_io(background);
    OpenWith(bytes);
    host_.FailCall(HostCall::kRead, k, C::kDeviceFailure);
    std::vector<std::string> events;
    for (;;) {
      try {
        if (AtEnd(files_, 3) != 0) break;
        events.emplace_back(ReadLine(files_, 3).view());
      } catch (const RunError& error) {
        const FailureCause* cause = error.cause();
        events.push_back("raised " + std::to_string(error.code()) + ": " +
                         (cause ? cause->path + " " + cause->doing + " " +
                                      std::to_string(cause->error_number)
                                : "no cause"));
      }
    }
    const StreamHash& hashed = files_.Find(3)->reader->bytes_read();
    EXPECT_EQ(hashed.size(), bytes.size());
    EXPECT_EQ(hashed.Value(), whole.Value());
    CloseAll(files_);
    return events;
  };
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    const std::vector<std::string> expected = read_with_failure(false, k);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                            [](const std::string& event) {
                              return event.starts_with("raised 57: ");
                            }),
              1);
    EXPECT_EQ(read_with_failure(GetParam(), k), expected);
  }
}

TEST_P(LineReaderTest, OpenChecksInOrder) {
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
  std::filesystem::create_hard_link(folder_.Path("OUT.TXT"),
                                    folder_.Path("alias.txt"));
  EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, "D:\\ALIAS.TXT", 3); }), 55);
}

TEST_P(LineReaderTest, HostOpenFailures) {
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

TEST_P(LineReaderTest, NumberChecksOfReadLineAndAtEnd) {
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

TEST_P(LineReaderTest, CloseAllReleasesReaders) {
  OpenWith("A\r\n");
  CloseAll(files_);
  EXPECT_TRUE(files_.empty());
  EXPECT_EQ(FileCloses(), 1);
  EXPECT_EQ(host_.Calls(HostCall::kWrite), 0);
  EXPECT_EQ(folder_.Read("in.txt"), "A\r\n");

  // A failed close still removes the entry.
  OpenWith("A\r\n");
  host_.FailCall(HostCall::kClose, 1, C::kAccessDenied);
  EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), 75);
  EXPECT_TRUE(files_.empty());
}

// Every test runs with the reads or writes on the caller's thread, and on
// a thread of their own.
INSTANTIATE_TEST_SUITE_P(Modes, LineReaderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InTheBackground"
                                             : "OnTheCallersThread";
                         });

}  // namespace
}  // namespace kweld
