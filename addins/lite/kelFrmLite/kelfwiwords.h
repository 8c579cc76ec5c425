// Unit kelfwiwords of kelFrmLite: the key-word page of a dialect (type 52): the words the SQL
// editor offers, one per line.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class TTbSynMemoEdit;

class TFrmDialectWordsItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmDialectWordsItem(QWidget *aOwner = nullptr);

    TTbSynMemoEdit *eWords = nullptr;

    // The item viewer's SetData, then eWords is bound to "words" of the first key-word list of
    // the dialect's part "Words" (opening it adds the default list when none is stored).
    void SetData(TKelObject *aObject) override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};

// "DialectKeyWords": the second page of type 52.
class TKelVDialectWordsItem : public TKelView
{
public:
    TKelVDialectWordsItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterDialectWordsItem(TKelHandle aHandle, const QString &aName);
