// Stored SQL editor page of the Lite add-in: one statement (type 118) with its name, its text in
// a SQL editor with the history of older texts to step through, Execute, Result (the result set
// shown below the editor in the pages of every viewer of data lists), the connection's tables and
// the chosen table's fields to insert at the caret, and completion of table names and the
// dialect's key words. The table SQL editor of the Professional add-in derives from it.
#pragma once

#include <QStringList>
#include <memory>

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class QSplitter;
class QTabWidget;
class TKelCompletionPopup;
class TKelDSQL;
class TKelListBox;
class TMavFields;
class TTbEdit;
class TTbSynMemoEdit;

// A dialect's key-word text as completion words: a line per carriage return (line feeds
// dropped), an empty one too, and a last line without a line end when it is not empty.
QStringList KelCompletionWords(const QString &aWords);
// aLine with aText inserted at 0-based column aColumn; a column beyond the end pads the line with
// blanks (at most 44).
QString KelInsertAtColumn(const QString &aLine, int aColumn, const QString &aText);

class TFrmSqlItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmSqlItem(QWidget *aOwner = nullptr);
    ~TFrmSqlItem() override;

    QWidget *pTop = nullptr;
    TTbEdit *eName = nullptr;
    TTbSynMemoEdit *eSQL = nullptr;
    QPushButton *Button1 = nullptr; // "Result"
    QPushButton *Button2 = nullptr; // "Execute"
    QPushButton *Button3 = nullptr; // "Previous"
    QPushButton *Button4 = nullptr; // "Next"
    QPushButton *Button5 = nullptr; // "Add TBL >>"
    QPushButton *Button6 = nullptr; // "Add FLD >>"
    TKelListBox *eTables = nullptr;
    TKelListBox *eFields = nullptr;
    QSplitter *Splitter = nullptr;
    QTabWidget *PCSQL = nullptr; // the result pages
    TKelCompletionPopup *scpDemo = nullptr;
    QAction *actOpenRS = nullptr;
    QAction *actExecute = nullptr;
    QAction *actPrevious = nullptr;
    QAction *actNext = nullptr;
    QAction *actAddTable = nullptr;
    QAction *actAddField = nullptr;

    void SetData(TKelObject *aObject) override;
    // The base's, then the result pages go.
    void MyCloseForm() override;
    // The base's answer, and every result page's (a data page with unsaved edits asks).
    bool HasClose() override;
    // OK: an edited text becomes a history entry (the scratch statement stays unchanged), then
    // the base's OK.
    void ClickOK() override;

    // Shows a data list in new result pages in place of the old ones (which are asked first, and
    // kept when one refuses); nullptr changes nothing. A list no page took is freed.
    virtual void SetDataList(std::unique_ptr<TKelListObject> aList);
    // The connection's table list (type 106), or nil.
    virtual TKelListObject *GetTableList();
    // The statement's variable "actsql".
    TMavField *GetactSQL();
    // The statement's "SQL" behaviour object.
    TKelDSQL *SQLCommon();
    // The editor's text into "actsql" (as leaving the editor does): a text that differs only by
    // the line ends or the line break the history adds is no change.
    void WriteSQL();

    virtual void actExecuteExecute();
    virtual void actOpenRSExecute();
    virtual void actPreviousExecute();
    virtual void actNextExecute();
    virtual void actAddTableExecute();
    virtual void actAddFieldExecute();
    // "Previous" is enabled while the active history number is above 0.
    virtual void SetlCount();
    virtual void SetDefCompletion();
    virtual void RefreshHelp();
    virtual void hndlChangeTables();

    // The data list shown last (owned by its page); nil when none.
    TKelListObject *DataList() const { return m_dataList; }

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void bindSQL();
    void insertText(const QString &aText);
    // The completion entries of the fields of the table of that name (none when no such table).
    void fieldEntries(const QString &aTable, QStringList &aInserts, QStringList &aItems);
    void freePages();
    std::unique_ptr<TMavFields> m_fields; // "tables" and "fields"
    TKelListObject *m_dataList = nullptr;
};

// "SQLItem": the viewer factory of type 118.
class TKelVSqlItem : public TKelView
{
public:
    TKelVSqlItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterSqlItemView(TKelHandle aHandle, const QString &aName);
