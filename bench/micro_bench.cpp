// Microbenchmarks of the work KWELD does per line: reformatting an entry
// line, reading and writing a block of lines through the 512-byte reader and
// writer, and reading and writing one size column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/entry_format.h"
#include "tests/support/temp_folder.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"
#include "textio/posix_host.h"
#include "values/country_separators.h"
#include "values/number_parse.h"
#include "values/number_services.h"
#include "values/picture.h"

namespace kweld {
namespace {

namespace fs = std::filesystem;

// An entry line from its columns, each padded to its width.
std::string Entry(std::string name, std::string size, std::string middle,
                  const std::string& description) {
  name.resize(12, ' ');
  size.insert(0, size.size() < 9 ? 9 - size.size() : 0, ' ');
  middle.resize(12, ' ');
  return name + size + middle + description;
}

// Entry lines of about 80 characters: size columns in the common forms,
// descriptions on both sides of the break-mark threshold.
const std::vector<std::string> kEntryLines = {
    Entry("PKZ204G.EXE", "202574", "02-01-93",
          "PKZIP archiver, the standard for DOS"),
    Entry("QMODEM45.ZIP", "1,234,567", "11-30-92",
          "Qmodem terminal with ZMODEM and scripts"),
    Entry("TDRAW463.ZIP", "471 234  ", "05-12-94",
          "ANSI screen editor for BBS menus and art"),
    Entry("FILES.BBS", "1.5M", "12-22-26",
          "A long description that runs past the break window of the line"),
};

// The typical entry line: a 45-character description makes it 78
// characters long and puts it past the break-mark threshold.
const std::string kTypicalLine =
    Entry("PKZ204G.EXE", "202574", "02-01-93",
          "PKZIP archiver and unzipper for DOS, 2.04g ed");

void BM_ReformatEntry(benchmark::State& state) {
  const CountrySeparators separators;
  for (auto _ : state) {
    Text line = ReformatEntry(kTypicalLine, separators);
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReformatEntry);

void BM_ReformatEntryMixed(benchmark::State& state) {
  const CountrySeparators separators;
  for (auto _ : state) {
    for (const std::string& line : kEntryLines) {
      Text written = ReformatEntry(line, separators);
      benchmark::DoNotOptimize(written);
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntryLines.size());
}
BENCHMARK(BM_ReformatEntryMixed);

// Size columns as ReformatEntry hands them on: the commas already taken out.
const std::vector<std::string> kSizeDigits = {
    "   202574", "1234567",   "471 234  ", "     1.5M",
    "    12345", "         ", "       42", "9999999",
};

void BM_ParseAndFormatSize(benchmark::State& state) {
  const CountrySeparators separators;
  for (auto _ : state) {
    for (const std::string& digits : kSizeDigits) {
      const float value = StoreSingle(ParseNumber(digits));
      Text text = FormatPicture(value, "#,###,###", separators);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSizeDigits.size());
}
BENCHMARK(BM_ParseAndFormatSize);

// Every line of a 64 KiB block read with ReadLine and written again with
// the FileWriter, which is flushed and closed at the end: the per-line cost
// of the conversion loop without the reformatting.
void BM_ReadLineAndWrite(benchmark::State& state) {
  const test::TempFolder folder = test::TempFolder::InMemory();
  const std::string input = (folder / "IN.LST").string();
  const std::string output = (folder / "OUT.LST").string();
  std::string block;
  for (int n = 0; block.size() < 64 * 1024; ++n) {
    block += kEntryLines[n % kEntryLines.size()];
    block += n % 10 == 0 ? "\r\n\r\n" : "\r\n";
  }
  std::ofstream(input, std::ios::binary) << block;
  std::ofstream(output, std::ios::binary).flush();

  PosixHost host;
  std::int64_t lines = 0;
  for (auto _ : state) {
    HostHandle in = -1;
    HostHandle out = -1;
    if (host.OpenRead(input, in) != FileCondition::kOk ||
        host.OpenWrite(output, out) != FileCondition::kOk) {
      state.SkipWithError("cannot open the block files");
      break;
    }
    TextReader reader(host, in);
    FileWriter writer(host, out);
    Text line;
    while (!reader.AtEnd(CallSite::Here())) {
      reader.ReadLine(line, CallSite::Here());
      writer.WriteText(line, CallSite::Here());
      writer.EndLine(CallSite::Here());
      ++lines;
    }
    writer.Close(CallSite::Here());
    reader.Close(CallSite::Here());
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_ReadLineAndWrite);

}  // namespace
}  // namespace kweld
