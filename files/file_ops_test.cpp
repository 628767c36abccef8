/*
 * Runs renaming, deleting, restoring and access copying on real files in a temporary folder, and
 * checks the error number raised, then what the folder holds. Names go through one name table and
 * one open-file table per test, so what an earlier call learned about a name carries over to later
 * calls; several tests rest on that. Both tables reach the disk through a host wrapper that a test
 * can tell to fail a chosen call. Files are set up behind the tables' back, straight in the
 * folder.
 */
#include "files/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/file_names.h"
#include "files/file_numbers.h"
#include "host/failure_codes.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/run_error_testing.h"
#include "tests/support/temp_folder.h"
#include "textio/file_writer.h"

namespace kweld {
namespace {

// A temporary folder as the working directory, so that relative names lie
// in it, and its subfolders d and e mapped as drives D: and E:.
class FileOpsTest : public ::testing::Test {
 protected:
  // The subfolders d and e stay for the whole test, which is why they turn up in the listings of
  // the top folder.
  FileOpsTest() {
    host_.SetWorkingDirectory(folder_.path());
    folder_.MakeFolder("d");
    folder_.MakeFolder("e");
    host_.SetEnvironment("KWELD_DRIVE_D", folder_.Path("d"));
    host_.SetEnvironment("KWELD_DRIVE_E", folder_.Path("e"));
  }

