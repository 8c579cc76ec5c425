// The host's list of open child windows (project windows, the log window), in opening order,
// through which the host asks them all to close. The list does not own the windows; a window that
// is destroyed drops out of it.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class TKelWinManag
{
public:
    TKelWinManag() = default;
    // Asks the windows first (CloseAll), as the list goes away with its host.
    ~TKelWinManag();
    TKelWinManag(const TKelWinManag &) = delete;
    TKelWinManag &operator=(const TKelWinManag &) = delete;

    void Add(QWidget *aForm);
    // Takes the window at that index off the list; an index out of range does nothing.
    void Delete(int aIndex);
    // Takes the window off the list when listed.
    void Remove(QWidget *aForm);
    // The window's index, -1 when it is not listed.
    int FindWin(QWidget *aForm) const;
    // The window at that index; nil when out of range or destroyed.
    QWidget *GetForm(int i) const;
    int Count() const { return int(m_items.size()); }

    // Asks the windows, last first, whether they may close: a window answers through an
    // invokable "bool FormCloseQuery()" and agrees when it has none. The first refusal ends the
    // questions; True only when every window agreed (and for an empty list).
    bool CloseAll();
    // Closes every listed window, last first; a window may refuse in its close handler and then
    // stays listed. Windows destroyed meanwhile are skipped.
    void FreeAll();

private:
    void prune();
    QList<QPointer<QWidget>> m_items;
};
