/*
 * Turns text, runs of blanks and line ends into console bytes while tracking the column by one of
 * two rules. WriteText and WriteSpaces compare column() with the 80-column width, end the line if
 * need be, and pass characters one at a time to Put, which picks the path for the mode. Both paths
 * gather bytes in held_ through Send, and Flush hands them to the host. Beep writes to the host
 * directly, so it has to flush first.
 */
#include "textio/console_writer.h"

namespace kweld {

namespace {

constexpr int kLineWidth = 80;
constexpr int kFullLine = kLineWidth + 1;  // the cursor column of a full line
constexpr int kLastRow = 24;
// A line longer than this goes out in more than one write.
constexpr std::size_t kMostHeld = 4096;

constexpr unsigned char kBell = 0x07;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kHome = 0x0B;
constexpr unsigned char kFormFeed = 0x0C;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCursorRight = 0x1C;
constexpr unsigned char kCursorLeft = 0x1D;
constexpr unsigned char kCursorUp = 0x1E;
constexpr unsigned char kCursorDown = 0x1F;
constexpr unsigned char kDelete = 0x7F;

constexpr char kLineEnd[] = "\r\n";
constexpr char kClearAndHome[] = "\x1b[H\x1b[2J";

}  // namespace

ConsoleWriter::ConsoleWriter(Host& host, ConsoleMode mode)
    : host_(host), mode_(mode) {}

// The host must outlive the writer, since this may still write to it.
ConsoleWriter::~ConsoleWriter() { Flush(); }

// Both modes report a count from 0: the terminal cursor starts at 1, so its 81 after a full line
// gives 80.
int ConsoleWriter::column() const {
  return mode_ == ConsoleMode::kTerminal ? cursor_column_ - 1
                                         : redirected_column_;
}

void ConsoleWriter::Send(const char* bytes, std::size_t size) {
  held_.append(bytes, size);
  if (held_.size() >= kMostHeld) Flush();
}

void ConsoleWriter::Flush() {
  if (held_.empty()) return;
  host_.WriteConsole(held_.data(), held_.size());
  held_.clear();
}

void ConsoleWriter::WriteText(TextView text, CallSite site) {
  const int c = column();
  const int n = TextLength(text);
  // At the start of a line no text, however long, ends the line first. From column 9 there is room
  // for 80 - 9 = 71 characters, so a text of 75 starts a new line.
  if (c != 0 && (n >= 256 || c > kLineWidth || kLineWidth - c < n)) {
    EndLine(site);
  }
  for (const char character : text) Put(static_cast<unsigned char>(character));
}

void ConsoleWriter::WriteSpaces(int count, CallSite site) {
  const BlankRun run = PlanBlankRun(column(), count, kLineWidth);
  // The line has to end before the blanks, which are planned for the new line: 20 at column 70
  // leave 10 there.
  if (run.end_line) EndLine(site);
  for (int i = 0; i < run.blanks; ++i) Put(' ');
}

void ConsoleWriter::EndLine(CallSite) {
  Put(kCarriageReturn);
  Flush();
}

void ConsoleWriter::Beep() {
  Flush();
  const char bell = static_cast<char>(kBell);
  // Going through Put would count a column in redirected mode and call Beep again without end in
  // terminal mode.
  host_.WriteConsole(&bell, 1);
}

void ConsoleWriter::ClearScreen() {
  if (mode_ != ConsoleMode::kTerminal) return;
  Send(kClearAndHome, sizeof kClearAndHome - 1);
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void ConsoleWriter::Put(unsigned char character) {
  if (mode_ == ConsoleMode::kTerminal) {
    PutOnTerminal(character);
  } else {
    PutRedirected(character);
  }
}

void ConsoleWriter::PutRedirected(unsigned char character) {
  switch (character) {
    case kLineFeed:
    case kCarriageReturn:
      Send(kLineEnd, 2);
      redirected_column_ = 0;
      return;
    case kTab:
      redirected_column_ =
          static_cast<std::uint8_t>((redirected_column_ + 9) / 8 * 8);
      break;
    case kHome:
    case kFormFeed:
      redirected_column_ = 0;
      break;
    default:
      // The column is one byte wide and wraps: 256 characters bring it back to 0.
      ++redirected_column_;
  }
  const char byte = static_cast<char>(character);
  Send(&byte, 1);
}

void ConsoleWriter::NewRow() {
  // On the last row the terminal scrolls the line feed itself.
  Send(kLineEnd, 2);
  if (cursor_row_ < kLastRow) ++cursor_row_;
  cursor_column_ = 1;
}

void ConsoleWriter::PutOnTerminal(unsigned char character) {
  switch (character) {
    case kCarriageReturn:
    case kLineFeed:
      NewRow();
      return;
    case kTab: {
      if (cursor_column_ == kFullLine) NewRow();
      // From column 3 the stop is 2 / 8 * 8 + 9 = 9, six blanks on; the highest stop is 81, the
      // full line.
      const int stop = (cursor_column_ - 1) / 8 * 8 + 9;
      while (cursor_column_ < stop && cursor_column_ < kFullLine) {
        Send(" ", 1);
        ++cursor_column_;
      }
      return;
    }
    case kBell:
      Beep();
      return;
    case kHome:
      Send("\x1b[H", 3);
      cursor_row_ = 1;
      cursor_column_ = 1;
      return;
    case kFormFeed:
      ClearScreen();
      return;
    case kCursorRight:
      if (cursor_column_ < kLineWidth) {
        Send("\x1b[C", 3);
        ++cursor_column_;
      }
      return;
    case kCursorLeft:
      if (cursor_column_ > 1) {
        Send("\x1b[D", 3);
        --cursor_column_;
      }
      return;
    case kCursorUp:
      if (cursor_row_ > 1) {
        Send("\x1b[A", 3);
        --cursor_row_;
      }
      return;
    case kCursorDown:
      if (cursor_row_ < kLastRow) {
        Send("\x1b[B", 3);
        ++cursor_row_;
      }
      return;
    default:
      break;
  }
  // The fold waits for the next character to draw, so 80 characters and a line end give one row
  // and no empty second one.
  if (cursor_column_ == kFullLine) NewRow();
  // A control byte would steer the terminal instead of showing; it takes its
  // column as a stand-in.
  const bool shown = character >= 0x20 && character != kDelete;
  // Bytes from 0x80 up go out unchanged and take a column each.
  const char glyph = shown ? static_cast<char>(character) : '?';
  Send(&glyph, 1);
  ++cursor_column_;
}

}  // namespace kweld
