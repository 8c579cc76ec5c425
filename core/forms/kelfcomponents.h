// Factory lists of the add-in manager: the behaviour factories (TFrmComponents) or the viewer
// factories (TFrmViews) of one add-in library, each with its name and type number.
#pragma once

#include <QString>

#include "kelflangform.h"
#include "kelfview.h"

class QPushButton;
class TKelLibrary;
class TTbEventGrid;
class TTbGrdHdr;
class TTbGrdHdrList;

// The behaviour factories of a library, one row each: "name" ("Object Name") and "type"
// ("Object ID"). The form is kept between uses (closing hides it).
class TFrmComponents : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmComponents(QWidget *aOwner = nullptr);
    ~TFrmComponents() override;

    TTbEventGrid *GrdComponets = nullptr;   // row select
    TTbGrdHdrList *hdrComponents = nullptr; // read only
    QWidget *Panel1 = nullptr;
    QPushButton *bOk = nullptr;   // default, result mrOk
    QPushButton *bHelp = nullptr; // no action
    TKelLibrary *Lib = nullptr;   // the library shown; not owned
    TModalResult ModalResult = mrNone;

    // Keeps the library (nil shows none); one row per factory.
    void SetLib(TKelLibrary *aLib);
    // Adds the headers "name" and "type".
    void FormCreate();
    // Row r: factory r - 1 of the kept library.
    void GrdComponetsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    // Shows the form modally (KelShowModal); mrOk or mrCancel.
    TModalResult ShowModal();

protected:
    // A factory list under another form name and caption.
    TFrmComponents(QWidget *aOwner, const QString &aName, const QString &aCaption);
    // The factories listed: the behaviour factories here.
    virtual int factoryCount() const;
    virtual QString factoryName(int i) const;
    virtual int factoryType(int i) const;
};

// The viewer factories of a library (their names are always empty).
class TFrmViews : public TFrmComponents
{
    Q_OBJECT
public:
    explicit TFrmViews(QWidget *aOwner = nullptr);
    ~TFrmViews() override;

protected:
    int factoryCount() const override;
    QString factoryName(int i) const override;
    int factoryType(int i) const override;
};

// Made on first use by the add-in manager and kept; nil before.
extern TFrmComponents *FrmComponents;
extern TFrmViews *FrmViews;
