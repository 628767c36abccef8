/*
 * Runs short scripts of console calls and checks what comes out. Scripts are lists of Op values
 * that RunOps replays on a writer. Two tests write to a FaultyHost and compare the collected
 * bytes, the column and the separate writes. The last test runs the script in a child process on a
 * real pseudo-terminal, then feeds the bytes to Screen, a small terminal model, to compare the
 * rows a user would see at two widths.
 */
#include "textio/console_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/system_host.h"
#include "tests/support/faulty_host.h"

namespace kweld {
namespace {

// One call on the console.
struct Op {
  // The kind decides which field counts: text for kText, count for kSpaces, neither for the rest.
  enum Kind { kText, kSpaces, kEndLine, kBeep, kClear } kind;
  std::string text;
  int count = 0;
};
Op Put(std::string text) { return {Op::kText, std::move(text)}; }
Op Put(int length, char c) { return {Op::kText, std::string(length, c)}; }
Op Spaces(int count) { return {Op::kSpaces, "", count}; }
Op End() { return {Op::kEndLine, ""}; }
Op Bell() { return {Op::kBeep, ""}; }
Op Clear() { return {Op::kClear, ""}; }

// Text, blanks and line ends go through free functions that need no CallSite from the test; Beep
// and ClearScreen are called on the console itself.
void RunOps(ConsoleWriter& console, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kText:
        WriteText(console, op.text);
        break;
      case Op::kSpaces:
        WriteSpaces(console, op.count);
        break;
      case Op::kEndLine:
        EndLine(console);
        break;
      case Op::kBeep:
        console.Beep();
        break;
      case Op::kClear:
        console.ClearScreen();
        break;
    }
  }
}

std::string Repeat(int length, char c) { return std::string(length, c); }
const std::string kCrLf = "\r\n";

