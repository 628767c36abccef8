// Fuzzes the whole conversion: the input is a file list, which KWELD
// converts over the host double in a folder (in memory where the host has
// one). Checks that every line read from the former list gives one line
// written, in order, with the end the reader gave it; that a pass-through
// line is written unchanged; that an entry line keeps its name, its middle
// column and its description but for one break mark, with its size written
// as "#,###,###" ending in column 21 or running on past it; and that a run
// that cannot convert a line ends with the report and the list as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/entry_format.h"
#include "convert/program_run.h"
#include "errors/run_error.h"
#include "files/file_numbers.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "textio/line_end.h"
#include "textio/line_reader.h"
#include "values/country_separators.h"

namespace {

namespace fs = std::filesystem;
using kweld::CallSite;
using kweld::RunError;

constexpr char kListName[] = "AREA001.LST";
constexpr char kBackupName[] = "KWFILES.OLD";

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "conversion fuzzer: %s\n", what);
  std::abort();
}

const fs::path& Folder() {
  static const kweld::test::TempFolder folder =
      kweld::test::TempFolder::InMemory();
  return folder.path();
}

struct Line {
  std::string text;
  kweld::LineEnd end;
};

// The lines the line reader gives for the file at path, read in blocks of
// block_size bytes; nothing when reading raises (a line too long).
std::optional<std::vector<Line>> LinesOf(kweld::Host& host,
                                         const fs::path& path,
                                         std::size_t block_size) {
  kweld::HostHandle folder = -1;
  Check(host.OpenFolder(path.parent_path().string(), folder) ==
            kweld::FileCondition::kOk,
        "cannot open the list's folder");
  kweld::HostHandle handle = -1;
  Check(host.OpenRead(folder, path.filename().string(), handle) ==
            kweld::FileCondition::kOk,
        "cannot open the list");
  host.Close(folder);
  kweld::TextReader reader(host, handle, block_size);
  std::vector<Line> lines;
  try {
    while (!reader.AtEnd(CallSite::Here())) {
      kweld::Text line;
      const kweld::LineEnd end = reader.ReadLine(line, CallSite::Here());
      lines.push_back({std::string(line.view()), end});
    }
    reader.Close(CallSite::Here());
  } catch (const RunError&) {
    return std::nullopt;
  }
  return lines;
}

