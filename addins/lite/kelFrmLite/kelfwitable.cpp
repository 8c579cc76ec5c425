// Table page of the Lite add-in.
#include "kelfwitable.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include "kelcreatefrmlite.h"
#include "keldtable.h"
#include "kelfview.h"
#include "kelfwltable.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "tbedit.h"

namespace
{

// Finds the "Table" behaviour through which both the create and the drop command reach the
// database. The result is null for a null item, for an item without that behaviour and for a
// behaviour of another class. Both commands test for null first and then return without any
// message, so past that test they may use the item itself without checking it again.
TKelDTable *tableBehaviour(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDTable *>(aItem->GetCBN(QStringLiteral("Table"))) : nullptr;
}

} // namespace

QLabel *KelEditLabel(QWidget *aParent, const QString &aName, const QString &aText, QWidget *aBuddy)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(aName);
    // The buddy is what makes the mnemonic work: QLabel gives the "&" its shortcut meaning only
    // when a buddy is set. With "&Owner :" and eOwner as buddy, Alt+O moves the focus to the owner
    // edit.
    label->setBuddy(aBuddy);
    return label;
}

// ---------------------------------------------------------------------------------------------
// TFrmTableItem

TFrmTableItem::TFrmTableItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTableItem"));
    setWindowTitle(QStringLiteral("Table"));

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eOwner = new TTbEdit(pClient);
    eOwner->setObjectName(QStringLiteral("eOwner"));
    ePrefix = new TTBCheckBox(pClient);
    ePrefix->setObjectName(QStringLiteral("ePrefix"));
    eBackup = new TTBCheckBox(pClient);
    eBackup->setObjectName(QStringLiteral("eBackup"));
    eDesc = new TTbSynMemoEdit(pClient);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    auto *lDesc = new QLabel(QStringLiteral("Description"), pClient);
    lDesc->setObjectName(QStringLiteral("lDesc"));
    lDesc->setFrameStyle(QFrame::Panel | QFrame::Raised);
    actCreateTable =
        new QAction(KelTextOr(QStringLiteral("Action.CreateTable"), QStringLiteral("Create table")), this);
    actCreateTable->setObjectName(QStringLiteral("actCreateTable"));
    connect(actCreateTable, &QAction::triggered, this, &TFrmTableItem::actCreateTableExecute);
    actDropTable =
        new QAction(KelTextOr(QStringLiteral("Action.DropTable"), QStringLiteral("Drop table")), this);
    actDropTable->setObjectName(QStringLiteral("actDropTable"));
    connect(actDropTable, &QAction::triggered, this, &TFrmTableItem::actDropTableExecute);
    // The buttons are built from the actions, so both actions have to exist before this point.
    bCreateTable = KelActionButton(pClient, QStringLiteral("bCreateTable"), actCreateTable, false);
    bDropTable = KelActionButton(pClient, QStringLiteral("bDropTable"), actDropTable, false);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(bCreateTable);
    buttons->addWidget(bDropTable);
    buttons->addStretch(1);

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lName"), QStringLiteral("Table &Name :"), eName), 0,
                    0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lOwner"), QStringLiteral("&Owner :"), eOwner), 1,
                    0);
    grid->addWidget(eOwner, 1, 1);
    grid->addWidget(
        KelEditLabel(pClient, QStringLiteral("lPrefix"), QStringLiteral("Use &Prefix :"), ePrefix), 2, 0);
    grid->addWidget(ePrefix, 2, 1);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lBackup"), QStringLiteral("For &Backup:"), eBackup),
                    3, 0);
    grid->addWidget(eBackup, 3, 1);
    // The button row has no parent until it is added here; from then on the grid owns the layout,
    // while the buttons stay children of pClient.
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->addWidget(lDesc, 5, 0, 1, 2);
    grid->addWidget(eDesc, 6, 0, 1, 2);
    // Row 6 is the only row with a stretch, so extra height goes to the description editor while
    // the rows above keep their natural height.
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);

    // Lays out pClient once without waiting for a real resize event. The null event makes the
    // handler skip the base class, which expects a real one.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmTableItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Panel1 keeps its strip at the bottom. The clamp matters when the form is lower than the
    // panel: a height of 30 with a panel of 40 gives 0 rather than -10.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmTableItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    // Without an item this yields null, and SetField still runs for all five edits instead of
    // being skipped. The item is read after the base call above, which has to receive aObject
    // first.
    const auto field = [item](const char *aName) {
        return item ? item->GetFBN(QLatin1String(aName)) : nullptr;
    };
    eName->SetField(field("name"));
    eOwner->SetField(field("owner"));
    ePrefix->SetField(field("prefix"));
    eBackup->SetField(field("tblbck"));
    eDesc->SetField(field("descpt"));
}

