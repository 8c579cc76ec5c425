// User-defined reports and their layout tables; the template text of a report.
#include "keldreport.h"

#include <QRegularExpression>
#include <QStringList>

#include "bqreport.h"
#include "codes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "udbddl.h"
#include "udbselect.h"

// Keeps user-defined reports as three levels of rows in a layout database (reports in "replst",
// bands in "repbnd", cells in "repfld") and turns them into a line-based template text and back.
// GenerateText walks report, bands and cells to write the text; GetBands reads such a text and
// builds new band and cell items from it. The list and item classes hook into the framework
// through SendMessage: they add filters on LoadSelect, fill parent keys and positions before Save,
// and refresh the template before ApplyEdit. KelRegisterReport defines the tables whose columns
// the rest of the code reads and writes by name.
const QString kelProfLibraryName = QStringLiteral("kelProf.so");

namespace
{

// Message names are compared without regard to case, so "ApplyEdit" and "applyedit" reach the same
// branch.
bool isMessage(const QString &aMessage, const char *aName)
{
    return aMessage.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
}

// Settings live under the prefix "kelProf.", so settingText("model") looks up "kelProf.model". A
// missing library list or setting gives an empty string, which callers can't tell from a setting
// left empty.
QString settingText(const char *aName)
{
    TMavField *field =
        LibraryList ? LibraryList->GetSetting(QStringLiteral("kelProf.") + QLatin1String(aName)) : nullptr;
    return field ? field->GetString() : QString();
}

// The default covers a missing setting as well as one that is not a whole number: with
// "bandheight" empty or "abc", settingInt("bandheight", 19) gives 19. A stored 0 is a valid number
// and is returned as 0.
int settingInt(const char *aName, int aDefault)
{
    bool ok = false;
    const int value = settingText(aName).toInt(&ok);
    return ok ? value : aDefault;
}

TKelItemObject *itemOf(TKelObject *aData)
{
    return dynamic_cast<TKelItemObject *>(aData);
}

QString text(TKelItemObject *aItem, const char *aField)
{
    TMavField *f = aItem ? aItem->GetFBN(QLatin1String(aField)) : nullptr;
    return f ? f->GetString() : QString();
}

// Does nothing when the item is null or has no such field. A misspelt column name therefore loses
// the value without an error, so names used here must match those in KelRegisterReport.
void setText(TKelItemObject *aItem, const char *aField, const QString &aValue)
{
    if (TMavField *f = aItem ? aItem->GetFBN(QLatin1String(aField)) : nullptr)
        f->SetString(aValue);
}

// The ID of the nearest enclosing object of that type, used as a foreign key. 0 means there is no
// such object above, or that it has no ID yet.
qint32 identUp(TKelObject *aObject, quint16 aType)
{
    TKelObject *o = aObject ? aObject->GetObjectByType(aType, owUp) : nullptr;
    return o ? o->ID : 0;
}

// Exchanges an item with its neighbour (aStep -1 up, +1 down): order values, positions and the
// position column aPosition, and marks both changed. Answers the neighbour, nil when there is none.
TKelItemObject *exchange(TKelObject *aData, int aStep, const char *aPosition)
{
    auto *item = itemOf(aData);
    TKelListObject *list = item ? item->ParentList() : nullptr;
    if (!list)
        return nullptr;
    // IndexOf gives a negative place for an item that is not in its list; together with the range
    // check on q this makes a move past either end a no-op that answers nil.
    const int p = list->IndexOf(item);
    const int q = p + aStep;
    if (p < 0 || q < 0 || q >= list->Count())
        return nullptr;
    TKelItemObject *other = list->GetItem(q);
    // Order values belong to the places, not to the items, so they are exchanged before the sort.
    // With Orders "2" and "3" at places 1 and 2, moving the first one down leaves it with "3" and
    // its neighbour with "2".
    const QString order = item->Order->GetValue();
    item->Order->SetValue(other->Order->GetValue());
    other->Order->SetValue(order);
    // The list's own sort exchanges the two, keyed on their new places (which always differ,
    // however alike the two are).
    setText(item, aPosition, QString::number(q + 1));
    setText(other, aPosition, QString::number(p + 1));
    TMavFields key;
    key.AddField(QLatin1String(aPosition), kft_integer, QStringLiteral("-1"));
    // The sort covers only the two neighbouring places, so the rest of the list keeps its order
    // even where its position values are stale.
    list->QuickSort(&key, qMin(p, q), qMax(p, q));
    // The numbers written for the sort were temporary. The column now takes each item's Order
    // value, already exchanged above, so that both agree until numberPositions renumbers the list
    // at the next save.
    setText(item, aPosition, item->Order->GetValue());
    setText(other, aPosition, other->Order->GetValue());
    item->SetChanged(true);
    other->SetChanged(true);
    return other;
}

// Before a list is stored: the position column of each item is its place in the list (from 1),
// so that the next load finds them in this order; an item whose number changes is stored again.
void numberPositions(TKelObject *aData, const char *aPosition)
{
    auto *list = dynamic_cast<TKelListObject *>(aData);
    for (int i = 0; list && i < list->Count(); ++i) {
        TKelItemObject *item = list->GetItem(i);
        const QString position = QString::number(i + 1);
        // Only items whose number differs are touched, so saving an unmoved list marks nothing.
        // After the second of four items is removed, the last two go from 3 and 4 to 2 and 3 and
        // only they are marked.
        if (text(item, aPosition) != position) {
            setText(item, aPosition, position);
            item->SetChanged(true);
        }
    }
}

// A list has an item that is new, changed or deleted.
bool listChanged(TKelListObject *aList)
{
    if (!aList)
        return false;
    // A deleted item is no longer among those the loop visits, so deletions have to be asked for
    // separately.
    if (aList->DeletedCount() > 0)
        return true;
    for (int i = 0; i < aList->Count(); ++i) {
        TKelItemObject *item = aList->GetItem(i);
        // The search goes down through the children, so a change in a single cell makes the
        // report's band list count as changed. An item without a Child object is judged by its own
        // marks alone.
        if (item->Inserted || item->GetChanged() || (item->Child && listChanged(item->Child.get())))
            return true;
    }
    return false;
}

} // namespace

