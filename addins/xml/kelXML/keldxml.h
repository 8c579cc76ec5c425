// XML files in the project tree: the list of files (type 951), one file with its document (952),
// the element list of a file or an element (953) and one element (954), which mirror the
// document's element tree; the attribute text codec; the add-in's setting item (950).
#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "kelucustcommon.h"
#include "keludllreg.h"
#include "kelulibsetting.h"
#include "kelutbllist.h"
#include "kelxmltypes.h"
#include "rtlfileasread.h"

class THvXML;
class THvXmlNode;
class THvXmlNodeList;
class TMavFields;

// The add-in's file name, as libraries and settings know it.
QString KelXMLName();

// An attribute value as it stands between double quotes: "&", "<", ">", the apostrophe and the
// double quote escaped, so that "&nbsp;" typed is written as text.
QString KelXMLEncodeAttr(const QString &aValue);
// An attribute value text read from a file, for writing between double quotes: its entity and
// character references ("&nbsp;" too) stay as written, the rest is escaped as KelXMLEncodeAttr
// does (the older "&pos;" becomes "&apos;").
QString KelXMLKeptAttr(const QString &aText);
// The value back: "&amp;", "&lt;", "&gt;", "&apos;", "&pos;" (older files), "&quot;" and
// character references in one pass; any other reference is kept as written.
QString KelXMLDecodeAttr(const QString &aText);
// An XML name: a letter, "_" or ":" first, then letters, digits, "_", ":", "-" or ".".
bool KelIsXmlName(const QString &aName);
// aText made an XML name: every character a name may not hold becomes "_", and "_" goes in
// front of a leading digit, "-" or "." and of an empty text.
QString KelXmlNameOf(const QString &aText);
// The first element of the XML text that the element tree cannot write back in its place: one
// with text beside child elements (comments count as children), or one holding a processing
// instruction. Empty when there is none.
QString KelXMLUnkeepableElement(const QString &aText);

// The setting item of the add-in (type 950): "filename", "head", "web_page" and "email", kept in
// section "LIBRARY-KELXML.SO".
class TKelSXMLConnectSetting : public TKelLibSettingItem
{
public:
    explicit TKelSXMLConnectSetting(TKelObject *aParent = nullptr);
    void New() override;
};

// "XMLList": the project root. Never loaded from a database; "Save" writes the changed files.
class TKelDXMLList : public TKelCCOpenList
{
public:
    TKelDXMLList(TKelObject *aData, const QString &aName);
    QString GetCaption() override { return QStringLiteral("XML"); }
    // "Load" before: False. "Changed": refused (and the list unchanged) while no file holds
    // unsaved changes. "Save": every changed file is written (a file that fails is reported
    // and the others are still written); True. Others: inherited.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// "XML": one file, "name" its full path; owns the file's document.
class TKelDXML : public TKelCCItem
{
public:
    TKelDXML(TKelObject *aData, const QString &aName);
    ~TKelDXML() override;

    std::unique_ptr<THvXML> Document;
    bool Modified = false; // an edit reached the document since it was read or written

    // "name" := "XML-" and the first free number.
    void New() override;
    // The file-name part of "name".
    QString GetCaption() override;
    // A new path marks the file modified (once its document was read).
    void ChangeField(TMavField *aField) override;
    // "Changed" and "Save" before: False (the item itself is never stored). Others: inherited.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // Reads the file named by "name" into the document and rebuilds the element list below the
    // file. EInOutError when the file cannot be read, EHvXmlError (line and column) when it is
    // not well-formed; the document then keeps what it held.
    void OpenNodes();
    // Writes the document to the file named by "name" and logs "Uloženo: %s". EAbort for a
    // document that was never read whole, and for writing over a file whose element (named in
    // the message) the tree cannot keep in place; EInOutError when the file cannot be written
    // (the old file stays whole). The last file of the list with changes written, the project
    // is no longer changed. A file another program changed since it was read is written over
    // only when the user says so (KelAskChangedFile); reloaded instead, the document holds the
    // file as it is now. False when nothing was written (reloaded, or cancelled: the edit stays).
    bool Save();
    // Marks the file modified and the project changed.
    void MarkModified();
    // The document was read (or written new) whole: only then may it go over its file.
    bool ReadWhole() const { return m_readWhole; }
    void SetReadWhole(const QString &aPath);
    // The element the tree cannot keep in place in the file last read; empty when none.
    const QString &Unkeepable() const { return m_unkeepable; }

