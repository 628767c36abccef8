// kweld: rewrites a BBS file list in place. Everything but the hand-over of
// the arguments lives in the core library.
#include "convert/program_run.h"
#include "host/system_host.h"

int main(int argc, char** argv) {
  return kweld::RunKweld(kweld::ProcessArguments(argc, argv));
}
