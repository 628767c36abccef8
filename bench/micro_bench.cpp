// Microbenchmarks of the work KWELD does per line: the whole conversion of a
// list held in memory (reading, reformatting and writing, with no system
// call), reformatting one entry line, and reading and writing one size
// column.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/hard_lists.h"
#include "convert/entry_format.h"
#include "convert/line_conversion.h"
#include "convert/run_end.h"
#include "files/file_numbers.h"
#include "files/open_file_table.h"
#include "host/posix_host.h"
#include "tests/support/list_maker.h"
#include "textio/console_writer.h"
#include "textio/file_writer.h"
#include "textio/line_reader.h"
#include "values/country_separators.h"
#include "values/number_parse.h"
#include "values/number_services.h"
#include "values/picture.h"

namespace kweld {
namespace {

// A host whose handle 100 reads one list from memory and whose handle 101
// takes writes and counts their bytes; the other calls on those two handles
// succeed and do nothing. Every other call goes to the real system.
class MemoryHost final : public HostWrapper {
 public:
  static constexpr HostHandle kInput = 100;
  static constexpr HostHandle kOutput = 101;

  MemoryHost(Host& real, const std::string& input)
      : HostWrapper(real), input_(input) {}

  void Rewind() {
    offset_ = 0;
    written_ = 0;
  }
  std::uint64_t written() const { return written_; }

  FileCondition Read(HostHandle handle, char* buffer, std::size_t size,
                     std::size_t& got) override {
    if (handle != kInput) return HostWrapper::Read(handle, buffer, size, got);
    got = std::min(size, input_.size() - offset_);
    std::memcpy(buffer, input_.data() + offset_, got);
    offset_ += got;
    return FileCondition::kOk;
  }
  FileCondition Write(HostHandle handle, const char* data, std::size_t size,
                      std::size_t& written) override {
    if (handle != kOutput) {
      return HostWrapper::Write(handle, data, size, written);
    }
    benchmark::DoNotOptimize(data);
    written = size;
    written_ += size;
    return FileCondition::kOk;
  }
  FileCondition CutHere(HostHandle handle) override { return Ours(handle); }
  FileCondition SeekEnd(HostHandle handle) override { return Ours(handle); }
  FileCondition Sync(HostHandle handle) override { return Ours(handle); }
  FileCondition Close(HostHandle handle) override { return Ours(handle); }
  FileCondition SyncFolder(HostHandle) override { return FileCondition::kOk; }
  // The warnings a run writes of the typical list are not part of the
  // benchmark's output.
  void WriteError(const char*, std::size_t) override {}

 private:
  static FileCondition Ours(HostHandle handle) {
    return handle == kInput || handle == kOutput ? FileCondition::kOk
                                                 : FileCondition::kOtherFailure;
  }

  const std::string& input_;
  std::size_t offset_ = 0;
  std::uint64_t written_ = 0;
};

// The conversion loop of a run over a 20 MB list of kind held in memory,
// from the reader's first block to the writer's last: the cost per line of
// everything but the system calls.
// The benchmark lists: the typical one, or one of the hardest per byte.
enum class Kind { kTypical, kEmptyLines, kOneCharacterEntries, kLongLines };

std::string ListOf(Kind kind, std::uint64_t size) {
  switch (kind) {
    case Kind::kTypical:
      return test::MakeList(size);
    case Kind::kEmptyLines:
      return bench::MakeHardList(bench::HardList::kEmptyLines, size);
    case Kind::kOneCharacterEntries:
      return bench::MakeHardList(bench::HardList::kOneCharacterEntries, size);
    case Kind::kLongLines:
      return bench::MakeHardList(bench::HardList::kLongLines, size);
  }
  return {};
}

void BM_Pipeline(benchmark::State& state, Kind kind) {
  constexpr int kListFile = 2;
  constexpr int kBackupFile = 3;
  const std::string list = ListOf(kind, 20'000'000);
  std::int64_t lines = 0;
  for (char c : list) lines += c == '\n';

  PosixHost real;
  MemoryHost host(real, list);
  HostNames names(host);
  OpenFileTable files(names);
  ConsoleWriter console(host, ConsoleMode::kRedirected);
  Termination end(host, files, console, false);
  const CountrySeparators separators;
  std::uint64_t written = 0;
  for (auto _ : state) {
    host.Rewind();
    files.Enter(kBackupFile, FileIdentity{0, 1}, "/KWFILES.OLD",
                std::make_unique<TextReader>(host, MemoryHost::kInput,
                                             files.block_size()),
                nullptr, CallSite::Here());
    files.Enter(kListFile, FileIdentity{0, 2}, "/AREA.LST", nullptr,
                std::make_unique<FileWriter>(host, MemoryHost::kOutput,
                                             files.block_size()),
                CallSite::Here());
    long lines_read = 0;
    ConvertList(files, kBackupFile, kListFile, separators, end, lines_read);
    CloseAll(files);
    written = host.written();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(written));
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_MB_written"] = benchmark::Counter(
      static_cast<double>(state.iterations() * written) / 1e6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Pipeline, typical, Kind::kTypical)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, empty_lines, Kind::kEmptyLines)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, one_character_entries,
                  Kind::kOneCharacterEntries)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pipeline, long_lines, Kind::kLongLines)
    ->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace kweld
