// gen_list SIZE_BYTES OUT_FILE: writes a BBS file list of exactly SIZE_BYTES
// bytes, the same bytes on every machine (see tests/support/list_maker.h).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/support/list_maker.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_list SIZE_BYTES OUT_FILE\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long size = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "gen_list: bad size '%s'\n", argv[1]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  bool written = true;
  kweld::test::MakeList(
      size, kweld::test::kListSeed, [file, &written](std::string_view piece) {
        written =
            std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        return written;
      });
  if (!written) {
    std::perror(argv[2]);
    return 1;
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
