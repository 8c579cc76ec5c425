// The page of one XML file.
#include "kelfwixml.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "codes.h"
#include "hvxml.h"
#include "kelcreatefrmxml.h"
#include "keldxml.h"
#include "kelxmltypes.h"
#include "tbedit.h"

namespace
{

// Builds the page that edits one XML file and the factory that creates it. SetData binds the path
// edit to the item's "name" field and copies the header lines into a plain text box; from then on
// each change of that box is written straight into the document's header list. The m_filling flag
// separates text put in by SetData from text typed by the user. The document is looked up again
// through the item on each use, so no pointer to it is kept.
TKelDXML *fileOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDXML *>(aItem->GetCBN(QStringLiteral("XML"))) : nullptr;
}

} // namespace

TKelFrmXMLItem::TKelFrmXMLItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmXMLItem"));
    setWindowTitle(QStringLiteral("XML Document"));
    pClient = new QWidget(this);
    pClient->setObjectName(QStringLiteral("pClient"));
    eName = new TTbEdit(pClient);
    eName->setObjectName(QStringLiteral("eName"));
    eHead = new QPlainTextEdit(pClient);
    eHead->setObjectName(QStringLiteral("eHead"));
    eHead->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(eHead, &QPlainTextEdit::textChanged, this, &TKelFrmXMLItem::eHeadChange);
    actBrowse = new QAction(QStringLiteral("Browse"), this);
    actBrowse->setObjectName(QStringLiteral("actBrowse"));
    connect(actBrowse, &QAction::triggered, this, &TKelFrmXMLItem::actBrowseExecute);
    bBrowse = KelActionButton(pClient, QStringLiteral("bBrowse"), actBrowse, false);

    auto *grid = new QGridLayout(pClient);
    grid->setContentsMargins(8, 8, 8, 4);
    auto *lName = new QLabel(QStringLiteral("File Name:"), pClient);
    lName->setObjectName(QStringLiteral("lName"));
    lName->setBuddy(eName);
    auto *lHead = new QLabel(QStringLiteral("XML Head:"), pClient);
    lHead->setObjectName(QStringLiteral("lHead"));
    lHead->setBuddy(eHead);
    grid->addWidget(lName, 0, 0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(bBrowse, 0, 2);
    grid->addWidget(lHead, 1, 0, 1, 3);
    grid->addWidget(eHead, 2, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    // There is no event yet, so a null one is passed to place pClient once before the page is
    // shown.
    resizeEvent(nullptr);
    TranslateForm();
}

void TKelFrmXMLItem::resizeEvent(QResizeEvent *aEvent)
{
    // The constructor's null call must stop short of the base handler, which expects a real event.
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // A strip of Panel1's height stays free at the bottom: 300 high with a panel of 40 gives
    // pClient 260. A page lower than the panel gives 0, not a negative height.
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TKelFrmXMLItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    eName->SetField(item ? item->GetFBN(QStringLiteral("name")) : nullptr);
    // setPlainText emits textChanged, which runs eHeadChange. Without the flag, just showing a
    // file would rewrite its header and mark it modified.
    m_filling = true;
    TKelDXML *file = fileOf(item);
    eHead->setPlainText(file && file->Document->HasHead() ? file->Document->GetHead()->Text() : QString());
    m_filling = false;
}

void TKelFrmXMLItem::eHeadChange()
{
    TKelDXML *file = fileOf(ItemData());
    if (m_filling || !file)
        return;
    TStringList *head = file->Document->GetHead();
    // The list is rebuilt from the whole text on each change. Blank lines are left out and the
    // others keep their spaces, so "a", "", " b" is stored as "a", " b".
    head->Clear();
    const QStringList lines = eHead->toPlainText().split(u'\n');
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            head->Add(line);
    file->MarkModified();
}

void TKelFrmXMLItem::actBrowseExecute()
{
    // Events run while the dialog is open: a script or timer may close this page, or remove the
    // file, meanwhile.
    const QPointer<TKelFrmXMLItem> alive(this);
    const TWatchedPtr<TKelItemObject> item(ItemData());
    if (!item)
        return;
    const QString path = SelectFileName(QStringLiteral("*.xml"));
    // An empty path means the dialog was cancelled, and "name" then keeps its value.
    if (!path.isEmpty() && alive && item)
        item->GetFBN(QStringLiteral("name"))->SetString(path);
}

TKelVFrmXMLItem::TKelVFrmXMLItem()
{
    SetName(QStringLiteral("XML"));
    TypeObject = KelXmlType::XML;
    Bitmap = KelFrmXMLIcon(QStringLiteral("XMLFILE"));
}

TKelFViewer *TKelVFrmXMLItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TKelFrmXMLItem(aOwner); // owned by aOwner
    form->SetData(aObject);
    return form;
}
