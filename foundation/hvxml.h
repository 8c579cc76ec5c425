// XML document tree of tb_nonvisual: a small reader and writer with its own tree, in which the
// macro library keeps its "Actions" files and the exchange add-ins read and write documents.
// The writer puts one element per line; stored files are read back by the same rules.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "rtlexceptions.h"

class TStream;
class TStringList;
class THvXML;
class THvXmlNode;
class THvXmlNodeList;

// Text that is not well-formed XML; the message names the line and column (and the file when
// a file was read).
KEL_DECLARE_EXCEPTION(EHvXmlError, EConvertError)

// Handler of THvXmlNode::EnumerateNodes: the enumerating node and one of its children.
using THvXmlEnumNodeEvent = std::function<void(THvXmlNode *sender, THvXmlNode *node)>;

// Replaces every occurrence of find from left to right; the search goes on after each inserted
// replacement, so a replacement is never searched again. An empty find changes nothing.
void ReplaceText(QString &text, const QString &find, const QString &replace);
// The tag name of a tag text: "<", "/" and ">" removed, then the first word delimited by ",",
// "." or a blank.
QString TagName(const QString &text);
// Turns the five named entities and character references into characters in one pass; other
// text, a stray "&" included, is copied.
QString XmlDecodeEntities(const QString &text);
// An XML name: a letter, "_" or ":" first, then letters, digits, "_", ":", "-" or ".".
bool XmlIsName(const QString &text);
// Tag scanner: collects the text from pos (0-based) up to the next "<" or ">", skipping a
// "<!--" ... "-->" met inside; pos then stands after the stopping character.
QString ParseXMLText(const QString &text, int &pos);

// Elements nested deeper than this are refused by the reader.
constexpr int HvXmlMaxDepth = 256;

// One element: name, raw attribute text, stored (XML-escaped) value and child elements.
// A comment is an element named "!--" whose attribute text is the comment body up to the
// closing "--".
class THvXmlNode
{
public:
    explicit THvXmlNode(THvXmlNodeList *owner);
    virtual ~THvXmlNode();
    THvXmlNode(const THvXmlNode &) = delete;
    THvXmlNode &operator=(const THvXmlNode &) = delete;

    // Parses a tag text such as "item a='1'/": a trailing "/" is dropped, the part before the
    // first blank is the name (blanks inside become "_", angle brackets removed), the rest is
    // the attribute text, kept whole.
    virtual void SetName(const QString &text);
    const QString &Name() const { return m_name; }
    const QString &Params() const { return m_params; }
    void SetParams(const QString &params) { m_params = params; }
    // The list that holds this node (not owned); changes when the node moves to another list.
    THvXmlNodeList *Owner() const { return m_owner; }

    QString OpenTag() const;       // "<name params>" or "<name>"
    QString CloseTag() const;      // "</name>"
    QString OpenClosedTag() const; // "<name params/>" or "<name/>"

    // The value as stored, XML-escaped.
    const QString &GetAsString() const { return m_value; }
    // Stores a text escaped: entities already in it are read first (so text that is already
    // escaped is not escaped twice and storing GetAsString again changes nothing), then "&",
    // "<", ">", "'" and the double quote are escaped; a whole comment "<!-- ... -->" stays raw
    // (an unclosed "<!--" is escaped as text), as does "-->".
    void SetAsString(const QString &text);
    // The stored value with its entities turned back into characters.
    QString GetAsDisplayString() const;
    // Typed reads throw EConvertError on bad text.
    int GetAsInteger() const;
    double GetAsFloat() const;
    bool GetAsBoolean() const;
    void SetAsInteger(int value);
    void SetAsBoolean(bool value);
    void SetAsFloat(double value);
    // Sets the stored (already escaped) value as it stands; the reader uses this.
    void SetValue(const QString &value) { m_value = value; }

    // The child list, created empty on first use; owned by the node.
    THvXmlNodeList *GetChildren();
    // The child list or nullptr when none was created.
    THvXmlNodeList *Children() const { return m_children.get(); }
    bool GetIsLeafNode() const;
    bool IsComment() const;
    // Every element is written at the same indentation.
    int Level() const { return 2; }
    // Calls handler(this, child) for each direct child in order.
    void EnumerateNodes(const THvXmlEnumNodeEvent &handler);

private:
    friend class THvXmlNodeList;
    std::unique_ptr<THvXmlNodeList> m_children;
    QString m_name;
    THvXmlNodeList *m_owner = nullptr;
    QString m_value;
    QString m_params;
};

// An ordered list of elements that owns them: the top-level elements of a document or the
// children of one element.
class THvXmlNodeList
{
public:
    explicit THvXmlNodeList(THvXmlNode *node);
    virtual ~THvXmlNodeList();
    THvXmlNodeList(const THvXmlNodeList &) = delete;
    THvXmlNodeList &operator=(const THvXmlNodeList &) = delete;