  // Gives the number of the error raised, or kNothingRaised, so that a refusal can be compared
  // like any other value.
  int Rename(const std::string& old_name, const std::string& new_name) {
    return CodeRaisedBy([&] { RenameFile(files_, old_name, new_name); });
  }
  int Delete(const std::string& name) {
    return CodeRaisedBy([&] { DeleteFile(files_, name); });
  }
  // Enters the file name names in the table as open under number, with no
  // handle behind it.
  void Occupy(int number, FileMode mode, const std::string& name) {
    // The open check in file_ops.cpp compares file identities, so number, mode and identity are
    // enough. The file must exist before this is called, as the identity comes from its status.
    OpenFile file;
    file.number = number;
    file.mode = mode;
    file.identity = FileIdentity::Of(LookUp(names_, name).status);
    files_.Insert(std::move(file));
  }
  mode_t ModeOf(const std::string& relative) {
    struct stat info;
    EXPECT_EQ(::stat(folder_.Path(relative).c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    return info.st_mode & 07777;
  }

  // The order matters: from host_ on, each member is built over the one before it, and destruction
  // runs backwards, so the folder goes last.
  test::TempFolder folder_;
  PosixHost real_;
  FaultyHost host_{real_};
  HostNames names_{host_};
  OpenFileTable files_{names_};
};

TEST_F(FileOpsTest, RenameMovesTheFileUnderItsNewName) {
  folder_.Write("files.bbs", "the list");
  // The capitals find files.bbs whatever its case, while the new name matches nothing and is
  // therefore made exactly as typed.
  EXPECT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), kNothingRaised);
  EXPECT_EQ(folder_.Listing(), "KWFILES.OLD d e");
  EXPECT_EQ(folder_.Read("KWFILES.OLD"), "the list");
}

TEST_F(FileOpsTest, RenameRefusesAnExistingNameAndChangesNothing) {
  folder_.Write("files.bbs", "the list");
  folder_.Write("kwfiles.old", "old backup");
  // KWFILES.OLD finds kwfiles.old, so CheckRename raises 58 itself and the host is never asked to
  // rename.
  EXPECT_EQ(Rename("files.bbs", "KWFILES.OLD"), 58);
  EXPECT_EQ(folder_.Read("files.bbs"), "the list");
  EXPECT_EQ(folder_.Read("kwfiles.old"), "old backup");
  // Only a plain file in the way is an old file; KWELD touches no other.
  folder_.MakeFolder("sub");
  // The check for a plain file comes before the one for a taken name, so a folder in the way gives
  // 75 and not 58.
  EXPECT_EQ(Rename("files.bbs", "SUB"), 75);
  ASSERT_EQ(::symlink("files.bbs", folder_.Path("link").c_str()), 0);
  // The link leads to files.bbs itself, yet it is judged as a link and not by its target.
  EXPECT_EQ(Rename("files.bbs", "LINK"), 75);
  EXPECT_EQ(folder_.Read("files.bbs"), "the list");
}

// A name and its new name that are one folder entry: refused as illegal
// before anything changes. Another name of the same file is an old file.
TEST_F(FileOpsTest, RenameOfAnEntryOntoItselfIsIllegal) {
  folder_.Write("KWFILES.OLD", "the list");
  folder_.MakeFolder("sub");
  EXPECT_EQ(Rename("KWFILES.OLD", "KWFILES.OLD"), 5);
  EXPECT_EQ(Rename("kwfiles.old", "KWFILES.OLD"), 5);
  // SameEntry compares the two folders by identity, so a detour through another folder does not
  // hide that the entry is the same.
  EXPECT_EQ(Rename("SUB/../KWFILES.OLD", "KWFILES.OLD"), 5);
  folder_.Write("files.bbs", "x");
  ASSERT_EQ(::link(folder_.Path("files.bbs").c_str(),
                   folder_.Path("sub/KWFILES.OLD").c_str()),
            0);
  // Both names now lead to one file, but they are two entries: SameEntry stops at the differing
  // names, so this is 58 and not 5.
  EXPECT_EQ(Rename("files.bbs", "sub/KWFILES.OLD"), 58);
  EXPECT_EQ(folder_.Listing(), "KWFILES.OLD d e files.bbs sub");
  EXPECT_EQ(folder_.Read("KWFILES.OLD"), "the list");
}

TEST_F(FileOpsTest, RenameReportsWhatIsMissing) {
  folder_.Write("files.bbs", "x");
  EXPECT_EQ(Rename("NOSUCH.BBS", "KWFILES.OLD"), 53);
  // A missing folder is told apart from a missing file here; DeleteFile gives 53 for both.
  EXPECT_EQ(Rename("NOFOLDER\\FILES.BBS", "KWFILES.OLD"), 76);
  EXPECT_EQ(Rename("FILES.BBS", "NOFOLDER\\KWFILES.OLD"), 76);
  EXPECT_EQ(folder_.Listing(), "d e files.bbs");
}

TEST_F(FileOpsTest, RenameNeverMovesALinkAFolderOrAPipe) {
  folder_.MakeFolder("lists");
  folder_.Write("target", "x");
  ASSERT_EQ(::symlink("target", folder_.Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder_.Path("pipe").c_str(), 0644), 0);
  EXPECT_EQ(Rename("LISTS", "KWFILES.OLD"), 75);
  // With the slash at its end the name stands for the folder itself, and is refused like the
  // folder's plain name.
  EXPECT_EQ(Rename("LISTS/", "KWFILES.OLD"), 75);
  EXPECT_EQ(Rename("LINK", "KWFILES.OLD"), 75);
  EXPECT_EQ(Rename("PIPE", "KWFILES.OLD"), 75);
  EXPECT_EQ(folder_.Listing(), "d e link lists pipe target");
}

TEST_F(FileOpsTest, RenameStaysOnItsDrive) {
  folder_.Write("d/files.bbs", "x");
  // Both folders lie on one host file system, where the host could do the move; the 74 comes from
  // comparing the drives of the names.
  EXPECT_EQ(Rename("D:\\FILES.BBS", "E:\\KWFILES.OLD"), 74);
  EXPECT_EQ(Rename("D:\\FILES.BBS", "KWFILES.OLD"), 74);  // C: is current
  EXPECT_EQ(Rename("D:\\FILES.BBS", "D:\\KWFILES.OLD"), kNothingRaised);
  EXPECT_EQ(folder_.Listing("d"), "KWFILES.OLD");
}

TEST_F(FileOpsTest, RenameAcrossHostFileSystemsIsAcrossDisks) {
  struct stat here;
  struct stat shm;
  // The two folders must differ in st_dev, otherwise the host would simply carry out the rename.
  if (::stat("/dev/shm", &shm) != 0 ||
      ::stat(folder_.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  const test::TempFolder memory = test::TempFolder::InMemory();
  folder_.Write("files.bbs", "x");
  // The C: prefix puts both names on one drive, so the drive check passes and the 74 stems from
  // the host's refusal to rename across file systems.
  EXPECT_EQ(Rename("FILES.BBS", "C:" + memory.Path("KWFILES.OLD")), 74);
  EXPECT_TRUE(folder_.Exists("files.bbs"));
}

TEST_F(FileOpsTest, RenameRefusesWildcardsAndBadNames) {
  folder_.Write("files.bbs", "x");
  EXPECT_EQ(Rename("FILES.BBS", "*.OLD"), 64);
  EXPECT_EQ(Rename("FILE?.BBS", "KWFILES.OLD"), 64);
  EXPECT_EQ(Rename("FILES.BBS", "KW\x01.OLD"), 64);
  EXPECT_EQ(Rename("FILES.BBS", "NO*\\KWFILES.OLD"), 64);
  EXPECT_EQ(Rename("FILES.BBS", "Q:KWFILES.OLD"), 68);
  EXPECT_TRUE(folder_.Exists("files.bbs"));
}

TEST_F(FileOpsTest, RenameRefusesOpenFilesButPassesOverOutputWithADot) {
  folder_.Write("files.bbs", "x");
  folder_.Write("KWFILES.OLD", "x");
  Occupy(3, FileMode::kInput, "KWFILES.OLD");
  // The new name is both taken and open; the open check runs first, so 55 wins over 58.
  EXPECT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), 55);
  Occupy(4, FileMode::kInput, "FILES.BBS");
  // Now the old name is the open one, and the new name is free.
  EXPECT_EQ(Rename("FILES.BBS", "OTHER.OLD"), 55);
  files_.Remove(3);
  files_.Remove(4);
  ::unlink(folder_.Path("KWFILES.OLD").c_str());

  folder_.Write("nodot", "y");
  Occupy(2, FileMode::kOutput, "NODOT");
  // Without a dot in the name, a file open for output counts as open.
  EXPECT_EQ(Rename("NODOT", "OTHER"), 55);
  files_.Remove(2);
  Occupy(2, FileMode::kOutput, "FILES.BBS");
  // The same mode under a name with a dot is passed over, so the rename goes through.
  EXPECT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), kNothingRaised);
}

