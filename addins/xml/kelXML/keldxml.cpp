// XML files in the project tree.
#include "keldxml.h"

#include <QFileInfo>
#include <vector>

#include "codes.h"
#include "hvxml.h"
#include "kelfview.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "kelxmltypes.h"
#include "rtlformat.h"
#include "rtlpaths.h"

namespace
{

// KelXMLName() hands out this name for registration, and KelXMLSetting looks the library up by it,
// so both sides must keep using the same text.
const QString xmlModule = QStringLiteral("kelXML.so");

// Set while the element tree is mirrored from a document: applying a mirrored item writes
// nothing back and changes nothing.
int mirroring = 0;
// A counter instead of a flag lets guards nest, and the destructor lowers it even when mirroring
// ends with an exception.
struct MirrorGuard {
    MirrorGuard() { ++mirroring; }
    ~MirrorGuard() { --mirroring; }
};

// Whether a file of the list holds changes not written yet: only these are ever saved.
bool anyFileModified(const TKelObject *aList)
{
    // A null pointer or an object that is not a list counts as having no modified file.
    auto *list = dynamic_cast<const TKelListObject *>(aList);
    for (int i = 0; list && i < list->Count(); ++i)
        if (auto *file = dynamic_cast<TKelDXML *>(list->GetItem(i)->GetCBN(QStringLiteral("XML")));
            file && file->Modified)
            return true;
    return false;
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.' || c.isMark();
}

// The references the attribute codec turns into characters.
QString knownReference(QStringView aName)
{
    if (aName == u"amp")
        return QStringLiteral("&");
    if (aName == u"lt")
        return QStringLiteral("<");
    if (aName == u"gt")
        return QStringLiteral(">");
    if (aName == u"apos" || aName == u"pos")
        return QStringLiteral("'");
    if (aName == u"quot")
        return QStringLiteral("\"");
    // The null string means "unknown name"; callers test isNull(), so a known reference must not
    // return a null string.
    return {};
}

// The length of the reference name after "&" at aPos up to its ";" (exclusive), or -1 when no
// well-formed reference starts there.
int referenceLength(const QString &aText, int aPos)
{
    // The result counts the characters between "&" and ";". For "&#x41;" at 0 the digits start at
    // 3, the scan stops on ";" at 5, and 5 - 0 - 1 gives 4, the length of "#x41". A bare "&" as in
    // "a & b" gives -1, as do "&#;" and a name without ";".
    const int n = aText.size();
    int i = aPos + 1;
    if (i < n && aText[i] == u'#') {
        ++i;
        const bool hex = i < n && aText[i] == u'x';
        if (hex)
            ++i;
        const int digits = i;
        // The limit of 128 comes first because isxdigit is undefined for values beyond unsigned
        // char, and because isDigit would also accept digits of other scripts.
        while (i < n && aText[i].unicode() < 128 &&
               (hex ? isxdigit(aText[i].unicode()) != 0 : aText[i].isDigit()))
            ++i;
        return i == digits || i >= n || aText[i] != u';' ? -1 : i - aPos - 1;
    }
    if (i >= n || !isNameStart(aText[i]))
        return -1;
    while (i < n && isNameChar(aText[i]))
        ++i;
    return i >= n || aText[i] != u';' ? -1 : i - aPos - 1;
}

QString characterOf(QStringView aRef)
{
    bool ok = false;
    const uint code = aRef.startsWith(u"#x") ? aRef.mid(2).toUInt(&ok, 16) : aRef.mid(1).toUInt(&ok, 10);
    // Zero, surrogates and codes above 0x10FFFF are no characters. toUInt clears ok for a number
    // too large for it. In these cases the null result makes KelXMLDecodeAttr leave the reference
    // as text.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t ch = code;
    // A code above 0xFFFF becomes two QChars, so the result may have length 2.
    return QString::fromUcs4(&ch, 1);
}

TKelDXML *fileOf(TKelObject *aObject)
{
    // The walk starts with the object itself and climbs the owners, so a file item finds its own
    // component and a nested element finds the file above it. The nearest object of type XML
    // decides.
    for (TKelObject *o = aObject; o; o = o->Owner)
        if (o->TypeObject == KelXmlType::XML)
            return dynamic_cast<TKelDXML *>(o->GetCBN(QStringLiteral("XML")));
    return nullptr;
}

QString fieldText(TKelItemObject *aItem, const QString &aName)
{
    // A missing item and a missing field both give a null string, so callers may pass the result
    // of a failed cast.
    TMavField *f = aItem ? aItem->GetFBN(aName) : nullptr;
    return f ? f->GetValue() : QString();
}

bool samePath(const QString &a, const QString &b)
{
    const QString la = ToLocalPath(a);
    const QString lb = ToLocalPath(b);
    if (la == lb)
        return true;
    const QFileInfo fa(la);
    const QFileInfo fb(lb);
    // Both files must exist, because canonicalFilePath() is empty for a missing file and two
    // different missing files would compare equal. Links and relative spellings of one file are
    // recognised here.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

std::unique_ptr<TMavField> attributeField(const QString &aName)
{
    return std::make_unique<TMavStringField>(aName, kft_string, TMavKeepCase{});
}

} // namespace

QString KelXMLName()
{
    return xmlModule;
}

QString KelXMLEncodeAttr(const QString &aValue)
{
    // Every "&" is escaped, even one that begins a reference, so "&lt;" becomes "&amp;lt;". The
    // input must therefore be plain text; text already escaped belongs in KelXMLKeptAttr.
    QString out;
    out.reserve(aValue.size() + 8);
    const int n = aValue.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = aValue[i];
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString KelXMLKeptAttr(const QString &aText)
{
    // Normalises the text of an attribute as read, yet leaves character references and unknown
    // entities as they stand. From "a>b&#10;c" the run "a>b" is escaped to "a&gt;b", "&#10;" is
    // copied, and "c" follows. Decoding and encoding it instead would write a raw line break,
    // which an XML parser turns into a space.
    QString out;
    QString plain; // text between the kept references, escaped as typed text is
    const int n = aText.size();
    for (int i = 0; i < n; ++i) {
        const int len = aText[i] == u'&' ? referenceLength(aText, i) : -1;
        // A length of -1 would make mid() take the whole rest of the text, hence the lower bound
        // of 0.
        const QStringView ref = QStringView(aText).mid(i + 1, qMax(len, 0));
        if (len <= 0) {
            // An "&" that starts no reference lands here too and is written as "&amp;".
            plain += aText[i];
        } else if (!ref.startsWith(u'#') && !knownReference(ref).isNull()) {
            plain += knownReference(ref); // "&pos;" of older files comes out as "&apos;"
            i += len + 1;
        } else {
            // The collected plain text is flushed before the reference is copied, which keeps the
            // two in their original order.
            out += KelXMLEncodeAttr(plain);
            out += QStringView(aText).mid(i, len + 2);
            plain.clear();
            // This stops on the ";" and the loop's own step moves past it; for "&#10;" at 0 the
            // length is 3 and i becomes 4.
            i += len + 1;
        }
    }
    return out + KelXMLEncodeAttr(plain);
}

QString KelXMLDecodeAttr(const QString &aText)
{
    if (!aText.contains(u'&'))
        return aText;
    QString out;
    out.reserve(aText.size());
    const int n = aText.size();
    // One pass, and decoded characters are not looked at again: "&amp;lt;" yields "&", then the
    // plain characters "lt;", so the result is "&lt;" and not "<".
    for (int i = 0; i < n; ++i) {
        const QChar c = aText[i];
        const int len = c == u'&' ? referenceLength(aText, i) : -1;
        if (len <= 0) {
            out += c;
            continue;
        }
        const QStringView ref = QStringView(aText).mid(i + 1, len);
        const QString decoded = ref.startsWith(u'#') ? characterOf(ref) : knownReference(ref);
        // A reference that cannot be decoded, such as "&foo;", stays in the value with its "&" and
        // ";".
        if (decoded.isNull())
            out += QStringView(aText).mid(i, len + 2);
        else
            out += decoded;
        i += len + 1;
    }
    return out;
}

bool KelIsXmlName(const QString &aName)
{
    return XmlIsName(aName);
}

QString KelXmlNameOf(const QString &aText)
{
    // Turns free text into a usable name: "2 px" first becomes "2_px", then "_2_px" because a
    // digit may not come first. Empty text gives "_". Different texts can give the same name, as
    // "a b" and "a/b" do, so the result is not unique.
    QString out = aText;
    for (QChar &c : out)
        if (!isNameChar(c))
            c = u'_';
    if (out.isEmpty() || !isNameStart(out[0]))
        out.prepend(u'_');
    return out;
}

QString KelXMLUnkeepableElement(const QString &aText)
{
    struct Open {
        QString name;
        bool child = false;
        bool text = false;
    };
    // Scans the raw text with a stack of open elements and returns the name of the first one the
    // tree cannot keep, or an empty string. In "<p>a<b/></p>" the "a" sets text on p, then "<b/>"
    // sets child on p, and "p" is returned.
    std::vector<Open> stack;
    const int n = aText.size();
    int i = 0;
    // Notes content on the innermost open element and tells whether it now holds both kinds.
    // Outside the top element there is nothing to mark.
    const auto mark = [&](bool aChild) -> bool {
        if (stack.empty())
            return false;
        (aChild ? stack.back().child : stack.back().text) = true;
        return stack.back().child && stack.back().text;
    };
    while (i < n) {
        if (aText[i] != u'<') {
            int next = aText.indexOf(u'<', i);
            if (next < 0)
                next = n;
            // White space between tags is taken as layout; otherwise an ordinary indented file
            // would count as mixed content.
            if (!QStringView(aText).mid(i, next - i).trimmed().isEmpty() && mark(false))
                return stack.back().name;
            i = next;
            continue;
        }
        const QStringView rest = QStringView(aText).mid(i);
        if (rest.startsWith(u"<!--")) {
            const int end = aText.indexOf(QStringLiteral("-->"), i + 4);
            // A comment counts as a child, since AddNodeList mirrors comments as items too.
            if (mark(true))
                return stack.back().name;
            i = end < 0 ? n : end + 3;
        } else if (rest.startsWith(u"<![CDATA[")) {
            const int end = aText.indexOf(QStringLiteral("]]>"), i + 9);
            // A CDATA section counts as text even when it is empty or blank.
            if (mark(false))
                return stack.back().name;
            i = end < 0 ? n : end + 3;
        } else if (rest.startsWith(u"<?")) {
            // A processing instruction inside an element is reported at once, whatever else the
            // element holds. Before or after the top element, as with the XML declaration, it is
            // skipped.
            if (!stack.empty())
                return stack.back().name;
            const int end = aText.indexOf(QStringLiteral("?>"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (rest.startsWith(u"<!")) {
            // A DOCTYPE may hold declarations with their own ">" in brackets. In <!DOCTYPE a
            // [<!ENTITY b "x>y">]> the first ">" is quoted and the second lies at depth 1, so the
            // third one ends the declaration.
            int depth = 0;
            QChar quote;
            for (++i; i < n; ++i) {
                const QChar d = aText[i];
                if (!quote.isNull()) {
                    if (d == quote)
                        quote = QChar();
                } else if (d == u'"' || d == u'\'') {
                    quote = d;
                } else if (d == u'[') {
                    ++depth;
                } else if (d == u']') {
                    --depth;
                } else if (d == u'>' && depth <= 0) {
                    break;
                }
            }
            ++i;
        } else if (rest.startsWith(u"</")) {
            const int end = aText.indexOf(u'>', i);
            // Names are not compared; the text has already been through Document->LoadFromFile
            // when OpenNodes calls this. The check for an empty stack covers a surplus end tag.
            if (!stack.empty())
                stack.pop_back();
            i = end < 0 ? n : end + 1;
        } else {
            // Quotes are tracked because an attribute value may contain ">", as in <a b="x>y">.
            int j = i + 1;
            QChar quote;
            for (; j < n; ++j) {
                const QChar d = aText[j];
                if (!quote.isNull()) {
                    if (d == quote)
                        quote = QChar();
                } else if (d == u'"' || d == u'\'') {
                    quote = d;
                } else if (d == u'>') {
                    break;
                }
            }
            const QString tag = aText.mid(i + 1, j - i - 1);
            int nameLen = 0;
            while (nameLen < tag.size() && !tag[nameLen].isSpace() && tag[nameLen] != u'/')
                ++nameLen;
            // The parent is marked before the new element is pushed; the other way round the
            // element would count as its own child.
            if (mark(true))
                return stack.back().name;
            // An element closed in its own tag has no end tag to pop it, so it must not go on the
            // stack.
            if (!tag.endsWith(u'/'))
                stack.push_back({tag.left(nameLen)});
            i = j + 1;
        }
    }
    return {};
}

QString KelXMLSetting(const QString &aName)
{
    TKelLibrary *lib = LibraryList ? LibraryList->GetLibByName(xmlModule) : nullptr;
    // The first setting item that has the field decides, even when its value is empty. Without the
    // library or the field the result is a null string.
    for (int i = 0; lib && i < lib->SettingCount(); ++i)
        if (TMavField *f = lib->GetSetting(i)->GetFBN(aName))
            return f->GetValue();
    return {};
}

// ---------------------------------------------------------------------------------------------
// TKelSXMLConnectSetting

TKelSXMLConnectSetting::TKelSXMLConnectSetting(TKelObject *aParent) : TKelLibSettingItem(aParent)
{
    TypeObject = KelXmlType::ConnectSetting;
}

void TKelSXMLConnectSetting::New()
{
    TKelLibSettingItem::New();
    Fields->AddField(QStringLiteral("filename"), kft_string);
    Fields->AddField(QStringLiteral("head"), kft_memo);
    // The product's web page and contact address in the save-to-XML creator block.
    Fields->AddField(QStringLiteral("web_page"), kft_string);
    Fields->AddField(QStringLiteral("email"), kft_string);
}

TKelLibSettingItem *TKelMXMLList::CreateSettingItems()
{
    auto *item = new TKelSXMLConnectSetting(); // handed to the library, which owns it
    item->SetMethod(this);
    item->LoadSettings();
    return item;
}

// ---------------------------------------------------------------------------------------------
// TKelDXMLList

TKelDXMLList::TKelDXMLList(TKelObject *aData, const QString &aName) : TKelCCOpenList(aData, aName)
{
    SetName(QStringLiteral("XMLList"));
    TypeObject = KelXmlType::XMLList;
    ChildType = KelXmlType::XML;
    VisualChildren = true;
}

bool TKelDXMLList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // Answered here without reaching the base class, as the list has no stored contents to load.
    if (aMessage == QStringLiteral("Load") && aTime == atBefore)
        return false;
    // The list itself is stored nowhere: it is changed only while one of its files is.
    if (aMessage == QStringLiteral("Changed") && !anyFileModified(Data)) {
        if (Data)
            Data->Changed = false;
        return false;
    }
    if (aMessage != QStringLiteral("Save"))
        return TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    auto *list = dynamic_cast<TKelListObject *>(Data);
    bool allSaved = true;
    for (int i = 0; list && i < list->Count(); ++i) {
        auto *file = dynamic_cast<TKelDXML *>(list->GetItem(i)->GetCBN(QStringLiteral("XML")));
        // Unchanged files stay as they are on disk.
        if (!file || !file->Modified)
            continue;
        try {
            // Save() returns false for a cancel and for a reload. After a reload Modified is
            // already cleared, so that file counts as settled; after a cancel it is still set and
            // the list must stay changed.
            if (!file->Save() && file->Modified)
                allSaved = false;
        } catch (const std::exception &e) {
            allSaved = false;
            KelError().ErrRaise(TypeObject, xmlModule, QStringLiteral("cannot_save_xml"),
                                QString::fromUtf8(e.what()), kelRaiseError);
        }
    }
    // The list's flag is cleared only if no file failed or was cancelled, so that what is left can
    // be saved again.
    if (allSaved && Data)
        Data->Changed = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TKelDXML

TKelDXML::TKelDXML(TKelObject *aData, const QString &aName)
    : TKelCCItem(aData, aName), Document(std::make_unique<THvXML>())
{
    SetName(QStringLiteral("XML"));
    TypeObject = KelXmlType::XML;
    ChildType = KelXmlType::XMLNodeList;
    VisualChildren = true;
}

TKelDXML::~TKelDXML()
{
    // The element items go first: nothing may point into the document once it is gone.
    if (auto *item = dynamic_cast<TKelItemObject *>(Data))
        item->Child.reset();
}

void TKelDXML::New()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    item->Fields->AddField(QStringLiteral("name"), kft_string);
    item->GetFBN(QStringLiteral("name"))
        ->SetValue(item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("XML-")));
}

QString TKelDXML::GetCaption()
{
    // The tree shows the file name without its folder: "data/a.xml" appears as "a.xml".
    return QFileInfo(ToLocalPath(fieldText(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("name"))))
        .fileName();
}

QString TKelXMLFileItem::GetCaption()
{
    if (auto *file = dynamic_cast<TKelDXML *>(GetCBN(QStringLiteral("XML"))))
        return file->GetCaption();
    return TKelTblItemObject::GetCaption();
}

void TKelDXML::ChangeField(TMavField *aField)
{
    // Renaming a file that was read makes it modified, so the next save writes it to the new path.
    // The test of m_readWhole keeps the name that New() gives from marking a file with no contents
    // behind it.
    if (aField && aField->Name() == u"name" && m_readWhole && !mirroring)
        MarkModified();
}

bool TKelDXML::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // Changes are reported through MarkModified() and writing is done by Save(), so neither
    // message goes on to the base class here.
    if (aMessage == QStringLiteral("Changed") || (aMessage == QStringLiteral("Save") && aTime == atBefore))
        return false;
    return TKelCCItem::SendMessage(aSender, aMessage, aTime);
}

void TKelDXML::SetReadWhole(const QString &aPath)
{
    // Save() refuses to write until this is set. The path is kept so that Save() can tell writing
    // over the source from saving elsewhere.
    m_readWhole = true;
    m_readPath = aPath;
}

void TKelDXML::OpenNodes()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    const QString path = fieldText(item, QStringLiteral("name"));
    // Loading comes first: if it throws, SetReadWhole() is not reached, and a file that was never
    // read cannot be written over.
    Document->LoadFromFile(path);
    // What the tree cannot write back in place is found in the text as the file holds it.
    QFile file(ToLocalPath(path));
    // Cleared before the file is opened, so a finding from an earlier read does not linger if
    // opening fails.
    m_unkeepable.clear();
    if (file.open(QIODevice::ReadOnly))
        m_unkeepable = KelXMLUnkeepableElement(DecodeXmlBytes(file.readAll()));
    SetReadWhole(path);
    m_asRead.Take(path);
    Modified = false;
    // The old items point to elements of the previous contents, so they are dropped and a new
    // child list is built from the document as it is now.
    item->Child.reset();
    item->GetChild(); // mirrors the top-level elements
}

bool TKelDXML::Save()
{
    // Returns true when the file was written and false when the user cancelled or chose to reload.
    // Refusals are thrown. All checks come before SaveToFile, so a refused save leaves the file on
    // disk as it was.
    const QString path = fieldText(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("name"));
    if (!m_readWhole)
        throw EAbort(QStringLiteral("%1 was never read whole and is not written over.").arg(path));
    // The path is compared because only the source file would lose content; the same document may
    // be saved under another name.
    if (!m_unkeepable.isEmpty() && samePath(path, m_readPath))
        throw EAbort(QStringLiteral("%1 is not written over: its element <%2> holds text beside child "
                                    "elements or a processing instruction, which the element tree "
                                    "cannot keep in place. Save it to another file.")
                         .arg(path, m_unkeepable));
    // Another program wrote the file since it was read here: its change is not lost unasked.
    if (m_asRead.ChangedSince(path)) {
        switch (KelAskChangedFile(path)) {
        case TChangedFileAnswer::Overwrite:
            break;
        case TChangedFileAnswer::Reload:
            // Reloading drops the edits made here and takes the contents from disk, so nothing is
            // written and false is returned.
            OpenNodes();
            projectSaved();
            return false;
        case TChangedFileAnswer::Cancel:
            return false;
        }
    }
    Document->SaveToFile(path);
    // Taken again after our own write; otherwise the next save would take that write for a change
    // by another program.
    m_asRead.Take(path);
    Modified = false;
    // Must follow the clearing of Modified, since projectSaved() looks for files that are still
    // modified.
    projectSaved();
    KelProperties().WriteToLog(
        Format(KelTextOr(QStringLiteral("keldxml.saved"), QStringLiteral("Uloženo: %s")), {path}));
    return true;
}

void TKelDXML::projectSaved()
{
    // The last file with changes written: the project has nothing more to save.
    if (Data && Data->Owner && !anyFileModified(Data->Owner))
        Data->Owner->Changed = false;
}

void TKelDXML::MarkModified()
{
    // Set before the owner is told: the list's "Changed" handler drops the change while none of
    // its files is modified.
    Modified = true;
    if (Data && Data->Owner)
        Data->Owner->SetChanged(true);
}

void TKelDXML::AddNodeList(TKelListObject *aList, THvXmlNodeList *aNodes)
{
    if (!aList)
        return;
    // The list remembers its document nodes, because "ApplyEdit" of a new item adds the element
    // there. This happens before the null test, so a null also replaces an earlier value.
    if (auto *common = dynamic_cast<TKelDXMLNodeList *>(aList->GetCBN(QStringLiteral("XMLNodeList"))))
        common->Nodes = aNodes;
    if (!aNodes)
        return;
    // Covers New() and ApplyEdit() of the items below, which would otherwise number the names and
    // treat the values as user edits. The loop handles one level; deeper lists are filled by their
    // own "Load".
    MirrorGuard guard;
    for (int i = 0; i < aNodes->Count(); ++i) {
        THvXmlNode *element = aNodes->GetNode(i);
        auto made = std::make_unique<TKelTblItemObject>(aList);
        made->TypeObject = KelXmlType::XMLNode;
        TKelItemObject *item = aList->AdoptItem(std::move(made));
        // Held off while the stored texts are filled in and switched on again at the end of the
        // loop body, after the change marks are cleared.
        item->CanChanging = false;
        item->New();
        // The stored texts as they stand: no trim, no second escape.
        item->GetFBN(QStringLiteral("name"))->SetValue(element->Name());
        item->GetFBN(QStringLiteral("value"))->SetValue(element->GetAsString());
        auto *node = dynamic_cast<TKelDXMLNode *>(item->GetCBN(QStringLiteral("XMLNode")));
        if (node) {
            // Comments have no attributes, so their Params() text is not parsed as such.
            if (!element->IsComment() && !element->Params().trimmed().isEmpty())
                node->SetElements(element->Params());
            node->Element = element;
        }
        item->ApplyEdit();
        item->Fields->SetChanged(false);
        item->Inserted = false;
        item->CanChanging = true;
    }
}

// ---------------------------------------------------------------------------------------------
// TKelDXMLNodeList

TKelDXMLNodeList::TKelDXMLNodeList(TKelObject *aData, const QString &aName) : TKelCCOpenList(aData, aName)
{
    SetName(QStringLiteral("XMLNodeList"));
    TypeObject = KelXmlType::XMLNodeList;
    ChildType = KelXmlType::XMLNode;
    VisualChildren = true;
}

bool TKelDXMLNodeList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    if (aMessage != QStringLiteral("Load") || aTime != atBefore)
        return TKelCCOpenList::SendMessage(aSender, aMessage, aTime);
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // A list that already has items is not filled again, which would double its elements.
    if (!list || list->Count() > 0 || !list->Owner)
        return false;
    // The elements of the file, or of the element that owns this list.
    THvXmlNodeList *nodes = Nodes;
    if (!nodes && list->Owner->TypeObject == KelXmlType::XML) {
        if (auto *file = dynamic_cast<TKelDXML *>(list->Owner->GetCBN(QStringLiteral("XML"))))
            nodes = file->Document->Nodes();
    } else if (!nodes && list->Owner->TypeObject == KelXmlType::XMLNode) {
        auto *node = dynamic_cast<TKelDXMLNode *>(list->Owner->GetCBN(QStringLiteral("XMLNode")));
        // An item whose element does not exist yet has no nodes; the list then stays empty until
        // "ApplyEdit" creates the element.
        if (node && node->Element)
            nodes = node->Element->GetChildren();
    }
    TKelDXML::AddNodeList(list, nodes);
    return false;
}

