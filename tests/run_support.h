// Shared helpers of the end-to-end tests: a tmpfs mount,
// file bytes, and running the built kweld with its standard output on a pipe
// or on a pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/list_maker.h"
#include "tests/support/run_warnings.h"
#include "tests/support/temp_folder.h"

namespace kweld::test {

namespace fs = std::filesystem;

// A tmpfs of the given size mounted on a folder of its own, unmounted when
// the object goes. Mounting needs root; ok() tells whether it worked.
class TmpfsMount {
 public:
  explicit TmpfsMount(std::string_view size);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // Mounts the file system again read-only; false, with why_not() set, when
  // that fails.
  bool MakeReadOnly();
  const fs::path& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string why_not_;
};

// The permission bits (07777) of path.
unsigned ModeOf(const fs::path& path);

// The emulator that runs the built kweld, as KWELD_EMULATOR names it (for a
// build for another processor); nothing when kweld runs by itself.
std::optional<std::string> Emulator();

// Empty when a signal handler on the main thread leaves it its own
// thread-local storage while another thread, with every signal blocked,
// runs beside it, as on every real host; else why not. qemu-user for 32-bit
// x86 holds one descriptor table for all threads: the handler's return gives
// the main thread the storage of the thread started last, and a run that
// takes a signal while its reads and writes run on a thread of their own
// then fails in the C++ library (a thread that joins itself).
std::string WhyNoSignalsBesideThreads();

// The command line that starts kweld (the built one unless binary names
// another) with arguments: through the emulator's words (its program looked
// up on PATH) when there is one. The first word is the program to execute.
std::vector<std::string> KweldCommand(const std::vector<std::string>& arguments,
                                      const fs::path& binary = KWELD_BINARY);

// A copy of the built kweld that every user may run, in a temporary folder
// of its own (the build folder may be private to its owner). Runs with
// RunOptions::user start it.
const fs::path& KweldForEveryUser();

// Whether user may enter (or run) path: asked in a child that becomes user.
bool ReachableBy(uid_t user, const fs::path& path);

// Where kweld's standard output goes: a pipe the test reads, /dev/null, no
// descriptor at all (kAllClosed: nor for standard input and error), or a
// device that is always full.
// kAppend: appended to RunOptions::append_to, as `>>FILE` does.
enum class Output { kPipe, kNull, kClosed, kAllClosed, kFull, kAppend };

// How to run kweld: its arguments, working folder and whole environment
// (nothing is inherited from the test's own).
struct RunOptions {
  std::vector<std::string> arguments;
  fs::path folder;
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  // The user (and group) id kweld runs as, when not the test's own: root
  // passes over permissions, an ordinary user does not. Such a run starts
  // KweldForEveryUser().
  std::optional<uid_t> user;
  // With user: the supplementary groups it runs with (none unless given).
  std::vector<gid_t> groups;
  // The largest file kweld may write, in bytes (ulimit -f), when limited.
  std::optional<std::uint64_t> file_size_limit;
  // The kweld to run, when not the one built (a copy another user can
  // reach, say).
  std::optional<fs::path> binary;
  // Called with the child's process id and the output so far, each time
  // output arrives and every few milliseconds, until the child ends.
  std::function<void(pid_t, const std::string&)> while_running;
  std::chrono::seconds time_limit{60};
  Output output = Output::kPipe;
  // The file kAppend appends standard output to; with errors_appended,
  // standard error too (`2>>FILE`), which is then not kept.
  fs::path append_to;
  bool errors_appended = false;
  // With an output other than a pipe, standard error kept in
  // RunResult::errors (through a file, read back at the end) rather than
  // left as the test's own.
  bool errors_kept = false;
  // With a pipe: the test reads this many bytes, then closes its end, as
  // `| head -c N` does.
  std::optional<std::size_t> read_at_most;
  // How long the child waits before it becomes kweld.
  std::chrono::milliseconds start_after{0};
  // The most file descriptors kweld may have open (RLIMIT_NOFILE).
  std::optional<unsigned long> open_files;
};

// The options of a plain run of kweld with arguments in folder.
RunOptions In(const fs::path& folder, std::vector<std::string> arguments);

struct RunResult {
  std::string output;  // every byte written to standard output
  // Every byte written to standard error, with a pipe or errors_kept.
  std::string errors;
  int status = -1;  // the exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it, if any
  bool timed_out = false;
};

// Runs kweld with standard output as options.output says (with a pipe,
// standard error on a pipe of its own) and standard input on /dev/null: all
// count as redirected.
RunResult RunKweldBinary(const RunOptions& options);

// Starts kweld without waiting; its standard output must not be a pipe.
pid_t SpawnKweld(const RunOptions& options);
// Waits for a kweld started by SpawnKweld.
RunResult WaitKweld(pid_t child);

// Which of kweld's standard input and output are on the terminal; the other
// is /dev/null for input, or a file for output.
struct TerminalEnds {
  bool input = true;
  bool output = true;
  fs::path output_file;  // where standard output goes when it is no terminal

  static TerminalEnds Both() { return {true, true, {}}; }
  static TerminalEnds InputFromNull() { return {false, true, {}}; }
  static TerminalEnds OutputTo(fs::path file) { return {true, false, file}; }
};

// A run on a pseudo-terminal. The script gets the session while the child
// runs and may read and type.
class TerminalSession {
 public:
  // Reads until text has appeared in the output or the time is up.
  bool WaitFor(std::string_view text, std::chrono::milliseconds limit);
  // True while the child has not ended.
  bool Running();
  void Type(std::string_view keys);
  const std::string& output() const { return output_; }

 private:
  friend RunResult RunOnTerminal(const RunOptions&, const TerminalEnds&,
                                 const std::function<void(TerminalSession&)>&);
  bool ReadSome(std::chrono::milliseconds limit);
  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  int wait_status_ = 0;
  std::string output_;
};

// Runs kweld with the given ends on a pseudo-terminal; the script runs while
// it does, then the terminal is read to the end.
RunResult RunOnTerminal(const RunOptions& options, const TerminalEnds& ends,
                        const std::function<void(TerminalSession&)>& script);

// text with every "{dir}" replaced by folder: expected output that names
// the folder a run was made in.

std::string WithFolder(std::string text, const fs::path& folder);

// The output cut into lines at CR LF; a last line without CR LF is kept as
// it is, and unterminated is set.
struct Lines {
  std::vector<std::string> lines;
  bool unterminated = false;
};
Lines SplitLines(std::string_view output);

// Compares output with expected line by line. An expected line "*" stands for
// any non-empty line of printable text (the free wording); one ending in "*"
// for a line that begins with the rest and goes on. Returns the mismatches,
// empty when the output fits.
std::string LayoutMismatch(std::string_view output,
                           const std::vector<std::string>& expected);

// A small list of every kind of line (box-drawing header, entries, an empty
// line, a continuation line), and the same list as kweld rewrites it.
std::string SmallList();
std::string SmallListRewritten();

// The banner block that begins every run's output.
std::vector<std::string> BannerBlock();
// The closing block of a completed run, after the "Renaming" line.
std::vector<std::string> ClosingBlock();
// expected followed by more.
std::vector<std::string> Then(std::vector<std::string> expected,
                              const std::vector<std::string>& more);

}  // namespace kweld::test
