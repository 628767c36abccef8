// Test help for operations that raise a RunError.
#pragma once

#include "errors/run_error.h"

namespace kweld {

inline constexpr int kNothingRaised = -1;

// Runs f and returns the code it raised, or kNothingRaised.
template <typename F>
int CodeRaisedBy(F f) {
  try {
    f();
  } catch (const RunError& error) {
    return error.code();
  }
  return kNothingRaised;
}

}  // namespace kweld
