// The DDL page of a dialect, and what it shares with the data-type page.
#include "kelfwiddl.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <Qsci/qscilexerpascal.h>

#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "kelfwidialect.h"
#include "kelfwldialect.h"
#include "kellitetypes.h"
#include "keluaction.h"
#include "keluobject.h"
#include "keluservices.h"
#include "tbedit.h"
#include "utbfields.h"

// ---------------------------------------------------------------------------------------------
// TFrmDialectEntryItem

TFrmDialectEntryItem::TFrmDialectEntryItem(QWidget *aOwner, const QString &aPart)
    : TKelFItemViewer(aOwner), m_part(aPart),
      m_name(std::make_unique<TMavStringField>(QStringLiteral("name"), kft_string))
{
    eNameDDL = new TKelListBox(this);
    eNameDDL->setObjectName(QStringLiteral("eNameDDL"));
    eNameDDL->SetListFieldName(QStringLiteral("name"));
    // The shown and the stored column are both the name, so a row can be chosen by writing its
    // name to the scratch field, as selectEntry does.
    eNameDDL->SetListFieldValue(QStringLiteral("name"));
    eNameDDL->SetField(m_name.get());
    eNameDDL->OnChangeItem = [this](QObject *aSender) { eNameDDLChangeItem(aSender); };
}

// The derived page is already destroyed here and bindEntry is pure virtual at this level, so the
// handler is dropped before the field is unbound: a late change of choice must not reach SetLst.
TFrmDialectEntryItem::~TFrmDialectEntryItem()
{
    // The list box outlives the scratch field by a moment: it must not write into it.
    eNameDDL->OnChangeItem = nullptr;
    eNameDDL->SetField(nullptr);
}

void TFrmDialectEntryItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    m_entries = KelDialectPartList(ItemData(), m_part);
    eNameDDL->SetListSource(m_entries);
    if (!m_entries)
        eNameDDL->clear();
    // Also runs without entries: it then ends in SetLst(nullptr), which disables the controls.
    editAtIndex(eNameDDL->currentRow());
}

bool TFrmDialectEntryItem::endEntry(bool aApply)
{
    // No entry being edited counts as success, so callers need not check first.
    if (!m_entry)
        return true;
    if (aApply) {
        // On refusal m_entry is kept, so the same edit cycle goes on and the user can correct the
        // values.
        if (!entryValid() || !m_entry->ApplyEdit())
            return false;
    } else {
        m_entry->RevertEdit();
    }
    m_entry = nullptr;
    return true;
}

bool TFrmDialectEntryItem::SetLst(TKelItemObject *aItem)
{
    // Choosing the current entry again must not apply it and begin a second edit. Null is not
    // caught here, so SetLst(nullptr) still unbinds the controls when nothing is being edited.
    if (aItem && aItem == m_entry)
        return true; // already being edited
    if (!endEntry(true)) {
        selectEntry(m_entry); // the entry stays chosen until it can be applied
        return false;
    }
    m_entry = aItem;
    if (aItem)
        aItem->BeginEdit();
    // Bound after BeginEdit, so what the controls write falls within the edit that endEntry can
    // apply or revert.
    bindEntry(aItem);
    return true;
}

void TFrmDialectEntryItem::selectEntry(TKelItemObject *aItem)
{
    TMavField *name = aItem ? aItem->GetFBN(QStringLiteral("name")) : nullptr;
    // Goes through the scratch field, not the row number: the list box finds the row by this name,
    // and an empty name stands for no choice.
    m_name->SetString(name ? name->GetString() : QString());
    eNameDDL->RefreshFields();
}

void TFrmDialectEntryItem::refill()
{
    // The name is set before the list is filled again, so the list box can find the row of the
    // entry being edited.
    selectEntry(m_entry);
    eNameDDL->SetListSource(m_entries);
}

void TFrmDialectEntryItem::editAtIndex(int aIndex)
{
    const int count = m_entries ? m_entries->Count() : 0;
    // With three entries, 5 becomes 2 and -1 becomes 0. With none, 0 becomes -1 and the item stays
    // null.
    if (aIndex >= count)
        aIndex = count - 1;
    if (aIndex < 0 && count > 0)
        aIndex = 0;
    TKelItemObject *item = aIndex >= 0 ? m_entries->GetItem(aIndex) : nullptr;
    // When SetLst refuses, it has already chosen the old entry again, and that choice must not be
    // overwritten.
    if (SetLst(item))
        selectEntry(item);
}

void TFrmDialectEntryItem::eNameDDLChangeItem(QObject *)
{
    const int row = eNameDDL->currentRow();
    // A row of -1, as when nothing is chosen, is ignored and leaves the current entry in its edit.
    if (m_entries && row >= 0 && row < m_entries->Count())
        SetLst(m_entries->GetItem(row));
}

void TFrmDialectEntryItem::ClickOK()
{
    bOk->setFocus(); // the control being left writes its value
    // Remembered because endEntry clears m_entry on success, and the entry may have to be edited
    // again below.
    TKelItemObject *entry = m_entry;
    if (!endEntry(true)) {
        FreeOnClose = false;
        return;
    }
    // The inherited ClickOK may close and free the page; the guarded pointer then turns null and
    // no member is touched.
    const QPointer<TFrmDialectEntryItem> self(this);
    TKelFItemViewer::ClickOK();
    // The dialect refused its edit: the page stays, and so does the entry's edit.
    if (self && Data && entry)
        SetLst(entry);
}

void TFrmDialectEntryItem::ClickCancel()
{
    // The entry belongs to the dialect, so its edit is undone before the inherited Cancel deals
    // with the dialect.
    endEntry(false);
    TKelFItemViewer::ClickCancel();
}

