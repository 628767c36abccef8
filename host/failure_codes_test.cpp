/*
 * Checks the code tables from two sides: by direct calls for a list of conditions, and through
 * OpenInput and OpenOutput over a FaultyHost that is told which call is to fail and how. The
 * fixture's folder starts with one file, so in the output cases the name decides the step: the
 * existing file fails when it is opened, a new one when it is created or reopened.
 */
#include "host/failure_codes.h"

#include <gtest/gtest.h>

#include "files/file_names.h"
#include "files/file_numbers.h"
#include "host/system_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"

namespace kweld {
namespace {

using C = FileCondition;

TEST(FailureCodesTest, EveryConditionTakesItsCodeInEveryTable) {
  struct Case {
    FileCondition condition;
    int rename, remove, input, open, create, reopen, transfer;
  };
  // The expected codes are plain numbers, so a changed constant fails the test just as a changed
  // row does. A row reads across: kFileNotFound gives 67 for the first open for output but 53 for
  // the create and the reopen.
  const Case cases[] = {
      // condition            ren  del  in  open crt reop xfer
      {C::kFileNotFound, 53, 53, 53, 67, 53, 53, 75},
      {C::kPathNotFound, 76, 53, 76, 76, 67, 67, 75},
      {C::kTooManyFiles, 67, 67, 67, 67, 67, 67, 67},
      {C::kAccessDenied, 75, 75, 75, 75, 75, 75, 75},
      {C::kNameTaken, 58, 75, 75, 75, 75, 75, 75},
      {C::kNotSameDevice, 74, 53, 53, 67, 67, 67, 75},
      {C::kSharingViolation, 70, 75, 70, 70, 75, 70, 70},
      {C::kLockViolation, 70, 75, 70, 70, 75, 70, 70},
      {C::kCannotMakeEntry, 67, 75, 75, 75, 67, 75, 75},
      {C::kShortWrite, 61, 53, 53, 67, 61, 67, 61},
      {C::kOtherFailure, 75, 53, 53, 67, 67, 67, 75},
      {C::kWriteProtected, 70, 70, 70, 70, 70, 70, 70},
      {C::kUnitMissing, 68, 68, 68, 68, 68, 68, 68},
      {C::kOutOfPaper, 27, 27, 27, 27, 27, 27, 27},
      {C::kWriteFault, 25, 25, 25, 25, 25, 25, 25},
      {C::kDriveNotReady, 71, 71, 71, 71, 71, 71, 71},
      {C::kBadMedia, 72, 72, 72, 72, 72, 72, 72},
      {C::kDeviceNotReady, 24, 24, 24, 24, 24, 24, 24},
      {C::kDeviceFailure, 57, 57, 57, 57, 57, 57, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    EXPECT_EQ(CodeForRename(c.condition), c.rename);
    EXPECT_EQ(CodeForDelete(c.condition), c.remove);
    EXPECT_EQ(CodeForOpenInput(c.condition), c.input);
    EXPECT_EQ(CodeForOpenOutput(OutputStep::kOpen, c.condition), c.open);
    EXPECT_EQ(CodeForOpenOutput(OutputStep::kCreate, c.condition), c.create);
    EXPECT_EQ(CodeForOpenOutput(OutputStep::kReopen, c.condition), c.reopen);
    EXPECT_EQ(CodeForTransfer(c.condition), c.transfer);
    // Relies on the order of the enum: the device-level conditions must stay together at its end,
    // starting with kWriteProtected. An ordinary condition added after that one would be expected
    // to have a critical code.
    const bool critical = c.condition >= C::kWriteProtected;
    EXPECT_EQ(CodeForCritical(c.condition) != 0, critical);
  }
}

// The open tables met at the host call itself, through the opening
// operations of the line reader and the file writer.
class OpenFailureTest : public ::testing::Test {
 protected:
  OpenFailureTest() {
    host_.SetWorkingDirectory(folder_.path().string());
    // Written in lower case, while the tests ask for OLD.TXT, so the cases also pass through the
    // matching of names.
    folder_.Write("old.txt", "x");
  }
  // The order of the members matters, because each of the last three is built from a reference to
  // the one declared before it, and they are destroyed in reverse.
  test::TempFolder folder_;
  SystemHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_F(OpenFailureTest, OpeningForInput) {
  const struct {
    FileCondition condition;
    int code;
  } cases[] = {{C::kPathNotFound, 76},     {C::kTooManyFiles, 67},
               {C::kSharingViolation, 70}, {C::kAccessDenied, 75},
               {C::kFileNotFound, 53},     {C::kDriveNotReady, 71}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    host_.FailCall(HostCall::kOpenRead, 1, c.condition);
    EXPECT_EQ(CodeRaisedBy([&] { OpenInput(files_, "OLD.TXT", 3); }), c.code);
    // A failed open must leave no entry behind; the next case opens with the same 3.
    EXPECT_TRUE(files_.empty());
  }
}

// The code shows which step failed: kFileNotFound for NEW3.TXT must give the reopen's 53, where
// the first open would give 67. Each new file has a name of its own, so one left by an earlier
// case cannot turn a later create into a plain open.
TEST_F(OpenFailureTest, OpeningForOutputAtEachStep) {
  const struct {
    const char* name;
    HostCall call;
    FileCondition condition;
    int code;
  } cases[] = {
      {"OLD.TXT", HostCall::kOpenWrite, C::kLockViolation, 70},
      {"OLD.TXT", HostCall::kOpenWrite, C::kTooManyFiles, 67},
      {"NEW1.TXT", HostCall::kCreate, C::kCannotMakeEntry, 67},
      {"NEW2.TXT", HostCall::kCreate, C::kAccessDenied, 75},
      // A name the host takes for an existing entry is refused, not opened.
      {"NEW5.TXT", HostCall::kCreate, C::kNameTaken, 75},
      {"NEW3.TXT", HostCall::kOpenWrite, C::kFileNotFound, 53},  // reopen
      {"NEW4.TXT", HostCall::kOpenWrite, C::kSharingViolation, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + CallName(c.call) + " " +
                 ConditionName(c.condition));
    // Set anew for each case, just before the open that is to meet the failure.
    host_.FailCall(c.call, 1, c.condition);
    EXPECT_EQ(CodeRaisedBy([&] { OpenOutput(files_, c.name, 2); }), c.code);
    EXPECT_TRUE(files_.empty());
  }
}

}  // namespace
}  // namespace kweld
