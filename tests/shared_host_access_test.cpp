// A run on a host shared with other users: the new list grants nobody more
// than the list did (its ACL and attributes included), what cannot be given
// refuses the run before anything changes, a file-size limit is a full
// disk, folders that may be crossed but not listed are crossed, and names
// with control bytes never reach the terminal raw.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "convert/program_run.h"
#include "host/posix_host.h"
#include "tests/run_support.h"
#include "tests/support/faulty_host.h"

namespace kweld::test {
namespace {

constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65533;
constexpr gid_t kFolderGroup = 65532;

// What a shell command writes on standard output, or nothing when it fails.
std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The ACL and the extended attributes of path, as getfacl and getfattr show
// them, without the lines that name the file.
std::string AccessShown(const fs::path& path) {
  std::string shown;
  for (const std::string& command :
       {"getfacl -c " + Quoted(path), "getfattr -d -m - " + Quoted(path)}) {
    const std::optional<std::string> output = Shell(command);
    if (!output) return "#" + command + " failed";
    for (std::size_t at = 0; at < output->size();) {
      std::size_t end = output->find('\n', at);
      if (end == std::string::npos) end = output->size();
      const std::string line = output->substr(at, end - at);
      if (!line.starts_with("# file:") && !line.empty()) shown += line + "\n";
      at = end + 1;
    }
  }
  return shown;
}

bool HasAclTools() {
  return Shell("command -v setfacl getfacl setfattr getfattr").has_value();
}

struct StatusOfFile {
  uid_t owner;
  gid_t group;
  unsigned mode;
};

StatusOfFile StatusOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_uid, info.st_gid, info.st_mode & 07777u};
}

// A temporary folder other users may enter.
class OpenFolder : public TempFolder {
 public:
  OpenFolder() { fs::permissions(path(), fs::perms(0755)); }
};

class AclTest : public testing::TestWithParam<bool> {};

// The list's ACL and user attributes come over to the new list; an ACL the
// folder would give a new file by default does not.
TEST_P(AclTest, NewListHasTheListsAclAndAttributesAndNoOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "the test sets ACLs of other users";
  if (!HasAclTools()) GTEST_SKIP() << "setfacl and setfattr not installed";
  if (!HAVE_FD_XATTR) GTEST_SKIP() << "built without the attribute calls";
  TempFolder temporary;
  std::optional<TmpfsMount> disk;
  fs::path folder = temporary.path();
  if (GetParam()) {
    disk.emplace("1m");
    if (!disk->ok()) GTEST_SKIP() << "no tmpfs: " << disk->why_not();
    folder = disk->path();
  }
  const fs::path list = folder / "files.bbs";
  const fs::path plain = folder / "plain.bbs";
  WriteBytes(list, SmallList());
  WriteBytes(plain, SmallList());
  fs::permissions(list, fs::perms(0640));
  fs::permissions(plain, fs::perms(0640));
  if (!Shell("setfacl -m u:65533:rw,g::r-- " + Quoted(list)) ||
      !Shell("setfattr -n user.kweld.origin -v upload " + Quoted(list)) ||
      !Shell("setfacl -d -m u:65532:rwx,o::rw " + Quoted(folder))) {
    GTEST_SKIP() << "the file system takes no ACLs or user attributes";
  }
  const std::string list_access = AccessShown(list);
  const std::string plain_access = AccessShown(plain);
  const StatusOfFile list_status = StatusOf(list);
  ASSERT_NE(list_access.find("user:65533:rw-"), std::string::npos);
  ASSERT_NE(list_access.find("user.kweld.origin=\"upload\""),
            std::string::npos);

  for (const fs::path& path : {list, plain}) {
    SCOPED_TRACE(path.filename().string());
    const RunResult run =
        RunKweldBinary(In(folder, {path.filename().string(), "/E"}));
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(ReadBytes(path), SmallListRewritten());
  }
  EXPECT_EQ(AccessShown(list), list_access);
  EXPECT_EQ(AccessShown(plain), plain_access);
  EXPECT_EQ(AccessShown(plain).find("65532"), std::string::npos);
  EXPECT_EQ(StatusOf(list).mode, list_status.mode);
  EXPECT_EQ(StatusOf(plain).mode, 0640u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, AclTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Tmpfs" : "TemporaryFolder";
                         });

