/*
 * Runs FaultyHost over a real PosixHost in a temporary folder, so a test can compare the condition
 * a call returns with what is left on disk. The tests set a knob, call through host_ and read back
 * counts, the folder's listing or a file's bytes. The folder itself is opened and closed through
 * real_, which keeps that out of host_'s counts and knobs. A knob counts from the moment it is
 * set, so the order of setting and calling decides which call is hit.
 */
#include "tests/support/faulty_host.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "host/posix_host.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

using C = FileCondition;

class FaultyHostTest : public ::testing::Test {
 protected:
  // Creates the file relative in the folder and gives its open handle.
  HostHandle CreateFile(const std::string& relative) {
    // This goes through host_ and so counts as a kCreate call. A failure marks the test failed but
    // does not stop it.
    HostHandle handle = -1;
    EXPECT_EQ(host_.Create(dir_, relative, 0600, handle), C::kOk);
    return handle;
  }
  void SetUp() override {
    // A fatal failure here makes the test body be skipped, so no test runs without an open folder.
    ASSERT_EQ(real_.OpenFolder(folder_.path(), dir_), C::kOk);
  }
  void TearDown() override { real_.Close(dir_); }

  test::TempFolder folder_;
  PosixHost real_;
  // Built on real_, so real_ has to stay declared before it.
  FaultyHost host_{real_};
  HostHandle dir_ = -1;  // the folder, open
};

TEST_F(FaultyHostTest, FailsTheKthCallCountedFromTheKnob) {
  folder_.Write("file", "x");
  FileStatus status;
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
  // The call above does not count towards k: the next one is k = 1 and passes, the second fails,
  // the third passes again. Calls does include it, hence 1 + 3 = 4.
  host_.FailCall(HostCall::kStatus, 2, C::kDeviceFailure);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kDeviceFailure);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
  EXPECT_EQ(host_.Calls(HostCall::kStatus), 4);
  EXPECT_EQ(host_.Injected(HostCall::kStatus), 1);
  EXPECT_EQ(host_.Calls(HostCall::kOpenRead), 0);

  host_.FailFrom(HostCall::kStatus, 1, C::kAccessDenied);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kAccessDenied);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kAccessDenied);
  host_.ClearFailures();
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
}

TEST_F(FaultyHostTest, NotesASignalOrThrowsAtTheKthCall) {
  folder_.Write("file", "x");
  FileStatus status;
  // The signal is only noted: both calls still succeed, and PendingSignal stays 0 until the
  // second.
  host_.SignalAt(HostCall::kStatus, 2, 15);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
  EXPECT_EQ(host_.PendingSignal(), 0);
  EXPECT_EQ(host_.Status(folder_.Path("file"), status), C::kOk);
  EXPECT_EQ(host_.PendingSignal(), 15);

  host_.ThrowAt(HostCall::kRemove, 1,
                std::make_exception_ptr(std::bad_alloc()));
  // The exception comes in place of the removal, so the file is still listed. The knob is then
  // spent and the same call goes through.
  EXPECT_THROW(host_.Remove(dir_, "file"), std::bad_alloc);
  EXPECT_EQ(folder_.Listing(), "file");
  EXPECT_EQ(host_.Remove(dir_, "file"), C::kOk);

  host_.EndBySignal(15);
  EXPECT_EQ(host_.ended_by_signal(), 15);
}

TEST_F(FaultyHostTest, AFailedCallDoesNothing) {
  folder_.Write("a", "x");
  host_.FailCall(HostCall::kRename, 1, C::kAccessDenied);
  EXPECT_EQ(host_.Rename(dir_, "a", dir_, "b"), C::kAccessDenied);
  host_.FailCall(HostCall::kRemove, 1, C::kAccessDenied);
  EXPECT_EQ(host_.Remove(dir_, "a"), C::kAccessDenied);
  HostHandle handle = -1;
  host_.FailCall(HostCall::kCreate, 1, C::kCannotMakeEntry);
  EXPECT_EQ(host_.Create(dir_, "c", 0600, handle), C::kCannotMakeEntry);
  // One listing checks all three calls: a rename would show b, a removal would lose a, a creation
  // would add c.
  EXPECT_EQ(folder_.Listing(), "a");
}

