// The macro library of Kelbase: stored scripts attached to object types, kept as XML files
// ("Actions" with one element per macro) in the actions directory. The action framework shows
// the macros of a type; the "Events" macro of a type holds one child macro per message name.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "keluobject.h"
#include "keluprocesor.h"

class THvXML;
class THvXmlNode;
class THvXmlNodeList;
class TKelFileScriptItem;
class TKelFileScriptList;
class TKelObjectScriptItem;

// The macros of a file, or the nested macros of a macro.
class TKelObjectScriptList : public TKelListObject
{
public:
    explicit TKelObjectScriptList(TKelObject *aParent);

    // One macro per child element of the node, whatever its name; macros that fail validation
    // are reported and left out.
    void LoadNode(THvXmlNode *aNode);
    void SaveNode(THvXmlNodeList *aNodeList);
    // The first macro named so, without regard to case.
    TKelObjectScriptItem *GetScriptByName(const QString &aName) const;
    // Depth first: a macro with that identifier, else the first match among its children.
    TKelObjectScriptItem *GetScriptByID(qint32 aId) const;
    TKelObjectScriptItem *GetMacro(int i) const;
    void Load() override {}
    void Save() override;
};

// One macro: name, type number, script file, caption and descriptive data, nested macros and
// breakpoints; runs as a TKelScriptMaker.
class TKelObjectScriptItem : public TKelScriptMaker
{
public:
    explicit TKelObjectScriptItem(TKelObject *aParent);
    ~TKelObjectScriptItem() override;

    // The macro's fields, in the order the files hold them.
    void New() override;
    QString GetCaption() override;
    // Reports an empty name, caption or (unless "state" bit 0 is set) script file, and refuses.
    bool ApplyEdit() override;
    // Writes the file that holds the macro.
    void Save() override;
    void AssignNode(THvXmlNode *aNode);
    void SaveNode(THvXmlNodeList *aNodeList);
    // The nested macros, created on first request.
    TKelObjectScriptList *GetChildren();
    bool HasChildren() const { return bool(m_children); }
    TKelFileScriptItem *GetFileItem() const;
    int GetTypeObject() const;
    QString GetName() const;
    // Writes the source lines to the script file when they were changed (see SaveSource);
    // EInOutError when the file cannot be written.
    TSourceSave SaveMacro();

private:
    friend class TKelFileScriptItem;
    friend class TKelObjectScriptList;
    std::unique_ptr<TKelObjectScriptList> m_children;
    // A top-level macro: the element of its file it was read from or last written to; -1: new.
    int m_storedSlot = -1;
};

// One library file.
class TKelFileScriptItem : public TKelItemObject
{
public:
    explicit TKelFileScriptItem(TKelObject *aParent);
    ~TKelFileScriptItem() override;

    QString FileName;
    std::unique_ptr<TKelObjectScriptList> Macros;
    std::unique_ptr<THvXML> Document;
    bool Loading = false; // the file is being read: nothing is written meanwhile

    // The field "name": the file name without directory.
    void New() override;
    QString GetCaption() override;
    void SetFileName(const QString &aFileName);
    // Reads the file; EInOutError or EHvXmlError (naming the file) when it cannot be read as XML.
    void LoadXML();
    // Writes the changes of this copy (macros added, changed, renamed, deleted since the file was
    // read or written here) into what the file holds now, under the lock every copy takes for
    // it: the macros another copy of the program saved meanwhile stay. EInOutError or
    // EHvXmlError when the file cannot be read or written; it then stays as it was.
    void Save() override;

private:
    // The file's elements as this copy last read or wrote them (name and record), the macros
    // refused on reading included.
    struct StoredMacro {
        QString name;
        QString record;
    };
    QList<StoredMacro> m_stored;
    void rememberStored(const QStringList &aRecords);
};

// The top-level macros of one type number over all files.
class TKelScriptReferenceList
{
public:
    explicit TKelScriptReferenceList(TKelFileScriptList *aScripts) : m_scripts(aScripts) {}

    int TypeObject = 0;

    void SetTypeObject(int aType);
    // Collects again, in file order, every top-level macro of the type.
    void Fill();
    int Count() const { return int(m_items.size()); }
    TKelObjectScriptItem *GetScript(int i) const;
    // The first macro named exactly so (case-sensitive).
    TKelObjectScriptItem *GetMacroByName(const QString &aName) const;

private:
    TKelFileScriptList *m_scripts;
    QList<TKelObjectScriptItem *> m_items;
};

// The macro library (LibraryList.Scripts): one item per file of the actions directory.
class TKelFileScriptList : public TKelListObject
{
public:
    explicit TKelFileScriptList(TKelObject *aParent);
    ~TKelFileScriptList() override;

    // Adds every "*.xml" of the directory, by name. A file that cannot be read as XML is
    // reported in the log and left out, so that a later save cannot overwrite it.
    void LoadDir(const QString &aDirectory);
    // The cached macros of a type, filled on first request.
    TKelScriptReferenceList *GetActionsByType(int aType);
    TKelFileScriptItem *GetFileByName(const QString &aName) const;
    TKelObjectScriptItem *GetScriptByID(qint32 aId) const;
    TKelFileScriptItem *GetFile(int i) const;
    void Load() override {}
    void Save() override {}

private:
    std::map<int, std::unique_ptr<TKelScriptReferenceList>> m_references;
};
