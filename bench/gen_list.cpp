// gen_list [KIND] SIZE_BYTES OUT_FILE: writes a benchmark list of exactly
// SIZE_BYTES bytes, the same bytes on every machine. KIND is typical (the
// default, tests/support/list_maker.h), empty, one-char or long
// (bench/hard_lists.h).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/hard_lists.h"
#include "tests/support/list_maker.h"

// Settles kind, size and path before the output file is opened, so a bad argument leaves an
// existing file as it was. Either generator then pushes its pieces through one sink, which
// remembers a failed write for the exit status: 2 for bad arguments, 1 for a file error.
int main(int argc, char** argv) {
  using kweld::bench::HardList;
  std::string_view kind = "typical";
  int first = 1;
  if (argc == 4) {
    kind = argv[1];
    first = 2;
  } else if (argc != 3) {
    std::fprintf(stderr,
                 "usage: gen_list [typical|empty|one-char|long] "
                 "SIZE_BYTES OUT_FILE\n");
    return 2;
  }
  if (kind != "typical" && kind != "empty" && kind != "one-char" &&
      kind != "long") {
    std::fprintf(stderr, "gen_list: unknown kind '%s'\n", argv[1]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long size = std::strtoull(argv[first], &end, 10);
  // Refuses an argument with no digits or with text after them: "64k" stops at the k.
  if (end == argv[first] || *end != '\0') {
    std::fprintf(stderr, "gen_list: bad size '%s'\n", argv[first]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[first + 1], "wb");
  if (file == nullptr) {
    std::perror(argv[first + 1]);
    return 1;
  }
  bool written = true;
  const auto sink = [file, &written](std::string_view piece) {
    // After one failed write this stays false, and the short circuit skips every later fwrite.
    written = written &&
              std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    return written;
  };
  if (kind == "typical") {
    kweld::test::MakeList(size, kweld::test::kListSeed, sink);
  } else {
    const HardList hard = kind == "empty"      ? HardList::kEmptyLines
                          : kind == "one-char" ? HardList::kOneCharacterEntries
                                               : HardList::kLongLines;
    // MakeHardList takes a sink that returns nothing, so it runs to size even after a failure.
    kweld::bench::MakeHardList(hard, size,
                               [&](std::string_view piece) { sink(piece); });
  }
  // Closing comes first so that it happens either way; buffered bytes may fail only here.
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[first + 1]);
    return 1;
  }
  return 0;
}
