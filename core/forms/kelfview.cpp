// Viewer base form and the list of open viewers.
#include "kelfview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>

#include "keluaction.h"
#include "keluservices.h"
#include "rtl.h"
#include "tbmodal.h"

// Provides message and confirmation boxes, modal showing of forms, the base of the viewers and the
// list of open ones. Boxes and modal showing go through replaceable hooks, and the functions
// around them turn whatever comes back into a valid answer. A viewer works on an object it does
// not own: its host sets the callbacks, calls SetData and Refresh, and must call MyCloseForm
// before that object goes away. The list holds guarded pointers, so viewers freed elsewhere leave
// null entries that its walks skip.
std::function<void(const QString &aText)> KelShowMessageHook = [](const QString &aText) {
    QMessageBox::information(TbDialogOwner(), QApplication::applicationDisplayName(), aText);
};

void KelShowMessage(const QString &aText)
{
    if (KelShowMessageHook)
        KelShowMessageHook(aText);
}

std::function<TModalResult(const QString &aText, bool aCancel)> KelConfirmHook = [](const QString &aText,
                                                                                    bool aCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (aCancel)
        buttons |= QMessageBox::Cancel;
    const auto answer = QMessageBox::question(TbDialogOwner(), QApplication::applicationDisplayName(), aText,
                                              buttons, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return mrYes;
    return answer == QMessageBox::No || !aCancel ? mrNo : mrCancel;
};

TModalResult KelConfirm(const QString &aText, bool aCancel)
{
    // Without a hook nobody can be asked, so the answer is the one that does not agree.
    if (!KelConfirmHook)
        return aCancel ? mrCancel : mrNo;
    const TModalResult answer = KelConfirmHook(aText, aCancel);
    // Any other answer of a hook is mapped to a button that was offered: mrCancel without aCancel
    // becomes mrNo.
    if (answer == mrYes || answer == mrNo)
        return answer;
    return aCancel ? mrCancel : mrNo;
}

TChangedFileAnswer KelAskChangedFile(const QString &aFileName)
{
    const QString text =
        Format(KelTextOr(QStringLiteral("kelfview.file_changed__s"),
                         QStringLiteral("The file %s was changed by another program since it was opened "
                                        "here. Overwrite it with the edit made here (Yes), reload it and "
                                        "lose the edit (No), or save nothing and keep the edit (Cancel)?")),
               {aFileName});
    switch (KelConfirm(text, true)) {
    case mrYes:
        return TChangedFileAnswer::Overwrite;
    case mrNo:
        return TChangedFileAnswer::Reload;
    default:
        return TChangedFileAnswer::Cancel;
    }
}

std::function<void(QWidget *aForm)> KelShowModalHook;

namespace
{

// Ends a modal loop when its form is hidden (closed); Esc that no control of the form took
// closes it, as it cancels a dialog.
class ModalWatch : public QObject
{
public:
    ModalWatch(QWidget *aForm, QEventLoop *aLoop) : m_form(aForm), m_loop(aLoop)
    {
        aForm->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Hide)
            m_loop->quit();
        if (aEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent *>(aEvent)->modifiers() == Qt::NoModifier) {
            m_form->close();
            // The key is used up here, so the form's own keyPressEvent does not see it.
            return true;
        }
        return false;
    }

private:
    QWidget *m_form;
    QEventLoop *m_loop;
};

} // namespace

