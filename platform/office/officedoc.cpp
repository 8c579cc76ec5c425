// Word processing documents in the Office Open XML format: the package (zip parts), the main
// part's paragraphs, form fields and tables, and the settings part's protection.
#include "officedoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <vector>
#include <zip.h>

#include "rtlsavefile.h"

namespace office
{

namespace
{

// The code looks elements up by their literal "w:" names, so load() accepts a main part only if
// its root binds the prefix w to exactly this namespace. With another prefix or namespace those
// lookups would silently find nothing.
const char *const wordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char *const relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Relationship type in _rels/.rels that leads load() to the main part, whose name is taken from
// the package and not assumed to be word/document.xml.
const char *const officeDocRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
// Start of the relationship types and namespaces in the Strict variant of the format. load() tests
// it as a prefix, on the relationship types and again on the main part's namespace, to give a
// clearer error than "no main part".
const char *const strictPrefix = "http://purl.oclc.org/ooxml/";
const char *const settingsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
// Content type that load() gives the main part whatever Word type it had, so a template or a macro
// document is written back as an ordinary document.
const char *const documentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char *const settingsType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
// What Word shows in an empty text field: five en spaces.
const QString emptyFieldText = QString(5, QChar(0x2002));

// The blank parts below form the package of a new document, and load() reads them with the same
// checks as a file. The main part needs its Override here: load() takes its type from an Override
// alone, and the Default for xml would leave it refused.
const char blankContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(</Types>)";
const char blankRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
// Targets are relative to the directory of the main part: "settings.xml" becomes
// word/settings.xml, which is where Protect() looks for it.
const char blankDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";
// The one empty paragraph is where the first AppendText() or AddFormField() writes. The section
// properties must stay the last child of the body. Sizes are in twentieths of a point: 11906 by
// 16838 is A4, and margins of 1417 are about 2.5 cm.
const char blankDocument[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1417" w:right="1417" w:bottom="1417" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/>)"
    R"(</w:sectPr></w:body></w:document>)";
// Serves the new document and also Protect(), which adds it to a package that has no settings part
// of its own.
const char blankSettings[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="708"/><w:characterSpacingControl w:val="doNotCompress"/></w:settings>)";
// Font sizes are in half points, so 24 means 12 point. A run added without properties of its own
// takes its look from these defaults.
const char blankStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/>)"
    R"(<w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/></w:style>)"
    R"(</w:styles>)";

// Children of a run's properties that come after w:vanish.
const char *const afterVanish[] = {"w:webHidden",  "w:color", "w:spacing", "w:w",         "w:kern",
                                   "w:position",   "w:sz",    "w:szCs",    "w:highlight", "w:u",
                                   "w:effect",     "w:bdr",   "w:shd",     "w:fitText",   "w:vertAlign",
                                   "w:rtl",        "w:cs",    "w:em",      "w:lang",      "w:eastAsianLayout",
                                   "w:specVanish", "w:oMath"};
// Children of the settings that come before w:documentProtection.
const char *const beforeProtection[] = {"w:writeProtection",
                                        "w:view",
                                        "w:zoom",
                                        "w:removePersonalInformation",
                                        "w:removeDateAndTime",
                                        "w:doNotDisplayPageBoundaries",
                                        "w:displayBackgroundShape",
                                        "w:printPostScriptOverText",
                                        "w:printFractionalCharacterWidth",
                                        "w:printFormsData",
                                        "w:embedTrueTypeFonts",
                                        "w:embedSystemFonts",
                                        "w:saveSubsetFonts",
                                        "w:saveFormsData",
                                        "w:mirrorMargins",
                                        "w:alignBordersAndEdges",
                                        "w:bordersDoNotSurroundHeader",
                                        "w:bordersDoNotSurroundFooter",
                                        "w:gutterAtTop",
                                        "w:hideSpellingErrors",
                                        "w:hideGrammaticalErrors",
                                        "w:activeWritingStyle",
                                        "w:proofState",
                                        "w:formsDesign",
                                        "w:attachedTemplate",
                                        "w:linkStyles",
                                        "w:stylePaneFormatFilter",
                                        "w:stylePaneSortMethod",
                                        "w:documentType",
                                        "w:mailMerge",
                                        "w:revisionView",
                                        "w:trackRevisions",
                                        "w:doNotTrackMoves",
                                        "w:doNotTrackFormatting"};

// Linear search over the half-open range from aBegin to aEnd, comparing the qualified name with
// its prefix. Text nodes have an empty name in pugixml and so match no entry.
bool nameIn(const char *aName, const char *const *aBegin, const char *const *aEnd)
{
    for (auto p = aBegin; p != aEnd; ++p)
        if (std::strcmp(*p, aName) == 0)
            return true;
    return false;
}

// pugixml hands out UTF-8 and gives an empty string, not null, for a missing node or attribute, so
// a lookup that finds nothing ends as an empty QString.
QString qs(const pugi::char_t *aText)
{
    return QString::fromUtf8(aText);
}

// Returns by value. A c_str() taken from the temporary lasts to the end of the full expression,
// which is enough because pugixml copies the text it is given.
std::string utf8(const QString &aText)
{
    return aText.toStdString();
}

// The lines of a text: CR LF, CR or LF ends one.
QStringList splitLines(const QString &aText)
{
    // CR LF stands first in the pattern so that it counts as one break: "a\r\nb" gives "a" and
    // "b". With CR tried first an empty line would come between them.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // The result has at least one element: an empty text gives one empty line, and a text ending
    // in a break gives an empty last line. Callers turn each of these into a paragraph.
    return aText.split(lineEnd);
}

// One file of the zip package. After a part has been parsed its bytes stay as they were read;
// changes live in the XML tree, and ToBytes() chooses between the two.
struct Part {
    // Path inside the package without a leading slash, such as word/document.xml. Content types
    // write the same name with a slash, so comparisons with PartName add one.
    std::string name;
    QByteArray bytes;
};

// A part name resolved from a relationship target against the source part's directory.
std::string resolveTarget(const std::string &aSourceDir, const QString &aTarget)
{
    // A target with a leading slash counts from the package root and ignores aSourceDir, which
    // otherwise has to end in a slash. From "word/", "../customXml/item1.xml" becomes
    // customXml/item1.xml, and "/word/settings.xml" becomes word/settings.xml.
    QString path = aTarget.startsWith(u'/') ? aTarget.mid(1) : QString::fromStdString(aSourceDir) + aTarget;
    path = QDir::cleanPath(path);
    // cleanPath keeps leading ".." steps that it cannot resolve. They are cut here so that the
    // name stays within the package: from "word/", "../../x.xml" cleans to "../x.xml" and ends as
    // "x.xml".
    while (path.startsWith(QLatin1String("../")))
        path = path.mid(3);
    return utf8(path);
}

// Keeps the trailing slash, so the result can be put straight in front of a relative target:
// word/document.xml gives "word/", and a part at the root gives an empty string.
std::string dirOf(const std::string &aPart)
{
    const size_t slash = aPart.rfind('/');
    return slash == std::string::npos ? std::string() : aPart.substr(0, slash + 1);
}

// Follows the package convention for where a part's relationships lie: word/document.xml has them
// in word/_rels/document.xml.rels, and document.xml at the root in _rels/document.xml.rels.
std::string relsOf(const std::string &aPart)
{
    const size_t slash = aPart.rfind('/');
    const std::string file = slash == std::string::npos ? aPart : aPart.substr(slash + 1);
    return dirOf(aPart) + "_rels/" + file + ".rels";
}

// Visits the elements below aRoot in document order without recursion, as a part may nest
// elements thousands deep; aVisit answers whether to go into the element's children.
template <typename Visit> void walkElements(pugi::xml_node aRoot, Visit aVisit)
{
    // aRoot itself is not visited. Given an empty node, such as a missing body, the loop does not
    // start.
    pugi::xml_node n = aRoot.first_child();
    while (n) {
        // aVisit runs before the node's children and siblings are fetched, so it may change what
        // lies below the node, but it must not remove the node itself: the walk continues from it.
        if (n.type() == pugi::node_element && aVisit(n) && n.first_child()) {
            n = n.first_child();
            continue;
        }
        // With no sibling left, the walk climbs until an ancestor has one. Reaching aRoot ends it,
        // so siblings of aRoot are never entered.
        while (n != aRoot && !n.next_sibling())
            n = n.parent();
        n = n == aRoot ? pugi::xml_node() : n.next_sibling();
    }
}

// Whether a node lies more than aLimit levels below aRoot.
bool deeperThan(pugi::xml_node aRoot, int aLimit)
{
    // The children of aRoot are level 1. For a whole XML document the root element is therefore
    // level 1, and with aLimit 2 a grandchild of the root element already exceeds it.
    int depth = 1;
    pugi::xml_node n = aRoot.first_child();
    while (n) {
        if (depth > aLimit)
            return true;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        // Each step up takes back one level, so depth matches the current node again when the walk
        // moves on to a sibling.
        while (n != aRoot && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        n = n == aRoot ? pugi::xml_node() : n.next_sibling();
    }
    return false;
}

// Text of a paragraph's runs as Word gives it: tabs, manual breaks as VT.
void collectText(pugi::xml_node aNode, QString &aOut)
{
    // The visitor's answer steers the walk. Paragraph properties are not entered because their tab
    // stops are also called w:tab and would show up as tab characters. Deleted text and field
    // codes are left out, while containers such as hyperlinks are entered and their runs count.
    walkElements(aNode, [&](pugi::xml_node n) {
        const char *name = n.name();
        if (!std::strcmp(name, "w:t"))
            aOut += qs(n.child_value());
        else if (!std::strcmp(name, "w:tab"))
            aOut += u'\t';
        else if (!std::strcmp(name, "w:br") || !std::strcmp(name, "w:cr"))
            aOut += u'\v';
        else
            return std::strcmp(name, "w:del") && std::strcmp(name, "w:instrText") &&
                   std::strcmp(name, "w:rPr") && std::strcmp(name, "w:pPr");
        // The four text elements have been dealt with in full, so their children are not visited.
        return false;
    });
}

// Fills a run with text: tabs and vertical tabs become their elements.
void fillRun(pugi::xml_node aRun, const QString &aText)
{
    // Plain characters gather here, and each special character first writes out what has gathered.
    // "a\tb" thus becomes w:t "a", w:tab, w:t "b", in that order.
    QString piece;
    auto flush = [&] {
        if (piece.isEmpty())
            return;
        pugi::xml_node t = aRun.append_child("w:t");
        // Without this attribute Word drops blanks at the start and end of the text, for example
        // the one in "Name: ".
        t.append_attribute("xml:space") = "preserve";
        t.text().set(utf8(piece).c_str());
        piece.clear();
    };
    for (QChar c : aText) {
        if (c == u'\t') {
            flush();
            aRun.append_child("w:tab");
        } else if (c == u'\v' || c == u'\n' || c == u'\r') {
            flush();
            aRun.append_child("w:br");
        } else {
            piece += c;
        }
    }
    flush();
}

// A new run after aAfter (or appended to aParent when aAfter is empty), with a copy of aProps.
pugi::xml_node newRun(pugi::xml_node aParent, pugi::xml_node aAfter, pugi::xml_node aProps)
{
    // The properties go in before any text because w:rPr has to be the first child of a run.
    // append_copy makes a deep copy, so aProps may belong to another document and stays unchanged.
    pugi::xml_node run = aAfter ? aParent.insert_child_after("w:r", aAfter) : aParent.append_child("w:r");
    if (aProps)
        run.append_copy(aProps);
    return run;
}

// Gives the formatting with which new text continues a paragraph: that of the last direct run
// holding w:t. If that run has no properties the result is empty, even when an earlier run is
// bold. Runs with only a tab or a field character do not count.
pugi::xml_node lastRunProps(pugi::xml_node aParagraph)
{
    pugi::xml_node props;
    for (pugi::xml_node r : aParagraph.children("w:r"))
        if (r.child("w:t") && r.child("w:rPr"))
            props = r.child("w:rPr");
        else if (r.child("w:t"))
            props = pugi::xml_node();
    return props;
}

// The properties child that must come first (w:rPr of a run, w:pPr of a paragraph).
pugi::xml_node firstChild(pugi::xml_node aNode, const char *aName)
{
    // A missing child is created in first place, as the schema wants it, so this changes the
    // document even when the caller then sets nothing.
    pugi::xml_node c = aNode.child(aName);
    return c ? c : aNode.prepend_child(aName);
}

// The run properties of a paragraph mark: inside w:pPr, before a section or a change record.
pugi::xml_node markProps(pugi::xml_node aParagraph)
{
    pugi::xml_node pPr = firstChild(aParagraph, "w:pPr");
    // Existing properties are returned as they stand, with whatever formatting they hold. In the
    // order of the schema w:rPr comes after the other paragraph properties, but before the two
    // names tried next.
    if (pugi::xml_node r = pPr.child("w:rPr"))
        return r;
    for (const char *later : {"w:sectPr", "w:pPrChange"})
        if (pugi::xml_node n = pPr.child(later))
            return pPr.insert_child_before("w:rPr", n);
    return pPr.append_child("w:rPr");
}

// Hides or shows the text that the run properties aRPr belong to. Existing w:vanish elements go
// first, so repeated calls do not pile them up and one that says "0" cannot contradict the new
// state.
void setVanish(pugi::xml_node aRPr, bool aHidden)
{
    while (pugi::xml_node v = aRPr.child("w:vanish"))
        aRPr.remove_child(v);
    if (!aHidden)
        return;
    // Word expects the children of w:rPr in schema order, so w:vanish goes before the first child
    // that must follow it. With w:b and w:sz present it lands between the two; with w:b alone it
    // is appended.
    for (pugi::xml_node c : aRPr.children())
        if (nameIn(c.name(), std::begin(afterVanish), std::end(afterVanish))) {
            aRPr.insert_child_before("w:vanish", c);
            return;
        }
    aRPr.append_child("w:vanish");
}

// A missing w:rPr or w:vanish means visible. A w:vanish without a value means hidden, and "0",
// "false" or "off" switch it off, which is how a run overrides a style that hides.
bool isHidden(pugi::xml_node aRPr)
{
    pugi::xml_node v = aRPr.child("w:vanish");
    if (!v)
        return false;
    const std::string val = v.attribute("w:val").as_string("true");
    return val != "0" && val != "false" && val != "off";
}

// A Boolean property of Word: present without a value means on.
bool onOff(pugi::xml_node aNode, bool aAbsent)
{
    // aAbsent answers for a missing element, which is different from an element that is there
    // without a value.
    if (!aNode)
        return aAbsent;
    const std::string val = aNode.attribute("w:val").as_string("true");
    return val != "0" && val != "false" && val != "off";
}

// A form field as fields() finds it. It holds handles into the main part's tree and no copies, so
// it is valid only as long as those nodes are; a removed run leaves a dangling handle.
struct Field {
    FieldKind kind = FieldKind::Text;
    // The field's settings, such as name, entries, default and state. Empty when the field's begin
    // character carries none.
    pugi::xml_node ffData;
    pugi::xml_node begin, separate, end; // the runs of the field characters
    std::vector<pugi::xml_node> result;  // runs of the result text
    // The bookmark opened last before the field began and still open there. It serves as the name
    // when w:ffData gives none.
    QString bookmark;
    QStringList marks; // the bookmark around it and those starting inside it
    // True only for the three form field codes. fields() collects others too, since nesting has to
    // be tracked, and removes them at the end.
    bool form = false;
};

} // namespace

// The whole state of a document. The content types, the main part and its relationships are parsed
// at load and written from their trees at each save; another part stays as bytes until
// parsedPart() is asked for it.
struct WordDocument::Impl {
    QString fileName; // names the document in errors
    std::vector<Part> parts;
    // Package path of the main part, set by load(). Targets in mainRels are resolved against its
    // directory.
    std::string mainName;
    // These three are not entered in the map below. ToBytes() recognises them by part name, so a
    // change to one of them needs no further mark.
    pugi::xml_document types, main, mainRels;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> parsed; // further parts changed here
    Limits limits;
    qint64 memory = 0; // what the parts and the parts read as XML take, as far as it is known

