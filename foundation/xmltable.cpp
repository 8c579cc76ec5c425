// XML table: the client dataset's data-packet layout on the XML tree.
#include "xmltable.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTime>
#include <algorithm>

#include "hvxml.h"
#include "rtl.h"

namespace
{

// Reads a whole data-packet XML file into typed rows in memory, lets callers walk, filter, post
// and delete them, and writes the table back. Open turns FIELDS into FieldDefs, PARAMS into keys
// and the auto-increment counter, and ROWDATA into m_rows; SaveToFile goes the other way. m_rows
// and m_read run in parallel, so a row added to or removed from one must be added to or removed
// from the other. Column k of a row belongs to FieldDefs[k]. Edits set m_modified, which makes
// Close save when there is a FileName.
struct TypeName {
    const char *fieldType;
    const char *subType;
    TFieldType type;
};

// The data packet's type names; the first match of a type is the one written.
const TypeName TypeNames[] = {
    {"string", "", ftString},
    {"string.uni", "", ftWideString},
    {"i2", "", ftSmallint},
    {"i4", "Autoinc", ftAutoInc},
    {"i4", "", ftInteger},
    {"ui2", "", ftWord},
    {"i8", "", ftLargeint},
    {"r8", "Money", ftCurrency},
    {"r8", "", ftFloat},
    {"fixed", "", ftBCD},
    {"fixedFMT", "", ftFMTBcd},
    {"boolean", "", ftBoolean},
    {"date", "", ftDate},
    {"time", "", ftTime},
    {"dateTime", "", ftDateTime},
    {"SQLdateTime", "", ftTimeStamp},
    {"bin.hex", "Text", ftMemo},
    {"bin.hex", "Formatted", ftFmtMemo},
    {"bin.hex", "Graphics", ftGraphic},
    {"bin.hex", "Binary", ftBlob},
    {"bin.hex", "", ftBlob},
};

// The first fitting entry wins, so table order matters: an entry with an empty subType accepts
// whatever subtype is given and has to stand after the specific ones. For example, i4 with Autoinc
// gives ftAutoInc, while i4 with no subtype passes that entry and gives ftInteger. An unlisted
// name gives ftUnknown, whose values are read and written as plain text.
TFieldType typeOf(const QString &fieldType, const QString &subType)
{
    for (const TypeName &t : TypeNames) {
        if (fieldType.compare(QLatin1String(t.fieldType), Qt::CaseInsensitive) == 0 &&
            (subType.compare(QLatin1String(t.subType), Qt::CaseInsensitive) == 0 || !*t.subType))
            return t.type;
    }
    return ftUnknown;
}

// ftBlob is listed twice, and because its Binary entry comes first, a new blob field is written
// with that subtype. A type without an entry gives null, which the caller must handle.
const TypeName *nameOf(TFieldType type)
{
    for (const TypeName &t : TypeNames) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

// A missing attribute gives a null string. Callers lean on that: isEmpty is then true and toInt
// gives 0. If a name occurs twice, the first one counts.
QString attr(const QList<QPair<QString, QString>> &attrs, const QString &name)
{
    for (const auto &a : attrs) {
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    }
    return {};
}

// Only values are escaped. Names go out as they are, so they must already be XML names, either
// constants or names checked by XmlAttributes or checkFieldNames.
QString joinAttributes(const QList<QPair<QString, QString>> &attrs)
{
    QStringList parts;
    for (const auto &a : attrs)
        parts << a.first + QStringLiteral("=\"") + XmlAttributeValue(a.second) + u'"';
    return parts.join(u' ');
}

QString textOfBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The bytes carry no mark of their encoding, so a UTF-8 decoding error is the signal to use
    // the code page. For example, byte E1 followed by the letter b is invalid UTF-8, but is a
    // valid accented letter and b in windows-1250.
    return utf8.hasError() ? DecodeCodePage(bytes, QStringLiteral("windows-1250")) : text;
}

QTime timeOf(const QString &s)
{
    // "10:15:07000" (milliseconds without a separator) or "10:15:07".
    const QString t = s.trimmed();
    if (t.size() >= 8) {
        const QTime base = QTime::fromString(t.left(8), QStringLiteral("HH:mm:ss"));
        if (base.isValid()) {
            // Removing the point lets 10:15:07.250 and 10:15:07250 both give 250 milliseconds.
            // Digits after the third are cut off.
            const QString rest = t.mid(8).remove(u'.');
            return rest.isEmpty() ? base : base.addMSecs(rest.left(3).toInt());
        }
    }
    // Shorter forms such as 10:15 end up here. The result may be invalid, and callers test for
    // that.
    return QTime::fromString(t, Qt::ISODateWithMs);
}

// A ROW attribute value as the typed value of its field; text that does not fit is kept as text.
QVariant readValue(const TXmlFieldDef &def, const QString &text)
{
    bool ok = false;
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        // All integer types are held as qint64, whatever their declared width. Empty or
        // non-numeric text fails the conversion and stays a string, which writeValue later returns
        // unchanged.
        const qint64 n = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(text);
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        const double x = text.trimmed().toDouble(&ok);
        return ok ? QVariant(x) : QVariant(text);
    }
    case ftBoolean: {
        const QString s = text.trimmed().toUpper();
        // Both spellings give the same value. The difference survives only in m_read, from which
        // SaveToFile writes an unchanged 1 back as 1 and not as TRUE.
        if (s == u"TRUE" || s == u"1")
            return true;
        if (s == u"FALSE" || s == u"0")
            return false;
        return text;
    }
    case ftDate: {
        QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            d = QDate::fromString(text.trimmed(), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant(text);
    }
    case ftTime: {
        const QTime t = timeOf(text);
        return t.isValid() ? QVariant(t) : QVariant(text);
    }
    case ftDateTime:
    case ftTimeStamp: {
        const QString s = text.trimmed();
        const int tpos = s.indexOf(u'T');
        // The part before T is the date, tried in packed form and then in ISO form. Without a T
        // the whole text is taken as the date and the time becomes midnight.
        QDate d = QDate::fromString(tpos >= 0 ? s.left(tpos) : s, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            d = QDate::fromString(tpos >= 0 ? s.left(tpos) : s, Qt::ISODate);
        const QTime t = tpos >= 0 ? timeOf(s.mid(tpos + 1)) : QTime(0, 0);
        return d.isValid() && t.isValid() ? QVariant(QDateTime(d, t)) : QVariant(text);
    }
    case ftMemo:
    case ftFmtMemo:
        // The content is Base64, although the packet calls the type bin.hex. Memo types become
        // text here, while the blob types below stay raw bytes.
        return textOfBytes(QByteArray::fromBase64(text.toLatin1()));
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
        return QByteArray::fromBase64(text.toLatin1());
    default:
        return text;
    }
}

// Counterpart of readValue, called for non-null values only. A string found in a numeric or
// boolean field is returned as it stands, so text that readValue could not convert is not turned
// into 0 or FALSE.
QString writeValue(const TXmlFieldDef &def, const QVariant &v)
{
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return QString::number(v.toLongLong());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        // The shortest form that reads back as the same double is used, so 0.1 is written as 0.1
        // without a tail of rounding digits.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case ftBoolean:
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ftDate: {
        // A date field may have been given a full QDateTime; only its date part is written. The
        // time case below does the same with the time part.
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : v.toString();
    }
    case ftTime: {
        const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        // The milliseconds follow the seconds without a separator, the form timeOf splits after
        // eight characters: 10:15:07 and 250 ms become 10:15:07250.
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:sszzz")) : v.toString();
    }
    case ftDateTime:
    case ftTimeStamp: {
        const QDateTime dt =
            v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        return dt.isValid() ? dt.toString(QStringLiteral("yyyyMMdd'T'HH:mm:sszzz")) : v.toString();
    }
    case ftMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary: {
        // Strings are encoded as UTF-8, the encoding textOfBytes tries first. A changed memo that
        // was read through the code page is therefore written as UTF-8.
        const QByteArray bytes =
            v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return QString::fromLatin1(bytes.toBase64());
    }
    default:
        return v.toString();
    }
}

