/*
 * Rounds values to single precision and scales them by powers of ten, reporting failures through
 * Raise with the caller's site.
 */
#include "values/number_services.h"

#include <cmath>
#include <cstdlib>

#include "errors/error_codes.h"
#include "values/power_tables.h"

namespace kweld {

namespace {

// In octal this is 577, so the loop in ScaleByPowerOfTen never goes past group 2.
constexpr int kMaxScale = 383;

}  // namespace

float StoreSingle(double x, CallSite site) {
  if (!std::isfinite(x)) Raise(kOverflow, site);
  return StoreSingle(Extended::FromDouble(x), site);
}

float StoreSingle(const Extended& x, CallSite site) {
  const float stored = RoundToFloat(x);
  if (std::isinf(stored)) Raise(kOverflow, site);
  return stored;
}

Extended ScaleByPowerOfTen(Extended x, int n, CallSite site) {
  if (n < -kMaxScale || n > kMaxScale) Raise(kIllegalFunctionCall, site);
  const bool reciprocal = n < 0;
  int rest = std::abs(n);
  // For n = 10, octal 12, digit 2 of group 0 gives 10^2, then digit 1 of group 1 gives 10^8.
  for (int group = 0; rest != 0; ++group, rest >>= 3) {
    const int digit = rest & 7;
    if (digit == 0) continue;
    x = Multiply(x, reciprocal ? ReciprocalPowerOfTen(group, digit)
                               : PowerOfTen(group, digit));
    if (x.IsInfinite()) Raise(kOverflow, site);
  }
  return x;
}

}  // namespace kweld