TEST_F(FaultyHostTest, AShortWriteWritesHalfAndSaysHowMuch) {
  const HostHandle handle = CreateFile("out");
  host_.FailCall(HostCall::kWrite, 2, C::kShortWrite);
  std::size_t written = 0;
  EXPECT_EQ(host_.Write(handle, "abcd", 4, written), C::kOk);
  // Half of 6 bytes is 3, so "efg" follows "abcd" in the file. The later kDeviceFailure writes
  // nothing and resets the count to 0, which leaves "abcdefg".
  EXPECT_EQ(host_.Write(handle, "efghij", 6, written), C::kShortWrite);
  EXPECT_EQ(written, 3u);
  host_.FailCall(HostCall::kWrite, 1, C::kDeviceFailure);
  EXPECT_EQ(host_.Write(handle, "klm", 3, written), C::kDeviceFailure);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(host_.Close(handle), C::kOk);
  EXPECT_EQ(folder_.Read("out"), "abcdefg");
}

TEST_F(FaultyHostTest, AFailedCloseStillReleasesTheHandle) {
  const HostHandle handle = CreateFile("out");
  host_.FailCall(HostCall::kClose, 1, C::kAccessDenied);
  EXPECT_EQ(host_.Close(handle), C::kAccessDenied);
  std::size_t written = 0;
  // Asks real_ directly whether the handle is still open. Nothing may be opened between the close
  // and this write, as the handle's value could be used again.
  EXPECT_NE(real_.Write(handle, "x", 1, written), C::kOk);  // gone
}

TEST_F(FaultyHostTest, KeepsTheProcessOutOfTheTest) {
  host_.WriteConsole("text", 4);
  host_.WriteConsole("\r\n", 2);
  EXPECT_EQ(host_.console(), "text\r\n");

  EXPECT_FALSE(host_.IsTerminal(1));
  host_.SetTerminal(1, true);
  EXPECT_TRUE(host_.IsTerminal(1));
  EXPECT_FALSE(host_.IsTerminal(0));

  host_.WaitForKey(std::chrono::milliseconds(1000));
  EXPECT_EQ(host_.key_waits(), 1);
  EXPECT_EQ(host_.last_pause(), std::chrono::milliseconds(1000));

  EXPECT_EQ(host_.Environment("PATH"), std::nullopt);
  host_.SetEnvironment("NO87", "  yes");
  host_.SetEnvironment("KWELD_DRIVE_D", "/mnt/cdrom");
  EXPECT_EQ(host_.Environment("NO87"), "  yes");
  // NO87 was set first but comes second, because entries are in name order; its leading blanks are
  // kept.
  EXPECT_EQ(
      host_.EnvironmentEntries(),
      (std::vector<std::string>{"KWELD_DRIVE_D=/mnt/cdrom", "NO87=  yes"}));
  host_.SetEnvironment("NO87", std::nullopt);
  EXPECT_EQ(host_.Environment("NO87"), std::nullopt);

  std::string path;
  host_.SetWorkingDirectory("/srv/bbs");
  EXPECT_EQ(host_.WorkingDirectory(path), C::kOk);
  EXPECT_EQ(path, "/srv/bbs");

  LocaleSeparators separators;
  EXPECT_FALSE(host_.NumericSeparators(separators));
  host_.SetSeparators(LocaleSeparators{".", ","});
  EXPECT_TRUE(host_.NumericSeparators(separators));
  EXPECT_EQ(separators.thousands, ".");

  host_.IgnoreInterrupts();
  EXPECT_TRUE(host_.interrupts_ignored());
}

}  // namespace
}  // namespace kweld
