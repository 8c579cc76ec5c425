// XML document tree of tb_nonvisual: element tree, hand-written reader and one-element-per-line
// writer.
#include "hvxml.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include "rtlcodec.h"
#include "rtlconvert.h"
#include "rtlformat.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"
#include "rtlstream.h"

namespace
{

// Comments are stored as ordinary nodes under this name. No element read from text can share it,
// because "!" fails isNameStart.
const QString CommentName = QStringLiteral("!--");

// Tests one UTF-16 unit. Half of a surrogate pair is not a letter, so a name with a character
// above U+FFFF is refused here and in isNameChar.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.' || c.isMark();
}

// ASCII digits only, because the accepted run is later converted by toUInt.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The end (after ";") of a well-formed entity or character reference starting with "&" at pos,
// or -1.
int referenceEnd(const QString &t, int pos)
{
    // Checks the form only: "&nbsp;" passes although decodeEntities does not know it. For "&amp;"
    // at 0 the result is 5, for "&#x41;" it is 6.
    const int n = t.size();
    int i = pos + 1;
    if (i < n && t[i] == u'#') {
        ++i;
        const bool hex = i < n && t[i] == u'x';
        if (hex)
            ++i;
        const int digits = i;
        // QChar::isDigit also accepts digits of other scripts; the test against 128 keeps the run
        // to ASCII.
        while (i < n && (hex ? isHexDigit(t[i]) : t[i].isDigit()) && t[i].unicode() < 128)
            ++i;
        // No digits at all, as in "&#;" or "&#x;", is malformed. So is "&#X41;", since only a
        // small "x" switches to hexadecimal.
        if (i == digits || i >= n || t[i] != u';')
            return -1;
        return i + 1;
    }
    if (i >= n || !isNameStart(t[i]))
        return -1;
    while (i < n && isNameChar(t[i]))
        ++i;
    if (i >= n || t[i] != u';')
        return -1;
    return i + 1;
}

// Turns the five named entities and character references into characters in one pass, so an
// escaped "&" is never read a second time. Anything else is copied.
QString decodeEntities(const QString &t)
{
    if (!t.contains(u'&'))
        return t;
    QString out;
    out.reserve(t.size());
    const int n = t.size();
    int i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        // A lone "&" is copied as text here, while readXml refuses it. Values set by a program may
        // therefore hold a bare "&".
        const int end = referenceEnd(t, i);
        if (end < 0) {
            out += c;
            ++i;
            continue;
        }
        // Cuts off the "&" and the ";": for "&amp;" with i = 0 and end = 5 the length is 3, which
        // leaves "amp". "&amp;lt;" thus becomes "&lt;" and stays so.
        const QStringView ref = QStringView(t).mid(i + 1, end - i - 2);
        QString decoded;
        if (ref == u"amp")
            decoded = QStringLiteral("&");
        else if (ref == u"lt")
            decoded = QStringLiteral("<");
        else if (ref == u"gt")
            decoded = QStringLiteral(">");
        else if (ref == u"apos")
            decoded = QStringLiteral("'");
        else if (ref == u"quot")
            decoded = QStringLiteral("\"");
        else if (ref.startsWith(u'#')) {
            bool ok = false;
            const uint code = ref.startsWith(u"#x") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            // Zero, surrogate halves and codes above 0x10FFFF are not characters, and a number too
            // large for uint clears ok. In these cases decoded stays null.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t ch = code;
                // A code above 0xFFFF becomes two QChars, so the decoded text can be longer than
                // one unit.
                decoded = QString::fromUcs4(&ch, 1);
            }
        }
        // Null means that nothing was recognised: the reference is copied with its "&" and ";", so
        // "&nbsp;" survives unchanged.
        if (decoded.isNull()) {
            out += QStringView(t).mid(i, end - i);
        } else {
            out += decoded;
        }
        i = end;
    }
    return out;
}

