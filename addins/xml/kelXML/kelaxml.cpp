// The commands of the XML add-in.
#include "kelaxml.h"

#include <QClipboard>
#include <QGuiApplication>
#include <vector>

#include "codes.h"
#include "hvxml.h"
#include "keldxml.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "kelxmltypes.h"
#include "olog.h"
#include "rtlformat.h"
#include "xmltable.h"

// Holds the commands of the XML add-in: opening, adding, creating, removing and saving files,
// copying an element's name or path for use in XSL, and exporting other objects to a new XML
// document. The commands read the stock's list, active item or chosen objects at the moment they
// run. New files go through an edit that is applied, reverted or left open for the user. The
// export builds its whole document in memory by recursion and writes it at the end. Copied text
// goes through this replaceable hook.
std::function<void(const QString &aText)> KelXMLClipboardHook = [](const QString &aText) {
    if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(aText);
};

namespace
{

// kelFTP's remote file or directory (its listing is read from the server when asked for).
constexpr int ftpDirItemType = 704;

constexpr TShortCut keyEnter = 0x0D;
constexpr TShortCut ctrlEnter = scCtrl | 0x0D;
constexpr TShortCut ctrlIns = scCtrl | 0x2D;
constexpr TShortCut ctrlDel = scCtrl | 0x2E;
const QString xmlFilter = QStringLiteral("*.xml");

TKelDXML *fileOf(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDXML *>(aItem->GetCBN(QStringLiteral("XML"))) : nullptr;
}

void copyToClipboard(const QString &aText)
{
    // An empty hook skips the copy, but the text is still logged.
    if (KelXMLClipboardHook)
        KelXMLClipboardHook(aText);
    KelProperties().WriteToLog(Format(
        KelTextOr(QStringLiteral("kelaxml.copied"), QStringLiteral("Zkopírovaný text do schránky: %s")),
        {aText}));
}

// A new file item under the shown list, in its edit, named by the path; owned by the list.
TKelItemObject *newFileItem(TKelActionStock *aStock, const QString &aPath)
{
    // Gives null when there is no stock or when it shows something other than a list; fileOf then
    // gives null too and the command ends.
    auto *list = aStock ? dynamic_cast<TKelListObject *>(aStock->Data) : nullptr;
    if (!list)
        return nullptr;
    auto made = std::make_unique<TKelXMLFileItem>(list);
    // The list may name its own child type; 0 means it names none, and the plain XML file type is
    // used.
    made->TypeObject = list->GetCommon()->ChildType() ? list->GetCommon()->ChildType() : KelXmlType::XML;
    TKelItemObject *item = list->AdoptItem(std::move(made));
    item->New();
    // The item is returned with its edit open, so the caller decides between ApplyEdit, RevertEdit
    // and leaving it to the user.
    item->BeginEdit();
    item->GetFBN(QStringLiteral("name"))->SetString(aPath);
    item->Inserted = true;
    return item;
}

// Characters XML 1.0 cannot hold.
bool xmlChar(char32_t c)
{
    // Tab, line feed and carriage return are the control characters let through. The gaps in the
    // ranges shut out the surrogates 0xD800 to 0xDFFF as well as 0xFFFE and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

THvXmlNode *addTextElement(THvXmlNode *aParent, const QString &aName, const QString &aText)
{
    THvXmlNode *node = aParent->GetChildren()->AddEntity(KelXmlNameOf(aName));
    // Every "&" is escaped, whatever follows it: the field's text comes back as it was.
    node->SetValue(XmlAttributeValue(aText));
    return node;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelAXMLList

TKelAXMLList::TKelAXMLList(TKelActionStock *aStock) : TKelSelectedActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Open"), QStringLiteral("Open")), keyEnter,
                       handler(&TKelAXMLList::actOpen), {stItem, stDefault});
    Actions->AddLine();
    Actions->AddAction(KelTextOr(QStringLiteral("Action.AddXML"), QStringLiteral("Add XML file")), ctrlIns,
                       handler(&TKelAXMLList::actAdd), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.NewXML"), QStringLiteral("New XML file")), 0,
                       handler(&TKelAXMLList::actNew), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.DelXML"), QStringLiteral("Remove XML file")), ctrlDel,
                       handler(&TKelAXMLList::actDelete), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.SaveXML"), QStringLiteral("Save XML file")), 0,
                       handler(&TKelAXMLList::actSave), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.SaveAsXML"), QStringLiteral("Save XML file as")), 0,
                       handler(&TKelAXMLList::actSaveAs), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.Edit"), QStringLiteral("Edit")), ctrlEnter,
                       handler(&TKelAXMLList::actEdit), {stItem});
}

void TKelAXMLList::actOpen(QObject *)
{
    KelOpenActiveItem(Stock);
}

void TKelAXMLList::actAdd(QObject *)
{
    const QString path = SelectFileName(xmlFilter);
    if (path.isEmpty())
        return;
    TKelItemObject *item = newFileItem(Stock, path);
    TKelDXML *file = fileOf(item);
    if (!file)
        return;
    // The file is read before the item joins the list: one that cannot be read never joins,
    // so no later save can write its empty document over it.
    try {
        file->OpenNodes();
    } catch (...) {
        // The edit is undone first and the same exception then goes on to the caller, so the
        // failure is still reported.
        item->RevertEdit();
        throw;
    }
    item->ApplyEdit();
    SendRefresh(nullptr);
}

void TKelAXMLList::actNew(QObject *)
{
    const QString path = SaveFileName(xmlFilter);
    if (path.isEmpty())
        return;
    TKelItemObject *item = newFileItem(Stock, path);
    TKelDXML *file = fileOf(item);
    if (!file)
        return;
    try {
        // OpenNodes reads the file, so the still empty document has to be written there first.
        file->Document->SaveToFile(path);
        file->OpenNodes();
    } catch (...) {
        item->RevertEdit();
        throw;
    }
    // Unlike in actAdd, the edit is not applied here: the item is handed on with its edit open, as
    // in actEdit.
    item->ChangeObject(item);
}

void TKelAXMLList::actDelete(QObject *)
{
    if (!Stock)
        return;
    // The chosen items are copied out because the stock's own list is emptied before the first
    // removal.
    std::vector<TKelItemObject *> chosen;
    for (int i = 0; i < Stock->ObjectCount(); ++i)
        chosen.push_back(Stock->GetObject(i));
    // Emptied first, so that the stock holds no pointer to an item that Remove takes away.
    Stock->ClearItems();
    // Removal runs from the last chosen to the first: A, B, C go as C, B, A.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
        (*it)->Remove();
    SendRefresh(nullptr);
}

void TKelAXMLList::actSave(QObject *)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr;
    // Save has to run before Modified is read, since the flag is wanted as Save left it. A refresh
    // follows when Save returns false and nothing is left modified. If Save returns true, or
    // changes are still pending, the page is left as it is.
    if (TKelDXML *file = fileOf(item); file && !file->Save() && !file->Modified)
        SendRefresh(item); // read again: the elements shown are the file's now
}