TEST(ConsoleWriterTest, ByteStreams) {
  using M = ConsoleMode;
  struct Case {
    const char* what;
    ConsoleMode mode;
    std::vector<Op> ops;
    std::string bytes;
    // The value of column() after the last op, which shows state the bytes alone do not.
    int column;
  };
  // Some sums behind the expected values: 300 characters leave the redirected column at 300 - 256
  // = 44, and one more makes 45; 20 blanks at column 70 pass the width by 90 - 80 = 10. Some
  // literals are split after a hex escape because the next letter would otherwise be read as part
  // of it, as in \x0b followed by c.
  const Case cases[] = {
      // Redirected: every byte as it comes, CR and LF as CR LF.
      {"75 characters at column 9 start a new line",
       M::kRedirected,
       {Put(9, 'a'), Put(75, 'b')},
       Repeat(9, 'a') + kCrLf + Repeat(75, 'b'),
       75},
      {"71 characters at column 9 still fit",
       M::kRedirected,
       {Put(9, 'a'), Put(71, 'b')},
       Repeat(9, 'a') + Repeat(71, 'b'),
       80},
      {"100 characters stay one line; an empty text then ends it",
       M::kRedirected,
       {Put(100, 'a'), Put("")},
       Repeat(100, 'a') + kCrLf,
       0},
      {"256 characters at column 1 start a new line",
       M::kRedirected,
       {Put("a"), Put(256, 'b')},
       "a" + kCrLf + Repeat(256, 'b'),
       0},
      {"256 characters at the start of a line do not",
       M::kRedirected,
       {Put(256, 'b')},
       Repeat(256, 'b'),
       0},
      {"the column counts modulo 256",
       M::kRedirected,
       {Put(300, 'a'), Put("x")},
       Repeat(300, 'a') + "x",
       45},
      {"20 blanks at column 70 wrap to 10",
       M::kRedirected,
       {Put(70, 'a'), Spaces(20)},
       Repeat(70, 'a') + kCrLf + Repeat(10, ' '),
       10},
      {"10 blanks at the start of a line",
       M::kRedirected,
       {Spaces(10)},
       Repeat(10, ' '),
       10},
      {"no blanks for a negative count",
       M::kRedirected,
       {Put(5, 'a'), Spaces(-3)},
       Repeat(5, 'a'),
       5},
      {"blanks past column 80 wrap even for a count of 0",
       M::kRedirected,
       {Put(100, 'a'), Spaces(0)},
       Repeat(100, 'a') + kCrLf + Repeat(20, ' '),
       20},
      {"EndLine alone", M::kRedirected, {End()}, kCrLf, 0},
      {"LF and CR in a text go out as CR LF",
       M::kRedirected,
       {Put("a\nb\rc")},
       "a\r\nb\r\nc",
       1},
      {"Beep lands between the bytes around it",
       M::kRedirected,
       {Put("ab"), Bell(), Put("cd")},
       "ab\acd",
       4},
      {"Beep leaves the column alone",
       M::kRedirected,
       {Put(78, 'a'), Bell(), Put("xy")},
       Repeat(78, 'a') + "\axy",
       80},
      {"TAB to column 8, then 72 characters fit",
       M::kRedirected,
       {Put("abc\t"), Put(72, 'b')},
       "abc\t" + Repeat(72, 'b'),
       80},
      {"TAB from column 8 to 16",
       M::kRedirected,
       {Put("\t\t"), Put(65, 'b')},
       "\t\t" + kCrLf + Repeat(65, 'b'),
       65},
      {"VT and FF reset the column; other control bytes count",
       M::kRedirected,
       {Put("ab\x0b"
            "c\x0c"
            "de\x01")},
       "ab\x0b"
       "c\x0c"
       "de\x01",
       3},
      {"ClearScreen writes nothing",
       M::kRedirected,
       {Put("ab"), Clear()},
       "ab",
       2},

      // Terminal: the writer's own 80-column cursor.
      {"80 characters then EndLine: one line end",
       M::kTerminal,
       {Put(80, 'a'), End()},
       Repeat(80, 'a') + kCrLf,
       0},
      {"100 characters fold after 80",
       M::kTerminal,
       {Put(100, 'a'), Put("")},
       Repeat(80, 'a') + kCrLf + Repeat(20, 'a'),
       20},
      {"a text that does not fit starts a new line",
       M::kTerminal,
       {Put(70, 'a'), Put(20, 'b')},
       Repeat(70, 'a') + kCrLf + Repeat(20, 'b'),
       20},
      {"an empty text after a full line writes nothing",
       M::kTerminal,
       {Put(80, 'a'), Put("")},
       Repeat(80, 'a'),
       80},
      {"20 blanks at column 70",
       M::kTerminal,
       {Put(70, 'a'), Spaces(20)},
       Repeat(70, 'a') + kCrLf + Repeat(10, ' '),
       10},
      {"TAB draws blanks to the next stop",
       M::kTerminal,
       {Put("ab\tc")},
       "ab      c",
       9},
      {"control bytes take a column as a stand-in",
       M::kTerminal,
       {Put("a\x01\x1b"
            "b")},
       "a??b",
       4},
      {"ClearScreen clears and homes",
       M::kTerminal,
       {Put("ab"), Clear(), Put("c")},
       "ab\x1b[H\x1b[2Jc",
       1},
      {"Beep", M::kTerminal, {Put("ab"), Bell()}, "ab\a", 2},
      {"cursor moves stay in the window",
       M::kTerminal,
       {Put("\x1d\x1e"
            "ab\x1d\x1c\x1c\x1f")},
       "ab\x1b[D\x1b[C\x1b[C\x1b[B",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host and writer for each case, so no column or held byte carries over.
    SystemHost real;
    FaultyHost host(real);
    ConsoleWriter console(host, c.mode);
    RunOps(console, c.ops);
    // Text without a line end is still held by the writer, so the host would lack it without this.
    console.Flush();
    EXPECT_EQ(host.console(), c.bytes);
    EXPECT_EQ(console.column(), c.column);
  }
}

// Whole lines go out in one write each; a bell or a flush first sends what
// is held back, so the bytes keep their order.
TEST(ConsoleWriterTest, SendsWholeLinesAndFlushesBeforeABell) {
  for (const ConsoleMode mode :
       {ConsoleMode::kRedirected, ConsoleMode::kTerminal}) {
    SystemHost real;
    FaultyHost host(real);
    {
      // The inner block ends the writer's life while the host is still there to receive the last
      // write.
      ConsoleWriter console(host, mode);
      RunOps(console, {Put("Renaming "), Put("A.LST"), Put(" to "),
                       Put("KWFILES.OLD"), Put("."), End(), Put("ab"), Bell(),
                       Put("DONE!"), End(), Put("held")});
      // The five texts and their line end arrive as one write, the bell pushes "ab" out ahead of
      // itself, and "held" is not there yet because no line end followed it.
      EXPECT_EQ(host.console_writes(),
                (std::vector<std::string>{"Renaming A.LST to KWFILES.OLD.\r\n",
                                          "ab", "\a", "DONE!\r\n"}));
    }
    // What is still held back goes when the writer does.
    EXPECT_EQ(host.console_writes().back(), "held");
  }
}

// What a terminal of the given width shows for bytes: rows of text, with the
// terminal's own wrap at its right margin.
std::vector<std::string> Screen(const std::string& bytes, int width) {
  // There is one row even for no bytes; a further row appears as soon as the cursor moves down to
  // it, so a final line end leaves an empty last row.
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  int column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\r') {
      // CR and LF act separately, as on a raw terminal: CR returns to the left edge and LF moves
      // down in the same column.
      column = 0;
    } else if (b == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // The sequence runs up to its first letter. One that is neither of the two below is skipped
      // without effect, so cursor moves are not modelled here.
      std::size_t end = i + 2;
      while (end < bytes.size() &&
             !std::isalpha(static_cast<unsigned char>(bytes[end])))
        ++end;
      const std::string sequence = bytes.substr(i, end + 1 - i);
      if (sequence == "\x1b[H") {
        row = 0;
        column = 0;
      } else if (sequence == "\x1b[2J") {
        // Clearing empties the rows but keeps their number, which is why the ClearScreen case
        // expects "new" and then an empty row.
        rows.assign(rows.size(), "");
      }
      i = end;
    } else if (b != '\a') {
      // The wrap waits for the next character, so 80 characters and CR LF at width 80 fill one
      // row.
      if (column == width) {  // the terminal's own wrap
        column = 0;
        if (++row == rows.size()) rows.emplace_back();
      }
      std::string& line = rows[row];
      // A character to the right of the row's end pads the gap with blanks: "ab", LF, "c" puts c
      // at column 2 and gives the row "  c". Within the row it overwrites.
      if (line.size() < static_cast<std::size_t>(column) + 1) {
        line.resize(column + 1, ' ');
      }
      line[column++] = b;
    }
  }
  return rows;
}