bool TFrmDialectEntryItem::HasClose()
{
    // Only checks and applies nothing, so the entry is still in its edit if the page stays open.
    if (m_entry && !entryValid())
        return false;
    return TKelFItemViewer::HasClose();
}

void TFrmDialectEntryItem::MyCloseForm()
{
    if (!endEntry(true))
        endEntry(false); // values the page cannot apply are not kept half-edited
    // The controls let go of the entry's fields before the list and the dialect are detached.
    bindEntry(nullptr);
    m_entries = nullptr;
    eNameDDL->SetListSource(nullptr);
    eNameDDL->clear();
    TKelFItemViewer::MyCloseForm();
}

// ---------------------------------------------------------------------------------------------
// TFrmDialectDDLItem

TFrmDialectDDLItem::TFrmDialectDDLItem(QWidget *aOwner) : TFrmDialectEntryItem(aOwner, QStringLiteral("DDLs"))
{
    setObjectName(QStringLiteral("FrmDialectDDLItem"));
    setWindowTitle(QStringLiteral("DDL Setting"));
    resize(480, 400);

    actAddDDL = new QAction(QStringLiteral("Add"), Actions);
    actAddDDL->setObjectName(QStringLiteral("actAddDDL"));
    actDelDDL = new QAction(QStringLiteral("Del"), Actions);
    actDelDDL->setObjectName(QStringLiteral("actDelDDL"));
    connect(actAddDDL, &QAction::triggered, this, [this] { actAddDDLExecute(); });
    connect(actDelDDL, &QAction::triggered, this, [this] { actDelDDLExecute(); });

    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eNameDDL->setParent(pClient);
    bAdd = KelActionButton(pClient, QStringLiteral("bAdd"), actAddDDL, false);
    bDel = KelActionButton(pClient, QStringLiteral("bDel"), actDelDDL, false);
    eDdl = KelDialectMemo(pClient, QStringLiteral("eDdl"));
    auto *lexer = new QsciLexerPascal(eDdl); // templates are scripts
    // A lexer brings its own fonts for its styles, which would replace the memo's fixed-pitch
    // font; both calls pass that font on.
    lexer->setDefaultFont(eDdl->font());
    lexer->setFont(eDdl->font());
    eDdl->setLexer(lexer);
    eDdl->setEnabled(false);

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    auto *buttons = new QVBoxLayout();
    buttons->addWidget(bAdd);
    buttons->addWidget(bDel);
    buttons->addStretch(1);
    eNameDDL->setMaximumHeight(110);
    grid->addWidget(eNameDDL, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(KelHighlightBar(pClient, QStringLiteral("lDdl"), QStringLiteral("DDL")), 1, 0, 1, 2);
    grid->addWidget(eDdl, 2, 0, 1, 2);
    // The list box is capped at 110 pixels, so spare height goes to the script editor in row 2.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);

    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmDialectDDLItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmDialectDDLItem::bindEntry(TKelItemObject *aItem)
{
    eDdl->SetField(aItem ? aItem->GetFBN(QStringLiteral("ddl")) : nullptr);
    // Unbound first, so clearing the editor does not empty the template just left.
    if (!aItem)
        eDdl->clear();
    eDdl->setEnabled(aItem);
}

void TFrmDialectDDLItem::actAddDDLExecute()
{
    TKelListObject *ddls = Entries();
    if (!ddls)
        return;
    QString name = QStringLiteral("Name");
    if (!KelInputQuery(QStringLiteral("New DDL"), QStringLiteral("DDL"), name))
        return;
    // Trimmed before the test and the search: " ab " looks for "ab", and a name of blanks alone is
    // refused.
    name = name.trimmed();
    if (name.isEmpty()) {
        KelShowMessage(KelTextOr(QStringLiteral("kelfwiddl.ddl_name_filled"),
                                 QStringLiteral("The name of the DDL must be filled in.")));
        return;
    }
    // An existing template is reused, so this path adds no second one of the same name.
    TKelItemObject *item = ddls->Find(QStringLiteral("name"), name);
    if (!item) {
        item = ddls->AddItemType(KelLiteType::DDLItem);
        // The new template gets a short edit cycle of its own, applied before editAtIndex starts
        // the one the user works in.
        item->BeginEdit();
        if (TMavField *f = item->GetFBN(QStringLiteral("name")))
            f->SetString(name);
        if (TMavField *f = item->GetFBN(QStringLiteral("ddl")))
            f->SetValue(QString());
        item->ApplyEdit();
    }
    // The list box needs the new row before editAtIndex can choose it.
    refill();
    editAtIndex(ddls->IndexOf(item));
}

void TFrmDialectDDLItem::actDelDDLExecute()
{
    TKelListObject *ddls = Entries();
    const int index = eNameDDL->currentRow();
    if (!ddls || index < 0 || index >= ddls->Count())
        return;
    TKelItemObject *item = ddls->GetItem(index);
    // Comes before Remove, because ending the edit and unbinding the editor need the item to be
    // there still.
    if (item == Entry())
        SetLst(nullptr);
    item->Remove();
    refill();
    // From A, B, C, deleting B at index 1 goes on with C, now at 1; deleting C at index 2 falls
    // back to B.
    editAtIndex(index);
}

TKelVDialectDDLItem::TKelVDialectDDLItem()
{
    SetName(QStringLiteral("DialectDDL"));
    TypeObject = KelLiteType::Dialect;
}

TKelFViewer *TKelVDialectDDLItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmDialectDDLItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterDialectDDLItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectDDLItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(660, KelRegisterDialectDDLItem);
