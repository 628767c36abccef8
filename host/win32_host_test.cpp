#include "host/win32_host.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

using C = FileCondition;

// GoogleTest builds a new fixture for each test, so no test sees the files or the open handle of
// another.
class Win32HostTest : public ::testing::Test {
 protected:
  // The host path of name in the folder, as the run joins it.
  std::string Path(const std::string& name) const {
    return folder_.path().generic_string() + "/" + name;
  }

  // The test's folder, open.
  HostHandle Held() {
    // -1 means not opened yet; later calls in the same test reuse the first handle.
    if (held_ < 0) host_.OpenFolder(folder_.path().generic_string(), held_);
    return held_;
  }
  // The destructor body runs before the members are destroyed, so the folder handle is closed
  // while the host still exists and before the temporary folder goes.
  ~Win32HostTest() override {
    if (held_ >= 0) host_.Close(held_);
  }

  Win32Host host_;
  test::TempFolder folder_;
  HostHandle held_ = -1;
};

TEST(Win32NamesTest, CodePage437TextGoesBothWays) {
  // "é" is 82h and "░" B0h in code page 437.
  EXPECT_EQ(HostText(L"CAF\u00e9\u2591.BBS"), "CAF\x82\xb0.BBS");
  EXPECT_EQ(WideText("CAF\x82\xb0.BBS"), L"CAF\u00e9\u2591.BBS");
  // The way back also turns "/" into "\", the separator of the wide form.
  EXPECT_EQ(WideText("C:/BBS/FILES.BBS"), L"C:\\BBS\\FILES.BBS");
}

TEST(Win32NamesTest, AComponentCodePage437CannotHoldKeepsItsName) {
  // Each of the two characters becomes "_", and each component is looked up by itself on the way
  // back. HostText has to run first: WideText can restore the names only from what that call
  // remembered.
  const std::string text = HostText(L"AREA\u0436/FILES\u4e00.BBS");
  EXPECT_EQ(text, "AREA_/FILES_.BBS");
  EXPECT_EQ(WideText(text), L"AREA\u0436\\FILES\u4e00.BBS");
}

TEST(Win32NamesTest, ReservedDeviceNamesInAnyCaseWithAnyExtension) {
  // The extension is ignored, and so is a space before it, as in "NUL .BBS". The console name
  // CONOUT$ counts as well.
  for (const char* name : {"CON", "nul", "Aux.txt", "PRN.BBS", "COM1", "lpt9",
                           "NUL .BBS", "CONOUT$"}) {
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  }
  // Near misses: the digit must be there and be a single 1 to 9, so COM0, COM10 and LPT are
  // ordinary names, as are longer words around a device name.
  for (const char* name :
       {"CONS", "NULL.BBS", "COM0", "COM10", "LPT", "FILES.BBS", "XCON"}) {
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
  }
}

TEST(Win32NamesTest, ErrorsSortIntoTheConditions) {
  struct Case {
    std::uint32_t error;
    C condition;
  };
  // Two codes, 80 and 183, share kNameTaken. 9999 stands for any code without a condition of its
  // own.
  const Case cases[] = {
      {0, C::kOk},
      {2, C::kFileNotFound},        // ERROR_FILE_NOT_FOUND
      {3, C::kPathNotFound},        // ERROR_PATH_NOT_FOUND
      {4, C::kTooManyFiles},        // ERROR_TOO_MANY_OPEN_FILES
      {5, C::kAccessDenied},        // ERROR_ACCESS_DENIED
      {80, C::kNameTaken},          // ERROR_FILE_EXISTS
      {183, C::kNameTaken},         // ERROR_ALREADY_EXISTS
      {17, C::kNotSameDevice},      // ERROR_NOT_SAME_DEVICE
      {32, C::kSharingViolation},   // ERROR_SHARING_VIOLATION
      {33, C::kLockViolation},      // ERROR_LOCK_VIOLATION
      {112, C::kShortWrite},        // ERROR_DISK_FULL
      {19, C::kWriteProtected},     // ERROR_WRITE_PROTECT
      {21, C::kDriveNotReady},      // ERROR_NOT_READY
      {31, C::kDeviceFailure},      // ERROR_GEN_FAILURE
      {1142, C::kCannotMakeEntry},  // ERROR_TOO_MANY_LINKS
      {9999, C::kOtherFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionOfWin32Error(c.error), c.condition) << c.error;
  }
}

