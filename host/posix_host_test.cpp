/*
 * Runs the POSIX host against the real system, with a temporary folder and an open handle of it
 * set up anew for each test. Most file names are passed relative to that handle, and the results
 * are checked by path through the folder helper, so the host is not its own witness. Steps that
 * would change the process for good, such as lowering a limit, dropping the user or closing
 * standard descriptors, run in forked children. These report by exit status: 0 is success and a
 * number from 10 up tells which step failed. Tests skip where the system lacks what they need.
 */
#include "host/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "tests/support/faulty_host.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

using C = FileCondition;

// Runs body in a child process and gives its exit status (-1 when it died
// from a signal or did not end within ten seconds).
int InChild(const std::function<int()>& body) {
  // The child has its own copy of memory, so a gtest failure recorded there would never reach the
  // parent. Bodies therefore return a number, which must fit the 8 bits of an exit status.
  const pid_t child = ::fork();
  // _exit leaves without unwinding or exit handlers, so the child does not run the destructors of
  // the fixture it shares with the parent.
  if (child == 0) ::_exit(body());
  // 1000 rounds of 10 ms make the ten seconds.
  for (int waited = 0; waited < 1000; ++waited) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs and the child's number once it has
    // ended.
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The killed child has been reaped by the blocking waitpid, so no zombie stays behind.
  return -1;
}

// Holds an open handle of a temporary folder for the tests. A failed SetUp keeps the test body
// from running, but TearDown still runs, which is why it checks dir_ first.
class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_.OpenFolder(folder_.path().string(), dir_),
              FileCondition::kOk);
  }
  void TearDown() override {
    if (dir_ >= 0) host_.Close(dir_);
  }
  // A handle of a folder that has been removed since it was opened.
  HostHandle RemovedFolder() {
    // The handle keeps the removed folder alive without a name, and nothing can be found or
    // created in it. The caller must close the handle.
    folder_.MakeFolder("gone");
    HostHandle handle = -1;
    EXPECT_EQ(host_.OpenFolder(folder_.Path("gone"), handle),
              FileCondition::kOk);
    EXPECT_EQ(::rmdir(folder_.Path("gone").c_str()), 0);
    return handle;
  }

  test::TempFolder folder_;
  PosixHost host_;
  HostHandle dir_ = -1;  // the folder, open
};

// ENOENT stands outside the table because its condition depends on the path as well as on the
// number.
TEST_F(PosixHostTest, SortsErrorNumbersIntoConditions) {
  struct Case {
    int error_number;
    FileCondition condition;
  };
  // Several numbers share one condition: a full disk, a used-up quota and a file size limit all
  // count as a short write.
  std::vector<Case> cases = {
      {ENOTDIR, C::kPathNotFound},   {ENAMETOOLONG, C::kPathNotFound},
      {EMFILE, C::kTooManyFiles},    {ENFILE, C::kTooManyFiles},
      {EACCES, C::kAccessDenied},    {EPERM, C::kAccessDenied},
      {EROFS, C::kAccessDenied},     {EEXIST, C::kNameTaken},
      {ENOTEMPTY, C::kNameTaken},    {ELOOP, C::kAccessDenied},
      {EISDIR, C::kAccessDenied},    {EXDEV, C::kNotSameDevice},
      {EBUSY, C::kSharingViolation}, {ETXTBSY, C::kSharingViolation},
      {EAGAIN, C::kLockViolation},   {ENOSPC, C::kShortWrite},
      {EDQUOT, C::kShortWrite},      {EFBIG, C::kShortWrite},
      {EIO, C::kDeviceFailure},      {ENXIO, C::kUnitMissing},
      {ENODEV, C::kUnitMissing},     {ETIMEDOUT, C::kDeviceNotReady},
      {EINVAL, C::kOtherFailure},    {ENOMEM, C::kOtherFailure},
      {ESTALE, C::kDeviceFailure},
  };
  // The error numbers of some systems only.
#if HAVE_ENOMEDIUM
  cases.push_back({ENOMEDIUM, C::kDriveNotReady});
#endif
#if HAVE_EMEDIUMTYPE
  // In #if an undefined macro counts as 0, so this row simply drops out on a system without the
  // number.
  cases.push_back({EMEDIUMTYPE, C::kBadMedia});
#endif
#if HAVE_EUCLEAN
  cases.push_back({EUCLEAN, C::kDeviceFailure});
#endif
  for (const Case& c : cases) {
    // All rows use a path whose folder exists; the message names the error of the row that failed.
    EXPECT_EQ(ConditionOfError(c.error_number, folder_.Path("x")), c.condition)
        << std::strerror(c.error_number);
  }
  // A missing name is a missing file where its folder is there.
  EXPECT_EQ(ConditionOfError(ENOENT, folder_.Path("x")), C::kFileNotFound);
  // The folder "no" was never made, so the same number now means a missing path.
  EXPECT_EQ(ConditionOfError(ENOENT, folder_.Path("no/x")), C::kPathNotFound);
}

