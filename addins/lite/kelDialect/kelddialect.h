// SQL dialects of the Lite add-in (plug-in kelDialect): the project "dialects", one named dialect
// per database server with its key words, DDL templates and data types, kept in the static
// layout database. This header is the one include consumers of dialects need.
//
// Object types (kellitetypes.h): the dialect list (root), a dialect, its part list, "Data Types",
// 56 "DDLs", 57 "Words" (55 "Events" exists but is never registered), 58/59 key words, 60/61 DDL
// templates, 62/63 data types.
#pragma once

#include <memory>

#include "kellitetypes.h"
#include "keludbcommon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"

class QObject;
class TMavDBModel;

// The plug-in's file name, under which it registers and keeps its settings.
inline const QString kelDialectLibraryName = QStringLiteral("kelDialect.so");

// The library setting of kelDialect (type 50): where the static layout database is, in the
// fields "model", "alias", "login", "passwd" and "status". Defaults: the model "NATIVE-SQLITE" and
// the file Layout/KelbaseLayout_static.sqlite in the application directory. The password stays in
// the secret store, as for every connection setting.
class TKelSLiteDialectSetting : public TKelSConnectSetting
{
public:
    explicit TKelSLiteDialectSetting(TKelObject *aParent = nullptr);
    void New() override;
};

// The root list of all dialects (type 51); rows of "ddlsrv". Holds the opened static layout
// database.
class TKelDDialectList : public TKelCdbList
{
public:
    explicit TKelDDialectList(TKelObject *aData);
    ~TKelDDialectList() override;

    // The static layout database, opened on the first call from the settings "kelDialect.model",
    // "kelDialect.alias", "kelDialect.login" and "kelDialect.passwd" and kept. A missing SQLite
    // file is created (with its directory). nullptr when it cannot be opened; the failure is
    // reported once.
    TMavDBModel *GetDb();
    // A new dialect under the list object, shown by the project window for editing.
    void actNew(QObject *Sender);
    QString GetCaption() override { return QStringLiteral("Dialect"); }
    // Records that the table "ddlsrv" was made now: the database is new.
    void CreateTable() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // "ddlsrv" was created by this list object (a new static layout database).
    bool TableCreated = false;

private:
    void deleteChildRows();
    std::unique_ptr<TMavDBModel> m_db;
    bool m_dbFailed = false;
};

// One dialect (type 52): "name" and "descpt".
class TKelDDialect : public TKelCdbItem
{
public:
    explicit TKelDDialect(TKelObject *aData);
    // "name" := the first free "Dialect-<n>"; "descpt" empty.
    void New() override;
    // "ApplyEdit" with a blank name is refused ("dialect_name_filled").
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// The part list of a dialect (type 53): "Data Types", "DDLs" and "Words", made afresh on every
// load; never stored.
class TKelDDItemList : public TKelCNotSaveList
{
public:
    explicit TKelDDItemList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("Dialect Dir"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// A part of a dialect: a not-stored item with the string field "name".
class TKelDSPartItem : public TKelCNotSaveItem
{
public:
    TKelDSPartItem(TKelObject *aData, const QString &aName, quint16 aType, quint16 aChildType,
                   const QString &aCaption, const QString &aPartName);
    void New() override;
    QString GetCaption() override { return m_caption; }

private:
    QString m_caption;
    QString m_partName;
};

class TKelDSDTItem : public TKelDSPartItem
{
public:
    explicit TKelDSDTItem(TKelObject *aData);
};

// Never attached to any object: no factory of it is registered.
class TKelDSEventItem : public TKelDSPartItem
{
public:
    explicit TKelDSEventItem(TKelObject *aData);
};

class TKelDSDDLItem : public TKelDSPartItem
{
public:
    explicit TKelDSDDLItem(TKelObject *aData);
};

class TKelDSWordsItem : public TKelDSPartItem
{
public:
    explicit TKelDSWordsItem(TKelObject *aData);
};

// A factory of the dialect behaviour objects of one type.
template <class TCommon> class TKelMDialectMethod : public TKelMethod
{
public:
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<TCommon>(aObject);
        common->TypeObject = TypeObject;
        return common;
    }

protected:
    TKelMDialectMethod(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
};

class TKelMDialectList : public TKelMDialectMethod<TKelDDialectList>
{
public:
    TKelMDialectList() : TKelMDialectMethod(QStringLiteral("DialectList"), KelLiteType::DialectList) {}
    // The library's setting item, with its stored values.
    TKelLibSettingItem *CreateSettingItems() override;
};

class TKelMDialect : public TKelMDialectMethod<TKelDDialect>
{
public:
    TKelMDialect() : TKelMDialectMethod(QStringLiteral("Dialect"), KelLiteType::Dialect) {}
};

class TKelMDItemList : public TKelMDialectMethod<TKelDDItemList>
{
public:
    TKelMDItemList() : TKelMDialectMethod(QStringLiteral("DialectItemList"), KelLiteType::DialectItemList) {}
};

class TKelMDSDTItem : public TKelMDialectMethod<TKelDSDTItem>
{
public:
    TKelMDSDTItem() : TKelMDialectMethod(QStringLiteral("DialectItem"), KelLiteType::DialectDataTypesPart) {}
};

class TKelMDSEventItem : public TKelMDialectMethod<TKelDSEventItem>
{
public:
    TKelMDSEventItem()
        : TKelMDialectMethod(QStringLiteral("DialectSelectEventItem"), KelLiteType::DialectEventsPart)
    {
    }
};

class TKelMDSDDLItem : public TKelMDialectMethod<TKelDSDDLItem>
{
public:
    TKelMDSDDLItem() : TKelMDialectMethod(QStringLiteral("DialectSelectDDLItem"), KelLiteType::DialectDDLPart)
    {
    }
};

class TKelMDSWordsItem : public TKelMDialectMethod<TKelDSWordsItem>
{
public:
    TKelMDSWordsItem()
        : TKelMDialectMethod(QStringLiteral("DialectSelectWordsItem"), KelLiteType::DialectWordsPart)
    {
    }
};

// Paste into a list of this plug-in: when the pasted object has a "name" and the list holds an
// item of that name (without case), that item takes the pasted values and becomes the paste
// object. Answers whether a merge happened.
bool KelDialectPasteByName(TKelObject *aList, const TKelSender &aSender);
// Sorts a list by "name", ascending.
void KelDialectSortByName(TKelListObject *aList);
// The identifier of the dialect above the object (0 when none).
qint32 KelDialectIdent(TKelObject *aObject);
// What every part list of a dialect answers through its base: it loads the rows of its own
// dialect only, and a pasted part merges by name (answer False then).
bool KelDialectPartListMessage(TKelCdbList *aList, const TKelSender &aSender, const QString &aMessage,
                               TKelMessageTime aTime);
// A part row is saved with the identifier of its dialect.
void KelDialectPartItemMessage(TKelObject *aData, const QString &aMessage, TKelMessageTime aTime);

// Registers the factories of the dialect, its part list and parts, and declares "ddlsrv".
void RegisterKelddialect(TKelHandle aHandle);

// Lookups that every consumer of dialects follows.
// The dialect list: the root of the project "dialects"; nullptr without kelDialect.
TKelListObject *KelDialectList();
// The first dialect of that name (without case); nullptr when none.
TKelItemObject *KelFindDialect(const QString &aName);
// The DDL template text of that name (without case) of the dialect; empty when none.
QString KelDialectDDL(TKelItemObject *aDialect, const QString &aName);

#include "kelddialect_datatypes.h"
#include "kelddialect_ddl.h"
#include "kelddialect_keywords.h"
