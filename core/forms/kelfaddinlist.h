// Add-in manager of Kelbase: the modal window over the add-in registry that lists the loaded
// add-in libraries with their counts and versions, loads a further plug-in file, forgets a
// library, moves libraries up and down (the order the configuration keeps), and shows the
// factories of one library.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QShowEvent;
class TKelLibrary;
class TTbEventGrid;
class TTbGrdHdr;
class TTbGrdHdrList;

// The manager. Row r of the grid (from 1) is library r - 1 of LibraryList. The form is kept
// between uses (closing hides it).
class TFrmAddinList : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmAddinList(QWidget *aOwner = nullptr);
    ~TFrmAddinList() override;

    QMenuBar *MainMenu = nullptr;
    QMenu *pmAddin = nullptr;          // the grid's popup menu
    TTbEventGrid *GrdAdding = nullptr; // row select
    TTbGrdHdrList *hdrAddin = nullptr; // read only
    QWidget *Panel1 = nullptr;
    QPushButton *bOk = nullptr;       // default, result mrOk
    QPushButton *bHelp = nullptr;     // no action
    QAction *actComponents = nullptr; // "Show Components", hidden
    QAction *actViews = nullptr;      // "Show Views", hidden
    QAction *actLoad = nullptr;
    QAction *actUnload = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    TModalResult ModalResult = mrNone;

    // One row per library; the commands on a row are enabled only while a row is active and
    // libraries exist.
    void Refresh();
    void FormShow();
    void GrdAddingGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    // The factories of the active row's library, in the kept factory list form.
    void actComponentsExecute();
    void actViewsExecute();
    // Asks for a plug-in file (file dialog hook) and loads it without initialising it; the
    // registry keeps where it came from, so the next start loads it again. A file that cannot be
    // loaded is reported (the log says why).
    void actLoadExecute();
    // Forgets the active row's library (its module stays loaded).
    void actUnloadExecute();
    // Exchanges the active row's library with the one above / below, with their orders; the
    // active row follows the library. Nothing on the first / last row.
    void actUpExecute();
    void actDownExecute();
    // Shows the form modally (KelShowModal); mrOk or mrCancel.
    TModalResult ShowModal();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    // The active row's library; nil when no row is active.
    TKelLibrary *activeLibrary() const;
    void enableCommands(int aRow);
    void exchange(int aRow, int aOtherRow);
};

// Made by the first ShowAddinModules and kept; nil before.
extern TFrmAddinList *FrmAddinList;

// Makes the manager when needed and shows it modally.
void ShowAddinModules();