TEST_F(PosixHostTest, OpensOnlyPlainFilesAndNeverFollowsALink) {
  folder_.Write("file", "data");
  folder_.MakeFolder("dir");
  // The link leads to a plain file that could be opened, so a refusal can only be due to the link
  // itself.
  ASSERT_EQ(::symlink("file", folder_.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder_.Path("fifo").c_str(), 0600), 0);
  HostHandle handle = -1;
  EXPECT_EQ(host_.OpenWrite(dir_, "link", handle), C::kAccessDenied);
  EXPECT_EQ(host_.OpenWrite(dir_, "dir", handle), C::kAccessDenied);
  // A plain blocking open of a pipe waits for the other end, and here nobody opens it. The host
  // must come back with an answer; a test that hangs here has failed too.
  EXPECT_EQ(host_.OpenWrite(dir_, "fifo", handle), C::kAccessDenied);
  EXPECT_EQ(host_.OpenRead(dir_, "link", handle), C::kAccessDenied);
  EXPECT_EQ(host_.OpenRead(dir_, "fifo", handle), C::kAccessDenied);
  EXPECT_EQ(host_.OpenRead(dir_, "dir", handle), C::kAccessDenied);
  EXPECT_EQ(host_.OpenRead(dir_, "none", handle), C::kFileNotFound);
  // The name is missing in both cases, but here the folder behind the handle is gone as well,
  // which makes it a missing path and not a missing file.
  const HostHandle gone = RemovedFolder();
  EXPECT_EQ(host_.OpenRead(gone, "none", handle), C::kPathNotFound);
  EXPECT_EQ(host_.Create(gone, "new", 0600, handle), C::kPathNotFound);
  EXPECT_EQ(host_.Close(gone), C::kOk);
  // None of the refused opens has emptied the link's target.
  EXPECT_EQ(folder_.Read("file"), "data");

  ASSERT_EQ(host_.OpenRead(dir_, "file", handle), C::kOk);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(host_.Read(handle, buffer, sizeof buffer, got), C::kOk);
  EXPECT_EQ(std::string(buffer, got), "data");
  // The first read took all 4 bytes. At the end of the file a read still succeeds and gives 0
  // bytes, so callers must look at got to see the end.
  EXPECT_EQ(host_.Read(handle, buffer, sizeof buffer, got), C::kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(host_.Close(handle), C::kOk);
}

TEST_F(PosixHostTest, CreateMakesOnlyNewFiles) {
  // The mask belongs to the whole process, so it is fixed for this one call and then put back. 022
  // clears only the write bits of group and others, and 0640 has neither: 0640 & ~022 is 0640.
  const mode_t old_mask = ::umask(022);
  HostHandle handle = -1;
  ASSERT_EQ(host_.Create(dir_, "new", 0640, handle), C::kOk);
  ::umask(old_mask);
  std::size_t written = 0;
  EXPECT_EQ(host_.Write(handle, "abc", 3, written), C::kOk);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  FileStatus status;
  ASSERT_EQ(host_.Status(folder_.Path("new"), status), C::kOk);
  EXPECT_EQ(status.kind, EntryKind::kRegular);
  EXPECT_EQ(status.mode, 0640u);

  // The refused Create must neither empty the file nor change its contents, which the last check
  // confirms.
  EXPECT_EQ(host_.Create(dir_, "new", 0666, handle), C::kNameTaken);
  // A link without a target still takes the name. Following it would create "elsewhere" instead.
  ASSERT_EQ(::symlink("elsewhere", folder_.Path("dangling").c_str()), 0);
  EXPECT_EQ(host_.Create(dir_, "dangling", 0666, handle), C::kNameTaken);
  EXPECT_FALSE(folder_.Exists("elsewhere"));
  EXPECT_EQ(folder_.Read("new"), "abc");
}

TEST_F(PosixHostTest, CutsAtThePositionAndSeeksToTheEnd) {
  folder_.Write("file", "abcdef");
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenWrite(dir_, "file", handle), C::kOk);
  std::size_t written = 0;
  // OpenWrite keeps the old contents and starts at 0, so the file is now "XYcdef". Cutting at
  // position 2 leaves "XY".
  ASSERT_EQ(host_.Write(handle, "XY", 2, written), C::kOk);
  EXPECT_EQ(host_.CutHere(handle), C::kOk);
  EXPECT_EQ(folder_.Read("file"), "XY");
  // pwrite does not move the handle's position, which stays at 2 while the file grows to 6 bytes.
  // Without SeekEnd the "!" would land at 2; with it, the "!" becomes byte 6.
  ASSERT_EQ(::pwrite(handle, "Z", 1, 5), 1);  // the file grows behind us
  EXPECT_EQ(host_.SeekEnd(handle), C::kOk);
  ASSERT_EQ(host_.Write(handle, "!", 1, written), C::kOk);
  EXPECT_EQ(host_.Sync(handle), C::kOk);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  // Two bytes, a gap of three that reads as zeros, then "Z!" make 7. The length is given because
  // the text holds zero bytes.
  EXPECT_EQ(folder_.Read("file"), std::string("XY\0\0\0Z!", 7));
}

