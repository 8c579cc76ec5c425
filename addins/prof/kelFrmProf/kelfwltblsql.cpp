// Table SQL page.
#include "kelfwltblsql.h"

#include <QAction>
#include <QPushButton>
#include <QResizeEvent>

#include "kelcreatefrmprof.h"
#include "keldsql.h"
#include "keldtblsql.h"
#include "kelfwitblsql.h"
#include "kelfwlfield.h"
#include "kelfwlmastertables.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "keluservices.h"
#include "kelutbllist.h"

// Shows the SQL statements kept with a table and lets the user add, edit, delete, reorder and
// execute them. GetSQL finds the statement list below the table, and the methods that use it or
// its active statement do nothing when it is null. New and Edit go through a modal dialog, moves
// through TKelDTableSQLExec, and execution through the objects attached to the statement or the
// list. Changes end in a refresh, which redraws the rows and then sets the actions from the list's
// count and active position.
TFrmTblSqlExecList::TFrmTblSqlExecList(QWidget *aOwner) : TKelFItemListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTblSqlExecList"));
    setWindowTitle(QStringLiteral("View, Trigers, etc..."));
    const auto action = [this](const char *aName, const QString &aText) {
        // Actions becomes the parent and so owns the action; the page keeps plain pointers.
        auto *a = new QAction(aText, Actions);
        a->setObjectName(QLatin1String(aName));
        return a;
    };
    actExec = action("actExec", QStringLiteral("Execute"));
    actExecAll = action("actExecAll", QStringLiteral("Execute All"));
    actUp = action("actUp", QStringLiteral("Up"));
    actDown = action("actDown", QStringLiteral("Down"));
    bExec = KelActionButton(this, QStringLiteral("bExec"), actExec, false);
    bExecAll = KelActionButton(this, QStringLiteral("bExecAll"), actExecAll, false);
    bUp = KelActionButton(this, QStringLiteral("bUp"), actUp, false);
    bDown = KelActionButton(this, QStringLiteral("bDown"), actDown, false);

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(); });
    connect(actExecAll, &QAction::triggered, this, [this] { actExecAllExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this] { actEditExecute(); });
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdTblFieldsGetCellData(aCol, aRow, aHeader);
    };
    // Places the four added buttons for the first time, so it has to stay below their creation.
    // The base receives the null event too.
    resizeEvent(nullptr);
    TranslateForm();
}

TFrmTblSqlExecList::~TFrmTblSqlExecList()
{
    // The double-click connection and the cell callback both lead to this page; they are cut while
    // the grid still exists, before the base part is destroyed.
    disconnect(Grd, nullptr, this, nullptr);
    Grd->OnGetCellData = nullptr;
}

void TFrmTblSqlExecList::resizeEvent(QResizeEvent *aEvent)
{
    TKelFItemListViewer::resizeEvent(aEvent);
    // The four stand below the base's three buttons.
    int y = Button3->y() + 32;
    // Button3's position is read after the base's layout, so the column follows it. With Button3
    // at y = 72 the four stand at 104, 136, 168 and 200.
    for (QPushButton *button : {bExec, bExecAll, bUp, bDown}) {
        button->move(Button3->x(), y);
        y += 32;
    }
}

TKelListObject *TFrmTblSqlExecList::GetSQL()
{
    TKelItemObject *table = ItemData();
    // Searches down in two steps, first for the folder and then for the list inside it, so a list
    // of that type elsewhere below the table is not picked up. Either step may find nothing; the
    // result is then null.
    TKelObject *folder = table ? table->GetObjectByType(KelProfType::TableDirSQLCreateItem, owDown) : nullptr;
    return folder ? dynamic_cast<TKelListObject *>(
                        folder->GetObjectByType(KelProfType::SQLTblCreateList, owDown))
                  : nullptr;
}

TKelItemObject *TFrmTblSqlExecList::activeStatement()
{
    TKelListObject *list = GetSQL();
    return list ? list->GetActiveObject() : nullptr;
}

void TFrmTblSqlExecList::SetData(TKelObject *aObject)
{
    TKelFItemListViewer::SetData(aObject);
    // The only integer column: its cells are filled through TTbGrdIntHdr, the others through
    // TTbGrdStrHdr.
    AddHeader(QStringLiteral("sorkey"),
              KelTextOr(QStringLiteral("frmtblsqlexeclist.sort"), QStringLiteral("Sort")), kft_integer, 15,
              wsFixed);
    // Not read from a field named "when": the cell text is derived from the statement's "tblact".
    AddHeader(QStringLiteral("when"),
              KelTextOr(QStringLiteral("frmtblsqlexeclist.execute_in"), QStringLiteral("Execute In")),
              kft_string, 120, wsFixed);
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("frmtblsqlexeclist.name"), QStringLiteral("Name")), kft_string, 80,
              wsFixed);
    AddHeader(QStringLiteral("sqlval"),
              KelTextOr(QStringLiteral("frmtblsqlexeclist.sql"), QStringLiteral("SQL")), kft_string, 80,
              wsSpace);
    Refresh(nullptr);
}

void TFrmTblSqlExecList::Refresh(TKelItemObject *aItem)
{
    TKelFItemListViewer::Refresh(aItem);
    // The rows come before the buttons, whose state depends on the list's active position.
    RefreshRows(GetSQL(), aItem);
    RefreshBtn();
}

