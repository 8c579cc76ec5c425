// Connections of the Lite add-in: the root list "ConnectList" (type 101), which opens the Lite
// layout database, and the connection "Connect" (type 102), the one door through which every
// Lite object reaches a stored connection's open database. Connections are rows of the layout
// table "conlst"; their passwords (and the password parts of connection-string aliases) are
// kept in the user's secret store, never in the layout database.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "keludbcon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"
#include "udbtools.h"

class TKelListObject;
class TTbStoreProc;

// The connection of the Lite layout database (library setting, type 100): by default the
// SQLite file Layout/KelbaseLayout.sqlite in the application directory.
class TKelSLiteConnectSetting : public TKelSConnectSetting
{
public:
    explicit TKelSLiteConnectSetting(TKelObject *aParent = nullptr);
    void New() override;
};

class TKelDConnectList : public TKelCdbConList
{
public:
    TKelDConnectList(TKelObject *aObject, const QString &aName);
    ~TKelDConnectList() override;

    QString GetCaption() override { return QStringLiteral("ConnectList"); }
    // The Lite layout database, opened on the first call with the library settings
    // "kelLite.model", "kelLite.alias", "kelLite.login" and "kelLite.passwd" and kept. A SQLite
    // layout file that does not exist yet is created, with its directory. EAbort when it cannot
    // be opened.
    TMavDBModel *GetDb();
    // The registered models (fields "name", "descpt", "editor"), built once; owned.
    TKelListObject *GetModels();
    void actNew(void *Sender);
    void actConnect(void *) {}
    void actDisconnect(void *) {}
    // "Load" after: the connections take their passwords from the secret store; "Save": the
    // secrets of deleted connections go; "Paste": merge into the connection of the same name.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

private:
    std::unique_ptr<TMavDBModel> m_db;
    std::unique_ptr<TKelListObject> m_models;
};

class TKelDConnect : public TKelCdbConItem
{
public:
    TKelDConnect(TKelObject *aObject, const QString &aName);
    // Freed while a call of its model waits on the server (from an event the wait let run), that
    // call ends as cancelled and the model goes once no wait runs.
    ~TKelDConnect() override;

    std::unique_ptr<TMavDBModel> Connect; // the open model; nullptr while not connected
    QString Status;                       // shown by the connection list; never holds a password

    void New() override;
    QString GetCaption() override;
    TKelItemObject *Connection() override;

    // The open model, connecting first when needed (login prompt, "Connect" before and after).
    // A connection found lost is opened again once, with the credentials it was opened with (no
    // prompt); when that fails the failure is reported and the next call connects anew.
    // nullptr when the prompt was cancelled or the database cannot be opened (reported). A failed
    // open asks for other credentials, except for file databases, which take none (the "Login
    // Prompt" option still asks), and switches that option on, stored with the next save; what
    // the prompt got opens the connection for the rest of the session.
    TMavDBModel *GetConnect();
    bool GetConnected() const { return Connect != nullptr; }
    // Whether the open model found its connection gone (the status says "Connection lost").
    bool GetLost() const { return m_lost; }
    void SetConnected(bool aValue);
    TDBModelType GetSQLType();
    // The part list of the connection's dialect in the project "dialects"; nullptr when missing.
    TKelListObject *GetDialect();
    // The dialect's data type list (type 62); nullptr without dialect.
    TKelListObject *GetDataTypes();

    // Model operations through the open connection, timed in the log when setting log_detailed
    // bit 0 asks. Model errors pass to the caller; without a connection they raise EAbort.
    void Execute(const QString &aSQL);
    // One statement the system built (DDL of the dialect's templates), run as it stands: never
    // split at ";" line ends as a script is.
    void ExecuteStatement(const QString &aSQL);
    // A column of table aTableName (as the table list shows it) as the model writes it in a
    // statement: the column of that very name, else the one the engine reads the name as.
    QString QuoteColumn(const QString &aTableName, const QString &aColumn);
    // With aOnAutoinc, the dialect's "OnAutoincrement" template may give the autoincrement
    // field of aFields its value first (through Values "autoincrement"). aReturns: columns left
    // empty whose stored values aFields takes where the engine returns the row it writes.
    void Insert(TMavFields *aFields, const QString &aTableName, bool aOnAutoinc,
                const QStringList &aReturns = {});
    // While one is held (an Apply of many rows), Insert looks the "OnAutoincrement" template up
    // once instead of for every row.
    class TemplateCache
    {
    public:
        explicit TemplateCache(TKelDConnect *aConnect) : m_connect(aConnect), m_life(aConnect->m_life)
        {
            ++m_connect->m_cacheDepth;
        }
        ~TemplateCache()
        {
            // The connection may have been freed while the holder waited on its server.
            if (!m_life.expired() && --m_connect->m_cacheDepth == 0)
                m_connect->m_autoincScript.reset();
        }
        TemplateCache(const TemplateCache &) = delete;
        TemplateCache &operator=(const TemplateCache &) = delete;

    private:
        TKelDConnect *m_connect;
        std::weak_ptr<int> m_life;
    };
    // The row aWhere names by its key: ERowVanished (an EAbort naming the table and the key) when
    // the engine says the statement reached no row.
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTableName);
    void Delete(TMavFields *aWhere, const QString &aTableName);
    void BeginWork();
    void CommitWork();
    void RollbackWork();
    void ChangeFieldType(TMavFields *aFields, const QString &aTableName);
    int LastRowId();
    TTbStoreProc *GetStoreProc();
    TMavFields *GetStoreParams();
    void ExecProc(const QString &aProcName);

    // "Save" before: the row is written without the password, which goes to the secret store;
    // "ApplyEdit": name and dialect must be filled; "Open" before: connects when asked to.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // The key of this connection's password in the secret store (empty until it is stored).
    QString SecretKey();

private:
    TKelItemObject *item() const;
    TMavDBModel *requireConnect();
    void execute(const QString &aSQL, bool aScript);
    QString field(const QString &aName) const;
    void connectionLost();
    TMavDBModel *reconnect();
    TDBModelType m_sqlType = mtNone;
    // The login and password the user typed into the prompt: they open this connection for the
    // rest of the session in place of the stored ones (until those are edited); never stored.
    bool m_sessionLogin = false;
    QString m_login;
    QString m_password;
    QString m_storedLogin; // the stored credentials the typed ones stand in for
    QString m_storedPassword;
    bool m_lost = false;
    QString autoincScript();
    int m_cacheDepth = 0;
    std::optional<QString> m_autoincScript;
    // Expires with this connection: an open that waited learns from it whether it may go on.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    bool m_opening = false; // OpenDbModel runs
};

// Factories.
class TKelMConnectList : public TKelMethod
{
public:
    TKelMConnectList();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
    TKelLibSettingItem *CreateSettingItems() override;
};

class TKelMConnect : public TKelMethod
{
public:
    TKelMConnect();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
};

// Declares the layout table "conlst" (once per settings object).
void KelDeclareConnectTable();
// Registers the factories of this unit under the plug-in's handle and name.
void KelRegisterConnect(TKelHandle aHandle, const QString &aName);