// A new FIELD attribute text for a definition.
QString fieldAttributes(const TXmlFieldDef &def)
{
    const TypeName *t = nameOf(def.DataType);
    QList<QPair<QString, QString>> attrs;
    attrs << qMakePair(QStringLiteral("attrname"), def.Name);
    attrs << qMakePair(QStringLiteral("fieldtype"), QString::fromLatin1(t ? t->fieldType : "string"));
    if (t && *t->subType)
        attrs << qMakePair(QStringLiteral("SUBTYPE"), QString::fromLatin1(t->subType));
    if (def.DataType == ftAutoInc)
        attrs << qMakePair(QStringLiteral("readonly"), QStringLiteral("true"));
    if (def.Required)
        attrs << qMakePair(QStringLiteral("required"), QStringLiteral("true"));
    // A positive Precision marks a number with decimals: Precision 10 and Size 2 give DECIMALS 2
    // and WIDTH 10. Otherwise Size itself is the WIDTH, and a Size of 0 writes none. Open reverses
    // this mapping.
    if (def.Precision > 0) {
        attrs << qMakePair(QStringLiteral("DECIMALS"), QString::number(def.Size));
        attrs << qMakePair(QStringLiteral("WIDTH"), QString::number(def.Precision));
    } else if (def.Size > 0) {
        attrs << qMakePair(QStringLiteral("WIDTH"), QString::number(def.Size));
    }
    return joinAttributes(attrs);
}

