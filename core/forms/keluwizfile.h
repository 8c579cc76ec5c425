// A list page's section of a wizard file (".wiz", an ini file): the column names and types and
// every row's texts, read with counts no larger than what the section holds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TIniFile;

struct TKelWizardListSection {
    QStringList Names;
    QStringList Types;       // as the file writes them ("kft_string"); empty when not given
    QList<QStringList> Rows; // one text per column, line breaks decoded
};

// Reads section aSection ("Count", "Cols", "HEAD-j-NAME", "HEAD-j-TYPE", "<name>-i"). A count
// (or the rows times the columns) beyond the number of values in the section throws EInOutError
// naming the file; a count that is no number throws EConvertError; a negative count reads as 0,
// and so do the rows of a section without columns.
TKelWizardListSection KelReadWizardList(const TIniFile &aIni, const QString &aSection);
