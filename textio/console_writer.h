// The console writer: standard output, 80 columns wide. Its mode is fixed at
// start-up: terminal mode when standard output is a terminal (the writer
// keeps its own 80-column cursor and folds lines itself), redirected mode
// otherwise (CR and LF as CR LF).
//
// Output is held back until the end of the line and then sent in one write;
// whatever else reaches standard output (a bell, the fatal report, the key
// prompt) or standard error comes after a Flush, so the byte stream is the
// same as if every byte went out at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"
#include "textio/text_writer.h"

namespace kweld {

enum class ConsoleMode { kTerminal, kRedirected };

class ConsoleWriter final : public TextWriter {
 public:
  ConsoleWriter(Host& host, ConsoleMode mode);
  ~ConsoleWriter() override;  // flushes
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // Console output raises no failure: the host's result is ignored.
  void WriteText(TextView text, CallSite site) override;
  void WriteSpaces(int count, CallSite site) override;
  void EndLine(CallSite site) override;

  ConsoleMode mode() const { return mode_; }
  // The number of characters already on the current line.
  int column() const;

  // The bell, straight to standard output after what is held back, outside
  // the writer's column.
  void Beep();
  // Terminal mode: clears the screen and homes the cursor; redirected mode:
  // nothing reaches standard output.
  void ClearScreen();

  // Sends what is held back to standard output in one write.
  void Flush();

 private:
  // One character through the console's character path.
  void Put(unsigned char character);
  void PutRedirected(unsigned char character);
  void PutOnTerminal(unsigned char character);
  // Terminal mode: the cursor to column 1 of the next row, scrolling from
  // the last row of the window.
  void NewRow();
  // Holds bytes back for the next Flush.
  void Send(const char* bytes, std::size_t size);

  Host& host_;
  ConsoleMode mode_;
  int cursor_row_ = 1;     // terminal mode, 1..24
  int cursor_column_ = 1;  // terminal mode, 1..81
  std::uint8_t redirected_column_ = 0;
  std::string held_;
};

}  // namespace kweld
