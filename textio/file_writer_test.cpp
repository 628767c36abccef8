#include "textio/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#if HAVE_UMOUNT2
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/file_numbers.h"
#include "host/failure_codes.h"
#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/random.h"
#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unix_only.h"

namespace kweld {
namespace {

using C = FileCondition;

// Drive D: is a fresh folder; the file under test is D:\OUT.TXT.
class FileWriterTest : public ::testing::TestWithParam<bool> {
 protected:
  // The handles closed but the folders' that opens held for a step.
  int FileCloses() const {
    return host_.Calls(HostCall::kClose) - host_.Calls(HostCall::kOpenFolder);
  }
  FileWriterTest() {
    host_.SetEnvironment("KWELD_DRIVE_D", folder_.path().string());
    files_.set_background_io(GetParam());
  }

  FileWriter& Open(int number = 2) {
    OpenOutput(files_, "D:\\OUT.TXT", number);
    return LookupWriter(files_, number);
  }
  std::string Written() const { return folder_.Read("OUT.TXT"); }
  // The code fn's write raises: on the caller's thread fn raises it; in the
  // background, fn or at the latest the wait for the block being written.
  static int CodeOfWrite(FileWriter& writer, const std::function<void()>& fn) {
    return CodeRaisedBy([&] {
      fn();
      writer.FinishWrites(CallSite::Here());
    });
  }

  test::TempFolder folder_;
  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

// The block sizes the counting tests run at; the lengths of their texts are
// given in blocks.
constexpr std::size_t kCountedBlockSizes[] = {512, kBlockSize};

TEST_P(FileWriterTest, OneHostWritePerBlockAndLongTextsPastIt) {
  struct Case {
    const char* what;
    std::vector<int> texts;  // lengths of the texts of one line, over B
    int writes;              // host writes up to and including CloseAll
  };
  constexpr int B = 1'000'000;  // stands for the block size in the lengths
  const Case cases[] = {
      {"short line", {10}, 1},
      {"a block and a bit: one block, the rest at close", {B + 88}, 2},
      {"exactly one block with the line end", {B - 2}, 1},
      {"long text past the buffer in one write", {2 * B + 176}, 3},
      {"second text of a block after a full block", {B, B}, 3},
      {"second text short of a block after a full block", {B, B - 212}, 2},
  };
  for (const std::size_t block_size : kCountedBlockSizes) {
    files_.set_block_size(block_size);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", block size " +
                   std::to_string(block_size));
      const int before = host_.Calls(HostCall::kWrite);
      FileWriter& writer = Open();
      std::string expected;
      char fill = 'a';
      for (const int length : c.texts) {
        const int blocks = (length + B / 2) / B;
        const std::string text(
            blocks * static_cast<int>(block_size) + (length - blocks * B),
            fill++);
        WriteText(writer, text);
        expected += text;
      }
      EndLine(writer);
      CloseAll(files_);
      EXPECT_EQ(Written(), expected + "\r\n");
      EXPECT_EQ(host_.Calls(HostCall::kWrite) - before, c.writes);
    }
  }
}

TEST_P(FileWriterTest, TheSameBytesAtEveryBlockSize) {
  test::Random random(9);
  for (int round = 0; round < 40; ++round) {
    // Texts and blank runs of every length up to well past a small block.
    std::vector<std::pair<std::string, int>> items;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      const int length =
          static_cast<int>(random.Next() % (i % 10 == 0 ? 3000 : 90));
      items.emplace_back(std::string(length, static_cast<char>('a' + i % 26)),
                         static_cast<int>(random.Next() % 5));
    }
    std::string first;
    for (const std::size_t block_size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
          std::size_t{512}, kBlockSize}) {
      SCOPED_TRACE("block size " + std::to_string(block_size));
      files_.set_block_size(block_size);
      FileWriter& writer = Open();
      for (const auto& [text, blanks] : items) {
        WriteText(writer, text);
        WriteSpaces(writer, blanks);
        if (blanks != 4) EndLine(writer);
      }
      CloseAll(files_);
      if (first.empty()) first = Written();
      ASSERT_EQ(Written(), first);
    }
  }
}