    [[noreturn]] void fail(const QString &aWhy) const
    {
        // Throws, so callers need no return after it. Anything that has to be released by hand
        // must be released before the call.
        throw EOfficeError(
            QStringLiteral("%1: %2").arg(fileName.isEmpty() ? QStringLiteral("document") : fileName, aWhy));
    }
    // Counts aBytes more against the document's memory, refusing it past the limit.
    void take(qint64 aBytes, const std::string &aPart)
    {
        // The count only grows; removing a part gives nothing back. A negative limit refuses even
        // an empty part.
        memory += aBytes;
        if (limits.maxMemoryBytes < 0 || memory > limits.maxMemoryBytes)
            fail(QStringLiteral("the document would take more than %1 MB of memory (at the part %2)")
                     .arg(limits.maxMemoryBytes / (1024 * 1024))
                     .arg(QString::fromStdString(aPart)));
    }

    // The names are compared exactly, case included. The pointer goes into a vector, so adding or
    // removing a part makes it invalid. Null means that there is no such part.
    Part *find(const std::string &aName)
    {
        for (Part &p : parts)
            if (p.name == aName)
                return &p;
        return nullptr;
    }
    // The bytes and a parsed tree go together. A name that does not exist is no error, which
    // dropMacros() relies on when a relationship points to nothing.
    void remove(const std::string &aName)
    {
        std::erase_if(parts, [&](const Part &p) { return p.name == aName; });
        parsed.erase(aName);
    }
    void parse(pugi::xml_document &aDoc, const std::string &aName)
    {
        Part *p = find(aName);
        if (!p)
            fail(QStringLiteral("the part %1 is missing").arg(QString::fromStdString(aName)));
        // The parser keeps its own copy of the text and a node of 64 bytes for each element or
        // text between tags, an attribute of 40 bytes: counted before it takes them.
        take(p->bytes.size() + 64 * p->bytes.count('<') + 40 * p->bytes.count('='), aName);
        // No DTD is read, no entity expanded, nothing fetched; whitespace alone in an element
        // (a blank between words) is kept.
        const pugi::xml_parse_result r = aDoc.load_buffer(p->bytes.constData(), size_t(p->bytes.size()),
                                                          pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!r)
            fail(QStringLiteral("the part %1 is not well-formed XML (%2 at byte %3)")
                     .arg(QString::fromStdString(aName), QString::fromUtf8(r.description()))
                     .arg(r.offset));
        if (deeperThan(aDoc, limits.maxDepth))
            fail(QStringLiteral("the part %1 is nested deeper than %2 levels")
                     .arg(QString::fromStdString(aName))
                     .arg(limits.maxDepth));
    }
    // Parses the part at the first call and keeps the tree, so later calls see earlier changes.
    // From then on ToBytes() writes the tree in place of the bytes. The reference stays valid when
    // more parts are added, until remove() takes this one.
    pugi::xml_document &parsedPart(const std::string &aName)
    {
        auto &slot = parsed[aName];
        if (!slot) {
            slot = std::make_unique<pugi::xml_document>();
            parse(*slot, aName);
        }
        return *slot;
    }
    // load() adds a body where there is none, so after loading this is not empty.
    pugi::xml_node body() const { return main.document_element().child("w:body"); }

