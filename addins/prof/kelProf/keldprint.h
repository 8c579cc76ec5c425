// The print service of every list object ("Print"): fills an engine report with the list's rows
// by a report of the project "Reports" (by its bands, or by its script run once per row), and
// saves the rows as a CSV file or copies them to the clipboard.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>

#include "bqreport.h"
#include "kelproftypes.h"
#include "keludllreg.h"
#include "keluobject.h"

namespace kelscript
{
class ScriptEngine;
}
class TKelDReport;

constexpr quint16 kelPrintType = KelProfType::Print;

class TKelDPrint : public TKelCommon
{
public:
    explicit TKelDPrint(TKelObject *aData);
    ~TKelDPrint() override;

    // The report the print dialog hands over before each fill; not owned, forgotten when freed.
    QPointer<TBqUserRep> Report;

    // The string variable "reportname": the report chosen in the print dialog.
    void CreateVariables() override;
    QString GetCaption() override { return QString(); }

    // One item per report of "Reports" with the string field "name"; the caller owns the list.
    // Without "Reports": "cannot_exists_module", and the list stays empty.
    std::unique_ptr<TKelListObject> GetReportList();
    // The report of that name; nil, and "cannot_exists_module", when none.
    TKelItemObject *ReportByName(const QString &aName);
    // Applies the open edit of the current report, then makes the named one current and begins
    // its edit.
    void GetTemplate(const QString &aName);
    // The engine report emptied and loaded with the current report's template, "page" 1, and its
    // band "Header" output.
    void InitReport();
    // Fills the engine report by the report's script, run once per item of the list. Esc stops the
    // whole fill (said in an error): False then, and when there is nothing to fill or the script
    // does not compile.
    bool PrintScriptByName(const QString &aName);
    // Fills the engine report from the report's bands, with the values of the list's items.
    void PrintByName(const QString &aName);
    void Preview();
    // The declarations of the five report procedures, for each compiled report script.
    void hndlCompile(kelscript::ScriptEngine *aCompiler);
    void hndlExecute(kelscript::ScriptEngine *) {}

    // The CSV value of a text: quotes doubled; in quotes for string and memo fields and any text
    // holding ";".
    static QString ConvertToCSV(const QString &aText, TMavFieldType aType);
    // The selected items of the list (all when none is selected) to a CSV file: UTF-8, CR LF,
    // written whole or not at all. EInOutError naming the file when it cannot be written.
    void SaveCSV(const QString &aFileName);
    void CopyToClipBoard();
    // The current report item (nil when none or no longer in "Reports").
    TKelItemObject *CurrentReport() const;
    TKelDReport *CurrentReportBehaviour() const;

private:
    // The items an export takes: the selected ones, all when none is.
    std::vector<TKelItemObject *> exportRows() const;
    void setItemValues(TKelItemObject *aItem);
    // False, after saying so, when no engine report is set.
    bool checkReport();
    TKelItemObject *m_current = nullptr; // checked against "Reports" before every use
};

class TKelMPrint : public TKelMethod
{
public:
    TKelMPrint();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
    // Every list object, whatever its type.
    bool CanCreateTo(TKelObject *aObject) override;
};

// Lines of the CSV export of the rows (header from the first row).
QStringList KelCSVLines(const std::vector<TKelItemObject *> &aRows);
// Clipboard text of the rows: tab after every value, CR LF after every line.
QString KelClipboardText(const std::vector<TKelItemObject *> &aRows, const QString &aCaption);

void KelRegisterPrint(TKelHandle aHandle);
