// Database diagrams and the tables placed on them.
#include "keludiagram.h"

#include "keluglobal.h"
#include "udbselect.h"

namespace
{

// Keeps database diagrams and the tables placed on them as rows tied to their owners by
// identifier. The lists filter their load by those identifiers: diagrams by connection, placed
// tables by connection and diagram. The items write the same identifiers into their row just
// before a save, so what is saved under an owner is found again by that owner's list. A missing
// owner counts as identifier 0. A diagram must be stored before its tables, since they need its
// identifier.
QString identOf(TKelItemObject *aItem)
{
    return QString::number(aItem ? aItem->ID : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelDDiagramList

TKelDDiagramList::TKelDDiagramList(TKelObject *aData, const QString &aName) : TKelCdbConList(aData, aName)
{
    SetName(QStringLiteral("DiagramList"));
    TypeObject = KelProfType::DiagramList;
    ChildType = KelProfType::Diagram;
    // TblClass and ChildType have to describe the same kind of child, here the diagram item;
    // TKelDDiagramTableList pairs its own two in the same way.
    TblClass = std::type_index(typeid(TKelDDiagramItem));
}

bool TKelDDiagramList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The base class handles every message first, a paste included. The branches below then only
    // add a load condition or turn its answer into false.
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore)
        GetLoadSelect()->Where->AddField(QStringLiteral("conlst"), kft_integer, identOf(Connection()));
    else if (aMessage == QStringLiteral("Load") && aTime == atAfter)
        result = false;
    else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
             KelPasteByName(Data, aSender, QStringLiteral("name")))
        result = false;
    // For a paste the answer becomes false only when KelPasteByName reports that it took the item
    // over; otherwise the base answer stands.
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDDiagramItem

TKelDDiagramItem::TKelDDiagramItem(TKelObject *aData, const QString &aName) : TKelCdbConItem(aData, aName)
{
    SetName(QStringLiteral("DiagramItem"));
    TypeObject = KelProfType::Diagram;
    ChildType = KelProfType::DiagramTableList;
}

QString TKelDDiagramItem::GetCaption()
{
    return KelItemValue(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("diname"));
}

bool TKelDDiagramItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    // Runs before the base handler so that the save already finds "conlst" in the row. An
    // unchanged item is left alone, as setting a value on it is not needed for a row that is not
    // rewritten.
    if (item && aMessage == QStringLiteral("Save") && aTime == atBefore && item->GetChanged())
        KelSetItemValue(item, QStringLiteral("conlst"), identOf(Connection()));
    return TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelDDiagramTableList

TKelDDiagramTableList::TKelDDiagramTableList(TKelObject *aData, const QString &aName)
    : TKelCdbConList(aData, aName)
{
    SetName(QStringLiteral("DiagramTableList"));
    TypeObject = KelProfType::DiagramTableList;
    ChildType = KelProfType::DiagramTable;
    TblClass = std::type_index(typeid(TKelDDiagramTableItem));
}

QString TKelDDiagramTableList::GetCaption()
{
    return KelItemValue(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("tblnam"));
}

TKelItemObject *TKelDDiagramTableList::Diagram(TKelObject *aObject)
{
    // Searches upward, so it works from the table list as well as from a table on it. Null comes
    // back for a null object or one outside a diagram, and identOf turns that into 0.
    return aObject ? dynamic_cast<TKelItemObject *>(aObject->GetObjectByType(KelProfType::Diagram, owUp))
                   : nullptr;
}

bool TKelDDiagramTableList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                        TKelMessageTime aTime)
{
    bool result = TKelCdbConList::SendMessage(aSender, aMessage, aTime);
    if (aMessage == QStringLiteral("LoadSelect") && aTime == atBefore) {
        TMavSelector *select = GetLoadSelect();
        // Both conditions are needed to match what TKelDDiagramTableItem writes on save. With
        // connection 3 and diagram 12 the load takes the rows with "conlst" 3 and "dialst" 12.
        select->Where->AddField(QStringLiteral("conlst"), kft_integer, identOf(Connection()));
        select->Where->AddField(QStringLiteral("dialst"), kft_integer, identOf(Diagram(Data)));
    } else if (aMessage == QStringLiteral("Load") && aTime == atAfter) {
        result = false;
    } else if (aMessage == QStringLiteral("Paste") && aTime == atBefore &&
               KelPasteByName(Data, aSender, QStringLiteral("name"))) {
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDDiagramTableItem

TKelDDiagramTableItem::TKelDDiagramTableItem(TKelObject *aData, const QString &aName)
    : TKelCdbConItem(aData, aName)
{
    SetName(QStringLiteral("DiagramTableItem"));
    TypeObject = KelProfType::DiagramTable;
    ChildType = 0;
}

TKelItemObject *TKelDDiagramTableItem::Diagram(TKelObject *aObject)
{
    // Shares the list's lookup, so loading and saving agree on which diagram owns a table.
    return TKelDDiagramTableList::Diagram(aObject);
}

bool TKelDDiagramTableItem::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                        TKelMessageTime aTime)
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (item && aMessage == QStringLiteral("Save") && aTime == atBefore && item->GetChanged()) {
        // The diagram is looked up once and used for both the storing and the identifier.
        // KelStoreOwnerFirst has to come before identOf, because a diagram that is not stored yet
        // has no identifier to write. When it fails, the save is answered with false and the base
        // handler is not called.
        TKelItemObject *diagram = Diagram(Data);
        // Kept under identifier 0 the table would be lost on reload: it waits for its diagram.
        if (!KelStoreOwnerFirst(diagram))
            return false;
        KelSetItemValue(item, QStringLiteral("conlst"), identOf(Connection()));
        // Read after the diagram was stored, so a diagram that has just received identifier 12
        // puts 12 here and not 0.
        KelSetItemValue(item, QStringLiteral("dialst"), identOf(diagram));
    }
    // Reached with the identifiers in place, so the base save works on the completed row; other
    // messages and unchanged items come here directly.
    return TKelCdbConItem::SendMessage(aSender, aMessage, aTime);
}