    void readZip(const QByteArray &aBytes);
    void load();
    void dropMacros();
    std::vector<Field> fields() const;
    const Field &field(int aIndex, std::vector<Field> &aAll) const;
    pugi::xml_node lastParagraph();
    pugi::xml_node table(int aTable) const;
    pugi::xml_node row(int aTable, int aRow) const;
    pugi::xml_node cell(int aTable, int aRow, int aColumn) const;
    int nextBookmarkId() const;
};

namespace
{

// Raw format adds no indentation or line breaks, which could otherwise become part of the text.
// pugixml writes an XML declaration of its own, as the parser did not keep the one that was read.
QByteArray serialize(const pugi::xml_document &aDoc)
{
    std::ostringstream out;
    aDoc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

} // namespace

void WordDocument::Impl::readZip(const QByteArray &aBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer. It is not copied either, so aBytes has to
    // outlive the archive; the guard below closes the archive before this function returns.
    zip_source_t *src = zip_source_buffer_create(aBytes.constData(), zip_uint64_t(aBytes.size()), 0, &error);
    zip_t *archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // A successful open hands the source over to the archive. After a failed one it is still
        // ours and has to be freed here.
        if (src)
            zip_source_free(src);
        // The text is copied out before zip_error_fini releases what it may point to.
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        fail(QStringLiteral("not a Word document (not a zip package: %1)").arg(why));
    }
    zip_error_fini(&error);
    // fail() leaves by an exception from many places below, and the guard closes the archive on
    // each of those ways. The archive was only read, so it is discarded and not written.
    std::unique_ptr<zip_t, int (*)(zip_t *)> guard(archive, [](zip_t *z) {
        zip_discard(z);
        return 0;
    });
    // The sizes the directory gives are checked before anything is inflated; a part is read no
    // further than its given size.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<zip_stat_t> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            fail(QStringLiteral("a part of the package cannot be read"));
        const std::string name = st.name;
        // Directory entries carry no data and do not become parts, so they are missing when the
        // package is written again.
        if (!name.empty() && name.back() == '/')
            continue;
        // The negative limit is tested first, as the cast to unsigned would turn -1 into a huge
        // number that admits everything. Passing this test also ensures that the size fits the
        // signed sum below.
        if (limits.maxPartBytes < 0 || st.size > zip_uint64_t(limits.maxPartBytes))
            fail(QStringLiteral("the part %1 is larger than %2 bytes")
                     .arg(QString::fromStdString(name))
                     .arg(limits.maxPartBytes));
        total += qint64(st.size);
        if (total > limits.maxTotalBytes)
            fail(QStringLiteral("the parts of the package come to more than %1 bytes")
                     .arg(limits.maxTotalBytes));
        take(qint64(st.size), name);
        entries.push_back(st);
    }
    // The second pass starts only when all entries have passed the limits, so a package refused
    // for its last entry has had nothing unpacked. The name pointers in entries stay valid while
    // the archive is open.
    for (const zip_stat_t &st : entries) {
        const std::string name = st.name;
        zip_file_t *f = zip_fopen_index(archive, st.index, 0);
        if (!f)
            fail(QStringLiteral("the part %1 cannot be read (%2)")
                     .arg(QString::fromStdString(name), QString::fromUtf8(zip_strerror(archive))));
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        // An empty part is not read at all. For others a short count or -1 differs from the given
        // size and is an error, so the uninitialised buffer is never kept partly filled.
        const zip_int64_t got = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
        zip_fclose(f);
        if (got != zip_int64_t(st.size))
            fail(QStringLiteral("the part %1 cannot be read").arg(QString::fromStdString(name)));
        parts.push_back({name, std::move(bytes)});
    }
}

// Reads the parts in the order they depend on each other: the package relationships name the main
// part, the content types say whether it is Word's, and only then is it parsed. dropMacros() comes
// last because it needs both the content types and the main part's relationships.
void WordDocument::Impl::load()
{
    pugi::xml_document rels;
    parse(rels, "_rels/.rels");
    for (pugi::xml_node r : rels.document_element().children("Relationship")) {
        const std::string type = r.attribute("Type").as_string();
        if (type.rfind(strictPrefix, 0) == 0)
            fail(QStringLiteral("Strict Office Open XML is not supported; save it as a Word document"));
        // The root of the package has an empty directory, so "word/document.xml" and
        // "/word/document.xml" come to the same name. If several relationships have this type, the
        // last one counts.
        if (type == officeDocRel)
            mainName = resolveTarget("", qs(r.attribute("Target").as_string()));
    }
    if (mainName.empty() || !find(mainName))
        fail(QStringLiteral("the package has no main document part"));
    parse(types, "[Content_Types].xml");
    // The main part must be Word's (document, template, with or without macros).
    pugi::xml_node mainType;
    // PartName has a leading slash that mainName lacks, and part names in content types are
    // compared without regard to case.
    for (pugi::xml_node o : types.document_element().children("Override"))
        if (QString::compare(qs(o.attribute("PartName").as_string()),
                             QStringLiteral("/") + QString::fromStdString(mainName),
                             Qt::CaseInsensitive) == 0)
            mainType = o;
    // A main part without an Override gives an empty type and is refused just below, so mainType
    // is a real node where its ContentType is then replaced.
    const QString type = mainType ? qs(mainType.attribute("ContentType").as_string()) : QString();
    if (!type.contains(QLatin1String("wordprocessingml")) &&
        !type.startsWith(QLatin1String("application/vnd.ms-word.")))
        fail(QStringLiteral("not a Word document (main part of type \"%1\")").arg(type));
    mainType.attribute("ContentType").set_value(documentType);
    parse(main, mainName);
    pugi::xml_node root = main.document_element();
    if (std::strcmp(root.name(), "w:document") != 0)
        fail(QStringLiteral("the main part is not a Word document body"));
    const std::string ns = root.attribute("xmlns:w").as_string();
    if (ns.rfind(strictPrefix, 0) == 0)
        fail(QStringLiteral("Strict Office Open XML is not supported; save it as a Word document"));
    if (ns != wordNs)
        fail(QStringLiteral("the main part is not a Word document body"));
    // body() and the methods that append to it count on this element. A document without one is
    // treated as empty, not as damaged.
    if (!body())
        root.append_child("w:body");
    if (find(relsOf(mainName)))
        parse(mainRels, relsOf(mainName));
    else
        mainRels.load_string(
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)");
    dropMacros();
}

// Macros are neither carried nor run: the project part goes with its relationship, its own
// parts and their content types.
void WordDocument::Impl::dropMacros()
{
    pugi::xml_node root = mainRels.document_element();
    // The relationships are collected first and removed in a second loop, since removing a node
    // while iterating over its siblings would break the iteration.
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node r : root.children("Relationship")) {
        const std::string type = r.attribute("Type").as_string();
        // "/vbaProject" has 11 characters. Only the end of the type is compared, and the length
        // test keeps the subtraction from wrapping round on a shorter string.
        if (type.size() >= 11 && type.compare(type.size() - 11, 11, "/vbaProject") == 0)
            gone.push_back(r);
    }
    for (pugi::xml_node r : gone) {
        const std::string part = resolveTarget(dirOf(mainName), qs(r.attribute("Target").as_string()));
        // Example: the target vbaProject.bin gives word/vbaProject.bin. If
        // word/_rels/vbaProject.bin.rels exists, its targets, such as word/vbaData.xml, and that
        // file itself join the list. The names are strings, so they outlive the local tree they
        // were read from.
        std::vector<std::string> names{part};
        if (find(relsOf(part))) {
            pugi::xml_document partRels;
            parse(partRels, relsOf(part));
            for (pugi::xml_node pr : partRels.document_element().children("Relationship"))
                names.push_back(resolveTarget(dirOf(part), qs(pr.attribute("Target").as_string())));
            names.push_back(relsOf(part));
        }
        for (const std::string &n : names) {
            remove(n);
            pugi::xml_node typesRoot = types.document_element();
            for (pugi::xml_node o = typesRoot.child("Override"); o;) {
                // The next Override is fetched before this one may be removed, as a removed node
                // no longer leads to its sibling.
                pugi::xml_node next = o.next_sibling("Override");
                if (QString::compare(qs(o.attribute("PartName").as_string()),
                                     QStringLiteral("/") + QString::fromStdString(n),
                                     Qt::CaseInsensitive) == 0)
                    typesRoot.remove_child(o);
                o = next;
            }
        }
        root.remove_child(r);
    }
    // The project part may be typed by its file extension and not by an Override, so the Default
    // entry for the macro type goes too.
    pugi::xml_node typesRoot = types.document_element();
    for (pugi::xml_node def = typesRoot.child("Default"); def;) {
        pugi::xml_node next = def.next_sibling("Default");
        if (std::string(def.attribute("ContentType").as_string()) == "application/vnd.ms-office.vbaProject")
            typesRoot.remove_child(def);
        def = next;
    }
}