// Not even a file that came to match the name meanwhile is opened instead.
TEST_F(FileOpsTest, RenamedListIsCreatedAgainUnderItsHostName) {
  folder_.Write("files.bbs", "old lines");
  ASSERT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), kNothingRaised);
  folder_.Write("Files.Bbs", "another file");
  // FILES.BBS still stands for files.bbs from the rename, so that name is created although
  // Files.Bbs matches too.
  OpenOutput(files_, "FILES.BBS", 2);
  LookupWriter(files_, 2).WriteText("new", CallSite::Here());
  // Closing writes the text back, so it has to come before the contents are read.
  CloseAll(files_);
  EXPECT_EQ(folder_.Listing(), "Files.Bbs KWFILES.OLD d e files.bbs");
  EXPECT_EQ(folder_.Read("files.bbs"), "new");
  EXPECT_EQ(folder_.Read("Files.Bbs"), "another file");
}

TEST_F(FileOpsTest, DeleteRemovesEveryNormalFileThePatternMatches) {
  for (const char* name : {"a.old", "B.OLD", "c.txt", ".x.old", "long.older"}) {
    folder_.Write(name, "x");
  }
  folder_.MakeFolder("dir.old");
  folder_.Write("target", "x");
  ASSERT_EQ(::symlink("target", folder_.Path("link.old").c_str()), 0);
  // Only a.old and B.OLD go. The pattern must match to the end of a name, which spares long.older,
  // and it passes over the leading dot of .x.old; dir.old and link.old match but are no plain
  // files.
  EXPECT_EQ(Delete("*.OLD"), kNothingRaised);
  EXPECT_EQ(folder_.Listing(),
            ".x.old c.txt d dir.old e link.old long.older target");
  // The folder and the link still match, but they are left out of the result, and an empty result
  // is 53.
  EXPECT_EQ(Delete("*.OLD"), 53);
}

TEST_F(FileOpsTest, DeleteOfAnExactName) {
  folder_.Write("kwfiles.old", "x");
  EXPECT_EQ(Delete("KWFILES.OLD"), kNothingRaised);
  EXPECT_FALSE(folder_.Exists("kwfiles.old"));
  EXPECT_EQ(Delete("KWFILES.OLD"), 53);
  // CodeForSearch turns a missing folder into 53, where a rename raises 76.
  EXPECT_EQ(Delete("NOFOLDER\\KWFILES.OLD"), 53);
  // A folder or a link is there, but KWELD will not delete it.
  folder_.MakeFolder("dir");
  EXPECT_EQ(Delete("DIR"), 75);
  EXPECT_EQ(Delete("DIR\\"), 75);
  EXPECT_TRUE(folder_.Exists("dir"));
  folder_.Write("target", "x");
  ASSERT_EQ(::symlink("target", folder_.Path("kwfiles.old").c_str()), 0);
  EXPECT_EQ(Delete("KWFILES.OLD"), 75);
  EXPECT_EQ(folder_.Listing(), "d dir e kwfiles.old target");
}