// Makes a value fit on one template line. GetBands splits the text at line breaks, so a name such
// as "A", line feed, "ENDBAND" would otherwise end the band early; here it becomes "A ENDBAND".
// Each character is replaced by one space, so the length stays the same.
QString KelTemplateValue(const QString &aValue)
{
    QString out = aValue;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return out;
}

// ---------------------------------------------------------------------------------------------
// TKelSReportConnectSetting

TKelSReportConnectSetting::TKelSReportConnectSetting(TKelObject *aParent) : TKelSConnectSetting(aParent)
{
    TypeObject = kelReportSettingType;
}

void TKelSReportConnectSetting::New()
{
    // The base class goes first because "model" and "alias" are set below without a null check:
    // they must exist by then.
    TKelSConnectSetting::New();
    const QString appDir = Properties ? Properties->AppDir : QString();
    GetFBN(QStringLiteral("model"))->SetValue(QStringLiteral("NATIVE-SQLITE"));
    GetFBN(QStringLiteral("alias"))->SetValue(appDir + QStringLiteral("Layout/KelbaseLayout_static.sqlite"));
    auto add = [this](const char *aName, TMavFieldType aType, const QString &aValue) {
        // A field that is already there is reused, so calling New again resets its value and does
        // not add a second field of the same name.
        TMavField *f = GetFBN(QLatin1String(aName));
        if (!f)
            f = Fields->AddField(QLatin1String(aName), aType);
        f->SetValue(aValue);
    };
    add("fontname", kft_string, QStringLiteral("Arial"));
    add("cellwidth", kft_integer, QStringLiteral("80"));
    add("bandheight", kft_integer, QStringLiteral("19"));
    add("reportwidth", kft_integer, QStringLiteral("900"));
    add("fontsize", kft_integer, QStringLiteral("10"));
    add("memo", kft_memo, QStringLiteral("My notebook..."));
}

TKelLibSettingItem *TKelMReportList::CreateSettingItems()
{
    // The unique_ptr owns the item until release, so it is freed if SetMethod or LoadSettings
    // throws.
    auto item = std::make_unique<TKelSReportConnectSetting>();
    item->SetMethod(this);
    item->LoadSettings();
    return item.release(); // the library takes it
}

// ---------------------------------------------------------------------------------------------
// TKelDReportList

TKelDReportList::TKelDReportList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("ReportList"))
{
    TypeObject = kelReportListType;
    ChildType = kelReportType;
    // Ties the rows of this list to the table definition that KelRegisterReport creates for the
    // same class; the two must name the same type.
    TblClass = std::type_index(typeid(TKelDReport));
}

TKelDReportList::~TKelDReportList()
{
    // The list object can outlive this behaviour object, while m_db goes with it. Its pointer is
    // cleared only when it refers to this very database; one set from elsewhere is left alone.
    if (Data && Data->Db == m_db.get())
        Data->Db = nullptr;
}

TMavDBModel *TKelDReportList::GetDb()
{
    // The database is opened on the first call and then kept, so later changes to the connection
    // settings have no effect on this object. If opening gives nothing, the next call tries again.
    if (!m_db)
        m_db = KelOpenLayoutDb(settingText("model"), settingText("alias"), settingText("login"),
                               settingText("passwd"));
    return m_db.get();
}