void TFrmTableItem::actCreateTableExecute()
{
    KelCreateTableReported(ItemData());
}

void TFrmTableItem::actDropTableExecute()
{
    KelDropTableAsked(ItemData());
}

void KelCreateTableReported(TKelItemObject *aTable)
{
    TKelDTable *table = tableBehaviour(aTable);
    if (!table)
        return;
    // The list is watched from before the table is created, because the pointer has to stay valid
    // to test until the delayed reading runs. An Owner that is not a list gives null here, and the
    // reading request below then does nothing.
    const TWatchedPtr<TKelListObject> tables(dynamic_cast<TKelListObject *>(aTable->Owner));
    try {
        ErrTry();
        table->CreateTable();
    } catch (const std::exception &e) {
        ErrRaise(KelLiteType::FieldList, QStringLiteral("kelLite.so"), QStringLiteral("cannot_create_table"),
                 QString::fromUtf8(e.what()), {ttError});
    }
    KelRereadTablesLater(tables);
}

void KelRereadTablesLater(TKelListObject *aTables)
{
    if (!aTables)
        return;
    // After the command: it may come from a page of a table the reading leaves out.
    QTimer::singleShot(0, [tables = TWatchedPtr<TKelListObject>(aTables)] {
        // The timer fires from the event loop, so the list may have been destroyed since the
        // request was made. The watched pointer is null in that case, where a captured raw pointer
        // would dangle.
        if (tables)
            KelRereadTableList(tables);
    });
}

void KelDropTableAsked(TKelItemObject *aTable)
{
    TKelDTable *table = tableBehaviour(aTable);
    if (!table)
        return;
    TMavField *name = aTable->GetFBN(QStringLiteral("name"));
    // Every answer except mrYes ends the command before the database is touched. For a table named
    // ORDERS the question ends in "table ORDERS?"; without a name field it still appears, with
    // nothing before the question mark.
    if (KelConfirm(QStringLiteral("Do you really want to DROP the selected table ") +
                   (name ? name->GetString() : QString()) + u'?') != mrYes)
        return;
    try {
        // The item leaves its list only when DropTable returns true. On false, or when an
        // exception is thrown, the list stays as it is; only the exception is reported here.
        if (table->DropTable())
            KelLeaveTreeWhenDropped(aTable);
    } catch (const std::exception &e) {
        ErrRaise(KelLiteType::FieldList, QStringLiteral("kelLite.so"), QStringLiteral("cannot_drop_table"),
                 QString::fromUtf8(e.what()), {ttError});
    }
}

void KelLeaveTreeWhenDropped(TKelItemObject *aTable)
{
    auto *list = aTable ? dynamic_cast<TKelListObject *>(aTable->Owner) : nullptr;
    if (!list)
        return;
    // The table's spelling exactly: a twin whose name differs in case only is another table.
    const QString name = KelItemValue(aTable, QStringLiteral("name"));
    // Name and owner are copied now because the item may be gone when the timer fires, and the
    // search by name needs both values then.
    const QString owner = KelItemValue(aTable, QStringLiteral("owner"));
    // Both objects are watched separately, since the item can disappear while the list lives on,
    // and the other way round.
    const TWatchedPtr<TKelItemObject> table(aTable);
    const TWatchedPtr<TKelListObject> tables(list);
    // After the command: it may come from a page of the table, which goes with the table.
    QTimer::singleShot(0, [table, tables, name, owner] {
        TKelListObject *list = tables;
        if (!list)
            return;
        TKelItemObject *dropped = table;
        // The item itself is preferred as long as it still exists and belongs to this list.
        // Otherwise control falls through to the search by name and owner.
        if (dropped && list->IndexOf(dropped) >= 0) {
            dropped->Remove();
            return;
        }
        // A table that only a page holds (one defined from a query's rows): the list's item of
        // that name, when the list shows the made table.
        for (int i = list->Count() - 1; i >= 0; --i) {
            // Counting down keeps the index right while items are removed: taking out item 3 of 5
            // moves item 4 to place 3, which has already been examined. The loop goes on after a
            // match, so further items with the same name and owner are removed too.
            TKelItemObject *item = list->GetItem(i);
            // Both values must match, so dropping ORDERS of one owner leaves ORDERS of another
            // owner in the list.
            if (KelItemValue(item, QStringLiteral("name")) == name &&
                KelItemValue(item, QStringLiteral("owner")) == owner)
                item->Remove();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// TKelVTableItem

TKelVTableItem::TKelVTableItem()
{
    TypeObject = KelLiteType::Table;
    Bitmap = KelTableImage(QStringLiteral("TABLE"));
}

TKelFViewer *TKelVTableItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr frees the page should SetData throw; it gives up ownership only once the page
    // is ready to be returned.
    auto page = std::make_unique<TFrmTableItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTableItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(310, KelRegisterTableItemView);
