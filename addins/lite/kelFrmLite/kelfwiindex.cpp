// Index page of the Lite add-in.
#include "kelfwiindex.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>

#include "kelcreatefrmlite.h"
#include "keldindex.h"
#include "kelfwitable.h"
#include "kelfwldata.h"
#include "kelfwltable.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbedit.h"
#include "utbfields.h"

// Edits one index of a table and lets the user choose its columns from the table's own fields.
// SetData binds the edits, but the column text is read only: actAssignFieldsExecute gathers the
// names through tableFields, splits them here into free and used ones, runs the dual list and
// writes the chosen side back as text. ClickOK turns down an index whose column text is empty.
// Three check boxes share the "state" field, so ChangeField refreshes them together.
void KelSplitIndexFields(const QString &aIndexFields, const QStringList &aTableFields,
                         QStringList &aAvailable, QStringList &aAssigned)
{
    // A run of separators counts as one, so "id, name" and "id;name" both give the words id and
    // name.
    static const QRegularExpression separators(QStringLiteral("[.,;: ]+"));
    const QStringList words = aIndexFields.split(separators, Qt::SkipEmptyParts);
    aAvailable.clear();
    aAssigned.clear();
    // Walking the table's fields, not the words, fixes the order and drops names the table lacks.
    // With fields ID, NAME, CITY the text "city;id;old" gives ID, CITY assigned and NAME
    // available.
    for (const QString &field : aTableFields)
        (words.contains(field, Qt::CaseInsensitive) ? aAssigned : aAvailable) << field;
}

// ---------------------------------------------------------------------------------------------
// TFrmIndexItem

TFrmIndexItem::TFrmIndexItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmIndexItem"));
    setWindowTitle(QStringLiteral("Field"));
    resize(420, 320);

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eFields = new TTbEdit(pClient);
    eFields->setObjectName(QStringLiteral("eFields"));
    eFields->setReadOnly(true);
    // Looks as it behaves: the fields come from "Assign", not from the keyboard.
    QPalette look = eFields->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    eFields->setPalette(look);
    actAssignFields = new QAction(QStringLiteral("Assign"), Actions);
    actAssignFields->setObjectName(QStringLiteral("actAssignFields"));
    bAssign = KelActionButton(pClient, QStringLiteral("bAssign"), actAssignFields, false);
    // The lambda calls the virtual method, so the override of a derived page runs.
    connect(actAssignFields, &QAction::triggered, this, [this] { actAssignFieldsExecute(); });
    // Each box shows one bit of the same number: a state of 3 has primary (bit 0) and unique (bit
    // 1) set and the case bit (bit 2) clear.
    const auto bit = [this](const char *aName, const QString &aText, int aBit) {
        auto *box = new TTbBitCheckBox(pClient);
        box->setObjectName(QLatin1String(aName));
        box->setText(aText);
        box->SetBit(aBit);
        return box;
    };
    ePrimary = bit("ePrimary", QStringLiteral("Primary"), kelIndexPrimary);
    eUnique = bit("eUnique", QStringLiteral("Unique"), kelIndexUnique);
    eCase = bit("eCase", QStringLiteral("Case Sensitive"), kelIndexCase);
    auto *lDesc = new QLabel(QStringLiteral("Description"), pClient);
    lDesc->setObjectName(QStringLiteral("lDesc"));
    eDesc = new TTbSynMemoEdit(pClient);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    // Made once as a child of the page and filled again at each "Assign".
    dFields = new TFrmDualList(this);
    dFields->setObjectName(QStringLiteral("dFields"));
    dFields->SetTitles(windowTitle(), QStringLiteral("&Available Fields"), QStringLiteral("&Assign Fields"),
                       QStringLiteral("OK"));

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lName"), QStringLiteral("Index &Name:"), eName), 0,
                    0);
    grid->addWidget(eName, 0, 1, 1, 2);
    grid->addWidget(KelEditLabel(pClient, QStringLiteral("lFields"), QStringLiteral("&Fields:"), eFields), 1,
                    0);
    grid->addWidget(eFields, 1, 1);
    grid->addWidget(bAssign, 1, 2);
    grid->addWidget(ePrimary, 2, 1);
    grid->addWidget(eUnique, 3, 1);
    grid->addWidget(eCase, 4, 1);
    grid->addWidget(lDesc, 5, 0, 1, 3);
    grid->addWidget(eDesc, 6, 0, 1, 3);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);

    // No resize event has come yet, so pClient is placed by hand.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmIndexItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Panel1 keeps its height at the bottom; qMax stops a very low page from giving pClient a
    // negative height.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmIndexItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    const auto value = [item](const char *aName) {
        return item ? item->GetFBN(QLatin1String(aName)) : nullptr;
    };
    eName->SetField(value("name"));
    eFields->SetField(value("fields"));
    // The three boxes receive the same field object, which is why a change made through one must
    // be shown in the others by ChangeField.
    ePrimary->SetField(value("state"));
    eUnique->SetField(value("state"));
    eCase->SetField(value("state"));
    eDesc->SetField(value("descpt"));
}

