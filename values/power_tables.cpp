/*
 * Looks up positive and negative powers of ten in two constant tables of the same shape. Both
 * accessors turn a group and a digit into a row and a column, so the sign of the exponent only
 * decides which table is read. Taking the octal digits of an exponent as the digits gives its
 * factors: 100 is 144 in octal, so 10^100 is 10^64 * 10^32 * 10^4. The results refer to constants
 * that live as long as the program.
 */
#include "values/power_tables.h"

namespace kweld {

namespace {

using Group = Extended[7];

// The significand carries its integer bit at the top, and the exponent is biased by 0x3FFF. For
// 10^1, 0xA000000000000000 / 2^63 is 1.25 and 0x4002 - 0x3FFF is 3, so the value is 1.25 * 2^3 =
// 10.
constexpr Extended Power(std::uint16_t biased_exponent,
                         std::uint64_t significand) {
  return Extended::FromFields(false, biased_exponent, significand);
}

// Entries up to 10^24 are exact; from 10^32 on the power of five no longer fits 64 bits and the
// last bit is rounded. The last row fills five of its seven places, so digits 6 and 7 have no
// power there.
constexpr Group kPowers[kPowerGroups] = {
    {
        Power(0x4002, 0xA000000000000000),  // 10^1
        Power(0x4005, 0xC800000000000000),  // 10^2
        Power(0x4008, 0xFA00000000000000),  // 10^3
        Power(0x400C, 0x9C40000000000000),  // 10^4
        Power(0x400F, 0xC350000000000000),  // 10^5
        Power(0x4012, 0xF424000000000000),  // 10^6
        Power(0x4016, 0x9896800000000000),  // 10^7
    },
    {
        Power(0x4019, 0xBEBC200000000000),  // 10^8
        Power(0x4034, 0x8E1BC9BF04000000),  // 10^16
        Power(0x404E, 0xD3C21BCECCEDA100),  // 10^24
        Power(0x4069, 0x9DC5ADA82B70B59E),  // 10^32
        Power(0x4083, 0xEB194F8E1AE525FD),  // 10^40
        Power(0x409E, 0xAF298D050E4395D7),  // 10^48
        Power(0x40B9, 0x82818F1281ED44A0),  // 10^56
    },
    {
        Power(0x40D3, 0xC2781F49FFCFA6D5),  // 10^64
        Power(0x41A8, 0x93BA47C980E98CE0),  // 10^128
        Power(0x427C, 0xE070F78D3927556B),  // 10^192
        Power(0x4351, 0xAA7EEBFB9DF9DE8E),  // 10^256
        Power(0x4426, 0x81842F29F2CCE376),  // 10^320
    },
};

// None of these is exact in binary. The digits of 10^-1 repeat C without end, and the part cut off
// is over half a unit, hence the final D; for 10^-2 it is under half, so the last digit stays A.
constexpr Group kReciprocalPowers[kPowerGroups] = {
    {
        Power(0x3FFB, 0xCCCCCCCCCCCCCCCD),  // 10^-1
        Power(0x3FF8, 0xA3D70A3D70A3D70A),  // 10^-2
        Power(0x3FF5, 0x83126E978D4FDF3B),  // 10^-3
        Power(0x3FF1, 0xD1B71758E219652C),  // 10^-4
        Power(0x3FEE, 0xA7C5AC471B478423),  // 10^-5
        Power(0x3FEB, 0x8637BD05AF6C69B6),  // 10^-6
        Power(0x3FE7, 0xD6BF94D5E57A42BC),  // 10^-7
    },
    {
        Power(0x3FE4, 0xABCC77118461CEFD),  // 10^-8
        Power(0x3FC9, 0xE69594BEC44DE15B),  // 10^-16
        Power(0x3FAF, 0x9ABE14CD44753B53),  // 10^-24
        Power(0x3F94, 0xCFB11EAD453994BA),  // 10^-32
        Power(0x3F7A, 0x8B61313BBABCE2C6),  // 10^-40
        Power(0x3F5F, 0xBB127C53B17EC159),  // 10^-48
        Power(0x3F44, 0xFB158592BE068D2F),  // 10^-56
    },
    {
        Power(0x3F2A, 0xA87FEA27A539E9A5),  // 10^-64
        Power(0x3E55, 0xDDD0467C64BCE4A1),  // 10^-128
        Power(0x3D81, 0x91FF83775423CC06),  // 10^-192
        Power(0x3CAC, 0xC0314325637A193A),  // 10^-256
        Power(0x3BD7, 0xFD00B897478238D1),  // 10^-320
    },
};

}  // namespace

const Extended& PowerOfTen(int group, int digit) {
  // Column 0 holds digit 1, so PowerOfTen(1, 2) reads kPowers[1][1], which is 10^16. A digit of 0
  // has no entry, and the indices are not checked here: the caller must skip zero digits.
  return kPowers[group][digit - 1];
}

const Extended& ReciprocalPowerOfTen(int group, int digit) {
  return kReciprocalPowers[group][digit - 1];
}

}  // namespace kweld