    // Fills list aList (type 953) with one element item per element of aNodes, in order; each
    // item's own child list is filled when it is first asked for.
    static void AddNodeList(TKelListObject *aList, THvXmlNodeList *aNodes);

private:
    void projectSaved();

    bool m_readWhole = false;
    QString m_readPath;   // the file the document was read from
    FileAsRead m_asRead;  // the file as last read or written
    QString m_unkeepable; // see Unkeepable
};

// The item of one file in the list: its caption is its behaviour's (the file-name part of its
// path), not the path that "name" holds.
class TKelXMLFileItem : public TKelTblItemObject
{
public:
    using TKelTblItemObject::TKelTblItemObject;
    QString GetCaption() override;
};

// "XMLNodeList": the elements of a file or of an element.
class TKelDXMLNodeList : public TKelCCOpenList
{
public:
    TKelDXMLNodeList(TKelObject *aData, const QString &aName);
    QString GetCaption() override { return QStringLiteral("XML-Node"); }
    // "Load" before: the items are made from the document's elements, False (no database).
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    THvXmlNodeList *Nodes = nullptr; // the document's element list mirrored; not owned
};

// "XMLNode": one element with its fields "name" and "value" and its attribute record.
class TKelDXMLNode : public TKelCCItem
{
public:
    TKelDXMLNode(TKelObject *aData, const QString &aName);
    ~TKelDXMLNode() override;

    THvXmlNode *Element = nullptr; // the document element mirrored; nil before the first apply

    void New() override;
    QString GetCaption() override;
    // "ApplyEdit" now: the element is made (a new item) and takes what the user changed; a
    // name that is no XML name is refused (reported, False). "Delete" before: the element leaves
    // the document (kept here until the item goes). "Save" before: False. "BeginEdit" and
    // "RevertEdit": the attribute values are remembered and restored. Others: inherited.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    // The attribute record (string fields, names in their own case), made empty on first use.
    TMavFields *GetParams();
    // The attribute text: name="value" pairs joined with one blank; a value unchanged since it
    // was read keeps its text (see KelXMLKeptAttr), any other is escaped (KelXMLEncodeAttr).
    QString GetElements();
    // Fills the attribute record from an attribute text.
    void SetElements(const QString &aText);
    // Sets (or adds) one attribute; EAbort for a name that is no XML name. The document takes it
    // at the next apply.
    void SaveParVal(const QString &aName, const QString &aValue);

    // The file item's behaviour above the element; nil outside a file.
    TKelDXML *File() const;

private:
    std::unique_ptr<TMavFields> m_params;
    QHash<QString, QString> m_readValues;       // attribute text as read, by name in lower case
    std::unique_ptr<TMavFields> m_paramsRevert; // the attributes at BeginEdit
    bool m_paramsDirty = false;
    bool m_revertDirty = false;
    std::unique_ptr<THvXmlNode> m_detached; // the element after "Delete", owned until the item goes
};

template <class T> class TKelXMLMethod : public TKelMethod
{
public:
    TKelXMLMethod(const QString &aName, quint16 aType)
    {
        SetName(aName);
        TypeObject = aType;
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<T>(aObject, Name);
        common->TypeObject = TypeObject;
        return common;
    }
};

class TKelMXML : public TKelXMLMethod<TKelDXML>
{
public:
    TKelMXML() : TKelXMLMethod(QStringLiteral("XML"), KelXmlType::XML) {}
};
class TKelMXMLList : public TKelXMLMethod<TKelDXMLList>
{
public:
    TKelMXMLList() : TKelXMLMethod(QStringLiteral("XMLList"), KelXmlType::XMLList) {}
    // The add-in's setting item, loaded from the configuration file.
    TKelLibSettingItem *CreateSettingItems() override;
};
class TKelMXMLNode : public TKelXMLMethod<TKelDXMLNode>
{
public:
    TKelMXMLNode() : TKelXMLMethod(QStringLiteral("XMLNode"), KelXmlType::XMLNode) {}
};
class TKelMXMLNodeList : public TKelXMLMethod<TKelDXMLNodeList>
{
public:
    TKelMXMLNodeList() : TKelXMLMethod(QStringLiteral("XMLNodeList"), KelXmlType::XMLNodeList) {}
};

// The four factories in the order file, file list, element, element list.
void KelRegisterXML(TKelHandle aHandle, const QString &aName);
// The value of one of the add-in's settings ("web_page", "email"); empty when not set.
QString KelXMLSetting(const QString &aName);
