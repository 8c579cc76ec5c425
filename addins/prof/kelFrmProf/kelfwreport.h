// The report viewers: the reports list, the report page with its bands, the band and cell
// dialogs, the template text page and the two setting pages of the report layout database.
#pragma once

#include <functional>

#include "kelfconnectsetting.h"
#include "kelfsettingpage.h"
#include "kelfviewitemlist.h"
#include "kelfwladvviewer.h"
#include "kelproftypes.h"
#include "keludllreg.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class TKelDReport;
class TTbBitCheckBox;
class TTbComboBoxNoS;
class TTbEdit;
class TTbMemoEdit;
class TTbSynMemoEdit;

// The font dialog of the cell dialog: starts with aFont and aColor (a colour number), answers
// whether the user accepted and leaves the choice in both. The real QFontDialog plus a
// QColorDialog for the text colour when unset (Qt's font dialog has no colour).
extern std::function<bool(QFont &aFont, qint64 &aColor)> KelReportFontHook;
// The colour dialog of the cell dialog (colour numbers); the real QColorDialog when unset.
extern std::function<bool(qint64 &aColor)> KelReportColorHook;

// "Reports": the list of reports.
class TFrmReportList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmReportList(QWidget *aOwner = nullptr);
    // The inherited columns, then "name".
    void CreateHeader() override;
};

// "Report Settings": the layout database's connection and the report defaults.
class TFrmReportConnectSetting : public TFrmConnectSetting
{
    Q_OBJECT
public:
    explicit TFrmReportConnectSetting(QWidget *aOwner = nullptr);
    QGroupBox *gbDefaults = nullptr;
    TTbEdit *eFontName = nullptr;
    TTbEdit *eFontSize = nullptr;
    TTbEdit *eCellWidth = nullptr;
    TTbEdit *eBandHeight = nullptr;
    TTbEdit *eReportWidth = nullptr;
    void SetData(TKelObject *aObject) override;
};

// "Memo": the free note of the report settings.
class TFrmMemoSetting : public TFrmSettingPage
{
    Q_OBJECT
public:
    explicit TFrmMemoSetting(QWidget *aOwner = nullptr);
    TTbMemoEdit *eMemo = nullptr;
    void SetData(TKelObject *aObject) override;
};

// What the report page and the band dialog share: a group with the name and the type (with the
// type picker) above the grid of children, New/Edit/Delete through the child's dialog, Up, Down.
class TFrmReportGridItem : public TKelFItemListViewer
{
    Q_OBJECT
public:
    QGroupBox *gbReport = nullptr;
    TTbEdit *eName = nullptr;
    QLineEdit *eType = nullptr; // "<type> - "
    QPushButton *bSelDir = nullptr;
    QAction *actSelDir = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    QPushButton *bUp = nullptr;
    QPushButton *bDown = nullptr;

    void SetData(TKelObject *aObject) override;
    void Refresh(TKelItemObject *aItem) override;
    void ChangeField(TMavField *aField) override;
    // Without children: delete, edit, Up and Down off; Up off on the first, Down on the last.
    void RefreshBtn() override;
    // The child on the active row; nil when none.
    TKelItemObject *ActiveChild();

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
    void actUpExecute();
    void actDownExecute();
    // "type" := the type chosen in the picker, when it was closed with "Select".
    void actSelDirExecute();

protected:
    TFrmReportGridItem(QWidget *aOwner, quint16 aChildType, quint16 aDialogType, const QString &aTypeFormat);
    void resizeEvent(QResizeEvent *aEvent) override;
    // Called after the children changed; the report page regenerates its template.
    virtual void ChildrenChanged() {}
    // The group's controls are laid in rows of this grid.
    class QGridLayout *Layout = nullptr;
    QList<QPushButton *> SideButtons; // the buttons right of the grid, from the top
    int GroupHeight = 60;

private:
    void showType();
    void move(int aStep);
    quint16 m_childType;
    quint16 m_dialogType;
    QString m_typeFormat;
};

// "Report": a report with the grid of its bands.
class TFrmReportItem : public TFrmReportGridItem
{
    Q_OBJECT
public:
    explicit TFrmReportItem(QWidget *aOwner = nullptr);
    QAction *actCreateHead = nullptr;
    QPushButton *bCreateHead = nullptr;
    void SetData(TKelObject *aObject) override;
    void RefreshBtn() override;
    void actCreateHeadExecute();
    // The report's "Report" behaviour; nil when none.
    TKelDReport *Report();

protected:
    void ChildrenChanged() override;
};

