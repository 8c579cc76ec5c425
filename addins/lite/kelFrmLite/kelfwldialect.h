// Unit kelfwldialect of kelFrmLite: the page of the dialect list (type 51), one column with each
// dialect's name. The other list pages of the dialects (parts, key words, DDL templates) are
// made the same way, on TFrmDialectNameList.
#pragma once

#include "kelfviewlist.h"
#include "keludllreg.h"

// A list page of the dialects with the single column "name" (width 80, filling the rest).
class TFrmDialectNameList : public TKelFListViewer
{
    Q_OBJECT
public:
    TFrmDialectNameList(QWidget *aOwner, const QString &aObjectName, const QString &aTitle,
                        const QString &aColumnCaption);
    void CreateHeader() override;

private:
    QString m_columnCaption;
};

class TFrmDialectList : public TFrmDialectNameList
{
    Q_OBJECT
public:
    explicit TFrmDialectList(QWidget *aOwner = nullptr);
};

// A viewer factory of the dialect pages: makes TForm for aObject; list pages get their column.
template <class TForm, bool IsList> class TKelVDialectPage : public TKelView
{
public:
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override
    {
        auto *form = new TForm(aOwner); // owned by aOwner
        form->SetData(aObject);
        if constexpr (IsList)
            form->CreateHeader();
        return form;
    }

protected:
    TKelVDialectPage(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
};

// "DialectList": the page of type 51.
class TKelVDialectList : public TKelVDialectPage<TFrmDialectList, true>
{
public:
    TKelVDialectList();
};

// The child list of the dialect's part named aPart ("Data Types", "DDLs" or "Words"); opening it
// loads it, which completes the defaults. nullptr when the dialect has no such part.
TKelListObject *KelDialectPartList(TKelItemObject *aDialect, const QString &aPart);

void KelRegisterDialectList(TKelHandle aHandle, const QString &aName);