bool TKelDReportList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const bool result = TKelCdbList::SendMessage(aSender, aMessage, aTime);
    // The base class has already handled the message; only its answer is replaced. For "Paste"
    // below, false is answered only when KelPasteByName reports that it did the paste, otherwise
    // the base answer stands.
    if (aTime == atAfter && isMessage(aMessage, "Load"))
        return false;
    if (aTime == atBefore && isMessage(aMessage, "Paste") && KelPasteByName(Data, aSender))
        return false;
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDReport

TKelDReport::TKelDReport(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("Report"))
{
    TypeObject = kelReportType;
    ChildType = kelReportBandListType;
}

TKelDReport::~TKelDReport() = default;

void TKelDReport::New()
{
    TKelCdbItem::New();
    TKelItemObject *item = itemOf(Data);
    if (!item)
        return;
    // KelFindReport looks reports up by name alone, so a new report starts with a name made unique
    // within its list.
    setText(item, "name", item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Report-")));
    setText(item, "type", QStringLiteral("0"));
}

bool TKelDReport::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // This runs before the base class handles ApplyEdit, so the fresh template is part of the edit
    // being applied. A report that is not marked Loaded passes through untouched.
    if (aTime == atBefore && isMessage(aMessage, "ApplyEdit") && Data && Data->Common->Loaded) {
        auto *item = itemOf(Data);
        // The template follows the bands only when they changed since the last Generate: a
        // template edited by hand or in the designer stays as it is.
        const bool empty = text(item, "template").trimmed().isEmpty();
        // The checks run from cheap to costly: the whole text is built only when some band or cell
        // is marked changed. It is compared with the last generated text, not with the template
        // field, so that a hand-edited template does not by itself count as a difference.
        if (empty || (item->Child && listChanged(item->Child.get()) && GenerateText() != m_generated))
            Generate();
    }
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

TMemFileSystem *TKelDReport::GetMemFS()
{
    if (!m_memFS)
        m_memFS = std::make_unique<TMemFileSystem>();
    const QString templ = text(itemOf(Data), "template");
    if (!templ.isEmpty())
        m_memFS->Lines.append(templ);
    return m_memFS.get();
}

// Builds the text without storing it, which lets SendMessage use it for comparison. The page
// settings at the top are fixed; the bands and cells follow in list order, and that order is the
// only record of their positions in the text.
QString TKelDReport::GenerateText()
{
    QStringList l;
    l << QStringLiteral("ORIENTATION=PORTRAIT") << QStringLiteral("LEFTMARGIN=100")
      << QStringLiteral("TOPMARGIN=100") << QStringLiteral("RIGHTMARGIN=100")
      << QStringLiteral("BOTTOMMARGIN=100") << QStringLiteral("PAPERSIZE=9") << QStringLiteral("PAGESIZE")
      << QStringLiteral("  NAME=A4") << QStringLiteral("  WIDTH=2100") << QStringLiteral("  HEIGHT=2970")
      << QStringLiteral("ENDPAGESIZE") << QStringLiteral("FONTNAME=ARIAL") << QStringLiteral("FONTSIZE=10")
      << QStringLiteral("FONTCOLOR=0") << QStringLiteral("FONTCHARSET=1") << QStringLiteral("OBJECTLIST")
      << QStringLiteral("  ...=0") << QStringLiteral("  OBJECT 1=0") << QStringLiteral("  OBJECT 2=0")
      << QStringLiteral("  OBJECT 3=0") << QStringLiteral("  OBJECT 4=0") << QStringLiteral("ENDOBJECTLIST");
    auto *item = itemOf(Data);
    TKelListObject *bands = item ? item->GetChild() : nullptr;
    // Band numbers are always written as valid integers: " 19 " becomes 19, while an empty,
    // missing or non-numeric value becomes 0.
    auto number = [](TKelItemObject *aItem, const char *aField) {
        TMavField *f = aItem->GetFBN(QLatin1String(aField));
        bool ok = false;
        const qint64 v = f ? f->GetValue().trimmed().toLongLong(&ok) : 0;
        return QString::number(ok ? v : 0);
    };
    for (int b = 0; bands && b < bands->Count(); ++b) {
        TKelItemObject *band = bands->GetItem(b);
        l << QStringLiteral("BAND") << QStringLiteral("  NAME=") + KelTemplateValue(text(band, "name"))
          << QStringLiteral("  HEIGHT=") + number(band, "height")
          << QStringLiteral("  AFTERBAND=") + number(band, "afterband")
          << QStringLiteral("  TYPE=") + number(band, "type");
        TKelListObject *cells = band->GetChild();
        for (int c = 0; cells && c < cells->Count(); ++c) {
            TKelItemObject *cell = cells->GetItem(c);
            l << QStringLiteral("  CELL");
            // Each pair is the template key and the column it comes from. Except for VALUE, the
            // key in lower case is the column name, and GetBands relies on this to find the field;
            // a new pair that breaks the pattern needs its own branch there.
            for (const auto &[key, field] : {std::pair{"FONTNAME", "fontname"},
                                             {"FONTSIZE", "fontsize"},
                                             {"FONTCOLOR", "fontcolor"},
                                             {"TEXTANGLE", "textangle"},
                                             {"FRAMECOLOR", "framecolor"},
                                             {"FRAMEWIDTH", "framewidth"},
                                             {"COLOR", "color"},
                                             {"VALUE", "repval"},
                                             {"HALIGN", "halign"},
                                             {"VALIGN", "valign"},
                                             {"WIDTH", "width"},
                                             {"WORDWRAP", "wordwrap"},
                                             {"OBJECTTYPE", "objecttype"},
                                             {"AUTOSTRETCH", "autostretch"}})
                l << QStringLiteral("    %1=%2").arg(QLatin1String(key), KelTemplateValue(text(cell, field)));
            // The three style flags are lines without "=", written only when set. A missing line
            // means off, which works on reading because a new cell starts with "0" in these
            // columns.
            if (text(cell, "bold") == u"1")
                l << QStringLiteral("    BOLD");
            if (text(cell, "italic") == u"1")
                l << QStringLiteral("    ITALIC");
            if (text(cell, "underline") == u"1")
                l << QStringLiteral("    UNDERLINE");
            // The empty string adds a blank line after each cell. GetBands passes over it, since
            // an empty value is never stored in a band.
            l << QStringLiteral("  ENDCELL") << QString();
        }
        l << QStringLiteral("ENDBAND");
    }
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TKelDReport::Generate()
{
    // The text is remembered even if the template field already holds it or does not exist;
    // SendMessage measures later band changes against it.
    m_generated = GenerateText();
    // An equal text is not written again, so the field's change handler runs only for a real
    // difference.
    if (TMavField *f = itemOf(Data) ? itemOf(Data)->GetFBN(QStringLiteral("template")) : nullptr)
        if (f->GetValue() != m_generated) {
            f->SetValue(m_generated);
            f->hndlChangeField();
        }
}

// ---------------------------------------------------------------------------------------------
// TKelDReportBandList

TKelDReportBandList::TKelDReportBandList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("BandList"))
{
    TypeObject = kelReportBandListType;
    ChildType = kelReportBandType;
    TblClass = std::type_index(typeid(TKelDReportBandItem));
}

bool TKelDReportBandList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                      TKelMessageTime aTime)
{
    // Numbering has to come before the base class handles the save, so that the rows are stored
    // with their new positions.
    if (aTime == atBefore && isMessage(aMessage, "Save"))
        numberPositions(Data, "posbnd");
    const bool result = TKelCdbList::SendMessage(aSender, aMessage, aTime);
    if (aTime == atBefore && isMessage(aMessage, "LoadSelect")) {
        // The sender is the list doing the loading, and the conditions go into its selector.
        // Returning right after keeps this message away from the Load and Save answers below.
        if (auto *loader = dynamic_cast<TKelCdbList *>(aSender.Common())) {
            TMavSelector *select = loader->GetLoadSelect();
            select->Where->AddField(QStringLiteral("replst"), kft_integer,
                                    QString::number(identUp(Data, kelReportBandListType)));
            // In the order the user gave them; rows that share a number in the order they came.
            select->Order->AddField(QStringLiteral("posbnd"), kft_integer, QStringLiteral("-1"));
            select->Order->AddField(QStringLiteral("ident"), kft_integer, QStringLiteral("-1"));
        }
        return result;
    }
    // "Load" is answered with false before it happens, "Save" at either time, whatever the base
    // class said; its handling has already run by then.
    if ((aTime == atBefore && isMessage(aMessage, "Load")) || isMessage(aMessage, "Save"))
        return false;
    if (aTime == atBefore && isMessage(aMessage, "Paste") && KelPasteByName(Data, aSender))
        return false;
    return result;
}

