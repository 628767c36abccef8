// The kill test's hook into the real binary: when the environment variable
// KWELD_TEST_SIGNAL_AT holds "k:signal" (two decimal numbers), the k-th host
// call of the run first raises that signal in the process, so that a test
// can stop a run at every point it has, independent of timing.
#pragma once

#include <memory>

#include "host/host.h"

namespace kweld {

// A host that forwards to host and raises the signal the variable asks for;
// null when the variable is not set or not of that form.
std::unique_ptr<Host> SignalHookFor(Host& host);

}  // namespace kweld
