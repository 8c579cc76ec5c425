// The data viewer of kelFrmLite: the page that shows and edits the rows of a data list (type 113)
// as they arrive, marks them added, deleted or edited, and applies or reverts all changes at once
// through the data list's "DataList". The page owns the data list object it shows.
#pragma once

#include <QDialog>
#include <QStringList>

#include "kelfview.h"
#include "kelfwladvviewer.h"
#include "keludllreg.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;
class TKelComboBox;
class TKelDDataList;
class TKelNavigButton;
class TMavFields;

// Viewer factory "DataList" of type 113.
class TKelVDataList : public TKelView
{
public:
    TKelVDataList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// Two lists of names, moved between them by the buttons (or a double click); OK keeps the
// result. The primary-key choice of the data viewer.
class TFrmDualList : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDualList(QWidget *aOwner = nullptr);

    QLabel *lSource = nullptr;
    QLabel *lDest = nullptr;
    QListWidget *eSource = nullptr;
    QListWidget *eDest = nullptr;
    QPushButton *bToDest = nullptr;
    QPushButton *bToSource = nullptr;
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    TModalResult ModalResult = mrNone;

    void SetTitles(const QString &aTitle, const QString &aSource, const QString &aDest, const QString &aOk);
    void SetItems(const QStringList &aSource, const QStringList &aDest);
    QStringList SourceItems() const;
    QStringList DestItems() const;
    // Moves the chosen entries of one list to the end of the other.
    void MoveToDest();
    void MoveToSource();
    // Shows the dialog modally (KelShowModal): mrOk or mrCancel.
    TModalResult Execute();
};

class TFrmDataList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmDataList(QWidget *aOwner = nullptr);
    // Stops a running fetch, takes the page's handlers off the data list and frees it with its
    // rows: the page owns the data list object it shows.
    ~TFrmDataList() override;

    QToolButton *bStop = nullptr;
    TKelNavigButton *bEdit = nullptr;
    TKelNavigButton *bAdd = nullptr;
    TKelNavigButton *bDel = nullptr;
    QToolButton *bRevertDeleted = nullptr;
    TKelNavigButton *bApply = nullptr;
    TKelNavigButton *bCancel = nullptr;
    QLabel *lTableName = nullptr;
    TKelComboBox *eTableName = nullptr;
    QToolButton *bPrimaryKey = nullptr;
    TFrmDualList *FrmPrimaryKey = nullptr;
    QTimer *RefreshTimer = nullptr;
    QAction *actEnter = nullptr;

    bool ViewMode = true; // view mode; False while the page edits
    int LastCount = -1;   // rows seen at the previous timer tick

    // The data list behaviour object of the shown object; nil when none.
    TKelDDataList *DataList() const;
    // Whether rows are still arriving.
    bool Loading() const { return m_loading; }

    // Shows (and from now on owns) a data list: its events come to the page, the table combo
    // offers the connection's tables, the page is in view mode and follows the fetch until the
    // data list reports its last row.
    void SetData(TKelObject *aObject) override;
    // Stops a running fetch.
    void MyCloseForm() override;
    void Refresh(TKelItemObject *aItem) override;
    // True without unsaved changes; otherwise asks whether to save (Yes applies and closes only
    // when everything was written, No takes the edits back once the page closes, Cancel keeps
    // the page).
    bool HasClose() override;
    void hndlChangeActive(TKelItemObject *aItem, int aIndex) override;
    void CreateHeader() override;
    // The data list's last row: the fetch ended (or was stopped).
    virtual void hndlLastRow(void *Sender);

    // The columns: the row marks, then one read-only, sortable column per header field.
    void CreateMyHeader(TMavFields *aHead);
    void hndlChangeTable(void *Sender);
    void hndlChanged(void *Sender);
    // View mode (True) or edit mode (False). Leaving edit mode ends the open cell edit; False
    // when that edit's text was refused (the page stays in edit mode, the text stays).
    bool SetReadOnly(bool aReadOnly);
    // Ends the open cell edits as leaving their cells does; False when a text was refused (told
    // to the user, the edit stays open).
    bool endOpenEdits();

    void RefreshTimerTimer();
    // Ends the loading; while Apply runs, ends the Apply instead (its rows not yet written stay
    // marked, and the Apply says how many it wrote).
    void bStopClick();
    void bEditClick();
    void bAddClick();
    void bDelClick();
    void bRevertDeletedClick();
    void bApplyClick();
    void bCancelClick();
    void bPrimaryKeyClick();
    void actEnterExecute();

    void grdCellEdit(int aCol, int aRow, QWidget *aControl, bool &aReadOnly);
    void grdCellDoneEdit(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdFixedCellClick(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdCustomDraw(QPainter *aCanvas, int ACol, int ARow, const QRect &ARect, TGridDrawState AState,
                       bool &Handled);
    void grdNewRow(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdChangeRow(int aOldRow, int aNewRow) override;
    // A column for a field, made by the data viewer's own header kinds: a refused cell text is
    // told to the user and stays in its editor.
    TTbGrdHdr *AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType, quint16 aWidth,
                         TCellWidthStyle aStyle) override;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void releaseDataList();
    // Ctrl+C on the grid: the page's command that copies the chosen rows as text, when there is one.
    void copyRowsAsText();
    // The open cell edit is dropped, not taken.
    void dropOpenEdit();
    // Esc in a cell: the open edit is dropped and the page views; an added row left untouched
    // goes.
    void escapeEdit();
    // Writes the edited cell into the row's field by the field's type; the row stays open. A date
    // or time is kept in the form the column shows fetched ones, where that is the same value to
    // the engine (KelShownDate, KelShownTime).
    void takeCellValue(TKelItemObject *aRow, TMavField *aField, TTbGrdHdr *aHeader, bool aEmpty);
    bool isAutoincColumn(const QString &aName) const;
    // A time-of-day column of the table (its values are texts to the fields).
    bool isTimeColumn(const QString &aName) const;
    // Every row edit still open is taken into its row, so that the row's marks and its
    // database values (found by the key) are what apply and revert work with.
    // For a revert, an edit its row cannot take is given up instead.
    void endEditCycles(bool aForRevert = false);
    // Gives an edited row the values it had in the database; a deleted row loses its mark.
    void revertRow(TKelItemObject *aRow);
    // The rows the buttons act on: the selected ones, else the active one (list order).
    QList<TKelItemObject *> chosenRows() const;
    // Runs a handler of the page; an error is told to the user and the page stays usable.
    template <class F> void guarded(F aHandler);
    bool m_loading = false;
    // The added row last told to need a reload: the grid asks again for its cells as the cursor
    // passes, and the user is told once.
    std::weak_ptr<const void> m_reloadTold;
    // "No" to the question about unsaved data: the edits go when the page lets its rows go, not
    // before (an exit stopped by a later question keeps them).
    bool m_dropAnswered = false;
    void dropAnsweredEdits();
    // Frees the data list objects of the page but aShown and those it hangs from.
    void freeOwned(const TKelObject *aShown);
    QList<TKelListObject *> m_owned; // the data list objects the page frees, in the order shown
};

// Whether a data viewer page has taken the data list object (and will free it).
bool KelDataListShownByPage(const TKelObject *aObject);

void KelRegisterDataViewer(TKelHandle aHandle, const QString &aName);