// The file deleted leaves its exact host name to the next file made under
// the name.
TEST_F(FileOpsTest, DeletedNameIsTheNameMadeAgain) {
  folder_.Write("files.bbs", "list");
  folder_.Write("Kwfiles.Old", "old");
  ASSERT_EQ(Rename("files.bbs", "KWFILES.OLD"), 58);
  ASSERT_EQ(Delete("KWFILES.OLD"), kNothingRaised);
  // The refused rename tied KWFILES.OLD to Kwfiles.Old, and the deletion leaves that tie in place,
  // so the list takes over the old spelling.
  EXPECT_EQ(Rename("files.bbs", "KWFILES.OLD"), kNothingRaised);
  EXPECT_EQ(folder_.Listing(), "Kwfiles.Old d e");
  EXPECT_EQ(folder_.Read("Kwfiles.Old"), "list");
}

TEST_F(FileOpsTest, DeleteLeavesAReadOnlyFile) {
  folder_.Write("kwfiles.old", "x");
  folder_.Chmod("kwfiles.old", 0444);
  // On a POSIX host, removing a file depends on the folder's permissions, so the refusal comes
  // from the owner write bit tested in DeleteMatching.
  EXPECT_EQ(Delete("KWFILES.OLD"), 75);
  EXPECT_TRUE(folder_.Exists("kwfiles.old"));
}

TEST_F(FileOpsTest, DeleteLeavesAnOpenFileAndKeepsWhatItDeletedBefore) {
  folder_.Write("kwfiles.old", "x");
  Occupy(3, FileMode::kInput, "KWFILES.OLD");
  EXPECT_EQ(Delete("KWFILES.OLD"), 55);
  EXPECT_TRUE(folder_.Exists("kwfiles.old"));

  folder_.Write("a.old", "x");
  // Each file is checked just before its own removal and not in a pass ahead, so a.old is already
  // gone when the 55 is raised.
  EXPECT_EQ(Delete("*.OLD"), 55);  // a.old goes first, then KWFILES.OLD
  EXPECT_EQ(folder_.Listing(), "d e kwfiles.old");
}

TEST_F(FileOpsTest, RestorePutsTheBackupBackOverThePartList) {
  folder_.Write("files.bbs", "the list");
  ASSERT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), kNothingRaised);
  folder_.Write("files.bbs", "half");  // as if written anew and cut short
  // This file matches the typed name exactly, yet the restore must replace files.bbs, the host
  // name remembered from the rename.
  folder_.Write("FILES.BBS", "another file");
  EXPECT_EQ(
      CodeRaisedBy([&] { RestoreFile(files_, "KWFILES.OLD", "FILES.BBS"); }),
      kNothingRaised);
  EXPECT_EQ(folder_.Listing(), "FILES.BBS d e files.bbs");
  EXPECT_EQ(folder_.Read("files.bbs"), "the list");
  EXPECT_EQ(folder_.Read("FILES.BBS"), "another file");
  ::unlink(folder_.Path("FILES.BBS").c_str());

  // With the list gone, it comes back under its remembered host name.
  folder_.Write("list.txt", "lines");
  ASSERT_EQ(Rename("LIST.TXT", "KWFILES.OLD"), kNothingRaised);
  EXPECT_EQ(
      CodeRaisedBy([&] { RestoreFile(files_, "KWFILES.OLD", "LIST.TXT"); }),
      kNothingRaised);
  EXPECT_EQ(folder_.Read("list.txt"), "lines");
  // The restore before this moved the backup away, so there is nothing left to put back.
  EXPECT_EQ(
      CodeRaisedBy([&] { RestoreFile(files_, "KWFILES.OLD", "LIST.TXT"); }),
      53);
}