// Splits a template line at its first "=": "  HEIGHT=19" gives key "HEIGHT" and value "19", and
// "VALUE=a=b" gives the value "a=b". A line without "=", such as "  BOLD", gives the key and an
// empty value. Only the key is put in upper case; blanks and control characters are trimmed from
// both.
void TKelDReportBandList::ParseAR(const QString &aLine, QString &aKey, QString &aValue)
{
    auto trim = [](const QString &s) {
        int a = 0, b = int(s.size());
        while (a < b && s.at(a).unicode() <= 0x20)
            ++a;
        while (b > a && s.at(b - 1).unicode() <= 0x20)
            --b;
        return s.mid(a, b - a);
    };
    const int eq = aLine.indexOf(u'=');
    if (eq >= 0) {
        aKey = trim(aLine.left(eq).toUpper());
        // At most 255 characters after the "=" are taken, counted before trimming; the rest of a
        // longer value is dropped.
        aValue = trim(aLine.mid(eq + 1, 255));
    } else {
        aKey = trim(aLine.toUpper());
        aValue.clear();
    }
}

// Reads the template of the report that owns this list in one forward pass. Lines outside a band
// are skipped, a band runs to ENDBAND and a cell to ENDCELL, or to the end of the text if the
// closing line is absent.
void TKelDReportBandList::GetBands()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TKelItemObject *report = list ? itemOf(list->Owner) : nullptr;
    if (!report)
        return;
    // The pair CR LF comes first in the pattern so that it counts as one break; otherwise each
    // line end would yield an extra empty line.
    const QStringList lines =
        text(report, "template").split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    int counter = 1;
    // A rebuilt item is new: it has no stored row, so a later save inserts it.
    auto make = [&counter](TKelListObject *aList, quint16 aType) {
        TKelItemObject *item = aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList));
        item->TypeObject = aType;
        item->ID = 0;
        item->Inserted = true;
        item->Order->SetValue(QString::number(counter));
        // The edit begins before New and stays open while the template values are written over the
        // defaults; finish applies it once they are all in.
        item->BeginEdit();
        item->New();
        return item;
    };
    auto finish = [](TKelItemObject *aItem) {
        aItem->ApplyEdit();
        aItem->Common->Loaded = true;
        // The changed marks are cleared, but Inserted stays true. That makes a later save insert
        // the row, and makes listChanged report the rebuilt bands at the next ApplyEdit of the
        // report.
        aItem->SetChanged(false);
        aItem->Changed = false;
    };
    int i = 0;
    while (i < lines.size()) {
        // This line is compared untrimmed, unlike those read by ParseAR: "BAND" must stand alone
        // without indent, which is how GenerateText writes it.
        if (lines[i].toUpper() != u"BAND") {
            ++i;
            continue;
        }
        ++i;
        TKelItemObject *band = make(list, kelReportBandType);
        bool ended = false;
        while (i < lines.size() && !ended) {
            QString key, value;
            ParseAR(lines[i++], key, value);
            if (key == u"ENDBAND") {
                ended = true;
                break;
            }
            if (key == u"CELL") {
                TKelListObject *cells = band->GetChild();
                TKelItemObject *cell = cells ? make(cells, kelReportFieldType) : nullptr;
                // The inner loop moves the same index i, so the band loop carries on after
                // ENDCELL. Inside a cell an ENDBAND line has no effect, so a cell must be closed
                // before its band is.
                while (i < lines.size()) {
                    QString ck, cv;
                    ParseAR(lines[i++], ck, cv);
                    if (ck == u"ENDCELL")
                        break;
                    // Without a cell item the lines are still read up to ENDCELL; otherwise a
                    // cell's WIDTH or COLOR would be taken for a property of the band.
                    if (!cell)
                        continue;
                    // An empty value is either a style flag or a key with nothing after "=". Only
                    // the flags are acted on, so "FONTNAME=" leaves the font that New took from
                    // the settings.
                    if (cv.isEmpty()) {
                        if (ck == u"BOLD" || ck == u"ITALIC" || ck == u"UNDERLINE")
                            setText(cell, ck.toLower().toLatin1().constData(), QStringLiteral("1"));
                    } else if (ck == u"VALUE") {
                        setText(cell, "repval", cv);
                    } else if (TMavField *f = cell->GetFBN(ck.toLower())) {
                        // Keys with no matching column are ignored, so unknown lines in a template
                        // do not stop the reading.
                        f->SetString(cv);
                    }
                }
                if (cell) {
                    finish(cell);
                    // finish resets the marks of the item itself; the marks of its fields are
                    // reset separately.
                    cell->Fields->SetChanged(false);
                }
                continue;
            }
            // NAME, HEIGHT, AFTERBAND and TYPE arrive here and match their columns in lower case.
            // An empty value keeps the default from New.
            if (TMavField *f = band->GetFBN(key.toLower()); f && !value.isEmpty())
                f->SetString(value);
        }
        finish(band);
        band->Fields->SetChanged(false);
        ++counter;
    }
}

