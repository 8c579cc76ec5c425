// Database diagrams: per connection a list of named diagrams (150, items 151), each with the list
// of the tables placed on it (152, items 153). Part of kelProf's programming interface: the
// factories are not registered and no table is declared for the items, so nothing in the program
// makes or stores a diagram unless a caller attaches them.
#pragma once

#include "kelproftypes.h"
#include "keludbcon.h"

class TKelDDiagramList : public TKelCdbConList
{
public:
    TKelDDiagramList(TKelObject *aData, const QString &aName);
    // "LoadSelect" before: the diagrams of this connection ("conlst"); "Load" after: False;
    // "Paste" before: a pasted item whose "name" the list holds already becomes that item's
    // content (the paste result), and the paste goes no further.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDDiagramItem : public TKelCdbConItem
{
public:
    TKelDDiagramItem(TKelObject *aData, const QString &aName);
    // The field "diname".
    QString GetCaption() override;
    // "Save" before: "conlst" := the connection's identifier, then the row is written.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDDiagramTableList : public TKelCdbConList
{
public:
    TKelDDiagramTableList(TKelObject *aData, const QString &aName);
    // The field "tblnam" of the object; empty for the list itself, which has no fields.
    QString GetCaption() override;
    // "LoadSelect" before: this connection's ("conlst") tables of the diagram above ("dialst");
    // "Load" after: False; "Paste" before: as for the diagram list.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The nearest diagram (type 151) above aObject; nullptr when there is none.
    static TKelItemObject *Diagram(TKelObject *aObject);
};

class TKelDDiagramTableItem : public TKelCdbConItem
{
public:
    TKelDDiagramTableItem(TKelObject *aData, const QString &aName);
    // "Save" before: "conlst" := the connection's, "dialst" := the diagram's identifier, then the
    // row is written. A diagram never stored is stored first; without a diagram above the save
    // is refused, so that no table is kept under identifier 0.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The nearest diagram (type 151) above aObject; nullptr when there is none.
    static TKelItemObject *Diagram(TKelObject *aObject);
};

class TKelMDiagramList : public TKelLiteMethod<TKelDDiagramList>
{
public:
    TKelMDiagramList() : TKelLiteMethod(QStringLiteral("DiagramList"), KelProfType::DiagramList) {}
};
class TKelMDiagramItem : public TKelLiteMethod<TKelDDiagramItem>
{
public:
    TKelMDiagramItem() : TKelLiteMethod(QStringLiteral("DiagramItem"), KelProfType::Diagram) {}
};
class TKelMDiagramTableList : public TKelLiteMethod<TKelDDiagramTableList>
{
public:
    TKelMDiagramTableList()
        : TKelLiteMethod(QStringLiteral("DiagramTableList"), KelProfType::DiagramTableList)
    {
    }
};
class TKelMDiagramTableItem : public TKelLiteMethod<TKelDDiagramTableItem>
{
public:
    TKelMDiagramTableItem() : TKelLiteMethod(QStringLiteral("DiagramTableItem"), KelProfType::DiagramTable) {}
};