    // The element whose children these are; nullptr for a document's top list.
    THvXmlNode *Node() const { return m_node; }
    // The document; set on the top list only (see GetDocument).
    THvXML *Document() const { return m_document; }
    int Count() const { return int(m_items.size()); }

    // Creates a node from a tag text (SetName), appends it and returns it (owned by the list).
    THvXmlNode *AddEntity(const QString &text);
    // Appends a node and takes it over.
    THvXmlNode *AddNode(std::unique_ptr<THvXmlNode> node);
    // Removes the node from the list without destroying it; the caller gets it.
    std::unique_ptr<THvXmlNode> DeleteEntity(THvXmlNode *node);
    // By index; EListError when out of range.
    THvXmlNode *GetNode(int index) const;
    // Replaces the node at index; the caller gets the old one.
    std::unique_ptr<THvXmlNode> SetNode(int index, std::unique_ptr<THvXmlNode> node);
    THvXmlNode *GetRoot() const;
    // The first node named exactly so (case-sensitive), or nullptr.
    THvXmlNode *GetNodeByName(const QString &name) const;
    // Replaces the first node named so; the caller gets the old one (nullptr when none).
    std::unique_ptr<THvXmlNode> SetNodeByName(const QString &name, std::unique_ptr<THvXmlNode> node);
    // GetAsString of the first node whose name matches without case; empty when none.
    QString GetText(const QString &name) const;
    THvXML *GetDocument() const;
    // Destroys every node, last to first.
    virtual void Clear();
    // Reads elements from text at pos (0-based) into this list: up to the end of the text for
    // a top list, up to the closing tag of Node otherwise. Returns the position after what was
    // read. Throws EHvXmlError on text that is not well-formed (nodes read so far stay).
    int LoadXML(const QString &text, int pos);

private:
    friend class THvXML;
    void takeAll(THvXmlNodeList &from);
    THvXmlNode *m_node = nullptr;
    THvXML *m_document = nullptr;
    std::vector<std::unique_ptr<THvXmlNode>> m_items;
};

// An XML document: head lines (the declaration and the like), top-level elements, and the
// lines of the last text produced. Files are written as UTF-8 and say so; a file that
// declares "ISO-8859-1" is read as Windows-1250, which is what such files hold.
class THvXML
{
public:
    THvXML();
    virtual ~THvXML();
    THvXML(const THvXML &) = delete;
    THvXML &operator=(const THvXML &) = delete;

    bool AutoIndent() const { return m_autoIndent; }
    void SetAutoIndent(bool value) { m_autoIndent = value; }
    const QString &Encoding() const { return m_encoding; }
    void SetEncoding(const QString &value) { m_encoding = value; }
    bool IncludeHeader() const { return m_includeHeader; }
    void SetIncludeHeader(bool value) { m_includeHeader = value; }
    // "THvXML v0,13" (class name and version).
    QString About() const;
    void SetAbout(const QString &) {}

    THvXmlNodeList *Nodes() const { return m_nodes.get(); }
    // The lines of the last text produced by GetText.
    TStringList *Lines() const { return m_lines.get(); }
    // Head lines read from a file, written back before the elements; created on first use.
    TStringList *GetHead();
    bool HasHead() const { return bool(m_head); }

    QString GetXmlText() { return GetText(false); }
    QString GetDisplayText() { return GetText(true); }
    // Writes the document into Lines and returns their text (each line followed by CR LF);
    // display mode writes leaf values unescaped.
    QString GetText(bool display);
    // Replaces head and elements by those read from text. On text that is not well-formed it
    // throws EHvXmlError and the document keeps what it held.
    void SetAsText(const QString &text);
    void SetAsText2(const QString &) {}

    // An empty stream or file leaves the document as it was. EInOutError when a file cannot
    // be read or written, EHvXmlError (naming the file) when it is not well-formed.
    void LoadFromStream(TStream &stream);
    void LoadFromFile(const QString &fileName);
    void SaveToStream(TStream &stream);
    // Written to a temporary file first, so a failed save leaves the old file whole.
    void SaveToFile(const QString &fileName);

    QString GetIndent(int level) const;
    QString GetEncodingStr() const;

private:
    QByteArray encodedText();
    bool m_autoIndent = true;
    QString m_encoding;
    bool m_includeHeader = true;
    std::unique_ptr<THvXmlNodeList> m_nodes;
    std::unique_ptr<TStringList> m_lines;
    std::unique_ptr<TStringList> m_head;
};

// Decodes the bytes of an XML file by its declaration: "ISO-8859-1" (and Windows-1250) as
// Windows-1250, UTF-8 or no declaration as UTF-8 when valid, else Windows-1250.
QString DecodeXmlBytes(const QByteArray &bytes);
