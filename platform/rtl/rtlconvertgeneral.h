// The general conversions behind the fast paths of rtlconvert.cpp (internal). A fast path gives
// exactly the text of its general path; tests compare the two over tables of values.
#pragma once

#include <QString>

#include "rtlconvert.h"

namespace rtl
{

// FloatToStr through the decimal digits and the general formatter.
QString FloatToStrGeneral(double value);
// FormatDateTime by the pattern interpreter, for every pattern.
QString FormatDateTimeGeneral(const QString &format, TDateTime dateTime);

} // namespace rtl
