// Exact decimals kept as text, past the digits a double keeps (the 32 digits of a Paradox BCD
// value): rounded and written digit for digit.
#pragma once

#include <QChar>
#include <QString>

// `s` ("-12.5", "0,25", "1e3"; the point or the settings' separator) rounded half away from
// zero to `decimals` digits after the point and written with exactly that many and
// `separator`; empty when `s` is no number.
QString DecimalText(const QString &s, int decimals, QChar separator);
// `s` with a point for its separator when it is a plain decimal ("-123,45") of more significant
// digits than a double keeps; empty otherwise.
QString LongDecimalText(const QString &s);