[[noreturn]] void failAt(const QString &text, int pos, const QString &what)
{
    pos = qBound(0, pos, int(text.size()));
    int line = 1;
    int lineStart = 0;
    for (int i = 0; i < pos; ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    throw EHvXmlError(
        QStringLiteral("XML error at line %1, column %2: %3").arg(line).arg(pos - lineStart + 1).arg(what));
}

// One entry of the reader's stack for an element whose closing tag is still to come. The list
// takes the element's children; node and list are borrowed from the tree, which owns them.
struct Frame {
    THvXmlNodeList *list;
    THvXmlNode *node; // nullptr at the top level
    QString rawName;  // the name as the opening tag wrote it
    QString text;     // the element's own text, collected between its children
    int openPos;
};

// The reader. Elements are read into list; at the top level text must be blank, head lines
// (declaration, processing instructions, DOCTYPE) go to head.
int readXml(THvXmlNodeList &list, const QString &t, int pos, TStringList *head)
{
    const int n = t.size();
    // Nesting is kept on this stack instead of in recursive calls. The bottom frame stands for the
    // list being filled, and the others for the open elements above it.
    std::vector<Frame> stack;
    // If the list belongs to an element, the text is taken to start inside that element, and its
    // closing tag must match the element's name and ends the reading. A list without a node is the
    // top level and is read to the end of the text.
    stack.push_back({&list, list.Node(), list.Node() ? list.Node()->Name() : QString(), {}, pos});
    if (!list.Node() && pos < n && t[pos] == QChar(0xFEFF))
        ++pos;

    // Without a head list, head lines are still checked for their end and then dropped.
    auto addHead = [&](const QString &line) {
        if (head)
            head->Add(line);
    };

    while (pos < n) {
        // This reference points into the vector, so it is invalid after push_back or pop_back. The
        // branches below finish with f before they change the stack.
        Frame &f = stack.back();
        const QChar c = t[pos];
        if (c != u'<') {
            // Copies a run of plain text up to the next "<" or "&". References are checked but
            // appended undecoded, so a node's value keeps its escaped form and decoding is left to
            // GetAsDisplayString.
            int next = pos;
            while (next < n && t[next] != u'<' && t[next] != u'&')
                ++next;
            const QStringView chunk = QStringView(t).mid(pos, next - pos);
            if (!f.node && !chunk.trimmed().isEmpty())
                failAt(t, pos, QStringLiteral("text outside the root element"));
            f.text += chunk;
            pos = next;
            if (pos < n && t[pos] == u'&') {
                const int end = referenceEnd(t, pos);
                if (end < 0)
                    failAt(t, pos, QStringLiteral("\"&\" does not start an entity such as &amp;"));
                if (!f.node)
                    failAt(t, pos, QStringLiteral("text outside the root element"));
                f.text += QStringView(t).mid(pos, end - pos);
                pos = end;
            }
            continue;
        }

        const QStringView rest = QStringView(t).mid(pos);
        if (rest.startsWith(u"<!--")) {
            // The search starts behind the four opening characters, so the dashes of "<!-->"
            // cannot serve as its end too.
            const int end = t.indexOf(QStringLiteral("-->"), pos + 4);
            if (end < 0)
                failAt(t, pos, QStringLiteral("comment is not closed"));
            // The closing "--" goes into the node, but the ">" does not: "<!-- a -->" is passed as
            // "!-- a --", SetName keeps " a --" as parameters, and GetText adds the ">" again.
            f.list->AddEntity(CommentName + t.mid(pos + 4, end - pos - 4) + QStringLiteral("--"));
            pos = end + 3;
            continue;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            const int end = t.indexOf(QStringLiteral("]]>"), pos + 9);
            if (end < 0)
                failAt(t, pos, QStringLiteral("CDATA section is not closed"));
            if (!f.node)
                failAt(t, pos, QStringLiteral("CDATA section outside the root element"));
            // The section is kept with its markers, so its content needs no escaping when the
            // value is written again.
            f.text += QStringView(t).mid(pos, end + 3 - pos);
            pos = end + 3;
            continue;
        }
        if (rest.startsWith(u"<?")) {
            const int end = t.indexOf(QStringLiteral("?>"), pos + 2);
            if (end < 0)
                failAt(t, pos, QStringLiteral("processing instruction is not closed"));
            addHead(t.mid(pos, end + 2 - pos));
            pos = end + 2;
            continue;
        }
        if (rest.startsWith(u"<!")) {
            if (f.node)
                failAt(t, pos, QStringLiteral("declaration inside an element"));
            // Finds the ">" that really ends the declaration. Quoted text is skipped, and a ">"
            // between "[" and "]" does not count: in <!DOCTYPE a [<!ENTITY b "c">]> the first ">"
            // is met at depth 1 and the last one at depth 0.
            int i = pos + 2;
            int depth = 0;
            QChar quote;
            for (; i < n; ++i) {
                const QChar d = t[i];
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
            if (i >= n)
                failAt(t, pos, QStringLiteral("declaration is not closed"));
            addHead(t.mid(pos, i + 1 - pos));
            pos = i + 1;
            continue;
        }
        if (rest.startsWith(u"</")) {
            // A "<" before the next ">" means that the ">" belongs to a later tag, so the error is
            // reported here and not as a strange name.
            const int end = t.indexOf(u'>', pos + 2);
            const int stray = t.indexOf(u'<', pos + 2);
            if (end < 0 || (stray >= 0 && stray < end))
                failAt(t, pos, QStringLiteral("closing tag is not closed"));
            const QString name = t.mid(pos + 2, end - pos - 2).trimmed();
            // Files written by the system's earlier reader close a comment's element as "</!-->";
            // here a comment has no children, so that tag closes nothing.
            if (name == CommentName && f.rawName != CommentName) {
                pos = end + 1;
                continue;
            }
            if (!f.node)
                failAt(t, pos, QStringLiteral("closing tag </%1> without an open element").arg(name));
            // The comparison is case-sensitive and uses the name as the opening tag wrote it;
            // blanks around the closing name were trimmed, so "</a >" closes "<a>".
            if (name != f.rawName)
                failAt(t, pos, QStringLiteral("closing tag </%1> does not match <%2>").arg(name, f.rawName));
            // Between child elements the text is layout; an element's own text keeps its ends
            // only when it has no children.
            f.node->SetValue(f.node->GetIsLeafNode() ? f.text : f.text.trimmed());
            pos = end + 1;
            // The value must be set before this, since f dies with the frame. The stack becomes
            // empty only when the list belonged to an element; the caller then gets the position
            // just after that element's closing tag.
            stack.pop_back();
            if (stack.empty())
                return pos;
            continue;
        }

        // An opening or empty element.
        if (pos + 1 >= n || !isNameStart(t[pos + 1]))
            failAt(t, pos, QStringLiteral("\"<\" does not start a tag"));
        // Looks for the end of the tag outside quotes, so an attribute value may hold ">" or "<".
        // A bare "<" is reported at its own position, which points at the tag that was left open.
        int i = pos + 1;
        QChar quote;
        for (; i < n; ++i) {
            const QChar d = t[i];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'"' || d == u'\'') {
                quote = d;
            } else if (d == u'>') {
                break;
            } else if (d == u'<') {
                failAt(t, i, QStringLiteral("\"<\" inside a tag"));
            }
        }
        if (i >= n)
            failAt(t, pos, QStringLiteral("tag is not closed"));
        const QString tagText = t.mid(pos + 1, i - pos - 1);
        const bool empty = tagText.endsWith(u'/');
        // the name ends at a blank or at the "/" of an empty element; anything else in it would be
        // written back as another name or as the end of the tag
        int nameLen = 0;
        // For <a b="1"/> the tag text is a b="1"/ and the name length is 1. For <a/> the
        // last-character test stops the name before the "/".
        while (nameLen < tagText.size() && !tagText[nameLen].isSpace() &&
               !(empty && nameLen == tagText.size() - 1))
            ++nameLen;
        // Starts at 1 because the first character has already passed isNameStart.
        for (int k = 1; k < nameLen; ++k)
            if (!isNameChar(tagText[k]))
                failAt(t, pos + 1 + k,
                       QStringLiteral("\"%1\" in the element name %2 is not allowed in an XML name")
                           .arg(tagText[k], tagText.left(nameLen)));
        // The whole tag text goes to the node. SetName separates the name and keeps the attributes
        // as one raw string, so they are neither parsed nor checked here.
        THvXmlNode *node = f.list->AddEntity(tagText);
        const int openPos = pos;
        pos = i + 1;
        // An empty element gets no frame, since no closing tag will follow it.
        if (!empty) {
            // The bottom frame counts in the size, so HvXmlMaxDepth elements can be open at once
            // and the next non-empty one fails. The limit also bounds the recursion of GetText,
            // which goes one call deeper per level.
            if (int(stack.size()) > HvXmlMaxDepth)
                failAt(t, openPos,
                       QStringLiteral("elements nested deeper than %1 levels").arg(HvXmlMaxDepth));
            stack.push_back({node->GetChildren(), node, tagText.left(nameLen), {}, openPos});
        }
    }
    // The innermost open element is reported, at its opening tag, because the end of the text
    // would not show where the mistake is.
    if (stack.back().node)
        failAt(t, stack.back().openPos,
               QStringLiteral("element <%1> is not closed").arg(stack.back().rawName));
    return pos;
}

// The XML declaration of a head line, with its encoding set to UTF-8 (the writer's encoding).
QString withUtf8Encoding(const QString &line)
{
    if (!line.startsWith(QStringLiteral("<?xml")))
        return line;
    // Group 2 is the opening quote, and the same quote must close the value, so encoding='cp1250'
    // becomes encoding='UTF-8' with its quotes kept. A declaration without an encoding is left
    // alone.
    static const QRegularExpression re(QStringLiteral("(encoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    QString out = line;
    out.replace(re, QStringLiteral("\\1\\2UTF-8\\2"));
    return out;
}

} // namespace

QString XmlDecodeEntities(const QString &text)
{
    return decodeEntities(text);
}

// Applies the rule readXml uses for element names, so a name that passes here can be read back.
// Empty text is not a name.
bool XmlIsName(const QString &text)
{
    if (text.isEmpty() || !isNameStart(text[0]))
        return false;
    for (const QChar c : text)
        if (!isNameChar(c))
            return false;
    return true;
}

// Works in place and continues behind the inserted text, so a replacement that contains the
// searched text does not loop: "&" to "&amp;" turns "a&b" into "a&amp;b" and searches on from 6.
// An empty search text would match everywhere and is ignored.
void ReplaceText(QString &text, const QString &find, const QString &replace)
{
    if (find.isEmpty())
        return;
    qsizetype pos = text.indexOf(find);
    while (pos >= 0) {
        text.replace(pos, find.size(), replace);
        pos = text.indexOf(find, pos + replace.size());
    }
}

QString TagName(const QString &text)
{
    QString s = text;
    // Removes these characters wherever they stand, not just at the ends: "</Item name>" becomes
    // "Item name", whose first word is "Item".
    for (const QChar c : {u'<', u'/', u'>'}) {
        s.remove(c);
        s = s.trimmed();
    }
    // The first word delimited by ",", "." or a blank.
    const QStringList words = s.split(QRegularExpression(QStringLiteral("[,. ]")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

// Returns the text up to the next "<" or ">" and moves pos behind that character; comments are
// skipped. "ab<c>" read from 0 gives "ab" with pos 3, then "c" with pos 5, then empty text with
// pos 6. A pos greater than the length therefore means the end was reached without a delimiter.
QString ParseXMLText(const QString &text, int &pos)
{
    QString out;
    const int n = text.size();
    int i = qMax(pos, 0);
    while (i < n) {
        if (QStringView(text).mid(i).startsWith(u"<!--")) {
            const int end = text.indexOf(QStringLiteral("-->"), i + 4);
            // An unclosed comment swallows the rest of the text.
            i = end < 0 ? n : end + 3;
            continue;
        }
        const QChar c = text[i];
        if (c == u'<' || c == u'>') {
            pos = i + 1;
            return out;
        }
        out += c;
        ++i;
    }
    pos = n + 1;
    return out;
}

// ---------------------------------------------------------------------------------------------

THvXmlNode::THvXmlNode(THvXmlNodeList *owner) : m_owner(owner) {}

THvXmlNode::~THvXmlNode() = default;

// Takes a tag's text, with or without its "<", and splits it at the first blank into name and
// parameters. Text without a blank sets the name and leaves the parameters as they were; the
// comment branch sets both.
void THvXmlNode::SetName(const QString &text)
{
    QString s = text;
    while (!s.isEmpty() && s[0].isSpace())
        s.remove(0, 1);
    if (s.startsWith(u'<'))
        s.remove(0, 1);
    // Comments are handled before the "/" is cut and the text is split, because a comment's body
    // may end in "/" and its blanks do not separate attributes.
    if (s.startsWith(CommentName)) {
        m_name = CommentName;
        m_params = s.mid(CommentName.size());
        if (m_params.endsWith(u'>'))
            m_params.chop(1);
        return;
    }
    if (s.endsWith(u'/'))
        s.chop(1);
    QString namePart = s;
    int split = 0;
    while (split < s.size() && !s[split].isSpace())
        ++split;
    if (split < s.size()) {
        namePart = s.left(split);
        // Drops only the one blank at the split; the rest is kept verbatim, so attribute order,
        // quotes and spacing are written back as read.
        m_params = s.mid(split + 1);
    }
    namePart.replace(u' ', u'_');
    if (namePart.endsWith(u'>'))
        namePart.chop(1);
    m_name = namePart.trimmed();
}

QString THvXmlNode::OpenTag() const
{
    return m_params.isEmpty() ? QStringLiteral("<%1>").arg(m_name)
                              : QStringLiteral("<%1 %2>").arg(m_name, m_params);
}

QString THvXmlNode::CloseTag() const
{
    return QStringLiteral("</") + m_name + u'>';
}

QString THvXmlNode::OpenClosedTag() const
{
    return m_params.isEmpty() ? QStringLiteral("<%1/>").arg(m_name)
                              : QStringLiteral("<%1 %2/>").arg(m_name, m_params);
}

// Stores the value in escaped form. Decoding first makes plain and already escaped input equal: "a
// & b" and "a &amp; b" both give "a &amp; b". The price is that a literal "&lt;" cannot be told
// from an escaped "<".
void THvXmlNode::SetAsString(const QString &text)
{
    const QString plain = decodeEntities(text);
    QString out;
    out.reserve(plain.size() + plain.size() / 8);
    const int n = plain.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = plain[i];
        // A whole comment stays raw, so a value can carry one; an unclosed "<!--" is text.
        if (c == u'<' && QStringView(plain).mid(i).startsWith(u"<!--")) {
            // The first "--" after the opening must already be the end, as XML allows no "--"
            // inside a comment. In "<!-- a -- b -->" it is not, so the "<" is escaped.
            const qsizetype end = plain.indexOf(QStringLiteral("--"), i + 4);
            if (end >= 0 && QStringView(plain).mid(end).startsWith(u"-->")) {
                out += QStringView(plain).mid(i, end + 3 - i);
                // Stops on the ">" of the comment; the loop's own increment then steps past it.
                i = int(end) + 2;
                continue;
            }
        }
        if (c == u'-' && QStringView(plain).mid(i).startsWith(u"-->")) {
            out += QStringLiteral("-->");
            i += 2;
            continue;
        }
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
    m_value = out;
}

QString THvXmlNode::GetAsDisplayString() const
{
    return decodeEntities(m_value);
}

// Line breaks are removed everywhere and the ends trimmed, since a leaf's value keeps the layout
// it had in the file. GetAsFloat and GetAsBoolean pass the value on as it is.
int THvXmlNode::GetAsInteger() const
{
    QString s = m_value;
    s.remove(u'\r');
    s.remove(u'\n');
    return StrToInt(s.trimmed());
}

double THvXmlNode::GetAsFloat() const
{
    return StrToFloat(m_value);
}

// Any number but 0 counts as true, although SetAsBoolean writes just "1" or "0".
bool THvXmlNode::GetAsBoolean() const
{
    return StrToInt(m_value) != 0;
}

// Written straight to the value without SetAsString, since a number has nothing to escape.
void THvXmlNode::SetAsInteger(int value)
{
    m_value = IntToStr(value);
}

void THvXmlNode::SetAsBoolean(bool value)
{
    m_value = value ? QStringLiteral("1") : QStringLiteral("0");
}

void THvXmlNode::SetAsFloat(double value)
{
    m_value = FloatToStr(value);
}

// Creates the list on first use, and the node owns it. Merely asking for it does not stop the node
// from being a leaf, because GetIsLeafNode treats a missing and an empty list alike.
THvXmlNodeList *THvXmlNode::GetChildren()
{
    if (!m_children)
        m_children = std::make_unique<THvXmlNodeList>(this);
    return m_children.get();
}

bool THvXmlNode::GetIsLeafNode() const
{
    return !m_children || m_children->Count() == 0;
}

bool THvXmlNode::IsComment() const
{
    return m_name == CommentName;
}

// Visits direct children only, not deeper ones. The count is read again in each pass, so children
// appended by the handler are visited too, but removing the current child makes the loop skip the
// one after it.
void THvXmlNode::EnumerateNodes(const THvXmlEnumNodeEvent &handler)
{
    if (!handler || !m_children)
        return;
    for (int i = 0; i < m_children->Count(); ++i)
        handler(this, m_children->GetNode(i));
}

// ---------------------------------------------------------------------------------------------

THvXmlNodeList::THvXmlNodeList(THvXmlNode *node) : m_node(node) {}

THvXmlNodeList::~THvXmlNodeList()
{
    Clear();
}

THvXmlNode *THvXmlNodeList::AddEntity(const QString &text)
{
    auto node = std::make_unique<THvXmlNode>(this);
    node->SetName(text);
    return AddNode(std::move(node));
}

// Takes ownership and returns a borrowed pointer, or nullptr for a null node. The pointer stays
// valid when the vector grows, because only the unique_ptr moves; readXml relies on this for its
// open elements.
THvXmlNode *THvXmlNodeList::AddNode(std::unique_ptr<THvXmlNode> node)
{
    if (!node)
        return nullptr;
    node->m_owner = this;
    m_items.push_back(std::move(node));
    return m_items.back().get();
}

// Detaches the node without destroying it: the caller becomes its owner, and ignoring the result
// deletes it. A node that is not in this list gives nullptr.
std::unique_ptr<THvXmlNode> THvXmlNodeList::DeleteEntity(THvXmlNode *node)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == node) {
            std::unique_ptr<THvXmlNode> out = std::move(*it);
            m_items.erase(it);
            out->m_owner = nullptr;
            return out;
        }
    }
    return nullptr;
}

THvXmlNode *THvXmlNodeList::GetNode(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

// Puts the node in the slot and hands the previous one, now without an owner, to the caller. With
// a bad index the exception also destroys the node passed in.
std::unique_ptr<THvXmlNode> THvXmlNodeList::SetNode(int index, std::unique_ptr<THvXmlNode> node)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    if (node)
        node->m_owner = this;
    std::swap(m_items[size_t(index)], node);
    if (node)
        node->m_owner = nullptr;
    return node;
}

THvXmlNode *THvXmlNodeList::GetRoot() const
{
    return m_items.empty() ? nullptr : m_items.front().get();
}

// Returns the first match and respects case, unlike GetText, which ignores it.
THvXmlNode *THvXmlNodeList::GetNodeByName(const QString &name) const
{
    for (const auto &node : m_items) {
        if (node->Name() == name)
            return node.get();
    }
    return nullptr;
}

// Replaces the first match and returns the old node. Without a match nothing is added, and the
// node passed in is destroyed on return.
std::unique_ptr<THvXmlNode> THvXmlNodeList::SetNodeByName(const QString &name,
                                                          std::unique_ptr<THvXmlNode> node)
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)]->Name() == name)
            return SetNode(i, std::move(node));
    }
    return nullptr;
}