TEST_P(FileWriterTest, LineEndsOfBothKinds) {
  struct Line {
    int length;
    LineEnd end;
  };
  // The second line ends where only one byte of the block is left, the
  // fourth where none is.
  const Line lines[] = {{10, LineEnd::kLf},  {499, LineEnd::kCrLf},
                        {0, LineEnd::kLf},   {510, LineEnd::kLf},
                        {0, LineEnd::kCrLf}, {3, LineEnd::kLf}};
  files_.set_block_size(512);
  FileWriter& writer = Open();
  std::string expected;
  char fill = 'a';
  for (const Line& line : lines) {
    const std::string text(line.length, fill++);
    WriteText(writer, text);
    EndLine(writer, line.end);
    EXPECT_EQ(writer.column(), 0);
    expected += text + (line.end == LineEnd::kCrLf ? "\r\n" : "\n");
  }
  CloseAll(files_);
  EXPECT_EQ(Written(), expected);
}

// WriteLine and WriteLineWith put a line and its end into the block with one
// copy, WriteLines several lines that fit the room left; what reaches the
// file, and in which host writes, must be what WriteText and EndLine give.
TEST_P(FileWriterTest, WholeLinesAsTextAndLineEnd) {
  std::vector<std::string> lines;
  std::vector<LineEnd> ends;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::size_t length = i % 50 == 7 ? 70'000 : (i * 37) % 200;
    lines.emplace_back(length, static_cast<char>(i % 2 ? '\r' : 'a' + i % 26));
    ends.push_back(i % 3 == 0 ? LineEnd::kLf : LineEnd::kCrLf);
    expected += lines.back() + (ends.back() == LineEnd::kLf ? "\n" : "\r\n");
  }
  enum Way { kTextAndEnd, kWholeLines, kSeveralLines };
  for (const std::size_t block_size :
       {std::size_t{1}, std::size_t{3}, std::size_t{512}, kBlockSize}) {
    SCOPED_TRACE("block size " + std::to_string(block_size));
    files_.set_block_size(block_size);
    int writes[3] = {};
    for (const Way way : {kTextAndEnd, kWholeLines, kSeveralLines}) {
      const int before = host_.Calls(HostCall::kWrite);
      FileWriter& writer = Open();
      std::string several;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (way == kTextAndEnd) {
          WriteText(writer, line);
          EndLine(writer, ends[i]);
        } else if (way == kSeveralLines) {
          // Up to five lines at once as long as the block has room for them,
          // as the conversion gives them; a line that finds no room alone.
          const std::string whole =
              line + (ends[i] == LineEnd::kLf ? "\n" : "\r\n");
          if (several.size() + whole.size() > writer.room()) {
            if (!several.empty()) writer.WriteLines(several, CallSite::Here());
            several.clear();
          }
          if (whole.size() > writer.room()) {
            writer.WriteLine(line, ends[i], CallSite::Here());
            continue;
          }
          several += whole;
          if (i % 5 == 4 || i + 1 == lines.size()) {
            writer.WriteLines(several, CallSite::Here());
            several.clear();
          }
        } else if (i % 2 == 0) {
          writer.WriteLine(line, ends[i], CallSite::Here());
        } else {
          writer.WriteLineWith(
              line.size(), ends[i],
              [&](char* out) { std::copy(line.begin(), line.end(), out); },
              CallSite::Here());
        }
      }
      EXPECT_EQ(writer.column(), 0);
      CloseAll(files_);
      EXPECT_TRUE(Written() == expected) << "way " << way;
      writes[way] = host_.Calls(HostCall::kWrite) - before;
    }
    EXPECT_EQ(writes[kWholeLines], writes[kTextAndEnd]);
    EXPECT_EQ(writes[kSeveralLines], writes[kTextAndEnd]);
  }
}

TEST_P(FileWriterTest, EveryByteKept) {
  FileWriter& writer = Open();
  const std::string text("A\x1A\0\r\nB\x7F\xFF", 8);
  WriteText(writer, text);
  WriteText(writer, "");
  EndLine(writer);
  CloseAll(files_);
  EXPECT_EQ(Written(), text + "\r\n");
}

