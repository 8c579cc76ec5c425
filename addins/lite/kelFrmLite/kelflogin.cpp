// The login prompt of connections.
#include "kelflogin.h"

#include <QPointer>

#include "kelcreatefrmlite.h"
#include "kelfloginprompt.h"
#include "kellitetypes.h"
#include "utbfields.h"

namespace
{

const QString lpLogin = QStringLiteral("lp_login");
const QString lpPasswd = QStringLiteral("lp_passwd");

bool isScratch(const TMavField *aField)
{
    return aField->Name().compare(lpLogin, Qt::CaseInsensitive) == 0 ||
           aField->Name().compare(lpPasswd, Qt::CaseInsensitive) == 0;
}

// The scratch field, added when missing. Values go in without a change notice: they are no edit.
void setScratch(TKelItemObject *aItem, const QString &aName, const QString &aValue)
{
    TMavField *field = aItem->GetFBN(aName);
    if (!field)
        field = aItem->Fields->AddField(aName, kft_string);
    field->SetValue(aValue);
}

} // namespace

TKelDLoginPrompt::TKelDLoginPrompt(TKelObject *aObject, const QString &aName) : TKelCCOpenList(aObject, aName)
{
    SetName(QStringLiteral("LoginPrompt"));
    TypeObject = KelLiteType::Connect;
    ChildType = 0;
}

void TKelDLoginPrompt::New()
{
    TKelCCOpenList::New();
    if (auto *item = dynamic_cast<TKelItemObject *>(Data)) {
        setScratch(item, lpLogin, QString());
        setScratch(item, lpPasswd, QString());
    }
}

bool TKelDLoginPrompt::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    bool result = TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return result;
    if (aMessage == QStringLiteral("Changed")) {
        bool changed = false;
        for (TMavField *field : *item->Fields)
            if (field->Changed() && !isScratch(field)) {
                changed = true;
                break;
            }
        // A connection that counts as changed may always be cleared after its save; what
        // changed below it (a table defined under it) is saved with it.
        result = changed || item->Changed || (item->Child && item->Child->Changed);
    } else if (aMessage == QStringLiteral("LoginPrompt")) {
        QPointer<TFrmLoginPrompt> form = new TFrmLoginPrompt(); // frees itself when it closes
        const TMavField *login = item->GetFBN(lpLogin);
        form->Fields->FieldByName(QStringLiteral("login"))->SetString(login ? login->GetValue() : QString());
        // The modal loop runs events: a script or timer may free the connection, and this
        // behaviour with it. Then only the form is left to close; the answer is Cancel.
        const TWatchedPtr<TKelItemObject> alive(item);
        const TModalResult answer = form->ShowModal();
        if (!alive) {
            if (form) {
                form->Fields->FieldByName(QStringLiteral("passwd"))->SetValue(QString());
                form->close();
            }
            return false;
        }
        if (answer == mrCancel || !form) {
            if (form)
                form->close();
            return false;
        }
        setScratch(item, lpLogin, form->Fields->FieldByName(QStringLiteral("login"))->GetValue());
        setScratch(item, lpPasswd, form->Fields->FieldByName(QStringLiteral("passwd"))->GetValue());
        form->Fields->FieldByName(QStringLiteral("passwd"))->SetValue(QString());
        form->close();
    } else if (aMessage == QStringLiteral("Save")) {
        if (aTime == atBefore) {
            item->Fields->DeleteField(lpLogin);
            item->Fields->DeleteField(lpPasswd);
        } else {
            setScratch(item, lpLogin, QString());
            setScratch(item, lpPasswd, QString());
        }
    }
    return result;
}

void KelRegisterLoginPrompt(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMLoginPrompt>(aHandle, aName);
}

KEL_FRMLITE_UNIT(100, KelRegisterLoginPrompt);
