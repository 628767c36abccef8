/*
 * Starts kweld in a forked child, waits for it with a time limit and gathers its output, errors
 * and end status for the tests to compare. The command is built before the fork; the child then
 * sets its descriptors and ends in BecomeKweld, while the parent reads from pipes, a temporary
 * file or a terminal until the output ends or the time is up. A second group of helpers builds
 * expected lines and matches them against captured output. Others ask what the host allows: tmpfs
 * mounts, other users, or signals beside threads.
 */
#include "tests/run_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#if HAVE_PTY_H
#include <pty.h>
#elif HAVE_UTIL_H
#include <util.h>
#endif
#if HAVE_UMOUNT2
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kweld::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pointers borrow from strings, which must outlive the result and stay unchanged. The closing
// null is what execve takes as the end of the list.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) {
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// A copy of the built kweld in a folder of its own that every user may
// enter (0755), for runs as another user: the build folder may lie where
// only its owner reaches it. Made once, and removed by the process that made
// it when it ends.
class SharedKweld {
 public:
  // owner_ is noted at once, so that the destructor can tell the process that made the folder from
  // a forked child that inherited the object.
  SharedKweld() : owner_(getpid()) {
    std::string pattern =
        (fs::temp_directory_path() / "kweld-shared-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder for kweld's copy: " +
                               std::string(std::strerror(errno)));
    }
    folder_ = pattern;
    binary_ = folder_ / "kweld";
    fs::copy_file(KWELD_BINARY, binary_);
    // mkdtemp makes the folder 0700, and the copied file takes the mode of its source, so both are
    // opened explicitly. chmod is not narrowed by the umask.
    if (chmod(folder_.c_str(), 0755) != 0 ||
        chmod(binary_.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot open kweld's copy to every user");
    }
  }
  // The object is a function's static, so this runs at normal process exit. Without the check on
  // the owner, a forked child leaving through exit would delete the copy while the parent still
  // uses it.
  ~SharedKweld() {
    if (getpid() != owner_) return;  // a child that exits normally
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  SharedKweld(const SharedKweld&) = delete;
  SharedKweld& operator=(const SharedKweld&) = delete;

  const fs::path& binary() const { return binary_; }

 private:
  pid_t owner_;
  fs::path folder_;
  fs::path binary_;
};

// The command that runs kweld as options ask, made before the fork.
std::vector<std::string> CommandFor(const RunOptions& options) {
  if (options.binary) return KweldCommand(options.arguments, *options.binary);
  if (!options.user) return KweldCommand(options.arguments);
  return KweldCommand(options.arguments, KweldForEveryUser());
}

// In the child: go to the folder and become kweld (command, as CommandFor
// gave it); never returns.
[[noreturn]] void BecomeKweld(const RunOptions& options,
                              const std::vector<std::string>& command) {
  if (options.open_files) {
    const rlimit limit{*options.open_files, *options.open_files};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
  }
  // The order counts: once setuid has given up root, the process may no longer change its groups.
  // The user id serves as the group id too.
  if (options.user &&
      (setgroups(options.groups.size(), options.groups.data()) != 0 ||
       setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
    _exit(125);
  }
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.start_after.count() > 0) {
    usleep(static_cast<useconds_t>(options.start_after.count() * 1000));
  }
  // Comes after the change of user, so the folder must be one that user can enter. Files opened
  // earlier by SetUpEnds were opened with the test's own rights and from its own folder.
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  std::vector<char*> c_argv = CStrings(command);
  std::vector<char*> c_env = CStrings(options.environment);
  // The test runner may have set the interrupt key aside; kweld starts with
  // the default, as from a shell.
  signal(SIGINT, SIG_DFL);
  // execve does not search PATH, which is why KweldCommand looks up the emulator's program
  // beforehand.
  execve(command[0].c_str(), c_argv.data(), c_env.data());
  _exit(127);
}

// name as found in the folders of the test's own PATH; name itself when it
// holds a "/" or is found nowhere.
std::string FoundOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  if (name.find('/') != std::string::npos || path == nullptr) return name;
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// Reads what fd holds, which poll found ready, onto into; false at its end.
bool ReadReady(int fd, std::string& into) {
  char buffer[64 * 1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  return false;  // end of file, or EIO once the terminal's other end closed
}

// Reads what fd has within limit; false at the end of the output.
bool ReadAvailable(int fd, std::string& into, milliseconds limit) {
  pollfd poller{fd, POLLIN, 0};
  const int ready = poll(&poller, 1, static_cast<int>(limit.count()));
  if (ready <= 0) return true;
  return ReadReady(fd, into);
}

// Exactly one branch applies to an ended child, and the other field keeps its default: exit 3
// gives status 3 and signal 0, while SIGKILL gives status -1 and signal 9.
void Decode(int wait_status, RunResult& result) {
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
}

}  // namespace

// A failure does not throw: mounted_ stays false and why_not_ holds the reason, so a test can look
// at ok() and skip itself.
TmpfsMount::TmpfsMount(std::string_view size) {
#if !HAVE_UMOUNT2
  (void)size;
  why_not_ = "no tmpfs mounts on this host";
#else
  const std::string options = "size=" + std::string(size);
  if (geteuid() != 0) {
    why_not_ = "mounting a tmpfs needs root";
    return;
  }
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) !=
      0) {
    why_not_ = std::string("mount failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
#endif
}

bool TmpfsMount::MakeReadOnly() {
  if (mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
            nullptr) != 0) {
    why_not_ = std::string("read-only remount failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The body runs before folder_ is destroyed, so the mount is gone by then. MNT_DETACH unhooks the
// file system even while something still has a file open on it.
TmpfsMount::~TmpfsMount() {
#if HAVE_UMOUNT2
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
#endif
}

// Follows symbolic links. A path that cannot be examined gives 0, the same as a file with mode
// 0000.
unsigned ModeOf(const fs::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// A variable set to nothing counts as unset.
std::optional<std::string> Emulator() {
  const char* emulator = getenv("KWELD_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') return std::nullopt;
  return std::string(emulator);
}

// The copy is made on the first call and shared by later ones; a failure to make it reaches the
// caller as an exception.
const fs::path& KweldForEveryUser() {
  static const SharedKweld copy;
  return copy.binary();
}

// The child takes on the user for good, so the test keeps its own identity. access judges by the
// real user id, which setuid changes along with the effective one when called by root. A failed
// change of user also answers false.
bool ReachableBy(uid_t user, const fs::path& path) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const bool dropped =
        setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
    _exit(dropped && access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

namespace {

// The handler does nothing but store here; volatile sig_atomic_t is the type a handler may write
// and the waiting loop must read afresh each time.
volatile sig_atomic_t probe_signal = 0;

void NoteProbeSignal(int signal) { probe_signal = signal; }

}  // namespace

std::string WhyNoSignalsBesideThreads() {
  // The probe runs once per process and its answer is kept. It works in a forked child because a
  // failing host may hang or crash there; either way the child does not exit with 0, and the
  // reason is returned.
  static const std::string why = [] {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      // SIGALRM keeps its default action, so a child that hangs is ended by a signal and counts as
      // a failure.
      alarm(10);  // a host that loses the thread may also hang in it
      struct sigaction action {};
      action.sa_handler = NoteProbeSignal;
      sigemptyset(&action.sa_mask);
      sigaction(SIGUSR1, &action, nullptr);
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      // A new thread inherits the mask of its creator. Blocking everything around the start leaves
      // the main thread as the only one that can take SIGUSR1, which is the case to be probed.
      pthread_sigmask(SIG_SETMASK, &all, &before);
      std::atomic<bool> stop = false;
      std::thread other([&stop] {
        while (!stop.load()) std::this_thread::yield();
      });
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      kill(getpid(), SIGUSR1);
      while (probe_signal == 0) std::this_thread::yield();
      stop = true;
      try {
        // With the wrong thread-local storage the main thread takes itself for the other one, and
        // join throws instead of waiting.
        other.join();
      } catch (const std::system_error&) {
        _exit(1);
      }
      _exit(0);
    }
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
      return std::string();
    }
    return std::string(
        "on this host a signal handler gives the main thread the "
        "thread-local storage of another thread (qemu-user for 32-bit x86 "
        "holds one descriptor table for all threads), so a run cannot take "
        "a signal beside its reading and writing threads here");
  }();
  return why;
}

// The emulator's words are split at white space, with no quoting. With KWELD_EMULATOR set to "emu
// -x 1" and emu found in /usr/bin, the command is /usr/bin/emu, -x, 1, the binary, then the
// arguments.
std::vector<std::string> KweldCommand(const std::vector<std::string>& arguments,
                                      const fs::path& binary) {
  std::vector<std::string> command;
  if (const std::optional<std::string> emulator = Emulator()) {
    std::istringstream words(*emulator);
    std::string word;
    while (words >> word) command.push_back(word);
    // A value of white space alone yields no words, and kweld then runs by itself.
    if (!command.empty()) command[0] = FoundOnPath(command[0]);
  }
  command.push_back(binary.string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

RunOptions In(const fs::path& folder, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.folder = folder;
  return options;
}

namespace {

// In the child: standard input on /dev/null, standard output as asked.
void SetUpEnds(const RunOptions& options, int pipe_write_end) {
  const Output output = options.output;
  const int null_input = open("/dev/null", O_RDONLY);
  dup2(null_input, STDIN_FILENO);
  // If the test itself ran with standard input closed, open returns descriptor 0 directly, and
  // closing it would undo the work. The same check guards the other descriptors below.
  if (null_input != STDIN_FILENO) close(null_input);
  switch (output) {
    case Output::kPipe:
      dup2(pipe_write_end, STDOUT_FILENO);
      break;
    case Output::kNull:
    case Output::kFull: {
      const char* device = output == Output::kNull ? "/dev/null" : "/dev/full";
      const int fd = open(device, O_WRONLY);
      dup2(fd, STDOUT_FILENO);
      if (fd != STDOUT_FILENO) close(fd);
      break;
    }
    case Output::kClosed:
      close(STDOUT_FILENO);
      break;
    case Output::kAppend: {
      // There is no O_CREAT, so append_to must exist beforehand.
      const int fd = open(options.append_to.c_str(), O_WRONLY | O_APPEND);
      dup2(fd, STDOUT_FILENO);
      if (fd != STDOUT_FILENO) close(fd);
      break;
    }
    case Output::kAllClosed:
      close(STDIN_FILENO);
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
      break;
  }
  // Runs after the switch, so it overrides whatever standard error was set to before. When output
  // is appended as well, the file is open twice; O_APPEND puts each write at the current end, so
  // neither stream overwrites the other.
  if (options.errors_appended) {
    const int fd = open(options.append_to.c_str(), O_WRONLY | O_APPEND);
    dup2(fd, STDERR_FILENO);
    if (fd != STDERR_FILENO) close(fd);
  }
}

}  // namespace

namespace {

// Starts kweld with its standard output as options say and, unless
// error_fd is -1, its standard error on error_fd.
pid_t Spawn(const RunOptions& options, int error_fd) {
  const std::vector<std::string> command = CommandFor(options);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (error_fd >= 0) {
      dup2(error_fd, STDERR_FILENO);
      close(error_fd);
    }
    SetUpEnds(options, -1);
    BecomeKweld(options, command);
  }
  return child;
}

}  // namespace

pid_t SpawnKweld(const RunOptions& options) {
  if (options.output == Output::kPipe) {
    throw std::logic_error("SpawnKweld has no pipe to read");
  }
  return Spawn(options, -1);
}

// Waits without a time limit, so the caller must see to it that the child ends. Only status and
// signal are filled in.
RunResult WaitKweld(pid_t child) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  Decode(wait_status, result);
  return result;
}

// Two ways of waiting: without a pipe there is nothing to read, so the child is asked after every
// millisecond; with one, the end of both streams ends the loop and the child is reaped afterwards.
RunResult RunKweldBinary(const RunOptions& options) {
  if (options.output != Output::kPipe) {
    // Standard error kept goes to a file, read once the run has ended.
    const std::unique_ptr<FILE, int (*)(FILE*)> errors(
        options.errors_kept ? std::tmpfile() : nullptr, &std::fclose);
    if (options.errors_kept && errors == nullptr) {
      throw std::runtime_error("tmpfile failed");
    }
    const pid_t child = Spawn(options, errors ? fileno(errors.get()) : -1);
    const Clock::time_point deadline = Clock::now() + options.time_limit;
    int wait_status = 0;
    RunResult result;
    // waitpid gives 0 while the child runs, and its process id once it has been reaped. After a
    // kill a blocking wait follows, so wait_status holds the SIGKILL that Decode reports.
    while (waitpid(child, &wait_status, WNOHANG) == 0) {
      if (options.while_running) options.while_running(child, result.output);
      if (Clock::now() > deadline) {
        result.timed_out = true;
        kill(child, SIGKILL);
        waitpid(child, &wait_status, 0);
        break;
      }
      usleep(1000);
    }
    Decode(wait_status, result);
    if (!errors) return result;
    // The child wrote through the same open file and so moved the shared position to the end;
    // without the rewind nothing would be read.
    std::rewind(errors.get());
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, errors.get())) > 0) {
      result.errors.append(block, got);
    }
    return result;
  }
  int pipe_ends[2];
  int error_ends[2];
  if (pipe(pipe_ends) != 0 || pipe(error_ends) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::vector<std::string> command = CommandFor(options);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(error_ends[1], STDERR_FILENO);
    SetUpEnds(options, pipe_ends[1]);
    // kweld must not inherit these. If it held a read end itself, its writes would not fail once
    // the test had closed the other one.
    for (int end : {pipe_ends[0], pipe_ends[1], error_ends[0], error_ends[1]}) {
      close(end);
    }
    BecomeKweld(options, command);
  }
  // The parent's write ends must go, or the read ends would never report the end of the output.
  close(pipe_ends[1]);
  close(error_ends[1]);
  RunResult result;
  const Clock::time_point deadline = Clock::now() + options.time_limit;
  bool open_end = true;
  bool errors_open = true;
  while (open_end || errors_open) {
    // Both at once: a run may fill either while the other stays quiet. A
    // closed end is left out by its negative number.
    pollfd ends[2] = {{open_end ? pipe_ends[0] : -1, POLLIN, 0},
                      {errors_open ? error_ends[0] : -1, POLLIN, 0}};
    // The wait of one millisecond bounds the delay before while_running and the deadline get their
    // turn in a quiet run. A hang-up sets revents too, and the read that follows then finds the
    // end.
    if (poll(ends, 2, 1) > 0) {
      if (ends[0].revents != 0) {
        open_end = ReadReady(pipe_ends[0], result.output);
      }
      if (ends[1].revents != 0) {
        errors_open = ReadReady(error_ends[0], result.errors);
      }
    }
    // One read may bring more than was asked for: with a limit of 10 and 300 bytes read, the
    // output is cut to 10. The loop ends without a kill, leaving kweld to meet the closed pipe.
    if (options.read_at_most && result.output.size() >= *options.read_at_most) {
      result.output.resize(*options.read_at_most);
      break;
    }
    if (options.while_running) options.while_running(child, result.output);
    if (Clock::now() > deadline) {
      result.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
  }
  // Closing comes before the wait: a kweld blocked on a full pipe would otherwise never end, and
  // waitpid would never return.
  close(pipe_ends[0]);
  close(error_ends[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  Decode(wait_status, result);
  return result;
}

// False means the terminal has ended; master_ is then -1, which makes later calls return false at
// once.
bool TerminalSession::ReadSome(milliseconds limit) {
  if (master_ < 0) return false;
  if (!ReadAvailable(master_, output_, limit)) {
    close(master_);
    master_ = -1;
    return false;
  }
  return true;
}

// Searches all output since the start, so text that appeared earlier matches at once, without new
// output. Reading goes in slices of 10 ms, and a last look after the end or the deadline catches
// text that came with the final bytes.
bool TerminalSession::WaitFor(std::string_view text, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() > deadline || !ReadSome(milliseconds(10))) {
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

// This may reap the child. ended_ then records that wait_status_ is final, so that neither this
// method nor RunOnTerminal waits for the process again.
bool TerminalSession::Running() {
  if (ended_) return false;
  if (waitpid(child_, &wait_status_, WNOHANG) == child_) ended_ = true;
  return !ended_;
}

// Keys typed after the terminal has ended are dropped without an error.
void TerminalSession::Type(std::string_view keys) {
  if (master_ >= 0 && write(master_, keys.data(), keys.size()) < 0) {
    throw std::runtime_error("typing on the terminal failed");
  }
}

// Standard error stays on the terminal, so it is mixed into output and errors remains empty. The
// output and while_running options are not consulted here. The time limit starts only when the
// script returns; waits within the script need limits of their own.
RunResult RunOnTerminal(const RunOptions& options, const TerminalEnds& ends,
                        const std::function<void(TerminalSession&)>& script) {
  const std::vector<std::string> command = CommandFor(options);
  TerminalSession session;
  session.child_ = forkpty(&session.master_, nullptr, nullptr, nullptr);
  if (session.child_ < 0) throw std::runtime_error("forkpty failed");
  if (session.child_ == 0) {
    // Bytes reach the test as kweld wrote them: no LF to CR LF mapping.
    termios settings{};
    // Must come before standard input is replaced, since descriptor 0 has to be the terminal for
    // these calls.
    tcgetattr(STDIN_FILENO, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    if (!ends.input) {
      const int null_input = open("/dev/null", O_RDONLY);
      dup2(null_input, STDIN_FILENO);
    }
    if (!ends.output) {
      const int file =
          open(ends.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(file, STDOUT_FILENO);
    }
    BecomeKweld(options, command);
  }
  script(session);
  RunResult result;
  const Clock::time_point deadline = Clock::now() + options.time_limit;
  // The terminal's other end reads as closed once kweld has ended.
  while (session.ReadSome(milliseconds(10))) {
    if (Clock::now() > deadline) {
      result.timed_out = true;
      kill(session.child_, SIGKILL);
      break;
    }
  }
  if (session.master_ >= 0) close(session.master_);
  if (!session.ended_) waitpid(session.child_, &session.wait_status_, 0);
  result.output = session.output_;
  Decode(session.wait_status_, result);
  return result;
}

std::string WithFolder(std::string text, const fs::path& folder) {
  const std::string marker = "{dir}";
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at)) {
    text.replace(at, marker.size(), folder.string());
  }
  return text;
}

// "a\r\nb" gives the lines a and b with unterminated set; "a\r\n" gives just a; empty output gives
// no lines and is not unterminated. A lone LF stays inside its line.
Lines SplitLines(std::string_view output) {
  Lines result;
  std::size_t from = 0;
  while (from < output.size()) {
    const std::size_t end = output.find("\r\n", from);
    if (end == std::string_view::npos) {
      result.lines.emplace_back(output.substr(from));
      result.unterminated = true;
      break;
    }
    result.lines.emplace_back(output.substr(from, end - from));
    from = end + 2;
  }
  return result;
}

namespace {

// The bytes are taken as unsigned, so that one such as 0xC9 compares as 201 and not as a negative
// number. An empty text passes.
bool Printable(std::string_view line) {
  for (unsigned char c : line) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The star needs at least one character: "Area *" fits "Area 1" but not "Area ". An expected line
// that ends in a literal star cannot be written, since the star is always taken as the wildcard.
bool LineFits(const std::string& line, const std::string& expected) {
  if (expected == "*") return !line.empty() && Printable(line);
  if (!expected.empty() && expected.back() == '*') {
    const std::string_view start(expected.data(), expected.size() - 1);
    return line.size() > start.size() && line.starts_with(start) &&
           Printable(line.substr(start.size()));
  }
  return line == expected;
}

std::string Shown(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E) {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace

// Lines are paired by position, so one line too many shifts all that follow and may report each of
// them. Counting to the longer side shows missing and surplus lines as "nothing".
std::string LayoutMismatch(std::string_view output,
                           const std::vector<std::string>& expected) {
  const Lines got = SplitLines(output);
  std::ostringstream report;
  if (got.unterminated) report << "the output does not end with CR LF\n";
  const std::size_t count = std::max(got.lines.size(), expected.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string* line = i < got.lines.size() ? &got.lines[i] : nullptr;
    const std::string* want = i < expected.size() ? &expected[i] : nullptr;
    if (line && want && LineFits(*line, *want)) continue;
    report << "line " << i + 1 << ": got "
           << (line ? "'" + Shown(*line) + "'" : std::string("nothing"))
           << ", expected "
           << (want ? "'" + Shown(*want) + "'" : std::string("nothing"))
           << "\n";
  }
  return report.str();
}

std::string SmallList() {
  return "\xC9\xCD\xCD\xCD\xBB Area 1 \xC9\xCD\xCD\xCD\xBB\r\n"
         "SAMPLE.ZIP  1234       01-01-95  Short description\r\n"
         "LONGDESC.ARJ1,234,567  02-02-95  "
         "A description that is long enough to get its break mark\r\n"
         "\r\n"
         "BIG.ZIP     12345678   03-03-95  Big\r\n"
         "                                 | continued\r\n";
}

// Sizes gain commas and end at column 21, so 1234 becomes 1,234 moved to the right. 12,345,678
// needs ten places where nine are free, which pushes its date one column on. The break mark \x02
// takes the place of a space; the letter after it must not be a hex digit, or it would join the
// escape.
std::string SmallListRewritten() {
  return "\xC9\xCD\xCD\xCD\xBB Area 1 \xC9\xCD\xCD\xCD\xBB\r\n"
         "SAMPLE.ZIP      1,234  01-01-95  Short description\r\n"
         "LONGDESC.ARJ1,234,567  02-02-95  "
         "A description that is long enough to get\x02its break mark\r\n"
         "\r\n"
         "BIG.ZIP     12,345,678  03-03-95  Big\r\n"
         "                                 | continued\r\n";
}

// Entries are patterns for LayoutMismatch: the version must match exactly with some text after it,
// the second line is free wording, and the third must be empty.
std::vector<std::string> BannerBlock() {
  return {"KWELD version " KWELD_VERSION " *", "*", ""};
}

std::vector<std::string> ClosingBlock() {
  return {"\aDONE!", "",  "*", "*", "*", "*",
          "*",       "*", "",  "*", "",  "Thank You for using KWELD!"};
}

// Takes expected by value, so the caller's list is untouched and calls can be nested, as in
// Then(Then(BannerBlock(), lines), ClosingBlock()).
std::vector<std::string> Then(std::vector<std::string> expected,
                              const std::vector<std::string>& more) {
  expected.insert(expected.end(), more.begin(), more.end());
  return expected;
}

}  // namespace kweld::test