TEST_F(Win32HostTest, FindsEntriesByListingAndTellsTheirKinds) {
  folder_.Write("Files.bbs", "x");
  folder_.MakeFolder("AREA");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(host_.ListFolder(folder_.path().generic_string(), entries), C::kOk);
  // Exactly the two entries made above: "." and ".." must not be listed. The loop takes them in
  // either order.
  ASSERT_EQ(entries.size(), 2u);
  for (const FolderEntry& entry : entries) {
    if (entry.name == "Files.bbs") {
      EXPECT_EQ(entry.kind, EntryKind::kRegular);
    } else {
      EXPECT_EQ(entry.name, "AREA");
      EXPECT_EQ(entry.kind, EntryKind::kDirectory);
    }
  }
  EXPECT_EQ(host_.ListFolder(Path("NOSUCH"), entries), C::kPathNotFound);
}

TEST_F(Win32HostTest, ASecondNameIsTheSameFileAndNeverReplaces) {
  folder_.Write("FILES.BBS", "list");
  folder_.Write("OTHER", "other");
  ASSERT_EQ(host_.Link(Held(), "FILES.BBS", Held(), "KWFILES.OLD"), C::kOk);
  FileStatus list;
  FileStatus backup;
  ASSERT_EQ(host_.Status(Path("FILES.BBS"), list), C::kOk);
  ASSERT_EQ(host_.Status(Path("KWFILES.OLD"), backup), C::kOk);
  EXPECT_EQ(list.kind, EntryKind::kRegular);
  // Device and inode together identify a file, so equal pairs show that both names lead to one
  // file.
  EXPECT_EQ(list.device, backup.device);
  EXPECT_EQ(list.inode, backup.inode);
  EXPECT_EQ(host_.Link(Held(), "FILES.BBS", Held(), "OTHER"), C::kNameTaken);
  EXPECT_EQ(folder_.Read("OTHER"), "other");
  // Plain Rename refuses a taken name just as Link does; replacing is left to RenameReplacing.
  EXPECT_EQ(host_.Rename(Held(), "FILES.BBS", Held(), "OTHER"), C::kNameTaken);
}

TEST_F(Win32HostTest, DeviceNamesAreNoFiles) {
  FileStatus status;
  // Asking for the status of a device name succeeds and reports kOther, while opening or creating
  // one is refused, whatever its case or extension.
  ASSERT_EQ(host_.Status(Path("NUL"), status), C::kOk);
  EXPECT_EQ(status.kind, EntryKind::kOther);
  HostHandle handle = -1;
  EXPECT_EQ(host_.OpenRead(Held(), "con.bbs", handle), C::kAccessDenied);
  EXPECT_EQ(host_.Create(Held(), "AUX", 0644, handle), C::kAccessDenied);
}

TEST_F(Win32HostTest, OneLockOfAFolderAndOfAFile) {
  folder_.Write("FILES.BBS", "list");
  const std::string folder = folder_.path().generic_string();
  HostHandle first = -1;
  HostHandle second = -1;
  ASSERT_EQ(host_.OpenFolder(folder, first), C::kOk);
  ASSERT_EQ(host_.OpenFolder(folder, second), C::kOk);
  EXPECT_EQ(host_.Lock(first), C::kOk);
  // Both handles belong to one thread, and a Win32 mutex by itself lets its owning thread take it
  // again, so the host must tell the handles apart. Closing the first handle gives the lock up.
  EXPECT_EQ(host_.Lock(second), C::kLockViolation);
  EXPECT_EQ(host_.Close(first), C::kOk);
  EXPECT_EQ(host_.Lock(second), C::kOk);
  EXPECT_EQ(host_.Close(second), C::kOk);

  HostHandle list = -1;
  HostHandle again = -1;
  ASSERT_EQ(host_.OpenRead(Held(), "FILES.BBS", list), C::kOk);
  ASSERT_EQ(host_.OpenRead(Held(), "FILES.BBS", again), C::kOk);
  EXPECT_EQ(host_.Lock(list), C::kOk);
  EXPECT_EQ(host_.Lock(again), C::kLockViolation);
  // The lock lies past every byte: reading the file is not refused.
  char buffer[8];
  std::size_t got = 0;
  // The buffer is larger than the four-byte file, so the read succeeds with got = 4.
  EXPECT_EQ(host_.Read(again, buffer, sizeof buffer, got), C::kOk);
  EXPECT_EQ(std::string(buffer, got), "list");
  host_.Close(list);
  host_.Close(again);
}

