// Decimal digits of a double as the number formatting of the runtime prints them (internal).
#pragma once

#include <string>

namespace rtl
{

// value = 0.digits * 10^exponent; no trailing zeros; empty digits for zero.
struct TDecimal {
    enum Special { Finite, NaN, PosInf, NegInf };
    Special special = Finite;
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The value rounded to `significant` digits (correctly rounded from the binary value).
TDecimal toDecimal(double value, int significant);
// Keeps `keep` digits, rounding half away from zero on the digits (a negative count gives zero).
void roundDecimal(TDecimal &d, int keep);

} // namespace rtl
