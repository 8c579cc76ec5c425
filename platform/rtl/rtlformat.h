// Delphi's Format over a list of arguments. Supports %s %d %u %x %f %e %g %n %m with index,
// width, precision and "-" ("%2:s", "%-10s", "%.2f", "%*d", "%%"). Never printf: a directive that
// does not fit its argument, or a missing argument, throws EConvertError naming the format,
// so a bad text from a language file gives a clear error and never undefined behaviour.
#pragma once

#include <QString>
#include <QVariant>
#include <initializer_list>

using TVarRec = QVariant;

QString Format(const QString &format, const QList<QVariant> &args);
inline QString Format(const QString &format, std::initializer_list<QVariant> args)
{
    return Format(format, QList<QVariant>(args));
}
