// Fuzzes the promise that one run is enough: the input's first byte picks the
// thousands separator, the rest is a file list. Whatever a run accepts, a
// second run (with /E) over what the first wrote must change no byte; a list
// a run refuses must be left as it was, without a backup. Passed over: a
// size wider than its column with its digit groups separated by blanks,
// which a run warns of, and sizes of more than 15 digits, which a double
// does not hold exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/dry_run.h"
#include "convert/program_run.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "FILES.BBS";
constexpr char kBackupName[] = "KWFILES.OLD";
constexpr char kSeparators[] = {',', '.', '\'', ' '};

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "one-run fuzzer: %s\n", what);
  std::abort();
}

const fs::path& Folder() {
  static const kweld::test::TempFolder folder =
      kweld::test::TempFolder::InMemory();
  return folder.path();
}

// The digits of the longest run of digits and separators in text.
int LongestNumber(std::string_view text) {
  int longest = 0;
  int digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      longest = std::max(longest, ++digits);
    } else if (c != ',' && c != '.' && c != '\'') {
      digits = 0;
    }
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const char thousands = kSeparators[data[0] % 4];
  const std::string list(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path list_path = Folder() / kListName;
  const fs::path backup_path = Folder() / kBackupName;
  std::error_code ignored;
  fs::remove(backup_path, ignored);
  kweld::test::WriteBytes(list_path, list);

  kweld::PosixHost real;
  kweld::FaultyHost host(real);
  host.SetWorkingDirectory(Folder().string());
  host.SetSeparators(kweld::LocaleSeparators{std::string(1, thousands), "."});
  if (thousands == ' ') {
    kweld::RunDryRun(host, kweld::DryRunMode::kCheck, {kListName});
    if (host.console().find("a second run would change it") !=
        std::string::npos) {
      return 0;
    }
  }

  const int first = kweld::RunProgram(host, {kListName});
  const std::optional<std::string> once =
      kweld::test::ReadBytesIfAny(list_path);
  if (first != 0) {
    Check(first == 1 || first == 255, "an unknown exit status");
    Check(once == list, "a run that did not convert changed the list");
    Check(!fs::exists(backup_path), "a run that did not convert left a backup");
    return 0;
  }
  // Sizes of more than 15 digits are not exact in a double and need not
  // read back digit for digit.
  if (LongestNumber(*once) > 15) return 0;
  Check(kweld::RunProgram(host, {kListName, "/E"}) == 0,
        "a second run did not convert what the first wrote");
  Check(kweld::test::ReadBytesIfAny(list_path) == once,
        "a second run changed what the first wrote");
  return 0;
}