// A user's run in a set-group-ID folder: the new list takes the list's
// group, not the folder's; a group the user is no member of refuses the run
// before anything changes.
TEST(GroupTest, NewListKeepsTheListsGroupOrTheRunIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  struct Case {
    const char* name;
    std::vector<gid_t> groups;
    int status;
  };
  const Case cases[] = {
      {"member", {kGroup}, 0},
      {"no member", {}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenFolder folder;
    const fs::path bbs = folder.path() / "bbs";
    fs::create_directory(bbs);
    ASSERT_EQ(::chown(bbs.c_str(), 0, kFolderGroup), 0);
    ASSERT_EQ(::chmod(bbs.c_str(), 02777), 0);
    const fs::path list = bbs / "files.bbs";
    WriteBytes(list, SmallList());
    ASSERT_EQ(::chown(list.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(list.c_str(), 0660), 0);
    RunOptions options = In(bbs, {"files.bbs"});
    options.user = kUser;
    options.groups = c.groups;
    options.binary = KweldForEveryUser();

    const RunResult run = RunKweldBinary(options);

    EXPECT_EQ(run.status, c.status) << run.output << run.errors;
    const StatusOfFile after = StatusOf(list);
    EXPECT_EQ(after.owner, kUser);
    EXPECT_EQ(after.group, kGroup);
    EXPECT_EQ(after.mode, 0660u);
    if (c.status == 0) {
      EXPECT_EQ(ReadBytes(list), SmallListRewritten());
      EXPECT_EQ(NamesIn(bbs),
                (std::vector<std::string>{"KWFILES.OLD", "files.bbs"}));
      continue;
    }
    EXPECT_NE(run.output.find("Path/File access error"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.errors, "kweld: " + list.string() +
                              ": give the new list its group: Operation not "
                              "permitted\n");
    EXPECT_EQ(ReadBytes(list), SmallList());
    EXPECT_EQ(NamesIn(bbs), std::vector<std::string>{"files.bbs"});
  }
}

// Whether host can make a file without a name in folder.
bool CanMakeUnnamedFiles(Host& host, const fs::path& folder) {
  HostHandle dir = -1;
  if (host.OpenFolder(folder.string(), dir) != FileCondition::kOk) return false;
  HostHandle handle = -1;
  const bool made = host.CreateUnnamed(dir, 0600, handle) == FileCondition::kOk;
  if (made) host.Close(handle);
  host.Close(dir);
  return made;
}

// Where the file system stores no owners or modes (the host says so), the
// run passes; where it refuses them, nothing changes.
TEST(GroupTest, FileSystemWithoutOwnersPassesOneThatRefusesThemDoesNot) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the list away needs root";
  struct Case {
    const char* name;
    FileCondition condition;
    int status;
  };
  const Case cases[] = {
      {"no owners stored", FileCondition::kNotSupported, 0},
      {"owner refused", FileCondition::kAccessDenied, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path list = folder.path() / "files.bbs";
    WriteBytes(list, SmallList());
    ASSERT_EQ(::chown(list.c_str(), kUser, kGroup), 0);
    PosixHost real;
    FaultyHost host(real);
    host.SetWorkingDirectory(folder.path().string());
    host.FailFrom(HostCall::kChangeOwner, 1, c.condition);
    host.FailFrom(HostCall::kChangeMode, 1, c.condition);

    EXPECT_EQ(RunProgram(host, {"files.bbs"}), c.status) << host.errors();

    if (c.status == 0) {
      EXPECT_EQ(ReadBytes(list), SmallListRewritten());
    } else {
      // Refused by the trial before the backup was made, where the host
      // can make the file without a name the trial needs; elsewhere as the
      // new list is made, and the backup taken back.
      if (CanMakeUnnamedFiles(real, folder.path())) {
        EXPECT_EQ(host.Calls(HostCall::kLink), 0);
      }
      EXPECT_EQ(host.errors(), "kweld: " + list.string() +
                                   ": give the new list its owner: Permission "
                                   "denied\n");
      EXPECT_EQ(ReadBytes(list), SmallList());
      EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"files.bbs"});
    }
  }
}

// About 150 KiB of entry lines.
std::string LargeList() {
  std::string list;
  for (int i = 0; i < 1700; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "FILE%04d.ZIP %9d  01-01-95  Entry number %04d of a list "
                  "larger than the limit\r\n",
                  i, 1000 + i, i);
    list += line;
  }
  return list;
}

TEST(FileSizeLimitTest, IsADiskFullThatLeavesTheListWhole) {
  TempFolder folder;
  const std::string list = LargeList();
  WriteBytes(folder / "files.bbs", list);
  RunOptions options = In(folder.path(), {"files.bbs"});
  options.file_size_limit = 64 * 1024;

  const RunResult run = RunKweldBinary(options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("\r\nDisk full in line No line number"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.errors.find(": File too large\n"), std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadBytes(folder / "files.bbs"), list);
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"files.bbs"});
}