// ---------------------------------------------------------------------------------------------
// TKelDXMLNode

TKelDXMLNode::TKelDXMLNode(TKelObject *aData, const QString &aName) : TKelCCItem(aData, aName)
{
    SetName(QStringLiteral("XMLNode"));
    TypeObject = KelXmlType::XMLNode;
    ChildType = KelXmlType::XMLNodeList;
    VisualChildren = true;
}

TKelDXMLNode::~TKelDXMLNode()
{
    // The child items mirror the detached element's children: they go before it.
    if (m_detached)
        if (auto *item = dynamic_cast<TKelItemObject *>(Data))
            item->Child.reset();
}

void TKelDXMLNode::New()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    item->Fields->AddField(QStringLiteral("name"), kft_string);
    item->Fields->AddField(QStringLiteral("value"), kft_string);
    // A mirrored element takes its own name at once; numbering it would cost a search per item.
    if (!mirroring)
        item->GetFBN(QStringLiteral("name"))
            ->SetValue(item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Node-")));
}

QString TKelDXMLNode::GetCaption()
{
    return fieldText(dynamic_cast<TKelItemObject *>(Data), QStringLiteral("name"));
}

TKelDXML *TKelDXMLNode::File() const
{
    return fileOf(Data);
}

TMavFields *TKelDXMLNode::GetParams()
{
    // Created on first use, so elements without attributes need no field set until someone asks.
    // The result is not null.
    if (!m_params)
        m_params = std::make_unique<TMavFields>();
    return m_params.get();
}

