/*
 * Checks PortableWide directly rather than through Wide, which names the built-in type wherever
 * the compiler has one. Fixed cases with known answers run on every compiler. Where a built-in
 * 128-bit type exists, a second test runs the same operations on both types with random operands
 * and compares the results.
 */
#include "values/wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>

#include "tests/support/random.h"

namespace kweld {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};

PortableWide Halves(std::uint64_t high, std::uint64_t low) {
  return PortableWide::FromHalves(high, low);
}

// Reads the halves through the public shift and cast, as the fields are private. The colon keeps
// the halves apart without padding: 2^64 prints as 1:0.
std::string Hex(const PortableWide& w) {
  std::ostringstream out;
  out << std::hex << static_cast<std::uint64_t>(w >> 64) << ":"
      << static_cast<std::uint64_t>(w);
  return out.str();
}

// Carries and borrows between the halves, and shifts across them: the places
// where two halves can go wrong and the built-in type cannot.
TEST(PortableWideTest, CarriesAndShiftsAcrossTheHalves) {
  struct Case {
    const char* what;
    PortableWide result;
    PortableWide expected;
  };
  // Results worked out by hand. (2^64 - 1)^2 is 2^128 - 2^65 + 1, so the high half is 2^64 - 2 and
  // the low half 1. (2^64 + 1)^2 loses its 2^128 and leaves 2 and 1. In "times ten" the low half
  // carries 5 into 19h * 10 = 250, which gives FFh.
  const Case cases[] = {
      {"(2^64 - 1)^2", PortableWide::Product(kAll, kAll), Halves(kAll - 1, 1)},
      {"2^32 * 2^32", PortableWide::Product(1ull << 32, 1ull << 32),
       Halves(1, 0)},
      {"uneven halves",
       PortableWide::Product(0xFFFFFFFF00000001, 0x00000001FFFFFFFF),
       Halves(0x1FFFFFFFD, 0x2FFFFFFFF)},
      {"(2^64 - 1) + 1", PortableWide(kAll) + 1, Halves(1, 0)},
      {"2^128 - 1 + 1 wraps", Halves(kAll, kAll) + 1, PortableWide()},
      {"2^64 - 1", Halves(1, 0) - 1, PortableWide(kAll)},
      {"0 - 1 wraps", PortableWide() - 1, Halves(kAll, kAll)},
      {"128-bit product wraps", Halves(1, 1) * Halves(1, 1), Halves(2, 1)},
      {"times ten", Halves(0x19, 0x9999999999999999) * 10,
       Halves(0xFF, 0xFFFFFFFFFFFFFFFA)},
      {"<< 0", Halves(5, 7) << 0, Halves(5, 7)},
      {"<< 1", PortableWide(kAll) << 1, Halves(1, kAll - 1)},
      {"<< 63", PortableWide(3) << 63, Halves(1, 1ull << 63)},
      {"<< 64", PortableWide(3) << 64, Halves(3, 0)},
      {"<< 127", PortableWide(3) << 127, Halves(1ull << 63, 0)},
      {">> 1", Halves(1, 0) >> 1, PortableWide(1ull << 63)},
      {">> 64", Halves(9, 3) >> 64, PortableWide(9)},
      {">> 127", Halves(1ull << 63, 0) >> 127, PortableWide(1)},
      {"and", Halves(6, 6) & Halves(3, 5), Halves(2, 4)},
      {"or", Halves(6, 0) | 1, Halves(6, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.result), Hex(c.expected)) << c.what;
  }
  // The high half decides first, so a full low half still sorts below 2^64; the low half counts
  // only when the high halves are equal.
  EXPECT_LT(PortableWide(kAll), Halves(1, 0));
  EXPECT_GT(Halves(1, 0), Halves(0, kAll));
  EXPECT_LT(Halves(1, 1), Halves(1, 2));
  EXPECT_EQ(static_cast<std::uint64_t>(Halves(7, 9)), 9u);
}

#if defined(__SIZEOF_INT128__)

NativeWide ToNative(const PortableWide& w) {
  // The high half is widened before the shift, because shifting a 64-bit number by 64 places is
  // undefined.
  return NativeWide{static_cast<std::uint64_t>(w >> 64)} << 64 |
         static_cast<std::uint64_t>(w);
}

TEST(PortableWideTest, MatchesTheBuiltInType) {
  test::Random random(0x57494445);
  auto any = [&] {
    // Often a short number or a run of ones, where carries end.
    const int shift = random.Next() % 65 == 0 ? 0 : 1;
    const std::uint64_t high = random.Next() >> shift;
    // One draw in four has an empty high half, and one in four a low half of all ones, where
    // adding any low half but zero carries into the high half.
    switch (random.Next() % 4) {
      case 0:
        return Halves(0, random.Next());
      case 1:
        return Halves(high, kAll);
      default:
        return Halves(high, random.Next());
    }
  };
  for (int i = 0; i < 100'000; ++i) {
    const PortableWide a = any();
    const PortableWide b = any();
    const NativeWide na = ToNative(a);
    const NativeWide nb = ToNative(b);
    // Keeps to 0 to 127, the range both types accept; a shift of the built-in type by 128 is
    // undefined.
    const int places = static_cast<int>(random.Next() % 128);
    const auto low_a = static_cast<std::uint64_t>(a);
    const auto low_b = static_cast<std::uint64_t>(b);
    // One factor is widened first so that the built-in product is the full 128 bits to compare
    // with. As in the checks below, a mismatch ends the test at once instead of repeating over the
    // remaining rounds.
    ASSERT_EQ(ToNative(PortableWide::Product(low_a, low_b)),
              NativeWide{low_a} * low_b);
    ASSERT_EQ(ToNative(a + b), na + nb);
    ASSERT_EQ(ToNative(a - b), na - nb);
    ASSERT_EQ(ToNative(a * b), na * nb);
    ASSERT_EQ(ToNative(a << places), na << places);
    ASSERT_EQ(ToNative(a >> places), na >> places);
    ASSERT_EQ(a < b, na < nb);
    ASSERT_EQ(a == b, na == nb);
  }
}

#endif

}  // namespace
}  // namespace kweld
