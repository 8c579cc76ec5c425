// The host's list of open child windows.
#include "keluwinmanag.h"

#include <QMetaObject>

// Keeps weak pointers to windows in the order they were added, so a destroyed window turns into a
// null entry until prune drops it. CloseAll only asks the windows whether they may close, while
// FreeAll closes them; both go from the newest to the oldest.
TKelWinManag::~TKelWinManag()
{
    CloseAll();
}

void TKelWinManag::prune()
{
    m_items.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
}

void TKelWinManag::Add(QWidget *aForm)
{
    // Dropping dead entries shifts later ones down, so an index from FindWin may not hold after
    // this call.
    prune();
    if (aForm && FindWin(aForm) < 0)
        m_items.append(aForm);
}

void TKelWinManag::Delete(int aIndex)
{
    if (aIndex >= 0 && aIndex < m_items.size())
        m_items.removeAt(aIndex);
}

void TKelWinManag::Remove(QWidget *aForm)
{
    Delete(FindWin(aForm));
}

int TKelWinManag::FindWin(QWidget *aForm) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i] == aForm)
            return i;
    return -1;
}

QWidget *TKelWinManag::GetForm(int i) const
{
    return i >= 0 && i < m_items.size() ? m_items[i].data() : nullptr;
}

bool TKelWinManag::CloseAll()
{
    const QList<QPointer<QWidget>> forms = m_items;
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        QWidget *form = it->data();
        if (!form)
            continue;
        bool canClose = true;
        const QMetaObject *meta = form->metaObject();
        // A window without this method counts as agreeing. The direct call has the answer ready on
        // return, and the first refusal ends the round.
        if (meta->indexOfMethod("FormCloseQuery()") >= 0)
            QMetaObject::invokeMethod(form, "FormCloseQuery", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, canClose));
        if (!canClose)
            return false;
    }
    return true;
}

void TKelWinManag::FreeAll()
{
    // A closing window may take itself off the list: walk a copy.
    const QList<QPointer<QWidget>> forms = m_items;
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (QWidget *form = it->data())
            form->close();
    prune();
}