// Folders of mode 711, as home folders often are: crossed by the exact
// name. One that cannot be crossed at all is named in the cause.
TEST(UnlistedFolderTest, IsCrossedByTheExactName) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  const OpenFolder folder;
  for (const auto& [name, mode] : {std::pair{"home", 0711}, {"closed", 0700}}) {
    const fs::path bbs = folder.path() / name / "bbs";
    fs::create_directories(bbs);
    ASSERT_EQ(::chmod(bbs.parent_path().c_str(), mode), 0);
    ASSERT_EQ(::chown(bbs.c_str(), kUser, kUser), 0);
    WriteBytes(bbs / "files.bbs", SmallList());
    WriteBytes(bbs.parent_path() / "files.bbs", SmallList());
    ASSERT_EQ(::chown((bbs / "files.bbs").c_str(), kUser, kUser), 0);
  }
  auto run_as_user = [&](std::vector<std::string> arguments) {
    RunOptions options = In(folder.path(), std::move(arguments));
    options.user = kUser;
    options.binary = KweldForEveryUser();
    return RunKweldBinary(options);
  };

  const RunResult check = run_as_user({"--check", "home/bbs/files.bbs"});
  EXPECT_EQ(check.status, 1) << check.output << check.errors;
  EXPECT_TRUE(check.output.starts_with("home/bbs/files.bbs: 6 lines"))
      << check.output;
  const RunResult run = run_as_user({"home/bbs/files.bbs"});
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(ReadBytes(folder / "home/bbs/files.bbs"), SmallListRewritten());

  struct Refused {
    std::string path;
    const char* message;
  };
  const std::string closed = folder.path().string() + "/closed";
  for (const Refused& refused :
       {Refused{"closed/bbs/files.bbs", "Path not found"},
        Refused{"closed/files.bbs", "Path/File access error"}}) {
    SCOPED_TRACE(refused.path);
    const RunResult refused_run = run_as_user({refused.path});
    EXPECT_EQ(refused_run.status, 255);
    EXPECT_NE(refused_run.output.find(refused.message), std::string::npos)
        << refused_run.output;
    EXPECT_EQ(refused_run.errors,
              "kweld: " + closed + ": open and lock: Permission denied\n");
    const RunResult refused_check = run_as_user({"--check", refused.path});
    EXPECT_EQ(refused_check.status, 255);
    EXPECT_EQ(refused_check.output,
              refused.path + ": cannot be read: Permission denied\n");
  }
  EXPECT_EQ(ReadBytes(folder / "closed/bbs/files.bbs"), SmallList());
}

// Control bytes in a folder's name: shown escaped in the dry runs' lines and
// in cause lines, quoted in diff headers (which patch still reads). A typed
// name holds no byte below 20h (it is a bad file name), but may hold bytes
// from 80h up, 9Bh among them, which some terminals take for ESC [; the
// host paths of cause lines may hold any byte.
TEST(ControlBytesTest, NeverReachTheTerminalRaw) {
  TempFolder folder;
  const std::string name =
      "a\x9b"
      "31mb";
  const std::string shown = "a\\x9B31mb";
  fs::create_directory(folder / name);
  const fs::path list = folder / name / "files.bbs";
  WriteBytes(list, SmallList());
  const std::string typed = name + "/files.bbs";

  const RunResult check = RunKweldBinary(In(folder.path(), {"--check", typed}));
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(check.output.starts_with(shown + "/files.bbs: 6 lines, "))
      << check.output;

  const RunResult diff = RunKweldBinary(In(folder.path(), {"--diff", typed}));
  EXPECT_EQ(diff.status, 1);
  EXPECT_TRUE(
      diff.output.starts_with("--- \"a\\23331mb/files.bbs\"\n"
                              "+++ \"a\\23331mb/files.bbs\"\n"))
      << diff.output;
  EXPECT_TRUE(diff.errors.starts_with(shown + "/files.bbs: 6 lines, "))
      << diff.errors;
  EXPECT_EQ((check.output + diff.output + diff.errors).find('\x9b'),
            std::string::npos);
  WriteBytes(folder / "changes.diff", diff.output);
  if (Shell("command -v patch")) {
    ASSERT_TRUE(Shell("cd " + Quoted(folder.path()) +
                      " && patch -s -p0 < changes.diff"));
    EXPECT_EQ(ReadBytes(list), SmallListRewritten());
  }

  // ESC and a line end in the folder the run works in.
  const std::string raw = "b\x1b[2J\nc";
  const fs::path working = folder / raw;
  fs::create_directory(working);
  WriteBytes(working / "files.bbs", SmallList());
  WriteBytes(working / "KWFILES.OLD", "in the way");
  const RunResult run = RunKweldBinary(In(working, {"files.bbs"}));
  EXPECT_EQ(run.status, 1);
  const std::string shown_folder = folder.path().string() + "/b\\x1B[2J\\x0Ac";
  EXPECT_EQ(run.errors, "kweld: " + shown_folder + "/files.bbs: back up as " +
                            shown_folder + "/KWFILES.OLD: File exists\n");
  const RunResult dry = RunKweldBinary(In(working, {"--check", "nothere"}));
  EXPECT_EQ(dry.status, 255);
  EXPECT_EQ(dry.output, "nothere: cannot be read: No such file or directory\n");
  EXPECT_NE(dry.errors.find("kweld: " + shown_folder + "/nothere: "),
            std::string::npos)
      << dry.errors;
  EXPECT_EQ((run.errors + dry.errors).find('\x1b'), std::string::npos);

  // A typed name with a control byte is a bad file name, and says so
  // escaped.
  const RunResult bad =
      RunKweldBinary(In(folder.path(), {"--check", raw + "/files.bbs"}));
  EXPECT_EQ(bad.status, 255);
  const std::string bad_shown = "b\\x1B[2J\\x0Ac/files.bbs";
  EXPECT_EQ(bad.output, bad_shown + ": cannot be read: \"" + bad_shown +
                            "\" holds a control character\n");
  EXPECT_EQ((bad.output + bad.errors).find('\x1b'), std::string::npos)
      << bad.errors;
}

}  // namespace
}  // namespace kweld::test