// A missing node and a node with an empty value both give empty text; use GetNodeByName to tell
// them apart.
QString THvXmlNodeList::GetText(const QString &name) const
{
    for (const auto &node : m_items) {
        if (node->Name().compare(name, Qt::CaseInsensitive) == 0)
            return node->GetAsString();
    }
    return {};
}

// Climbs from list to owning node to that node's list until there is no further owner. The
// document's top list gets its pointer in the THvXML constructor.
THvXML *THvXmlNodeList::GetDocument() const
{
    const THvXmlNodeList *list = this;
    while (list->m_node && list->m_node->Owner())
        list = list->m_node->Owner();
    return list->m_document;
}

void THvXmlNodeList::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

// Appends directly to this list, so nodes read before an error stay in it; SetAsText avoids that
// with a temporary list. Head lines are added to those the document already has.
int THvXmlNodeList::LoadXML(const QString &text, int pos)
{
    THvXML *doc = GetDocument();
    return readXml(*this, text, pos, doc ? doc->GetHead() : nullptr);
}

// Moves the nodes without copying them, so their addresses hold and their child lists need no
// change; only the owner of the moved nodes is updated. Clearing then drops the emptied pointers.
void THvXmlNodeList::takeAll(THvXmlNodeList &from)
{
    for (auto &node : from.m_items) {
        node->m_owner = this;
        m_items.push_back(std::move(node));
    }
    from.m_items.clear();
}

