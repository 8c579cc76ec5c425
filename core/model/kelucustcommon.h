// Ready-made behaviour bases that add-ins derive from: item behaviour, list behaviour with the
// "Edit" command, and list behaviour that opens an item's child list.
#pragma once

#include "keluobject.h"

class QObject;

class TKelCCItem : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
};

class TKelCCList : public TKelCommon
{
public:
    using TKelCommon::TKelCommon;
    // Begins the edit of the list's active item and asks the tree window to show it.
    virtual void actEdit(QObject *Sender);
};

class TKelCCOpenList : public TKelCCList
{
public:
    TKelCCOpenList(TKelObject *aData, const QString &aName) : TKelCCList(aData, aName) {}
    // Moves the tree into the active item's child list, announcing "Open" before and after.
    virtual void actOpen(QObject *Sender);
};
