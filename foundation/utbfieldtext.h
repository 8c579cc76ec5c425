// What the field units share: SQL literals and comparisons of field values.
#pragma once

#include <QString>

namespace MavText
{
int sign(double d);
int sign(qint64 d);
// Appends aText as an SQL string literal: in quotes, each quote doubled.
void appendQuoted(QString &aOut, const QString &aText);
QString quoted(const QString &aText);
} // namespace MavText