TEST_F(PosixHostTest, SyncsAFolderThroughItsHandle) {
  EXPECT_EQ(host_.SyncFolder(dir_), C::kOk);
}

TEST_F(PosixHostTest, ReadsAtAnOffsetWithoutMovingThePosition) {
  folder_.Write("file", "abcdef");
  HostHandle handle = -1;
  ASSERT_EQ(host_.OpenRead(dir_, "file", handle), C::kOk);
  char buffer[8];
  std::size_t got = 0;
  // Only 2 of the 6 bytes lie from offset 4 on, so got is 2 although 8 were asked for.
  ASSERT_EQ(host_.ReadAt(handle, 4, buffer, sizeof buffer, got), C::kOk);
  EXPECT_EQ(std::string(buffer, got), "ef");
  // The position is still 0, so this read starts at "a".
  ASSERT_EQ(host_.Read(handle, buffer, 3, got), C::kOk);
  EXPECT_EQ(std::string(buffer, got), "abc");
  // An offset past the end is no error; it gives 0 bytes.
  ASSERT_EQ(host_.ReadAt(handle, 9, buffer, sizeof buffer, got), C::kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(host_.Close(handle), C::kOk);
}

// A file's write-back starts without changing it; a pipe, which has none,
// and a closed handle are told apart.
TEST_F(PosixHostTest, StartsTheWritebackOfAFileAndIgnoresAPipe) {
  HostHandle handle = -1;
  ASSERT_EQ(host_.Create(dir_, "file", 0644, handle), C::kOk);
  const std::string bytes(100000, 'q');
  std::size_t written = 0;
  ASSERT_EQ(host_.Write(handle, bytes.data(), bytes.size(), written), C::kOk);
  EXPECT_EQ(host_.StartWriteback(handle, 0, bytes.size()), C::kOk);
  // A range inside the file, bytes 4096 to 12287, is accepted as well as the whole of it.
  EXPECT_EQ(host_.StartWriteback(handle, 4096, 8192), C::kOk);
  EXPECT_EQ(host_.Sync(handle), C::kOk);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  EXPECT_EQ(folder_.Read("file"), bytes);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // The system cannot start write-back on a pipe; the host counts that as success, so a caller
  // need not know what its handle is.
  EXPECT_EQ(host_.StartWriteback(pipe_ends[1], 0, 10), C::kOk);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
#if HAVE_SYNC_FILE_RANGE
  // Nothing has been opened since, so the number still belongs to no file. The error shows only
  // where the host really makes the system call.
  EXPECT_EQ(host_.StartWriteback(pipe_ends[1], 0, 10), C::kOtherFailure);
#endif
}

TEST_F(PosixHostTest, AFullDeviceIsAShortWrite) {
  // Every write to this device fails as if the disk were full.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  // The odd starting value shows that written is set to 0 even when the write fails at once.
  std::size_t written = 99;
  EXPECT_EQ(host_.Write(fd, "abc", 3, written), C::kShortWrite);
  EXPECT_EQ(written, 0u);
  ::close(fd);
}

TEST_F(PosixHostTest, AWriteCutShortReportsWhatWasTaken) {
  const std::string path = folder_.Path("limited");
  // A process without privileges cannot raise its hard limit again, and SIGXFSZ would by default
  // end the process instead of letting the write fail. Both changes stay in the child.
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    PosixHost host;
    HostHandle handle = -1;
    // dir_ was opened by the parent; the child inherits the descriptor.
    if (host.Create(dir_, "limited", 0600, handle) != C::kOk) return 11;
    const std::string data(300, 'x');
    std::size_t written = 0;
    // The system takes the first 100 of the 300 bytes and refuses more. The call fails, yet
    // written must tell the 100 that are in the file.
    if (host.Write(handle, data.data(), data.size(), written) !=
        C::kShortWrite) {
      return 12;
    }
    return written == 100 ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(folder_.Read("limited"), std::string(100, 'x'));
}

TEST_F(PosixHostTest, RenameNeverReplaces) {
  folder_.Write("a", "first");
  folder_.Write("b", "second");
  // A plain POSIX rename would silently replace "b" here.
  EXPECT_EQ(host_.Rename(dir_, "a", dir_, "b"), C::kNameTaken);
  EXPECT_EQ(host_.Rename(dir_, "none", dir_, "c"), C::kFileNotFound);
  EXPECT_EQ(folder_.Listing(), "a b");
  EXPECT_EQ(host_.Rename(dir_, "a", dir_, "c"), C::kOk);
  EXPECT_EQ(folder_.Listing(), "b c");
  EXPECT_EQ(folder_.Read("c"), "first");

  // The replacing form is the one call that may take an existing name; the old "b" is gone
  // afterwards.
  EXPECT_EQ(host_.RenameReplacing(dir_, "c", dir_, "b"), C::kOk);
  EXPECT_EQ(folder_.Listing(), "b");
  EXPECT_EQ(folder_.Read("b"), "first");
}

TEST_F(PosixHostTest, RenameByLinkNeverReplacesEither) {
  folder_.Write("a", "first");
  folder_.Write("b", "second");
  // Making a link fails when the new name exists, and that refusal is what protects "b" on this
  // way.
  EXPECT_EQ(RenameByLink(dir_, "a", dir_, "b"), C::kNameTaken);
  EXPECT_EQ(RenameByLink(dir_, "none", dir_, "c"), C::kFileNotFound);
  EXPECT_EQ(RenameByLink(dir_, "a", dir_, "c"), C::kOk);
  EXPECT_EQ(folder_.Listing(), "b c");
  EXPECT_EQ(folder_.Read("c"), "first");
  EXPECT_EQ(folder_.Read("b"), "second");
}

TEST_F(PosixHostTest, LinkMakesASecondNameAndNeverReplaces) {
  folder_.Write("a", "first");
  folder_.Write("b", "second");
  EXPECT_EQ(host_.Link(dir_, "a", dir_, "b"), C::kNameTaken);
  EXPECT_EQ(host_.Link(dir_, "none", dir_, "c"), C::kFileNotFound);
  ASSERT_EQ(host_.Link(dir_, "a", dir_, "c"), C::kOk);
  EXPECT_EQ(folder_.Listing(), "a b c");
  FileStatus a;
  FileStatus c;
  ASSERT_EQ(host_.Status(folder_.Path("a"), a), C::kOk);
  ASSERT_EQ(host_.Status(folder_.Path("c"), c), C::kOk);
  // Equal device and inode numbers mean one file with two names, not a copy.
  EXPECT_EQ(a.device, c.device);
  EXPECT_EQ(a.inode, c.inode);
  EXPECT_EQ(folder_.Read("b"), "second");
}

TEST_F(PosixHostTest, UnnamedFileIsNamedOnlyWhenAskedAndNeverOverAName) {
  HostHandle handle = -1;
  const C created = host_.CreateUnnamed(dir_, 0600, handle);
  // Not every system and file system can make a file without a name.
  if (created == C::kNotSupported) GTEST_SKIP() << "no unnamed files here";
  ASSERT_EQ(created, C::kOk);
  std::size_t written = 0;
  ASSERT_EQ(host_.Write(handle, "new", 3, written), C::kOk);
  // The file already holds data but has no entry in the folder.
  EXPECT_EQ(folder_.Listing(), "");
  FileStatus status;
  ASSERT_EQ(host_.StatusOf(handle, status), C::kOk);
  EXPECT_EQ(status.mode, 0600u);

  folder_.Write("taken", "x");
  // A refused name costs nothing: the handle stays good and the next name succeeds.
  EXPECT_EQ(host_.NameUnnamed(handle, dir_, "taken"), C::kNameTaken);
  ASSERT_EQ(host_.NameUnnamed(handle, dir_, "named"), C::kOk);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  EXPECT_EQ(folder_.Listing(), "named taken");
  EXPECT_EQ(folder_.Read("named"), "new");

  // Closed without a name, it is gone.
  ASSERT_EQ(host_.CreateUnnamed(dir_, 0600, handle), C::kOk);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  EXPECT_EQ(folder_.Listing(), "named taken");
  const HostHandle gone = RemovedFolder();
  // Which error a removed folder gives is left open; only success would be wrong.
  EXPECT_NE(host_.CreateUnnamed(gone, 0600, handle), C::kOk);
  EXPECT_EQ(host_.Close(gone), C::kOk);
}

TEST_F(PosixHostTest, ALockIsHeldAgainstEveryOtherOpenUntilClosed) {
  folder_.Write("list", "x");
  // Folders can be locked as well as files, under the same rules.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    const auto open = [&](HostHandle& handle) {
      return folder ? host_.OpenFolder(folder_.path().string(), handle)
                    : host_.OpenRead(dir_, "list", handle);
    };
    HostHandle first = -1;
    HostHandle second = -1;
    ASSERT_EQ(open(first), C::kOk);
    // Both handles are in one process and still conflict, so the lock belongs to the single open
    // and not to the process.
    ASSERT_EQ(open(second), C::kOk);
    EXPECT_EQ(host_.Lock(first), C::kOk);
    EXPECT_EQ(host_.Lock(first), C::kOk);  // held already: no change
    EXPECT_EQ(host_.Lock(second), C::kLockViolation);
    EXPECT_EQ(host_.Close(first), C::kOk);
    // Closing the first handle is what frees the lock; there is no separate unlock.
    EXPECT_EQ(host_.Lock(second), C::kOk);
    EXPECT_EQ(host_.Close(second), C::kOk);
  }
  HostHandle handle = -1;
  EXPECT_EQ(host_.OpenFolder(folder_.Path("list"), handle), C::kPathNotFound);
}

