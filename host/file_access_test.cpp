/*
 * Runs CopyAccess between two real files in a temporary folder: an old one, the list, and a new
 * empty one. The fixture opens both through the real host, while the copy itself goes through a
 * wrapper that can be told to fail a chosen call. Results are read back through the real host, so
 * an injected failure can't distort the check. What the machine can't provide, such as root or
 * attribute support, leads to a skip rather than a failure.
 */
#include "host/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

using C = FileCondition;

// Serves as both user and group id. It must differ from the id that creates the new files, or
// CopyAccess would see equal owners and never call ChangeOwner.
constexpr std::uint32_t kOtherUser = 65534;

// The bytes of an access ACL in the file system's own form: a version,
// then (tag, permissions, id) for each entry.
std::string AccessList(
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>&
        entries) {
  std::string bytes;
  // Appends the low size bytes of value, lowest first, whatever the machine's own byte order:
  // put(0x10, 2) adds 10 00.
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  };
  put(2, 4);
  // Each entry takes 2 + 2 + 4 = 8 bytes after the 4 of the version, so five entries make 44
  // bytes.
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

constexpr std::uint16_t kUserObject = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
// Fills the id field of entries that name no particular user.
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

class FileAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("list", "x");
    ASSERT_EQ(real_.OpenFolder(folder_.path().string(), dir_), C::kOk);
    ASSERT_EQ(real_.OpenRead(dir_, "list", from_), C::kOk);
    ASSERT_EQ(real_.Create(dir_, "new", 0600, to_), C::kOk);
  }
  void TearDown() override {
    real_.Close(from_);
    real_.Close(to_);
    real_.Close(dir_);
  }

  // Sets attribute name of the list; false where the file system refuses.
  bool SetOnList(const std::string& name, const std::string& value) {
    // A handle of its own, because from_ is open read-only. The attribute belongs to the file, so
    // from_ sees it too.
    HostHandle handle = -1;
    if (real_.OpenWrite(dir_, "list", handle) != C::kOk) return false;
    const bool set = real_.WriteAttribute(handle, name, value) == C::kOk;
    real_.Close(handle);
    return set;
  }

  FileStatus StatusOfNew() {
    FileStatus status;
    EXPECT_EQ(real_.StatusOf(to_, status), C::kOk);
    return status;
  }

  test::TempFolder folder_;
  PosixHost real_;
  // Declared after real_, which it refers to and which must outlive it.
  FaultyHost host_{real_};
  HostHandle dir_ = -1;  // the folder, open
  HostHandle from_ = -1;
  HostHandle to_ = -1;
};

TEST_F(FileAccessTest, GivesTheNewFileModeAttributesAndAclOfTheOld) {
  folder_.Chmod("list", 0640);
  // Entries stand in the order the kernel accepts. With a mask present, the group bits of the mode
  // show the mask, so the list's mode turns from 0640 into 0660.
  const std::string acl = AccessList({{kUserObject, 6, kNoId},
                                      {kUser, 6, 65533},
                                      {kGroupObject, 4, kNoId},
                                      {kMask, 6, kNoId},
                                      {kOther, 0, kNoId}});
  if (!SetOnList("user.kweld.note", "kept") ||
      !SetOnList("system.posix_acl_access", acl)) {
    GTEST_SKIP() << "the temporary folder's file system takes no user "
                    "attributes or ACLs";
  }
  // What the new file has and the list has not goes.
  ASSERT_EQ(real_.WriteAttribute(to_, "user.kweld.extra", "x"), C::kOk);

  const AccessCopy copy = CopyAccess(host_, from_, to_);
  ASSERT_EQ(copy.condition, C::kOk) << copy.what;

  // The mode is read back rather than taken as 0640, since setting the ACL has changed it.
  FileStatus list;
  ASSERT_EQ(real_.StatusOf(from_, list), C::kOk);
  EXPECT_EQ(StatusOfNew().mode, list.mode);
  std::string value;
  EXPECT_EQ(real_.ReadAttribute(to_, "user.kweld.note", value), C::kOk);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(real_.ReadAttribute(to_, "user.kweld.extra", value),
            C::kFileNotFound);
  std::string list_acl;
  ASSERT_EQ(real_.ReadAttribute(from_, "system.posix_acl_access", list_acl),
            C::kOk);
  ASSERT_EQ(real_.ReadAttribute(to_, "system.posix_acl_access", value), C::kOk);
  EXPECT_EQ(value, list_acl);
}

// Each host refusal, by what it is about; a file system that stores no
// owners, modes or attributes passes.
TEST_F(FileAccessTest, RefusesWhatCannotBeGivenAndPassesOverWhatIsNotStored) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  // With root as the creator of each new file, this makes the owners differ, so that the
  // ChangeOwner cases reach that call.
  ASSERT_EQ(::chown(folder_.Path("list").c_str(), kOtherUser, kOtherUser), 0);
  const bool attributes = SetOnList("user.kweld.note", "kept");
  struct Case {
    const char* name;
    HostCall call;
    C condition;
    C expected;
    const char* what;
    bool needs_attributes;
  };
  const Case cases[] = {
      {"no owners stored", HostCall::kChangeOwner, C::kNotSupported, C::kOk, "",
       false},
      {"no modes stored", HostCall::kChangeMode, C::kNotSupported, C::kOk, "",
       false},
      {"no attributes", HostCall::kAttributeNames, C::kNotSupported, C::kOk, "",
       false},
      {"owner refused", HostCall::kChangeOwner, C::kAccessDenied,
       C::kAccessDenied, "owner", false},
      {"bits refused", HostCall::kChangeMode, C::kAccessDenied,
       C::kAccessDenied, "permission bits", false},
      {"attribute refused", HostCall::kWriteAttribute, C::kAccessDenied,
       C::kAccessDenied, "attribute user.kweld.note", true},
      {"attribute too large", HostCall::kWriteAttribute, C::kShortWrite,
       C::kShortWrite, "attribute user.kweld.note", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_attributes && !attributes) continue;
    // A fresh file for each case: one already given away would match the list's owner and skip
    // ChangeOwner.
    HostHandle to = -1;
    ASSERT_EQ(real_.Create(dir_, c.name, 0600, to), C::kOk);
    host_.ClearFailures();
    host_.FailFrom(c.call, 1, c.condition);
    const AccessCopy copy = CopyAccess(host_, from_, to);
    EXPECT_EQ(copy.condition, c.expected);
    EXPECT_EQ(copy.what, c.what);
    if (c.expected != C::kOk) {
      EXPECT_NE(copy.error_number, 0);
    }
    FileStatus made;
    ASSERT_EQ(real_.StatusOf(to, made), C::kOk);
    // The owner is given before attributes and bits, so it has changed even where a later step is
    // refused.
    if (c.call != HostCall::kChangeOwner) {
      EXPECT_EQ(made.owner, kOtherUser);
    }
    real_.Close(to);
  }
}

TEST_F(FileAccessTest, PassesOverNamespacesTheRunMayNotWrite) {
  if (!SetOnList("trusted.kweld", "root only")) {
    GTEST_SKIP() << "no trusted attributes here (not root, or the file "
                    "system has none)";
  }
  // Denial has to be injected, as a process that could set the attribute above would normally be
  // allowed to write it again.
  host_.FailFrom(HostCall::kWriteAttribute, 1, C::kAccessDenied);
  EXPECT_EQ(CopyAccess(host_, from_, to_).condition, C::kOk);
}

}  // namespace
}  // namespace kweld
