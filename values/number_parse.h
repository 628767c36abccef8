// Reading a number from the start of a text.
#pragma once

#include "values/text.h"

namespace kweld {

// The number at the start of text as a double; any text is accepted, the
// number ends at the first character that cannot continue it, and a text
// without a number gives 0.
//
// Decimal form: optional sign, digits with at most one ".", optional exponent
// letter E or D with sign and digits; blanks, tabs, line feeds and carriage
// returns inside it are passed over. Only the first 19 significant digits
// count (no rounding of the rest). Radix form: "&H" hexadecimal, "&O" or "&"
// octal, read as a 16-bit or (before a further "&", or from 65536 up) 32-bit
// two's-complement integer. A text of 128 characters or more is read from
// its first character other than a blank, tab or line feed, 128 characters
// at most; a character of code 0 ends the text.
//
// Raises 6 for a decimal number of magnitude 2^1024 - 2^970 or more, and in
// the radix form for a sign without digits, more than 32 bits of digits or
// "-" before a nonzero value. Raises 13 when a type suffix "%", "&" or "@"
// directly after the number does not fit it.
double ParseNumber(TextView text, CallSite site = CallSite::Here());

}  // namespace kweld