void TKelAXMLList::actSaveAs(QObject *)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr;
    if (!fileOf(item))
        return;
    // Events run while the dialog is open: a script or timer may remove the file meanwhile.
    const TWatchedPtr<TKelItemObject> chosen(item);
    const QString path = SaveFileName(xmlFilter);
    // Taken again from the watched pointer: if the item was removed during the dialog this is
    // null, fileOf gives null and nothing is saved.
    item = chosen;
    TKelDXML *file = fileOf(item);
    if (path.isEmpty() || !file)
        return;
    // The path is changed before Save, because the file is written to where "name" points.
    item->GetFBN(QStringLiteral("name"))->SetString(path);
    file->Save();
    SendRefresh(item);
}

void TKelAXMLList::actEdit(QObject *)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr;
    if (!item)
        return;
    // The edit is begun before the item is shown, so the page opens on an item that can already be
    // changed.
    item->BeginEdit();
    item->ChangeObject(item);
}

// ---------------------------------------------------------------------------------------------
// TKelAXMLNodeList

TKelAXMLNodeList::TKelAXMLNodeList(TKelActionStock *aStock) : TKelOpenEditActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.XSLCopyValue"), QStringLiteral("Copy XSL value-of")),
                       scCtrl | 'C', handler(&TKelAXMLNodeList::actXSLCopyValue), {stItem});
    Actions->AddAction(KelTextOr(QStringLiteral("Action.XSLCopyDir"), QStringLiteral("Copy element path")),
                       scCtrl | 'D', handler(&TKelAXMLNodeList::actXSLCopyDir), {stItem});
}

void TKelAXMLNodeList::actXSLCopyValue(QObject *)
{
    TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr;
    TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
    if (!name)
        return;
    // For an element named "price" the copied text is <xsl:value-of select="price"/>. The name
    // stands alone, without the path leading to it.
    copyToClipboard(Format(QStringLiteral("<xsl:value-of select=\"%s\"/>"), {name->GetValue()}));
}

void TKelAXMLNodeList::actXSLCopyDir(QObject *)
{
    if (TKelItemObject *item = Stock ? Stock->ActiveItem : nullptr)
        copyToClipboard(KelXMLElementPath(item));
}

QString KelXMLElementPath(TKelObject *aObject)
{
    QString path;
    // Climbs from the object through its owners until the file item or the top is reached. The
    // element lists passed on the way add nothing, since their type is not XMLNode.
    for (TKelObject *o = aObject; o && o->TypeObject != KelXmlType::XML; o = o->Owner)
        if (o->TypeObject == KelXmlType::XMLNode)
            path = u'/' + o->GetCaption() + path;
    // Drops the leading slash, giving "r/a/b". With no element on the way the path is empty and
    // stays so.
    return path.mid(1);
}

// ---------------------------------------------------------------------------------------------
// TKelASaveToXML

TKelASaveToXML::TKelASaveToXML(TKelActionStock *aStock) : TKelActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.SaveToXML"), QStringLiteral("Save to XML")), 0,
                       handler(&TKelASaveToXML::actSaveToXML), {stItem});
}

