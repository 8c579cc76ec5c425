// Text import wizard model.
#include "kelwizuimport.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "fieldtext.h"
#include "kelddata.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelwizuimportrows.h"
#include "rtlexceptions.h"
#include "rtlstream.h"
#include "utbfields.h"

namespace
{

// The page names double as lookup keys: CreatePages registers the pages under them, and PageValue
// and SetPageValue find a page by the same text, so both sides have to change together.
const QString kWelcome = QStringLiteral("Welcome");
const QString kSource = QStringLiteral("Source");
const QString kFormat = QStringLiteral("Format");
const QString kSeparators = QStringLiteral("Separators");
const QString kAssign = QStringLiteral("Assign");

// Null when the page is missing and also when its data is not an item: the Fixed and Assign pages
// carry lists, so a field lookup on them ends here.
TKelItemObject *itemData(TKelPageWizard *aPage)
{
    return aPage ? dynamic_cast<TKelItemObject *>(aPage->Data()) : nullptr;
}

// Defaults pair with fields by position. QList::value answers an empty string past the end, so the
// Source page can pass an empty list and still get both of its fields.
void addFields(TKelPageWizard *aPage, const QList<std::pair<QString, TMavFieldType>> &aFields,
               const QList<QString> &aDefaults)
{
    auto *item = new TKelItemObject(nullptr);
    for (int i = 0; i < aFields.size(); ++i)
        item->Fields->AddField(aFields[i].first, aFields[i].second, aDefaults.value(i));
    aPage->SetData(item);
}

QString importClosed()
{
    return KelTextOr(QStringLiteral("kelwizuimport.closed_while_importing"),
                     QStringLiteral("Canceled: the import or the list it fills was closed while a row ran."));
}

} // namespace

// One rule of the assignment. GenerateScript reads type 0 as "copy the column named in source" and
// type 1 as "write fixval"; primary "1" marks the target that serves as the key. The defaults give
// a plain copy that is not a key.
void TKelImportAssignItem::New()
{
    TKelItemObject::New();
    Fields->AddField(QStringLiteral("source"), kft_string);
    Fields->AddField(QStringLiteral("target"), kft_string);
    Fields->AddField(QStringLiteral("primary"), kft_integer, QStringLiteral("0"));
    Fields->AddField(QStringLiteral("type"), kft_integer, QStringLiteral("0"));
    Fields->AddField(QStringLiteral("fixval"), kft_string);
}

QString TKelImportAssignItem::GetCaption()
{
    TMavField *target = GetFBN(QStringLiteral("target"));
    return target ? target->GetString() : QString();
}

std::unique_ptr<TKelItemObject> TKelImportAssignList::NewItem()
{
    return std::make_unique<TKelImportAssignItem>(this);
}

// Writes a text as a Pascal string literal. Characters below 32 cannot stand inside the quotes, so
// the quoted run is closed and they follow as #code; a quote is doubled. For a'b, a tab and c the
// result is 'a''b'#9'c'. A line break in a fixed value thus stays on the one script line
// GenerateScript makes for it.
QString KelScriptString(const QString &aText)
{
    QString out;
    bool quoted = false;
    for (const QChar c : aText) {
        if (c.unicode() < 32) {
            if (quoted)
                out += QLatin1Char('\'');
            quoted = false;
            out += QLatin1Char('#') + QString::number(c.unicode());
            continue;
        }
        if (!quoted)
            out += QLatin1Char('\'');
        quoted = true;
        out += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
    }
    // Only a run still open needs its closing quote: a text that ends in a control character
    // closed it before the #code.
    if (quoted)
        out += QLatin1Char('\'');
    return out.isEmpty() ? QStringLiteral("''") : out;
}

TKelImportWizard::TKelImportWizard(TKelListObject *aParent)
    : TKelSimpleWizard(aParent), Columns(std::make_unique<TMavFields>()),
      Script(std::make_unique<TKelSourceScriptMaker>(nullptr))
{
    Script->New();
    // The script editor's edits reach the page, which a saved wizard file keeps.
    Script->OnChangeSource = [this](void *) {
        SetPageValue(kSource, QStringLiteral("script"), Script->Source ? Script->Source->Text() : QString());
    };
    GoToBegin();
}

TKelImportWizard::~TKelImportWizard() = default;

