// One run is enough: for every list a run accepts, a second run over what the
// first wrote changes no byte. The lists are made to be hard: stray CR and LF
// anywhere, NUL runs, 1Ah with and without text after it, short entry lines
// of every length, tabs, UTF-8 text, both line-end kinds, sizes of every
// width and the separators a locale gives. A list a run refuses is left as
// it was, without a backup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/dry_run.h"
#include "convert/program_run.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/random.h"
#include "tests/support/temp_folder.h"

namespace kweld {
namespace {

namespace fs = std::filesystem;

// One list of about lines lines, drawn from random; thousands is the
// separator the runs will use (a blank only for sizes that fit column 21,
// the one case a blank-separated size is read back whole).
std::string HardList(test::Random& random, int lines, char thousands,
                     bool lf_ends) {
  auto any = [&](int low, int high) { return random.Between(low, high); };
  auto text = [&](int length) {
    static const std::vector<std::string> pieces = {
        "a",
        "Z",
        " ",
        "  ",
        "\t",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "1",
        "42",
        ",",
        ".",
        "'",
        "-",
        "\x02",
        "\xB0",
        "\xDB\xDB",
        "\xF0\x9F\x98\x80",
        "K",
        "M",
        "$",
    };
    std::string out;
    while (static_cast<int>(out.size()) < length) {
      out += pieces[static_cast<std::size_t>(
          any(0, static_cast<int>(pieces.size()) - 1))];
    }
    return out;
  };
  auto size_column = [&]() {
    const int kind = any(0, 9);
    if (kind == 0) return text(any(0, 9));
    long long value = 0;
    const int digits = any(0, thousands == ' ' ? 7 : 12);
    for (int i = 0; i < digits; ++i) value = value * 10 + any(0, 9);
    std::string size = std::to_string(value);
    if (kind <= 3) {  // grouped by three with the separator or a comma
      const char separator = kind == 1 ? ',' : thousands;
      for (int at = static_cast<int>(size.size()) - 3; at > 0; at -= 3) {
        size.insert(static_cast<std::size_t>(at), 1, separator);
      }
    }
    if (kind == 4) size += text(any(1, 3));  // "3 KB", "1.5M"
    const int width = any(1, 13);
    if (static_cast<int>(size.size()) < width) {
      size.insert(kind == 5 ? size.size() : 0, width - size.size(), ' ');
    }
    return size;
  };
  const std::string line_end = lf_ends ? "\n" : "\r\n";
  std::string list;
  if (any(0, 9) == 0) list.append(static_cast<std::size_t>(any(1, 5)), '\0');
  for (int i = 0; i < lines; ++i) {
    std::string line;
    const int kind = any(0, 9);
    if (kind == 0) {
      line = text(any(0, 40));  // whatever comes
    } else if (kind == 1) {
      line = static_cast<char>(any(33, 126)) + text(any(0, 24));  // short
    } else if (kind == 2) {
      line = " " + text(any(0, 60));  // pass-through
    } else {
      std::string name = static_cast<char>(any(33, 168)) + text(11);
      name.resize(12);
      line = name + size_column() + text(any(0, 14)) + text(any(0, 60));
    }
    // Stray line-end bytes anywhere in the line.
    for (int stray = any(0, 6) == 0 ? any(1, 2) : 0; stray > 0; --stray) {
      line.insert(
          static_cast<std::size_t>(any(0, static_cast<int>(line.size()))), 1,
          any(0, 1) == 0 ? '\r' : '\n');
    }
    if (any(0, 59) == 0)
      line.insert(0, static_cast<std::size_t>(any(1, 3)), '\0');
    if (any(0, 99) == 0) line.append(static_cast<std::size_t>(any(1, 3)), '\0');
    // Now and then a NUL inside the line: such a list is refused.
    if (any(0, 499) == 0 && line.size() > 2) line.insert(1, 1, '\0');
    const int end = any(0, 19);
    list += line + (end == 0   ? "\r"
                    : end == 1 ? (lf_ends ? "\r\n" : "\n")
                               : line_end);
  }
  switch (any(0, 9)) {
    case 0:
      list += "\x1A";
      break;
    case 1:
      list += std::string("\x1A\r\n\x1A\x1A\0", 6);
      break;
    case 2:
      list +=
          "\x1A"
          "a line after the end mark" +
          line_end;  // refused
      break;
    case 3: {
      std::string record = "SAUCE00" + std::string(121, ' ');
      record[104] = '\0';
      list += "\x1A" + record;
      break;
    }
    case 4:
      list.append(static_cast<std::size_t>(any(1, 4)), '\0');
      break;
    case 5:
      list += "no line end";
      break;
    default:
      break;
  }
  return list;
}

// The first line in which a and b differ, both shown.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 60 ? 0 : at - 60;
  auto shown = [&](const std::string& s) {
    std::string out;
    for (const char c : s.substr(from, 120)) {
      const unsigned char code = static_cast<unsigned char>(c);
      if (code >= 0x20 && code < 0x7F) {
        out += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", code);
        out += hex;
      }
    }
    return out;
  };
  return "at byte " + std::to_string(at) + ":\n  " + shown(a) + "\n  " +
         shown(b);
}

TEST(OneRunTest, ASecondRunChangesNoByteOfWhatTheFirstWrote) {
  test::Random random(22);
  int accepted = 0;
  int refused = 0;
  int failed = 0;
  int wide = 0;
  for (int round = 0; round < 1200; ++round) {
    const char thousands = ",.' "[round % 4];
    const bool lf_ends = round % 8 >= 4;
    const std::string list =
        HardList(random, random.Between(1, 40), thousands, lf_ends);
    SCOPED_TRACE("round " + std::to_string(round));
    test::TempFolder folder = test::TempFolder::InMemory();
    PosixHost real;
    FaultyHost host(real);
    host.SetWorkingDirectory(folder.path());
    host.SetSeparators(LocaleSeparators{std::string(1, thousands), "."});
    test::WriteBytes(folder / "files.bbs", list);

    // The one exception, which a run warns of: a size wider than its
    // column, its groups separated by blanks, is not read back whole. The
    // dry run lists every warning.
    host.ClearConsole();
    RunDryRun(host, DryRunMode::kCheck, {"files.bbs"});
    if (host.console().find("a second run would change it") !=
        std::string::npos) {
      ASSERT_EQ(thousands, ' ');
      ++wide;
      continue;
    }
    const int first = RunProgram(host, {"files.bbs"});
    ASSERT_TRUE(first == 0 || first == 1 || first == 255) << first;
    if (first != 0) {
      // Refused or failed: the list as it was, no backup.
      ASSERT_EQ(test::ReadBytes(folder / "files.bbs"), list);
      ASSERT_FALSE(fs::exists(folder / "KWFILES.OLD"));
      ++(first == 1 ? refused : failed);
      continue;
    }
    ++accepted;
    const std::string once = test::ReadBytes(folder / "files.bbs");
    ASSERT_EQ(RunProgram(host, {"files.bbs", "/E"}), 0) << host.errors();
    const std::string twice = test::ReadBytes(folder / "files.bbs");
    ASSERT_TRUE(once == twice) << FirstDifference(once, twice);
  }
  // Both kinds of list were met.
  EXPECT_GT(accepted, 700) << refused << " refused, " << failed << " failed, "
                           << wide << " with blank-separated wide sizes";
  EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace kweld