// Protected hard links refuse a link to a file of another user that the
// user may not write: the rename goes on once the new name is seen free.
TEST_F(PosixHostTest, RenameByLinkRenamesWhereTheLinkIsRefused) {
  // Only root can give up its user for another one, and the files must belong to someone other
  // than that user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  std::string value;
  if (!(setting >> value) || value != "1") {
    GTEST_SKIP() << "hard links are not protected here";
  }
  folder_.Write("a", "first");
  folder_.Write("b", "second");
  // Others may read the file but not write it, which is what makes the system refuse them a link.
  // The folder is opened to everyone so that the rename itself is allowed.
  folder_.Chmod("a", 0644);
  folder_.Chmod("", 0777);
  const std::string a = folder_.Path("a");
  const int status = InChild([&] {
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user is dropped, the right to change the group is gone.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 10;
    // Makes sure the link really is refused. Otherwise RenameByLink would succeed by its usual way
    // and the fallback would go untested.
    if (::link(a.c_str(), folder_.Path("x").c_str()) == 0 || errno != EPERM) {
      return 11;
    }
    // Without a link to guard it, the taken name must be found by looking before the rename.
    if (RenameByLink(dir_, "a", dir_, "b") != C::kNameTaken) return 12;
    return RenameByLink(dir_, "a", dir_, "c") == C::kOk ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(folder_.Listing(), "b c");
  EXPECT_EQ(folder_.Read("b"), "second");
  EXPECT_EQ(folder_.Read("c"), "first");
}

TEST_F(PosixHostTest, RemoveTakesFilesOnly) {
  folder_.Write("file", "x");
  folder_.MakeFolder("dir");
  // Systems differ in the number they give for unlinking a folder, EISDIR or EPERM; both become
  // kAccessDenied.
  EXPECT_EQ(host_.Remove(dir_, "dir"), C::kAccessDenied);
  EXPECT_EQ(host_.Remove(dir_, "none"), C::kFileNotFound);
  EXPECT_EQ(host_.Remove(dir_, "file"), C::kOk);
  EXPECT_EQ(folder_.Listing(), "dir");
}

TEST_F(PosixHostTest, ListsAFolderWithTheKindOfEachEntry) {
  folder_.Write("file", "x");
  folder_.MakeFolder("dir");
  ASSERT_EQ(::symlink("file", folder_.Path("link").c_str()), 0);
  std::vector<FolderEntry> entries;
  ASSERT_EQ(host_.ListFolder(folder_.path(), entries), C::kOk);
  // A folder's entries come in no fixed order, so they are sorted before being compared by
  // position.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              return a.name < b.name;
            });
  // Three entries also means that "." and ".." are left out.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "dir");
  EXPECT_EQ(entries[0].kind, EntryKind::kDirectory);
  EXPECT_EQ(entries[1].name, "file");
  EXPECT_EQ(entries[1].kind, EntryKind::kRegular);
  EXPECT_EQ(entries[2].name, "link");
  EXPECT_EQ(entries[2].kind, EntryKind::kSymlink);
  // The missing name is itself the folder to list, so it counts as a missing path although its
  // parent exists.
  EXPECT_EQ(host_.ListFolder(folder_.Path("none"), entries), C::kPathNotFound);
  EXPECT_EQ(host_.ListFolder(folder_.Path("file"), entries), C::kPathNotFound);

  FileStatus status;
  // Status describes the link and not the file it leads to.
  EXPECT_EQ(host_.Status(folder_.Path("link"), status), C::kOk);
  EXPECT_EQ(status.kind, EntryKind::kSymlink);
  EXPECT_EQ(host_.Status(folder_.Path("no/x"), status), C::kPathNotFound);
}