// Finds the form fields in one walk through the body. Word marks a field by separate begin,
// separate and end characters in runs, not by an enclosing element, so a stack of open fields
// pairs them up. The list follows the begin characters: an outer field comes before one nested in
// it.
std::vector<Field> WordDocument::Impl::fields() const
{
    std::vector<Field> all;
    // Indexes and not pointers, because all may move its elements when it grows.
    std::vector<size_t> open; // indexes into all, innermost last
    // Bookmarks open at the current point, as id and name. The end element gives only the id, so
    // the id is what removes the entry.
    std::vector<std::pair<std::string, QString>> bookmarks;
    // Field codes of the open fields, pushed and popped together with open. Word may split one
    // code over several runs, so the pieces are joined until the separate or end character.
    std::vector<QString> instr;
    walkElements(body(), [&](pugi::xml_node n) {
        const char *name = n.name();
        if (!std::strcmp(name, "w:bookmarkStart")) {
            bookmarks.emplace_back(n.attribute("w:id").as_string(), qs(n.attribute("w:name").as_string()));
            if (!open.empty())
                all[open.back()].marks << bookmarks.back().second;
            return false;
        }
        if (!std::strcmp(name, "w:bookmarkEnd")) {
            const std::string id = n.attribute("w:id").as_string();
            std::erase_if(bookmarks, [&](const auto &b) { return b.first == id; });
            return false;
        }
        if (!std::strcmp(name, "w:r")) {
            bool inResult = false;
            // Runs are handled child by child, because one run may hold several field characters
            // together with text.
            for (pugi::xml_node c : n.children()) {
                const char *cn = c.name();
                if (!std::strcmp(cn, "w:fldChar")) {
                    const std::string type = c.attribute("w:fldCharType").as_string();
                    if (type == "begin") {
                        Field f;
                        f.begin = n;
                        f.ffData = c.child("w:ffData");
                        if (!bookmarks.empty()) {
                            f.bookmark = bookmarks.back().second;
                            f.marks << f.bookmark;
                        }
                        all.push_back(f);
                        open.push_back(all.size() - 1);
                        instr.emplace_back();
                    } else if (type == "separate" && !open.empty()) {
                        all[open.back()].separate = n;
                    } else if (type == "end" && !open.empty()) {
                        Field &f = all[open.back()];
                        f.end = n;
                        // The code may be followed by switches, so only its start is compared: "
                        // FORMTEXT \* MERGEFORMAT " still counts as a text field.
                        const QString code = instr.back().trimmed().toUpper();
                        f.form = true;
                        if (code.startsWith(QLatin1String("FORMTEXT")))
                            f.kind = FieldKind::Text;
                        else if (code.startsWith(QLatin1String("FORMCHECKBOX")))
                            f.kind = FieldKind::CheckBox;
                        else if (code.startsWith(QLatin1String("FORMDROPDOWN")))
                            f.kind = FieldKind::DropDown;
                        else
                            f.form = false;
                        open.pop_back();
                        instr.pop_back();
                    }
                } else if (!std::strcmp(cn, "w:instrText")) {
                    if (!open.empty() && !all[open.back()].separate)
                        instr.back() += qs(c.child_value());
                } else if (!open.empty() && all[open.back()].separate && std::strcmp(cn, "w:rPr") != 0) {
                    // Content after the separate character belongs to the result of the innermost
                    // open field. Properties alone do not make a run part of it, so a run holding
                    // just the separate character is left out.
                    inResult = true;
                }
            }
            if (inResult && !open.empty())
                all[open.back()].result.push_back(n);
            return false;
        }
        // Deleted passages are skipped, so a field inside a tracked deletion is neither counted
        // nor numbered.
        return std::strcmp(name, "w:del") != 0;
    });
    // Removes other fields, such as PAGE, and those whose end was not found. Field numbers
    // therefore count form fields alone; in a document with PAGE and then FORMTEXT, the text field
    // is number 1.
    std::erase_if(all, [](const Field &f) { return !f.form || !f.end; });
    return all;
}

