// The InterBase/Firebird tools of a connection.
#include "keldibconnect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ibase.h>

#include "keldconnect.h"
#include "keldreport.h"
#include "kelfloginprompt.h"
#include "kelfview.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "olog.h"
#include "rtlexceptions.h"
#include "rtlquitsignals.h"
#include "rtlsavefile.h"
#include "utbfields.h"

#include <memory>

namespace
{

const QString interBaseModel = QStringLiteral("NATIVE-INTERBASE");

// The text of a failed call's status vector.
QString statusText(const ISC_STATUS *aStatus)
{
    QStringList lines;
    const ISC_STATUS *p = aStatus;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &p) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.isEmpty() ? QStringLiteral("Firebird reported an error") : lines.join(u'\n');
}

// A text as an SQL string literal.
QString literal(const QString &aText)
{
    QString text = aText;
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Parameter block entries: a tag and a text with a one- or two-byte length.
void addShort(QByteArray &aBlock, char aTag, const QByteArray &aValue)
{
    aBlock += aTag;
    aBlock += char(qMin<qsizetype>(aValue.size(), 255));
    aBlock += aValue.left(255);
}
void addLong(QByteArray &aBlock, char aTag, const QByteArray &aValue)
{
    const auto size = quint16(qMin<qsizetype>(aValue.size(), 65535));
    aBlock += aTag;
    aBlock += char(size & 0xff);
    aBlock += char(size >> 8);
    aBlock += aValue.left(size);
}
void addInt(QByteArray &aBlock, char aTag, quint32 aValue)
{
    aBlock += aTag;
    for (int i = 0; i < 4; ++i)
        aBlock += char((aValue >> (8 * i)) & 0xff);
}

// A name beside the file that no file has yet.
QString besideName(const QString &aFile)
{
    for (;;) {
        const QString name = QStringLiteral("%1.%2.restoring")
                                 .arg(aFile)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

} // namespace

bool KelIsInterBaseConnection(TKelObject *aObject)
{
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    if (!item || item->TypeObject != KelLiteType::Connect)
        return false;
    const TMavField *model = item->GetFBN(QStringLiteral("model"));
    return model && model->GetValue() == interBaseModel;
}

TKelDIBConnect::TKelDIBConnect(TKelObject *aObject, const QString &aName) : TKelDConItem(aObject, aName)
{
    SetName(QStringLiteral("IBConnect"));
    TypeObject = KelLiteType::Connect;
    ChildType = 0;
}

QString TKelDIBConnect::ConnectionField(const QString &aName)
{
    auto *item = dynamic_cast<TKelItemObject *>(Connection());
    const TMavField *field = item ? item->GetFBN(aName) : nullptr;
    return field ? field->GetValue() : QString();
}

TKelDIBConnect::TIBProtocol TKelDIBConnect::GetProtocol() const
{
    if (Protocol.compare(QStringLiteral("tcp"), Qt::CaseInsensitive) == 0)
        return ibTCP;
    if (Protocol.compare(QStringLiteral("namedpipe"), Qt::CaseInsensitive) == 0)
        return ibNamedPipe;
    if (Protocol.compare(QStringLiteral("spx"), Qt::CaseInsensitive) == 0)
        return ibSPX;
    return ibLocal;
}

void TKelDIBConnect::SetServerParams()
{
    const QString alias = ConnectionField(QStringLiteral("alias"));
    if (!alias.isEmpty() && QFileInfo(alias).isFile()) {
        // The engine in this process serves a local file: no server needs to run.
        ServerName.clear();
        DatabaseName = alias;
        return;
    }
    const qsizetype colon = alias.indexOf(u':');
    ServerName = colon < 0 ? QString() : alias.left(colon);
    DatabaseName = colon < 0 ? alias : alias.mid(colon + 1);
}

void TKelDIBConnect::fail(const QString &aCode, const QString &aMessage, const QString &aPassword)
{
    KelError().ErrRaise(KelLiteType::Connect, kelProfLibraryName, aCode, HidePasswords(aMessage, aPassword),
                        kelRaiseError);
}

bool TKelDIBConnect::CreateDatabase()
{
    auto *item = dynamic_cast<TKelItemObject *>(Connection());
    if (TMavField *params = item ? item->GetFBN(QStringLiteral("params")) : nullptr;
        params && params->GetValue().isEmpty())
        params->SetValue(QStringLiteral("PAGE_SIZE 4096"));
    ErrTry();
    const QString login = ConnectionField(QStringLiteral("login"));
    const QString password = ConnectionField(QStringLiteral("passwd"));
    // Login and password as literals: a quote in them ends nothing.
    QString sql = QStringLiteral("CREATE DATABASE ") + literal(ConnectionField(QStringLiteral("alias")));
    if (!login.isEmpty())
        sql += QStringLiteral(" USER ") + literal(login);
    if (!password.isEmpty())
        sql += QStringLiteral(" PASSWORD ") + literal(password);
    const QString params = ConnectionField(QStringLiteral("params")).simplified();
    if (!params.isEmpty())
        sql += u' ' + params;
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const QByteArray text = sql.toUtf8();
    const ISC_STATUS created =
        isc_dsql_execute_immediate(status, &db, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr);
    QuitSignals::Reclaim(); // the client's own handlers come with its first attachment
    if (created) {
        fail(QStringLiteral("create_db"), statusText(status), password);
        if (db)
            isc_detach_database(status, &db);
        return false;
    }
    if (tr)
        isc_commit_transaction(status, &tr);
    isc_detach_database(status, &db);
    KelProperties().WriteToLog(
        KelTextOr(QStringLiteral("Success.create_db"), QStringLiteral("Database created")));
    return true;
}

bool TKelDIBConnect::login(QString &aLogin, QString &aPassword)
{
    aLogin = ConnectionField(QStringLiteral("login"));
    aPassword = ConnectionField(QStringLiteral("passwd"));
    if (!LoginPrompt)
        return true;
    QPointer<TFrmLoginPrompt> form = new TFrmLoginPrompt(); // frees itself when it closes
    form->Fields->FieldByName(QStringLiteral("login"))->SetString(aLogin);
    const TModalResult answer = form->ShowModal();
    if (!form)
        return false;
    const bool ok = answer == mrOk;
    if (ok) {
        aLogin = form->Fields->FieldByName(QStringLiteral("login"))->GetValue();
        aPassword = form->Fields->FieldByName(QStringLiteral("passwd"))->GetValue();
    }
    form->Fields->FieldByName(QStringLiteral("passwd"))->SetValue(QString());
    form->close();
    return ok;
}

bool TKelDIBConnect::runService(const QByteArray &aRequest, const QString &aTempFile)
{
    // The service names the file it writes: the user knows it by the name it will have.
    const auto shown = [this, &aTempFile](QString aText) {
        return aTempFile.isEmpty() ? aText : aText.replace(aTempFile, BackupFile);
    };
    const QString code = QStringLiteral("create_backup");
    ErrTry();
    QString user;
    QString password;
    if (!login(user, password))
        return false; // cancelled: nothing was done
    QByteArray spb;
    spb += char(isc_spb_version);
    spb += char(isc_spb_current_version);
    if (!user.isEmpty())
        addShort(spb, isc_spb_user_name, user.toUtf8());
    if (!password.isEmpty())
        addShort(spb, isc_spb_password, password.toUtf8());
    // An empty server name: the engine of this process ("service_mgr"), no server needed.
    const QByteArray service =
        (ServerName.isEmpty() ? QString() : ServerName + u':').toUtf8() + QByteArrayLiteral("service_mgr");
    ISC_STATUS_ARRAY status;
    isc_svc_handle handle = 0;
    const ISC_STATUS attached =
        isc_service_attach(status, 0, service.constData(), &handle, quint16(spb.size()), spb.constData());
    QuitSignals::Reclaim(); // the client's own handlers come with its first attachment
    if (attached) {
        fail(code, statusText(status), password);
        return false;
    }
    // The service is always asked for its lines: without them the first query answers "no more
    // output" at once, and detaching then would cut the work short. Verbose decides whether the
    // lines reach the log.
    QString error;
    if (isc_service_start(status, &handle, nullptr, quint16(aRequest.size()), aRequest.constData())) {
        error = statusText(status);
    } else {
        const char items[] = {isc_info_svc_line};
        char buffer[16384];
        for (bool more = true; more;) {
            if (isc_service_query(status, &handle, nullptr, 0, nullptr, sizeof items, items, sizeof buffer,
                                  buffer)) {
                error = statusText(status);
                break;
            }
            const char *p = buffer;
            const char *end = buffer + sizeof buffer;
            more = false;
            while (p < end && *p == isc_info_svc_line && p + 3 <= end) {
                const auto length = quint16(isc_vax_integer(p + 1, 2));
                p += 3;
                if (length == 0 || p + length > end)
                    break;
                if (Verbose)
                    KelProperties().WriteToLog(shown(QString::fromUtf8(p, length)));
                p += length;
                more = true;
            }
        }
    }
    ISC_STATUS_ARRAY detach;
    isc_service_detach(detach, &handle);
    if (!error.isEmpty()) {
        // Lines may have come before the error: the outcome is the error, of the file the user
        // chose.
        error = shown(error);
        if (!aTempFile.isEmpty() && !error.contains(BackupFile))
            error = BackupFile + QStringLiteral(": ") + error;
        fail(code, error, password);
        return false;
    }
    return true;
}

QString TKelDIBConnect::BackupDoneText() const
{
    return KelTextOr(QStringLiteral("Success.create_backup"), QStringLiteral("Backup of %1 written to %2"))
        .arg(DatabaseName, BackupFile);
}

QString TKelDIBConnect::RestoreDoneText() const
{
    return KelTextOr(QStringLiteral("Success.restore_backup"), QStringLiteral("Database %1 restored from %2"))
        .arg(DatabaseName, BackupFile);
}

bool TKelDIBConnect::BackupDatabase()
{
    const auto build = [this](const QString &aFile) {
        QByteArray request;
        request += char(isc_action_svc_backup);
        addLong(request, isc_spb_dbname, QFile::encodeName(DatabaseName));
        addLong(request, isc_spb_bkp_file, QFile::encodeName(aFile));
        request += char(isc_spb_verbose); // see runService
        return request;
    };
    if (!ServerName.isEmpty()) {
        // The path is the server's, and so is the file: the server writes it.
        if (!runService(build(BackupFile)))
            return false;
        KelProperties().WriteToLog(BackupDoneText());
        return true;
    }
    // The engine of this process writes the backup beside the file it replaces; the earlier
    // backup stays whole until the service has reported success.
    const QString code = QStringLiteral("create_backup");
    ErrTry();
    std::unique_ptr<SaveFileStream> out;
    try {
        out = std::make_unique<SaveFileStream>(BackupFile);
    } catch (const EInOutError &e) {
        fail(code, e.Message(), QString());
        return false;
    }
    if (!runService(build(out->TempPath()), out->TempPath()))
        return false; // the unfinished file goes with out
    try {
        out->Commit();
    } catch (const EInOutError &e) {
        fail(code, e.Message(), QString());
        return false;
    }
    KelProperties().WriteToLog(BackupDoneText());
    return true;
}

bool TKelDIBConnect::RestoreDatabase()
{
    const auto build = [this](const QString &aTarget) {
        QByteArray request;
        request += char(isc_action_svc_restore);
        request += char(isc_spb_verbose); // see runService
        addInt(request, isc_spb_options, isc_spb_res_replace | isc_spb_res_use_all_space);
        addLong(request, isc_spb_dbname, QFile::encodeName(aTarget));
        addLong(request, isc_spb_bkp_file, QFile::encodeName(BackupFile));
        return request;
    };
    const QString code = QStringLiteral("create_backup");
    if (!ServerName.isEmpty()) {
        // A failed restore with "replace" destroys the database: only when the user says so.
        const QString question = KelTextOr(QStringLiteral("keldibconnect.replace_database"),
                                           QStringLiteral("Replace the database %1 on the server %2 with "
                                                          "the backup %3?"))
                                     .arg(DatabaseName, ServerName, BackupFile);
        if (KelConfirm(question) != mrYes)
            return false;
        return restored(runService(build(DatabaseName)));
    }
    if (!QFileInfo::exists(DatabaseName))
        return restored(runService(build(DatabaseName)));
    // A local file: restored beside it, moved over it only when the restore went through.
    ErrTry();
    auto *connect = dynamic_cast<TKelDConnect *>(
        Connection() ? Connection()->GetCBN(QStringLiteral("Connect")) : nullptr);
    if (connect && connect->GetConnected()) {
        fail(code,
             KelTextOr(QStringLiteral("keldibconnect.disconnect_first"),
                       QStringLiteral("The database %1 is connected; disconnect it before the restore."))
                 .arg(DatabaseName),
             QString());
        return false;
    }
    // The restore replaces the database: only when the user says so.
    const QString question = KelTextOr(QStringLiteral("keldibconnect.replace_local_database"),
                                       QStringLiteral("Replace the database %1 with the backup %2?"))
                                 .arg(DatabaseName, BackupFile);
    if (KelConfirm(question) != mrYes)
        return false;
    const QString beside = besideName(DatabaseName);
    if (!runService(build(beside))) {
        QFile::remove(beside);
        return false;
    }
    if (std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(DatabaseName).constData()) !=
        0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(beside);
        fail(code, DatabaseName + QStringLiteral(": ") + why, QString());
        return false;
    }
    return restored(true);
}

bool TKelDIBConnect::restored(bool aDone)
{
    if (aDone)
        KelProperties().WriteToLog(RestoreDoneText());
    return aDone;
}

bool TKelDIBConnect::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    if (aMessage == QStringLiteral("OnCreateDB")) {
        CreateDatabase();
        return false;
    }
    return TKelCommon::SendMessage(aSender, aMessage, aTime);
}

bool TKelMIBConnect::CanCreateTo(TKelObject *aObject)
{
    return TKelMethod::CanCreateTo(aObject) && KelIsInterBaseConnection(aObject);
}

void KelRegisterIBConnect(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMIBConnect>(aHandle, kelProfLibraryName);
}
