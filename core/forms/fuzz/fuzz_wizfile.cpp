// Fuzz target of wizard files (".wiz"): every section read as a list page reads it. The counts
// read stay within what the section holds, and a list written back as a page writes it reads
// back the same, cell for cell.
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "codes.h"
#include "fuzzsupport.h"
#include "inifile.h"
#include "keluwizfile.h"
#include "rtl.h"

namespace
{

// The section as a list page writes it.
void writeList(TIniFile &aIni, const QString &aSection, const TKelWizardListSection &aList)
{
    aIni.WriteInteger(aSection, QStringLiteral("Count"), int(aList.Rows.size()));
    aIni.WriteInteger(aSection, QStringLiteral("Cols"), int(aList.Names.size()));
    for (int j = 0; j < aList.Names.size(); ++j) {
        aIni.WriteString(aSection, Format(QStringLiteral("HEAD-%d-NAME"), {j}), aList.Names.at(j));
        aIni.WriteString(aSection, Format(QStringLiteral("HEAD-%d-TYPE"), {j}), aList.Types.at(j));
    }
    for (int i = 0; i < aList.Rows.size(); ++i)
        for (int j = 0; j < aList.Names.size(); ++j)
            aIni.WriteString(aSection, Format(QStringLiteral("%s-%d"), {aList.Names.at(j), i}),
                             MemoToLine(aList.Rows.at(i).at(j)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    // A private ini of a path that is not there: read from the input's lines, no file written.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TIniFile ini(QStringLiteral("/nonexistent/fuzz.wiz"), TIniSharing::Private);
    ini.SetStrings(text.split(u'\n'));
    for (const QString &section : ini.ReadSections()) {
        TKelWizardListSection list;
        try {
            list = KelReadWizardList(ini, section);
        } catch (const Exception &) {
            continue; // a count that is no number or asks for more than the file holds
        }
        const qsizetype held = ini.ReadSection(section).size();
        fuzzCheck(list.Names.size() <= held && list.Rows.size() <= held);
        fuzzCheck(list.Names.size() * list.Rows.size() <= held);
        for (const QStringList &row : list.Rows)
            fuzzCheck(row.size() == list.Names.size());

        // Names an ini cannot hold as keys (or that the rows' keys would run into) are not
        // written back.
        bool plain = true;
        for (const QString &name : list.Names)
            plain = plain && !name.isEmpty() && name == name.trimmed() && !name.contains(u'=') &&
                    !name.contains(u'[') && !name.contains(u'-') && !name.contains(u'\r') &&
                    !name.contains(u';') && name.compare(QStringLiteral("Count"), Qt::CaseInsensitive) &&
                    name.compare(QStringLiteral("Cols"), Qt::CaseInsensitive) && !name.startsWith(u'#');
        for (const QString &type : list.Types)
            plain = plain && type == type.trimmed() && !type.contains(u'\r');
        QSet<QString> folded; // keys are compared without case
        for (const QString &name : list.Names)
            folded.insert(name.toCaseFolded());
        if (!plain || folded.size() != list.Names.size())
            continue;
        TIniFile back(QStringLiteral("/nonexistent/back.wiz"), TIniSharing::Private);
        writeList(back, section.trimmed(), list);
        const TKelWizardListSection again = KelReadWizardList(back, section.trimmed());
        fuzzCheck(again.Names == list.Names && again.Types == list.Types &&
                  again.Rows.size() == list.Rows.size());
        // Every cell as it was, white space at its ends included ("  x" stays "  x").
        fuzzCheck(again.Rows == list.Rows);
    }
    return 0;
}
