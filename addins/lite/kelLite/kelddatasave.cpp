// Data lists saved to a text table: the rows a selector reads written to a file as they come.
#include "kelddata.h"

#include "kellitetypes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "rtlwait.h"
#include "udbsqlconn.h"

// The save runs start to finish inside this call: the text model is opened in aDir, the selector
// is executed, hndlSaveHeader creates the file's table, hndlSaveSelectRow inserts the rows, and
// the model is released at the end. When the model cannot be opened the selector is not started
// and RecordCount stays -1.
void TKelDDataList::OpenToSave(const QString &aDir)
{
    RecordCount = -1;
    try {
        m_saveModel = OpenDbModel(QStringLiteral("NATIVE-TXT"), aDir, QString(), QString());
    } catch (const std::exception &e) {
        report(QStringLiteral("cannot_open_data"), KelExceptionText(e));
        return;
    }
    // The model is released as soon as Execute returns, so the rows have to be delivered within
    // that call.
    m_selector->Threaded = false;
    KelError().ErrTry();
    const std::weak_ptr<int> life = m_life; // see OpenRS
    ++m_calls;
    try {
        m_selector->OnSelectRow = [this](TMavFields *aRecord, bool &aAccept) {
            hndlSaveSelectRow(aRecord, aAccept);
        };
        m_selector->OnSetHeaderEvent = [this](TMavFields *aRecord) { hndlSaveHeader(aRecord); };
        m_selector->From->Clear();
        m_selector->OnRecordCount = [this](int aCount) { hndlRecordCount(aCount); };
        m_selector->From->AddField(GetTableName(), kft_table, {}, TMavKeepCase{});
        const qint64 start = KelNowMs();
        m_selector->Execute();
        // A handler called during Execute may have freed this list. From here on no member may be
        // touched, m_calls included, unless life still holds.
        if (life.expired())
            return;
        KelLogTime(QStringLiteral("OPEN RESULT LIST FOR SAVE"), start);
        RecordCount = m_selector->RecordCount;
    } catch (const std::exception &e) {
        if (life.expired())
            return raiseFreed(QStringLiteral("cannot_open_data"));
        report(QStringLiteral("cannot_open_data"), KelExceptionText(e));
    }
    --m_calls;
    m_saveModel.reset();
}

void TKelDDataList::hndlSaveHeader(TMavFields *aRecord)
{
    if (!m_saveModel)
        return;
    TMavTablePropertiesClass make = GetPropertiesClass(m_saveModel->ModelName);
    if (!make)
        return;
    std::unique_ptr<TMavTableProperties> generator = make(m_saveModel.get());
    generator->SetTableName(SaveTableName);
    if (aRecord) {
        generator->Fields->Clear();
        for (TMavField *f : *aRecord) {
            auto *column = dynamic_cast<TMavTableField *>(f);
            // String columns are made 255 long whatever the source says, other types keep their
            // own length, and a field that is no TMavTableField gets length and scale 0.
            const int length = f->FieldType() == kft_string ? 255 : (column ? column->Length : 0);
            generator->Fields->AddField(f->Name(), f->FieldType(), length, column ? column->Scale : 0);
        }
    }
    try {
        generator->CreateTable();
    } catch (const std::exception &e) {
        KelError().ErrRaise(KelLiteType::DataList, QStringLiteral("CustomListObject"),
                            QStringLiteral("cannot_create_table"), KelExceptionText(e), kelRaiseError);
    }
}

void TKelDDataList::hndlSaveSelectRow(TMavFields *aRecord, bool &Accept)
{
    TKelListObject *rows = list();
    if (MaxRows > 0 && rows && rows->Count() >= MaxRows) {
        m_selector->Terminate();
        Accept = false;
    }
    // The caller's handler sees the row before it is written, and clearing Accept there keeps the
    // row out of the file.
    if (Accept && OnSelectRow)
        OnSelectRow(aRecord, Accept);
    if (Accept && m_saveModel)
        m_saveModel->Insert(aRecord, SaveTableName);
    // Every row goes back to the selector as not accepted, even one just written, so Accept does
    // not tell whether the row was saved.
    Accept = false;
}