QString TKelDXMLNode::GetElements()
{
    QStringList pairs;
    for (TMavField *f : *GetParams()) {
        // A value as read from the file is written as it stood there; one the user gave is
        // escaped whole.
        const auto read = m_readValues.constFind(f->Name().toLower());
        // The raw text is used again while the field still equals its decoded form. With "a&#10;b"
        // read and left alone, "&#10;" is written back; once the user changes the value, the new
        // text is encoded from scratch. The lookup uses the lower-case name, as SetElements stores
        // it.
        const QString text = read != m_readValues.cend() && KelXMLDecodeAttr(*read) == f->GetValue()
                                 ? KelXMLKeptAttr(*read)
                                 : KelXMLEncodeAttr(f->GetValue());
        pairs << f->Name() + QStringLiteral("=\"") + text + u'"';
    }
    return pairs.join(u' ');
}

void TKelDXMLNode::SetElements(const QString &aText)
{
    TMavFields *params = GetParams();
    // Text up to "=" is the name and the next quoted text is the value. From a="1" b='x&lt;y' come
    // the fields a with 1 and b with x<y, while the raw x&lt;y goes to m_readValues. m_paramsDirty
    // is not touched, so reading alone causes no rewrite of the attributes.
    QString collected;
    TMavField *named = nullptr;
    const int n = aText.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (c == u'=') {
            const QString name = collected.trimmed();
            // A repeated name reuses its field, so the later value replaces the earlier one.
            named = params->FieldByName(name);
            if (!named && !name.isEmpty())
                named = params->Add(attributeField(name));
            collected.clear();
        } else if (c == u'"' || c == u'\'') {
            int end = aText.indexOf(c, i + 1);
            // Without a closing quote the rest of the text becomes the value and the loop ends.
            if (end < 0)
                end = n;
            if (named) {
                const QString text = aText.mid(i + 1, end - i - 1);
                named->SetValue(KelXMLDecodeAttr(text));
                m_readValues.insert(named->Name().toLower(), text);
            }
            named = nullptr;
            collected.clear();
            i = end;
        } else {
            collected += c;
        }
    }
}