TEST_F(Win32HostTest, ReplacesAListItHoldsOpenItself) {
  folder_.Write("FILES.BBS", "old");
  folder_.Write(".kweld.new", "new");
  HostHandle list = -1;
  ASSERT_EQ(host_.OpenRead(Held(), "FILES.BBS", list), C::kOk);
  ASSERT_EQ(host_.Link(Held(), "FILES.BBS", Held(), "KWFILES.OLD"), C::kOk);
  EXPECT_EQ(host_.RenameReplacing(Held(), ".kweld.new", Held(), "FILES.BBS"),
            C::kOk);
  EXPECT_EQ(folder_.Read("FILES.BBS"), "new");
  // The second name still leads to the old file, because the rename changes only what FILES.BBS
  // names.
  EXPECT_EQ(folder_.Read("KWFILES.OLD"), "old");
  EXPECT_FALSE(folder_.Exists(".kweld.new"));
  // Close must succeed even if the replacement has already closed this handle itself.
  EXPECT_EQ(host_.Close(list), C::kOk);
}

TEST_F(Win32HostTest, WritesCutsAndCarriesTheReadOnlyAttribute) {
  HostHandle made = -1;
  ASSERT_EQ(host_.Create(Held(), "NEW", 0600, made), C::kOk);
  std::size_t written = 0;
  ASSERT_EQ(host_.Write(made, "abcdef", 6, written), C::kOk);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(host_.Sync(made), C::kOk);
  EXPECT_EQ(host_.ChangeOwner(made, 0, 0), C::kNotSupported);
  std::vector<std::string> names;
  EXPECT_EQ(host_.AttributeNames(made, names), C::kOk);
  // An empty list is accepted, and the round trip is then skipped.
  if (!names.empty()) {
    // The DACL read back is written back as it was.
    EXPECT_EQ(names, std::vector<std::string>{kDaclAttribute});
    std::string dacl;
    ASSERT_EQ(host_.ReadAttribute(made, kDaclAttribute, dacl), C::kOk);
    EXPECT_EQ(host_.WriteAttribute(made, kDaclAttribute, dacl), C::kOk);
  }
  // The mode last, as the access copy gives it.
  EXPECT_EQ(host_.ChangeMode(made, 0444), C::kOk);
  FileStatus status;
  ASSERT_EQ(host_.StatusOf(made, status), C::kOk);
  // 0444 lacks the owner's write bit 0200, so the file becomes read-only and reports 0444 back.
  EXPECT_EQ(status.mode, 0444u);
  EXPECT_EQ(status.size, 6u);
  EXPECT_EQ(status.links, 1u);
  char part[3];
  std::size_t got = 0;
  HostHandle reader = -1;
  ASSERT_EQ(host_.OpenRead(Held(), "NEW", reader), C::kOk);
  // Offset 2 of "abcdef" gives "cde". On a synchronous handle ReadFile with an offset moves the
  // file position, so ReadAt must leave it as it was for the next Read to start at 0.
  ASSERT_EQ(host_.ReadAt(reader, 2, part, 3, got), C::kOk);
  EXPECT_EQ(std::string(part, got), "cde");
  ASSERT_EQ(host_.Read(reader, part, 3, got), C::kOk);
  EXPECT_EQ(std::string(part, got), "abc");  // the position stayed
  host_.Close(reader);
  EXPECT_EQ(host_.Close(made), C::kOk);
  EXPECT_EQ(folder_.Read("NEW"), "abcdef");
  EXPECT_EQ(host_.Create(Held(), "NEW", 0600, made), C::kNameTaken);
  // The number belongs to the call just before, and tells apart codes that share one condition.
  EXPECT_EQ(host_.LastErrorNumber(), 80);  // ERROR_FILE_EXISTS
}

TEST_F(Win32HostTest, TheWorkingFolderAndTheDrives) {
  std::string path;
  ASSERT_EQ(host_.WorkingDirectory(path), C::kOk);
  // The shortest path is a root such as "C:/", three characters; the check also guards the
  // indexing below.
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path[1], ':');
  EXPECT_EQ(path.find('\\'), std::string::npos);
  EXPECT_EQ(host_.DriveFolder(path[0]), std::string(1, path[0]) + ":/");
}

}  // namespace
}  // namespace kweld