TEST_P(FileWriterTest, OldContentsGoAtTheFirstWriteBack) {
  const std::string old(2000, 'o');
  struct Case {
    const char* what;
    std::string line;  // written before CloseAll; none when empty
  };
  const Case cases[] = {
      {"nothing written", ""},
      {"a line shorter than the old contents", "AB"},
      {"a line over several blocks", std::string(2 * kBlockSize + 76, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Write("OUT.TXT", old);
    FileWriter& writer = Open();
    if (!c.line.empty()) {
      WriteText(writer, c.line);
      EndLine(writer);
    }
    if (c.line.size() < kBlockSize) {
      EXPECT_EQ(Written(), old);  // not cut at the open
    }
    CloseAll(files_);
    EXPECT_EQ(Written(), c.line.empty() ? "" : c.line + "\r\n");
  }
}

TEST_P(FileWriterTest, CreatedFileIsEmptyAndTakesTheUmask) {
  KWELD_UNIX_ONLY("permission bits and a umask");
  const mode_t mask = ::umask(027);
  OpenOutput(files_, "D:\\NEW.TXT", 2);
  ::umask(mask);
  CloseAll(files_);
  EXPECT_EQ(folder_.Read("NEW.TXT"), "");
  struct stat info;
  ASSERT_EQ(::stat(folder_.Path("NEW.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(host_.Calls(HostCall::kCreate), 1);
}

TEST_P(FileWriterTest, ColumnRule) {
  struct Case {
    std::string text;
    int column;
  };
  const Case cases[] = {
      {"abc", 3},
      {"a\tb\x1A"
       "c",
       3},             // control bytes do not count
      {"abc\rde", 2},  // counted from the last CR
      {"ab\r\n", 0},
      {std::string(300, 'x'), 44},  // modulo 256
      {std::string(20, 'x') + "\t" + std::string(20, 'y'), 40},
      {std::string(17, 'x') + "\r" + std::string(12, 'y'), 12},
      {std::string(16, 'x') + "\x80\xFF", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    FileWriter& writer = Open();
    WriteText(writer, c.text);
    EXPECT_EQ(writer.column(), c.column);
    EndLine(writer);
    EXPECT_EQ(writer.column(), 0);
    CloseAll(files_);
  }
}

TEST_P(FileWriterTest, BlankRunWrapsAt255) {
  struct Case {
    int column;  // characters on the line before
    int count;
    std::string after;  // what WriteSpaces appends
  };
  const Case cases[] = {
      {12, 9, std::string(9, ' ')},
      {12, -4, ""},
      {12, 0, ""},
      {0, 300, std::string(45, ' ')},  // t = 301 mod 255 = 46
      {0, 254, std::string(254, ' ')},
      {0, 509, ""},  // t = 510 mod 255 = 0
      {250, 10, "\r\n" + std::string(5, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " + " + std::to_string(c.count));
    FileWriter& writer = Open();
    const std::string before(c.column, 'x');
    WriteText(writer, before);
    WriteSpaces(writer, c.count);
    CloseAll(files_);
    EXPECT_EQ(Written(), before + c.after);
  }
}

TEST_P(FileWriterTest, OpenChecksInOrder) {
  folder_.Write("in.txt", "A\r\n");
  folder_.MakeFolder("sub");
  OpenInput(files_, "D:\\IN.TXT", 3);
  OpenOutput(files_, "D:\\OUT.TXT", 2);
  struct Case {
    const char* name;
    int number;
    int code;
  };
  const Case cases[] = {
      {"D:\\X.TXT", -1, 52},
      {"D:\\X.TXT", 256, 52},
      {"", 4, 52},
      {"", 0, 52},
      {"D:\\A\x01"
       "B",
       0, 64},               // the name before number 0
      {"D:\\*.TXT", 2, 64},  // a wildcard before the number in use
      {"Q:\\X.TXT", 0, 68},  // no drive Q:
      {"D:\\X.TXT", 0, 52},
      {"D:\\X.TXT", 2, 55},
      {"D:\\X.TXT", 3, 55},
      {"D:\\IN.TXT", 4, 55},   // open for input under another number
      {"d:\\out.txt", 4, 55},  // open for output, written otherwise
      {"D:\\NOPE\\X.TXT", 4, 76},
      {"D:\\SUB", 4, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.number));
    EXPECT_EQ(CodeRaisedBy([&] { OpenOutput(files_, c.name, c.number); }),
              c.code);
  }
  EXPECT_EQ(files_.Numbers(), (std::vector<int>{2, 3}));
  EXPECT_FALSE(folder_.Exists("X.TXT"));

  for (const int number : {-1, 0, 4, 256}) {
    EXPECT_EQ(CodeRaisedBy([&] { LookupWriter(files_, number); }), 52)
        << number;
  }
  EXPECT_EQ(CodeRaisedBy([&] { LookupWriter(files_, 3); }), 54);
}

TEST_P(FileWriterTest, HostOpenFailures) {
  struct Case {
    bool exists;  // the file is there before the open
    HostCall call;
    FileCondition condition;
    int code;
  };
  const Case cases[] = {
      {true, HostCall::kOpenWrite, C::kSharingViolation, 70},
      {true, HostCall::kOpenWrite, C::kAccessDenied, 75},
      {true, HostCall::kOpenWrite, C::kTooManyFiles, 67},
      {true, HostCall::kOpenWrite, C::kOtherFailure, 67},
      {true, HostCall::kOpenWrite, C::kDriveNotReady, 71},
      {false, HostCall::kCreate, C::kAccessDenied, 75},
      {false, HostCall::kCreate, C::kCannotMakeEntry, 67},
      {false, HostCall::kCreate, C::kFileNotFound, 53},
      {false, HostCall::kCreate, C::kWriteProtected, 70},
      {false, HostCall::kClose, C::kDeviceFailure, 57},     // after the create
      {false, HostCall::kOpenWrite, C::kAccessDenied, 75},  // the reopen
      {false, HostCall::kOpenWrite, C::kLockViolation, 70},
      {false, HostCall::kOpenWrite, C::kFileNotFound, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exists ? "existing, " : "new, ") +
                 CallName(c.call) + ", " + ConditionName(c.condition));
    if (c.exists) folder_.Write("OUT.TXT", "old");
    host_.FailCall(c.call, 1, c.condition);
    EXPECT_EQ(CodeRaisedBy([&] { OpenOutput(files_, "D:\\OUT.TXT", 2); }),
              c.code);
    EXPECT_TRUE(files_.empty());
    // An existing file is untouched; one created before the failure stays.
    if (c.exists || c.call != HostCall::kCreate) {
      EXPECT_EQ(Written(), c.exists ? "old" : "");
    } else {
      EXPECT_FALSE(folder_.Exists("OUT.TXT"));
    }
    std::filesystem::remove(folder_.Path("OUT.TXT"));
    host_.ClearFailures();
  }
}

TEST_P(FileWriterTest, ShortWriteKeepsWhatTheDiskTookAndRaises61Once) {
  struct Case {
    std::size_t length;  // of the one line written, without its line end
    int failing_write;
    std::size_t kept;  // the double takes half of the failing write
  };
  constexpr std::size_t B = kBlockSize;
  const Case cases[] = {
      {5, 1, 3},                            // at CloseAll: half of 7
      {B + 88, 1, B / 2},                   // the first block
      {B + 88, 2, B + 45},                  // the rest, at CloseAll
      {2 * B + 176, 2, B + (B + 176) / 2},  // the text past the buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + ", write " +
                 std::to_string(c.failing_write));
    std::string line;
    for (std::size_t i = 0; i < c.length; ++i) {
      line += static_cast<char>('a' + i % 26);
    }
    FileWriter& writer = Open();
    host_.FailCall(HostCall::kWrite, c.failing_write, C::kShortWrite);
    const int closes = FileCloses();
    int raised = 0;
    for (int step = 0; step < 3; ++step) {
      try {
        switch (step) {
          case 0:
            WriteText(writer, line);
            break;
          case 1:
            EndLine(LookupWriter(files_, 2));
            break;
          case 2:
            CloseAll(files_);
            break;
        }
      } catch (const RunError& error) {
        EXPECT_EQ(error.code(), 61);
        ++raised;
        break;
      }
    }
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(files_.empty());
    EXPECT_EQ(FileCloses() - closes, 1);
    EXPECT_EQ(Written(), (line + "\r\n").substr(0, c.kept));
    // Nothing is left to write back or close.
    const int writes = host_.Calls(HostCall::kWrite);
    EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), kNothingRaised);
    EXPECT_EQ(host_.Calls(HostCall::kWrite), writes);
    EXPECT_EQ(CodeRaisedBy([&] { LookupWriter(files_, 2); }), 52);
  }
}

// The table, not the writer, drops the entry: its number and its file are
// free again, with no other host call made for it.
TEST_P(FileWriterTest, AfterAShortWriteTheNumberAndTheFileAreFree) {
  FileWriter& writer = Open();
  host_.FailCall(HostCall::kWrite, 1, C::kShortWrite);
  EXPECT_EQ(CodeOfWrite(
                writer,
                [&] { WriteText(writer, std::string(kBlockSize + 88, 'w')); }),
            61);
  const int closes = FileCloses();
  EXPECT_EQ(files_.Numbers(), std::vector<int>{});
  EXPECT_EQ(CodeRaisedBy([&] { Open(); }), kNothingRaised);
  CloseAll(files_);
  EXPECT_EQ(FileCloses() - closes, 1);  // the new open's
  EXPECT_EQ(Written(), "");
}

TEST_P(FileWriterTest, FailedWriteLeavesTheFileOpen) {
  struct Case {
    FileCondition condition;
    int code;
  };
  const Case cases[] = {
      {C::kAccessDenied, 75},     {C::kOtherFailure, 75},
      {C::kSharingViolation, 70}, {C::kLockViolation, 70},
      {C::kWriteProtected, 70},   {C::kDriveNotReady, 71},
      {C::kWriteFault, 25},       {C::kDeviceFailure, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    FileWriter& writer = Open();
    host_.FailCall(HostCall::kWrite, 1, c.condition);
    EXPECT_EQ(
        CodeOfWrite(
            writer,
            [&] { WriteText(writer, std::string(kBlockSize + 88, 'w')); }),
        c.code);
    EXPECT_EQ(&LookupWriter(files_, 2), &writer);
    CloseAll(files_);
  }
}

// A write that fails at the k-th block raises what it raises on the
// caller's thread, cause and all, once; the file then holds every byte the
// writer took before the failure came (a short write: what the disk took).
TEST_P(FileWriterTest, FailedWriteAtAnyBlockLosesNothingTaken) {
  struct Case {
    FileCondition condition;
    int code;
  };
  const Case cases[] = {{C::kDeviceFailure, 57}, {C::kShortWrite, 61}};
  constexpr std::size_t kBlock = 512;
  files_.set_block_size(kBlock);
  // Lines of 64 bytes, eight to a block, five blocks.
  const std::string line(62, 'l');
  for (const Case& c : cases) {
    for (int k = 1; k <= 5; ++k) {
      SCOPED_TRACE(std::string(ConditionName(c.condition)) + " at write " +
                   std::to_string(k));
      FileWriter& writer = Open();
      host_.FailCall(HostCall::kWrite, k, c.condition);
      std::string taken;
      bool closing = false;
      std::optional<RunError> raised;
      try {
        for (int n = 0; n < 40; ++n) {
          const std::string text = std::to_string(n % 10) + line.substr(1);
          WriteText(writer, text);
          EndLine(writer);
          taken += text + "\r\n";
        }
        closing = true;
        CloseAll(files_);
      } catch (const RunError& error) {
        raised = error;
      }
      ASSERT_TRUE(raised.has_value());
      EXPECT_EQ(raised->code(), c.code);
      ASSERT_NE(raised->cause(), nullptr);
      EXPECT_EQ(raised->cause()->doing, "write");
      EXPECT_EQ(raised->cause()->error_number, ErrorNumberOf(c.condition));
      EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), kNothingRaised);
      EXPECT_TRUE(files_.empty());
      if (c.condition == C::kShortWrite) {
        EXPECT_EQ(Written(), taken.substr(0, (k - 1) * kBlock + kBlock / 2));
      } else if (closing) {
        // A close that fails lets the file go with the blocks before.
        EXPECT_EQ(Written(), taken.substr(0, (k - 1) * kBlock));
      } else {
        EXPECT_EQ(Written(), taken);  // the failed block written again
      }
    }
  }
}

TEST_P(FileWriterTest, FailuresAtClose) {
  struct Case {
    HostCall call;
    FileCondition condition;
    int code;
    bool stays_open;
  };
  const Case cases[] = {
      {HostCall::kWrite, C::kAccessDenied, 75, false},
      {HostCall::kWrite, C::kLockViolation, 70, false},
      {HostCall::kCutHere, C::kAccessDenied, 75, false},
      {HostCall::kSeekEnd, C::kOtherFailure, 63, true},
      {HostCall::kSync, C::kDeviceFailure, 57, false},
      {HostCall::kSync, C::kAccessDenied, 75, false},
      {HostCall::kClose, C::kAccessDenied, 75, false},
      {HostCall::kClose, C::kSharingViolation, 70, false},
      {HostCall::kSyncFolder, C::kDeviceFailure, 57, false},
      {HostCall::kSyncFolder, C::kAccessDenied, 75, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CallName(c.call)) + ", " +
                 ConditionName(c.condition));
    FileWriter& writer = Open();
    WriteText(writer, "abc");
    EndLine(writer);
    host_.FailCall(c.call, 1, c.condition);
    const int closes = FileCloses();
    EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), c.code);
    EXPECT_EQ(files_.Find(2) != nullptr, c.stays_open);
    EXPECT_EQ(FileCloses() - closes, c.stays_open ? 0 : 1);
    if (c.stays_open) {
      CloseAll(files_);
      EXPECT_EQ(Written(), "abc\r\n");
    }
  }
}