void TKelImportWizard::CreatePages()
{
    using F = QList<std::pair<QString, TMavFieldType>>;
    addFields(
        AddBlankPage(
            kWelcome, KelTextOr(QStringLiteral("kelwizuimport.welcome"), QStringLiteral("Vítejte")),
            KelTextOr(
                QStringLiteral("kelwizuimport.welcome_text"),
                QStringLiteral(
                    "Tento průvodce Vám pomůže načíst data uložená do textového souboru nebo ze schránky"))),
        F{{QStringLiteral("grid"), kft_integer}}, {QStringLiteral("0")});
    addFields(AddBlankPage(
                  kSource, KelTextOr(QStringLiteral("kelwizuimport.source"), QStringLiteral("Zdroj dat")),
                  KelTextOr(QStringLiteral("kelwizuimport.source_text"),
                            QStringLiteral("Vyberte textový soubor s daty nebo vložte data ze schránky."))),
              F{{QStringLiteral("text"), kft_memo}, {QStringLiteral("script"), kft_memo}}, {});
    // These defaults mean: datatype 0, the only one ReadRow reads; firsthead 0, the first row
    // holds the column names; from 1 and to 0, import from the first data row to the last.
    addFields(AddBlankPage(kFormat,
                           KelTextOr(QStringLiteral("kelwizuimport.format"), QStringLiteral("Typ formátu")),
                           KelTextOr(QStringLiteral("kelwizuimport.format_text"),
                                     QStringLiteral("Zvolte, jakým způsobem jsou data orientovaná."))),
              F{{QStringLiteral("datatype"), kft_integer},
                {QStringLiteral("firsthead"), kft_integer},
                {QStringLiteral("from"), kft_integer},
                {QStringLiteral("to"), kft_integer}},
              {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")});
    // Only separator and textkval reach the row reader, through reading(); radioseparator is not
    // consulted there, so a change of the choice has to be written to separator as well.
    addFields(
        AddBlankPage(kSeparators,
                     KelTextOr(QStringLiteral("kelwizuimport.separators"), QStringLiteral("Oddělovače")),
                     KelTextOr(QStringLiteral("kelwizuimport.separators_text"),
                               QStringLiteral("Zadejte jakým způsobem jsou data oddělena."))),
        F{{QStringLiteral("radioseparator"), kft_integer},
          {QStringLiteral("separator"), kft_string},
          {QStringLiteral("textkval"), kft_string}},
        {QStringLiteral("0"), QStringLiteral("\t"), QStringLiteral("\"")});
    AddBlankPage(QStringLiteral("Fixed"),
                 KelTextOr(QStringLiteral("kelwizuimport.fixed"), QStringLiteral("Rozdělení")),
                 KelTextOr(QStringLiteral("kelwizuimport.fixed_text"),
                           QStringLiteral("Označte kliknutím na pravítko rozdělovací zarážky.")))
        ->SetData(new TKelListObject(nullptr));
    AddBlankPage(
        kAssign, KelTextOr(QStringLiteral("kelwizuimport.assign"), QStringLiteral("Převod")),
        KelTextOr(QStringLiteral("kelwizuimport.assign_text"), QStringLiteral("Vytvořte pravidla převodu.")))
        ->SetData(new TKelImportAssignList(nullptr));
    AddBlankPage(QStringLiteral("Finish"),
                 KelTextOr(QStringLiteral("kelwizuimport.finish"), QStringLiteral("Dokončení")),
                 KelTextOr(QStringLiteral("kelwizuimport.finish_text"),
                           QStringLiteral("Kliknutím na tlačítko dokončit, provedete požadovaný import.")));
}

// Null when the wizard has no owner or the owner is not a list. CreateAssign then maps the columns
// to themselves, and run can import only into its own grid list.
TKelListObject *TKelImportWizard::ParentList() const
{
    return dynamic_cast<TKelListObject *>(Owner);
}

TMavField *TKelImportWizard::PageField(const QString &aPage, const QString &aField) const
{
    TKelItemObject *item = itemData(GetPageName(aPage));
    return item ? item->GetFBN(aField) : nullptr;
}

QString TKelImportWizard::PageValue(const QString &aPage, const QString &aField) const
{
    TMavField *f = PageField(aPage, aField);
    return f ? f->GetString() : QString();
}

// Text that is missing, empty or not a number counts as 0, which is a meaningful setting here:
// firsthead 0 is a header row, to 0 is no upper limit.
int TKelImportWizard::PageInt(const QString &aPage, const QString &aField) const
{
    return PageValue(aPage, aField).trimmed().toInt();
}

void TKelImportWizard::SetPageValue(const QString &aPage, const QString &aField, const QString &aValue)
{
    TMavField *f = PageField(aPage, aField);
    if (!f)
        return;
    // The data and its separators stay as given: a blank may be the separator, a tab may begin
    // the data. The script is kept as a form field keeps its text.
    if (aField == QLatin1String("script"))
        f->SetString(aValue);
    else
        SetFieldText(f, aValue);
}

TKelListObject *TKelImportWizard::AssignList() const
{
    TKelPageWizard *page = GetPageName(kAssign);
    return page ? dynamic_cast<TKelListObject *>(page->Data()) : nullptr;
}

// Position counts characters from 1. Columns are left as they are, which run relies on when it
// reads the first row just to name the columns and then rewinds to read that row again as data.
void TKelImportWizard::GoToBegin()
{
    Position = 1;
    Eof = false;
    RowsRead = 0;
}

// Gathers the settings a row needs from the pages. An empty separator falls back to a tab; an
// empty qualifier is passed on as it is.
TKelImportWizard::Reading TKelImportWizard::reading() const
{
    Reading r;
    r.datatype = PageInt(kFormat, QStringLiteral("datatype"));
    r.text = PageValue(kSource, QStringLiteral("text"));
    r.separators = PageValue(kSeparators, QStringLiteral("separator"));
    if (r.separators.isEmpty())
        r.separators = QStringLiteral("\t");
    r.qualifier = PageValue(kSeparators, QStringLiteral("textkval"));
    r.firstHead = PageInt(kFormat, QStringLiteral("firsthead"));
    return r;
}

// Reads the next row into Columns. False means "no row from this call", not necessarily the end of
// the text, so a caller that wants all rows loops on Eof rather than on the answer. The argument
// is ignored.
bool TKelImportWizard::ReadRow(bool)
{
    if (Eof)
        return false;
    // During a run the settings come from the copy in m_reading; outside it they are collected
    // from the pages anew on each call. Taking the copy by reference avoids fetching the whole
    // text for every row.
    Reading pages = m_reading ? Reading() : reading();
    Reading &how = m_reading ? *m_reading : pages;
    if (how.datatype != 0) {
        Eof = true; // fixed columns are not read
        return false;
    }
    // With a header (firsthead 0) the first call numbers its row 0 and the next one 1, because the
    // header raises RowsRead too. Without a header the first row is already 1.
    const int firstHead = how.firstHead;
    // Data rows are counted from 1, the header row not counted.
    const int rowNumber = RowsRead + (firstHead == 0 ? 0 : 1);
    // A row may have fewer cells than there are columns. Clearing first leaves the missing cells
    // empty instead of holding the previous row's values.
    for (TMavField *f : *Columns)
        f->SetString(QString());
    // The row reader works with an offset from 0 and moves it past the row; Position is the same
    // place counted from 1, so it is converted on the way in and out.
    qsizetype position = Position - 1;
    QStringList &cells = how.cells;
    bool read = false;
    try {
        read = KelReadImportRow(how.text, position, {how.separators, how.qualifier}, rowNumber, cells);
    } catch (const Exception &e) {
        Position = int(position + 1);
        Eof = true; // a text that cannot be read is not read on
        throw Exception(SourceName.isEmpty() ? e.Message() : SourceName + QStringLiteral(": ") + e.Message());
    }
    Position = int(position + 1);
    // Eof is set together with the last row, which is still returned as read: the caller has to
    // process it before it tests Eof again. For an empty text the first call already sets it.
    Eof = position >= how.text.size();
    if (!read)
        return false;
    // The first row read while there are no columns defines them. With firsthead 0 its cells are
    // the names; with firsthead 1 three cells give col1, col2 and col3, and the row is also kept
    // as data below. Names that differ only in case count as the same, so "Name" and "name" are
    // refused.
    if (Columns->Count() == 0) {
        QSet<QString> names;
        for (int column = 0; column < cells.size(); ++column) {
            const QString name =
                firstHead == 0 ? cells.at(column) : QStringLiteral("col%1").arg(firstHead + column);
            if (names.contains(name.toLower()))
                throw Exception(QStringLiteral("The header names the column \"%1\" twice").arg(name));
            names.insert(name.toLower());
            Columns->AddField(name, kft_string);
        }
    }
    if (cells.size() > Columns->Count())
        throw Exception(QStringLiteral("Row %1 has more cells than the header (%2)")
                            .arg(rowNumber)
                            .arg(Columns->Count()));
    for (int column = 0; column < cells.size(); ++column)
        SetFieldText(Columns->GetField(column), cells.at(column));
    ++RowsRead;
    return true;
}

// Asking for the count may read the first row, since that is what creates the columns. Position
// has then moved on, so a second call does not read another row; whoever wants the data from its
// start calls GoToBegin first.
int TKelImportWizard::Cols()
{
    if (Position == 1)
        ReadRow(true);
    return Columns->Count();
}

// Discards the present rules and proposes new ones. For a grid, or without a parent list, each
// column goes to a field of its own name; otherwise each field of the parent's child type gets a
// rule, with a source where one can be found.
void TKelImportWizard::CreateAssign()
{
    TKelListObject *assign = AssignList();
    TKelListObject *parent = ParentList();
    if (!assign)
        return;
    assign->Clear();
    // New has to come before the values, because it is what creates the fields that GetFBN looks
    // up.
    auto addRow = [assign](const QString &aSource, const QString &aTarget) {
        TKelItemObject *row = assign->GetChild();
        row->BeginEdit();
        row->New();
        row->GetFBN(QStringLiteral("source"))->SetString(aSource);
        row->GetFBN(QStringLiteral("target"))->SetString(aTarget);
        row->ApplyEdit();
    };
    if (PageInt(kWelcome, QStringLiteral("grid")) != 0 || !parent) {
        for (TMavField *f : *Columns)
            addRow(f->Name(), f->Name());
        return;
    }
    const int firstHead = PageInt(kFormat, QStringLiteral("firsthead"));
    // A temporary child of the list, made only to learn which fields a row of it has. It is
    // discarded at the end so that it does not stay behind in the user's list.
    TKelItemObject *sample = parent->GetChild();
    sample->TypeObject = parent->GetCommon()->ChildType();
    sample->New();
    for (int i = 0; i < sample->Fields->Count(); ++i) {
        const QString target = sample->Fields->GetField(i)->Name();
        QString source;
        // With a header the fields are matched by name, first through IndexOfName and then
        // ignoring case, so a column "PRICE" still serves a field "Price". Without one they pair
        // by order: the third field gets col3. A field left over keeps an empty source, for which
        // GenerateScript writes no assignment.
        if (firstHead == 0) {
            const int at = Columns->IndexOfName(target);
            if (at >= 0)
                source = Columns->GetField(at)->Name();
            else
                for (TMavField *f : *Columns)
                    if (f->Name().compare(target, Qt::CaseInsensitive) == 0) {
                        source = f->Name();
                        break;
                    }
        } else if (i + 1 <= Columns->Count()) {
            source = QStringLiteral("col%1").arg(i + 1);
        }
        addRow(source, target);
    }
    parent->Discard(sample);
}

// The target of the first rule marked "1". An empty answer, whether no rule is marked or the
// marked one has no target, makes GenerateScript write a script that adds every row without a
// search.
QString TKelImportWizard::GetPrimary()
{
    TKelListObject *assign = AssignList();
    for (int i = 0; assign && i < assign->Count(); ++i) {
        TKelItemObject *row = assign->GetItem(i);
        if (row->GetFBN(QStringLiteral("primary"))
                ->GetString()
                .trimmed()
                .compare(QStringLiteral("1"), Qt::CaseInsensitive) == 0)
            return row->GetFBN(QStringLiteral("target"))->GetString();
    }
    return QString();
}

// Builds the Pascal script that run executes once per row. AssignFields holds one assignment per
// rule, and the main block applies it to Target. With a primary field the block first searches the
// destination list for the key and edits the object found, filling Target only when there is none.
void TKelImportWizard::GenerateScript(TStringList *aLines)
{
    aLines->Clear();
    aLines->Add(QStringLiteral("Procedure AssignFields(aSource, aTarget : TKelItemObject);"));
    aLines->Add(QStringLiteral("Begin"));
    TKelListObject *assign = AssignList();
    QString keySource;
    const QString primary = GetPrimary();
    bool keyFound = false;
    for (int i = 0; assign && i < assign->Count(); ++i) {
        TKelItemObject *row = assign->GetItem(i);
        const QString source = row->GetFBN(QStringLiteral("source"))->GetString();
        const QString target = row->GetFBN(QStringLiteral("target"))->GetString();
        const int type = row->GetFBN(QStringLiteral("type"))->GetString().trimmed().toInt();
        if (!keyFound && !primary.isEmpty() && target == primary &&
            row->GetFBN(QStringLiteral("primary"))->GetString().trimmed() == QStringLiteral("1")) {
            keySource = source;
            keyFound = true;
        }
        // A copy rule without a source writes nothing, so the field keeps the default its New gave
        // it, while a fixed value is written even when empty. Source col2 and target Name give:
        // aTarget.FBN['Name'].AsString := aSource.FBN['col2'].AsString;
        if (type == 0 && !source.isEmpty())
            aLines->Add(QStringLiteral("  aTarget.FBN[%1].AsString := aSource.FBN[%2].AsString;")
                            .arg(KelScriptString(target), KelScriptString(source)));
        else if (type == 1)
            aLines->Add(QStringLiteral("  aTarget.FBN[%1].AsString := %2;")
                            .arg(KelScriptString(target),
                                 KelScriptString(row->GetFBN(QStringLiteral("fixval"))->GetString())));
    }
    aLines->Add(QStringLiteral("end;"));
    aLines->Add(QString());
    if (!primary.isEmpty()) {
        aLines->Add(QStringLiteral("var"));
        aLines->Add(QStringLiteral("  obj : TKelItemObject;"));
        aLines->Add(QStringLiteral("  "));
    }
    aLines->Add(QStringLiteral("Begin"));
    if (!primary.isEmpty()) {
        // Data is the destination list that run hands to the processor. When a row is found here
        // Target stays unused, and run offers it to the next row.
        aLines->Add(QStringLiteral("  obj := TKelListObject(Data).Find(%1, Source.FBN[%2].AsString);")
                        .arg(KelScriptString(primary), KelScriptString(keySource)));
        for (const char *line :
             {"  if Assigned(obj) then begin", "    obj.BeginEdit;", "    AssignFields(Source, obj);",
              "    obj.ApplyEdit;", "  end else begin", "    Target.BeginEdit;",
              "    AssignFields(Source, Target);", "    Target.ApplyEdit;", "  end;"})
            aLines->Add(QString::fromLatin1(line));
    } else {
        aLines->Add(QStringLiteral("  Target.BeginEdit;"));
        aLines->Add(QStringLiteral("  AssignFields(Source, Target);"));
        aLines->Add(QStringLiteral("  Target.ApplyEdit;"));
    }
    aLines->Add(QStringLiteral("End."));
}

// The script being replaced goes to the log first, since it may hold the user's own edits and is
// overwritten in both places, the page and the script maker. Clearing Compiled makes the next run
// compile the new text.
void TKelImportWizard::AssignGeneratedScript()
{
    TStringList lines;
    GenerateScript(&lines);
    GetProperties()->WriteToLog(PageValue(kSource, QStringLiteral("script")).trimmed());
    const QString text = lines.Text();
    SetPageValue(kSource, QStringLiteral("script"), text);
    Script->Source->SetText(text);
    Script->GetProcesor()->Compiled = false;
}

// Brings the script kept on the page, for example from a loaded wizard file, to the script maker.
// An empty page script or one equal to the current source changes nothing.
void TKelImportWizard::UsePageScript()
{
    const QString text = PageValue(kSource, QStringLiteral("script"));
    if (text.trimmed().isEmpty() || (Script->Source && Script->Source->Text() == text))
        return;
    if (!Script->Source)
        Script->Source = std::make_unique<TStringList>();
    Script->Source->SetText(text);
    Script->GetProcesor()->Compiled = false;
}

void TKelImportWizard::CheckSourceText(const QString &aSource, const QString &aText)
{
    const qsizetype longest = KelLongestLine(aText);
    if (longest > kelImportMaxRowLength)
        throw EInOutError(QStringLiteral("%1: a line of %2 characters is longer than a row may be (%3)")
                              .arg(aSource)
                              .arg(longest)
                              .arg(kelImportMaxRowLength));
}

// The check can run only after the base class has filled the pages. If it fails, just the text is
// emptied and the exception goes on to the caller; the other pages keep what was loaded.
void TKelImportWizard::LoadWizard(const QString &aFileName)
{
    TKelSimpleWizard::LoadWizard(aFileName);
    SourceName = aFileName;
    try {
        CheckSourceText(aFileName, PageValue(kSource, QStringLiteral("text")));
    } catch (const Exception &) {
        SetPageValue(kSource, QStringLiteral("text"), QString()); // not shown, not read
        throw;
    }
}

// ReadRow compares names only when it creates the columns itself; this covers columns that were
// already there when the run began. The script addresses cells by name, so two equal names would
// be ambiguous.
void TKelImportWizard::checkHeader()
{
    QSet<QString> names;
    for (TMavField *f : *Columns) {
        if (names.contains(f->Name().toLower()))
            throw Exception(QStringLiteral("The header names the column \"%1\" twice").arg(f->Name()));
        names.insert(f->Name().toLower());
    }
}

// Performs one import. A row that fails is logged and counted in aFailed and the run goes on;
// anything that ends the run is thrown, and Execute turns it into the reported error.
void TKelImportWizard::run(int &aFailed)
{
    // the pages stay as they are while the run reads the text
    m_reading = std::make_unique<Reading>(reading());
    // A row's script may wait on a server, and an event meanwhile may free this wizard or the
    // list the rows go to: the run ends then, touching neither.
    const TWatchedPtr<TKelObject> alive(this);
    // Drops the settings copy on every way out, exceptions included, so that later reads see the
    // pages again. The reference points into the wizard, hence the test that it still exists.
    struct Read {
        std::unique_ptr<Reading> &r;
        const TWatchedPtr<TKelObject> &alive;
        ~Read()
        {
            if (alive)
                r.reset();
        }
    } read{m_reading, alive};
    GoToBegin();
    if (PageInt(kFormat, QStringLiteral("datatype")) != 0)
        throw Exception(QStringLiteral("Fixed columns are not read: nothing was imported"));
    const int firstHead = PageInt(kFormat, QStringLiteral("firsthead"));
    if (firstHead == 0)
        ReadRow(true); // the header row
    TKelListObject *parent = ParentList();
    TKelListObject *dest = parent;
    DataList = nullptr;
    if (PageInt(kWelcome, QStringLiteral("grid")) != 0) {
        // Without a header the column names arise from reading the first data row, and the grid's
        // header and the assignment need them before the loop starts. The rewind then lets that
        // row be imported too.
        if (firstHead != 0 && Columns->Count() == 0) {
            ReadRow(true); // the columns, then that row again as data
            GoToBegin();
        }
        m_gridList = std::make_unique<TKelListObject>(parent);
        m_gridList->TypeObject = kelImportDataListType;
        dest = m_gridList.get();
        if (auto *data = dynamic_cast<TKelDDataList *>(dest->GetCBN(QStringLiteral("DataList"))))
            data->SetHeader(Columns.get());
        CreateAssign();
        AssignGeneratedScript();
    } else {
        UsePageScript(); // a loaded or edited script, not one made anew
    }
    if (!dest)
        throw Exception(QStringLiteral("No list to import into"));
    DataList = dest;
    checkHeader();

    TKelProcesor *procesor = Script->GetProcesor();
    // The handlers have to be in place before Compile: hndlCompile declares source and target,
    // without which the script's use of them would not compile.
    procesor->OnCompile = [this](kelscript::ScriptEngine *aCompiler) { hndlCompile(aCompiler); };
    procesor->OnExecute = [this](kelscript::ScriptEngine *aEngine) { hndlExecute(aEngine); };
    procesor->Data = dest;
    procesor->Compiled = false;
    if (!procesor->Compile()) {
        QString message;
        for (const TKelCompMessage &m : procesor->Messages)
            if (m.Kind == kelscript::MessageKind::Error)
                message += m.ToString() + QLatin1Char('\n');
        throw Exception(QStringLiteral("The import script does not compile:\n%1").arg(message.trimmed()));
    }

    // Both bounds count data rows from 1 and are inclusive: from 2 and to 4 import rows 2, 3 and
    // 4, and the loop stops on reading row 5. A from below 1 is raised to 1.
    const int from = std::max(1, PageInt(kFormat, QStringLiteral("from")));
    const int to = PageInt(kFormat, QStringLiteral("to"));
    const quint16 childType = dest->GetCommon()->ChildType();
    TKelProgressItem *progress = nullptr;
    if (GetProperties()->Progress) {
        progress = GetProperties()->Progress->CreateProgress();
        progress->Caption =
            KelTextOr(QStringLiteral("kelwizuimport.importing"), QStringLiteral("Probíhá import..."));
    }
    // Removes the progress item however the run ends, so an exception leaves no bar behind.
    struct Done {
        TKelProgressItem *p;
        ~Done()
        {
            if (p && GetProperties()->Progress)
                GetProperties()->Progress->DeleteProgress(p);
        }
    } done{progress};
    // A new row the script did not add serves the next row, so that rows not added (all of them,
    // when every row updates one) do not pile up in the list until its ClearDeleted.
    TKelItemObject *unused = nullptr;
    const TWatchedPtr<TKelObject> destAlive(dest);
    // The rows in an edit before the import: a stopped script's own edits are put back, not these.
    QSet<const TKelItemObject *> editedBefore;
    for (int i = 0; i < dest->Count(); ++i)
        if (dest->GetItem(i)->RevertFields)
            editedBefore.insert(dest->GetItem(i));
    int dataRow = 0;
    while (!Eof) {
        if (!ReadRow())
            continue;
        ++dataRow;
        if (dataRow < from)
            continue;
        if (to > 0 && dataRow > to)
            break;
        // Each row gets its own source object with copies of the values, because the next ReadRow
        // overwrites Columns.
        auto source = std::make_unique<TKelItemObject>(dest);
        source->Fields->Reserve(Columns->Count());
        for (TMavField *f : *Columns) {
            // a text field of the column's name, as AddField makes it, sharing the column's name
            std::unique_ptr<TMavField> value = CreateMavField(*f);
            value->SetValue(f->GetString());
            source->Fields->Add(std::move(value));
        }
        Source = source.get();
        Target = unused ? unused : dest->GetChild();
        unused = nullptr;
        if (childType)
            Target->TypeObject = childType;
        // new, as the list's own "New" makes it: a save inserts it
        Target->Inserted = true;
        Target->New();
        // Opens the error scope that ErrExcept closes after the script. Its answer reveals a row
        // the list refused even though the script itself ended without an error.
        KelError().ErrTry();
        const bool ok = Script->RunCompiled();
        // This test comes first after the script, before any member or the list is used again.
        if (!alive || !destAlive)
            throw Exception(importClosed());
        if (procesor->CE->GetStopped()) {
            // Esc: the rows the script was editing are put back (the new one discarded), and no
            // later row is read; the rows before it stay in the list as they are, not applied.
            KelError().ErrExcept();
            // RevertFields is set on an item that is in an edit. Those already so before the
            // import belong to the user and are skipped; the others were opened by the script.
            for (int i = 0; i < dest->Count(); ++i)
                if (TKelItemObject *item = dest->GetItem(i);
                    item->RevertFields && !editedBefore.contains(item))
                    item->RevertEdit();
            if (dest->Holds(Target)) {
                if (Target->RevertFields)
                    Target->RevertEdit();
                dest->Discard(Target);
            }
            Target = nullptr;
            Source = nullptr;
            throw Exception(QStringLiteral("The import was stopped (Esc) at row %1: the rows before it "
                                           "stay in the list, not applied")
                                .arg(dataRow));
        }
        // a row the list refused (ApplyEdit answered False): the list reported why
        const bool refused = KelError().ErrExcept();
        // A script error and a refusal are told apart for the log, but each row counts as failed
        // only once. Values are checked for conversion only on a new row that the list has taken.
        if (!ok) {
            ++aFailed;
            GetProperties()->WriteToLog(QStringLiteral("Import: row %1: %2 (row %3, column %4)")
                                            .arg(dataRow)
                                            .arg(procesor->ExErrorToString)
                                            .arg(procesor->ExErrorRow)
                                            .arg(procesor->ExErrorCol));
        } else if (refused) {
            ++aFailed;
            GetProperties()->WriteToLog(
                QStringLiteral("Import: row %1: the list refused the row").arg(dataRow));
        } else if (!dest->Holds(Target)) {
            noteUnconverted(Target, dataRow);
        }
        // Holds means that the new row has not been added. After a failure in mid-edit it is
        // reverted; otherwise, as when the script updated an existing row, it is kept for reuse,
        // and New resets it for the next row.
        if (dest->Holds(Target)) {
            if ((!ok || refused) && Target->RevertFields)
                Target->RevertEdit(); // left half edited: its list discards it
            else
                unused = Target; // not added: the next row takes it
        }
        Target = nullptr;
        Source = nullptr;
        // The total number of rows is not known beforehand, so Count is kept one ahead of the
        // value: 1 of 2, then 2 of 3. The bar moves without appearing finished.
        if (progress) {
            const qint64 n = progress->Value + 1;
            progress->Count = n + 1;
            progress->StepTo(n);
        }
    }
    if (progress)
        progress->StepTo(progress->Value, true);
    if (unused)
        dest->Discard(unused);
    // The grid list belongs to this wizard and DataList goes on pointing to it after the run. The
    // parent's list is not the wizard's own, so that pointer is cleared.
    if (m_gridList) {
        if (auto *data = dynamic_cast<TKelDDataList *>(dest->GetCBN(QStringLiteral("DataList")))) {
            data->Stop();
            data->SetStatus(0, true);
        }
    } else {
        DataList = nullptr;
    }
}

// Reports the fields of an added row whose text does not convert; the row itself stays in the
// list. A float field filled from column Price with abc in data row 3 gives: row 3, column
// "Price": "abc" is not a number.
void TKelImportWizard::noteUnconverted(TKelItemObject *aRow, int aDataRow)
{
    // The source column a field takes its value from, by the assignment; read at the first
    // value not taken (most rows have none).
    QHash<QString, QString> sourceOf;
    bool sourcesRead = false;
    for (TMavField *f : *aRow->Fields) {
        if (f->IsValid())
            continue;
        // The rules are gathered once per call, on the first bad value. When two rules fill the
        // same target the later one replaces the earlier, just as the later assignment wins in the
        // generated script.
        if (TKelListObject *assign = sourcesRead ? nullptr : AssignList())
            for (int i = 0; i < assign->Count(); ++i) {
                TKelItemObject *rule = assign->GetItem(i);
                if (rule->GetFBN(QStringLiteral("type"))->GetString().trimmed().toInt() == 0)
                    sourceOf.insert(rule->GetFBN(QStringLiteral("target"))->GetString().toLower(),
                                    rule->GetFBN(QStringLiteral("source"))->GetString());
            }
        sourcesRead = true;
        QString kind;
        switch (f->FieldType()) {
        case kft_integer:
        case kft_smallint:
        case kft_autoinc:
            kind = QStringLiteral("a whole number");
            break;
        case kft_float:
            kind = QStringLiteral("a number");
            break;
        case kft_date:
            kind = QStringLiteral("a date");
            break;
        case kft_datetime:
            kind = QStringLiteral("a date and time");
            break;
        default:
            kind = QStringLiteral("a value of its field");
            break;
        }
        // Falls back to the field's own name when no copy rule fills it, as with a fixed value.
        const QString column = sourceOf.value(f->Name().toLower(), f->Name());
        // The last three texts go in with a single arg call, so a cell that itself contains
        // something like %5 is inserted as it stands and not taken for a place marker.
        const QString text = QStringLiteral("%1row %2, column \"%3\": \"%4\" is not %5")
                                 .arg(SourceName.isEmpty() ? QString() : SourceName + QStringLiteral(", "))
                                 .arg(aDataRow)
                                 .arg(column, f->GetValue(), kind);
        m_unconverted << text;
        GetProperties()->WriteToLog(QStringLiteral("Import: ") + text);
    }
}

// Starts from a clean state, runs the import and gathers everything that went wrong into one
// message, raised once at the end. Exceptions do not leave run unreported, and rows imported
// before a failure are not taken back here.
void TKelImportWizard::Execute()
{
    m_gridList.reset();
    m_unconverted.clear();
    int failed = 0;
    QString error;
    const TWatchedPtr<TKelObject> alive(this);
    try {
        run(failed);
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (alive) {
        Source = nullptr;
        Target = nullptr;
    }
    // An error that ended the run takes precedence over the count of failed rows, which is
    // mentioned only when the run got to its end.
    if (error.isEmpty() && failed > 0)
        error = QStringLiteral("%1 rows were not imported (see the log)").arg(failed);
    if (!m_unconverted.isEmpty()) {
        // The first places are named here; every one is in the log.
        constexpr int named = 5;
        // Added to an earlier error rather than replacing it. With 7 such values the first 5 are
        // listed and the text closes with "... and 2 more (see the log)".
        QString text = QStringLiteral("%1 imported values do not convert to their fields:\n%2")
                           .arg(m_unconverted.size())
                           .arg(m_unconverted.mid(0, named).join(u'\n'));
        if (m_unconverted.size() > named)
            text += QStringLiteral("\n... and %1 more (see the log)").arg(m_unconverted.size() - named);
        error = error.isEmpty() ? text : error + u'\n' + text;
    }
    if (!error.isEmpty())
        KelError().ErrRaise(0, QStringLiteral("kelProf.so"), QStringLiteral("import_error"), error,
                            kelRaiseError);
}

// Declares the two names for the compiler, with their type only. The objects behind them are
// supplied by hndlExecute, so the names in both methods have to agree.
void TKelImportWizard::hndlCompile(kelscript::ScriptEngine *aCompiler)
{
    aCompiler->AddRegisteredVariable(QStringLiteral("source"), QStringLiteral("TKelItemObject"));
    aCompiler->AddRegisteredVariable(QStringLiteral("target"), QStringLiteral("TKelItemObject"));
}

void TKelImportWizard::hndlExecute(kelscript::ScriptEngine *aEngine)
{
    // The values New gave Target stay: fields the text does not fill keep their defaults.
    aEngine->SetVarToInstance(QStringLiteral("source"), Source);
    aEngine->SetVarToInstance(QStringLiteral("target"), Target);
}
