// The checks made before the utility's first statement, and what they
// record for the rest of the run.
#pragma once

#include "host/host.h"
#include "textio/console_writer.h"
#include "values/country_separators.h"

namespace kweld {

struct StartupState {
  CountrySeparators separators;
  bool input_terminal = false;
  bool output_terminal = false;

  // The console writer draws on the terminal only when standard output is one.
  ConsoleMode console_mode() const {
    return output_terminal ? ConsoleMode::kTerminal : ConsoleMode::kRedirected;
  }
  // The key prompt after a fatal report needs both ends on a terminal.
  bool key_prompt() const { return input_terminal && output_terminal; }
};

// In order: the process readied (standard descriptors and termination
// signals, Host::PrepareProcess), the system version and the floating-point
// start (both always good on this host), the NO87 echo on standard output, the
// country separators, the interrupt key switched off, the terminals recorded.
StartupState StartupCheck(Host& host);

// The separators of the host's locale, the defaults when it gives none.
CountrySeparators HostSeparators(Host& host);

}  // namespace kweld
