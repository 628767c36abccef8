// The number services the utility's arithmetic rests on: storing into single
// precision, and the multiplication by a power of ten shared by number
// reading and formatting.
#pragma once

#include "values/extended.h"
#include "values/text.h"

namespace kweld {

// x rounded to single precision, nearest with ties to even; below 2^-126 onto
// the 2^-149 grid. Raises 6 when the rounded magnitude reaches 2^128 (that is
// |x| >= 2^128 - 2^103), and for an infinity or NaN. Kept for the size value
// of an entry, which is single precision; the tests, the number fuzzer and
// the benchmark call it.
float StoreSingle(double x, CallSite site = CallSite::Here());
float StoreSingle(const Extended& x, CallSite site = CallSite::Here());

// x * 10^n for -383 <= n <= 383: |n| split into octal digits d0 + 8 d1 + 64
// d2, x multiplied by the table entry of each nonzero digit in that order,
// each product rounded to extended precision. Raises 5 for n outside that
// range, 6 when a product overflows.
Extended ScaleByPowerOfTen(Extended x, int n, CallSite site = CallSite::Here());

}  // namespace kweld
