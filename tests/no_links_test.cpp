// Runs on file systems that make no hard links, mounted through FUSE as USB
// disks and SD cards are: the backup is a copy and the list's name is never
// free. On exFAT the order of the run's own system calls is traced: the
// list's name is never renamed or removed, nothing is named the list or
// KWFILES.OLD before its bytes are flushed, and the folder is flushed before
// the final rename and before "DONE!". On FAT through fusefat, which stores
// no owners or modes (fchown and fchmod answer ENOSYS), a run converts.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/run_support.h"
#include "tests/support/fuse_image.h"

namespace kweld::test {
namespace {

constexpr char kListName[] = "FILES.BBS";
constexpr char kBackupName[] = "KWFILES.OLD";

// The list, a few blocks long, and what a run makes of it.
std::string List() { return SmallList() + MakeList(200000); }

std::string Rewritten(const std::string& list) {
  TempFolder folder;
  WriteBytes(folder / kListName, list);
  RunOptions options = In(folder.path(), {kListName});
  options.output = Output::kNull;
  if (RunKweldBinary(options).status != 0) return "a clean run failed";
  return ReadBytes(folder / kListName);
}

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Runs kweld on the list in folder under strace, its trace written to
// trace; the exit status of strace, which is kweld's.
int TracedRun(const std::string& strace, const fs::path& folder,
              const fs::path& trace) {
  const std::vector<std::string> words = {
      strace,
      "-f",
      "-qq",
      "-s",
      "256",
      "-o",
      trace.string(),
      "-e",
      "trace=open,openat,creat,close,write,pwrite64,fsync,fdatasync,"
      "rename,renameat,renameat2,link,linkat,unlink,unlinkat,dup,dup2,dup3",
      KWELD_BINARY,
      kListName};
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& word : words) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    // The leak check of a sanitized build cannot run under a tracer.
    char sanitizer[] = "ASAN_OPTIONS=detect_leaks=0";
    char* environment[] = {path, sanitizer, nullptr};
    ::execve(argv[0], argv.data(), environment);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One traced call that succeeded.
struct Call {
  std::string name;
  std::vector<std::string> arguments;  // as strace shows them
  long long result = 0;
};

// The arguments of a call's text between its parentheses, split at the
// commas outside strings, brackets and braces.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      arguments.back() += c;
      if (c == '\\' && i + 1 < text.size()) {
        arguments.back() += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == ',' && depth == 0) {
      arguments.emplace_back();
      if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[' || c == '{' || c == '(') ++depth;
    if (c == ']' || c == '}' || c == ')') --depth;
    arguments.back() += c;
  }
  return arguments;
}

// The successful calls of a trace, in order.
std::vector<Call> ReadTrace(const fs::path& trace) {
  static const std::regex kLine(
      R"(^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)(?:\s.*)?$)");
  std::vector<Call> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) continue;
    const long long result = std::stoll(match[3]);
    if (result < 0) continue;
    calls.push_back({match[1], SplitArguments(match[2]), result});
  }
  return calls;
}

// The last component of a path argument as strace shows it ("..." quoted).
std::string NameIn(const std::string& argument) {
  if (argument.size() < 2 || argument.front() != '"') return {};
  const std::string path = argument.substr(1, argument.size() - 2);
  return path.substr(path.find_last_of('/') + 1);
}

int Number(const std::string& argument) {
  return std::atoi(argument.c_str());  // "3" or "3</path>"
}

// Follows the files of a trace: which file each descriptor and each name
// stands for, and whether what was written to each is flushed.
class TraceOrder {
 public:
  // Empty when the trace keeps every rule, else what is wrong.
  std::string Check(const std::vector<Call>& calls) {
    for (std::size_t at = 0; at < calls.size(); ++at) See(calls[at], at);
    if (!backup_made_) Wrong("KWFILES.OLD was never made");
    if (!final_rename_) Wrong("nothing was renamed to the list's name");
    if (!done_) Wrong("\"DONE!\" was never written");
    if (backup_made_ && final_rename_ &&
        !FolderSyncBetween(*backup_made_, *final_rename_)) {
      Wrong(
          "the folder was not flushed between making KWFILES.OLD and the "
          "final rename");
    }
    if (final_rename_ && done_ && !FolderSyncBetween(*final_rename_, *done_)) {
      Wrong("the folder was not flushed between the final rename and DONE!");
    }
    return wrong_.str();
  }

 private:
  struct File {
    bool folder = false;
    bool written = false;
    bool unflushed = false;  // written since its last flush
  };

  void Wrong(const std::string& what) { wrong_ << what << "; "; }

  int NewFile(bool folder) {
    files_.push_back({folder, false, false});
    return static_cast<int>(files_.size()) - 1;
  }