void TKelDXMLNode::SaveParVal(const QString &aName, const QString &aValue)
{
    const QString name = aName.trimmed();
    TMavField *field = GetParams()->FieldByName(name);
    if (!field) {
        // The name is checked only when a field is added, so attributes read from the file remain
        // editable whatever their names.
        if (!KelIsXmlName(name))
            throw EAbort(Format(KelTextOr(QStringLiteral("kelxml.not_an_xml_name"),
                                          QStringLiteral("\"%s\" is not an XML name.")),
                                {name}));
        field = GetParams()->Add(attributeField(name));
    }
    // The second test catches an empty value for a field that is not null: the texts are equal,
    // yet it counts as a change. The element itself is updated later, at "ApplyEdit".
    if (field->GetValue() != aValue || field->GetIsNull() != aValue.isEmpty()) {
        field->SetValue(aValue);
        m_paramsDirty = true;
    }
}

bool TKelDXMLNode::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (aMessage == QStringLiteral("Save") && aTime == atBefore)
        return false;
    if (aMessage == QStringLiteral("BeginEdit") && !mirroring) {
        // Attributes live in m_params and not among the item's Fields, so they need their own copy
        // for a revert. The dirty flag is saved with them, since changes from before this edit may
        // still be waiting.
        m_paramsRevert = std::make_unique<TMavFields>();
        for (TMavField *f : *GetParams())
            m_paramsRevert->Add(attributeField(f->Name()))->SetValue(f->GetValue());
        m_revertDirty = m_paramsDirty;
    } else if (aMessage == QStringLiteral("RevertEdit") && m_paramsRevert) {
        // Called through GetParams() so that m_params exists before the loop uses it directly. The
        // copy is dropped afterwards, and a second "RevertEdit" finds nothing to restore.
        GetParams()->Clear();
        for (TMavField *f : *m_paramsRevert)
            m_params->Add(attributeField(f->Name()))->SetValue(f->GetValue());
        m_paramsDirty = m_revertDirty;
        m_paramsRevert.reset();
    } else if (aMessage == QStringLiteral("ApplyEdit") && aTime == atNow && item && !mirroring) {
        const QString name = fieldText(item, QStringLiteral("name")).trimmed();
        const bool nameChanged = !Element || Element->Name() != name;
        // An unchanged name is not checked, so an element whose name from the file would fail the
        // test can still have its value or attributes edited.
        if (nameChanged && !KelIsXmlName(name)) {
            KelError().ErrRaise(TypeObject, KelXMLName(), QStringLiteral("not_an_xml_name"),
                                Format(KelTextOr(QStringLiteral("kelxml.not_an_xml_name"),
                                                 QStringLiteral("\"%s\" is not an XML name.")),
                                       {name}),
                                kelRaiseError);
            return false;
        }
        bool changed = false;
        TKelListObject *list = item->ParentList();
        // An item without an element that is not yet in its list is a new one; its element is
        // created at this point, on the first successful apply, and not in New().
        if (!Element && list && list->IndexOf(item) < 0) {
            auto *nodeList = dynamic_cast<TKelDXMLNodeList *>(list->GetCBN(QStringLiteral("XMLNodeList")));
            if (nodeList && !nodeList->Nodes && list->Owner) {
                // An element list shown before it had elements: its document list now.
                if (list->Owner->TypeObject == KelXmlType::XML) {
                    if (TKelDXML *file = fileOf(list->Owner))
                        nodeList->Nodes = file->Document->Nodes();
                } else if (auto *parent =
                               dynamic_cast<TKelDXMLNode *>(list->Owner->GetCBN(QStringLiteral("XMLNode")));
                           parent && parent->Element) {
                    nodeList->Nodes = parent->Element->GetChildren();
                }
            }
            if (nodeList && nodeList->Nodes) {
                Element = nodeList->Nodes->AddEntity(name);
                // A child list made before this element existed had no nodes. It gets them now, so
                // that items added to it go under this element.
                if (item->Child)
                    if (auto *own = dynamic_cast<TKelDXMLNodeList *>(
                            item->Child->GetCBN(QStringLiteral("XMLNodeList"))))
                        own->Nodes = Element->GetChildren();
                changed = true;
            }
        }
        if (Element) {
            // The second comparison skips an element just created under this name, for which
            // nameChanged is also true.
            if (nameChanged && Element->Name() != name) {
                Element->SetName(name);
                changed = true;
            }
            // A value goes through the document's escaping only when the user changed it.
            const QString value = fieldText(item, QStringLiteral("value"));
            if (value != Element->GetAsString()) {
                Element->SetAsString(value);
                // The field takes back the text as the document returns it. If the two differed,
                // the next apply would see a change where the user made none.
                item->GetFBN(QStringLiteral("value"))->SetValue(Element->GetAsString());
                changed = true;
            }
            // The attribute text is rebuilt only after an attribute changed; otherwise the element
            // keeps its text from the file, including its spacing.
            if (m_paramsDirty) {
                Element->SetParams(GetElements());
                m_paramsDirty = false;
                changed = true;
            }
        }
        m_paramsRevert.reset();
        // Pressing apply without a real change leaves the file unmodified, so it is not written at
        // the next save.
        if (changed)
            if (TKelDXML *file = File())
                file->MarkModified();
    } else if (aMessage == QStringLiteral("Delete") && aTime == atBefore && Element && Element->Owner()) {
        THvXmlNodeList *owner = Element->Owner();
        // The removed element is kept in m_detached because the child items still point to its
        // children; the destructor drops those items first.
        m_detached = owner->DeleteEntity(Element);
        if (TKelDXML *file = File())
            file->MarkModified();
    }
    return TKelCCItem::SendMessage(aSender, aMessage, aTime);
}

void KelRegisterXML(TKelHandle aHandle, const QString &aName)
{
    // The name passed in must be the one KelXMLSetting looks up, since TKelMXMLList supplies the
    // setting item read there.
    RegisterMethodClass<TKelMXML>(aHandle, aName);
    RegisterMethodClass<TKelMXMLList>(aHandle, aName);
    RegisterMethodClass<TKelMXMLNode>(aHandle, aName);
    RegisterMethodClass<TKelMXMLNodeList>(aHandle, aName);
}
