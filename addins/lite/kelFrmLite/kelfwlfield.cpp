// Fields page of the Lite add-in.
#include "kelfwlfield.h"

#include <QAction>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "keldfields.h"
#include "keldtable.h"
#include "kelfwltable.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

// Shows the fields of a table in a grid and lets the user add, edit, delete and reorder them.
// GetFields finds the list anew from the shown table on each call, so the page keeps no list
// pointer that could go stale. New and Edit open an edit on a field and hand it to
// KelEditItemModal, which takes back whatever the dialog leaves unfinished. After a change,
// Refresh or RefreshBtn brings rows and buttons in line with the list. Reading the fields can
// reach the server and let other code run, so loading watches for the page being destroyed
// meanwhile.
TKelDField *fieldOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDField *>(aItem->GetCBN(QStringLiteral("Field"))) : nullptr;
}

// A text shown in one grid line: no carriage returns, line feeds as blanks, trimmed.
QString oneLine(QString aText)
{
    // Removing the carriage return instead of replacing it makes a "\r\n" pair a single blank:
    // "a\r\nb" becomes "a b".
    aText.remove(u'\r');
    aText.replace(u'\n', u' ');
    return aText.trimmed();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared by the field and index pages

TModalResult KelEditItemModal(TKelFViewer *aOwner, quint16 aType, TKelItemObject *aField)
{
    // The viewer may be destroyed while its modal loop runs; the QPointer is then null and the
    // clean-up below is skipped.
    QPointer<TKelFViewer> viewer;
    TModalResult result = mrNone;
    try {
        viewer = LibraryList->CreateViewer(aOwner, aType, aField);
        viewer->setParent(aOwner, Qt::Dialog); // no alignment, a dialog's border
        if (auto *item = dynamic_cast<TKelFItemViewer *>(viewer.data()))
            item->OnCloseClick = [&result](TModalResult aResult) { result = aResult; };
        KelShowModal(viewer, result);
    } catch (...) {
        // An error must not leave the field in an open edit, so the edit is taken back before the
        // exception goes on to the caller.
        if (aField->RevertFields)
            aField->RevertEdit();
        if (viewer)
            viewer->deleteLater();
        throw;
    }
    if (viewer) {
        // The handler refers to the local result, while deleteLater lets the viewer live on past
        // this return, so the handler is taken off first.
        if (auto *item = dynamic_cast<TKelFItemViewer *>(viewer.data()))
            item->OnCloseClick = nullptr;
        viewer->MyCloseForm();
        viewer->hide();
        viewer->deleteLater();
    }
    // Closed without OK or Cancel: the field is as it was (a new one is dropped).
    if (aField->RevertFields)
        aField->RevertEdit();
    return result;
}

// ---------------------------------------------------------------------------------------------
// TFrmTableFieldList

TFrmTableFieldList::TFrmTableFieldList(QWidget *aOwner) : TKelFItemListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTableFieldList"));
    setWindowTitle(QStringLiteral("Fields"));

    actUp = new QAction(QStringLiteral("Up"), Actions);
    actUp->setObjectName(QStringLiteral("actUp"));
    actDown = new QAction(QStringLiteral("Down"), Actions);
    actDown->setObjectName(QStringLiteral("actDown"));
    bUp = KelActionButton(this, QStringLiteral("bUp"), actUp, false);
    bDown = KelActionButton(this, QStringLiteral("bDown"), actDown, false);

    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this] { actEditExecute(); });

    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdTblFieldsGetCellData(aCol, aRow, aHeader);
    };
    Grd->OnCustomDraw = [this](QPainter *aCanvas, int aCol, int aRow, const QRect &aRect,
                               TGridDrawState aState, bool &aHandled) {
        GrdCustomDraw(aCanvas, aCol, aRow, aRect, aState, aHandled);
    };
    m_keyImage = KelTableBitmap(QStringLiteral("PRIMARY_KEY"));
    // Places Up and Down for the first time. It has to come after both buttons are made, because
    // resizeEvent moves them without testing for null.
    resizeEvent(nullptr);
    TranslateForm();
}

TFrmTableFieldList::~TFrmTableFieldList()
{
    // The grid is still alive here and its callbacks capture this page. Taking them off keeps a
    // late signal or repaint from reaching the page once its own part is destroyed.
    disconnect(Grd, nullptr, this, nullptr);
    Grd->OnCustomDraw = nullptr;
    Grd->OnGetCellData = nullptr;
}

void TFrmTableFieldList::resizeEvent(QResizeEvent *aEvent)
{
    TKelFItemListViewer::resizeEvent(aEvent);
    // Up and Down stand below the base's three buttons.
    int y = Button3->y() + 32;
    // The buttons follow Button3 in steps of 32 pixels: with Button3 at y 64, Up goes to 96 and
    // Down to 128.
    for (QPushButton *button : {bUp, bDown}) {
        button->move(Button3->x(), y);
        y += 32;
    }
}

