// Connections of the Lite add-in.
#include "keldconnect.h"

#include <QDateTime>

#include "codes.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "rtlformat.h"
#include "rtlwait.h"
#include "secretstore.h"

namespace
{

// Implements the stored connections and their list: opening a database model on demand, running
// SQL through it and keeping passwords out of the layout table. Commands such as Execute, Insert
// or BeginWork reach the model through requireConnect and GetConnect, which returns the open
// model, reopens a lost one or opens a new one. Opening can run events that free the connection,
// so a weak reference to m_life is checked before members are touched again. Secrets leave the row
// on save and come back on load, keyed by the layout database's alias and the row's identifier.
const QString liteLibrary = QStringLiteral("kelLite.so");

// File databases open without a login: other credentials cannot help them.
bool modelTakesLogin(const QString &aModel)
{
    static const QStringList fileModels{QStringLiteral("NATIVE-SQLITE"), QStringLiteral("NATIVE-DBF"),
                                        QStringLiteral("NATIVE-TXT"), QStringLiteral("NATIVE-XML")};
    // Spaces and case do not matter: " native-dbf " counts as a file model. A model not in the
    // list, an empty one included, is taken to need a login.
    return !fileModels.contains(aModel.trimmed().toUpper());
}

void report(quint16 aType, const QString &aModule, const QString &aCode, const QString &aMessage = {})
{
    KelError().ErrRaise(aType, aModule, aCode, aMessage, kelRaiseError);
}

// A call of a connection freed meanwhile (a script, a timer) ends as cancelled; aKey and aText say
// what it waited for.
void freedWhile(const QString &aName, const QString &aKey, const QString &aText)
{
    report(102, aName, QStringLiteral("connection_failed"), KelTextOr(aKey, aText));
}

// An open of a connection freed meanwhile.
void freedWhileOpening(const QString &aName)
{
    freedWhile(aName, QStringLiteral("keldconnect.freed_while_waiting"),
               QStringLiteral("Canceled: the connection was closed while the call ran."));
}

// The same while the login prompt was open.
void freedWhilePrompting(const QString &aName)
{
    freedWhile(aName, QStringLiteral("keldconnect.freed_while_prompting"),
               QStringLiteral("Canceled: the connection was closed while its login was asked for."));
}

// A missing setting and an empty one look the same to the caller.
QString setting(const QString &aName)
{
    TMavField *f = LibraryList ? LibraryList->GetSetting(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

// The key of a stored connection's secrets: the layout database it lives in and its row.
QString connectionSecretKey(TMavDBModel *aLayout, qint32 aID)
{
    // A row that was never saved has the identifier 0 and gets no key; callers take the empty key
    // as "nothing stored".
    if (!aLayout || aID == 0)
        return {};
    // With the alias /data/layout.sqlite and row 7 the key is conlst|/data/layout.sqlite|7. The
    // alias text is part of the key, so the same database opened under another alias has other
    // keys.
    return QStringLiteral("conlst|%1|%2").arg(aLayout->Alias).arg(aID);
}

// A row written by an older version may still hold a password, in its own column or in its
// alias: it moves to the secret store and the row is written again without it.
void moveSecretsToStore(TKelItemObject *aItem, const QString &aKey)
{
    TMavField *passwd = aItem->GetFBN(QStringLiteral("passwd"));
    TMavField *alias = aItem->GetFBN(QStringLiteral("alias"));
    const QString password = passwd ? passwd->GetValue() : QString();
    const QString fullAlias = alias ? alias->GetValue() : QString();
    // HidePasswords changes the text only where it holds a password, so a difference from the full
    // alias means there is something to move.
    const QString visibleAlias = HidePasswords(fullAlias);
    if (password.isEmpty() && visibleAlias == fullAlias)
        return;
    // The store is written first and the row second. If the store refuses, the exception skips the
    // update and the row still holds the only copy of the password.
    try {
        if (!password.isEmpty())
            KelSecrets::Write(aKey, password);
        if (visibleAlias != fullAlias)
            KelAliasToStore(aKey, fullAlias);
        // Only these two columns are written, straight to the table. The item's own fields keep
        // the full values, which restoreSecrets relies on.
        TMavFields values;
        values.AddField(QStringLiteral("passwd"), kft_string, QString());
        values.AddField(QStringLiteral("alias"), kft_memo, visibleAlias);
        values.SetChanged(true);
        // The update is limited to this one row by its identifier.
        TMavFields where;
        where.AddField(QStringLiteral("ident"), kft_integer, QString::number(aItem->ID));
        aItem->GetDb()->Update(&values, &where, QStringLiteral("conlst"));
    } catch (const std::exception &e) {
        // The row keeps its password until the store takes it; the log never shows it.
        KelProperties().WriteToLog(HidePasswords(QString::fromUtf8(e.what()), password));
    }
}

// Puts the stored secrets back into a connection read from the layout database.
void restoreSecrets(TKelItemObject *aItem)
{
    const QString key = connectionSecretKey(aItem->GetDb(), aItem->ID);
    if (key.isEmpty())
        return;
    // Runs before the reads below, so that an older row's secrets are already in the store when
    // the alias is put together from it.
    moveSecretsToStore(aItem, key);
    // A password still in the field is kept: it has just been moved, or the store refused it and
    // the field holds the only copy.
    if (TMavField *passwd = aItem->GetFBN(QStringLiteral("passwd")); passwd && passwd->GetValue().isEmpty())
        passwd->SetValue(KelSecrets::Read(key));
    if (TMavField *alias = aItem->GetFBN(QStringLiteral("alias")))
        alias->SetValue(KelAliasFromStore(key, alias->GetValue()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelSLiteConnectSetting

TKelSLiteConnectSetting::TKelSLiteConnectSetting(TKelObject *aParent) : TKelSConnectSetting(aParent)
{
    TypeObject = KelLiteType::ConnectSetting;
}

void TKelSLiteConnectSetting::New()
{
    // The base call comes first because the fields set below must exist by then.
    TKelSConnectSetting::New();
    // The directory is joined to the file name without a separator, so it has to end with one.
    const QString appDir = Properties ? Properties->AppDir : AppDir();
    GetFBN(QStringLiteral("model"))->SetValue(QStringLiteral("NATIVE-SQLITE"));
    GetFBN(QStringLiteral("alias"))->SetValue(appDir + QStringLiteral("Layout/KelbaseLayout.sqlite"));
}

// ---------------------------------------------------------------------------------------------
// TKelDConnectList

TKelDConnectList::TKelDConnectList(TKelObject *aObject, const QString &aName) : TKelCdbConList(aObject, aName)
{
    SetName(QStringLiteral("ConnectList"));
    TypeObject = KelLiteType::ConnectList;
    ChildType = KelLiteType::Connect;
    VisualChildren = true;
    // Ties the list to the layout declared for TKelDConnect, the table conlst.
    TblClass = std::type_index(typeid(TKelDConnect));
}

TKelDConnectList::~TKelDConnectList() = default;

TMavDBModel *TKelDConnectList::GetDb()
{
    // Opened on first use and kept by this behaviour, so pointers handed out are valid only as
    // long as it lives. If the open throws, m_db stays empty and the next call tries again.
    if (!m_db)
        m_db = KelOpenLayoutDb(
            setting(QStringLiteral("kelLite.model")), setting(QStringLiteral("kelLite.alias")),
            setting(QStringLiteral("kelLite.login")), setting(QStringLiteral("kelLite.passwd")));
    return m_db.get();
}

TKelListObject *TKelDConnectList::GetModels()
{
    // Built once from the registered models; a model registered after the first call does not
    // appear in the list.
    if (!m_models) {
        m_models = std::make_unique<TKelListObject>(nullptr);
        TMavModelCaptionList &models = ModelList();
        for (int i = 0; i < models.Count(); ++i) {
            TMavModelCaption *entry = models.GetItem(i);
            TKelItemObject *item = m_models->AdoptItem(std::make_unique<TKelTblItemObject>(m_models.get()));
            item->Fields->AddField(QStringLiteral("name"), kft_string, entry->Name);
            item->Fields->AddField(QStringLiteral("descpt"), kft_string, entry->Caption);
            item->Fields->AddField(QStringLiteral("editor"), kft_string, entry->Editor);
            // AdoptItem has only taken ownership; this call puts the item into the list.
            m_models->AddItem(item);
        }
    }
    return m_models.get();
}

void TKelDConnectList::actNew(void *)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return;
    // The list owns the new item at once. The edit begins before New, so the default values are
    // set as part of it.
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    item->TypeObject = KelLiteType::Connect;
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    list->ChangeObject(item);
}

bool TKelDConnectList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // Deleted connections lose their secrets once their rows are gone.
    QList<qint32> deleted;
    // The identifiers are gathered before the base class handles the save, while the deleted items
    // are still at hand. Identifier 0 was never stored, so it has no secrets.
    if (list && aTime == atBefore && aMessage == QStringLiteral("Save"))
        for (int i = 0; i < list->DeletedCount(); ++i)
            if (list->GetDeletedItem(i)->ID != 0)
                deleted << list->GetDeletedItem(i)->ID;

    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);

    if (!list)
        return result;
    // The base class has filled the list by now, so each item has the identifier its key is made
    // from.
    if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        for (int i = 0; i < list->Count(); ++i)
            restoreSecrets(list->GetItem(i));
    } else if (!deleted.isEmpty()) {
        TMavDBModel *db = list->GetDb();
        for (qint32 id : deleted) {
            // One try for each identifier: a failure is logged and the remaining ones are still
            // handled.
            try {
                // Asks the table itself whether the row is gone. If the deletion did not take
                // effect, the connection still needs its password and nothing is removed.
                TMavSelector probe(db);
                probe.Select->AddField(QStringLiteral("ident"), kft_integer);
                probe.From->AddField(QStringLiteral("conlst"), kft_table);
                probe.Where->AddField(QStringLiteral("ident"), kft_integer, QString::number(id));
                probe.Execute();
                if (probe.Rows->Count() > 0)
                    continue;
                const QString key = connectionSecretKey(db, id);
                // A connection can have two entries, the password under its key and the alias's
                // secrets under the key with |alias appended.
                KelSecrets::Remove(key);
                KelSecrets::Remove(key + QStringLiteral("|alias"));
            } catch (const std::exception &e) {
                KelProperties().WriteToLog(QString::fromUtf8(e.what()));
            }
        }
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("coname"))) {
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDConnect

TKelDConnect::TKelDConnect(TKelObject *aObject, const QString &aName) : TKelCdbConItem(aObject, aName)
{
    SetName(QStringLiteral("Connect"));
    TypeObject = KelLiteType::Connect;
    ChildType = KelLiteType::ConnectDirList;
    VisualChildren = true;
}

TKelDConnect::~TKelDConnect()
{
    // A call of the model, or our open, may wait below the event that frees us: it ends as
    // cancelled then.
    if (m_opening && KelWaiting())
        KelCancelWait();
    // m_life goes with this object, so a call still waiting in GetConnect or reconnect finds its
    // weak reference expired and leaves the members alone.
    KelFreeModel(std::move(Connect));
}

TKelItemObject *TKelDConnect::item() const
{
    // Gives nullptr when Data is missing or is not an item, so callers test the result.
    return dynamic_cast<TKelItemObject *>(Data);
}

// Gives an empty string for a missing item or column as well as for an empty value.
QString TKelDConnect::field(const QString &aName) const
{
    TKelItemObject *i = item();
    TMavField *f = i ? i->GetFBN(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

// The search for a connection ends here, because the record is itself the connection.
TKelItemObject *TKelDConnect::Connection()
{
    return item();
}

void TKelDConnect::New()
{
    TKelCdbConItem::New();
    TKelItemObject *i = item();
    if (!i)
        return;
    i->GetFBN(QStringLiteral("coname"))
        ->SetValue(i->GetUniqueValue(QStringLiteral("coname"), QStringLiteral("Connection-")));
    i->GetFBN(QStringLiteral("model"))->SetValue(QString());
    // The options are bits: bit 0 opens the connection on the message Open, bit 1 asks for the
    // login first. The value 1 opens without asking, 3 does both.
    i->GetFBN(QStringLiteral("conopn"))->SetValue(QStringLiteral("1"));
    i->GetFBN(QStringLiteral("conclo"))->SetValue(QStringLiteral("1"));
}

QString TKelDConnect::GetCaption()
{
    return field(QStringLiteral("coname"));
}

QString TKelDConnect::SecretKey()
{
    TKelItemObject *i = item();
    return i ? connectionSecretKey(i->GetDb(), i->ID) : QString();
}

// Returns a usable model or nullptr. A lost model goes to reconnect, an open one is returned as it
// is, and otherwise the loop below opens a new one. nullptr means there is no record, the prompt
// was cancelled, the connection was freed meanwhile, or the open failed and no other credentials
// can be asked for. Status tells the outcome while the object lives.
TMavDBModel *TKelDConnect::GetConnect()
{
    TKelItemObject *i = item();
    if (!i)
        return nullptr;
    QString login = field(QStringLiteral("login"));
    QString password = field(QStringLiteral("passwd"));
    // Comes before the credentials are sorted out, since reconnect reuses those held by the model.
    if (Connect && m_lost)
        return reconnect();
    // Copies of the record's own values; login and password may be replaced by the session's or
    // the prompt's below, and the comparison needs the originals.
    const QString storedLogin = login;
    const QString storedPassword = password;
    // Credentials the user edited since take over again.
    if (m_sessionLogin && (m_storedLogin != storedLogin || m_storedPassword != storedPassword))
        m_sessionLogin = false;
    // Example: the record says "guest", the user typed "admin" at the prompt. Later opens use
    // "admin" until the login or password in the record is edited; then the record's values count
    // again.
    if (m_sessionLogin) {
        login = m_login;
        password = m_password;
    }
    // Edited credentials do not disturb a model that is already open; they are used at the next
    // open.
    if (Connect) {
        Status = KelTextOr(QStringLiteral("keldconnect.connected"), QStringLiteral("Connected"));
        return Connect.get();
    }
    // A failed open asks for other credentials (not for a file database, which takes none).
    const bool hasPrompt = i->GetCBN(QStringLiteral("LoginPrompt")) != nullptr;
    // Both are needed for another round: something that can show a prompt, and a model that takes
    // a login.
    const bool askAgain = hasPrompt && modelTakesLogin(field(QStringLiteral("model")));
    // What the prompt got serves the rest of the session without asking again.
    TMavField *options = i->GetFBN(QStringLiteral("conopn"));
    // Asks before the first attempt if bit 1 is set, unless this session already has a login that
    // worked.
    bool prompt = !m_sessionLogin && options && GetBit(int(options->GetInteger()), 1);
    bool prompted = false;
    // One pass is one attempt. The loop ends with success, a cancelled prompt, a freed connection,
    // or a failure when askAgain is false; any other failure turns the prompt on and goes round
    // again.
    for (;;) {
        KelError().ErrTry();
        if (prompt && hasPrompt) {
            TMavField *lpLogin = i->GetFBN(QStringLiteral("lp_login"));
            if (!lpLogin)
                lpLogin = i->Fields->AddField(QStringLiteral("lp_login"), kft_string);
            // Shows the login tried last, so after a failure the user corrects it instead of
            // typing it anew.
            lpLogin->SetValue(login);
            // The prompt's modal loop runs events: a script or timer may free this connection.
            const std::weak_ptr<int> life = m_life;
            // Copied to a local because the object, and Name with it, may be gone when the report
            // is made.
            const QString name = Name;
            // The message runs the prompt, which leaves its answers in the fields lp_login and
            // lp_passwd.
            const bool answered = i->SendMessage(this, QStringLiteral("LoginPrompt"), atNow);
            if (life.expired()) {
                freedWhilePrompting(name);
                return nullptr;
            }
            // Cancelling gives up the whole open; a login kept for the session is not touched.
            if (!answered) {
                Status = KelTextOr(QStringLiteral("keldconnect.canceled"), QStringLiteral("Canceled"));
                return nullptr;
            }
            login = field(QStringLiteral("lp_login"));
            password = field(QStringLiteral("lp_passwd"));
            prompted = true;
        }
        // Receivers may still change the model or alias, as those fields are read after this
        // message; login and password are already fixed.
        i->SendMessage(this, QStringLiteral("Connect"), atBefore);
        Status = KelTextOr(QStringLiteral("keldconnect.connecting"), QStringLiteral("Connecting..."));
        KelProperties().WriteToLog(Format(
            KelTextOr(QStringLiteral("Log.Connecting"), QStringLiteral("Connecting %s")), {GetCaption()}));
        // Stays null unless a catch below sets it; the isNull test further down takes that as
        // success.
        QString failure;
        // The open waits on the server: a script or timer may free this connection meanwhile.
        const std::weak_ptr<int> life = m_life;
        const QString name = Name;
        // The result is held in a local and moved into Connect only after the life check.
        // Assigning to the member directly would write into a freed object.
        std::unique_ptr<TMavDBModel> opened;
        // Tells the destructor that an open is in progress, so that it can cancel the wait.
        m_opening = true;
        try {
            opened =
                OpenDbModel(field(QStringLiteral("model")), field(QStringLiteral("alias")), login, password);
        } catch (const Exception &e) {
            failure = e.Message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (life.expired()) {
            // The object that should have taken this model no longer exists, so the model is
            // released here.
            KelFreeModel(std::move(opened));
            freedWhileOpening(name);
            return nullptr;
        }
        m_opening = false;
        Connect = std::move(opened);
        if (failure.isNull()) {
            // Only a login that was typed and has worked is kept, in memory and not in the record.
            // The record's values are noted beside it, so that a later edit can be recognised.
            if (prompted) {
                m_sessionLogin = true;
                m_login = login;
                m_password = password;
                m_storedLogin = storedLogin;
                m_storedPassword = storedPassword;
            }
            m_lost = false;
            // The callback arrives in the middle of a model operation, so it only marks the loss.
            Connect->OnConnectionLost = [this](TMavDBModel *) { connectionLost(); };
            i->SendMessage(this, QStringLiteral("Connect"), atAfter);
            break;
        }
        // Done before the text goes to Status and the report, as a driver's message may repeat the
        // password.
        failure = HidePasswords(failure, password);
        // From now on the connection asks for its login (stored with the next save); a file
        // database takes none.
        if (options && modelTakesLogin(field(QStringLiteral("model"))) &&
            !GetBit(int(options->GetInteger()), 1)) {
            // Only bit 1 changes: a value of 1 becomes 3, and the automatic open in bit 0 stays as
            // it was.
            options->SetInteger(SetBit(int(options->GetInteger()), 1, true));
            i->SetChanged(true);
        }
        // Set before the report, so that whoever looks at the status while it is made no longer
        // sees "Connecting...".
        Status =
            KelTextOr(QStringLiteral("keldconnect.failed_connection"), QStringLiteral("Failed connection"));
        report(102, Name, QStringLiteral("connection_failed"), failure);
        Status = failure;
        // Without a prompt nothing could ask for other credentials: one report is all. Neither
        // can other credentials open a file database.
        if (!askAgain)
            return nullptr;
        prompt = true;
    }
    Status = KelTextOr(QStringLiteral("keldconnect.connected"), QStringLiteral("Connected"));
    return Connect.get();
}

void TKelDConnect::connectionLost()
{
    // Called from inside a model operation: the model stays until the next command.
    if (m_lost)
        return;
    // GetConnect sees the flag at the next command and reopens the model. Further signals for the
    // same loss end at the test above, so it is logged once.
    m_lost = true;
    Status = KelTextOr(QStringLiteral("keldconnect.connection_lost"), QStringLiteral("Connection lost"));
    KelProperties().WriteToLog(
        Format(KelTextOr(QStringLiteral("Log.ConnectionLost"), QStringLiteral("Connection lost %s")),
               {GetCaption()}));
}

// Closes and opens the same model object, so pointers to it stay valid when this succeeds. There
// is no prompt here. After a failure the model is freed, and the next GetConnect goes through the
// full open with its login handling.
TMavDBModel *TKelDConnect::reconnect()
{
    // Cleared before the attempt, so a loss signalled while reopening can set it again.
    m_lost = false;
    Status = KelTextOr(QStringLiteral("keldconnect.connecting"), QStringLiteral("Connecting..."));
    KelProperties().WriteToLog(Format(
        KelTextOr(QStringLiteral("Log.Reconnecting"), QStringLiteral("Reconnecting %s")), {GetCaption()}));
    QString failure;
    const std::weak_ptr<int> life = m_life; // see GetConnect
    const QString name = Name;
    try {
        Connect->Close();
        Connect->Open();
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Checked before Connect or Status is used, as both belong to the object.
    if (life.expired()) {
        freedWhileOpening(name);
        return nullptr;
    }
    if (failure.isNull()) {
        Status = KelTextOr(QStringLiteral("keldconnect.connected"), QStringLiteral("Connected"));
        return Connect.get();
    }
    // The password comes from the model, since a session login can differ from the record's. It
    // has to be read before the model is freed on the next line.
    failure = HidePasswords(failure, Connect->Password);
    KelFreeModel(std::move(Connect));
    Status = failure;
    report(102, Name, QStringLiteral("connection_failed"), failure);
    return nullptr;
}

void TKelDConnect::SetConnected(bool aValue)
{
    if (aValue) {
        // The result is not passed on; the caller reads the outcome from Status.
        GetConnect();
        return;
    }
    if (!Connect)
        return;
    KelProperties().WriteToLog(Format(
        KelTextOr(QStringLiteral("Log.Dissconnect"), QStringLiteral("Disconnect %s")), {GetCaption()}));
    // The session's login is kept, so connecting again does not ask for it once more.
    KelFreeModel(std::move(Connect));
    m_lost = false;
    Status.clear();
}

TDBModelType TKelDConnect::GetSQLType()
{
    // mtNone means "not decided yet". The first answer is kept for the life of the object, even if
    // the model field changes later.
    if (m_sqlType == mtNone) {
        // SQLite files too: their dialect's templates make the tables, as on the servers.
        static const QStringList sqlModels{QStringLiteral("BDE"),          QStringLiteral("BDE-PDX"),
                                           QStringLiteral("ADO"),          QStringLiteral("NATIVE-INTERBASE"),
                                           QStringLiteral("NATIVE-MYSQL"), QStringLiteral("NATIVE-SQLITE")};
        // NATIVE-MYSQL gives mtSQL, while NATIVE-DBF and names not in the list give mtTable. The
        // comparison is exact, case included.
        m_sqlType = sqlModels.contains(field(QStringLiteral("model"))) ? mtSQL : mtTable;
    }
    return m_sqlType;
}

// Returns the parts below the dialect record, not the record itself; nullptr if the project or the
// named dialect is missing.
TKelListObject *TKelDConnect::GetDialect()
{
    TKelListObject *dialects =
        LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("dialects")) : nullptr;
    if (!dialects)
        return nullptr;
    TKelItemObject *dialect = dialects->Find(QStringLiteral("name"), field(QStringLiteral("dialect")));
    return dialect ? dialect->GetChild() : nullptr;
}

TKelListObject *TKelDConnect::GetDataTypes()
{
    TKelListObject *parts = GetDialect();
    return parts ? dynamic_cast<TKelListObject *>(parts->GetObjectByType(KelLiteType::DataTypeList, owDown))
                 : nullptr;
}

// For callers that cannot go on without a model: Abort raises, so they use the result untested. It
// may open or reopen the connection and so show the login prompt.
TMavDBModel *TKelDConnect::requireConnect()
{
    TMavDBModel *model = GetConnect();
    if (!model)
        Abort(Format(
            KelTextOr(QStringLiteral("keldconnect.not_connected"), QStringLiteral("%s is not connected")),
            {GetCaption()}));
    return model;
}

void TKelDConnect::execute(const QString &aSQL, bool aScript)
{
    TMavDBModel *model = requireConnect();
    // Taken after the connection is made, so the logged time leaves out the login and the open. If
    // the statement throws, the time line is not written.
    const qint64 start = KelNowMs();
    if (aScript)
        model->ExecSQL(aSQL);
    else
        model->ExecStatement(aSQL);
    KelLogTime(QStringLiteral("EXECUTE \r\n") + aSQL + QStringLiteral("\r\n"), start);
}

void TKelDConnect::Execute(const QString &aSQL)
{
    execute(aSQL, true);
}

void TKelDConnect::ExecuteStatement(const QString &aSQL)
{
    execute(aSQL, false);
}

QString TKelDConnect::QuoteColumn(const QString &aTableName, const QString &aColumn)
{
    return requireConnect()->QuoteColumnName(aTableName, aColumn);
}

QString TKelDConnect::autoincScript()
{
    // The cache counts only while m_cacheDepth is above 0; outside such a span the template is
    // looked up each time, so edits to it take effect. The stored value is optional, so an empty
    // script is remembered as well and not searched for again.
    if (m_cacheDepth > 0 && m_autoincScript)
        return *m_autoincScript;
    // The path is the dialect's parts, the part DDLs, then the template OnAutoincrement. If a step
    // is missing the script is empty, and Insert goes on without one.
    TKelItemObject *ddl = nullptr;
    if (TKelListObject *parts = GetDialect())
        if (TKelItemObject *part = parts->GetIBN(QStringLiteral("name"), QStringLiteral("DDLs")))
            if (TKelListObject *ddls = part->GetChild())
                ddl = ddls->GetIBN(QStringLiteral("name"), QStringLiteral("OnAutoincrement"));
    TMavField *text = ddl ? ddl->GetFBN(QStringLiteral("ddl")) : nullptr;
    const QString script = text ? text->GetValue().trimmed() : QString();
    if (m_cacheDepth > 0)
        m_autoincScript = script;
    return script;
}

// Inserts one row. If aOnAutoinc is set and the dialect has a script for it, that script runs
// first and can supply the key. aFields is changed in that case: its autoincrement field receives
// the script's value, so the caller sees the key too.
void TKelDConnect::Insert(TMavFields *aFields, const QString &aTableName, bool aOnAutoinc,
                          const QStringList &aReturns)
{
    TMavDBModel *model = requireConnect();
    const QString script = aOnAutoinc ? autoincScript() : QString();
    if (!script.isEmpty()) {
        auto maker = std::make_unique<TKelSourceScriptMaker>(nullptr);
        maker->New();
        // The script works on this connection's record.
        maker->GetProcesor()->Data = item();
        maker->Source->SetText(script);
        TMavFields *values = maker->GetProcesor()->GetValues();
        TMavField *autoinc = nullptr;
        // Only the first autoincrement field takes part.
        for (TMavField *f : *aFields)
            if (f->FieldType() == kft_autoinc) {
                autoinc = f;
                break;
            }
        // Sets a script value, adding it if the script maker has none of that name, so no name
        // occurs twice.
        auto setValue = [values](const QString &aName, TMavFieldType aType, const QString &aValue) {
            TMavField *v = values->FieldByName(aName);
            if (!v)
                v = values->AddField(aName, aType);
            v->SetValue(aValue);
        };
        if (autoinc)
            setValue(QStringLiteral("autoincrement"), kft_integer, autoinc->GetValue());
        setValue(QStringLiteral("tablename"), kft_string, aTableName);
        // The value is taken over only if the script succeeded. Example: the field comes in as 0
        // and the script sets autoincrement to 42, so the row is inserted with 42; if the script
        // fails, 0 stays.
        if (maker->Execute() && autoinc)
            if (TMavField *v = values->FieldByName(QStringLiteral("autoincrement")))
                autoinc->SetValue(v->GetValue());
    }
    if (KelSettingBit(QStringLiteral("log_detailed"), 0))
        KelProperties().WriteToLog(aFields->GetWhere());
    const qint64 start = KelNowMs();
    // Set for each insert, also when aReturns is empty, so the columns asked for by an earlier
    // insert do not carry over. It must come before the Insert call.
    model->InsertReturns = aReturns;
    model->Insert(aFields, aTableName);
    KelLogTime(QStringLiteral("INSERT"), start);
}

void TKelDConnect::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTableName)
{
    // Connecting comes before the clock starts, as in execute.
    TMavDBModel *model = requireConnect();
    const qint64 start = KelNowMs();
    model->UpdateRow(aFields, aWhere, aTableName);
    KelLogTime(QStringLiteral("UPDATE"), start);
}

void TKelDConnect::Delete(TMavFields *aWhere, const QString &aTableName)
{
    TMavDBModel *model = requireConnect();
    const qint64 start = KelNowMs();
    model->DeleteRow(aWhere, aTableName);
    KelLogTime(QStringLiteral("DELETE"), start);
}

void TKelDConnect::BeginWork()
{
    // Logged before the call, so an attempt that fails leaves a trace too.
    KelProperties().WriteToLog(
        Format(KelTextOr(QStringLiteral("Log.BeginWork"), QStringLiteral("Begin work %s")), {GetCaption()}));
    requireConnect()->BeginWork();
}

void TKelDConnect::CommitWork()
{
    KelProperties().WriteToLog(Format(
        KelTextOr(QStringLiteral("Log.CommitWork"), QStringLiteral("Commit work %s")), {GetCaption()}));
    requireConnect()->CommitWork();
}

void TKelDConnect::RollbackWork()
{
    KelProperties().WriteToLog(Format(
        KelTextOr(QStringLiteral("Log.RollBackWork"), QStringLiteral("Rollback work %s")), {GetCaption()}));
    requireConnect()->RollBackWork();
}

void TKelDConnect::ChangeFieldType(TMavFields *aFields, const QString &aTableName)
{
    requireConnect()->ChangeFieldType(aFields, aTableName);
}

int TKelDConnect::LastRowId()
{
    return requireConnect()->LastIdent;
}

TTbStoreProc *TKelDConnect::GetStoreProc()
{
    // Uses GetConnect and not requireConnect: without a connection the caller gets nullptr instead
    // of an exception. GetStoreParams passes this on, and ExecProc then does nothing.
    TMavDBModel *model = GetConnect();
    return model ? model->GetStoreProc() : nullptr;
}

TMavFields *TKelDConnect::GetStoreParams()
{
    TTbStoreProc *proc = GetStoreProc();
    // The parameters stay owned by the procedure object; callers fill them before ExecProc.
    return proc ? proc->Params.get() : nullptr;
}

void TKelDConnect::ExecProc(const QString &aProcName)
{
    if (TTbStoreProc *proc = GetStoreProc())
        proc->ExecProc(aProcName);
}

// Handles three messages on top of the base class: Save takes the secrets out of the row and puts
// them into the store, ApplyEdit checks the required fields, and Open connects if the options say
// so. An unchanged item, or a program running without its data, takes the ordinary path for Save.
bool TKelDConnect::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    TKelItemObject *i = item();
    if (i && aTime == atBefore && aMessage == QStringLiteral("Save") && KelProperties().UseData() &&
        i->GetChanged()) {
        // The row is written without its secrets; they go to the secret store under its key.
        TMavField *passwd = i->GetFBN(QStringLiteral("passwd"));
        TMavField *alias = i->GetFBN(QStringLiteral("alias"));
        const QString password = passwd ? passwd->GetValue() : QString();
        const QString fullAlias = alias ? alias->GetValue() : QString();
        // The fields are blanked only while the base class writes the row.
        if (passwd)
            passwd->SetValue(QString());
        if (alias)
            alias->SetValue(HidePasswords(fullAlias));
        bool result = false;
        // The full values go back into the fields on both ways out, by exception and normally,
        // because later opens read them from there.
        try {
            result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
        } catch (...) {
            if (passwd)
                passwd->SetValue(password);
            if (alias)
                alias->SetValue(fullAlias);
            throw;
        }
        if (passwd)
            passwd->SetValue(password);
        if (alias)
            alias->SetValue(fullAlias);
        // Asked for after the save, because a new row has no identifier, and so no key, before it.
        const QString key = SecretKey();
        // An item still marked as changed was not written, so the store keeps its old values and
        // stays in step with the row.
        if (!key.isEmpty() && !i->GetChanged()) {
            try {
                KelSecrets::Write(key, password);
                KelAliasToStore(key, fullAlias);
            } catch (const Exception &e) {
                report(102, Name, QStringLiteral("cannot_save_application_data"), e.Message());
                // The row is already written without its password. Failing the transaction keeps
                // the save from counting as done while the secrets are stored nowhere.
                TKelSaveTransaction::Fail();
            }
        }
        return result;
    }

    bool result = TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
    if (!i)
        return result;
    if (aMessage == QStringLiteral("ApplyEdit")) {
        // A connection needs a name and a dialect; the dialect's name is the key to its templates
        // and data types. A missing one turns the result to false.
        if (!FilledStr(field(QStringLiteral("coname")))) {
            report(102, Name, QStringLiteral("connection_name_filled"));
            result = false;
        }
        if (!FilledStr(field(QStringLiteral("dialect")))) {
            report(102, Name, QStringLiteral("dialect_name_selected"));
            result = false;
        }
    } else if (aMessage == QStringLiteral("Open") && aTime == atBefore) {
        // Bit 0 of the options decides. A failed open does not change the result of the message,
        // so the item still opens.
        TMavField *options = i->GetFBN(QStringLiteral("conopn"));
        if (options && GetBit(int(options->GetInteger()), 0))
            GetConnect();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Factories

TKelMConnectList::TKelMConnectList()
{
    SetName(QStringLiteral("ConnectList"));
    TypeObject = KelLiteType::ConnectList;
}

std::unique_ptr<TKelCommon> TKelMConnectList::CreateCommon(TKelObject *aObject)
{
    // The behaviour takes its name and type number from the factory, after its own constructor has
    // set the defaults.
    auto common = std::make_unique<TKelDConnectList>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

TKelLibSettingItem *TKelMConnectList::CreateSettingItems()
{
    auto *item = new TKelSLiteConnectSetting(); // handed to the library, which owns it
    item->SetMethod(this);
    item->LoadSettings();
    return item;
}

TKelMConnect::TKelMConnect()
{
    SetName(QStringLiteral("Connect"));
    TypeObject = KelLiteType::Connect;
}

std::unique_ptr<TKelCommon> TKelMConnect::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDConnect>(aObject, Name);
    common->TypeObject = TypeObject;
    return common;
}

// Declares the columns of conlst once. Without a settings object nothing happens, and a class
// already declared is left alone, so both registration and initialisation can call this.
void KelDeclareConnectTable()
{
    if (!Properties || Properties->TblClass->FindByClass(typeid(TKelDConnect)))
        return;
    TMavTableFields *t =
        Properties->TblClass->CreateTblDef<TKelDConnect>(QStringLiteral("conlst"))->GetTableFields();
    // This number is the item's ID: it selects the row in updates and is part of the key of its
    // secrets.
    addColumn(t, QStringLiteral("ident"), kft_autoinc);
    addColumn(t, QStringLiteral("sorkey"), kft_integer);
    addColumn(t, QStringLiteral("coname"), kft_string, 50);
    addColumn(t, QStringLiteral("model"), kft_string, 50);
    addColumn(t, QStringLiteral("alias"), kft_memo);
    addColumn(t, QStringLiteral("dialect"), kft_string, 50);
    addColumn(t, QStringLiteral("login"), kft_string, 20);
    // Kept for the table's format; always written empty (the password is in the secret store).
    addColumn(t, QStringLiteral("passwd"), kft_string, 20);
    addColumn(t, QStringLiteral("params"), kft_memo, 50);
    addColumn(t, QStringLiteral("descpt"), kft_memo);
    // Holds the option bits that New sets to 1 and GetConnect and the message Open read.
    addColumn(t, QStringLiteral("conopn"), kft_integer);
    addColumn(t, QStringLiteral("conclo"), kft_integer);
}

void KelRegisterConnect(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass<TKelMConnect>(aHandle, aName);
    RegisterMethodClass<TKelMConnectList>(aHandle, aName);
    KelDeclareConnectTable();
}
