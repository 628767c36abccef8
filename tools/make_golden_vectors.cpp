// Writes values/golden_vectors.txt to standard output: operands and results
// of every extended operation, of ParseNumber and of the picture, for the
// golden vector test to check on every host. Each result that rests on the
// arithmetic comes from the hardware's own 80-bit format, so this builds on
// x86-64 only; the library must agree with the hardware on every case, or
// the tool names the case and fails. Integer logic only (the radix form,
// type suffixes, the grouping of digits) is taken from the library.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "tests/support/extended_operands.h"
#include "tests/support/golden_vector_text.h"
#include "values/country_separators.h"
#include "values/extended.h"
#include "values/number_parse.h"
#include "values/number_services.h"
#include "values/picture.h"
#include "values/power_tables.h"

#if !defined(__x86_64__) || LDBL_MANT_DIG != 64
#error "the golden vectors come from the x86-64 80-bit format"
#endif

namespace kweld {
namespace {

constexpr int kBias = Extended::kExponentBias;

// Builds the value byte by byte in the x86 layout: the significand in bytes 0 to 7, sign and
// biased exponent in bytes 8 and 9, the padding left zero. No arithmetic touches it, so nothing is
// rounded; 1 goes over as 8000000000000000 and 3FFF hex.
long double ToHardware(const Extended& x) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t significand = x.significand();
  const auto sign_exponent = static_cast<std::uint16_t>(
      (x.negative() ? 0x8000 : 0) | x.biased_exponent());
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

Extended FromHardware(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  return Extended::FromFields((sign_exponent & 0x8000) != 0,
                              sign_exponent & 0x7FFF, significand);
}

// Stops the run at the first mismatch with status 1; line already ends in the library's result.
// Lines emitted before it still reach standard output, because exit flushes the stream.
[[noreturn]] void Disagree(const std::string& line, const std::string& hw) {
  std::fprintf(stderr, "the library gives %s\nbut the hardware gives %s\n",
               line.c_str(), hw.c_str());
  std::exit(1);
}

void Emit(const std::string& line) { std::printf("%s\n", line.c_str()); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// x * 10^n the way ScaleByPowerOfTen forms it, on the hardware: the same
// table entries in the same order, each product rounded; nothing when a
// product overflows.
std::optional<long double> HardwareScale(long double x, int n) {
  const bool reciprocal = n < 0;
  int rest = std::abs(n);
  // Takes the magnitude of n in octal digits, lowest first: 83 is 123 octal, so x is multiplied by
  // 10^3, 10^16 and 10^64 in turn. A zero digit is skipped, and n = 0 returns x untouched.
  for (int group = 0; rest != 0; ++group, rest >>= 3) {
    const int digit = rest & 7;
    if (digit == 0) continue;
    volatile long double product =
        x * ToHardware(reciprocal ? ReciprocalPowerOfTen(group, digit)
                                  : PowerOfTen(group, digit));
    x = product;
    // Only overflow ends the scaling early; a product that underflows goes on as a subnormal or
    // zero.
    if (std::isinf(x)) return std::nullopt;
  }
  return x;
}

// The value a plain decimal text (sign, digits with at most one point,
// exponent letter with sign and digits; nothing else) stands for as
// ParseNumber forms it: its first 19 significant digits as an integer, scaled
// by the power of ten of the point and the exponent, then rounded to double.
// Nothing when it overflows.
std::optional<double> HardwareDecimal(std::string_view text) {
  // For 2.5 the mantissa becomes 25 with the point after 1 digit; padded to 19 digits it is 25 *
  // 10^17, and the scale 0 + 1 - 19 = -18 brings it back to 2.5.
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string mantissa;
  int before_point = -1;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      before_point = static_cast<int>(mantissa.size());
    } else {
      mantissa += text[i];
    }
  }
  if (before_point < 0) before_point = static_cast<int>(mantissa.size());
  int exponent = 0;
  if (i < text.size()) {
    ++i;  // the exponent letter
    const bool negative_exponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    for (; i < text.size(); ++i) {
      // Capping at every step keeps the int from overflowing however many digits follow: 9999 and
      // another 9 give 99999, held at 32767.
      exponent = std::min(exponent * 10 + (text[i] - '0'), 32767);
    }
    if (negative_exponent) exponent = -exponent;
  }
  const std::size_t leading_zeros = mantissa.find_first_not_of('0');
  // Digits that are all zero give +0 whatever the sign or exponent, so -0 and 000.000E99 both
  // expect a positive zero.
  if (leading_zeros == std::string::npos) return 0.0;
  std::string significant = mantissa.substr(leading_zeros);
  // Zeros dropped at the front move the point left: .0012 has its point at 0 and two leading
  // zeros, so point is -2, meaning 0.12 * 10^-2.
  const int point = before_point - static_cast<int>(leading_zeros);
  // Pads short digit strings and cuts long ones without rounding. Nineteen digits always fit in 64
  // bits, so strtoull cannot overflow and the conversion to long double is exact.
  significant.resize(19, '0');
  const std::uint64_t n = std::strtoull(significant.c_str(), nullptr, 10);
  // n lies between 10^18 and 10^19, so the bounds change no outcome: at 314 the value is at least
  // 10^332 and overflows a double, at -346 it is below 10^-327 and rounds to zero.
  const int scale = std::clamp(exponent + point - 19, -346, 314);
  const std::optional<long double> value =
      HardwareScale(static_cast<long double>(n), scale);
  if (!value) return std::nullopt;
  const double magnitude = static_cast<double>(*value);
  if (std::isinf(magnitude)) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

// The digits and exponent of ToDecimalDigits on the hardware: the decimal
// exponent estimated from the fields as the picture estimates it, the value
// scaled into 0.1 ... 1, half a unit of the 16th digit added, 16 digits.
std::string HardwareDecimalDigits(double x) {
  if (x == 0) return "0 0";
  const long double a = std::fabs(static_cast<long double>(x));
  const Extended fields = FromHardware(a);
  const std::int64_t e = fields.biased_exponent();
  const auto t = static_cast<std::int64_t>(fields.significand() >> 56);
  // Works in 65536ths. For 1.0, e is 16383 and t is 128, which gives 65519 and so the exponent 0;
  // the scaled value 1.0 then reaches almost_one below, and the result is digits 1 with exponent
  // 1.
  const std::int64_t numerator =
      19728 * e + 77 * (e / 256) + 154 * t - 323162868;
  // Integer division cuts towards zero, so a negative remainder takes one more off to get the
  // floor: a numerator of -1 gives -1, not 0.
  int exponent =
      static_cast<int>(numerator / 65536 - (numerator % 65536 < 0 ? 1 : 0));
  volatile long double s = *HardwareScale(a, -exponent);
  const long double almost_one = 1.0L - 922 * 0x1p-64L;
  // Adding the half unit to such a value would carry it to 1 and make the first digit 10, so it
  // moves down one decade first.
  if (s >= almost_one) {
    ++exponent;
    s = s * 0.1L;
  }
  s = s + 922 * 0x1p-64L;
  std::string digits;
  for (int i = 0; i < 16; ++i) {
    s = s * 10.0L;
    const long double whole = std::truncl(s);
    s = s - whole;
    digits += static_cast<char>('0' + static_cast<int>(whole));
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits + " " + std::to_string(exponent);
}

// The outcome of a call that may raise: its result, or "raises CODE".
template <typename Call>
std::string Outcome(Call call) {
  // Only RunError becomes text, so that a raised code can be compared like a result; anything else
  // thrown passes through.
  try {
    return call();
  } catch (const RunError& error) {
    return "raises " + std::to_string(error.code());
  }
}

// The cases, drawn in a fixed order: operands as the tests draw them
// (tests/support/extended_operands.h). Every draw is a statement of its own,
// so that the order of draws, and with it the file, is the same whatever
// the compiler.
class Generator {
 public:
  void Products(int count) {
    for (int i = 0; i < count; ++i) {
      const Extended a = operands_.AnyOperand();
      const Extended b = operands_.AnyOperand();
      volatile long double hardware = ToHardware(a) * ToHardware(b);
      Check("multiply " + Show(a) + " " + Show(b), Multiply(a, b), hardware);
    }
  }

  void Sums(int count) {
    for (int i = 0; i < count; ++i) {
      const Extended a = operands_.AnyOperand();
      const Extended b = operands_.AddendFor(a);
      volatile long double hardware = ToHardware(a) + ToHardware(b);
      Check("add " + Show(a) + " " + Show(b), Add(a, b), hardware);
    }
  }

  void Digits(int count) {
    constexpr int kCount = 24;
    for (int i = 0; i < count; ++i) {
      const Extended f = operands_.Fraction();
      char digits[kCount];
      // The buffer gets no terminating zero, so each string made from it below is given its
      // length.
      GenerateDigits(f, kCount, digits);
      volatile long double x = ToHardware(f);
      std::string hardware;
      for (int d = 0; d < kCount; ++d) {
        x = x * 10.0L;
        const long double whole = std::truncl(x);
        x = x - whole;
        hardware += static_cast<char>('0' + static_cast<int>(whole));
      }
      const std::string line =
          "digits " + Show(f) + " " + std::string(digits, kCount);
      if (hardware != std::string(digits, kCount)) Disagree(line, hardware);
      Emit(line);
    }
  }

  void Roundings(int count) {
    for (int i = 0; i < count; ++i) {
      const Extended a = random_() % 2 ? operands_.Operand(kBias, 1100)
                                       : operands_.Operand(kBias - 1050, 40);
      volatile long double value = ToHardware(a);
      // The hardware side is the plain narrowing conversion, which under the default rounding mode
      // goes to nearest with ties to even, as RoundToDouble does.
      CheckBits("to_double " + Show(a), Bits(RoundToDouble(a)),
                Bits(static_cast<double>(value)));
      const Extended b = random_() % 2 ? operands_.Operand(kBias, 160)
                                       : operands_.Operand(kBias - 140, 20);
      value = ToHardware(b);
      CheckBits("to_float " + Show(b), Bits(RoundToFloat(b)),
                Bits(static_cast<float>(value)));
    }
  }

  void Comparisons(int count) {
    for (int i = 0; i < count; ++i) {
      const Extended a = operands_.AnyOperand();
      Extended b = operands_.AnyOperand();
      // Two independent draws would leave equal and neighbouring values to chance, so about half
      // the cases force them: the same magnitude with equal or opposite sign, or a significand
      // that differs at most in its last bit.
      switch (random_() % 4) {
        case 0:
          b = random_() % 2 ? a : a.Negated();
          break;
        case 1:
          b = Extended::FromFields(a.negative(), a.biased_exponent(),
                                   a.significand() ^ (random_() % 2));
          break;
        default:
          break;
      }
      const long double x = ToHardware(a);
      const long double y = ToHardware(b);
      const char* hardware = x < y ? "<" : (x > y ? ">" : "=");
      const Order order = Compare(a, b);
      const char* library =
          order == Order::kLess ? "<" : (order == Order::kGreater ? ">" : "=");
      CheckBits("compare " + Show(a) + " " + Show(b), library, hardware);
    }
  }

  void Widenings(int count) {
    for (int i = 0; i < count; ++i) {
      double x;
      do {
        // A shift of 12 clears the sign and exponent fields and leaves 52 fraction bits, so about
        // half the draws are subnormal or zero; a shift of 0 leaves every pattern possible. NaNs
        // are drawn again because FromDouble must not get one, while infinities go through.
        const int shift = random_() % 2 ? 0 : 12;
        x = std::bit_cast<double>(random_() >> shift);
      } while (std::isnan(x));
      Check("from_double " + Bits(x), Extended::FromDouble(x),
            static_cast<long double>(x));
      float y;
      do {
        // The same split for 32-bit patterns: a shift of 41 leaves the 23 fraction bits alone,
        // which gives a subnormal float or zero.
        const int shift = random_() % 2 ? 32 : 41;
        y = std::bit_cast<float>(
            static_cast<std::uint32_t>(random_() >> shift));
      } while (std::isnan(y));
      Check("from_float " + Bits(y), Extended::FromFloat(y),
            static_cast<long double>(y));
      // Spreads n over all lengths: a shift of 60 leaves at most 4 bits. Every 64-bit integer
      // converts to long double exactly, so no rounding is involved.
      const int shift = static_cast<int>(random_() % 64);
      const std::uint64_t n = random_() >> shift;
      char shown[24];
      std::snprintf(shown, sizeof shown, "%016" PRIX64, n);
      Check(std::string("from_unsigned ") + shown, Extended::FromUnsigned(n),
            static_cast<long double>(n));
    }
  }

  void Scalings(int count) {
    for (int i = 0; i < count; ++i) {
      const Extended x = operands_.Operand(kBias, 64);
      const int n = static_cast<int>(random_() % 767) - 383;
      const std::string line = "scale " + Show(x) + " " + std::to_string(n);
      const std::string library =
          Outcome([&] { return Show(ScaleByPowerOfTen(x, n)); });
      const std::optional<long double> hardware =
          HardwareScale(ToHardware(x), n);
      CheckBits(line, library,
                hardware ? Show(FromHardware(*hardware)) : "raises 6");
    }
    // The first exponents outside the drawn range of -383 to 383 go out with the library's outcome
    // alone, without a hardware comparison.
    for (const int n : {-384, 384}) {
      Emit("scale " + Show(Extended::FromUnsigned(1)) + " " +
           std::to_string(n) + " " + Outcome([&] {
             return Show(ScaleByPowerOfTen(Extended::FromUnsigned(1), n));
           }));
    }
  }

  void Parses(int count) {
    // Fixed texts at the borders of rounding and range: 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and 18446744073709551615 has 20 digits, one more than are kept. Each
    // must be plain, since HardwareDecimal takes no blanks, suffixes or radix prefixes.
    static const char* const kPlain[] = {
        "0",
        "-0",
        "000.000E99",
        "1",
        "9007199254740992",
        "9007199254740993",
        "9007199254740995",
        "18446744073709551615",
        "123456789012345678901234567890",
        "0.1",
        "0.3",
        "2.5",
        ".000000000000000000001234567890123456789",
        "1.7976931348623157E308",
        "1.7976931348623158E308",
        "1.7976931348623159E308",
        "1.8E308",
        "2.2250738585072011E-308",
        "2.2250738585072014E-308",
        "4.9406564584124654E-324",
        "2.4703282292062328E-324",
        "2.4703282292062327E-324",
        "1E-400",
        "1E400",
        "1D99999",
        "1D-99999",
        "-1.5e+3",
    };
    for (const char* text : kPlain) Decimal(text, text);
    for (int i = 0; i < count; ++i) {
      const std::string plain = PlainDecimal();
      Decimal(plain, Decorated(plain));
    }
    static const char* const kRadix[] = {
        "&H0",
        "&HFFFF",
        "&H7FFF",
        "&H8000",
        "&HFFFF&",
        "&H10000",
        "&HFFFFFFFF",
        "&H1FFFFFFFF",
        "&H-1",
        "&H-0",
        "&H+",
        "&O177777",
        "&777",
        "&O8",
        "&hAbC%",
        "&H8000%",
        "&H10000%",
        "&H7FFFFFFF&",
        "&H80000000&",
        "32767%",
        "32768%",
        "-32768%",
        "-32769%",
        "2147483647&",
        "2147483648&",
        "-2147483648&",
        "1.5%",
        "1E3&",
        "12.5@",
        "12.34567@",
        "922337203685477.5807@",
        "922337203685477.5808@",
        "-922337203685477.5808@",
        "1234567890123456@",
        "1E2@",
    };
    for (const char* text : kRadix) {
      Emit("parse " + Quoted(text) + " " +
           Outcome([&] { return Bits(ParseNumber(text)); }));
    }
  }

  void Pictures(int count) {
    for (int i = 0; i < count; ++i) Picture(PictureValue());
    for (const double x :
         {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0x1p53, 0x1p53 + 2, 1e16, 1e16 + 2,
          9999999999999999.0, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, DBL_MIN,
          0.49999999999999994, 4503599627370495.5, 123456789.5}) {
      Picture(x);
    }
  }

 private:
  // Compares the fields as text rather than the values, so a zero of the wrong sign or one
  // differing bit is a mismatch.
  void Check(const std::string& operation, const Extended& library,
             long double hardware) {
    CheckBits(operation, Show(library), Show(FromHardware(hardware)));
  }

  void CheckBits(const std::string& operation, const std::string& library,
                 const std::string& hardware) {
    const std::string line = operation + " " + library;
    if (library != hardware) Disagree(line, hardware);
    Emit(line);
  }

  // The hardware reads plain and the library reads text, so whatever Decorated added must leave
  // the value unchanged. The two are the same string for the fixed cases.
  void Decimal(const std::string& plain, const std::string& text) {
    const std::string line = "parse " + Quoted(text) + " " +
                             Outcome([&] { return Bits(ParseNumber(text)); });
    const std::optional<double> value = HardwareDecimal(plain);
    const std::string hardware = value ? Bits(*value) : "raises 6";
    // Code 13 raised for the text goes out unchecked, since HardwareDecimal yields only a value or
    // an overflow.
    const bool type_mismatch = line.ends_with(" raises 13");
    // The blank in front makes the match cover the whole last field and not just its tail.
    if (!type_mismatch && !line.ends_with(" " + hardware)) {
      Disagree(line, hardware);
    }
    Emit(line);
  }

  // Sign, digits with a point anywhere in or around them, and an exponent
  // part now and then.
  std::string PlainDecimal() {
    static const char* const kSigns[] = {"", "", "+", "-"};
    std::string text = kSigns[random_() % 4];
    const int longest = random_() % 4 ? 12 : 26;
    const int length = 1 + static_cast<int>(random_() % longest);
    std::string digits(1, static_cast<char>('1' + random_() % 9));
    for (int i = 1; i < length; ++i) {
      digits += static_cast<char>('0' + random_() % 10);
    }
    // Puts the point anywhere from 4 places left of the digits to 3 places behind them. With
    // digits 123, whole = 5 gives 12300, 1 gives 1.23 and -2 gives .00123 or 0.00123.
    const int whole = static_cast<int>(random_() % (length + 8)) - 4;
    if (whole >= length) {
      text += digits + std::string(whole - length, '0');
      if (random_() % 3 == 0) text += '.';
    } else if (whole > 0) {
      text += digits.substr(0, whole) + "." + digits.substr(whole);
    } else {
      text += (random_() % 2 ? "0." : ".") + std::string(-whole, '0') + digits;
    }
    if (random_() % 2) {
      static const char kLetters[] = "EeDd";
      text += kLetters[random_() % 4];
      text += kSigns[random_() % 4];
      // One exponent in eight is drawn from up to 99999, past the cap of 32767; the others stay
      // below 360, enough to cross both ends of the double range.
      const std::uint64_t exponent =
          random_() % 8 == 0 ? random_() % 100000 : random_() % 360;
      text += std::to_string(exponent);
    }
    return text;
  }

  // plain with what ParseNumber passes over or stops at around it: blanks
  // before it and inside its digits, a suffix or other text after it.
  std::string Decorated(const std::string& plain) {
    static const char* const kBlanks[] = {" ", "\t", "\n", "\r", "  "};
    std::string text = plain;
    if (random_() % 6 == 0) {
      const std::size_t end = text.find_first_of("EeDd");
      const std::size_t digits = end == std::string::npos ? text.size() : end;
      const std::size_t at = random_() % (digits + 1);
      text.insert(at, kBlanks[random_() % 5]);
    }
    if (random_() % 8 == 0) {
      const std::string leading = random_() % 4 ? " \t" : std::string(130, ' ');
      text = leading + text;
    }
    if (random_() % 5 == 0) {
      // The expected value still comes from plain, so a lone E or a ,5 put here must not change
      // the value ParseNumber returns.
      static const char* const kAfter[] = {"%",  "&",  "@", "!",    "#",
                                           ",5", " x", "$", "\x01", "E"};
      text += kAfter[random_() % 10];
    }
    return text;
  }

  void Picture(double x) {
    const DecimalForm form = ToDecimalDigits(x);
    const std::string library =
        std::string(form.Digits()) + " " + std::to_string(form.exponent);
    const std::string hardware = HardwareDecimalDigits(x);
    const std::string line =
        "picture " + Bits(x) + " " + library + " " + Outcome([&] {
          return Quoted(
              FormatPicture(x, "#,###,###", CountrySeparators{}).view());
        });
    // Only digits and exponent are compared; the picture text after them is the library's.
    if (library != hardware) Disagree(line, hardware);
    Emit(line);
  }

  // Whole numbers, halves and their neighbours, and values of every size.
  double PictureValue() {
    // 53 random bits convert to double exactly; scaled by 2^(k - 53) with k from 0 to 63 they give
    // a value below 2^k.
    const auto digits = static_cast<double>(random_() >> 11);
    const double whole =
        std::ldexp(digits, static_cast<int>(random_() % 64) - 53);
    switch (random_() % 6) {
      case 0:
        return std::trunc(whole) * (random_() % 2 ? 1 : -1);
      case 1:
        return std::trunc(whole) + 0.5;
      case 2:
        return std::nextafter(std::trunc(whole) + 0.5,
                              random_() % 2 ? HUGE_VAL : -HUGE_VAL);
      case 3:
        return whole;
      default: {
        double x;
        do {
          // The shift clears the sign bit, and a draw of its own picks the sign after the loop;
          // infinities and NaNs are drawn again.
          x = std::bit_cast<double>(random_() >> 1);
        } while (!std::isfinite(x));
        return random_() % 2 ? x : -x;
      }
    }
  }

  // The fixed seed and mt19937_64, whose output the C++ standard fixes, give the same raw draws on
  // each run. random_ must stay declared before operands_, which is initialised from it.
  std::mt19937_64 random_{0x474F4C44454E};
  test::ExtendedOperands<std::mt19937_64> operands_{random_};
};

constexpr char kHeader[] =
    R"(# Golden vectors: operands and results of the extended arithmetic, of
# ParseNumber and of the #,###,### picture, which every host must reproduce
# bit for bit. The results were computed by the x86-64 hardware's 80-bit
# format and matched by the library there; radix forms, type suffixes and
# digit grouping (integer logic only) are the library's. Written by
#   cmake -S . -B build && cmake --build build --target make_golden_vectors
#   build/make_golden_vectors > values/golden_vectors.txt
#
# An extended number is sign, biased exponent and significand in hex
# (+3FFF:8000000000000000 is 1); a double or float is its bits in hex; a
# text is in double quotes with \xHH for a quote, a backslash and any byte
# outside 20h to 7Eh. A call that raises gives "raises CODE".
#
#   multiply A B PRODUCT         add A B SUM
#   digits F DIGITS              the first 24 digits of 1/16 <= F < 1
#   to_double X BITS             to_float X BITS
#   from_double BITS X           from_float BITS X
#   from_unsigned N X            N in hex
#   compare A B ORDER            ORDER is <, = or >
#   scale X N RESULT             ScaleByPowerOfTen
#   parse TEXT BITS              ParseNumber
#   picture BITS DIGITS EXPONENT TEXT
#                                ToDecimalDigits, then FormatPicture with
#                                the separator ","
)";

}  // namespace
}  // namespace kweld

int main() {
  using kweld::Generator;
  std::fputs(kweld::kHeader, stdout);
  Generator generator;
  // The groups draw from shared generator state, so changing a count or the order here can change
  // the cases of the groups after it.
  generator.Products(400);
  generator.Sums(400);
  generator.Digits(200);
  generator.Roundings(250);
  generator.Comparisons(200);
  generator.Widenings(100);
  generator.Scalings(300);
  generator.Parses(700);
  generator.Pictures(500);
  return 0;
}