TEST_F(FileOpsTest, CopyFileAccessGivesTheNewFileTheOldFilesBits) {
  folder_.Write("kwfiles.old", "x");
  folder_.Chmod("kwfiles.old", 0640);
  HostHandle folder = -1;
  ASSERT_EQ(real_.OpenFolder(folder_.path(), folder), FileCondition::kOk);
  HostHandle handle = -1;
  // The file is asked for with 0666, so that 0640 is not simply what was requested.
  ASSERT_EQ(host_.Create(folder, "files.bbs", 0666, handle),
            FileCondition::kOk);
  real_.Close(folder);
  EXPECT_EQ(
      CodeRaisedBy([&] { CopyFileAccess(files_, "KWFILES.OLD", handle); }),
      kNothingRaised);
  EXPECT_EQ(ModeOf("files.bbs"), 0640u);
  EXPECT_EQ(CodeRaisedBy([&] { CopyFileAccess(files_, "NOSUCH", handle); }),
            53);
  host_.FailCall(HostCall::kCopyAccess, 1, FileCondition::kAccessDenied);
  EXPECT_EQ(
      CodeRaisedBy([&] { CopyFileAccess(files_, "KWFILES.OLD", handle); }), 75);
  ASSERT_EQ(::symlink("kwfiles.old", folder_.Path("link").c_str()), 0);
  // The link leads to a plain file that would do, but FindPlainFile's rule holds here too: a link
  // gives 75.
  EXPECT_EQ(CodeRaisedBy([&] { CopyFileAccess(files_, "LINK", handle); }), 75);
  host_.Close(handle);
}

// Each row of the rename and delete tables, met at the host call itself.
TEST_F(FileOpsTest, HostFailuresOfRenameAndDeleteTakeTheirTablesCodes) {
  using C = FileCondition;
  struct Case {
    FileCondition condition;
    int rename_code;
    int delete_code;
  };
  // The tables differ mainly in what they keep apart: kPathNotFound is 76 for a rename but 53 for
  // a deletion. From kWriteProtected on, both columns agree, as device failures keep their own
  // code.
  const Case cases[] = {
      {C::kFileNotFound, 53, 53},     {C::kPathNotFound, 76, 53},
      {C::kAccessDenied, 75, 75},     {C::kNameTaken, 58, 75},
      {C::kSharingViolation, 70, 75}, {C::kLockViolation, 70, 75},
      {C::kCannotMakeEntry, 67, 75},  {C::kNotSameDevice, 74, 53},
      {C::kTooManyFiles, 5, 53},      {C::kShortWrite, 5, 53},
      {C::kOtherFailure, 5, 53},      {C::kWriteProtected, 70, 70},
      {C::kUnitMissing, 68, 68},      {C::kOutOfPaper, 27, 27},
      {C::kWriteFault, 25, 25},       {C::kDriveNotReady, 71, 71},
      {C::kBadMedia, 72, 72},         {C::kDeviceNotReady, 24, 24},
      {C::kDeviceFailure, 57, 57},
  };
  folder_.Write("files.bbs", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(ConditionName(c.condition));
    // Set anew in each round, just before the call meant to meet it. The old file exists and the
    // new name is free, so every check passes and the failure strikes at the host's rename.
    host_.FailCall(HostCall::kRename, 1, c.condition);
    EXPECT_EQ(Rename("FILES.BBS", "KWFILES.OLD"), c.rename_code);
    host_.FailCall(HostCall::kRemove, 1, c.condition);
    EXPECT_EQ(Delete("FILES.BBS"), c.delete_code);
    // Neither failure may touch the file, which the next row needs again.
    EXPECT_EQ(folder_.Listing(), "d e files.bbs");
  }
  // RestoreFile uses another host call, the one that replaces, but takes its codes from the rename
  // table.
  host_.FailCall(HostCall::kRenameReplacing, 1, C::kAccessDenied);
  EXPECT_EQ(
      CodeRaisedBy([&] { RestoreFile(files_, "FILES.BBS", "KWFILES.OLD"); }),
      75);
}

// A failing search for the files to delete finds nothing, unless a device
// failed.
TEST_F(FileOpsTest, FailedSearchFindsNothingButADeviceFailure) {
  folder_.Write("a.old", "x");
  // A.OLD is no pattern, so the listing that fails is the one that looks for the name in another
  // case; a.old is there but counts as not found.
  host_.FailCall(HostCall::kListFolder, 1, FileCondition::kAccessDenied);
  EXPECT_EQ(Delete("A.OLD"), 53);
  host_.FailCall(HostCall::kListFolder, 1, FileCondition::kAccessDenied);
  EXPECT_EQ(Delete("*.OLD"), 53);
  // CodeForSearch tests for device failures first, so this one keeps its 71 and does not become
  // 53.
  host_.FailCall(HostCall::kListFolder, 1, FileCondition::kDriveNotReady);
  EXPECT_EQ(Delete("*.OLD"), 71);
  EXPECT_TRUE(folder_.Exists("a.old"));
}

}  // namespace
}  // namespace kweld
