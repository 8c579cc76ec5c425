// The commands of the XML add-in: on the file list, open, add, create, remove, save and save-as
// of XML files and editing a file; on an element list, copying an XSL value-of element or an
// element path to the clipboard; on every object, saving the chosen objects to an XML file.
#pragma once

#include <functional>

#include "keluaction.h"
#include "keluaction_adv.h"
#include "keludllreg.h"
#include "kelxmltypes.h"

class THvXmlNode;

// Puts a text on the clipboard; tests replace it.
extern std::function<void(const QString &aText)> KelXMLClipboardHook;

// File list (type 951).
class TKelAXMLList : public TKelSelectedActionList
{
public:
    explicit TKelAXMLList(TKelActionStock *aStock);

    virtual void actOpen(QObject *Sender);
    // Asks for a file; a file that cannot be read or is not well-formed is reported (thrown)
    // and does not join the list.
    virtual void actAdd(QObject *Sender);
    // Asks for a path, writes an empty document there and shows the new file in its edit; it
    // joins the list when its page is applied.
    virtual void actNew(QObject *Sender);
    // Removes the chosen files from the list; the files on disk stay.
    virtual void actDelete(QObject *Sender);
    virtual void actSave(QObject *Sender);
    virtual void actSaveAs(QObject *Sender);
    virtual void actEdit(QObject *Sender);
};

// Element list (type 953).
class TKelAXMLNodeList : public TKelOpenEditActionList
{
public:
    explicit TKelAXMLNodeList(TKelActionStock *aStock);

    virtual void actXSLCopyValue(QObject *Sender);
    virtual void actXSLCopyDir(QObject *Sender);
};

// Every object: "Action.SaveToXML".
class TKelASaveToXML : public TKelActionList
{
public:
    explicit TKelASaveToXML(TKelActionStock *aStock);
    virtual void actSaveToXML(QObject *Sender);
};

class TKelTAXMLList : public TKelTempAction
{
public:
    TKelTAXMLList() { TypeObject = KelXmlType::XMLList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTAXMLNodeList : public TKelTempAction
{
public:
    TKelTAXMLNodeList() { TypeObject = KelXmlType::XMLNodeList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTASaveToXML : public TKelTempAction
{
public:
    TKelTASaveToXML() { TypeObject = 0; }
    bool CanCreateTo(TKelObject *) override { return true; }
    void CreateActions(TKelActionStock *aStock) override;
};

// The element path of an element item: the captions of the elements from the file's top
// element down to it, joined with "/".
QString KelXMLElementPath(TKelObject *aObject);
// Writes the objects under the element aParent as the save-to-XML command does: per object an
// element named after its list (or itself), one element per field, then its children.
void KelXMLExportObject(TKelObject *aObject, THvXmlNode *aParent);
// The whole save-to-XML document for the objects, written to aFileName.
void KelXMLSaveObjects(const QList<TKelObject *> &aObjects, const QString &aFileName);

void KelRegisterXMLActions(TKelHandle aHandle, const QString &aName);