TEST_F(PosixHostTest, ChangesModeOwnerAndAttributesOfAnOpenFile) {
  HostHandle handle = -1;
  ASSERT_EQ(host_.Create(dir_, "new", 0600, handle), C::kOk);
  EXPECT_EQ(host_.ChangeMode(handle, 0604), C::kOk);
  FileStatus status;
  ASSERT_EQ(host_.StatusOf(handle, status), C::kOk);
  EXPECT_EQ(status.mode, 0604u);
  // Giving a file the owner and group it already has needs no privilege, so this works for any
  // user.
  EXPECT_EQ(host_.ChangeOwner(handle, status.owner, status.group), C::kOk);

  std::vector<std::string> names;
  const C listed = host_.AttributeNames(handle, names);
  if (listed == C::kNotSupported) {
    // GTEST_SKIP returns from the test, so the handle is closed before it.
    host_.Close(handle);
    GTEST_SKIP() << "the temporary folder's file system has no attributes";
  }
  ASSERT_EQ(listed, C::kOk);
  // The zero byte in the middle shows that a value is counted bytes and not text that ends at a
  // zero.
  const C written = host_.WriteAttribute(handle, "user.kweld", {"a\0b", 3});
  if (written == C::kNotSupported) {
    host_.Close(handle);
    GTEST_SKIP() << "the temporary folder's file system has no user.*";
  }
  ASSERT_EQ(written, C::kOk);
  ASSERT_EQ(host_.AttributeNames(handle, names), C::kOk);
  // The system may add attributes of its own, so the name is searched for and the list is not
  // compared whole.
  EXPECT_NE(std::find(names.begin(), names.end(), "user.kweld"), names.end());
  std::string value;
  ASSERT_EQ(host_.ReadAttribute(handle, "user.kweld", value), C::kOk);
  EXPECT_EQ(value, std::string("a\0b", 3));
  // A value larger than the first buffer is read whole.
  const std::string large(3000, 'v');
  ASSERT_EQ(host_.WriteAttribute(handle, "user.kweld", large), C::kOk);
  ASSERT_EQ(host_.ReadAttribute(handle, "user.kweld", value), C::kOk);
  EXPECT_EQ(value, large);
  EXPECT_EQ(host_.RemoveAttribute(handle, "user.kweld"), C::kOk);
  // A missing attribute is reported with the condition of a missing file, for reading and removing
  // alike.
  EXPECT_EQ(host_.ReadAttribute(handle, "user.kweld", value), C::kFileNotFound);
  EXPECT_EQ(host_.RemoveAttribute(handle, "user.kweld"), C::kFileNotFound);
  EXPECT_EQ(host_.Close(handle), C::kOk);
}