void KelRunModalLoop(QWidget *aForm)
{
    // The form may be deleted while the loop runs, and the plain pointer could not tell.
    const QPointer<QWidget> form(aForm);
    QEventLoop loop;
    ModalWatch watch(aForm, &loop);
    // Covers a form that is deleted without a Hide event reaching the watch; the loop would
    // otherwise run on.
    QObject::connect(aForm, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Set before show(), since a change of modality has no effect on a window already visible.
    aForm->setWindowModality(Qt::ApplicationModal);
    aForm->show();
    aForm->raise();
    aForm->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (form)
        aForm->removeEventFilter(&watch);
}

TModalResult KelShowModal(QWidget *aForm, TModalResult &aResult)
{
    const QPointer<QWidget> form(aForm);
    // A result left from an earlier showing must not count as the answer to this one.
    aResult = mrNone;
    // Over the window the user works in, centred on it.
    TbPlaceModal(aForm);
    if (KelShowModalHook)
        KelShowModalHook(aForm);
    else
        KelRunModalLoop(aForm);
    // aResult is usually a member of the form, so it may be read only after the form is known to
    // be alive.
    if (!form)
        return mrCancel;
    return aResult == mrNone ? mrCancel : aResult;
}

QString KelRowOfRows(int aRow, int aCount)
{
    const QString text = KelTextOr(QStringLiteral("status.rowofrows"), QStringLiteral("%d / %d"));
    try {
        return Format(text, {aRow, aCount});
    } catch (const Exception &) {
        // A language text that does not take two numbers must not stop the viewer.
        return Format(QStringLiteral("%d / %d"), {aRow, aCount});
    }
}

namespace
{

// Keeps a viewer over the whole client area of its owner, unless a layout of the owner places it.
class FillOwner : public QObject
{
public:
    // Being a child of the viewer, the filter is freed with it and m_viewer stays valid for as
    // long as it is used.
    explicit FillOwner(QWidget *aViewer) : QObject(aViewer), m_viewer(aViewer) {}

    void fit()
    {
        QWidget *owner = m_viewer->parentWidget();
        if (!owner || m_viewer->isWindow())
            return;
        if (QLayout *layout = owner->layout(); layout && layout->indexOf(m_viewer) >= 0)
            return;
        m_viewer->setGeometry(owner->rect());
    }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aWatched == m_viewer->parentWidget() && aEvent->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    QWidget *m_viewer;
};

} // namespace

// --- TKelFViewer ---

TKelFViewer::TKelFViewer(QWidget *aOwner)
    : TFrmLanguage(aOwner, aOwner ? Qt::Widget : Qt::Window), ActionStock(std::make_unique<TKelActionStock>())
{
    setObjectName(QStringLiteral("KelFViewer"));
    resize(413, 253);
    Actions = new QObject(this);
    Actions->setObjectName(QStringLiteral("Actions"));
    if (aOwner) {
        auto *fill = new FillOwner(this);
        aOwner->installEventFilter(fill);
        // Fits at once, because the owner may not be resized again after this.
        fill->fit();
    }
}

TKelFViewer::~TKelFViewer()
{
    // The callbacks go first, so that nothing set off by freeing the stock can reach the host
    // through ChangeForm or StatusBar.
    OnChangeForm = nullptr;
    OnStatusBar = nullptr;
    ActionStock.reset();
}

void TKelFViewer::SetData(TKelObject *aObject)
{
    Data = aObject;
}

void TKelFViewer::MyCloseForm()
{
    OnChangeForm = nullptr;
    // Goes through the virtual setter, so a descendant that passes the callback on clears its
    // copies too.
    SetOnStatusBar(nullptr);
    // The stock keeps no reference into a tree the viewer no longer shows.
    ActionStock->ClearItems();
    ActionStock->Data = nullptr;
    Data = nullptr;
}

void TKelFViewer::SetOnStatusBar(TEvntKelStatusBar aEvent)
{
    OnStatusBar = std::move(aEvent);
}

void TKelFViewer::Refresh(TKelItemObject *) {}

bool TKelFViewer::HasClose()
{
    return true;
}

void TKelFViewer::ChangeForm(TKelObject *aObject)
{
    if (OnChangeForm)
        OnChangeForm(aObject);
}

void TKelFViewer::StatusBar(quint8 aBar, const QString &aText)
{
    if (OnStatusBar)
        OnStatusBar(aBar, aText);
}

void TKelFViewer::closeEvent(QCloseEvent *aEvent)
{
    // Set at each close, as FreeOnClose may have changed since the last one. Qt then frees the
    // form once the close is accepted.
    setAttribute(Qt::WA_DeleteOnClose, FreeOnClose);
    if (FreeOnClose)
        aEvent->accept();
    else
        aEvent->ignore();
}

// --- TKelUViewList ---

void TKelUViewList::AddView(TKelFViewer *aViewer)
{
    m_items.append(aViewer);
}

TKelFViewer *TKelUViewList::GetView(int i) const
{
    return i >= 0 && i < m_items.size() ? m_items[i].data() : nullptr;
}

int TKelUViewList::IndexOf(const TKelFViewer *aViewer) const
{
    // Freed viewers keep their places, so indexes do not shift. A null aViewer matches the first
    // freed entry, and Remove(nullptr) drops that one.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i] == aViewer)
            return i;
    return -1;
}

void TKelUViewList::Remove(TKelFViewer *aViewer)
{
    const int i = IndexOf(aViewer);
    if (i >= 0)
        m_items.removeAt(i);
}

bool TKelUViewList::HasClose() const
{
    for (const auto &viewer : m_items)
        if (viewer && !viewer->HasClose())
            return false;
    return true;
}

void TKelUViewList::RefreshAll() const
{
    const QList<QPointer<TKelFViewer>> viewers = m_items; // a refresh may change the list
    // The copied pointers are guarded too: a viewer deleted by another's refresh turns null and is
    // passed over.
    for (auto i = viewers.size() - 1; i >= 0; --i)
        if (viewers[i])
            viewers[i]->Refresh(nullptr);
}

void TKelUViewList::ClosedAll()
{
    while (!m_items.isEmpty()) {
        // Taken off the list before it is detached, so code run by MyCloseForm no longer finds it
        // there. The loop tests the list anew each time and copes with entries removed meanwhile.
        QPointer<TKelFViewer> viewer = m_items.takeLast();
        if (viewer)
            viewer->MyCloseForm();
    }
}
