/*
 * Runs StartupCheck on a FaultyHost wrapped round a SystemHost and checks what it recorded: the
 * separators, the ignored interrupts and what the two terminal flags decide.
 */
#include "convert/startup.h"

#include <gtest/gtest.h>

#include "host/system_host.h"
#include "tests/support/faulty_host.h"

namespace kweld {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  // Must stay declared before host_, which is built from it: members are initialised in
  // declaration order.
  SystemHost real_;
  FaultyHost host_{real_};
};

TEST_F(StartupTest, SeparatorsKeepTheirDefaultsWithoutAnAnswer) {
  const StartupState state = StartupCheck(host_);
  EXPECT_EQ(state.separators.thousands, ',');
  EXPECT_EQ(state.separators.decimal, '.');
  EXPECT_TRUE(host_.interrupts_ignored());
  EXPECT_FALSE(state.key_prompt());
  EXPECT_EQ(state.console_mode(), ConsoleMode::kRedirected);
}

TEST_F(StartupTest, TakesTheHostsSeparatorsAndTerminals) {
  // The defaults swapped, so that a state still holding ',' and '.' fails the test.
  host_.SetSeparators(LocaleSeparators{".", ","});
  host_.SetTerminal(0, true);
  host_.SetTerminal(1, true);
  const StartupState state = StartupCheck(host_);
  EXPECT_EQ(state.separators.thousands, '.');
  EXPECT_EQ(state.separators.decimal, ',');
  EXPECT_TRUE(state.key_prompt());
  EXPECT_EQ(state.console_mode(), ConsoleMode::kTerminal);
}

}  // namespace
}  // namespace kweld
