#include "values/picture.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "errors/error_codes.h"
#include "values/extended.h"
#include "values/number_services.h"

namespace kweld {

namespace {

constexpr TextView kGroupedWholePicture = "#,###,###";

constexpr int kDigits = 16;

// 1 - 922 * 2^-64: a scaled value at or above it has one integer digit too
// many once the rounding constant is added.
constexpr Extended kAlmostOne =
    Extended::FromFields(false, 0x3FFE, 0xFFFFFFFFFFFFFC66);
// 0.1 rounded to extended precision.
constexpr Extended kTenth =
    Extended::FromFields(false, 0x3FFB, 0xCCCCCCCCCCCCCCCD);
// 922 * 2^-64, just under half a unit of the 16th digit of a value in
// 0.1 ... 1.
constexpr Extended kRoundingConstant =
    Extended::FromFields(false, 0x3FC8, std::uint64_t{922} << 54);

// floor(a / b) for b > 0.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The decimal exponent E0 estimated from a's fields: never too large, at
// most one too small.
int EstimateExponent(const Extended& a) {
  const std::int64_t e = a.biased_exponent();
  const std::int64_t t = static_cast<std::int64_t>(a.significand() >> 56);
  return static_cast<int>(
      FloorDivide(19728 * e + 77 * (e / 256) + 154 * t - 323162868, 65536));
}

void DropTrailingZeros(DecimalForm& form) {
  while (form.digits[form.digit_count - 1] == '0') --form.digit_count;
}

// Below 2^53 every whole double is exact, and ToDecimalDigits gives its
// digits exactly (its error stays far below the 16th digit's rounding
// margin), so these are formed straight from the integer.
constexpr double kExactWholeLimit = 0x1p53;

bool IsExactWhole(double x) {
  return x != 0 && std::fabs(x) < kExactWholeLimit && x == std::trunc(x);
}

DecimalForm WholeDecimalForm(double x) {
  DecimalForm form;
  form.sign = x < 0 ? -1 : 1;
  char* const digits = form.digits.data();
  const auto written = std::to_chars(digits, digits + kDigits,
                                     static_cast<std::uint64_t>(std::fabs(x)));
  form.exponent = form.digit_count = static_cast<int>(written.ptr - digits);
  DropTrailingZeros(form);
  return form;
}

// Rounds form to a whole number, halves away from zero. Digits beyond the
// list still count as "0", so the list may end before the units digit.
void RoundToWhole(DecimalForm& form) {
  char* const digits = form.digits.data();
  const int whole_digits = form.exponent;
  if (whole_digits >= form.digit_count) return;
  if (whole_digits < 0) {
    form.digit_count = 0;
    return;
  }
  const bool up = digits[whole_digits] >= '5';
  form.digit_count = whole_digits;
  if (!up) return;
  int i = whole_digits - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
  } else {
    // All kept digits were 9 (or none was kept): 1 followed by zeros.
    digits[0] = '1';
    form.digit_count = 1;
    ++form.exponent;
  }
}

// The longest text: the 309 integer digits of the largest double, 102
// separators and a sign.
constexpr int kLongestText = 309 + 102 + 1;

}  // namespace

DecimalForm ToDecimalDigits(double x) {
  DecimalForm form;
  if (x == 0) {
    form.digits[0] = '0';
    form.digit_count = 1;
    return form;
  }
  form.sign = std::signbit(x) ? -1 : 1;
  const Extended a = Extended::FromDouble(std::fabs(x));
  int exponent = EstimateExponent(a);
  Extended s = ScaleByPowerOfTen(a, -exponent);
  if (Compare(s, kAlmostOne) != Order::kLess) {
    ++exponent;
    s = Multiply(s, kTenth);
  }
  form.exponent = exponent;
  GenerateDigits(Add(s, kRoundingConstant), kDigits, form.digits.data());
  form.digit_count = kDigits;
  DropTrailingZeros(form);
  return form;
}

Text FormatPicture(double value, TextView picture,
                   const CountrySeparators& separators, CallSite site) {
  if (picture != kGroupedWholePicture || !std::isfinite(value)) {
    Raise(kIllegalFunctionCall, site);
  }
  DecimalForm form =
      IsExactWhole(value) ? WholeDecimalForm(value) : ToDecimalDigits(value);
  RoundToWhole(form);

  char text[kLongestText];
  int length = 0;
  if (form.sign < 0) text[length++] = '-';
  for (int place = 0; place < form.exponent; ++place) {
    text[length++] = place < form.digit_count ? form.digits[place] : '0';
    const int still_to_come = form.exponent - 1 - place;
    if (still_to_come != 0 && still_to_come % 3 == 0) {
      text[length++] = separators.thousands;
    }
  }
  if (length == 1 && form.sign < 0) length = 0;
  return Text(TextView(text, length), site);
}

}  // namespace kweld