TEST_P(FileWriterTest, CloseAllSyncsWritersAndStopsAtTheFirstFailure) {
  folder_.Write("in.txt", "A\r\n");
  OpenInput(files_, "D:\\IN.TXT", 3);
  OpenOutput(files_, "D:\\OUT.TXT", 2);
  OpenOutput(files_, "D:\\TWO.TXT", 4);
  const int closes = FileCloses();
  host_.FailCall(HostCall::kSync, 1, C::kDeviceFailure);
  EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), 57);
  EXPECT_EQ(files_.Numbers().size(), 2u);  // the files not yet visited
  CloseAll(files_);
  EXPECT_TRUE(files_.empty());
  EXPECT_EQ(host_.Calls(HostCall::kSync), 2);        // readers are not synced
  EXPECT_EQ(host_.Calls(HostCall::kSyncFolder), 1);  // the file synced whole
  EXPECT_EQ(FileCloses() - closes, 3);
}

// Records the ranges whose write-back a writer starts, and the order of the
// write-backs and the flushes.
class WritebackRecorder final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  FileCondition StartWriteback(HostHandle handle, std::uint64_t offset,
                               std::uint64_t length) override {
    events.push_back("start " + std::to_string(offset) + "+" +
                     std::to_string(length));
    return HostWrapper::StartWriteback(handle, offset, length);
  }
  FileCondition Sync(HostHandle handle) override {
    events.push_back("sync");
    return HostWrapper::Sync(handle);
  }
  std::vector<std::string> events;
};