TEST_F(PosixHostTest, ReportsTheWorkingDirectory) {
  std::string path;
  ASSERT_EQ(host_.WorkingDirectory(path), C::kOk);
  char expected[4096];
  ASSERT_NE(::getcwd(expected, sizeof expected), nullptr);
  EXPECT_EQ(path, expected);
}

TEST_F(PosixHostTest, ReadsTheLocalesSeparatorsWithoutTouchingTheProcess) {
  const std::string command = "localedef -i de_DE -f UTF-8 " +
                              folder_.Path("de_DE.UTF-8") + " >/dev/null 2>&1";
  // localedef can give a failing status for mere warnings, so the compiled file decides whether
  // the locale is usable.
  if (std::system(command.c_str()) != 0 &&
      !folder_.Exists("de_DE.UTF-8/LC_NUMERIC")) {
    GTEST_SKIP() << "localedef cannot compile de_DE here";
  }
  // LOCPATH points the C library to this folder, where it looks for a subfolder named after the
  // locale.
  const std::string locale_path = folder_.path();
  const int status = InChild([&] {
    ::setenv("LOCPATH", locale_path.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    PosixHost host;
    LocaleSeparators separators;
    if (!host.NumericSeparators(separators)) return 10;
    if (separators.thousands != ".") return 11;
    if (separators.decimal != ",") return 12;
    // setlocale with a null name only asks. A program starts in "C", so any other answer means the
    // host switched the whole process.
    if (std::string(std::setlocale(LC_ALL, nullptr)) != "C") return 13;
    ::setenv("LC_ALL", "xx_NONE.UTF-8", 1);
    // A locale that does not exist must be reported as false.
    return host.NumericSeparators(separators) ? 14 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(PosixHostTest, WaitForKeyTakesAFreshKeyInRawModeAndRestoresTheTerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  const std::string terminal = ::ptsname(master);
  // Through this pipe the child tells that its descriptor 0 is the terminal, so that nothing is
  // typed too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int slave = ::open(terminal.c_str(), O_RDWR);
    if (slave < 0 || ::dup2(slave, 0) < 0) ::_exit(10);
    termios before;
    ::tcgetattr(0, &before);
    if (::write(ready[1], "r", 1) != 1) ::_exit(11);
    PosixHost().WaitForKey(std::chrono::milliseconds(200));
    // The local flags hold line mode, echo and signal keys, the settings a raw mode turns off;
    // they must be as before.
    termios after;
    ::tcgetattr(0, &after);
    ::_exit(after.c_lflag == before.c_lflag ? 0 : 12);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // A key typed during the pause is discarded: the wait goes on.
  ASSERT_EQ(::write(master, "a", 1), 1);
  // 800 ms is well past the 200 ms pause, so a key that had been kept would have ended the wait by
  // now.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  int status = 0;
  bool ended = ::waitpid(child, &status, WNOHANG) == child;
  EXPECT_FALSE(ended) << "a key typed during the pause ended the wait";
  // The interrupt key is a key like any other.
  for (int tries = 0; tries < 100 && !ended; ++tries) {
    // The key is sent up to 100 times, 50 ms apart, because on a slow machine the first ones may
    // still fall into the pause and be dropped.
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  // A child killed here did not exit by itself, so the check below fails.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(master);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(PosixHostTest, ConsoleOutputAndTerminalQuestions) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(host_.IsTerminal(pipe_ends[0]));
  // Descriptor 1 is redirected in the child only, so the test's own output is left alone. The few
  // bytes fit into the pipe, so the child can end before the parent reads.
  const int status = InChild([&] {
    ::dup2(pipe_ends[1], 1);
    PosixHost().WriteConsole("kweld\r\n", 7);
    return 0;
  });
  EXPECT_EQ(status, 0);
  char buffer[16];
  EXPECT_EQ(::read(pipe_ends[0], buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer, 7), "kweld\r\n");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// The signal that ended a child running body, or 0 when it exited.
int SignalOfChild(const std::function<void()>& body) {
  // Unlike InChild this waits without a time limit, so body must end by itself.
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(PosixHostTest, PreparedProcessHasItsStandardDescriptorsAndNotesSignals) {
  const int status = InChild([] {
    ::close(0);
    ::close(1);
    ::signal(SIGHUP, SIG_IGN);
    PosixHost host;
    host.PrepareProcess();
    // Both numbers are taken again, by /dev/null.
    struct stat null_device;
    struct stat one;
    // Equal st_rdev values mean that descriptor 1 is the null device itself. F_GETFD fails only on
    // a closed descriptor, so it shows that 0 is open.
    if (::stat("/dev/null", &null_device) != 0 || ::fstat(1, &one) != 0 ||
        one.st_rdev != null_device.st_rdev || ::fcntl(0, F_GETFD) < 0) {
      return 10;
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return 11;
    ::close(pipe_ends[0]);
    // Writing to a pipe without a reader raises SIGPIPE, whose default ends the process. Getting
    // EPIPE instead shows that the process survives it, and the next check that it is not noted as
    // pending.
    if (::write(pipe_ends[1], "x", 1) != -1 || errno != EPIPE) return 12;
    if (host.PendingSignal() != 0) return 13;
    ::raise(SIGTERM);
    // raise returns only after the signal has been handled, so no waiting is needed.
    if (host.PendingSignal() != SIGTERM) return 14;
    ::raise(SIGHUP);  // set aside before: stays so
    // Asking does not clear the noted signal, so SIGTERM is still there.
    if (host.PendingSignal() != SIGTERM) return 15;
    ::raise(SIGQUIT);
    // A later signal takes the place of the one noted before.
    return host.PendingSignal() == SIGQUIT ? 0 : 16;
  });
  EXPECT_EQ(status, 0);
  // SIGHUP is not set aside here, so it is noted like SIGTERM. EndBySignal must end the process by
  // that very signal, so that a waiting parent sees the true cause.
  for (const int signal : {SIGTERM, SIGHUP}) {
    EXPECT_EQ(SignalOfChild([signal] {
                PosixHost host;
                host.PrepareProcess();
                ::raise(signal);
                host.EndBySignal(host.PendingSignal());
              }),
              signal);
  }
}

TEST_F(PosixHostTest, IgnoresTheInterruptKey) {
  const int status = InChild([] {
    // Without this call SIGINT would end the child and InChild would give -1.
    PosixHost().IgnoreInterrupts();
    ::raise(SIGINT);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// A quiet thread takes no signal: one it sends to the process, as the kill
// test's hook does from a file's worker, reaches the main thread (noted
// there, or ending the process as its default does), and the thread that
// started it keeps its own mask.
TEST_F(PosixHostTest, QuietThreadBlocksEverySignalAndTheMainThreadTakesThem) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer does not support threads started in "
                  "a forked child";
#endif
  const int status = InChild([] {
    PosixHost host;
    host.PrepareProcess();
    int blocked = 0;
    std::thread quiet = StartQuietThread([&blocked] {
      sigset_t mask;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      // sigismember gives 1 for a blocked signal, so all five blocked add up to 5.
      for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGUSR1}) {
        blocked += sigismember(&mask, signal);
      }
      RaiseInProcess(SIGTERM);
    });
    // After the join the thread's writes to blocked can be read without a lock.
    quiet.join();
    if (blocked != 5) return 10;
    sigset_t own;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &own);
    if (sigismember(&own, SIGTERM)) return 11;
    // The signal goes to the process and may reach this thread a little after the join, so it gets
    // about a second to arrive.
    for (int waited = 0; host.PendingSignal() == 0 && waited < 1000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return host.PendingSignal() == SIGTERM ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
  // No PrepareProcess here: SIGINT keeps its default and must end the whole child although the
  // thread that sent it blocks it.
  EXPECT_EQ(SignalOfChild([] {
              std::thread quiet =
                  StartQuietThread([] { RaiseInProcess(SIGINT); });
              quiet.join();
              // Gives the signal time to arrive. If it never does, the child exits normally and
              // the result is 0.
              std::this_thread::sleep_for(std::chrono::seconds(5));
            }),
            SIGINT);
}

}  // namespace
}  // namespace kweld