bool IsEntryLine(std::string_view line) {
  if (line.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(line[0]);
  return first >= 33 && first <= 168;
}

// A size written under "#,###,###": empty, or an optional "-" and digits
// grouped by three with ",", without leading zeros.
bool IsPictureText(std::string_view text) {
  if (text.empty()) return true;
  if (text[0] == '-') text.remove_prefix(1);
  if (text.empty() || text[0] == '0') return false;
  const std::size_t first_group = text.size() % 4;
  if (first_group == 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool comma_place = i >= first_group && (i - first_group) % 4 == 0;
    if (comma_place ? text[i] != ',' : (text[i] < '0' || text[i] > '9')) {
      return false;
    }
  }
  return true;
}

// The written entry line keeps the name, the middle column and the
// description of line, puts the size text before column 22 (or pushes the
// rest right by its excess) and sets at most one break mark, at the last
// blank of description positions 31 to 44 of a long description that holds
// none yet.
void CheckEntry(std::string_view line, std::string_view written) {
  // The columns, in order, make up the line; the size column holds columns
  // 13 to 21 and may run on past them.
  const kweld::EntryColumns columns =
      kweld::CutEntryColumns(line, kweld::CountrySeparators{});
  const std::string_view name = columns.name;
  const std::size_t size_start = std::min<std::size_t>(line.size(), 12);
  const std::size_t middle_start = size_start + columns.size.size();
  Check(std::string(name) + std::string(columns.size) +
                std::string(columns.middle) +
                std::string(columns.description) ==
            line,
        "columns do not make up the line");
  Check(name.size() == size_start &&
            columns.size.size() >=
                std::min<std::size_t>(line.size() - size_start, 9) &&
            columns.middle.size() ==
                std::min<std::size_t>(line.size() - middle_start, 12),
        "columns cut at the wrong places");
  const std::string_view rest = line.substr(middle_start);
  Check(written.substr(0, name.size()) == name, "entry name changed");
  Check(written.size() >= name.size() + 9 + rest.size(),
        "entry line too short");
  const std::size_t size_width = written.size() - name.size() - rest.size();
  std::string_view size = written.substr(name.size(), size_width);
  Check(size_width >= 9, "size field narrower than 9");
  if (size_width > 9) Check(size[0] != ' ', "a long size text padded");
  size.remove_prefix(std::min(size.find_first_not_of(' '), size.size()));
  Check(IsPictureText(size), "size not written under the picture");

  const std::string_view written_rest =
      written.substr(name.size() + size_width);
  Check(written_rest.substr(0, 12) == rest.substr(0, 12),
        "middle column changed");
  const std::string_view description = rest.size() > 12 ? rest.substr(12) : "";
  const std::string_view written_description =
      written_rest.size() > 12 ? written_rest.substr(12) : "";
  Check(written_description.size() == description.size(),
        "description length changed");
  std::optional<std::size_t> mark;
  if (description.size() > 43 &&
      description.find('\x02') == std::string_view::npos) {
    const std::size_t blank = description.substr(0, 44).find_last_of(' ');
    if (blank != std::string_view::npos && blank >= 30) mark = blank;
  }
  for (std::size_t i = 0; i < description.size(); ++i) {
    const char expected = mark == i ? '\x02' : description[i];
    Check(written_description[i] == expected, "description changed");
  }
}

}  // namespace

// Entry lines reach the break window only from column 64 on, and libFuzzer's
// length limit takes minutes to grow that far from nothing: it starts at the
// full length unless the command line sets it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  for (const char* argument : arguments) {
    if (std::string_view(argument).starts_with("-len_control=")) return 0;
  }
  static char full_length[] = "-len_control=0";
  arguments.insert(arguments.begin() + 1, full_length);
  *argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const fs::path list_path = Folder() / kListName;
  const fs::path backup_path = Folder() / kBackupName;
  std::error_code ignored;
  fs::remove(backup_path, ignored);
  kweld::test::WriteBytes(list_path, input);

  kweld::PosixHost real;
  // What the conversion must write: each line read, an entry line as
  // reformatted; nothing when a line cannot be read or reformatted. The
  // lines are read in small blocks of a size the input picks, which must
  // not change them.
  std::optional<std::string> expected;
  if (std::optional<std::vector<Line>> lines =
          LinesOf(real, list_path, 1 + size % 13)) {
    const kweld::CountrySeparators separators;
    expected.emplace();
    for (const Line& line : *lines) {
      if (IsEntryLine(line.text)) {
        try {
          const kweld::Text written =
              kweld::ReformatEntry(line.text, separators);
          CheckEntry(line.text, written.view());
          *expected += written.view();
        } catch (const RunError&) {
          expected.reset();
          break;
        }
      } else {
        *expected += line.text;
      }
      *expected += line.end == kweld::LineEnd::kCrLf ? "\r\n" : "\n";
    }
  }

  kweld::FaultyHost host(real);
  host.SetWorkingDirectory(Folder().string());
  const int status = kweld::RunProgram(host, {kListName});
  const std::optional<std::string> list =
      kweld::test::ReadBytesIfAny(list_path);
  const std::optional<std::string> backup =
      kweld::test::ReadBytesIfAny(backup_path);
  if (expected) {
    Check(status == 0, "a convertible list did not convert");
    Check(backup == input, "backup does not hold the former list");
    Check(list == *expected, "list not written line for line");
  } else {
    Check(status == 255, "an unconvertible list gave no fatal end");
    Check(list == input, "list not put back after a fatal end");
  }
  return 0;
}
