// The action list of kelFrmLite for stored SQL lists.
#include "kelasql.h"

#include "kelcreatefrmlite.h"
#include "keldsql.h"
#include "kelfview.h"
#include "kelfwldata.h"
#include "keluerror.h"
#include "keluservices.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

constexpr TShortCut ctrlEnter = scCtrl | 0x0D;
constexpr TShortCut f9 = 0x78;

TKelDSQL *sqlOf(TKelItemObject *aObject)
{
    return aObject ? dynamic_cast<TKelDSQL *>(aObject->GetCBN(QStringLiteral("SQL"))) : nullptr;
}

} // namespace

TKelASQLList::TKelASQLList(TKelActionStock *aStock) : TKelEditActionList(aStock)
{
    // The base's "Action.Edit" becomes the command a double click or Enter runs.
    for (int i = Actions->Count() - 1; i >= 0; --i) {
        TTbAction *action = Actions->GetItem(i);
        if (action->ShortCut == ctrlEnter && action->Style == asItem) {
            action->State = {stItem, stDefault};
            break;
        }
    }
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Execute"), QStringLiteral("Execute")), f9,
                       handler(&TKelASQLList::actExecute), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Result"), QStringLiteral("Result")), f9,
                       handler(&TKelASQLList::actOpenSQL), {stItem});
}

void TKelASQLList::actExecute(QObject *)
{
    if (TKelDSQL *sql = sqlOf(Stock ? Stock->ActiveItem : nullptr))
        sql->Exec();
}

void TKelASQLList::actOpenSQL(QObject *)
{
    // The statement waits on the server: a script or timer may free it, or the object that
    // shows the result, meanwhile (and this list with its stock); past the wait only what is
    // watched here is used.
    const TWatchedPtr<TKelItemObject> statement(Stock ? Stock->ActiveItem.get() : nullptr);
    TKelDSQL *sql = sqlOf(statement);
    if (!sql)
        return;
    const TWatchedPtr<TKelObject> shown(Stock->Data ? Stock->Data : statement.get());
    std::unique_ptr<TKelListObject> list = sql->OpenSQL();
    if (!list || !statement || !shown)
        return;
    shown->ChangeObject(list.get());
    // The data viewer that shows the list owns it from now on; nobody showed it: it goes.
    if (KelDataListShownByPage(list.get()))
        (void)list.release();
}

void TKelASQLList::actDelete(QObject *Sender)
{
    if (!Stock || Stock->ObjectCount() == 0)
        return;
    QString question;
    if (Stock->ObjectCount() == 1) {
        TMavField *name = Stock->GetObject(0)->GetFBN(QStringLiteral("name"));
        const QString text = name ? name->GetString() : QString();
        if (text == KelTemporalySQL)
            return;
        question = QStringLiteral("Do you really want to delete the selected SQL ") + text + u'?';
    } else {
        question = Format(QStringLiteral("Do you really want to delete the %d selected SQL?"),
                          {Stock->ObjectCount()});
    }
    if (KelConfirm(question) == mrYes)
        TKelEditActionList::actDelete(Sender);
}

void TKelTASQLList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelASQLList>(aStock));
}

void KelRegisterSQLActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTASQLList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(520, KelRegisterSQLActions);