bool isAutoInc(const TXmlFieldDef &def)
{
    return def.DataType == ftAutoInc;
}

// Field names are the attribute names of the rows: one that is no XML name, that two fields
// share (names are matched without case) or that the row state takes would not read back.
void checkFieldNames(const std::vector<TXmlFieldDef> &defs, const QString &file)
{
    for (size_t k = 0; k < defs.size(); ++k) {
        const QString &name = defs[k].Name;
        bool taken = name.compare(QStringLiteral("RowState"), Qt::CaseInsensitive) == 0;
        // Each name is compared with the earlier ones only, which covers every pair once. Given Id
        // and ID, the second is refused, because the row loop in Open would put both attributes
        // into the first field.
        for (size_t j = 0; j < k && !taken; ++j)
            taken = defs[j].Name.compare(name, Qt::CaseInsensitive) == 0;
        if (taken || !XmlIsName(name))
            throw EDatabaseError(QStringLiteral("File \"%1\": an XML table cannot hold a field named \"%2\"")
                                     .arg(file, name.left(64)));
    }
}

} // namespace

QList<QPair<QString, QString>> XmlAttributes(const QString &params)
{
    QList<QPair<QString, QString>> out;
    // This lambda always throws, so the code after each call to it can rely on the tested
    // condition being met.
    const auto broken = [](const QString &what) { throw EConvertError(QStringLiteral("attribute ") + what); };
    const int n = params.size();
    int i = 0;
    while (true) {
        while (i < n && params[i].isSpace())
            ++i;
        // The text may end only here, between two pairs. Empty or blank text thus gives an empty
        // list and no error.
        if (i >= n)
            break;
        const int nameStart = i;
        while (i < n && params[i] != u'=' && !params[i].isSpace())
            ++i;
        const QString name = params.mid(nameStart, i - nameStart);
        // A name the writer could not write back as it stands ends the reading.
        if (!XmlIsName(name))
            broken(QStringLiteral("name \"%1\" is no XML name").arg(name.left(64)));
        while (i < n && params[i].isSpace())
            ++i;
        if (i >= n || params[i] != u'=')
            broken(QStringLiteral("%1 has no value").arg(name));
        ++i;
        while (i < n && params[i].isSpace())
            ++i;
        // At the end of the text a null character stands in, so the test below reports the missing
        // value without indexing past the end.
        const QChar quote = i < n ? params[i] : QChar();
        if (quote != u'"' && quote != u'\'')
            broken(QStringLiteral("%1 has no quoted value").arg(name));
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside.
        const int end = params.indexOf(quote, i + 1);
        if (end < 0)
            broken(QStringLiteral("%1 has no closing quote").arg(name));
        out << qMakePair(name, XmlDecodeEntities(params.mid(i + 1, end - i - 1)));
        i = end + 1;
    }
    return out;
}