// ---------------------------------------------------------------------------------------------
// TKelDReportBandItem

TKelDReportBandItem::TKelDReportBandItem(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("BandItem"))
{
    TypeObject = kelReportBandType;
    ChildType = kelReportFieldListType;
}

void TKelDReportBandItem::New()
{
    TKelCdbItem::New();
    TKelItemObject *item = itemOf(Data);
    if (!item)
        return;
    setText(item, "name", item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Band Name-")));
    setText(item, "bndnam", QStringLiteral("BODY"));
    setText(item, "height", QString::number(settingInt("bandheight", 19)));
    setText(item, "afterband", QStringLiteral("0"));
    TKelListObject *list = item->ParentList();
    // A provisional place at the end of the list, for instance 4 when it holds three bands. The
    // numbering before the list's save replaces it if the actual place differs.
    setText(item, "posbnd", QString::number((list ? list->Count() : 0) + 1));
}

bool TKelDReportBandItem::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                      TKelMessageTime aTime)
{
    // The key is read at save time and not in New, so it carries the ID the report has by then. It
    // is set before the base class handles the save.
    if (aTime == atBefore && isMessage(aMessage, "Save"))
        setText(itemOf(Data), "replst", QString::number(identUp(Data, kelReportType)));
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

// Adds a heading band to the same list, with one caption cell for each cell of this band. The new
// band is marked Inserted, so a save stores it as a new row.
void TKelDReportBandItem::CreateHeader()
{
    TKelItemObject *band = itemOf(Data);
    TKelListObject *list = band ? band->ParentList() : nullptr;
    if (!list || list->IndexOf(band) < 0)
        return;
    TKelItemObject *header = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    header->TypeObject = band->TypeObject;
    header->BeginEdit();
    header->New();
    header->Inserted = true;
    setText(header, "name", QStringLiteral("H-") + text(band, "name"));
    // New has given the header default values; type, band name and height are then taken from the
    // source band so that the two match.
    for (const char *f : {"type", "bndnam", "height"})
        setText(header, f, text(band, f));
    header->ApplyEdit();
    TKelListObject *cells = band->GetChild();
    TKelListObject *headerCells = header->GetChild();
    for (int i = 0; cells && headerCells && i < cells->Count(); ++i) {
        TKelItemObject *cell = cells->GetItem(i);
        TKelItemObject *copy = headerCells->AdoptItem(std::make_unique<TKelTblItemObject>(headerCells));
        copy->TypeObject = cell->TypeObject;
        copy->BeginEdit();
        copy->New();
        copy->Inserted = true;
        setText(copy, "name", QStringLiteral("H-") + text(cell, "name"));
        // Without its brackets a value is plain text: a cell showing "[price]" gets a heading that
        // reads "price". Only the name, this text, the width and the font name come from the
        // source cell; size, colours and style keep the defaults from New.
        setText(copy, "repval", DelChars(DelChars(text(cell, "repval"), u'['), u']'));
        setText(copy, "width", text(cell, "width"));
        setText(copy, "fontname", text(cell, "fontname"));
        copy->ApplyEdit();
    }
}

// Finds out which fields an object type offers by creating one throwaway row of its child type and
// copying the row's fields. The answer is nil when the type has no child type or the row cannot be
// created, so callers must check it.
std::unique_ptr<TMavFields> TKelDReportBandItem::GetAllFields(quint16 aType)
{
    auto list = std::make_unique<TKelTblListObject>(nullptr);
    list->TypeObject = aType;
    const quint16 childType = list->GetCommon()->ChildType();
    if (childType == 0)
        return nullptr;
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list.get()));
    item->TypeObject = childType;
    // The row is thrown away: what its behaviour objects refuse (a connection without a dialect)
    // is nothing the user has to hear about.
    TERaiseObject onError;
    // The swap leaves the error handler empty while the row is being built and keeps the old one
    // in onError.
    if (kelError)
        std::swap(onError, kelError->OnError);
    // A destructor does the restoring so that it happens on every way out, including the return in
    // the catch block. It holds a reference to onError, which must therefore be declared before
    // it.
    struct Restore {
        TERaiseObject &saved;
        ~Restore()
        {
            if (kelError && saved)
                kelError->OnError = std::move(saved);
            ErrTry();
        }
    } restore{onError};
    try {
        item->BeginEdit();
        item->New();
        item->ApplyEdit();
    } catch (const std::exception &e) {
        // A row that needs its parent (a connection, a table) has no fields here.
        KelProperties().WriteToLog(QString::fromUtf8(e.what()));
        return nullptr;
    }
    // The fields are copied because the row, and its own field list, go away with the temporary
    // list when the function ends.
    auto fields = std::make_unique<TMavFields>();
    fields->CopyFields(item->Fields.get());
    return fields;
}