// Numbers start at 1. The result refers into aAll, so the caller has to keep that vector alive.
// The list is built anew at each call, which keeps it in step with changes but walks the whole
// body.
const Field &WordDocument::Impl::field(int aIndex, std::vector<Field> &aAll) const
{
    aAll = fields();
    if (aIndex < 1 || aIndex > int(aAll.size()))
        fail(QStringLiteral("form field %1 does not exist (the document has %2)")
                 .arg(aIndex)
                 .arg(aAll.size()));
    return aAll[size_t(aIndex - 1)];
}

// Gives the paragraph in which appended content goes and creates it where needed, so it may change
// the document. Text nodes between elements are passed over, and section properties at the end of
// the body are stepped over because they must stay last.
pugi::xml_node WordDocument::Impl::lastParagraph()
{
    pugi::xml_node b = body();
    pugi::xml_node last = b.last_child();
    while (last && last.type() != pugi::node_element)
        last = last.previous_sibling();
    if (last && !std::strcmp(last.name(), "w:sectPr"))
        last = last.previous_sibling();
    while (last && last.type() != pugi::node_element)
        last = last.previous_sibling();
    if (last && !std::strcmp(last.name(), "w:p"))
        return last;
    // A body ending in a table (or empty) gets its final paragraph.
    if (pugi::xml_node sect = b.child("w:sectPr"))
        return b.insert_child_before("w:p", sect);
    return b.append_child("w:p");
}

// Counts from 1 and only tables directly in the body; one nested in a cell has no number here.
// After a failed search i holds the number of tables, which the message gives. row() and cell()
// work alike.
pugi::xml_node WordDocument::Impl::table(int aTable) const
{
    int i = 0;
    for (pugi::xml_node t : body().children("w:tbl"))
        if (++i == aTable)
            return t;
    fail(QStringLiteral("table %1 does not exist (the document has %2)").arg(aTable).arg(i));
}

pugi::xml_node WordDocument::Impl::row(int aTable, int aRow) const
{
    int i = 0;
    for (pugi::xml_node r : table(aTable).children("w:tr"))
        if (++i == aRow)
            return r;
    fail(QStringLiteral("row %1 of table %2 does not exist (it has %3)").arg(aRow).arg(aTable).arg(i));
}

// aColumn counts the w:tc elements of the row, not grid columns. In a row where one cell spans two
// of three columns there are two cells, so column 3 fails although ColumnCount() may say 3.
pugi::xml_node WordDocument::Impl::cell(int aTable, int aRow, int aColumn) const
{
    int i = 0;
    for (pugi::xml_node c : row(aTable, aRow).children("w:tc"))
        if (++i == aColumn)
            return c;
    fail(QStringLiteral("cell (%1, %2) of table %3 does not exist (the row has %4 cells)")
             .arg(aRow)
             .arg(aColumn)
             .arg(aTable)
             .arg(i));
}

// One above the highest id in the main part, or 0 if there is no bookmark: ids 2 and 7 give 8.
// Gaps are not filled. The id ties a bookmark's start to its end, so a repeated one would join the
// wrong pair.
int WordDocument::Impl::nextBookmarkId() const
{
    int id = 0;
    for (pugi::xpath_node n : main.select_nodes("//w:bookmarkStart"))
        id = std::max(id, n.node().attribute("w:id").as_int() + 1);
    return id;
}

// ---------------------------------------------------------------------------------------------
// WordDocument

WordDocument::WordDocument(const Limits &aLimits) : d(std::make_unique<Impl>())
{
    // Stands in error messages in place of a file name; nothing is opened under it.
    d->fileName = QStringLiteral("normal.dot");
    d->limits = aLimits;
    d->parts = {{"[Content_Types].xml", blankContentTypes},
                {"_rels/.rels", blankRels},
                {"word/_rels/document.xml.rels", blankDocumentRels},
                {"word/document.xml", blankDocument},
                {"word/styles.xml", blankStyles},
                {"word/settings.xml", blankSettings}};
    d->load();
}

WordDocument::WordDocument(std::unique_ptr<Impl> aImpl) : d(std::move(aImpl)) {}

WordDocument::~WordDocument() = default;

// The limits are set before anything is read, since readZip() and load() check against them.
// aFileName only names the document in errors, so Open() can pass the original name along with
// converted bytes.
std::unique_ptr<WordDocument> WordDocument::FromBytes(const QByteArray &aBytes, const QString &aFileName,
                                                      const Limits &aLimits)
{
    auto impl = std::make_unique<Impl>();
    impl->fileName = aFileName;
    impl->limits = aLimits;
    if (aBytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        impl->fail(
            QStringLiteral("an encrypted document or a binary Word file (a compound file), which is not "
                           "read here"));
    impl->readZip(aBytes);
    impl->load();
    return std::unique_ptr<WordDocument>(new WordDocument(std::move(impl)));
}

std::unique_ptr<WordDocument> WordDocument::Open(const QString &aFileName, const Limits &aLimits)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EOfficeError(QStringLiteral("%1: cannot be opened (%2)").arg(aFileName, file.errorString()));
    // A first, coarse check before the file is read into memory: with maxPartBytes at 10 MB a file
    // above 40 MB is refused. The exact limits apply to the unpacked sizes in readZip().
    if (file.size() > aLimits.maxPartBytes * 4)
        throw EOfficeError(QStringLiteral("%1: the file is too large").arg(aFileName));
    // peek leaves the read position at the start, so readAll below still gets the whole file.
    const QByteArray head = file.peek(8);
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    const bool binary = suffix == QLatin1String("doc") || suffix == QLatin1String("dot");
    // The content decides over the name: a zip package, which starts with PK, is read directly
    // even when it is called .doc.
    if (binary && !head.startsWith("PK")) {
        file.close();
        QTemporaryDir out;
        if (!out.isValid())
            throw EOfficeError(
                QStringLiteral("%1: no temporary directory for the conversion").arg(aFileName));
        const QString converted = ConvertWithLibreOffice(aFileName, out.path(), aLimits.convertSeconds);
        QFile docx(converted);
        if (!docx.open(QIODevice::ReadOnly))
            throw EOfficeError(QStringLiteral("%1: the converted file cannot be read").arg(aFileName));
        // The bytes are read while the temporary directory still exists; it goes at the return.
        // Errors and limits apply to the converted document under the name the caller gave.
        return FromBytes(docx.readAll(), aFileName, aLimits);
    }
    return FromBytes(file.readAll(), aFileName, aLimits);
}

// The first line continues the last paragraph and each further line starts a new one. With "Name"
// at the end, appending ": A\nB" gives "Name: A" and "B". A text ending in a line break leaves an
// empty paragraph, which the next call fills.
void WordDocument::AppendText(const QString &aText)
{
    const QStringList lines = splitLines(aText);
    pugi::xml_node p = d->lastParagraph();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            // A new paragraph with the properties of the one it follows (no section break).
            pugi::xml_node next = p.parent().insert_child_after("w:p", p);
            if (pugi::xml_node pPr = p.child("w:pPr")) {
                pugi::xml_node copy = next.append_copy(pPr);
                copy.remove_child("w:sectPr");
            }
            p = next;
        }
        if (!lines[i].isEmpty())
            fillRun(newRun(p, pugi::xml_node(), lastRunProps(p)), lines[i]);
    }
}

