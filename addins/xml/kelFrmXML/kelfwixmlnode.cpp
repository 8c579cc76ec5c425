// The page of one element.
#include "kelfwixmlnode.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "kelcreatefrmxml.h"
#include "keldxml.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelxmltypes.h"
#include "tbedit.h"

namespace
{

// Builds the page that edits one element and the factory that creates it. Name and value are bound
// to the item's fields, while attributes are handled by hand: a combo lists their names and a line
// edit holds the value of the chosen one. fillParams rebuilds the combo, eParamsChange carries a
// value from the element to the edit, and eParvalChange carries typed text back through
// SaveParVal. The combo's positions are used as indexes into the element's parameter record, so
// both must stay in the same order.
TKelDXMLNode *nodeOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDXMLNode *>(aItem->GetCBN(QStringLiteral("XMLNode"))) : nullptr;
}

} // namespace

TKelFrmXMLNodeItem::TKelFrmXMLNodeItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmXMLNodeItem"));
    setWindowTitle(QStringLiteral("XML Node"));
    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eValue = new TTbMemoEdit(pClient);
    eValue->setObjectName(QStringLiteral("eValue"));
    eValue->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    eValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eParams = new QComboBox(pClient);
    eParams->setObjectName(QStringLiteral("eParams"));
    eParams->setEditable(false);
    eParval = new QLineEdit(pClient);
    eParval->setObjectName(QStringLiteral("eParval"));
    actAddParam = new QAction(QStringLiteral("&Add"), this);
    actAddParam->setObjectName(QStringLiteral("actAddParam"));
    actDelParam = new QAction(QStringLiteral("&Del"), this);
    actDelParam->setObjectName(QStringLiteral("actDelParam"));
    bAddParam = KelActionButton(pClient, QStringLiteral("bAddParam"), actAddParam, false);
    bDelParam = KelActionButton(pClient, QStringLiteral("bDelParam"), actDelParam, false);
    actDelParam->setEnabled(false); // deleting an attribute has no command
    connect(actAddParam, &QAction::triggered, this, &TKelFrmXMLNodeItem::actAddParamExecute);
    connect(eParams, &QComboBox::currentIndexChanged, this, &TKelFrmXMLNodeItem::eParamsChange);
    // textEdited is emitted for the user's typing but not for setText or clear, so showing another
    // attribute's value does not write it back to the element.
    connect(eParval, &QLineEdit::textEdited, this, &TKelFrmXMLNodeItem::eParvalChange);

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    const auto label = [this](const char *aName, const QString &aText, QWidget *aBuddy) {
        auto *l = new QLabel(aText, pClient);
        l->setObjectName(QLatin1String(aName));
        l->setBuddy(aBuddy);
        return l;
    };
    grid->addWidget(label("lName", QStringLiteral("Name:"), eName), 0, 0);
    grid->addWidget(eName, 0, 1, 1, 3);
    grid->addWidget(label("lValue", QStringLiteral("Value:"), eValue), 1, 0, Qt::AlignTop);
    grid->addWidget(eValue, 1, 1, 1, 3);
    grid->addWidget(label("lParams", QStringLiteral("Params:"), eParams), 2, 0);
    grid->addWidget(eParams, 2, 1);
    grid->addWidget(bAddParam, 2, 2);
    grid->addWidget(bDelParam, 2, 3);
    grid->addWidget(eParval, 3, 1, 1, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // A null event places pClient once before the page is shown; resizeEvent then skips the base
    // handler.
    resizeEvent(nullptr);
    TranslateForm();
}

void TKelFrmXMLNodeItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // Panel1's height is kept free at the bottom, and the height left for pClient stops at 0 on a
    // very low page.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TKelFrmXMLNodeItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    eName->SetField(item ? item->GetFBN(QStringLiteral("name")) : nullptr);
    eValue->SetField(item ? item->GetFBN(QStringLiteral("value")) : nullptr);
    // Another element's attributes have nothing to do with the position chosen before, so the list
    // starts at its first entry.
    fillParams(0);
}

void TKelFrmXMLNodeItem::fillParams(int aIndex)
{
    // Clearing the combo and adding its first entry both change the current index and so emit the
    // signal. The flag keeps eParamsChange quiet until the list is complete.
    m_filling = true;
    eParams->clear();
    eParval->clear();
    if (TKelDXMLNode *node = nodeOf(ItemData()))
        for (TMavField *f : *node->GetParams())
            eParams->addItem(f->Name());
    m_filling = false;
    if (eParams->count() > 0) {
        // The wanted index is brought into range: with 3 attributes, 5 becomes 2 and -1 becomes 0.
        eParams->setCurrentIndex(qBound(0, aIndex, eParams->count() - 1));
        // Called directly because setCurrentIndex emits nothing when the index is already current.
        // That is the case for index 0, which the combo chose itself while m_filling was set. For
        // other indexes the value is simply shown twice.
        eParamsChange(eParams->currentIndex());
    }
}

void TKelFrmXMLNodeItem::eParamsChange(int aIndex)
{
    TKelDXMLNode *node = nodeOf(ItemData());
    // The index is -1 when the combo is empty, and it is checked against the record because
    // GetField is called with it unchanged.
    if (m_filling || !node || aIndex < 0 || aIndex >= node->GetParams()->Count())
        return;
    eParval->setText(node->GetParams()->GetField(aIndex)->GetValue());
}

void TKelFrmXMLNodeItem::eParvalChange(const QString &aText)
{
    TKelDXMLNode *node = nodeOf(ItemData());
    // An element without attributes leaves the combo's text empty, and typing then changes
    // nothing.
    const QString name = eParams->currentText().trimmed();
    if (!node || name.isEmpty())
        return;
    node->SaveParVal(name, aText);
}

void TKelFrmXMLNodeItem::actAddParamExecute()
{
    TKelDXMLNode *node = nodeOf(ItemData());
    if (!node)
        return;
    QString name = QStringLiteral("Param Name");
    if (!KelInputQuery(QStringLiteral("New Param"), QStringLiteral("Enter new param name"), name))
        return;
    try {
        // A name the element already has is saved with its present value, so entering "x" where x
        // is "1" leaves "1" in place. A new name gets an empty value.
        node->SaveParVal(name, node->GetParams()->FieldByName(name.trimmed())
                                   ? node->GetParams()->FieldByName(name.trimmed())->GetValue()
                                   : QString());
    } catch (const std::exception &e) {
        ErrRaise(KelXmlType::XMLNode, KelFrmXMLName(), QStringLiteral("not_an_xml_name"),
                 QString::fromUtf8(e.what()), {ttError});
        // The combo is not refilled after a refused name, so the attribute chosen before stays
        // chosen.
        return;
    }
    TMavField *added = node->GetParams()->FieldByName(name.trimmed());
    // The attribute just added, or the existing one of that name, becomes the chosen one, so
    // typing in eParval goes to it.
    fillParams(node->GetParams()->IndexOf(added));
}

TKelVXMLNodeItem::TKelVXMLNodeItem()
{
    SetName(QStringLiteral("XMLNode"));
    TypeObject = KelXmlType::XMLNode;
    Bitmap = KelFrmXMLIcon(QStringLiteral("XMLNODEITEM"));
}

TKelFViewer *TKelVXMLNodeItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TKelFrmXMLNodeItem(aOwner); // owned by aOwner
    form->SetData(aObject);
    return form;
}
