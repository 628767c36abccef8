// Skips the running test on Windows with a message saying what it needs
// that only Unix has (pseudo-terminals, other users, mounts, symbolic links
// and FIFOs, two names that differ only in case, signals).
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#define KWELD_UNIX_ONLY(needs) GTEST_SKIP() << "needs Unix: " << (needs)
#else
#define KWELD_UNIX_ONLY(needs) static_cast<void>(0)
#endif