void TFrmTblSqlExecList::RefreshBtn()
{
    TKelListObject *list = GetSQL();
    // Without a list the actions keep the state they have.
    if (!list)
        return;
    const int count = list->Count();
    const int active = list->ActiveNum;
    actDelete->setEnabled(count > 0);
    actEdit->setEnabled(count > 0);
    actExec->setEnabled(count > 0);
    // ActiveNum counts from 0. With three statements, position 0 allows only Down, position 1
    // both, and position 2 only Up.
    actUp->setEnabled(count > 0 && active > 0);
    // The test for active >= 0 is needed: -1 would also be less than count - 1.
    actDown->setEnabled(count > 0 && active >= 0 && active < count - 1);
}

void TFrmTblSqlExecList::GrdTblFieldsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *list = GetSQL();
    if (!list || aRow <= 0 || aRow > list->Count())
        return;
    TKelItemObject *item = list->GetItem(aRow - 1);
    const QString &name = aHeader->FieldName();
    if (name == QStringLiteral("when")) {
        auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader);
        TMavField *action = item->GetFBN(QStringLiteral("tblact"));
        const int kind = action ? action->GetValue().toInt() : 0;
        const QStringList words = KelTableSQLWhenTexts();
        // The values 1 to 3 pick words[0] to words[2], so a "tblact" of 2 shows the second text.
        // KelTableSQLWhenTexts must therefore supply at least three entries, in the order of the
        // values.
        if (text && kind >= 1 && kind <= 3)
            text->Value = words[kind - 1];
        return;
    }
    TMavField *field = item->GetFBN(name);
    // The header's class decides how the value is written. A missing field gives an empty text or
    // 0, so the cell does not repeat what the header held for another row.
    if (auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader))
        text->Value = field ? field->GetString() : QString();
    else if (auto *number = dynamic_cast<TTbGrdIntHdr *>(aHeader))
        number->Value = field ? field->GetValue().toInt() : 0;
}

void TFrmTblSqlExecList::actNewExecute()
{
    TKelListObject *list = GetSQL();
    if (!list)
        return;
    // Follows the steps of KelListPageNew, but with a plain TKelItemObject, a preset field, and a
    // dialog type given apart from the item's own type. The flags are taken before the list is
    // touched.
    TKelChangedFlags before(list);
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *statement = list->AdoptItem(std::make_unique<TKelItemObject>(list));
    statement->TypeObject = KelLiteType::SQL;
    statement->New();
    // A new statement starts with the first of the three "Execute In" choices. The value is set
    // after New() and before BeginEdit, so it is in place when the dialog opens.
    if (TMavField *action = statement->GetFBN(QStringLiteral("tblact")))
        action->SetValue(QStringLiteral("1"));
    statement->Inserted = true;
    statement->BeginEdit();
    if (KelEditItemModal(this, 161, statement) == mrOk)
        before.Keep();
    Refresh(nullptr);
}

void TFrmTblSqlExecList::actEditExecute()
{
    TKelItemObject *statement = activeStatement();
    // A double-click on an empty grid also arrives here, with no active statement.
    if (!statement)
        return;
    TKelChangedFlags before(statement);
    statement->BeginEdit();
    // Keep is called only for an accepted dialog; the refresh follows in both cases.
    if (KelEditItemModal(this, 161, statement) == mrOk)
        before.Keep();
    Refresh(nullptr);
}

void TFrmTblSqlExecList::actDeleteExecute()
{
    KelListPageDelete(this, GetChild());
}

void TFrmTblSqlExecList::actExecExecute()
{
    TKelItemObject *statement = activeStatement();
    // The statement is run by the "SQL" object attached to it. With no active statement, or
    // without that object, nothing happens.
    if (auto *sql = statement ? dynamic_cast<TKelDSQL *>(statement->GetCBN(QStringLiteral("SQL"))) : nullptr)
        sql->Exec();
}

void TFrmTblSqlExecList::actExecAllExecute()
{
    TKelListObject *list = GetSQL();
    // The run over all statements is left to the object attached to the list; this page neither
    // loops over them nor needs an active one.
    if (auto *runner =
            list ? dynamic_cast<TKelDSQLTblCreateList *>(list->GetCBN(QStringLiteral("SQLTblCreateList")))
                 : nullptr)
        runner->ExecuteAll(0);
}

// This name hides QWidget::move inside the class: code here that wants to position the page itself
// has to write QWidget::move. The calls in resizeEvent are not affected, as they go to the
// buttons.
void TFrmTblSqlExecList::move(bool aUp)
{
    TKelListObject *list = GetSQL();
    TKelItemObject *statement = activeStatement();
    if (!list || !statement)
        return;
    if (aUp)
        TKelDTableSQLExec::ToUp(statement);
    else
        TKelDTableSQLExec::ToDown(statement);
    // The statement has a new position, so it is made active again before the refresh. The
    // selection then follows it, a repeated Up or Down keeps moving the same statement, and
    // RefreshBtn judges the ends of the list by the new place.
    list->SetActiveObject(statement);
    Refresh(nullptr);
}

void TFrmTblSqlExecList::actUpExecute()
{
    move(true);
}

void TFrmTblSqlExecList::actDownExecute()
{
    move(false);
}

// ---------------------------------------------------------------------------------------------

TKelVTblSqlExecList::TKelVTblSqlExecList()
{
    // The same type that TKelVMasterTableList takes, so a table is served by both pages.
    TypeObject = KelLiteType::Table;
}

TKelFViewer *TKelVTblSqlExecList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Until release() the unique_ptr deletes the page if SetData throws.
    auto page = std::make_unique<TFrmTblSqlExecList>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableSQLViews(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTblSqlExecList>(aHandle, aName);
    // The statement view comes from kelfwitblsql.h and is registered here together with the list
    // page.
    RegisterViewClass<TKelVTblSqlItem>(aHandle, aName);
}

KEL_FRMPROF_UNIT(700, KelRegisterTableSQLViews);
