// Fuzzes the dry runs against a real run: the input is a file list. --check
// and --diff must leave it as it is and agree on the exit status; the diff,
// applied by the letter, must give exactly the bytes a run then writes, and
// the status must say whether those differ from the list; a list a run
// cannot convert must give 255 and a diff that does not apply.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "convert/program_run.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/strict_patch.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "dry run fuzzer: %s\n", what);
  std::abort();
}

const fs::path& Folder() {
  static const kweld::test::TempFolder folder =
      kweld::test::TempFolder::InMemory();
  return folder.path();
}

struct Outcome {
  int status;
  std::string output;
};

// kweld run in the folder with arguments over the host double, whose console
// output is kept.
Outcome Run(std::vector<std::string> arguments) {
  kweld::PosixHost real;
  kweld::FaultyHost host(real);
  host.SetWorkingDirectory(Folder().string());
  const int status = kweld::RunProgram(host, arguments);
  return {status, host.console()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const fs::path list_path = Folder() / kListName;
  const fs::path backup_path = Folder() / kBackupName;
  std::error_code ignored;
  fs::remove(backup_path, ignored);
  kweld::test::WriteBytes(list_path, list);

  const Outcome check = Run({"--check", kListName});
  const Outcome diff = Run({"--diff", kListName});
  Check(kweld::test::ReadBytesIfAny(list_path) == list,
        "a dry run changed the list");
  Check(!fs::exists(backup_path), "a dry run left a backup");
  Check(check.status == diff.status, "--check and --diff disagree");

  const Outcome run = Run({kListName});
  if (run.status != 0) {
    Check(diff.status == 255, "a run failed where the dry run saw none");
    Check(!kweld::test::ApplyStrictly(list, diff.output, kListName).has_value(),
          "the diff of a list a run fails on still applies");
    return 0;
  }
  const std::optional<std::string> written =
      kweld::test::ReadBytesIfAny(list_path);
  Check(written.has_value(), "the run left no list");
  Check(diff.status == (*written == list ? 0 : 1), "wrong dry-run status");
  Check(kweld::test::ApplyStrictly(list, diff.output, kListName) == *written,
        "the diff does not give what the run wrote");
  return 0;
}
