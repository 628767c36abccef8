// Numbers written under a picture. KWELD writes sizes with the picture
// "#,###,###": the value rounded to a whole number, halves away from zero,
// its digits grouped by three with the thousands separator.
#pragma once

#include <array>

#include "values/country_separators.h"
#include "values/text.h"

namespace kweld {

// |value| = 0.d1 d2 ... dn * 10^exponent, with 1 to 16 digits, the first not
// "0" and no trailing "0"; zero has sign 0, the single digit "0" and
// exponent 0.
struct DecimalForm {
  int sign = 0;  // -1, 0 or +1
  std::array<char, 16> digits{};
  int digit_count = 0;
  int exponent = 0;

  TextView Digits() const { return {digits.data(), std::size_t(digit_count)}; }
};

// The decimal form of a finite x, rounded to 16 significant digits in
// extended precision; a remainder of up to a little over one half of the
// last unit rounds down. Integers up to 10^16 come out exact.
DecimalForm ToDecimalDigits(double x);

// value written under picture, with separators.thousands between groups of
// three digits; a value that rounds to 0 gives the empty text. Only the
// picture "#,###,###" is supported: any other raises 5, as does an infinity
// or NaN. A float argument widens exactly.
Text FormatPicture(double value, TextView picture,
                   const CountrySeparators& separators,
                   CallSite site = CallSite::Here());

}  // namespace kweld