void TKelDReportBandItem::ToUp()
{
    exchange(Data, -1, "posbnd");
}

void TKelDReportBandItem::ToDown()
{
    exchange(Data, 1, "posbnd");
}

// ---------------------------------------------------------------------------------------------
// TKelDReportFieldList

TKelDReportFieldList::TKelDReportFieldList(TKelObject *aData)
    : TKelCdbList(aData, QStringLiteral("FieldList"))
{
    TypeObject = kelReportFieldListType;
    ChildType = kelReportFieldType;
    TblClass = std::type_index(typeid(TKelDReportField));
}

bool TKelDReportFieldList::SendMessage(const TKelSender &aSender, const QString &aMessage,
                                       TKelMessageTime aTime)
{
    // The cells are numbered before the base class handles the save, as is done for the bands, but
    // in the column "posfld".
    if (aTime == atBefore && isMessage(aMessage, "Save"))
        numberPositions(Data, "posfld");
    const bool result = TKelCdbList::SendMessage(aSender, aMessage, aTime);
    if (aTime == atBefore && isMessage(aMessage, "LoadSelect")) {
        if (auto *loader = dynamic_cast<TKelCdbList *>(aSender.Common())) {
            // Restricts the load to the cells of the band above this list. It is the same key that
            // TKelDReportField writes before a save, so both must look up the same object type.
            loader->GetLoadSelect()->Where->AddField(QStringLiteral("repbnd"), kft_integer,
                                                     QString::number(identUp(Data, kelReportBandType)));
            // Cells come back in their saved order from left to right in the list; "ident" decides
            // between cells that share a position.
            loader->GetLoadSelect()->Order->AddField(QStringLiteral("posfld"), kft_integer,
                                                     QStringLiteral("-1"));
            loader->GetLoadSelect()->Order->AddField(QStringLiteral("ident"), kft_integer,
                                                     QStringLiteral("-1"));
        }
        return result;
    }
    if ((aTime == atBefore && isMessage(aMessage, "Load")) || isMessage(aMessage, "Save"))
        return false;
    if (aTime == atBefore && isMessage(aMessage, "Paste") && KelPasteByName(Data, aSender))
        return false;
    return result;
}

