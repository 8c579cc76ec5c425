// Unit kelfwidialect of kelFrmLite: the page of one dialect (type 52) with its name and
// description, and the pieces the other dialect pages share.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QLabel;
class TTbEdit;
class TTbSynMemoEdit;

// A bar across the page in the highlight colours, titling what lies below it.
QLabel *KelHighlightBar(QWidget *aParent, const QString &aName, const QString &aText);
// A field-bound editor in a fixed-pitch font.
TTbSynMemoEdit *KelDialectMemo(QWidget *aParent, const QString &aName);

class TFrmDialectItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmDialectItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;
    TTbEdit *eName = nullptr;        // "name"
    TTbSynMemoEdit *eDesc = nullptr; // "descpt"

    // The item viewer's SetData, then the edits are bound to the dialect's fields.
    void SetData(TKelObject *aObject) override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};

// "DialectItem": the first page of type 52; its picture marks dialects in the tree.
class TKelVDialectItem : public TKelView
{
public:
    TKelVDialectItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterDialectItem(TKelHandle aHandle, const QString &aName);
