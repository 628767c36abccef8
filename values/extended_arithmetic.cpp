/*
 * Binds the public extended operations to the arithmetic template instantiated on the host's
 * 128-bit type. All but Compare forward straight to it; Compare needs no wide integers and works
 * from signs and CompareMagnitudes.
 */
#include "values/extended_arithmetic.h"

#include "values/wide.h"

namespace kweld {

namespace {

using HostArithmetic = extended_internal::Arithmetic<Wide>;

}  // namespace

Extended Extended::FromDouble(double x) {
  return HostArithmetic::FromDouble(x);
}

Extended Extended::FromFloat(float x) { return HostArithmetic::FromFloat(x); }

Extended Extended::FromUnsigned(std::uint64_t n) {
  return HostArithmetic::FromUnsigned(n);
}

Extended Multiply(const Extended& a, const Extended& b) {
  return HostArithmetic::Multiply(a, b);
}

Extended Add(const Extended& a, const Extended& b) {
  return HostArithmetic::Add(a, b);
}

void GenerateDigits(const Extended& f, int count, char* digits) {
  HostArithmetic::GenerateDigits(f, count, digits);
}

double RoundToDouble(const Extended& x) {
  return HostArithmetic::RoundToDouble(x);
}

float RoundToFloat(const Extended& x) {
  return HostArithmetic::RoundToFloat(x);
}

Order Compare(const Extended& a, const Extended& b) {
  // Zero gets sign 0 whatever its sign bit, which makes -0 equal +0 and places both between the
  // negative and positive values.
  const int sign_a = a.IsZero() ? 0 : (a.negative() ? -1 : 1);
  const int sign_b = b.IsZero() ? 0 : (b.negative() ? -1 : 1);
  int order = sign_a < sign_b ? -1 : (sign_a > sign_b ? 1 : 0);
  if (order == 0 && sign_a != 0) {
    // For two negatives the larger magnitude is the smaller value: -2 against -1 gives -1 * 1,
    // which is less.
    order = sign_a * extended_internal::CompareMagnitudes(a, b);
  }
  if (order < 0) return Order::kLess;
  return order > 0 ? Order::kGreater : Order::kEqual;
}

}  // namespace kweld
