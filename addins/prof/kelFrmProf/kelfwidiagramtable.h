// The drawing page of a diagram (type 151): tables of the connection placed as small floating
// windows on a scroll box. Nothing of the drawing is stored.
#pragma once

#include "floatingwindow.h"
#include "kelfview.h"
#include "kelproftypes.h"
#include "keludllreg.h"
#include "utbfields.h"

class QAction;
class QScrollArea;
class TKelDTable;
class TKelItemObject;
class TKelListObject;
class TTbEventGrid;
class TTbGrdHdrList;

// One table on the drawing: its name as caption, a grid of one "Column" column (not filled).
class TKelFloatingDiagram : public TFloatingWindow
{
    Q_OBJECT
public:
    explicit TKelFloatingDiagram(QWidget *aOwner);
    ~TKelFloatingDiagram() override;

    QWidget *Panel = nullptr;
    TTbEventGrid *Grid = nullptr;

    void SetTableData(TKelItemObject *aTable);
    TKelItemObject *TableData() const { return m_table.get(); }
    TKelDTable *GetTable() const;
    QString GetTableName() const;
    void DrawPlace() {}
    // The owner grows to the window's right and bottom edges when they lie beyond it.
    void ResizePlace();
    void hndlResize(QObject *Sender);

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    TTbGrdHdrList *m_header = nullptr;
    TWatchedPtr<TKelItemObject> m_table;
};

class TFrmDiagramTable : public TKelFViewer
{
    Q_OBJECT
public:
    explicit TFrmDiagramTable(QWidget *aOwner = nullptr);

    QScrollArea *ePlace = nullptr;  // the drawing; its widget holds the table windows
    QAction *actAddTable = nullptr; // "Add Table Diagram" (popup of the drawing)

    // The picker of the connection's tables; OK places the picked table.
    void addTable();
    void addTableOK();
    // The table list of the connection above the shown object; nil when there is none.
    TKelListObject *GetTableList() const;
    // The table windows placed so far.
    QList<TKelFloatingDiagram *> Tables() const;
};

class TKelVDiagramTableItem : public TKelView
{
public:
    TKelVDiagramTableItem() { TypeObject = KelProfType::Diagram; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
