// List viewer with navigation buttons and an incremental find panel: the user picks a column
// from a menu and types; the active row moves to the first item whose value in that column
// starts with the typed text, down or up from where the search began, wrapping around.
#pragma once

#include <QMetaObject>

#include "kelfviewlist.h"

class QLabel;
class QLineEdit;
class QToolButton;
class TKelNavigButton;

class TKelFListAvdViewer : public TKelFListViewer
{
    Q_OBJECT
public:
    explicit TKelFListAvdViewer(QWidget *aOwner = nullptr);
    // Unbinds the navigation buttons and stops watching the focus before the children go.
    ~TKelFListAvdViewer() override;

    QWidget *pButtons = nullptr; // bottom bar
    TKelNavigButton *bPrev = nullptr;
    TKelNavigButton *bNext = nullptr;
    TKelNavigButton *bFind = nullptr;
    QLabel *lKeys = nullptr;  // the primary key(s), filled by descendants
    QWidget *pFind = nullptr; // the find panel over the bottom-left corner; hidden until used
    QLabel *lFind = nullptr;
    QToolButton *bFindUp = nullptr;
    QToolButton *bFindDown = nullptr;
    QLineEdit *eFind = nullptr;
    QMenu *pmFind = nullptr; // one entry per column, named "pmi_" + the field name

    int FindStart = 0;  // the index the current search starts from
    qint8 FindStep = 1; // +1 searches down, -1 up
    QString FindName;   // the field searched
    QString FindText;   // the text sought

    // The list viewer's SetData; the navigation buttons are bound to the list and refreshed.
    void SetData(TKelObject *aObject) override;
    // Unbinds the navigation buttons, then the list viewer's MyCloseForm.
    void MyCloseForm() override;
    // Every navigation button of the form recomputes its enabled state.
    virtual void RefreshNavigButtons();
    void grdChangeRow(int aOldRow, int aNewRow) override;
    // Redraws when the list's active item is one of its items.
    void hndlChangeActive(TKelItemObject *aItem, int aIndex) override;
    // The list viewer's column, and an entry of the find menu for it.
    TTbGrdHdr *AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType, quint16 aWidth,
                         TCellWidthStyle aStyle) override;
    // Empties the columns and the find menu with them.
    void CreateHeader() override;

    // Pops the find menu up at the top-right corner of bFind.
    void bFindClick();
    // A column chosen in the find menu: the panel opens over it, searching from the active row.
    void hndlFindClick(QObject *Sender);
    void SetFindName(const QString &aName);
    void SetFindText(const QString &aText);
    // Case-insensitive prefix search from aStart by FindStep, then wrapping around; an empty text
    // matches every item. A search down from before the first item starts at the first.
    void FindFrom(int aStart, const QString &aFieldName, const QString &aText);
    void hndlFindFound(int aIndex);
    // Highlights the character that made the search fail and what follows it.
    void hndlFindNotFound();
    void eFindChange();
    void eFindKeyDown(const QKeyEvent *aEvent);
    void bFindUpClick();
    void bFindDownClick();
    void pFindExit();
    // The find panel at the size its controls ask, over the bottom-left corner.
    void placeFind();

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void bindNavigButtons(TKelListObject *aList);
    QMetaObject::Connection m_focusWatch;
};