// ---------------------------------------------------------------------------------------------

THvXML::THvXML()
    : m_nodes(std::make_unique<THvXmlNodeList>(nullptr)), m_lines(std::make_unique<TStringList>())
{
    m_nodes->m_document = this;
}

THvXML::~THvXML() = default;

QString THvXML::About() const
{
    return Format(QStringLiteral("%s v%f"), {QStringLiteral("THvXML"), 0.13});
}

TStringList *THvXML::GetHead()
{
    if (!m_head)
        m_head = std::make_unique<TStringList>();
    return m_head.get();
}

QString THvXML::GetIndent(int level) const
{
    return m_autoIndent ? QString(level * 2, u' ') : QString();
}

QString THvXML::GetEncodingStr() const
{
    return m_encoding.isEmpty() ? QString() : QStringLiteral(" encoding=\"%1\"").arg(m_encoding);
}

// With display set, leaf values are written decoded for people to read, and such text may not be
// readable as XML again. A document without nodes gives empty text even if it has head lines.
QString THvXML::GetText(bool display)
{
    m_lines->Clear();
    if (m_nodes->Count() == 0)
        return {};
    // Head lines that were read win over the standard header, which is written only when there are
    // none and headers are enabled.
    if (m_head && m_head->Count() > 0) {
        for (int i = 0; i < m_head->Count(); ++i)
            m_lines->Add(withUtf8Encoding((*m_head)[i]));
    } else if (m_includeHeader) {
        m_lines->Add(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    }
    // A std::function, because the lambda has to call itself by name for the children.
    const std::function<void(THvXmlNode *)> write = [&](THvXmlNode *node) {
        const QString indent = GetIndent(node->Level());
        THvXmlNodeList *children = node->Children();
        if (node->IsComment()) {
            // Comments from readXml already end in "--"; for parameters set in another way the
            // dashes are added, so the comment is closed in both cases.
            const QString body = node->Params();
            m_lines->Add(indent + QStringLiteral("<!--") + body +
                         (body.endsWith(QStringLiteral("--")) ? QString() : QStringLiteral("--")) + u'>');
            for (int i = 0; children && i < children->Count(); ++i)
                write(children->GetNode(i));
            return;
        }
        if (node->GetIsLeafNode()) {
            const QString value = display ? node->GetAsDisplayString() : node->GetAsString();
            // A leaf stays on one line, since a line break added inside would become part of its
            // value. A value of blanks alone is not kept: the element is written as an empty tag.
            if (!value.trimmed().isEmpty())
                m_lines->Add(indent + node->OpenTag() + value + node->CloseTag());
            else
                m_lines->Add(indent + node->OpenClosedTag());
            return;
        }
        m_lines->Add(indent + node->OpenTag());
        for (int i = 0; i < children->Count(); ++i)
            write(children->GetNode(i));
        // An element's own text follows its children on a line without indent, and gives an empty
        // line when there is none. So <a>x<b/></a> is written as <a>, <b/>, x, </a>. Reading trims
        // the text of such an element, so these line breaks do not pile up.
        m_lines->Add(node->GetAsString());
        m_lines->Add(indent + node->CloseTag());
    };
    for (int i = 0; i < m_nodes->Count(); ++i)
        write(m_nodes->GetNode(i));
    return m_lines->Text();
}

void THvXML::SetAsText(const QString &text)
{
    // Everything is read into temporaries first, so when readXml throws, the document keeps its
    // old nodes and head.
    THvXmlNodeList nodes(nullptr);
    TStringList head;
    readXml(nodes, text, 0, &head);
    if (head.Count() > 0)
        GetHead()->Assign(head);
    else if (m_head)
        m_head->Clear();
    // Must come before takeAll, which appends. Pointers to the old nodes are invalid from here on.
    m_nodes->Clear();
    m_nodes->takeAll(nodes);
}

void THvXML::LoadFromStream(TStream &stream)
{
    const qint64 size = stream.Size() - stream.Position();
    // Reads from the current position to the end. With nothing left the document stays as it was,
    // whereas SetAsText with empty text empties it.
    if (size <= 0)
        return;
    QByteArray bytes(size, Qt::Uninitialized);
    stream.ReadBuffer(bytes.data(), size);
    SetAsText(DecodeXmlBytes(bytes));
}

void THvXML::LoadFromFile(const QString &fileName)
{
    QString path = ToLocalPath(fileName);
    // If the exact path does not exist, one that differs in case is tried. When that fails as
    // well, the open below reports the name the caller gave.
    if (!QFile::exists(path)) {
        const QString found = FindPathNoCase(path);
        if (!found.isEmpty())
            path = found;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // On a read error readAll returns what it got so far, so the error is checked separately
    // before a cut file is parsed.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    if (bytes.isEmpty())
        return;
    try {
        // The error is thrown again with the file name in front, because the reader knows just the
        // line and column.
        SetAsText(DecodeXmlBytes(bytes));
    } catch (const EHvXmlError &e) {
        throw EHvXmlError(fileName + QStringLiteral(": ") + e.Message());
    }
}

// Always the stored form, not the display form. UTF-8 here must agree with the encoding that
// GetText writes into the declaration.
QByteArray THvXML::encodedText()
{
    return GetText(false).toUtf8();
}

void THvXML::SaveToStream(TStream &stream)
{
    const QByteArray bytes = encodedText();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

void THvXML::SaveToFile(const QString &fileName)
{
    SaveFileBytes(fileName, encodedText());
}

QString DecodeXmlBytes(const QByteArray &bytes)
{
    // A UTF-8 byte order mark outranks whatever encoding the declaration names.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodeText(bytes);
    if (bytes.startsWith("<?xml")) {
        // Only the declaration is searched: the cut at "?>" keeps an "encoding=" in the content
        // from being taken for it. Latin-1 conversion accepts any byte, so it works before the
        // real encoding is known.
        QByteArray decl = bytes.left(512);
        const int end = decl.indexOf("?>");
        if (end >= 0)
            decl.truncate(end);
        static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(decl));
        const QString enc = m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
        static const QStringList ansi = {QStringLiteral("iso-8859-1"),   QStringLiteral("iso8859-1"),
                                         QStringLiteral("latin1"),       QStringLiteral("latin-1"),
                                         QStringLiteral("windows-1250"), QStringLiteral("cp1250")};
        // The Latin-1 names are read as windows-1250 too, so byte 0xE8 gives "č" and not "è".
        if (ansi.contains(enc))
            return DecodeCodePage(bytes, QStringLiteral("windows-1250"));
        if (!enc.isEmpty() && enc != u"utf-8" && enc != u"utf8") {
            try {
                return DecodeCodePage(bytes, enc);
            } catch (const EConvertError &) {
                // An encoding ICU does not know: the system's own rule.
            }
        }
    }
    // Reached for no declaration, no encoding in it, UTF-8, or a name that could not be converted.
    return DecodeText(bytes);
}