TEST_P(FileWriterTest, WritebackStartsAsTheBytesGoOutAndTheFlushStaysLast) {
  struct Case {
    const char* what;
    std::size_t writeback_size;
    std::vector<std::size_t> lines;  // lengths with their CR LF
    std::vector<std::string> events;
  };
  // Blocks of 512 bytes.
  const Case cases[] = {
      {"never", 0, {600, 600, 600}, {"sync"}},
      {"less than one write-back size", 2048, {1000}, {"sync"}},
      {"every four blocks",
       2048,
       std::vector<std::size_t>(10, 512),
       {"start 0+2048", "start 2048+2048", "sync"}},
      {"a size that is no number of blocks: the first block past it",
       1000,
       std::vector<std::size_t>(5, 512),
       {"start 0+1024", "start 1024+1024", "sync"}},
      {"a line longer than a block in one write",
       2048,
       {100, 3000, 100},
       {"start 0+3098", "sync"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritebackRecorder recorder(host_);
    HostNames names(recorder);
    OpenFileTable files(names);
    files.set_block_size(512);
    files.set_writeback_size(c.writeback_size);
    files.set_background_io(GetParam());
    OpenOutput(files, "D:\\OUT.TXT", 2);
    FileWriter& writer = LookupWriter(files, 2);
    std::string expected;
    char fill = 'a';
    for (const std::size_t length : c.lines) {
      const std::string text(length - 2, fill++);
      WriteText(writer, text);
      EndLine(writer);
      expected += text + "\r\n";
    }
    CloseAll(files);
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(Written(), expected);
  }
}

TEST_P(FileWriterTest, FailedWritebackRaisesItsCodeWithTheFileOpen) {
  files_.set_block_size(512);
  files_.set_writeback_size(512);
  FileWriter& writer = Open();
  host_.FailCall(HostCall::kStartWriteback, 1, C::kDeviceFailure);
  const std::string text(600, 'x');
  EXPECT_EQ(CodeOfWrite(writer, [&] { WriteText(writer, text); }), 57);
  EXPECT_EQ(&LookupWriter(files_, 2), &writer);
  CloseAll(files_);
  // The block written; in the background the rest of the text had gone
  // into the second block before the failure came, and goes out at the
  // close.
  EXPECT_EQ(Written(), std::string(GetParam() ? 600 : 512, 'x'));
}

// A real full disk: a tmpfs of 16 KiB, mounted when the tests run as root.
TEST_P(FileWriterTest, FullDiskKeepsTheBytesThatFit) {
#if !HAVE_UMOUNT2
  GTEST_SKIP() << "no tmpfs mounts on this host";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  folder_.MakeFolder("disk");
  const std::string disk = folder_.Path("disk");
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  host_.SetEnvironment("KWELD_DRIVE_E", disk);
  std::string stream;
  int raised = 0;
  {
    OpenOutput(files_, "E:\\FULL.TXT", 2);
    try {
      for (int i = 0; i < 1000; ++i) {
        const std::string line =
            "line " + std::to_string(i) + " " +
            std::string(90, static_cast<char>('a' + i % 26));
        stream += line + "\r\n";
        FileWriter& writer = LookupWriter(files_, 2);
        WriteText(writer, line);
        EndLine(writer);
      }
      CloseAll(files_);
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), 61);
      ++raised;
    }
  }
  EXPECT_EQ(CodeRaisedBy([&] { CloseAll(files_); }), kNothingRaised);
  const std::string full = disk + "/FULL.TXT";
  std::ifstream in(full, std::ios::binary);
  const std::string kept(std::istreambuf_iterator<char>(in), {});
  // The disk took all it could: not one more byte fits.
  const int probe = ::open(full.c_str(), O_WRONLY | O_APPEND);
  const bool readable = in.good() || in.eof();
  const bool more_fits = probe >= 0 && ::write(probe, "x", 1) == 1;
  if (probe >= 0) ::close(probe);
  ::umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(files_.empty());
  ASSERT_TRUE(readable);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), stream.size());
  EXPECT_FALSE(more_fits);
  EXPECT_EQ(kept, stream.substr(0, kept.size()));
#endif
}

// Every test runs with the reads or writes on the caller's thread, and on
// a thread of their own.
INSTANTIATE_TEST_SUITE_P(Modes, FileWriterTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InTheBackground"
                                             : "OnTheCallersThread";
                         });

}  // namespace
}  // namespace kweld