void TKelASaveToXML::actSaveToXML(QObject *)
{
    if (!Stock)
        return;
    // A save dialog: the target is normally a new file, which an open dialog would refuse.
    const QString path = SaveFileName(xmlFilter);
    if (path.isEmpty())
        return;
    // The objects are gathered after the dialog has closed, so no pointer taken before it is used
    // afterwards.
    QList<TKelObject *> objects;
    for (int i = 0; i < Stock->ObjectCount(); ++i)
        objects << Stock->GetObject(i);
    KelXMLSaveObjects(objects, path);
}

void KelXMLExportObject(TKelObject *aObject, THvXmlNode *aParent)
{
    if (!aObject || !aParent)
        return;
    // The element is named after the object's owner, in lower case, so all items of one list share
    // a name: those of a list captioned "Files" become "files" elements. An object without an
    // owner uses its own caption.
    const QString caption = (aObject->Owner ? aObject->Owner : aObject)->GetCaption().toLower();
    THvXmlNode *element = aParent->GetChildren()->AddEntity(KelXmlNameOf(caption));
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    // An object that is not an item has no fields or children to give, and leaves just its empty
    // element.
    if (!item)
        return;
    for (TMavField *field : *item->Fields) {
        QString text;
        // A password field keeps its element, but with empty text.
        if (!KelIsPasswordField(field->Name())) {
            const QString raw = HidePasswords(field->GetString());
            bool dropped = false;
            // Working on whole code points matters: a character above 0xFFFF is two surrogates in
            // a QString, and xmlChar would refuse each half on its own.
            for (const char32_t c : raw.toUcs4()) {
                if (xmlChar(c))
                    text += QString::fromUcs4(&c, 1);
                else
                    dropped = true;
            }
            // One log entry is written per field, however many characters were left out of it.
            if (dropped)
                KelProperties().WriteToLog(
                    Format(KelTextOr(QStringLiteral("kelxml.characters_dropped"),
                                     QStringLiteral("Save to XML: characters XML cannot hold left out of "
                                                    "field %s of %s")),
                           {field->Name(), item->GetCaption()}));
        }
        addTextElement(element, field->Name(), text);
    }
    // An FTP connection brings its directory listing, read from the server; the entries of that
    // listing give their fields only: a server's tree can be endless (links to a directory above).
    if (item->TypeObject == ftpDirItemType)
        return;
    // The child list gets no element of its own. Its items go directly inside this one, after the
    // fields, and carry the list's caption as their name.
    if (TKelListObject *children = item->GetChild())
        for (int i = 0; i < children->Count(); ++i)
            KelXMLExportObject(children->GetItem(i), element);
}

void KelXMLSaveObjects(const QList<TKelObject *> &aObjects, const QString &aFileName)
{
    THvXML document;
    THvXmlNode *top = document.Nodes()->AddEntity(QStringLiteral("document"));
    THvXmlNode *creator = top->GetChildren()->AddEntity(QStringLiteral("creator"));
    // Without the library entry, module_version is written as an empty text.
    TKelLibrary *lib = LibraryList ? LibraryList->GetLibByName(KelXMLName()) : nullptr;
    const std::pair<QString, QString> texts[] = {
        {QStringLiteral("software_name"), QStringLiteral("Kelbasedesk")},
        {QStringLiteral("module"), QStringLiteral("kelXML")},
        {QStringLiteral("module_version"), lib ? lib->GetVersion() : QString()},
        {QStringLiteral("web_page"), KelXMLSetting(QStringLiteral("web_page"))},
        {QStringLiteral("email"), KelXMLSetting(QStringLiteral("email"))},
    };
    // The order of the table is the order of the elements inside "creator".
    for (const auto &[name, text] : texts)
        creator->GetChildren()->AddEntity(name)->SetAsString(text);
    // A null entry in the list adds nothing, as KelXMLExportObject returns at once.
    for (TKelObject *object : aObjects)
        KelXMLExportObject(object, top);
    // The target is not touched before this point, so an exception thrown while the document is
    // being built leaves an existing file as it was.
    document.SaveToFile(aFileName);
}

// ---------------------------------------------------------------------------------------------
// Factories

void TKelTAXMLList::CreateActions(TKelActionStock *aStock)
{
    // The stock takes ownership of the action list, which in turn is given the stock that its
    // commands read from when they run.
    aStock->Add(std::make_unique<TKelAXMLList>(aStock));
}

void TKelTAXMLNodeList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAXMLNodeList>(aStock));
}

void TKelTASaveToXML::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelASaveToXML>(aStock));
}

void KelRegisterXMLActions(TKelHandle aHandle, const QString &aName)
{
    // All three factories are registered under one handle and one library name; a new set of
    // commands needs its own factory and a line here.
    RegisterActionClass<TKelTAXMLList>(aHandle, aName);
    RegisterActionClass<TKelTAXMLNodeList>(aHandle, aName);
    RegisterActionClass<TKelTASaveToXML>(aHandle, aName);
}
