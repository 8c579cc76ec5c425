// Text import wizard model: splits delimited text (a file or the clipboard) into rows and
// columns, ties columns to fields of the list's items, writes a script that copies one row into
// one object and runs it once per row, into the list itself or into a new data list.
#pragma once

#include <QString>
#include <memory>

#include "kellitetypes.h"
#include "keluwizard.h"

class TKelSourceScriptMaker;
class TMavFields;
class TStringList;
namespace kelscript
{
class ScriptEngine;
}

// Type number of a data list (its rows are shown in the data grid).
constexpr quint16 kelImportDataListType = KelLiteType::DataList;

// One assignment: a source column (or a fixed value) to a target field.
class TKelImportAssignItem : public TKelItemObject
{
public:
    using TKelItemObject::TKelItemObject;
    // "source", "target", "primary", "type" (0 column, 1 fixed value), "fixval".
    void New() override;
    QString GetCaption() override;
    void Load() override {}
    void Save() override {}
};

// The assignment rows of the "Assign" page.
class TKelImportAssignList : public TKelListObject
{
public:
    using TKelListObject::TKelListObject;
    void Load() override {}
    void Save() override {}

protected:
    std::unique_ptr<TKelItemObject> NewItem() override;
};

class TKelImportWizard : public TKelSimpleWizard
{
public:
    // aParent is the list the wizard was started on.
    explicit TKelImportWizard(TKelListObject *aParent);
    ~TKelImportWizard() override;

    std::unique_ptr<TMavFields> Columns; // one string field per source column: the row read last
    int Position = 1;                    // next character of the source text, from 1
    bool Eof = false;
    int RowsRead = 0; // rows with a cell read since GoToBegin
    std::unique_ptr<TKelSourceScriptMaker> Script;
    TKelItemObject *Source = nullptr; // the row being imported
    TKelItemObject *Target = nullptr;
    TKelListObject *DataList = nullptr; // the destination of the run that finished last
    QString SourceName; // where the text came from (a file's name): errors of reading it name it

    // The seven pages with their data, as the entry routine makes them.
    void CreatePages();
    TKelListObject *ParentList() const;
    // A field of a page's item data; nil when there is no such page or field.
    TMavField *PageField(const QString &aPage, const QString &aField) const;
    QString PageValue(const QString &aPage, const QString &aField) const;
    int PageInt(const QString &aPage, const QString &aField) const;
    void SetPageValue(const QString &aPage, const QString &aField, const QString &aValue);
    TKelListObject *AssignList() const;

    void GoToBegin();
    // Reads the next row into the columns; True when it stored at least one cell. A cell beyond
    // the last column throws Exception naming the row.
    bool ReadRow(bool aFirst = false);
    // Reads the first row when nothing is read yet; the number of columns.
    int Cols();
    void CreateAssign();
    // The target of the first key assignment; empty when none.
    QString GetPrimary();
    void GenerateScript(TStringList *aLines);
    void AssignGeneratedScript();
    // The script of the "Source" page (loaded, edited or generated) is the one that runs.
    void UsePageScript();
    // Reads the wizard file; EInOutError naming it when its text has a line longer than a row
    // may be (no memo could show it).
    void LoadWizard(const QString &aFileName) override;
    // Exception naming aSource when the text has a line longer than a row may be.
    static void CheckSourceText(const QString &aSource, const QString &aText);
    // The import run; failures are reported ("import_error"), rows imported before stay.
    void Execute();

    void hndlCompile(kelscript::ScriptEngine *aCompiler);
    void hndlExecute(kelscript::ScriptEngine *aEngine);

private:
    // How the text is read, from the pages: taken once for a whole run, else on every row.
    struct Reading {
        QString text;
        QString separators;
        QString qualifier;
        int datatype = 0;
        int firstHead = 0;
        QStringList cells; // the row read last: its room serves the next row
    };
    Reading reading() const;
    void run(int &aFailed);
    void checkHeader();
    // Each value of the row just imported that its field cannot read ("12.5" in a number field
    // under a "," locale), named by the source's row and column, into m_unconverted.
    void noteUnconverted(TKelItemObject *aRow, int aDataRow);
    QStringList m_unconverted;
    std::unique_ptr<TKelListObject> m_gridList; // a grid destination until the caller takes it
    std::unique_ptr<Reading> m_reading;         // while a run reads the text

public:
    // The grid destination of the last run, handed over to the caller (nil when none).
    std::unique_ptr<TKelListObject> TakeGridList() { return std::move(m_gridList); }
};

// A text as a script string: apostrophes doubled, control characters as #n outside the quotes.
QString KelScriptString(const QString &aText);
