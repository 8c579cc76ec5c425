// User-defined reports: the reports root (project "Reports"), a report, its band list, a band,
// its cell list and a cell, kept in the tables "replst", "repbnd" and "repfld" of the report
// layout database; the setting item with the database's connection and the report defaults; the
// template text a report generates from its bands and the bands rebuilt from such a text.
#pragma once

#include <memory>

#include "kelproftypes.h"
#include "keludbcommon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"

class TMemFileSystem;

constexpr quint16 kelReportItemDirType = 130;
constexpr quint16 kelReportListType = KelProfType::ReportList;
constexpr quint16 kelReportType = 132;
constexpr quint16 kelReportFieldListType = 136;
constexpr quint16 kelReportFieldType = 137;
constexpr quint16 kelReportSettingType = 138;
constexpr quint16 kelReportBandListType = 139;
constexpr quint16 kelReportBandType = 140;

// "kelProf.so": the name every factory of kelProf is registered under.
extern const QString kelProfLibraryName;

// The connection of the report layout database and the report defaults (type 138).
class TKelSReportConnectSetting : public TKelSConnectSetting
{
public:
    explicit TKelSReportConnectSetting(TKelObject *aParent = nullptr);
    // "model" NATIVE-SQLITE on the static layout database of AppDir, "fontname" "Arial",
    // "cellwidth" 80, "bandheight" 19, "reportwidth" 900, "fontsize" 10, "memo".
    void New() override;
};

// The reports root (type 131): all rows of "replst"; holds the report layout database.
class TKelDReportList : public TKelCdbList
{
public:
    explicit TKelDReportList(TKelObject *aData);
    ~TKelDReportList() override;
    QString GetCaption() override { return QStringLiteral("Reports"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // Opens the database of the settings "kelProf.model", "alias", "login", "passwd" on first
    // use (a missing SQLite file is made) and keeps it. Throws with the reason, the password
    // hidden, when it cannot be opened; nothing is kept then, so a later call tries again.
    TMavDBModel *GetDb();

private:
    std::unique_ptr<TMavDBModel> m_db;
};

// A report (type 132).
class TKelDReport : public TKelCdbItem
{
public:
    explicit TKelDReport(TKelObject *aData);
    ~TKelDReport() override;
    // "name" "Report-<n>", "type" 0.
    void New() override;
    // "ApplyEdit" before: the template follows the bands when they changed since the last
    // Generate, or when the template is empty.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The engine's file system of the report; each call appends the current "template".
    TMemFileSystem *GetMemFS();
    // Rewrites "template" from the bands and cells.
    void Generate();
    // The text Generate writes for the report's current bands.
    QString GenerateText();

private:
    std::unique_ptr<TMemFileSystem> m_memFS;
    QString m_generated; // the text of the last Generate
};

// The band list of a report (type 139).
class TKelDReportBandList : public TKelCdbList
{
public:
    explicit TKelDReportBandList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("ReportBandList"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // Adds the bands and cells the report's "template" describes, after the bands held; they
    // are new (no stored row) and marked unchanged.
    void GetBands();
    // One template line: key (upper case, before the first "=") and value (at most 255
    // characters after it), both trimmed; a line without "=" is all key.
    static void ParseAR(const QString &aLine, QString &aKey, QString &aValue);
};

// A band (type 140).
class TKelDReportBandItem : public TKelCdbItem
{
public:
    explicit TKelDReportBandItem(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("ReportBandItem"); }
    // "name" "Band Name-<n>", "bndnam" "BODY", "height" of "kelProf.bandheight", "afterband" 0.
    void New() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // A copy of the band at the end of the list, "H-" before its names, whose cells show the
    // field names without brackets.
    void CreateHeader();
    // The fields a row of a list of type aType has; nil for a type that makes no rows on its
    // own. The caller owns the copy.
    std::unique_ptr<TMavFields> GetAllFields(quint16 aType);
    void ToUp();
    void ToDown();
};

// The cell list of a band (type 136).
class TKelDReportFieldList : public TKelCdbList
{
public:
    explicit TKelDReportFieldList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("ReportFields"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// A cell (type 137).
class TKelDReportField : public TKelCdbItem
{
public:
    explicit TKelDReportField(TKelObject *aData);
    // "name" "Field Name-<n>", "repval" "[<name>]", the settings' font and width, "posfld".
    void New() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    void ToUp();
    void ToDown();
};

// Not registered: no object of type 130 exists.
class TKelDReportItemDir : public TKelCCOpenList
{
public:
    explicit TKelDReportItemDir(TKelObject *aData);
    void New() override;
};

template <class TCommon> class TKelMReportMethod : public TKelMethod
{
public:
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<TCommon>(aObject);
        common->SetName(Name);
        common->TypeObject = TypeObject;
        return common;
    }

protected:
    TKelMReportMethod(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
};

class TKelMReportItemDir : public TKelMReportMethod<TKelDReportItemDir>
{
public:
    TKelMReportItemDir() : TKelMReportMethod(QStringLiteral("ReportItemDir"), kelReportItemDirType) {}
};
class TKelMReportList : public TKelMReportMethod<TKelDReportList>
{
public:
    TKelMReportList() : TKelMReportMethod(QStringLiteral("ReportList"), kelReportListType) {}
    TKelLibSettingItem *CreateSettingItems() override;
};
class TKelMReport : public TKelMReportMethod<TKelDReport>
{
public:
    TKelMReport() : TKelMReportMethod(QStringLiteral("Report"), kelReportType) {}
};
class TKelMReportBandList : public TKelMReportMethod<TKelDReportBandList>
{
public:
    TKelMReportBandList() : TKelMReportMethod(QStringLiteral("BandList"), kelReportBandListType) {}
};
class TKelMReportBandItem : public TKelMReportMethod<TKelDReportBandItem>
{
public:
    TKelMReportBandItem() : TKelMReportMethod(QStringLiteral("BandItem"), kelReportBandType) {}
};
class TKelMReportFieldList : public TKelMReportMethod<TKelDReportFieldList>
{
public:
    TKelMReportFieldList() : TKelMReportMethod(QStringLiteral("FieldList"), kelReportFieldListType) {}
};
class TKelMReportField : public TKelMReportMethod<TKelDReportField>
{
public:
    TKelMReportField() : TKelMReportMethod(QStringLiteral("ReportField"), kelReportFieldType) {}
};

// Registers the six report factories and declares "replst", "repbnd" and "repfld".
void KelRegisterReport(TKelHandle aHandle);
// The root of the project "Reports"; nil when it is not registered.
TKelListObject *KelReportList();
// A report of that name (without case) in "Reports"; nil when none.
TKelItemObject *KelFindReport(const QString &aName);
// A value as a template line can hold it: line breaks and control characters become blanks.
QString KelTemplateValue(const QString &aValue);
