// Linked field pair page.
#include "kelfwimasterfield.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include "kelccombo.h"
#include "keldmaster.h"
#include "kelfwitable.h"
#include "kelproftypes.h"
#include "keludbcon.h"
#include "keluservices.h"

namespace
{

// The text given here is only the caption; SetData() later adds the table's name to it.
QLabel *heading(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(QLatin1String(aName));
    label->setFrameShape(QFrame::Panel);
    return label;
}

// Caption and value both come from the list's "name" field, so a pick stores the field's name
// itself, not an index or a key.
TKelComboBox *fieldCombo(QWidget *aParent, const char *aName)
{
    auto *combo = new TKelComboBox(aParent);
    combo->setObjectName(QLatin1String(aName));
    combo->SetListFieldName(QStringLiteral("name"));
    combo->SetListFieldValue(QStringLiteral("name"));
    return combo;
}

} // namespace

TFrmMasterFieldRel::TFrmMasterFieldRel(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmMasterFieldRel"));
    setWindowTitle(QStringLiteral("Relation Field"));
    resize(360, 180);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("pClient"));
    // The client takes the upper 150 of the 180 pixels and leaves 30 free below it.
    client->setGeometry(0, 0, 360, 150);
    efldsel = fieldCombo(client, "efldsel");
    efldmst = fieldCombo(client, "efldmst");
    auto *grid = new QGridLayout(client);
    grid->setContentsMargins(8, 8, 8, 4);
    lSelf = heading(client, "lSelf", QStringLiteral("Self Table"));
    grid->addWidget(lSelf, 0, 0, 1, 2);
    grid->addWidget(
        KelEditLabel(client, QStringLiteral("lFldSel"), QStringLiteral("Self table field"), efldsel), 1, 0);
    grid->addWidget(efldsel, 1, 1);
    lMaster = heading(client, "lMaster", QStringLiteral("Master Table"));
    grid->addWidget(lMaster, 2, 0, 1, 2);
    grid->addWidget(
        KelEditLabel(client, QStringLiteral("lFldMst"), QStringLiteral("Master table field"), efldmst), 3, 0);
    grid->addWidget(efldmst, 3, 1);
    grid->setColumnStretch(1, 1);
    // Has to run before the first SetData(), which keeps the heading texts it finds as the
    // captions to build on.
    TranslateForm();
}

// The combos are children and live on until the QWidget base deletes them, while the fields and
// lists belong to the data. Each combo drops its field first, so no field is bound when its list
// goes.
TFrmMasterFieldRel::~TFrmMasterFieldRel()
{
    for (TKelComboBox *combo : {efldsel, efldmst}) {
        combo->SetField(nullptr);
        combo->SetListSource(nullptr);
    }
}

// Follows the chain from the item to its pair, to the master definition, to the two tables. Any
// link may be null; what depends on it is then bound to null.
void TFrmMasterFieldRel::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    auto *pair = item ? dynamic_cast<TKelDMasterFieldItem *>(item->GetCBN(QStringLiteral("MasterFieldItem")))
                      : nullptr;
    TKelDMasterItem *master = pair ? pair->MasterItem() : nullptr;
    // The field lists may load, asking the server: a script or timer may close this page, or free
    // the pair (with its connection), meanwhile.
    const QPointer<TFrmMasterFieldRel> alive(this);
    const TWatchedPtr<TKelObject> pairAlive(item);
    // A page without an item does not count as gone, hence the test of item before pairAlive. The
    // lambda reads only locals, so it can be asked even after the page was deleted.
    const auto gone = [&] { return !alive || (item && !pairAlive); };
    // The headings name the two tables, after the captions the form was translated to.
    const auto name = [](QLabel *aHeading, const QString &aTable) {
        // The bare caption is kept in a property at the first call. A second SetData() thus turns
        // "Self Table: orders" into "Self Table: items" and not into "Self Table: orders: items".
        QString caption = aHeading->property("kelCaption").toString();
        if (caption.isEmpty()) {
            caption = aHeading->text();
            aHeading->setProperty("kelCaption", caption);
        }
        aHeading->setText(aTable.isEmpty() ? caption : caption + QStringLiteral(": ") + aTable);
    };
    TKelItemObject *selfTable = master ? master->Table() : nullptr;
    name(lSelf, selfTable ? KelItemValue(selfTable, QStringLiteral("name")) : QString());
    // The master's name is read from the definition, not from a table object, so the heading can
    // name a table whose fields are not found.
    name(lMaster, master
                      ? KelItemValue(dynamic_cast<TKelItemObject *>(master->Data), QStringLiteral("msttbl"))
                      : QString());
    // This call may load. No member, item or master may be touched after it until gone() has said
    // no.
    TKelListObject *selFields = master ? master->GetSelField() : nullptr;
    if (gone())
        return;
    // The list goes in before the field, so that the field's value meets the entries it is to be
    // found among.
    efldsel->SetListSource(selFields);
    efldsel->SetField(item ? item->GetFBN(QStringLiteral("fldsel")) : nullptr);
    // A master table the connection does not list offers nothing to pick.
    TKelListObject *mstFields = master ? master->GetMstField() : nullptr;
    // The second load needs its own check, as the first one says nothing about what happened
    // since.
    if (gone())
        return;
    efldmst->SetListSource(mstFields);
    efldmst->SetField(item ? item->GetFBN(QStringLiteral("fldmst")) : nullptr);
    // Without a list the combo is emptied, so no earlier entry stays to be picked.
    if (!efldmst->ListSource())
        efldmst->clear();
}

// Only a plain Enter is handled here. The keypad modifier is masked out because Enter on the
// numeric keypad carries it; Shift+Enter or Ctrl+Enter goes to the base class.
void TFrmMasterFieldRel::keyPressEvent(QKeyEvent *aEvent)
{
    const bool enter = aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter;
    if (!enter || (aEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        TKelFItemViewer::keyPressEvent(aEvent);
        return;
    }
    // Accepted in every case below, even when nothing can be pressed, so the key does not travel
    // on to the parent widget.
    aEvent->accept();
    // A focused button wins over OK: Enter on a focused Cancel cancels. A disabled button, or
    // focus elsewhere, leads to OK, if that is enabled.
    if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && button->isEnabled())
        button->click();
    else if (actOk->isEnabled())
        actOk->trigger();
}

TKelVMasterFieldRel::TKelVMasterFieldRel()
{
    TypeObject = KelProfType::MasterFieldItem;
}

// Until release() the unique_ptr owns the page, so an exception in SetData() frees it.
TKelFViewer *TKelVMasterFieldRel::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmMasterFieldRel>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}