void TFrmIndexItem::ChangeField(TMavField *aField)
{
    // One field behind three boxes: the field tells only the last one bound.
    if (aField && aField->Name() == QStringLiteral("state"))
        for (TTbBitCheckBox *box : {ePrimary, eUnique, eCase})
            box->SetChecked();
}

// Climbs exactly three owners, so it relies on this nesting of the tree. Each step tests the one
// before, and an index that hangs elsewhere gives nullptr.
TKelListObject *TFrmIndexItem::tableFields()
{
    TKelItemObject *item = ItemData();
    TKelObject *list = item ? item->Owner : nullptr;        // the index list
    TKelObject *folder = list ? list->Owner : nullptr;      // the "Indexes" folder item
    TKelObject *folders = folder ? folder->Owner : nullptr; // the table's folder list
    // The fields folder is a neighbour of the index folder, hence the search down from the list
    // that holds both.
    TKelObject *fieldsFolder =
        folders ? folders->GetObjectByType(KelLiteType::TableDirFieldsItem, owDown) : nullptr;
    auto *fieldsItem = dynamic_cast<TKelItemObject *>(fieldsFolder);
    return fieldsItem ? fieldsItem->GetChild() : nullptr;
}

void TFrmIndexItem::actAssignFieldsExecute()
{
    // The table's fields may be asked of the server: a script or timer may free the index (or
    // close this page) meanwhile.
    const QPointer<TFrmIndexItem> self(this);
    // Both guards must exist before tableFields() is called, because either object may go during
    // that call.
    const TWatchedPtr<TKelItemObject> item(ItemData());
    TKelListObject *fields = tableFields();
    if (!self || !item)
        return;
    // Fetched only after the guards were tested, as the field belongs to the item.
    TMavField *indexFields = item ? item->GetFBN(QStringLiteral("fields")) : nullptr;
    if (!fields || !indexFields)
        return;
    QStringList names;
    // Entries without a "name" field are passed over and do not reach the dual list.
    for (int i = 0; i < fields->Count(); ++i)
        if (TMavField *name = fields->GetItem(i)->GetFBN(QStringLiteral("name")))
            names << name->GetValue();
    QStringList available, assigned;
    KelSplitIndexFields(indexFields->GetValue(), names, available, assigned);
    dFields->SetItems(available, assigned);
    // Any other answer leaves the text alone. On OK, ID and CITY are stored as "ID, CITY", which
    // the split above reads back as the same two names; an empty choice stores an empty text,
    // which ClickOK refuses.
    if (dFields->Execute() == mrOk)
        indexFields->SetString(dFields->DestItems().join(QStringLiteral(", ")));
}

void TFrmIndexItem::ClickOK()
{
    TKelItemObject *item = ItemData();
    TMavField *fields = item ? item->GetFBN(QStringLiteral("fields")) : nullptr;
    // Trimmed first, so a text of blanks counts as empty. An item without a "fields" field skips
    // the check.
    if (fields && fields->GetValue().trimmed().isEmpty()) {
        // An index without columns cannot be created: it is not kept so.
        FreeOnClose = false;
        KelShowMessage(KelTextOr(QStringLiteral("kelfwiindex.no_fields"),
                                 QStringLiteral("The index has no fields: choose them with \"Assign\".")));
        // Focus goes to the button and not to eFields, since typing there cannot mend the error.
        bAssign->setFocus();
        return;
    }
    TKelFItemViewer::ClickOK();
}

// ---------------------------------------------------------------------------------------------
// TKelVIndexItem

TKelVIndexItem::TKelVIndexItem()
{
    TypeObject = KelLiteType::Index;
    Bitmap = KelTableImage(QStringLiteral("INDEXES"));
}

TKelFViewer *TKelVIndexItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Owned here until SetData has finished, so an exception from it deletes the page instead of
    // leaving it under aOwner.
    auto page = std::make_unique<TFrmIndexItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterIndexItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVIndexItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(350, KelRegisterIndexItemView);
