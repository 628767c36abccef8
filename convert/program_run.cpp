#include "convert/program_run.h"

#include <cstdio>

namespace kweld {

int RunKweld(const std::vector<std::string>&) {
  std::fputs("KWELD <drive:\\path\\filename> [switch]\r\n", stdout);
  return 0;
}

}  // namespace kweld