QString XmlAttributeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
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
        // joinAttributes puts values in double quotes, so this quote must be escaped while an
        // apostrophe can pass unchanged.
        case '"':
            out += QStringLiteral("&quot;");
            break;
        // An XML reader normalizes literal line breaks and tabs in attribute values to spaces.
        // Writing them as character references keeps them through a save and a load.
        case '\r':
            out += QStringLiteral("&#13;");
            break;
        case '\n':
            out += QStringLiteral("&#10;");
            break;
        case '\t':
            out += QStringLiteral("&#9;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

TXmlTable::TXmlTable() = default;

TXmlTable::~TXmlTable() = default;

// Fields are added in FieldDefs order, because GetFieldValue uses the field index directly as the
// column of the row.
void TXmlTable::buildFields()
{
    ClearFields();
    for (const TXmlFieldDef &def : FieldDefs)
        AddField(def.Name, def.DataType, def.Size, def.Required);
}

void TXmlTable::Open()
{
    // An open table is not read again; changes made to the file meanwhile are seen only after
    // Close and a new Open.
    if (Active())
        return;
    THvXML doc;
    try {
        if (!QFile::exists(ToLocalPath(FileName)))
            throw EInOutError(QStringLiteral("File \"%1\" does not exist").arg(FileName));
        doc.LoadFromFile(FileName);
    } catch (const Exception &e) {
        // Failures of the file check and of the XML reader are turned into EDatabaseError, so
        // callers have one exception type to handle.
        throw EDatabaseError(e.Message());
    }
    // Each lookup runs only if the one before it succeeded, so the single test of fields covers
    // all three levels.
    THvXmlNode *packet = doc.Nodes()->GetNodeByName(QStringLiteral("DATAPACKET"));
    THvXmlNode *metadata =
        packet ? packet->GetChildren()->GetNodeByName(QStringLiteral("METADATA")) : nullptr;
    THvXmlNode *fields =
        metadata ? metadata->GetChildren()->GetNodeByName(QStringLiteral("FIELDS")) : nullptr;
    if (!fields)
        throw EDatabaseError(
            QStringLiteral("File \"%1\" is no XML table (DATAPACKET/METADATA/FIELDS missing)").arg(FileName));
    const auto attributesOf = [this](const QString &text) {
        try {
            return XmlAttributes(text);
        } catch (const EConvertError &e) {
            throw EDatabaseError(
                QStringLiteral("File \"%1\" is no XML table: %2").arg(FileName, e.Message()));
        }
    };

    FieldDefs.clear();
    for (int i = 0; i < fields->GetChildren()->Count(); ++i) {
        THvXmlNode *f = fields->GetChildren()->GetNode(i);
        if (f->Name() != u"FIELD")
            continue;
        const auto attrs = attributesOf(f->Params());
        TXmlFieldDef def;
        def.Name = attr(attrs, QStringLiteral("attrname"));
        def.DataType =
            typeOf(attr(attrs, QStringLiteral("fieldtype")), attr(attrs, QStringLiteral("SUBTYPE")));
        const QString width = attr(attrs, QStringLiteral("WIDTH"));
        const QString decimals = attr(attrs, QStringLiteral("DECIMALS"));
        // With DECIMALS present, WIDTH counts digits: WIDTH 10 and DECIMALS 2 give Precision 10
        // and Size 2. Without it, WIDTH 10 gives Size 10 and leaves Precision at 0.
        if (!decimals.isEmpty()) {
            def.Precision = width.toInt();
            def.Size = decimals.toInt();
        } else {
            def.Size = width.toInt();
        }
        def.Required =
            attr(attrs, QStringLiteral("required")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        def.Raw = f->Params();
        FieldDefs.push_back(def);
    }
    // The check has to come before the rows are read, since cells find their field by attribute
    // name.
    checkFieldNames(FieldDefs, FileName);

    IndexDefs.clear();
    m_params.clear();
    m_lastAutoInc = 0;
    if (THvXmlNode *params = metadata->GetChildren()->GetNodeByName(QStringLiteral("PARAMS"))) {
        m_params = params->Params();
        const auto attrs = attributesOf(m_params);
        // Keys name their fields by position from 1.
        auto keyFields = [&](const QString &positions) {
            // For fields Id, Name and Code, the positions "1 3" give "Id;Code". A position that is
            // out of range or no number is dropped.
            QStringList names;
            for (const QString &p : positions.split(u' ', Qt::SkipEmptyParts)) {
                const int k = p.toInt();
                if (k >= 1 && k <= int(FieldDefs.size()))
                    names << FieldDefs[size_t(k - 1)].Name;
            }
            return names.join(u';');
        };
        const QString primary = attr(attrs, QStringLiteral("PRIMARY_KEY"));
        if (!primary.isEmpty())
            IndexDefs.push_back({QStringLiteral("primary"), keyFields(primary), true, true});
        const QString unique = attr(attrs, QStringLiteral("UNIQUE_KEY"));
        if (!unique.isEmpty())
            IndexDefs.push_back({QStringLiteral("unique"), keyFields(unique), false, true});
        // A missing attribute gives 0, and NextAutoInc then goes by the values found in the rows.
        m_lastAutoInc = attr(attrs, QStringLiteral("AUTOINCVALUE")).toLongLong();
    }

    // Rows; a change log left in the file (RowState) is applied: modified versions replace
    // their original, deleted rows are left out.
    m_rows.clear();
    m_read.clear();
    THvXmlNode *rowData = packet->GetChildren()->GetNodeByName(QStringLiteral("ROWDATA"));
    const int count = rowData ? rowData->GetChildren()->Count() : 0;
    int lastState = 0;
    for (int i = 0; i < count; ++i) {
        THvXmlNode *r = rowData->GetChildren()->GetNode(i);
        if (r->Name() != u"ROW")
            continue;
        const auto attrs = attributesOf(r->Params());
        const int state = attr(attrs, QStringLiteral("RowState")).toInt();
        // A deleted row is not stored. If the row element before it had bit 1 set, the last stored
        // row goes too, from both vectors.
        if (state & 2) {
            if ((lastState & 1) && !m_rows.empty()) {
                m_rows.pop_back();
                m_read.pop_back();
            }
            lastState = state;
            continue;
        }
        // A modified version starts as a copy of the last stored row, and only the attributes it
        // carries are replaced. Id 1, Name A with state 1, followed by Name B with state 8, leaves
        // one row with Id 1 and Name B. If no row is stored yet, it is added as a new one.
        const bool modifies = (state & 8) && !m_rows.empty();
        QList<QVariant> row = modifies ? m_rows.back() : QList<QVariant>(int(FieldDefs.size()));
        QStringList read = modifies ? m_read.back() : QStringList(int(FieldDefs.size()), QString());
        // Attributes that match no field, RowState among them, are skipped. Fields without an
        // attribute keep null, or the copied value in a modified version.
        for (const auto &a : attrs) {
            for (size_t k = 0; k < FieldDefs.size(); ++k) {
                if (FieldDefs[k].Name.compare(a.first, Qt::CaseInsensitive) == 0) {
                    row[int(k)] = readValue(FieldDefs[k], a.second);
                    // In m_read null means that the cell was not read, so an attribute that is
                    // present but empty must be stored as an empty, non-null string.
                    read[int(k)] = a.second.isNull() ? QStringLiteral("") : a.second;
                    break;
                }
            }
        }
        if (modifies) {
            m_rows.back() = row;
            m_read.back() = read;
        } else {
            m_rows.push_back(row);
            m_read.push_back(read);
        }
        lastState = state;
    }
    m_head.clear();
    if (doc.HasHead())
        m_head = doc.GetHead()->toQStringList();
    buildFields();
    m_modified = false;
    // The state changes only after definitions, keys, rows and fields are in place; an exception
    // on the way does not get this far.
    SetState(dsBrowse);
    First();
}

void TXmlTable::CreateDataSet()
{
    // Checking first means that refused definitions throw before the present rows are discarded.
    checkFieldNames(FieldDefs, FileName);
    // The base class Close is called on purpose: the override would first save the old rows to
    // FileName.
    if (Active())
        TDataSet::Close();
    m_rows.clear();
    m_read.clear();
    IndexDefs.clear();
    m_params.clear();
    m_head.clear();
    m_lastAutoInc = 0;
    buildFields();
    m_modified = true;
    SetState(dsBrowse);
    First();
}

void TXmlTable::SaveToFile(const QString &aFileName)
{
    checkFieldNames(FieldDefs, aFileName.isEmpty() ? FileName : aFileName);
    THvXML doc;
    if (!m_head.isEmpty()) {
        for (const QString &line : m_head)
            doc.GetHead()->Add(line);
    }
    THvXmlNode *packet = doc.Nodes()->AddEntity(QStringLiteral("DATAPACKET Version=\"2.0\""));
    THvXmlNode *metadata = packet->GetChildren()->AddEntity(QStringLiteral("METADATA"));
    THvXmlNodeList *fields = metadata->GetChildren()->AddEntity(QStringLiteral("FIELDS"))->GetChildren();
    for (const TXmlFieldDef &def : FieldDefs) {
        THvXmlNode *f = fields->AddEntity(QStringLiteral("FIELD"));
        // Raw takes precedence over the other members. To make a changed name, type or size of a
        // definition read from a file appear in FIELD, Raw must be emptied as well.
        f->SetParams(def.Raw.isEmpty() ? fieldAttributes(def) : def.Raw);
    }
    // PARAMS as read, without a change log (the rows below have it applied).
    auto params = XmlAttributes(m_params);
    // Going backwards keeps the positions still to be visited valid after a removal. AUTOINCVALUE
    // is dropped because the current counter is added again below, if the table has an
    // auto-increment field.
    for (int i = params.size() - 1; i >= 0; --i) {
        if (params[i].first.compare(QStringLiteral("CHANGE_LOG"), Qt::CaseInsensitive) == 0 ||
            params[i].first.compare(QStringLiteral("AUTOINCVALUE"), Qt::CaseInsensitive) == 0)
            params.removeAt(i);
    }
    if (std::any_of(FieldDefs.begin(), FieldDefs.end(), isAutoInc))
        params << qMakePair(QStringLiteral("AUTOINCVALUE"), QString::number(m_lastAutoInc));
    metadata->GetChildren()->AddEntity(QStringLiteral("PARAMS"))->SetParams(joinAttributes(params));
    THvXmlNodeList *rows = packet->GetChildren()->AddEntity(QStringLiteral("ROWDATA"))->GetChildren();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        QList<QPair<QString, QString>> attrs;
        for (size_t k = 0; k < FieldDefs.size(); ++k) {
            const QVariant &v = m_rows[r].value(int(k));
            // A null cell is written by leaving its attribute out, which Open reads back as null.
            if (v.isNull())
                continue;
            // a value the user did not change goes back as it was read
            const QString read = m_read[r].value(int(k));
            // The old text is read again and compared by value. A number read from 1.50 and still
            // equal to 1.5 goes back as 1.50. Inserted rows have no stored texts, so value() gives
            // null and writeValue is used.
            const bool same = !read.isNull() && readValue(FieldDefs[k], read) == v;
            attrs << qMakePair(FieldDefs[k].Name, same ? read : writeValue(FieldDefs[k], v));
        }
        rows->AddEntity(QStringLiteral("ROW"))->SetParams(joinAttributes(attrs));
    }
    try {
        doc.SaveToFile(aFileName.isEmpty() ? FileName : aFileName);
    } catch (const Exception &e) {
        throw EDatabaseError(e.Message());
    }
    m_modified = false;
}

void TXmlTable::Close()
{
    // Saving comes before anything is cleared, so a throwing SaveToFile leaves the rows and the
    // changed mark in place. Without a FileName the changes are dropped.
    if (Active() && m_modified && !FileName.isEmpty())
        SaveToFile();
    m_rows.clear();
    m_read.clear();
    m_modified = false;
    TDataSet::Close();
}

bool TXmlTable::accepted(int row)
{
    if (!Filtered || !OnFilterRecord)
        return true;
    // The callback reads fields through GetFieldValue, which looks at m_cur, so the candidate is
    // made current for the call and the old position is restored afterwards.
    const int keep = m_cur;
    m_cur = row;
    // A callback that does not touch its argument accepts the record.
    bool accept = true;
    OnFilterRecord(this, accept);
    m_cur = keep;
    return accept;
}

// Stops at the first accepted row at or after the given one. If there is none, m_cur becomes the
// row count, which is what Eof tests for.
void TXmlTable::seekFrom(int row)
{
    const int n = int(m_rows.size());
    while (row < n && !accepted(row))
        ++row;
    m_cur = row;
}

void TXmlTable::First()
{
    seekFrom(0);
}

void TXmlTable::Next()
{
    // At the end the call does nothing, so m_cur cannot run past the row count.
    if (m_cur < int(m_rows.size()))
        seekFrom(m_cur + 1);
}

bool TXmlTable::Eof() const
{
    return m_cur >= int(m_rows.size());
}

int TXmlTable::RecordCount() const
{
    if (!Filtered || !OnFilterRecord)
        return int(m_rows.size());
    // accepted moves m_cur for a moment and puts it back, hence the cast in a const method. With a
    // filter, each call runs the callback once for every row.
    auto *self = const_cast<TXmlTable *>(this);
    int count = 0;
    for (int i = 0; i < int(m_rows.size()); ++i)
        count += self->accepted(i) ? 1 : 0;
    return count;
}

void TXmlTable::Delete()
{
    // The Eof test also guarantees that m_cur is a valid index for the two erase calls.
    if (State() != dsBrowse || Eof())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_rows.erase(m_rows.begin() + m_cur);
    m_read.erase(m_read.begin() + m_cur);
    m_modified = true;
    // After the erase the following row already has the index m_cur, so the search starts there
    // and not one further. Deleting row 1 of rows 0, 1 and 2 makes the former row 2 current.
    seekFrom(m_cur);
}

qint64 TXmlTable::NextAutoInc() const
{
    // The result is one above the larger of the counter and the highest value in the rows. With
    // counter 10 and highest value 8 it is 11, so numbers of deleted rows are not given out again.
    // Null and non-numeric cells are passed over.
    qint64 last = m_lastAutoInc;
    for (size_t k = 0; k < FieldDefs.size(); ++k) {
        if (!isAutoInc(FieldDefs[k]))
            continue;
        for (const QList<QVariant> &row : m_rows) {
            bool ok = false;
            const qint64 n = row.value(int(k)).toLongLong(&ok);
            if (ok && n > last)
                last = n;
        }
    }
    return last + 1;
}

QVariant TXmlTable::GetFieldValue(int index) const
{
    // Past the last row, or in an empty table, an invalid QVariant is returned, so reading fields
    // at Eof gives null values.
    if (m_cur < 0 || m_cur >= int(m_rows.size()))
        return {};
    return m_rows[size_t(m_cur)].value(index);
}

void TXmlTable::DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &)
{
    // The work is done on a copy, so a missing required value throws before m_rows is touched. The
    // resize fills columns the caller did not supply with null.
    QList<QVariant> row = values;
    row.resize(int(FieldDefs.size()));
    for (size_t k = 0; k < FieldDefs.size(); ++k) {
        const TXmlFieldDef &def = FieldDefs[k];
        if (insert && isAutoInc(def)) {
            // A value supplied by the caller is kept and raises the counter: posting 20 makes the
            // next number 21. Filling in the number here, before the test below, lets a required
            // auto-increment field pass.
            if (row[int(k)].isNull())
                row[int(k)] = NextAutoInc();
            m_lastAutoInc = qMax(m_lastAutoInc, row[int(k)].toLongLong());
        }
        if (def.Required && row[int(k)].isNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(def.Name));
    }
    if (insert) {
        m_rows.push_back(row);
        // An empty list keeps m_read parallel to m_rows and marks each cell as not read.
        m_read.emplace_back();
        m_cur = int(m_rows.size()) - 1;
    } else {
        if (Eof())
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
        // m_read keeps its entry, so cells this edit did not change are still written with their
        // original text.
        m_rows[size_t(m_cur)] = row;
    }
    m_modified = true;
}