  // The file a name is put under must hold its bytes durably already.
  void Named(const std::string& name, std::optional<int> file, std::size_t at,
             const std::string& how) {
    if (name != kListName && name != kBackupName) return;
    if (file && files_[*file].unflushed) {
      Wrong(how + " put a file with unflushed bytes under " + name);
    }
    if (name == kBackupName && !backup_made_) backup_made_ = at;
    if (name == kListName) final_rename_ = at;
  }

  void See(const Call& call, std::size_t at) {
    const std::vector<std::string>& a = call.arguments;
    const std::string& n = call.name;
    if ((n == "openat" || n == "open" || n == "creat") && a.size() >= 2) {
      const std::string& flags = n == "openat" ? a[2] : a[1];
      const int file = NewFile(flags.find("O_DIRECTORY") != std::string::npos);
      descriptors_[static_cast<int>(call.result)] = file;
      const bool created = flags.find("O_CREAT") != std::string::npos;
      if (created) names_[NameIn(n == "openat" ? a[1] : a[0])] = file;
    } else if (n == "close" && !a.empty()) {
      descriptors_.erase(Number(a[0]));
    } else if ((n == "dup" || n == "dup2" || n == "dup3") && !a.empty()) {
      if (const auto found = descriptors_.find(Number(a[0]));
          found != descriptors_.end()) {
        descriptors_[static_cast<int>(call.result)] = found->second;
      }
    } else if ((n == "write" || n == "pwrite64") && a.size() >= 2) {
      const int fd = Number(a[0]);
      if (fd == 1 && a[1].find("DONE!") != std::string::npos) {
        done_ = at;
        for (const File& file : files_) {
          if (file.unflushed) Wrong("a file was not flushed before DONE!");
        }
      }
      if (const auto found = descriptors_.find(fd);
          found != descriptors_.end()) {
        files_[found->second].written = true;
        files_[found->second].unflushed = true;
      }
    } else if ((n == "fsync" || n == "fdatasync") && !a.empty()) {
      if (const auto found = descriptors_.find(Number(a[0]));
          found != descriptors_.end()) {
        files_[found->second].unflushed = false;
        if (files_[found->second].folder) folder_syncs_.push_back(at);
      }
    } else if (n == "rename" || n == "renameat" || n == "renameat2") {
      const bool two = n == "rename";
      if (a.size() < (two ? 2u : 4u)) return;
      const std::string from = NameIn(two ? a[0] : a[1]);
      const std::string to = NameIn(two ? a[1] : a[3]);
      const bool exchange = n == "renameat2" && a.size() > 4 &&
                            a[4].find("RENAME_EXCHANGE") != std::string::npos;
      if (from == kListName && !exchange) Wrong("the list's name was renamed");
      std::optional<int> file;
      if (const auto found = names_.find(from); found != names_.end()) {
        file = found->second;
      }
      Named(to, file, at, n);
      const std::optional<int> other =
          names_.contains(to) ? std::optional<int>(names_[to]) : std::nullopt;
      names_.erase(from);
      if (file) names_[to] = *file;
      if (exchange && other) names_[from] = *other;
    } else if (n == "link" || n == "linkat") {
      const bool two = n == "link";
      if (a.size() < (two ? 2u : 4u)) return;
      std::optional<int> file;
      const std::string from = two ? a[0] : a[1];
      const std::string proc = "\"/proc/self/fd/";
      if (from.starts_with(proc)) {
        const int fd = std::atoi(from.c_str() + proc.size());
        if (descriptors_.contains(fd)) file = descriptors_[fd];
      } else if (from == "\"\"" && !two) {
        if (descriptors_.contains(Number(a[0])))
          file = descriptors_[Number(a[0])];
      } else if (names_.contains(NameIn(from))) {
        file = names_[NameIn(from)];
      }
      const std::string to = NameIn(two ? a[1] : a[3]);
      Named(to, file, at, n);
      if (file) names_[to] = *file;
    } else if (n == "unlink" || n == "unlinkat") {
      const std::string name = NameIn(n == "unlink" ? a[0] : a[1]);
      if (name == kListName) Wrong("the list's name was removed");
      names_.erase(name);
    }
  }

  bool FolderSyncBetween(std::size_t after, std::size_t before) const {
    for (const std::size_t at : folder_syncs_) {
      if (at > after && at < before) return true;
    }
    return false;
  }

