// Test help for operations that raise a RunError.
#pragma once

#include "errors/run_error.h"

namespace kweld {

// Runs f and returns the code it raised, or -1 when it raised nothing.
template <typename F>
int CodeRaisedBy(F f) {
  try {
    f();
  } catch (const RunError& error) {
    return error.code();
  }
  return -1;
}

}  // namespace kweld
