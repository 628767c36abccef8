// The power-of-ten tables of ScaleByPowerOfTen. Group g, digit d stands for
// 10^(d * 8^g) (10^1..10^7, 10^8..10^56, 10^64..10^320), each the exact power
// rounded to extended precision, nearest with ties to even.
#pragma once

#include "values/extended.h"

namespace kweld {

inline constexpr int kPowerGroups = 3;
// Digits 1 to this count exist in each group; |n| <= 383 needs no more.
inline constexpr int kPowerGroupDigits[kPowerGroups] = {7, 7, 5};

// 10^(digit * 8^group) and 10^-(digit * 8^group); 0 <= group < 3 and
// 1 <= digit <= kPowerGroupDigits[group].
const Extended& PowerOfTen(int group, int digit);
const Extended& ReciprocalPowerOfTen(int group, int digit);

}  // namespace kweld
