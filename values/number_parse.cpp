#include "values/number_parse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "errors/error_codes.h"
#include "values/extended.h"
#include "values/number_services.h"

namespace kweld {

namespace {

constexpr std::size_t kWindow = 128;
constexpr int kKeptDigits = 19;
constexpr int kMaxExponentValue = 32767;
constexpr int kMinScale = -346;
constexpr int kMaxScale = 314;
// Plain integers up to this are read exactly.
constexpr std::uint64_t kExactIntegerLimit = std::uint64_t{1} << 53;
// The integer value stops growing here: every suffix test fails beyond it.
constexpr std::uint64_t kIntegerValueCap = 100'000'000'000'000'000;

constexpr std::uint64_t kPowersOfTen[kKeptDigits + 1] = {
    1,
    10,
    100,
    1'000,
    10'000,
    100'000,
    1'000'000,
    10'000'000,
    100'000'000,
    1'000'000'000,
    10'000'000'000,
    100'000'000'000,
    1'000'000'000'000,
    10'000'000'000'000,
    100'000'000'000'000,
    1'000'000'000'000'000,
    10'000'000'000'000'000,
    100'000'000'000'000'000,
    1'000'000'000'000'000'000,
    10'000'000'000'000'000'000u,
};

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsBlank(char c) { return IsLeadingBlank(c) || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Folds a letter to lower case; other characters give no letter.
char Folded(char c) { return static_cast<char>(c | 0x20); }

// What the decimal scan saw, for the value and for the suffix check.
struct DecimalScan {
  bool negative = false;
  bool any_digit = false;
  bool point = false;
  bool exponent_part = false;
  int significant = 0;               // significant digits, also those dropped
  int integer_significant = 0;       // significant digits before the point
  int fraction_digits = 0;           // digits after the point, zeros included
  int k = 0;                         // the point's place after the first one
  int exponent = 0;                  // X, saturated at +-32767
  std::uint64_t digits = 0;          // the first 19 significant digits
  std::uint64_t integer_value = 0;   // digits before the point, capped
  std::uint64_t fraction_value = 0;  // the first 4 digits after the point
};

// The "%" and "&" suffixes: a plain integer within min..max.
bool IsPlainIntegerWithin(const DecimalScan& scan, std::uint64_t max_positive,
                          std::uint64_t max_negative) {
  if (!scan.any_digit || scan.point || scan.exponent_part) return false;
  return scan.integer_value <= (scan.negative ? max_negative : max_positive);
}

// The "@" suffix: at most 15 significant digits before the point and 4 after
// it, no exponent part, and |value| * 10^4 within a signed 64-bit integer.
bool FitsScaledInteger(const DecimalScan& scan) {
  if (scan.significant == 0) return true;
  if (scan.exponent_part || scan.fraction_digits > 4 ||
      scan.integer_significant > 15) {
    return false;
  }
  const std::uint64_t scaled =
      scan.integer_value * kPowersOfTen[4] +
      scan.fraction_value * kPowersOfTen[4 - scan.fraction_digits];
  const std::uint64_t limit =
      (std::uint64_t{1} << 63) - (scan.negative ? 0 : 1);
  return scaled <= limit;
}

double DecimalValue(const DecimalScan& scan, CallSite site) {
  if (scan.significant == 0) return 0.0;
  if (IsPlainIntegerWithin(scan, kExactIntegerLimit, kExactIntegerLimit)) {
    // The scaling below errs by far less than half a unit of a double here,
    // so it would give the integer itself.
    const auto magnitude = static_cast<double>(scan.integer_value);
    return scan.negative ? -magnitude : magnitude;
  }
  const int counted = std::min(scan.significant, kKeptDigits);
  const std::uint64_t n = scan.digits * kPowersOfTen[kKeptDigits - counted];
  const int scale =
      std::clamp(scan.exponent + scan.k - kKeptDigits, kMinScale, kMaxScale);
  const Extended v = ScaleByPowerOfTen(Extended::FromUnsigned(n), scale, site);
  // Infinity after rounding means |v| reached 2^1024 - 2^970.
  const double magnitude = RoundToDouble(v);
  if (std::isinf(magnitude)) Raise(kOverflow, site);
  return scan.negative ? -magnitude : magnitude;
}

double ParseDecimal(const char* p, const char* end, CallSite site) {
  const char* const start = p;
  auto skip_blanks = [&] {
    while (p < end && IsBlank(*p)) ++p;
  };
  DecimalScan scan;
  skip_blanks();
  if (p < end && (*p == '+' || *p == '-')) scan.negative = *p++ == '-';
  for (;; ++p) {
    skip_blanks();
    if (p == end) break;
    const char c = *p;
    if (c == '.' && !scan.point) {
      scan.point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    const int digit = c - '0';
    scan.any_digit = true;
    if (scan.point) {
      if (++scan.fraction_digits <= 4) {
        scan.fraction_value = scan.fraction_value * 10 + digit;
      }
    } else if (scan.integer_value < kIntegerValueCap) {
      scan.integer_value = scan.integer_value * 10 + digit;
    }
    if (scan.significant == 0 && digit == 0) {
      if (scan.point) --scan.k;
      continue;
    }
    if (++scan.significant <= kKeptDigits) {
      scan.digits = scan.digits * 10 + digit;
    }
    if (!scan.point) {
      ++scan.k;
      ++scan.integer_significant;
    }
  }
  if (p < end && (Folded(*p) == 'e' || Folded(*p) == 'd')) {
    scan.exponent_part = true;
    ++p;
    skip_blanks();
    bool negative_exponent = false;
    if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    for (;; ++p) {
      skip_blanks();
      if (p == end || !IsDigit(*p)) break;
      scan.exponent =
          std::min(scan.exponent * 10 + (*p - '0'), kMaxExponentValue);
    }
    if (negative_exponent) scan.exponent = -scan.exponent;
  }

  const double value = DecimalValue(scan, site);

  if (p == end) return value;
  const bool scanned = p != start;
  switch (*p) {
    case '%':
      if (scanned && !IsPlainIntegerWithin(scan, 32767, 32768)) {
        Raise(kTypeMismatch, site);
      }
      break;
    case '&':
      if (scanned && !IsPlainIntegerWithin(scan, 2147483647, 2147483648)) {
        Raise(kTypeMismatch, site);
      }
      break;
    case '@':
      if (!FitsScaledInteger(scan)) Raise(kTypeMismatch, site);
      break;
    default:
      break;
  }
  return value;
}

// The value of c as a digit of base, or -1 when it is none.
int RadixDigit(char c, int base) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (Folded(c) >= 'a' && Folded(c) <= 'z') {
    value = Folded(c) - 'a' + 10;
  }
  return value < base ? value : -1;
}

// The radix form; p stands just after the "&".
double ParseRadix(const char* p, const char* end, CallSite site) {
  int base = 8;
  if (p < end && Folded(*p) == 'h') {
    base = 16;
    ++p;
  } else if (p < end && Folded(*p) == 'o') {
    ++p;
  }
  bool sign = false;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    sign = true;
    negative = *p++ == '-';
  }
  bool any_digit = false;
  std::uint64_t value = 0;
  for (; p < end; ++p) {
    const int digit = RadixDigit(*p, base);
    if (digit < 0) break;
    any_digit = true;
    value = value * base + digit;
    if (value > 0xFFFFFFFF) Raise(kOverflow, site);
  }
  if (sign && !any_digit) Raise(kOverflow, site);
  if (negative && value != 0) Raise(kOverflow, site);

  const bool wide_suffix = p < end && *p == '&';
  double result;
  if (value < 0x10000 && !wide_suffix) {
    result = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  } else {
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  if (p < end) {
    if (*p == '%' && value >= 0x10000) Raise(kTypeMismatch, site);
    if (*p == '&' && value >= 0x80000000) Raise(kTypeMismatch, site);
  }
  return result;
}

}  // namespace

// A character of code 0 continues no number and is no suffix, so the scan
// ends at it as at the end of the text without looking for it.
double ParseNumber(TextView text, CallSite site) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (text.size() >= kWindow) {
    while (p < end && IsLeadingBlank(*p)) ++p;
    end = p + std::min<std::size_t>(end - p, kWindow);
  }
  while (p < end && IsLeadingBlank(*p)) ++p;
  if (p < end && *p == '&') return ParseRadix(p + 1, end, site);
  return ParseDecimal(p, end, site);
}

}  // namespace kweld