// Runs ops in a child whose standard output is a pseudo-terminal's slave,
// with the console mode the child finds there; the bytes the master gets.
std::string OnPseudoTerminal(const std::vector<Op>& ops) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  // By default a terminal turns LF into CR LF on output, which would add a second CR to each line
  // end.
  termios raw;
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);  // the bytes arrive as written
  ::tcsetattr(slave, TCSANOW, &raw);

  // Empties the stdio buffers before the fork, so the child gets no copy of pending output.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(slave, 1);
    SystemHost host;
    // The exit status carries the result to the parent. _exit also keeps the child from running
    // the test program's own exit work.
    if (!host.IsTerminal(1)) ::_exit(3);
    ConsoleWriter console(host, ConsoleMode::kTerminal);
    RunOps(console, ops);
    // _exit runs no destructors, so text still held by the writer would be lost without this.
    console.Flush();
    ::_exit(0);
  }
  // Reading starts only after the child has exited, so the output of the ops must fit in the
  // pseudo-terminal's buffer; otherwise the child would block in its write and never end.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child did not find a terminal";
  // The slave is still open here, so everything written waits to be read.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string bytes;
  char buffer[4096];
  // With the master non-blocking, read fails once nothing is left and that ends the loop; a
  // blocking read would wait forever on the open slave.
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, got);
  }
  ::close(slave);
  ::close(master);
  return bytes;
}

// The writer folds at 80 itself, so a wider terminal has to show the same rows as one of 80
// columns.
TEST(ConsoleWriterTest, LineLayoutOnATerminalOfAnyWidth) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"80 characters then EndLine give one line, not an empty one",
       {Put(80, 'a'), End(), Put("b")},
       {Repeat(80, 'a'), "b"}},
      {"a 100-character text folds after 80",
       {Put(100, 'a')},
       {Repeat(80, 'a'), Repeat(20, 'a')}},
      {"a text that does not fit the rest of the line starts a new one",
       {Put(70, 'a'), Put(20, 'b'), End()},
       {Repeat(70, 'a'), Repeat(20, 'b'), ""}},
      {"ClearScreen starts again at the top",
       {Put("old"), End(), Clear(), Put("new")},
       {"new", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The child runs once for each case, and the same bytes are then laid out at both widths.
    const std::string bytes = OnPseudoTerminal(c.ops);
    for (const int width : {80, 132}) {
      EXPECT_EQ(Screen(bytes, width), c.rows) << "terminal width " << width;
    }
  }
  // Compared as bytes, because Screen consumes the sequences and would show only an empty row.
  EXPECT_EQ(OnPseudoTerminal({Clear()}), "\x1b[H\x1b[2J");
}

}  // namespace
}  // namespace kweld