  std::vector<File> files_;
  std::map<int, int> descriptors_;
  std::map<std::string, int> names_;
  std::vector<std::size_t> folder_syncs_;
  std::optional<std::size_t> backup_made_;
  std::optional<std::size_t> final_rename_;
  std::optional<std::size_t> done_;
  std::ostringstream wrong_;
};

TEST(NoLinksTest, ExfatRunKeepsTheListsNameAndFlushesBeforeEachName) {
  const std::string strace = StracePath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (Emulator()) GTEST_SKIP() << "strace follows kweld only natively";
  FuseImage disk(FuseImage::Kind::kExfat, 64);
  if (!disk.ok()) GTEST_SKIP() << "exFAT through FUSE: " << disk.why_not();
  const TempFolder folder = TempFolder::Under(disk.path());
  const std::string list = List();
  WriteBytes(folder / kListName, list);
  TempFolder traces;

  ASSERT_EQ(TracedRun(strace, folder.path(), traces / "trace"), 0);

  EXPECT_EQ(ReadBytes(folder / kListName), Rewritten(list));
  EXPECT_EQ(ReadBytes(folder / kBackupName), list);
  EXPECT_EQ(NamesIn(folder.path()),
            (std::vector<std::string>{kListName, kBackupName}));
  const std::vector<Call> calls = ReadTrace(traces / "trace");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(TraceOrder().Check(calls), "");
}

// The checker itself finds each fault it is there for.
TEST(NoLinksTest, TraceOrderFindsEachFault) {
  auto call = [](std::string name, std::vector<std::string> arguments,
                 long long result = 0) {
    return Call{std::move(name), std::move(arguments), result};
  };
  const std::vector<Call> sound = {
      call("openat", {"AT_FDCWD", "\"/m/f\"", "O_RDONLY|O_DIRECTORY"}, 3),
      call("openat", {"3", "\".kweld.1\"", "O_WRONLY|O_CREAT|O_EXCL", "0600"},
           4),
      call("write", {"4", "\"old\"", "3"}, 3),
      call("fsync", {"4"}),
      call("renameat", {"3", "\".kweld.1\"", "3", "\"KWFILES.OLD\""}),
      call("fsync", {"3"}),
      call("openat", {"3", "\".kweld.2\"", "O_WRONLY|O_CREAT|O_EXCL", "0600"},
           5),
      call("write", {"5", "\"new\"", "3"}, 3),
      call("fsync", {"5"}),
      call("renameat", {"3", "\".kweld.2\"", "3", "\"FILES.BBS\""}),
      call("fsync", {"3"}),
      call("write", {"1", "\"DONE!\\r\\n\"", "7"}, 7),
  };
  EXPECT_EQ(TraceOrder().Check(sound), "");

  struct Fault {
    const char* what;
    std::size_t drop;  // the call left out
    std::optional<Call> instead;
  };
  const Fault faults[] = {
      {"the copy named before its flush", 3, std::nullopt},
      {"no flush of the folder before the final rename", 5, std::nullopt},
      {"the new list named before its flush", 8, std::nullopt},
      {"no flush of the folder before DONE!", 10, std::nullopt},
      {"the list renamed", 4,
       call("renameat", {"3", "\"FILES.BBS\"", "3", "\"KWFILES.OLD\""})},
      {"the list removed", 5, call("unlinkat", {"3", "\"FILES.BBS\"", "0"})},
  };
  for (const Fault& fault : faults) {
    std::vector<Call> calls = sound;
    if (fault.instead) {
      calls.insert(calls.begin() + fault.drop, *fault.instead);
    } else {
      calls.erase(calls.begin() + fault.drop);
    }
    EXPECT_NE(TraceOrder().Check(calls), "") << fault.what;
  }
}

// fusefat stores no owners or modes: fchown and fchmod answer ENOSYS, and
// the mount decides for every file alike. A run converts all the same, with
// a copy as its backup, and a second run with /E too.
TEST(NoLinksTest, FatWithoutOwnersConverts) {
  FuseImage disk(FuseImage::Kind::kFat, 32);
  if (!disk.ok()) GTEST_SKIP() << "FAT through FUSE: " << disk.why_not();
  const TempFolder folder = TempFolder::Under(disk.path());
  const std::string list = List();
  WriteBytes(folder / kListName, list);
  const std::string rewritten = Rewritten(list);

  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "second run with /E" : "first run");
    RunOptions options =
        In(folder.path(), again ? std::vector<std::string>{kListName, "/E"}
                                : std::vector<std::string>{kListName});
    const RunResult run = RunKweldBinary(options);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(ReadBytesIfAny(folder / kListName),
              again ? Rewritten(rewritten) : rewritten);
    EXPECT_EQ(ReadBytesIfAny(folder / kBackupName), again ? rewritten : list);
    EXPECT_EQ(NamesIn(folder.path()),
              (std::vector<std::string>{kListName, kBackupName}));
  }
}

}  // namespace
}  // namespace kweld::test