// ---------------------------------------------------------------------------------------------
// TKelDReportField

TKelDReportField::TKelDReportField(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("ReportField"))
{
    TypeObject = kelReportFieldType;
}

void TKelDReportField::New()
{
    TKelCdbItem::New();
    TKelItemObject *item = itemOf(Data);
    if (!item)
        return;
    const QString name = item->GetUniqueValue(QStringLiteral("name"), QStringLiteral("Field Name-"));
    TKelListObject *list = item->ParentList();
    setText(item, "name", name);
    setText(item, "posfld", QString::number((list ? list->Count() : 0) + 1));
    // The default content is the cell's own name in brackets, so a cell named "price" starts as
    // "[price]". CreateHeader strips these brackets to get a caption.
    setText(item, "repval", u'[' + name + u']');
    // The font name has no fallback in code and is empty if the setting is missing, whereas the
    // size and the width fall back to 10 and 80.
    setText(item, "fontname", settingText("fontname"));
    setText(item, "fontsize", QString::number(settingInt("fontsize", 10)));
    setText(item, "fontcolor", QStringLiteral("0"));
    for (const char *f : {"textangle", "framecolor", "framewidth", "halign", "valign", "objecttype", "italic",
                          "underline", "bold"})
        setText(item, f, QStringLiteral("0"));
    setText(item, "color", QStringLiteral("16777215"));
    setText(item, "width", QString::number(settingInt("cellwidth", 80)));
    setText(item, "wordwrap", QStringLiteral("1"));
    setText(item, "autostretch", QStringLiteral("1"));
}

bool TKelDReportField::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // A cell stores the keys of both its report and its band. Both are read at save time, when the
    // objects above may have received their IDs, and before the base class handles the save.
    if (aTime == atBefore && isMessage(aMessage, "Save")) {
        setText(itemOf(Data), "replst", QString::number(identUp(Data, kelReportType)));
        setText(itemOf(Data), "repbnd", QString::number(identUp(Data, kelReportBandType)));
    }
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

void TKelDReportField::ToUp()
{
    exchange(Data, -1, "posfld");
}

void TKelDReportField::ToDown()
{
    exchange(Data, 1, "posfld");
}

// ---------------------------------------------------------------------------------------------
// TKelDReportItemDir

TKelDReportItemDir::TKelDReportItemDir(TKelObject *aData)
    : TKelCCOpenList(aData, QStringLiteral("ReportItemDir"))
{
    TypeObject = kelReportItemDirType;
    ChildType = kelReportListType;
}