// Goes from the table to its child list of folders, picks the one named "Fields" and returns that
// folder's child list, or nullptr when a step finds nothing. The load may let other code run, so
// the page itself can be gone on return; Refresh checks for that.
TKelListObject *TFrmTableFieldList::GetFields()
{
    TKelItemObject *table = ItemData();
    TKelListObject *folders = table ? table->GetChild() : nullptr;
    TKelItemObject *folder =
        folders ? folders->Find(QStringLiteral("name"), QStringLiteral("Fields")) : nullptr;
    return folder ? folder->GetChild() : nullptr;
}

// Lets the base attach the table, then adds the columns, fills the rows and sets the status note.
// The key column has to stay first, because GrdCustomDraw paints the key image in column 0. The
// column names double as the field names that GrdTblFieldsGetCellData looks up in each item.
void TFrmTableFieldList::SetData(TKelObject *aObject)
{
    // The fields, and whether the table exists, are asked of the server: a script or timer may
    // free the table (or close this page) meanwhile.
    const QPointer<TFrmTableFieldList> self(this);
    const TWatchedPtr<TKelObject> alive(aObject);
    TKelFItemListViewer::SetData(aObject);
    if (!self || !alive)
        return;
    // The key mark's column has a title of its own: two columns titled "Pos" tell nothing.
    AddHeader(QStringLiteral("primary"), KelTextOr(QStringLiteral("kelfwlfield.key"), QStringLiteral("Key")),
              kft_string, 20, wsFixed)
        ->MinWidth = 20;
    AddHeader(QStringLiteral("posfld"), KelTextOr(QStringLiteral("kelfwlfield.pos"), QStringLiteral("Pos")),
              kft_integer, 15, wsFixed);
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwlfield.field_name"), QStringLiteral("Field Name")), kft_string,
              80, wsFixed);
    AddHeader(QStringLiteral("type"),
              KelTextOr(QStringLiteral("kelfwlfield.data_type"), QStringLiteral("Data Type")), kft_string,
              160, wsFixed);
    AddHeader(QStringLiteral("descpt"),
              KelTextOr(QStringLiteral("kelfwlfield.description"), QStringLiteral("Description")), kft_string,
              60, wsSpace);
    Refresh(nullptr);
    // The note is worked out into a local first, since asking the server may end the page or the
    // table; the status bar is touched only if both are still there.
    const QString note = missingTableNote();
    if (self && alive)
        StatusBar(1, note);
}

// Returns the status bar text for a table that the open connection does not have, and an empty
// string in the other cases, including an item without a table object, table list or connection.
QString TFrmTableFieldList::missingTableNote()
{
    TKelItemObject *item = ItemData();
    auto *table = item ? dynamic_cast<TKelDTable *>(item->GetCBN(QStringLiteral("Table"))) : nullptr;
    TKelDTableList *tables = table ? table->GetTL() : nullptr;
    TKelItemObject *connection = table ? table->GetConnect() : nullptr;
    TKelDConnect *connect = connection ? KelConnectOf(connection) : nullptr;
    // Only an open connection that answers tells that a table is gone; a closed or failed one
    // has said why already.
    if (!tables || !connect || !connect->GetConnected() || ErrExcept())
        return {};
    const QString name =
        item->GetFBN(QStringLiteral("name")) ? item->GetFBN(QStringLiteral("name"))->GetValue() : QString();
    // ErrExcept is asked again after TableExists, so that a "no" caused by a failed query is not
    // reported as a missing table.
    if (tables->TableExists(name) || ErrExcept())
        return {};
    const QString text =
        KelTextOr(QStringLiteral("kelfwlfield.table_not_in_database"),
                  QStringLiteral("The database has no table %s: the fields shown are the ones kept "
                                 "in the project."));
    try {
        return Format(text, {name});
    } catch (const Exception &) {
        return text; // a language text that takes no name
    }
}

void TFrmTableFieldList::Refresh(TKelItemObject *aItem)
{
    TKelFItemListViewer::Refresh(aItem);
    const QPointer<TFrmTableFieldList> self(this); // the fields may be asked of the server
    TKelListObject *fields = GetFields();
    if (!self)
        return;
    RefreshRows(fields, aItem);
    // Comes after RefreshRows because the buttons depend on the row count and the active row.
    RefreshBtn();
}

// Edit and Delete need at least one field; Up and Down go by the zero-based ActiveNum. With three
// fields, index 0 enables only Down, index 1 both and index 2 only Up, while -1 disables both.
void TFrmTableFieldList::RefreshBtn()
{
    TKelListObject *fields = GetFields();
    const int count = fields ? fields->Count() : 0;
    const int active = fields ? fields->ActiveNum : -1;
    actDelete->setEnabled(count > 0);
    actEdit->setEnabled(count > 0);
    actUp->setEnabled(count > 0 && active > 0);
    actDown->setEnabled(count > 0 && active >= 0 && active < count - 1);
}

