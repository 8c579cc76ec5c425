// Action framework: the ready-made lists add-ins derive their own from — selection and search
// commands with the macros of the stock's type, the edit commands, and the open-edit list.
#pragma once

#include "keluaction.h"

class TKelObjectScriptItem;
class TKelScriptMaker;

// "Action.Selections" (Invert, InvertAll, SelectAll, SelectFind), "Action.SequenceFind" and one
// command per macro of the stock's type, each part closed by a separator.
class TKelSelectedActionList : public TKelActionList
{
public:
    explicit TKelSelectedActionList(TKelActionStock *aStock);

    // Runs a macro: from a pop-up menu item the one whose identifier its tag carries (a missing one
    // is logged), else the command's own macro. Errors of the script are reported, never thrown.
    // Afterwards the stock's Data is refreshed.
    virtual void ActExecScript(QObject *Sender);
    virtual void actInvert(QObject *Sender);
    virtual void actInvertAll(QObject *Sender);
    virtual void actSelectAll(QObject *Sender);
    virtual void actSelectFind(QObject *Sender);
    virtual void actFind(QObject *Sender);

    // A compile or run error of a macro: reported through the error object.
    void hndlGetError(TKelObjectScriptItem *Sender, int aRow, int aCol, const QString &aMessage);

protected:
    // The list that holds the stock's active item; nil when there is none.
    TKelListObject *selectionList() const;

private:
    void addMacro(TKelObjectScriptItem *aMacro, TTbAction *aParent);
};

// Everything of the selected list, then "Action.New", "Action.Edit", "Action.Delete".
class TKelEditActionList : public TKelSelectedActionList
{
public:
    explicit TKelEditActionList(TKelActionStock *aStock);

    virtual void actNew(QObject *Sender);
    virtual void actEdit(QObject *Sender);
    virtual void actDelete(QObject *Sender);
};

// Everything of the edit list, then "Action.Open" (the default command) and a separator.
class TKelOpenEditActionList : public TKelEditActionList
{
public:
    explicit TKelOpenEditActionList(TKelActionStock *aStock);
    virtual void actOpen(QObject *Sender);
};
