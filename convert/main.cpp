// kweld: rewrites a BBS file list in place. Everything but the hand-over of
// the arguments lives in the core library.
#include <string>
#include <vector>

#include "convert/program_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kweld::RunKweld(arguments);
}