// Puts the value of one cell into the column's header object, from which the grid shows it. Grid
// row 0 is the title, so row 1 stands for item 0 and row Count() for the last item; a row outside
// that range leaves the header untouched.
void TFrmTableFieldList::GrdTblFieldsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *fields = GetFields();
    if (!fields || !aHeader || aRow <= 0 || aRow > fields->Count())
        return;
    TKelItemObject *item = fields->GetItem(aRow - 1);
    TMavField *field = item->GetFBN(aHeader->FieldName());
    if (!field)
        return;
    const QString &name = aHeader->FieldName();
    if (auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader)) {
        if (name == QStringLiteral("type")) {
            TKelDField *common = fieldOf(item);
            text->Value = common ? oneLine(common->GetDDL()) : QString();
            // A type the dialect has no data type for (a Paradox table's) has no DDL: its name
            // is what tells the column's type.
            if (text->Value.isEmpty())
                text->Value = field->GetString().trimmed();
        } else if (name == QStringLiteral("descpt")) {
            text->Value = oneLine(field->GetString());
        } else if (name == QStringLiteral("name")) {
            text->Value = field->GetString();
        } else {
            // Other text columns stay blank, such as "primary", whose mark is painted by
            // GrdCustomDraw.
            text->Value.clear();
        }
    } else {
        KelHeaderValue(aHeader, field);
    }
}

// Paints the key image for a field whose GetState(1) is true. aHandled is set only then, so other
// cells are left to the grid's own drawing.
void TFrmTableFieldList::GrdCustomDraw(QPainter *aCanvas, int aCol, int aRow, const QRect &aRect,
                                       TGridDrawState, bool &aHandled)
{
    TKelListObject *fields = GetFields();
    if (aCol != 0 || !fields || aRow <= 0 || aRow > fields->Count())
        return;
    TKelDField *field = fieldOf(fields->GetItem(aRow - 1));
    if (!field || !field->GetState(1))
        return;
    aCanvas->drawPixmap(aRect.topLeft(), m_keyImage);
    aHandled = true;
}

void TFrmTableFieldList::actNewExecute()
{
    TKelListObject *fields = GetFields();
    if (!fields)
        return;
    // Created before the list or the field is altered; Keep is called only when the dialog ends
    // with mrOk.
    TKelChangedFlags before(fields);
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *field = fields->AdoptItem(std::make_unique<TKelTblItemObject>(fields));
    field->TypeObject = KelLiteType::Field;
    field->New();
    // Marked as inserted before the edit opens, so that a revert in KelEditItemModal already meets
    // it as a new field.
    field->Inserted = true;
    field->BeginEdit();
    if (KelEditItemModal(this, 112, field) == mrOk)
        before.Keep();
    // The field may have been dropped by the revert, so its pointer is not used after the dialog
    // and the rows are read from the list again.
    Refresh(nullptr);
}

// A double click on the grid also comes here, whatever the state of the Edit action, so having no
// active field is a normal case and does nothing.
void TFrmTableFieldList::actEditExecute()
{
    TKelListObject *fields = GetFields();
    TKelItemObject *field = fields ? fields->GetActiveObject() : nullptr;
    if (!field)
        return;
    TKelChangedFlags before(field);
    field->BeginEdit();
    if (KelEditItemModal(this, 112, field) == mrOk)
        before.Keep();
    Refresh(nullptr);
}

void TFrmTableFieldList::actDeleteExecute()
{
    TKelListObject *fields = GetFields();
    if (TKelItemObject *field = fields ? fields->GetActiveObject() : nullptr)
        field->Remove();
    Refresh(nullptr);
}

// Moves the field of the active grid row by one place; aStep is -1 for up and 1 for down. From row
// 3, a step of -1 makes row 2 the target. From row 1 the target would be 0, the title row, so the
// cursor stays.
void TFrmTableFieldList::move(int aStep)
{
    TKelListObject *fields = GetFields();
    const int row = Grd->ActiveRow();
    if (!fields || row <= 0 || row > fields->Count())
        return;
    TKelDField *field = fieldOf(fields->GetItem(row - 1));
    if (!field)
        return;
    const int before = fields->Count();
    aStep < 0 ? field->ToUp() : field->ToDown();
    const int target = row + aStep;
    // The cursor follows the field only while the list has kept its length; after a change in the
    // count, the target row worked out from the old position might show another field.
    if (fields->Count() == before && target >= 1 && target <= fields->Count())
        Grd->SetActiveRow(target);
    Grd->Refresh();
    RefreshBtn();
}

void TFrmTableFieldList::actUpExecute()
{
    move(-1);
}

void TFrmTableFieldList::actDownExecute()
{
    move(1);
}

// ---------------------------------------------------------------------------------------------
// TKelVTableFields

TKelVTableFields::TKelVTableFields()
{
    TypeObject = KelLiteType::Table;
    Bitmap = KelTableImage(QStringLiteral("FIELD"));
}

// The unique_ptr frees the page if SetData throws. SetData adds the columns itself, so
// CreateHeader is not called here as it is for the dialect list pages.
TKelFViewer *TKelVTableFields::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmTableFieldList>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableFieldsView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTableFields>(aHandle, aName);
}

KEL_FRMLITE_UNIT(320, KelRegisterTableFieldsView);