// Appends a field to the last paragraph in the form that fields() reads back: bookmark start,
// begin character with the settings, code, for text fields a separator and a result, end
// character, bookmark end. aEntries is used for drop-downs only.
void WordDocument::AddFormField(FieldKind aKind, const QString &aName, const QStringList &aEntries)
{
    pugi::xml_node p = d->lastParagraph();
    // Taken before the first run of the field is added, so all its runs share the look of the text
    // before it.
    const pugi::xml_node props = lastRunProps(p);
    const std::string name = utf8(aName);
    const std::string id = std::to_string(d->nextBookmarkId());
    pugi::xml_node mark = p.append_child("w:bookmarkStart");
    // The same id goes on the bookmark's end at the bottom. The name is written twice, here and in
    // w:ffData, so that the field is found by either.
    mark.append_attribute("w:id") = id.c_str();
    mark.append_attribute("w:name") = name.c_str();

    pugi::xml_node begin = newRun(p, pugi::xml_node(), props).append_child("w:fldChar");
    begin.append_attribute("w:fldCharType") = "begin";
    pugi::xml_node ff = begin.append_child("w:ffData");
    // The order of these children is that of the schema: name, enabled, calcOnExit, and then the
    // element for the kind of field.
    ff.append_child("w:name").append_attribute("w:val") = name.c_str();
    ff.append_child("w:enabled");
    ff.append_child("w:calcOnExit").append_attribute("w:val") = "0";
    const char *code = " FORMTEXT ";
    switch (aKind) {
    case FieldKind::Text:
        ff.append_child("w:textInput");
        break;
    case FieldKind::CheckBox: {
        code = " FORMCHECKBOX ";
        pugi::xml_node box = ff.append_child("w:checkBox");
        box.append_child("w:sizeAuto");
        box.append_child("w:default").append_attribute("w:val") = "0";
        break;
    }
    case FieldKind::DropDown: {
        code = " FORMDROPDOWN ";
        pugi::xml_node list = ff.append_child("w:ddList");
        for (const QString &entry : aEntries)
            list.append_child("w:listEntry").append_attribute("w:val") = utf8(entry).c_str();
        break;
    }
    }
    pugi::xml_node instr = newRun(p, pugi::xml_node(), props).append_child("w:instrText");
    instr.append_attribute("xml:space") = "preserve";
    instr.text().set(code);
    // Check boxes and drop-downs keep their state in w:ffData and need no result runs. A text
    // field has its value as text in the document, here the five en spaces that FieldResult()
    // reports as empty.
    if (aKind == FieldKind::Text) {
        newRun(p, pugi::xml_node(), props).append_child("w:fldChar").append_attribute("w:fldCharType") =
            "separate";
        fillRun(newRun(p, pugi::xml_node(), props), emptyFieldText);
    }
    newRun(p, pugi::xml_node(), props).append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
    p.append_child("w:bookmarkEnd").append_attribute("w:id") = id.c_str();
}

int WordDocument::FieldCount() const
{
    return int(d->fields().size());
}

// The name in the field's own settings comes first, and the bookmark around it serves when that is
// empty.
QString WordDocument::FieldName(int aIndex) const
{
    std::vector<Field> all;
    const Field &f = d->field(aIndex, all);
    const QString name = qs(f.ffData.child("w:name").attribute("w:val").as_string());
    if (name.isEmpty())
        return f.bookmark;
    // LibreOffice renames a field that has a bookmark of its own name to "<name>_Copy_<n>".
    static const QRegularExpression copy(QStringLiteral("^(.+)_Copy_\\d+$"));
    const QRegularExpressionMatch match = copy.match(name);
    // The suffix is cut only if a bookmark of the shorter name belongs to the field. "City_Copy_1"
    // becomes "City" when the bookmark City is there; otherwise it stays, since a user may have
    // chosen such a name.
    if (match.hasMatch() && f.marks.contains(match.captured(1)))
        return match.captured(1);
    return name;
}

FieldKind WordDocument::FieldType(int aIndex) const
{
    std::vector<Field> all;
    return d->field(aIndex, all).kind;
}