// "Band": the band dialog with the grid of its cells.
class TFrmReportBandList : public TFrmReportGridItem
{
    Q_OBJECT
public:
    explicit TFrmReportBandList(QWidget *aOwner = nullptr);
    TTbEdit *eHeight = nullptr;
    TTbBitCheckBox *eAfterBand = nullptr;
    QAction *actAddAll = nullptr;
    QPushButton *bAddAll = nullptr;
    void SetData(TKelObject *aObject) override;
    // A cell per field of a row of the band's type, "[name]" as its value.
    void actAddAllExecute();
};

// "Cell Properties": one cell.
class TFrmReportFieldItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmReportFieldItem(QWidget *aOwner = nullptr);
    TTbEdit *eName = nullptr;
    TTbEdit *eCaption = nullptr;
    TTbEdit *eFontname = nullptr;
    QPushButton *bFont = nullptr;
    TTbEdit *eFontsize = nullptr;
    TTbComboBoxNoS *eHAlign = nullptr;
    TTbComboBoxNoS *eVAlign = nullptr;
    QLabel *eColor = nullptr; // the sample
    QPushButton *bColor = nullptr;
    TTbComboBoxNoS *eWordWrap = nullptr;
    TTbComboBoxNoS *eAutostretch = nullptr;
    TTbEdit *eTextAngle = nullptr;
    TTbEdit *eWidth = nullptr;
    void SetData(TKelObject *aObject) override;
    // The sample shows "color", "fontcolor", "bold", "underline", "italic".
    void NastavBarvu();
    void bFontClick();
    void bColorClick();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    QWidget *pClient = nullptr;
};

// "Source": the report's template text.
class TFrmReportItemTemp : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmReportItemTemp(QWidget *aOwner = nullptr);
    QPushButton *bGenerate = nullptr;
    TTbSynMemoEdit *eTemplate = nullptr;
    void SetData(TKelObject *aObject) override;
    void actGenerateExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};

// An edit that takes whole numbers only (a minus and digits).
void KelIntegerOnly(QLineEdit *aEdit);

template <class TForm> class TKelVReportPage : public TKelView
{
public:
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override
    {
        auto *form = new TForm(aOwner); // owned by aOwner
        form->SetData(aObject);
        if constexpr (std::is_base_of_v<TKelFListViewer, TForm>)
            form->CreateHeader();
        return form;
    }

protected:
    TKelVReportPage(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
};

class TKelVReportList : public TKelVReportPage<TFrmReportList>
{
public:
    TKelVReportList() : TKelVReportPage(QStringLiteral("ReportList"), KelProfType::ReportList) {}
};
class TKelVSReportConnectSetting : public TKelVReportPage<TFrmReportConnectSetting>
{
public:
    TKelVSReportConnectSetting() : TKelVReportPage(QStringLiteral("ReportConnectSetting"), 138) {}
};
class TKelVReportItem : public TKelVReportPage<TFrmReportItem>
{
public:
    TKelVReportItem() : TKelVReportPage(QStringLiteral("ReportItem"), 132) {}
};
class TKelVReportBandList : public TKelVReportPage<TFrmReportBandList>
{
public:
    TKelVReportBandList() : TKelVReportPage(QStringLiteral("ReportBandList"), 139) {}
};
class TKelVReportFieldItem : public TKelVReportPage<TFrmReportFieldItem>
{
public:
    TKelVReportFieldItem() : TKelVReportPage(QStringLiteral("ReportField"), 137) {}
};
class TKelVReportTempItem : public TKelVReportPage<TFrmReportItemTemp>
{
public:
    TKelVReportTempItem() : TKelVReportPage(QStringLiteral("ReportItem"), 132) {}
};
class TKelVSMemoSetting : public TKelVReportPage<TFrmMemoSetting>
{
public:
    TKelVSMemoSetting() : TKelVReportPage(QStringLiteral("MemoSetting"), 138) {}
};

void KelRegisterReportViewers(TKelHandle aHandle, const QString &aName);
void KelRegisterMemoSetting(TKelHandle aHandle, const QString &aName);
