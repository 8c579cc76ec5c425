// A list page's section of a wizard file.
#include "keluwizfile.h"

#include "codes.h"
#include "inifile.h"
#include "rtl.h"

TKelWizardListSection KelReadWizardList(const TIniFile &aIni, const QString &aSection)
{
    TKelWizardListSection result;
    const int cols = std::max(0, aIni.ReadInteger(aSection, QStringLiteral("Cols"), 0));
    // Rows without a column hold nothing to read.
    const int count = cols == 0 ? 0 : std::max(0, aIni.ReadInteger(aSection, QStringLiteral("Count"), 0));
    // Every column and every cell has its value in the section: a larger count is no list this
    // file holds, and reading it would take time and memory without end.
    const qint64 held = aIni.ReadSection(aSection).size();
    if (count > held || cols > held || qint64(count) * cols > held)
        throw EInOutError(Format(QStringLiteral("%s: section [%s] counts %d rows of %d columns, more "
                                                "than its %d values"),
                                 {aIni.FileName(), aSection, count, cols, held}));
    for (int j = 0; j < cols; ++j) {
        result.Names << aIni.ReadString(aSection, Format(QStringLiteral("HEAD-%d-NAME"), {j}), QString());
        result.Types << aIni.ReadString(aSection, Format(QStringLiteral("HEAD-%d-TYPE"), {j}), QString());
    }
    result.Rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList row;
        row.reserve(cols);
        for (const QString &name : std::as_const(result.Names))
            row << LineToMemo(
                aIni.ReadString(aSection, Format(QStringLiteral("%s-%d"), {name, i}), QString()));
        result.Rows << row;
    }
    return result;
}
