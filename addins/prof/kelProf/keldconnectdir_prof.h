// A "Diagram" folder below a stored connection, next to the Lite folders, leading to the
// database diagrams. Part of kelProf's programming interface: the factories are not registered,
// so no connection gets the folder unless a caller attaches them.
#pragma once

#include "keludbcommon.h"
#include "keludllreg.h"

constexpr quint16 kelConnectDirDiagramType = 122;

// The connection's folder list (type 103): adds the "Diagram" folder once.
class TKelDConnectDirProfList : public TKelCNotSaveList
{
public:
    explicit TKelDConnectDirProfList(TKelObject *aData);
    QString GetCaption() override { return QString(); }
    // "Load" after: one item of type 122 when the list holds none.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// The "Diagram" folder (type 122), whose children are the diagram list (type 150).
class TKelDConnectDirDiagramItem : public TKelCommon
{
public:
    explicit TKelDConnectDirDiagramItem(TKelObject *aData);
    // "name" "Diagram", "descpt" "Database diagram".
    void New() override;
};

// The behaviour object keeps the name its constructor gives; the factory's type is copied in.
template <class TCommon> class TKelMConnectDirProfMethod : public TKelMethod
{
public:
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<TCommon>(aObject);
        common->TypeObject = TypeObject;
        return common;
    }

protected:
    TKelMConnectDirProfMethod(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
};

class TKelMConnectDirProfList : public TKelMConnectDirProfMethod<TKelDConnectDirProfList>
{
public:
    TKelMConnectDirProfList() : TKelMConnectDirProfMethod(QStringLiteral("ProfConnectDirList"), 103) {}
};
class TKelMConnectDirDiagramItem : public TKelMConnectDirProfMethod<TKelDConnectDirDiagramItem>
{
public:
    TKelMConnectDirDiagramItem()
        : TKelMConnectDirProfMethod(QStringLiteral("ConnectDirDiagramItem"), kelConnectDirDiagramType)
    {
    }
};
