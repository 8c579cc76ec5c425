// Item viewer: edits one item with OK and Cancel.
#include "kelfviewitem.h"

#include <QAction>
#include <QPushButton>
#include <QResizeEvent>

QPushButton *KelActionButton(QWidget *aParent, const QString &aName, QAction *aAction, bool aBold)
{
    auto *button = new QPushButton(aAction->text(), aParent);
    button->setObjectName(aName);
    button->resize(75, 25);
    if (aBold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    QObject::connect(button, &QPushButton::clicked, aAction, [aAction] { aAction->trigger(); });
    QObject::connect(aAction, &QAction::changed, button, [button, aAction] {
        button->setText(aAction->text());
        button->setEnabled(aAction->isEnabled());
    });
    return button;
}

TKelFItemViewer::TKelFItemViewer(QWidget *aOwner) : TKelFViewer(aOwner)
{
    setObjectName(QStringLiteral("KelFItemViewer"));

    actOk = new QAction(QStringLiteral("OK"), Actions);
    actOk->setObjectName(QStringLiteral("actOk"));
    ActCancel = new QAction(QStringLiteral("Cancel"), Actions);
    ActCancel->setObjectName(QStringLiteral("ActCancel"));
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    connect(ActCancel, &QAction::triggered, this, [this] { ActCancelExecute(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    bOk = KelActionButton(Panel1, QStringLiteral("bOk"), actOk, true);
    bCancel = KelActionButton(Panel1, QStringLiteral("bCancel"), ActCancel, true);
    resizeEvent(nullptr);
}

TKelFItemViewer::~TKelFItemViewer()
{
    disconnect(actOk, nullptr, this, nullptr);
    disconnect(ActCancel, nullptr, this, nullptr);
    OnCloseClick = nullptr;
    releaseItem();
}

void TKelFItemViewer::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFViewer::resizeEvent(aEvent);
    // Panel1 is the bottom strip; the buttons keep to its top-right corner, Cancel last.
    Panel1->setGeometry(0, height() - 29, width(), 29);
    bCancel->move(Panel1->width() - 3 - bCancel->width(), 2);
    bOk->move(bCancel->x() - 5 - bOk->width(), 2);
}

void TKelFItemViewer::showEvent(QShowEvent *aEvent)
{
    TKelFViewer::showEvent(aEvent);
    FormShow();
}

void TKelFItemViewer::routeChangeField()
{
    if (m_item)
        m_item->OnChangeField = [this](TMavField *aField) { ChangeField(aField); };
}

void TKelFItemViewer::releaseItem()
{
    if (m_item)
        m_item->OnChangeField = nullptr;
    m_item = nullptr;
}

void TKelFItemViewer::SetData(TKelObject *aObject)
{
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    if (item != m_item)
        releaseItem(); // the item shown before no longer reports to this viewer
    TKelFViewer::SetData(aObject);
    m_item = item;
    routeChangeField();
    Refresh(nullptr);
}

void TKelFItemViewer::MyCloseForm()
{
    releaseItem();
    TKelFViewer::MyCloseForm();
}

void TKelFItemViewer::hndlRaise(const QString &aMessage, TSetKelRaiseType)
{
    KelShowMessage(aMessage);
}

void TKelFItemViewer::ChangeField(TMavField *) {}

void TKelFItemViewer::ClickOK()
{
    // An editor being left writes its value when it loses the focus.
    bOk->setFocus();
    if (!m_item)
        return;
    TKelListObject *list = m_item->ParentList();
    const bool joins = list && list->IndexOf(m_item) < 0;
    if (!m_item->ApplyEdit()) {
        FreeOnClose = false;
        return;
    }
    // A new item that joined its list by this OK changes its project, typed into or not: the
    // next save inserts it.
    if (joins && list->IndexOf(m_item) >= 0 && m_item->CanChanging)
        m_item->SetChanged(true);
    routeChangeField();
    finish(m_item->Owner, mrOk);
}

void TKelFItemViewer::ClickCancel()
{
    if (!m_item)
        return;
    TKelObject *parent = m_item->Owner;
    m_item->RevertEdit();
    routeChangeField();
    finish(parent, mrCancel);
}

bool TKelFItemViewer::ApplyPendingEdit()
{
    if (!m_item || !m_item->RevertFields)
        return true;
    const QPointer<TKelFItemViewer> self(this);
    TKelItemObject *item = m_item;
    ClickOK();
    // A successful OK detached the page; a refused one kept the item in edit.
    return !self || m_item != item || !item->RevertFields;
}

void TKelFItemViewer::finish(TKelObject *aParent, TModalResult aResult)
{
    const QPointer<TKelFItemViewer> self(this);
    ChangeForm(aParent);
    if (!self)
        return;
    if (OnCloseClick)
        OnCloseClick(aResult);
    if (!self)
        return;
    FreeOnClose = true;
    if (!OnChangeForm)
        close(); // a stand-alone viewer: the close frees it later, after this call
    MyCloseForm();
}

void TKelFItemViewer::actOkExecute()
{
    bOk->setFocus();
    ClickOK();
}

void TKelFItemViewer::ActCancelExecute()
{
    bCancel->setFocus();
    ClickCancel();
}
