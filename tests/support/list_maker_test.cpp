#include "tests/support/list_maker.h"

#include <gtest/gtest.h>

namespace kweld::test {
namespace {

TEST(MakeListTest, GivesExactlyTheSizeAskedEndingInCrLf) {
  for (const std::uint64_t size : {0u, 1u, 2u, 3u, 79u, 4096u, 100000u}) {
    const std::string list = MakeList(size);
    ASSERT_EQ(list.size(), size);
    if (size >= 2) {
      EXPECT_EQ(list.substr(size - 2), "\r\n") << size;
    }
  }
}

TEST(MakeListTest, TheSameSeedGivesTheSameBytes) {
  EXPECT_EQ(MakeList(50000, 7), MakeList(50000, 7));
  EXPECT_NE(MakeList(50000, 7), MakeList(50000, 8));
  // A list is the start of a longer one but for its cut last area.
  EXPECT_EQ(MakeList(50000).substr(0, 10000), MakeList(60000).substr(0, 10000));
}

}  // namespace
}  // namespace kweld::test
