// The built kweld.exe run as a Windows user runs it: the sample list, the
// refusals, names as the system gives them, a dry run, one run per folder,
// a kill at every host call, and a list another program holds open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_warnings.h"
#include "tests/support/temp_folder.h"
#include "tests/support/win32_process.h"

namespace kweld::test {
namespace {

namespace fs = std::filesystem;

// The built kweld.exe. A Unix path is the build's own under Wine, whose
// drive Z: is the Unix root.
fs::path Kweld() {
  std::string path = KWELD_BINARY;
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
  return fs::path(path).make_preferred();
}

const std::vector<std::string> kEnvironment = {
    "PATH=C:\\windows\\system32;C:\\windows", "SystemRoot=C:\\windows"};

Win32Run RunKweld(const fs::path& folder,
                  const std::vector<std::string>& arguments,
                  std::vector<std::string> environment = kEnvironment) {
  return RunWin32Process(Kweld(), arguments, folder, environment,
                         std::chrono::seconds(60));
}

std::string Sample() {
  return ReadBytes(fs::path(KWELD_SOURCE_DIR) / "examples/files.bbs");
}

std::string SampleRewritten() {
  return ReadBytes(fs::path(KWELD_SOURCE_DIR) /
                   "tests/fixtures/files.bbs.rewritten");
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WindowsRunTest, RewritesTheSampleListAndKeepsTheBackup) {
  TempFolder folder;
  WriteBytes(folder / "FILES.BBS", Sample());
  const Win32Run run = RunKweld(folder.path(), {"files.bbs"});
  EXPECT_EQ(run.status, 0u) << run.output << run.errors;
  EXPECT_TRUE(Has(run.output, "Renaming FILES.BBS to KWFILES.OLD.\r\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "DONE!\r\n"));
  EXPECT_EQ(test::WithoutWarnings(run.errors), "");
  EXPECT_TRUE(ReadBytes(folder / "FILES.BBS") == SampleRewritten());
  EXPECT_TRUE(ReadBytes(folder / "KWFILES.OLD") == Sample());
  EXPECT_EQ(folder.Listing(), "FILES.BBS KWFILES.OLD");
}

TEST(WindowsRunTest, RefusesAsOnEveryHost) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool old_backup;
    unsigned long status;
    const char* shown;
  };
  const Case cases[] = {
      {"an old backup", {"FILES.BBS"}, true, 1, "KWFILES.OLD already exists."},
      {"no such list", {"NOSUCH.BBS"}, false, 255, "File not found"},
      {"a device name", {"NUL"}, false, 255, " in line No line number"},
      {"a device name with an extension",
       {"con.bbs"},
       false,
       255,
       " in line No line number"},
      {"the backup as the list",
       {"KWFILES.OLD", "/E"},
       true,
       1,
       "Illegal command."},
      {"a drive the system lacks",
       {"Q:\\FILES.BBS"},
       false,
       255,
       "Device unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteBytes(folder / "FILES.BBS", Sample());
    if (c.old_backup) WriteBytes(folder / "KWFILES.OLD", "old");
    const std::string before = folder.Listing();
    const Win32Run run = RunKweld(folder.path(), c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(Has(run.output, c.shown)) << run.output;
    EXPECT_TRUE(Has(run.errors, "kweld: ")) << run.errors;
    EXPECT_TRUE(ReadBytes(folder / "FILES.BBS") == Sample());
    EXPECT_EQ(folder.Listing(), before);
  }
}

// Names as typed: drive letters, "\", a folder with a blank in one
// argument, names in code page 437 and beyond it.
TEST(WindowsRunTest, FindsTheNamesTheSystemGives) {
  struct Case {
    const char* what;
    std::string folder;  // UTF-8, inside the test's folder
    std::string list;    // UTF-8
    std::string typed;   // UTF-8; "{dir}" is the test's folder
    std::string shown;   // the console's bytes, code page 437
  };
  const Case cases[] = {
      {"a drive and backslashes", "BBS", "FILES.BBS", "{dir}\\bbs\\files.bbs",
       "\\BBS\\FILES.BBS to "},
      {"a blank in a folder's name", "BBS Files", "FILES.BBS",
       "bbs files\\FILES.BBS", "Renaming BBS FILES\\FILES.BBS to"},
      {"code page 437", "AREA", "CAF\xc3\x89.BBS", "area/CAF\xc3\x89.bbs",
       "Renaming AREA/CAF\x90.BBS to AREA/KWFILES.OLD."},
      {"beyond code page 437", "\xd0\x96", "FILES\xe4\xb8\x80.BBS",
       "\xd0\x96\\FILES\xe4\xb8\x80.BBS", "Renaming _\\FILES_.BBS to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path area = folder.path() / fs::u8path(c.folder);
    fs::create_directories(area);
    WriteBytes(area / fs::u8path(c.list), Sample());
    std::string typed = c.typed;
    if (typed.starts_with("{dir}")) {
      typed =
          fs::path(folder.path()).make_preferred().string() + typed.substr(5);
    }
    const Win32Run run = RunKweld(folder.path(), {typed});
    EXPECT_EQ(run.status, 0u) << run.output << run.errors;
    EXPECT_TRUE(Has(run.output, c.shown)) << run.output;
    EXPECT_TRUE(ReadBytes(area / fs::u8path(c.list)) == SampleRewritten());
    EXPECT_TRUE(ReadBytes(area / "KWFILES.OLD") == Sample());
  }
}

TEST(WindowsRunTest, ADryRunChangesNothing) {
  TempFolder folder;
  WriteBytes(folder / "FILES.BBS", Sample());
  const Win32Run run = RunKweld(folder.path(), {"--check", "files.bbs"});
  EXPECT_EQ(run.status, 1u) << run.output << run.errors;
  EXPECT_TRUE(Has(run.output, "files.bbs: 20 lines, 9 entries, 9 would change"))
      << run.output;
  EXPECT_EQ(folder.Listing(), "FILES.BBS");
  EXPECT_TRUE(ReadBytes(folder / "FILES.BBS") == Sample());
}

// Standard output appended to the list itself (kweld LIST >>LIST) would
// put kweld's text into the list: refused before anything is written.
TEST(WindowsRunTest, OutputOnTheListIsRefused) {
  for (const char* mode : {"", "--diff"}) {
    SCOPED_TRACE(mode);
    TempFolder folder;
    WriteBytes(folder / "FILES.BBS", Sample());
    std::vector<std::string> arguments = {"files.bbs"};
    if (*mode != '\0') arguments.insert(arguments.begin(), mode);
    const Win32Run run =
        RunWin32Process(Kweld(), arguments, folder.path(), kEnvironment,
                        std::chrono::seconds(60), folder / "FILES.BBS");
    EXPECT_EQ(run.status, *mode != '\0' ? 255u : 1u) << run.errors;
    EXPECT_EQ(run.errors,
              "kweld: files.bbs: refused: standard output would write into "
              "the list itself\n");
    EXPECT_EQ(folder.Listing(), "FILES.BBS");
    EXPECT_TRUE(ReadBytes(folder / "FILES.BBS") == Sample());
  }
}

// Another run holds the folder's named mutex: this one is refused before
// anything changes.
TEST(WindowsRunTest, OneRunPerFolder) {
  TempFolder folder;
  WriteBytes(folder / "FILES.BBS", Sample());
  const HANDLE held = ::CreateFileW(
      folder.path().c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_NE(::GetFileInformationByHandle(held, &info), 0);
  ::CloseHandle(held);
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\kweld-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  const HANDLE other_run = ::CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(other_run, nullptr);

  const Win32Run run = RunKweld(folder.path(), {"FILES.BBS"});
  EXPECT_EQ(run.status, 255u);
  EXPECT_TRUE(Has(run.output, "Path/File access error")) << run.output;
  EXPECT_TRUE(Has(run.errors, "another run holds its lock")) << run.errors;
  EXPECT_EQ(folder.Listing(), "FILES.BBS");

  ::CloseHandle(other_run);
  EXPECT_EQ(RunKweld(folder.path(), {"FILES.BBS"}).status, 0u);
}

// Stopped at each host call in turn, at once (TerminateProcess, as signal 9)
// or as by Ctrl-Break (signal 15, taken as SIGTERM: the run is undone and
// ends as an unhandled Ctrl-Break does): the list's name holds the former
// bytes or the whole new list, no private file stays, and a run with /E
// afterwards ends with the right list.
TEST(WindowsRunTest, AStopAtEveryHostCallLeavesAWholeList) {
  const std::string list = Sample();
  const std::string rewritten = SampleRewritten();
  constexpr unsigned long kControlCExit = 0xC000013A;
  for (const int signal : {9, 15}) {
    bool finished = false;
    for (int call = 1; call < 400 && !finished; ++call) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at host call " +
                   std::to_string(call));
      TempFolder folder;
      WriteBytes(folder / "FILES.BBS", list);
      std::vector<std::string> environment = kEnvironment;
      environment.push_back("KWELD_TEST_SIGNAL_AT=" + std::to_string(call) +
                            ":" + std::to_string(signal));
      const Win32Run stopped =
          RunKweld(folder.path(), {"FILES.BBS"}, environment);
      finished = stopped.status == 0;
      if (!finished) {
        ASSERT_EQ(stopped.status, signal == 9 ? 137u : kControlCExit)
            << stopped.output << stopped.errors;
      }
      const std::string now = ReadBytes(folder / "FILES.BBS");
      ASSERT_TRUE(now == list || now == rewritten);
      if (signal == 15 && !finished && now == list) {
        // Undone: nothing of the run's beside the list.
        ASSERT_EQ(folder.Listing(), "FILES.BBS");
      }
      const Win32Run again = RunKweld(folder.path(), {"FILES.BBS", "/E"});
      ASSERT_EQ(again.status, 0u) << again.output << again.errors;
      ASSERT_TRUE(ReadBytes(folder / "FILES.BBS") == rewritten);
      if (now == list) {
        ASSERT_TRUE(ReadBytes(folder / "KWFILES.OLD") == list);
      }
      ASSERT_EQ(folder.Listing(), "FILES.BBS KWFILES.OLD");
    }
    EXPECT_TRUE(finished) << "no run got to its end";
  }
}

// Another program holds the list open without letting it be deleted: the
// replace is refused for 10 s, then the run is taken back and ends with 70.
TEST(WindowsRunTest, AListHeldOpenElsewhereIsTakenBack) {
  TempFolder folder;
  WriteBytes(folder / "FILES.BBS", Sample());
  const HANDLE reader = ::CreateFileW(
      (folder / "FILES.BBS").c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const Win32Run run = RunKweld(folder.path(), {"FILES.BBS"});
  ::CloseHandle(reader);
  if (run.status == 0) {
    GTEST_SKIP() << "this system replaced a list held open without delete "
                    "sharing";
  }
  EXPECT_EQ(run.status, 255u);
  EXPECT_TRUE(Has(run.output, "Permission denied")) << run.output << run.errors;
  EXPECT_TRUE(Has(run.errors, "FILES.BBS")) << run.errors;
  EXPECT_TRUE(ReadBytes(folder / "FILES.BBS") == Sample());
  // The backup, a second name of the file held, cannot be removed while the
  // other program keeps deleting refused; it holds the former bytes.
  const std::string listing = folder.Listing();
  EXPECT_TRUE(listing == "FILES.BBS" || listing == "FILES.BBS KWFILES.OLD")
      << listing;
  if (folder.Exists("KWFILES.OLD")) {
    EXPECT_TRUE(ReadBytes(folder / "KWFILES.OLD") == Sample());
  }
}

}  // namespace
}  // namespace kweld::test