// Gives the number of the first field with the name, without regard to case, or 0 if there is
// none. Each FieldName() call walks the body again, so callers with many lookups should keep the
// number while the document is unchanged.
int WordDocument::FindField(const QString &aName) const
{
    const int count = FieldCount();
    for (int i = 1; i <= count; ++i)
        if (FieldName(i).compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

QStringList WordDocument::FieldEntries(int aIndex) const
{
    std::vector<Field> all;
    const Field &f = d->field(aIndex, all);
    QStringList entries;
    for (pugi::xml_node e : f.ffData.child("w:ddList").children("w:listEntry"))
        entries << qs(e.attribute("w:val").as_string());
    return entries;
}

// Gives the value as text: "1" or "0" for a check box, the chosen entry for a drop-down, the
// visible text for a text field. SetFieldResult() takes the same forms.
QString WordDocument::FieldResult(int aIndex) const
{
    std::vector<Field> all;
    const Field &f = d->field(aIndex, all);
    switch (f.kind) {
    case FieldKind::CheckBox: {
        const pugi::xml_node box = f.ffData.child("w:checkBox");
        // w:checked, once present, overrides the default even when it says off. Without a value it
        // means on; if both elements are missing the box is off.
        const bool on = box.child("w:checked") ? onOff(box.child("w:checked"), false)
                                               : onOff(box.child("w:default"), false);
        return on ? QStringLiteral("1") : QStringLiteral("0");
    }
    case FieldKind::DropDown: {
        const pugi::xml_node list = f.ffData.child("w:ddList");
        // Positions count from 0. If neither a result nor a default is stored, as_int gives 0 and
        // the first entry is the answer. A position outside the list gives an empty string.
        int chosen = list.child("w:result") ? list.child("w:result").attribute("w:val").as_int()
                                            : list.child("w:default").attribute("w:val").as_int();
        const QStringList entries = FieldEntries(aIndex);
        return chosen >= 0 && chosen < entries.size() ? entries[chosen] : QString();
    }
    case FieldKind::Text:
        break;
    }
    // A text field without a separator has no result in the document, so the default text from its
    // settings is given.
    if (!f.separate)
        return qs(f.ffData.child("w:textInput").child("w:default").attribute("w:val").as_string());
    QString text;
    for (pugi::xml_node r : f.result)
        collectText(r, text);
    // Only exactly five en spaces count as empty; other blanks are a value and are returned.
    return text == emptyFieldText ? QString() : text;
}

// Checks the value before it touches the stored state. For check boxes and drop-downs only the
// settings change; for text fields the result runs are replaced by a single one.
void WordDocument::SetFieldResult(int aIndex, const QString &aValue)
{
    std::vector<Field> all;
    const Field &f = d->field(aIndex, all);
    const QString name = FieldName(aIndex);
    // A field without settings gets them on its begin character, which is where fields() looks for
    // them.
    pugi::xml_node ff = f.ffData ? f.ffData : f.begin.child("w:fldChar").append_child("w:ffData");
    switch (f.kind) {
    case FieldKind::CheckBox: {
        const QString v = aValue.trimmed();
        bool checked;
        if (v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            checked = true;
        else if (v == QLatin1String("0") || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            checked = false;
        else
            d->fail(QStringLiteral("the check box %1 takes 1 or 0, not \"%2\"").arg(name, aValue));
        pugi::xml_node box = ff.child("w:checkBox") ? ff.child("w:checkBox") : ff.append_child("w:checkBox");
        box.remove_child("w:checked");
        box.append_child("w:checked").append_attribute("w:val") = checked ? "1" : "0";
        return;
    }
    case FieldKind::DropDown: {
        const QStringList entries = FieldEntries(aIndex);
        qsizetype chosen = entries.indexOf(aValue);
        // An exact match wins over one that differs in case. With the entries "Yes" and "yes" the
        // value "yes" chooses position 1, while "YES" falls to the first, position 0.
        if (chosen < 0)
            for (qsizetype i = 0; i < entries.size() && chosen < 0; ++i)
                if (entries[i].compare(aValue, Qt::CaseInsensitive) == 0)
                    chosen = i;
        if (chosen < 0)
            d->fail(QStringLiteral("\"%1\" is not an entry of the drop-down %2").arg(aValue, name));
        pugi::xml_node list = ff.child("w:ddList") ? ff.child("w:ddList") : ff.append_child("w:ddList");
        list.remove_child("w:result");
        // The schema puts w:result before the default and the entries, hence prepend.
        list.prepend_child("w:result").append_attribute("w:val") = int(chosen);
        return;
    }
    case FieldKind::Text:
        break;
    }
    // The new text takes the look of the old result's first run, or of the begin character's run
    // if there was no result.
    pugi::xml_node props = !f.result.empty() ? f.result.front().child("w:rPr") : f.begin.child("w:rPr");
    pugi::xml_node propsCopy;
    // The old runs are removed below and their properties with them, so the copy is kept in a
    // document of its own until the new run has been made.
    pugi::xml_document keep;
    if (props)
        propsCopy = keep.append_copy(props);
    for (pugi::xml_node r : f.result)
        r.parent().remove_child(r);
    pugi::xml_node separate = f.separate;
    // A field that had no result also lacks the separator, without which fields() would take the
    // new text for something outside the result.
    if (!separate) {
        separate = f.end.parent().insert_child_before("w:r", f.end);
        if (propsCopy)
            separate.append_copy(propsCopy);
        separate.append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
    }
    // An empty value is stored as the en spaces Word shows, so the field stays visible and
    // FieldResult() still gives an empty string.
    const QString text = aValue.isEmpty() ? emptyFieldText : aValue;
    // If the field ends in another paragraph than the one with its separator, the text goes right
    // behind the separator; inserting before the end would put it in the later paragraph.
    pugi::xml_node run = separate.parent() == f.end.parent()
                             ? f.end.parent().insert_child_before("w:r", f.end)
                             : separate.parent().insert_child_after("w:r", separate);
    if (propsCopy)
        run.append_copy(propsCopy);
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // Line ends become manual breaks and not paragraphs, which keeps the field within its
    // paragraph. CR LF is replaced as one, so it makes a single break.
    fillRun(run, QString(text).replace(lineEnd, QStringLiteral("\v")));
}

// Writes the protection into the settings part and enforces it without a password. Calling it
// again replaces the former kind.
void WordDocument::Protect(Protection aProtection)
{
    std::string settingsName;
    for (pugi::xml_node r : d->mainRels.document_element().children("Relationship"))
        if (std::string(r.attribute("Type").as_string()) == settingsRel)
            settingsName = resolveTarget(dirOf(d->mainName), qs(r.attribute("Target").as_string()));
    // A new settings part needs three things together: the part itself, a relationship from the
    // main part and a content type. Without the relationship Word would not find it, and without
    // the Override it would be typed as plain XML.
    if (settingsName.empty() || !d->find(settingsName)) {
        settingsName = dirOf(d->mainName) + "settings.xml";
        d->parts.push_back({settingsName, blankSettings});
        pugi::xml_node rel = d->mainRels.document_element().append_child("Relationship");
        rel.append_attribute("Id") = "rIdKelSettings";
        rel.append_attribute("Type") = settingsRel;
        rel.append_attribute("Target") = "settings.xml";
        pugi::xml_node o = d->types.document_element().append_child("Override");
        o.append_attribute("PartName") = ("/" + settingsName).c_str();
        o.append_attribute("ContentType") = settingsType;
    }
    pugi::xml_node root = d->parsedPart(settingsName).document_element();
    // The old element goes with its attributes, a password hash included, so that nothing of the
    // former protection mixes with the new.
    root.remove_child("w:documentProtection");
    pugi::xml_node at;
    // The schema fixes the order of the settings. The new element goes before the first one not
    // known to precede it: after w:zoom and before w:defaultTabStop, for example. If all present
    // ones precede it, it is appended.
    for (pugi::xml_node c : root.children())
        if (c.type() == pugi::node_element &&
            !nameIn(c.name(), std::begin(beforeProtection), std::end(beforeProtection))) {
            at = c;
            break;
        }
    pugi::xml_node prot =
        at ? root.insert_child_before("w:documentProtection", at) : root.append_child("w:documentProtection");
    const char *edit = aProtection == Protection::TrackedChanges ? "trackedChanges"
                       : aProtection == Protection::Comments     ? "comments"
                                                                 : "forms";
    prot.append_attribute("w:edit") = edit;
    prot.append_attribute("w:enforcement") = "1";
}

// Counts as table() numbers, so 1 to this count are the valid table numbers, and nested tables are
// left out.
int WordDocument::TableCount() const
{
    int i = 0;
    for (pugi::xml_node t : d->body().children("w:tbl")) {
        (void)t;
        ++i;
    }
    return i;
}

int WordDocument::RowCount(int aTable) const
{
    int i = 0;
    for (pugi::xml_node r : d->table(aTable).children("w:tr")) {
        (void)r;
        ++i;
    }
    return i;
}

int WordDocument::ColumnCount(int aTable) const
{
    // The table's grid is the first source, as merged cells make rows look narrower than the table
    // is. Without a grid the row with the most cells decides: rows of 2, 4 and 3 cells give 4.
    const pugi::xml_node t = d->table(aTable);
    int grid = 0;
    for (pugi::xml_node c : t.child("w:tblGrid").children("w:gridCol")) {
        (void)c;
        ++grid;
    }
    if (grid)
        return grid;
    int widest = 0;
    for (pugi::xml_node r : t.children("w:tr")) {
        int cells = 0;
        for (pugi::xml_node c : r.children("w:tc")) {
            (void)c;
            ++cells;
        }
        widest = std::max(widest, cells);
    }
    return widest;
}

// Appends a row shaped like the last one but empty. Height, borders and cell widths come from the
// copy; each cell keeps its properties and one paragraph with the former first paragraph's
// formatting.
void WordDocument::AddRow(int aTable)
{
    pugi::xml_node t = d->table(aTable);
    // The search runs from the end and passes over children that are not rows.
    pugi::xml_node last = t.last_child();
    while (last && std::strcmp(last.name(), "w:tr") != 0)
        last = last.previous_sibling();
    if (!last)
        d->fail(QStringLiteral("table %1 has no row to copy").arg(aTable));
    pugi::xml_node row = t.insert_copy_after(last, last);
    for (pugi::xml_node tc : row.children("w:tc")) {
        pugi::xml_node pPr = tc.child("w:p").child("w:pPr");
        pugi::xml_document keep;
        // The paragraph properties are saved outside the cell because the loop below removes the
        // paragraph that holds them.
        pugi::xml_node pPrCopy = pPr ? keep.append_copy(pPr) : pugi::xml_node();
        for (pugi::xml_node c = tc.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (std::strcmp(c.name(), "w:tcPr") != 0)
                tc.remove_child(c);
            c = next;
        }
        // A cell must contain at least one paragraph, or Word reports the file as damaged.
        pugi::xml_node p = tc.append_child("w:p");
        if (pPrCopy)
            p.append_copy(pPrCopy);
    }
}

// The rows below move up by one number, so callers deleting several should go from the last to the
// first.
void WordDocument::DeleteRow(int aTable, int aRow)
{
    pugi::xml_node r = d->row(aTable, aRow);
    r.parent().remove_child(r);
}

// Gives the text as Word's own object model does, with CR between paragraphs and the end-of-cell
// mark CR BEL behind: paragraphs "A" and "B" give "A\rB\r\a", and an empty cell gives "\r\a".
// Tables nested in the cell are left out.
QString WordDocument::CellText(int aTable, int aRow, int aColumn) const
{
    QStringList paragraphs;
    for (pugi::xml_node p : d->cell(aTable, aRow, aColumn).children("w:p")) {
        QString text;
        collectText(p, text);
        paragraphs << text;
    }
    return paragraphs.join(u'\r') + QStringLiteral("\r\a");
}

// Replaces the cell's direct paragraphs, one for each line of aText. The first paragraph's
// properties and those of the first run that has some are applied to all new ones, so mixed
// formatting within the cell is lost.
void WordDocument::SetCellText(int aTable, int aRow, int aColumn, const QString &aText)
{
    pugi::xml_node tc = d->cell(aTable, aRow, aColumn);
    QString text = aText;
    // Text from CellText() can be passed in unchanged. Left in place, the end mark would add an
    // empty paragraph and a BEL character, which XML does not allow.
    if (text.endsWith(QLatin1String("\r\a")))
        text.chop(2);
    else if (text.endsWith(u'\a'))
        text.chop(1);
    // Holds the copied properties while the paragraphs they come from are removed.
    pugi::xml_document keep;
    const pugi::xml_node first = tc.child("w:p");
    pugi::xml_node pPr = first.child("w:pPr") ? keep.append_copy(first.child("w:pPr")) : pugi::xml_node();
    pugi::xml_node rPr;
    for (pugi::xml_node r : first.children("w:r"))
        if (r.child("w:rPr")) {
            rPr = keep.append_copy(r.child("w:rPr"));
            break;
        }
    while (pugi::xml_node p = tc.child("w:p"))
        tc.remove_child(p);
    // At least one line always comes out of the split, so even an empty text leaves the cell with
    // the paragraph it must have.
    for (const QString &line : splitLines(text)) {
        pugi::xml_node p = tc.append_child("w:p");
        if (pPr)
            p.append_copy(pPr);
        if (!line.isEmpty())
            fillRun(newRun(p, pugi::xml_node(), rPr), line);
    }
}

// One run that is not hidden makes the cell visible; runs in nested tables count too. A cell
// without runs is judged by the paragraph mark of its first paragraph, which SetCellVisible() sets
// as well.
bool WordDocument::CellVisible(int aTable, int aRow, int aColumn) const
{
    bool anyRun = false;
    for (pugi::xpath_node n : d->cell(aTable, aRow, aColumn).select_nodes(".//w:r")) {
        anyRun = true;
        if (!isHidden(n.node().child("w:rPr")))
            return true;
    }
    if (anyRun)
        return false;
    const pugi::xml_node p = d->cell(aTable, aRow, aColumn).child("w:p");
    return !isHidden(p.child("w:pPr").child("w:rPr"));
}

void WordDocument::SetCellVisible(int aTable, int aRow, int aColumn, bool aVisible)
{
    pugi::xml_node tc = d->cell(aTable, aRow, aColumn);
    // Paragraph marks are hidden along with the text. Otherwise an empty line would remain in the
    // cell, and a cell without runs could not be told to be hidden.
    for (pugi::xpath_node n : tc.select_nodes(".//w:p"))
        setVanish(markProps(n.node()), !aVisible);
    for (pugi::xpath_node n : tc.select_nodes(".//w:r"))
        setVanish(firstChild(n.node(), "w:rPr"), !aVisible);
}

// Covers paragraphs directly in the body, joined by CR with none at the end. Text in tables is not
// included; CellText() reads that.
QString WordDocument::Text() const
{
    QStringList paragraphs;
    for (pugi::xml_node p : d->body().children("w:p")) {
        QString text;
        collectText(p, text);
        paragraphs << text;
    }
    return paragraphs.join(u'\r');
}

QByteArray WordDocument::ToBytes() const
{
    // The parts changed here are written from their trees; the others as they were read.
    std::vector<std::pair<std::string, QByteArray>> out;
    // The part order of the package is kept. The document itself is not changed, so saving can be
    // repeated and editing can go on afterwards.
    for (const Part &p : d->parts) {
        QByteArray bytes = p.bytes;
        if (p.name == "[Content_Types].xml")
            bytes = serialize(d->types);
        else if (p.name == d->mainName)
            bytes = serialize(d->main);
        else if (p.name == relsOf(d->mainName))
            bytes = serialize(d->mainRels);
        else if (auto it = d->parsed.find(p.name); it != d->parsed.end())
            bytes = serialize(*it->second);
        out.emplace_back(p.name, std::move(bytes));
    }
    // The relationships were not a part of the package when it was read, but have since gained an
    // entry, so the part is added now.
    if (!d->find(relsOf(d->mainName)) && d->mainRels.document_element().first_child())
        out.emplace_back(relsOf(d->mainName), serialize(d->mainRels));

    zip_error_t error;
    zip_error_init(&error);
    // A buffer source without data lets libzip build the archive in memory, with no temporary
    // file.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        if (target)
            zip_source_free(target);
        zip_error_fini(&error);
        d->fail(QStringLiteral("the package cannot be made"));
    }
    zip_error_fini(&error);
    // Closing the archive releases its hold on the source. This second reference keeps the
    // finished bytes readable, and every way out below has to give it back.
    zip_source_keep(target);
    for (const auto &[name, bytes] : out) {
        // libzip does not copy the data and reads it only in zip_close, so out must stay alive and
        // unchanged until then.
        zip_source_t *s = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s || zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it has to
            // be freed here.
            if (s)
                zip_source_free(s);
            zip_discard(archive);
            zip_source_free(target);
            d->fail(QStringLiteral("the part %1 cannot be packed").arg(QString::fromStdString(name)));
        }
    }
    if (zip_close(archive) != 0) {
        // A failed close leaves the archive open, so it is discarded before our own reference to
        // the source is given back.
        zip_discard(archive);
        zip_source_free(target);
        d->fail(QStringLiteral("the package cannot be made"));
    }
    QByteArray result;
    if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        result.resize(qsizetype(size));
        // A short read clears the result, which the test below turns into an error instead of
        // returning part of a package.
        if (zip_source_read(target, result.data(), zip_uint64_t(size)) != size)
            result.clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    if (result.isEmpty())
        d->fail(QStringLiteral("the package cannot be made"));
    return result;
}

// The suffix of aFileName chooses the format. For .doc and .dot the package goes through a
// temporary .docx and LibreOffice; for other names it is written as it is. The target is written
// last, so a failed conversion leaves an existing file untouched.
void WordDocument::SaveAs(const QString &aFileName) const
{
    QByteArray bytes = ToBytes();
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("dot")) {
        QTemporaryDir work;
        if (!work.isValid())
            throw EOfficeError(
                QStringLiteral("%1: no temporary directory for the conversion").arg(aFileName));
        const QString docx = work.filePath(QStringLiteral("document.docx"));
        try {
            SaveFileBytes(docx, bytes);
        } catch (const Exception &e) {
            throw EOfficeError(e.Message());
        }
        QString made;
        try {
            // The result lies beside its source as document.doc. Both suffixes are converted to
            // the format "doc".
            made = ConvertWithLibreOffice(docx, work.path(), d->limits.convertSeconds, QStringLiteral("doc"));
        } catch (const EOfficeError &e) {
            // The message names the temporary file, which means nothing to the user, so the name
            // of the requested file takes its place.
            throw EOfficeError(QString(e.Message()).replace(docx, aFileName));
        }
        QFile converted(made);
        if (!converted.open(QIODevice::ReadOnly))
            throw EOfficeError(QStringLiteral("%1: the converted file cannot be read").arg(aFileName));
        bytes = converted.readAll();
    }
    try {
        // Failures to write are passed on as EOfficeError, so a caller has one exception type to
        // handle for conversion and saving.
        SaveFileBytes(aFileName, bytes);
    } catch (const Exception &e) {
        throw EOfficeError(e.Message());
    }
}

} // namespace office
