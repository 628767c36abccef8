#include "values/power_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kweld {
namespace {

// A nonnegative integer of any size, as 32-bit limbs from the lowest.
class BigInteger {
 public:
  explicit BigInteger(std::uint32_t value) {
    if (value != 0) limbs_.push_back(value);
  }

  static BigInteger PowerOfTen(int m) {
    BigInteger result(1);
    for (int i = 0; i < m; ++i) result.MultiplySmall(10);
    return result;
  }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // this = 2 * this + bit.
  void DoubleAndAdd(int bit) {
    std::uint32_t carry = static_cast<std::uint32_t>(bit);
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> 31;
      limb = limb << 1 | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  void Subtract(const BigInteger& other) {  // other <= this
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                (i < other.limbs_.size() ? other.limbs_[i] : 0);
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  int Compare(const BigInteger& other) const {
    if (limbs_.size() != other.limbs_.size()) {
      return limbs_.size() < other.limbs_.size() ? -1 : 1;
    }
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != other.limbs_[i]) {
        return limbs_[i] < other.limbs_[i] ? -1 : 1;
      }
    }
    return 0;
  }

  bool IsZero() const { return limbs_.empty(); }

  int BitLength() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  int Bit(int index) const {
    const std::size_t limb = static_cast<std::size_t>(index / 32);
    if (index < 0 || limb >= limbs_.size()) return 0;
    return limbs_[limb] >> (index % 32) & 1;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// Rounds q (64 bits, integer bit set) up when the rest, compared with half a
// unit, says so; a carry out of the top keeps the integer bit and raises the
// exponent.
Extended RoundedFields(int exponent, std::uint64_t q, int rest_against_half) {
  if (rest_against_half > 0 || (rest_against_half == 0 && (q & 1) != 0)) {
    if (++q == 0) {
      q = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return Extended::FromFields(
      false, static_cast<std::uint16_t>(exponent + Extended::kExponentBias), q);
}

// 10^m rounded to 64 significant bits, nearest with ties to even.
Extended ExactPower(int m) {
  const BigInteger power = BigInteger::PowerOfTen(m);
  const int length = power.BitLength();
  std::uint64_t q = 0;
  for (int i = 0; i < 64; ++i) q = q << 1 | power.Bit(length - 1 - i);
  // The bits below the 64 kept ones, against 1 followed by zeros.
  int rest = 0;
  if (length > 64) {
    const int first = power.Bit(length - 65);
    bool lower = false;
    for (int i = length - 66; i >= 0 && !lower; --i) lower = power.Bit(i);
    rest = first == 0 ? -1 : (lower ? 1 : 0);
  } else {
    rest = -1;
  }
  return RoundedFields(length - 1, q, rest);
}

// 10^-m rounded likewise: the quotient 2^(63 + L) / 10^m, where L is the bit
// length of 10^m, has 64 bits; the remainder decides the rounding.
Extended ExactReciprocal(int m) {
  const BigInteger divisor = BigInteger::PowerOfTen(m);
  const int length = divisor.BitLength();
  BigInteger remainder(0);
  std::uint64_t q = 0;
  for (int bit = 63 + length; bit >= 0; --bit) {
    remainder.DoubleAndAdd(bit == 63 + length ? 1 : 0);
    q <<= 1;
    if (remainder.Compare(divisor) >= 0) {
      remainder.Subtract(divisor);
      q |= 1;
    }
  }
  remainder.DoubleAndAdd(0);
  const int rest = remainder.IsZero() ? -1 : remainder.Compare(divisor);
  return RoundedFields(-length, q, rest);
}

TEST(PowerTablesTest, EveryEntryIsTheExactPowerRounded) {
  for (int group = 0; group < kPowerGroups; ++group) {
    int step = 1;
    for (int g = 0; g < group; ++g) step *= 8;
    for (int digit = 1; digit <= kPowerGroupDigits[group]; ++digit) {
      const int m = digit * step;
      const Extended positive = PowerOfTen(group, digit);
      const Extended expected = ExactPower(m);
      EXPECT_EQ(positive.biased_exponent(), expected.biased_exponent()) << m;
      EXPECT_EQ(positive.significand(), expected.significand()) << m;
      EXPECT_FALSE(positive.negative());
      const Extended reciprocal = ReciprocalPowerOfTen(group, digit);
      const Extended expected_reciprocal = ExactReciprocal(m);
      EXPECT_EQ(reciprocal.biased_exponent(),
                expected_reciprocal.biased_exponent())
          << -m;
      EXPECT_EQ(reciprocal.significand(), expected_reciprocal.significand())
          << -m;
      EXPECT_FALSE(reciprocal.negative());
    }
  }
}

TEST(PowerTablesTest, TheRoutineMatchesKnownValues) {
  // 0.1 as the extended format holds it, and 10^16, which it holds exactly.
  const Extended tenth = ExactReciprocal(1);
  EXPECT_EQ(tenth.biased_exponent(), 0x3FFB);
  EXPECT_EQ(tenth.significand(), 0xCCCCCCCCCCCCCCCDu);
  const Extended exact = ExactPower(16);
  EXPECT_EQ(exact.biased_exponent(), Extended::kExponentBias + 53);
  EXPECT_EQ(exact.significand(), std::uint64_t{10'000'000'000'000'000} << 10);
}

}  // namespace
}  // namespace kweld