void TKelDReportItemDir::New()
{
    TKelItemObject *item = itemOf(Data);
    if (!item)
        return;
    // The name is the one KelReportList passes to GetProject, so the two strings must be changed
    // together. Fields that already exist are only given the value.
    for (const auto &[name, value] : {std::pair{"name", "Reports"}, {"descpt", "User defined reports"}}) {
        TMavField *f = item->GetFBN(QLatin1String(name));
        if (!f)
            f = item->Fields->AddField(QLatin1String(name), kft_string);
        f->SetValue(QLatin1String(value));
    }
}

// ---------------------------------------------------------------------------------------------
// Registration and lookups

void KelRegisterReport(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMReportList>(aHandle, kelProfLibraryName);
    RegisterMethodClass<TKelMReport>(aHandle, kelProfLibraryName);
    RegisterMethodClass<TKelMReportBandList>(aHandle, kelProfLibraryName);
    RegisterMethodClass<TKelMReportBandItem>(aHandle, kelProfLibraryName);
    RegisterMethodClass<TKelMReportFieldList>(aHandle, kelProfLibraryName);
    RegisterMethodClass<TKelMReportField>(aHandle, kelProfLibraryName);
    // The methods are registered on each call, the tables just once: a definition for TKelDReport
    // means that all three are there. Without Properties there is nowhere to put them, and only
    // the methods are registered.
    if (!Properties || Properties->TblClass->FindByClass(typeid(TKelDReport)))
        return;
    // Column names are the contract with the rest of the code: setText skips unknown names
    // silently, and GetBands finds columns by the lower-case template keys. Renaming one means
    // changing those places too.
    TMavTableFields *r =
        Properties->TblClass->CreateTblDef<TKelDReport>(QStringLiteral("replst"))->TableFields();
    r->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
    r->AddField(QStringLiteral("name"), kft_string, 40, 0);
    r->AddField(QStringLiteral("template"), kft_memo, 0, 0);
    r->AddField(QStringLiteral("repscr"), kft_memo, 0, 0);
    r->AddField(QStringLiteral("printer"), kft_string, 40, 0);
    r->AddField(QStringLiteral("type"), kft_integer, 0, 0);
    r->AddField(QStringLiteral("descpt"), kft_memo, 0, 0);
    TMavTableFields *b =
        Properties->TblClass->CreateTblDef<TKelDReportBandItem>(QStringLiteral("repbnd"))->TableFields();
    b->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
    b->AddField(QStringLiteral("replst"), kft_integer, 0, 0);
    b->AddField(QStringLiteral("name"), kft_string, 40, 0);
    b->AddField(QStringLiteral("type"), kft_integer, 0, 0);
    b->AddField(QStringLiteral("bndnam"), kft_string, 40, 0);
    b->AddField(QStringLiteral("height"), kft_integer, 0, 0);
    b->AddField(QStringLiteral("afterband"), kft_integer, 0, 0);
    b->AddField(QStringLiteral("posbnd"), kft_integer, 0, 0);
    TMavTableFields *f =
        Properties->TblClass->CreateTblDef<TKelDReportField>(QStringLiteral("repfld"))->TableFields();
    f->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
    f->AddField(QStringLiteral("replst"), kft_integer, 0, 0);
    f->AddField(QStringLiteral("repbnd"), kft_integer, 0, 0);
    f->AddField(QStringLiteral("posfld"), kft_integer, 0, 0);
    f->AddField(QStringLiteral("name"), kft_string, 40, 0);
    f->AddField(QStringLiteral("repval"), kft_string, 60, 0);
    f->AddField(QStringLiteral("fontname"), kft_string, 40, 0);
    f->AddField(QStringLiteral("fontsize"), kft_integer, 0, 0);
    f->AddField(QStringLiteral("fontcolor"), kft_string, 20, 0);
    // Style flags and the other numeric cell properties share one type, so the flags are stored as
    // 0 or 1 and compared as the text "1" in GenerateText.
    for (const char *name : {"textangle", "framecolor", "framewidth", "color", "halign", "valign", "width",
                             "wordwrap", "objecttype", "autostretch", "italic", "underline", "bold"})
        f->AddField(QLatin1String(name), kft_integer, 0, 0);
}

// Nil before the library list exists, or when no project "Reports" is found; callers have to allow
// for both.
TKelListObject *KelReportList()
{
    return LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("Reports")) : nullptr;
}

TKelItemObject *KelFindReport(const QString &aName)
{
    TKelListObject *list = KelReportList();
    // Nil stands for a missing project as well as an unknown name. A caller that must tell them
    // apart has to ask KelReportList first.
    return list ? list->Find(QStringLiteral("name"), aName) : nullptr;
}
