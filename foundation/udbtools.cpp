// Data-access model base, the model registry and OpenDbModel.
#include "udbtools.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <charconv>

#include "fieldtext.h"
#include "olog.h"
#include "rtlformat.h"
#include "rtlwait.h"
#include "sqlaffected.h"
#include "sqldataset.h"
#include "udbaffected.h"

// Reads query results into field records, runs SQL scripts statement by statement, and keeps the
// list of named models from which OpenDbModel creates and opens one. FetchRows takes a result
// either in one loop or in paced steps through a TKelThread, whose callbacks lead to thrNext and
// thrLastRow. Each row is packed by packRow or, when that declines, copied and filled by
// FillField, then shown to the hooks and added to the selector's rows. DataSet, the fill map and
// the row shape belong to one result and are dropped together. Hooks may free the model or start
// another select, so m_life and Selector are checked after them.
QString GNetFileDir;
int AliasID = 0;

// Counts before it returns, so the first number handed out is 1.
int GetAliasID()
{
    return ++AliasID;
}

// Gives "ID=5;NAME=x;" for two fields, and an empty text for a missing list.
QString FieldsText(TMavFields *aFields)
{
    QString text;
    if (!aFields)
        return text;
    for (TMavField *f : *aFields)
        text += Format(QStringLiteral("%s=%s;"), {f->Name(), f->GetValue()});
    return text;
}

// Rewrites the caller's list in two passes: first every entry is cut into real lines and cleared
// of control characters, then "//" comments are removed. The order matters, since a comment ends
// with its line: stripping first would cut everything after "//" in an entry that holds several
// lines.
void NormaliseSqlLines(TStringList *aLines)
{
    QStringList out;
    for (int i = 0; i < aLines->Count(); ++i) {
        QString line;
        const QString text = (*aLines)[i];
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text[k];
            // CR, LF and CR LF all end a line (texts from Linux files and editors hold LF).
            if (c == u'\r' || c == u'\n') {
                // Skips the LF of a CR LF pair, which would otherwise produce an extra empty line.
                if (c == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n')
                    ++k;
                out << line;
                line.clear();
            } else if (c == u'\t') {
                line += u' '; // a tab separates words as a blank does
            } else if (c >= u' ') {
                line += c;
            }
        }
        // The rest after the last break is added even when empty, so "a" followed by LF gives "a"
        // and an empty line; ExecSQL skips empty lines.
        out << line;
    }
    // The quote state lives across lines, so "//" inside a literal that spans lines is kept. A
    // doubled quote inside a literal toggles twice and leaves the state as it was.
    bool inSingle = false, inDouble = false;
    for (QString &line : out) {
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == u'"' && !inSingle)
                inDouble = !inDouble;
            else if (c == u'/' && !inSingle && !inDouble && i + 1 < line.size() && line[i + 1] == u'/') {
                line.truncate(i);
                // Leaving the line here keeps quotes inside the comment from counting: the
                // apostrophe in "// don't" opens no literal.
                break;
            }
        }
    }
    aLines->fromQStringList(out);
}

// ---- TTbStoreProc

TTbStoreProc::TTbStoreProc(TMavDBModel *aModel) : Model(aModel), Params(std::make_unique<TMavFields>()) {}

TTbStoreProc::~TTbStoreProc() = default;

// The base has nothing to run a procedure with, so the call ends with an error instead of passing
// silently.
void TTbStoreProc::ExecProc(const QString &aProcName)
{
    Abort(Format(QStringLiteral("Stored procedure %s cannot run: the model has no procedures"), {aProcName}));
}

// ---- TMavDBModel

TMavDBModel::TMavDBModel(void *aOwner) : Tables(std::make_unique<TStringList>()), Owner(aOwner) {}

// The thread's callbacks hold a plain pointer to this model, so it is abandoned before anything is
// torn down. It is not deleted here, because it deletes itself.
TMavDBModel::~TMavDBModel()
{
    if (m_thread)
        m_thread->Abandon();
    DataSet.reset();
}

// Ends in Abort and does not return; GetDBIdent relies on this, having no result of its own.
void TMavDBModel::notSupported(const char *operation) const
{
    Abort(Format(QStringLiteral("%s is not supported by model %s"),
                 {QString::fromLatin1(operation), ModelName}));
}

// One step of a paced fetch. Setting aNext to false stops the steps; otherwise it keeps the value
// the thread passed in. The end of the data is noticed at the step after the last row, since
// fetchOneRow itself moves the data set on.
void TMavDBModel::thrNext(bool &aNext)
{
    if (!DataSet || DataSet->Eof() || !Selector) {
        aNext = false;
        return;
    }
    try {
        fetchOneRow(Selector, true);
    } catch (const Exception &e) {
        // A record that cannot be read ends the fetch there, as the end of the result would: the
        // rows before it stay, and the result is incomplete for that reason (said once, by whoever
        // reads the result; not met again at every step).
        aNext = false;
        FetchCut(e.Message());
    }
}

// Closes a paced fetch, reached from the thread's OnTerminate or directly from Select. The flag
// lets it through once for each fetch, and FetchRows arms it again.
void TMavDBModel::thrLastRow(void *)
{
    if (m_lastRowDone)
        return;
    // Set before the hooks run: a select started inside a hook then sees Fetching() as false and
    // does not end this fetch a second time.
    m_lastRowDone = true;
    // The result is released before the hooks, so that a select they start can set a DataSet of
    // its own without losing it here.
    DataSet.reset();
    m_fillMapFor = nullptr;
    forgetShape();
    TMavSelector *selector = Selector;
    // Expires with the model. After a hook it must be tested before any member is read, because
    // the hook may have freed the model.
    const std::weak_ptr<int> life = m_life;
    if (OnLastRow) {
        const TMavSelectorEvent hook = OnLastRow;
        hook(nullptr);
        if (life.expired())
            return;
    }
    // The saved pointer is only compared until it proves to be the current selector still; if the
    // hook replaced or detached it, it may no longer exist.
    if (selector && Selector == selector) {
        if (selector->OnLastRow) {
            const TMavSelectorEvent hook = selector->OnLastRow;
            hook(selector);
            if (life.expired() || Selector != selector)
                return;
        }
        // Cleared after the selector's hook, which therefore still finds the selector marked as
        // threaded.
        selector->Threaded = false;
        selector->Thread = nullptr;
    }
}

namespace
{

// The exact decimal a fixed-point column of up to 32 digits gives as a text such as "-12.50" (a Paradox
// BCD value), with the decimal separator of fields; empty for any other value, which is read as
// a double.
QString exactDecimalText(const TField *aSource)
{
    if (aSource->DataType() != ftFMTBcd)
        return {};
    const QVariant v = aSource->AsVariant();
    if (v.typeId() != QMetaType::QString)
        return {};
    QString text = v.toString();
    qsizetype digits = 0, points = 0;
    // Accepts ASCII digits, a minus in front and a point after at least one digit: "-12.50" counts
    // four digits and one point. "1E5", ".5" and "5." are refused and leave the value to be read
    // as a double.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 0x80)
            ++digits;
        else if (c == u'.' && digits > 0)
            ++points;
        else if (!(c == u'-' && i == 0))
            return {};
    }
    if (digits == 0 || points > 1 || text.endsWith(u'.'))
        return {};
    // Field texts carry the separator of FormatSettings, so with a comma there "12.50" becomes
    // "12,50".
    return text.replace(u'.', FormatSettings().DecimalSeparator);
}

} // namespace

// Copies the current row of DataSet into the fields by way of m_fillMap, which holds the column
// index for each field position, or -1 for kinds that have no column. The map is rebuilt when the
// data set or the number of fields differs from the one it was made for.
void TMavDBModel::FillField(TMavFields *aFields)
{
    if (!DataSet)
        return;
    // One lookup per select, not per row.
    if (m_fillMapFor != DataSet.get() || m_fillMap.size() != aFields->Count()) {
        m_fillMap.clear();
        for (TMavField *f : *aFields) {
            switch (f->FieldType()) {
            case kft_none:
            case kft_table:
            case kft_field:
            case kft_index:
                m_fillMap << -1;
                break;
            default:
                m_fillMap << DataSet->FieldByName(f->Name())->Index();
            }
        }
        m_fillMapFor = DataSet.get();
    }
    for (int i = 0; i < aFields->Count(); ++i) {
        const int index = m_fillMap[i];
        if (index < 0)
            continue;
        TMavField *f = aFields->GetField(i);
        TField *source = DataSet->Fields(index);
        // A list of the same length may still hold other names, so each field is compared with its
        // column. On a mismatch the map is dropped and the whole row is filled again, overwriting
        // the fields already set.
        if (source->FieldName().compare(f->Name(), Qt::CaseInsensitive) != 0) {
            m_fillMapFor = nullptr; // the row's shape changed: look the names up again
            FillField(aFields);
            return;
        }
        // A null stream column is not skipped, because the stream case below clears the bytes the
        // field held before.
        if (source->IsNull() && f->FieldType() != kft_stream) {
            // Null stays null (not 0, not 30.12.1899).
            if (!f->GetValue().isEmpty())
                f->SetString(QString());
            continue;
        }
        switch (f->FieldType()) {
        case kft_integer:
        case kft_autoinc:
        case kft_smallint:
            f->SetInteger(source->AsLargeInt());
            break;
        case kft_string:
        case kft_memo:
            // As the database holds it: an edit of the value must not lose its blanks.
            SetFieldText(f, source->AsString());
            break;
        case kft_date:
        case kft_datetime:
            f->SetDate(source->AsDateTime());
            break;
        case kft_float:
            // Fixed-point columns go over as text, since a double keeps only about 15 to 17
            // significant digits and would round a longer value.
            if (const QString exact = exactDecimalText(source); !exact.isEmpty())
                f->SetString(exact);
            else
                f->SetFloat(source->AsFloat());
            break;
        case kft_stream:
            if (auto *stream = dynamic_cast<TMavStreamField *>(f)) {
                TMemoryStream *s = stream->Stream();
                s->Clear();
                s->Data() = source->AsBytes();
                // Puts the stream back to its start, so that the next reader gets the bytes from
                // the beginning.
                s->SetPosition(0);
            }
            break;
        case kft_boolean:
            if (auto *b = dynamic_cast<TMavBooleanField *>(f))
                b->SetBoolean(source->AsBoolean());
            break;
        default:
            break;
        }
    }
}

bool TMavDBModel::GetTransaction()
{
    return InTransaction;
}

void TMavDBModel::ExecSQL_(TStringList *)
{
    notSupported("ExecSQL");
}

void TMavDBModel::SetTransIsolation(TTransIsolation Value)
{
    TransIsolation = Value;
}

QString TMavDBModel::GetAlias()
{
    return Alias;
}

TTbStoreProc *TMavDBModel::GetStoreProc()
{
    return nullptr;
}

void TMavDBModel::Open()
{
    notSupported("Open");
}

void TMavDBModel::Close()
{
    notSupported("Close");
}

int TMavDBModel::GetDBIdent(const QString &)
{
    notSupported("GetDBIdent");
}

void TMavDBModel::DropTable(const QString &)
{
    notSupported("DropTable");
}

void TMavDBModel::Select(TMavSelector *aSelector)
{
    // A select that starts while a paced fetch runs ends that fetch first, as if it had
    // reached its last row.
    if (Fetching()) {
        // The thread is abandoned first so that no further step arrives. thrLastRow must run while
        // Selector still names the old selector, otherwise that selector's OnLastRow would not be
        // called.
        if (m_thread)
            m_thread->Abandon();
        m_thread = nullptr;
        thrLastRow(this);
    }
    Selector = aSelector;
}

std::unique_ptr<TMavRows> TMavDBModel::QuerySelect(const QString &)
{
    return std::make_unique<TMavRows>();
}

namespace
{
// Sum of the counts reported during the last script on this thread; -1 stands for no count
// reported at all.
thread_local qint64 scriptRowsAffected = -1;
}

qint64 MavScriptRowsAffected()
{
    return scriptRowsAffected;
}

// Splits a script at lines that end in ";" and hands each statement to ExecSQL_. A ";" inside a
// line does not split, so "A; B;" goes over as the one statement "A; B". The caller's list is
// normalised in place. An error stops the script, and the statements before it have already been
// run.
void TMavDBModel::ExecSQL(TStringList *aSQL)
{
    NormaliseSqlLines(aSQL);
    TStringList statement;
    QString errorText;
    scriptRowsAffected = -1;
    auto run = [&] {
        // Clears the count first, so that a statement which reports none does not add the count of
        // the one before it again.
        SqlNoteRowsAffected(-1);
        try {
            ExecSQL_(&statement);
        } catch (const Exception &e) {
            // errorText holds the lines of the failing statement alone, because it is emptied
            // after each success; the message thus begins with the text that failed.
            Abort(errorText + e.Message());
        }
        // Counts of 3, none and 2 make 5: the first lifts -1 to 0 and adds 3, the second is left
        // out, the third adds 2. A reported 0 turns -1 into 0, which tells "no rows" from "not
        // known".
        if (const int rows = SqlLastRowsAffected(); rows >= 0)
            scriptRowsAffected = std::max<qint64>(scriptRowsAffected, 0) + rows;
        statement.Clear();
        errorText.clear();
    };
    for (int i = 0; i < aSQL->Count(); ++i) {
        const QString line = (*aSQL)[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.endsWith(u';')) {
            const QString text = line.left(line.size() - 1);
            errorText += text + QStringLiteral("\r\n");
            statement.Add(text);
            run();
        } else {
            statement.Add(line);
            errorText += line + QStringLiteral("\r\n");
        }
    }
    // The last statement may come without a closing ";".
    if (statement.Count() > 0)
        run();
}

void TMavDBModel::ExecSQL(const QString &aSQL)
{
    TStringList lines;
    lines.Add(aSQL);
    ExecSQL(&lines);
}

// Sends the text whole, without normalising or splitting, so a ";" at a line end or a "//" reaches
// the engine as written. It does not touch the script's row count either.
void TMavDBModel::ExecStatement(const QString &aSQL)
{
    TStringList statement;
    statement.Add(aSQL);
    try {
        ExecSQL_(&statement);
    } catch (const Exception &e) {
        Abort(aSQL + QStringLiteral("\r\n") + e.Message());
    }
}

// The base does nothing and leaves RowsAffected at -1, which DeleteRow reads as unknown and not as
// a missing row.
void TMavDBModel::Delete(TMavFields *, const QString &) {}

namespace
{

// Whether a where list holds a condition.
bool hasCondition(TMavFields *aWhere)
{
    // A missing list, an empty one and one of kft_none entries all count as no condition.
    if (aWhere)
        for (TMavField *f : *aWhere)
            if (f->FieldType() != kft_none)
                return true;
    return false;
}

// Reads aWhere without a null test; callers get here only after hasCondition has found a condition
// in it.
[[noreturn]] void rowVanished(const char *aDone, TMavFields *aWhere, const QString &aTable)
{
    throw ERowVanished(Format(QStringLiteral("The row of %s where %s was not %s: it was changed or deleted "
                                             "meanwhile"),
                              {aTable, aWhere->GetWhere().trimmed(), QString::fromLatin1(aDone)}));
}

} // namespace

// RowsAffected is set to -1 before the call, so an engine that reports nothing raises no error. A
// count of 0 is an error only with a condition: deleting everything from an empty table is a
// normal result.
void TMavDBModel::DeleteRow(TMavFields *aWhere, const QString &aTable)
{
    RowsAffected = -1;
    Delete(aWhere, aTable);
    if (RowsAffected == 0 && hasCondition(aWhere))
        rowVanished("deleted", aWhere, aTable);
}

void TMavDBModel::UpdateRow(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    RowsAffected = -1;
    Update(aFields, aWhere, aTable);
    // The same rule as in DeleteRow: 0 rows under a condition raise ERowVanished, while -1 or a
    // missing condition passes.
    if (RowsAffected == 0 && hasCondition(aWhere))
        rowVanished("updated", aWhere, aTable);
}

void TMavDBModel::Update(TMavFields *, TMavFields *, const QString &) {}

void TMavDBModel::Insert(TMavFields *, const QString &) {}

// The base answers null instead of an error, so a caller must test the result before using it.
std::unique_ptr<TMavFields> TMavDBModel::GetTableFields(const QString &)
{
    return nullptr;
}

void TMavDBModel::GetTableProperties(const QString &, TMavTableProperties *)
{
    notSupported("GetTableProperties");
}

void TMavDBModel::BeginWork()
{
    // Transactions do not nest. A second BeginWork rolls the open one back and then aborts, so the
    // caller's earlier work is lost and not left half open.
    if (InTransaction) {
        RollBackWork();
        Abort(QStringLiteral("Dalsi BEGINWORK"));
    }
    InTransaction = true;
}

void TMavDBModel::RollBackWork()
{
    // The base only keeps the InTransaction flag. Ending a transaction that was not begun is an
    // error, which shows unpaired calls at once.
    if (!InTransaction)
        Abort(QStringLiteral("ROLLBACKWORK bez transakce"));
    InTransaction = false;
}

void TMavDBModel::CommitWork()
{
    if (!InTransaction)
        Abort(QStringLiteral("COMMITWORK bez transakce"));
    InTransaction = false;
}

void TMavDBModel::ChangeFieldType(TMavFields *, const QString &) {}

void TMavDBModel::InfoTables()
{
    notSupported("InfoTables");
}

// Leaves plain names bare, with at most one dot between two parts: "dbo.Orders" stays as it is,
// "Order Lines" is put in double quotes. A name with two dots does not match and is quoted as one
// single identifier.
QString TMavDBModel::QuoteName(const QString &aName)
{
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    if (plain.match(aName).hasMatch())
        return aName;
    return QuoteIdentifier(aName, u'"');
}

void CheckIdentifier(const QString &aName)
{
    for (QChar c : aName)
        if (c == u'\0' || c == u'\r' || c == u'\n') {
            QString shown = aName;
            // The characters are spelled out for the message, since a raw NUL or line break would
            // garble the text that reports them.
            shown.replace(u'\0', QStringLiteral("\\0"))
                .replace(u'\r', QStringLiteral("\\r"))
                .replace(u'\n', QStringLiteral("\\n"));
            Abort(Format(QStringLiteral("The name \"%s\" holds a line break or a NUL character: such names "
                                        "are not used in statements"),
                         {shown}));
        }
}

// A closing quote inside the name is doubled so that it does not end the identifier: a]b in
// brackets becomes [a]]b], and a"b in double quotes becomes "a""b". Without aClose, "[" pairs with
// "]" and any other opening character closes itself.
QString QuoteIdentifier(const QString &aName, QChar aOpen, QChar aClose)
{
    CheckIdentifier(aName);
    if (aClose.isNull())
        aClose = aOpen == u'[' ? QChar(u']') : aOpen;
    return aOpen + QString(aName).replace(aClose, QString(2, aClose)) + aClose;
}

// The number comes from the OnAfterIdent hook; without a hook the answer is 0. LastIdent changes
// only for a positive number, so it keeps the last real one.
int TMavDBModel::AfterIdent(const QString &aTable, const QString &aColumn)
{
    int result = 0;
    if (OnAfterIdent)
        OnAfterIdent(this, aTable, aColumn, result);
    if (result > 0)
        LastIdent = result;
    return result;
}

// Counterpart of AfterIdent with the OnBeforeIdent hook; 0 again means that no number was
// supplied, and LastIdent then stays.
int TMavDBModel::BeforeIdent(const QString &aTable, const QString &aColumn)
{
    int result = 0;
    if (OnBeforeIdent)
        OnBeforeIdent(this, aTable, aColumn, result);
    if (result > 0)
        LastIdent = result;
    return result;
}

// Abandons an earlier thread first, so that two of them do not step through the same result. The
// callbacks capture this model, which is why the places that give up a fetch abandon the thread
// before they drop its state.
TKelThread *TMavDBModel::CreateThread()
{
    if (m_thread)
        m_thread->Abandon();
    auto *thread = new TKelThread; // deletes itself when its steps end
    thread->OnNext = [this](bool &aNext) { thrNext(aNext); };
    thread->OnTerminate = [this] { thrLastRow(this); };
    m_thread = thread;
    return thread;
}

// Cuts at the first dot: "dbo.Orders" gives "orders" and "a.b.c" gives "b.c". A name without a dot
// comes back unchanged, with its case and full length.
QString TMavDBModel::ShortName(const QString &aTable)
{
    const int dot = aTable.indexOf(u'.');
    if (dot < 0)
        return aTable;
    return aTable.mid(dot + 1).toLower().left(255);
}

// Finds the full name for a short one regardless of case: with "dbo.Orders" in Tables, "ORDERS"
// gives "dbo.Orders". The first match wins, and a name not found is returned as given.
QString TMavDBModel::GetFullTableName(const QString &aTable)
{
    const QString wanted = aTable.toLower();
    for (int i = 0; i < Tables->Count(); ++i)
        if (ShortName((*Tables)[i].toLower()) == wanted)
            return (*Tables)[i];
    return aTable;
}

// True from the start of a paced fetch until thrLastRow or DetachSelector has marked it done, or
// its thread has finished.
bool TMavDBModel::Fetching() const
{
    return !m_lastRowDone && m_thread && !m_thread->Finished();
}

namespace
{

// The model goes once no wait runs: the frames of its call have returned then.
void freeAfterWaits(std::shared_ptr<TMavDBModel> aModel)
{
    // Looks again every 10 ms while a wait is still running. The timer's function holds the shared
    // pointer; when it ends without setting a new timer, the last copy goes and the model is
    // destroyed.
    QTimer::singleShot(10, [aModel] {
        if (KelWaiting() || aModel->CallWaiting())
            freeAfterWaits(aModel);
    });
}

} // namespace

void KelFreeModel(std::unique_ptr<TMavDBModel> aModel)
{
    // A model with no call waiting is destroyed right here, as the parameter goes out of scope.
    if (!aModel || !aModel->CallWaiting())
        return;
    // Nothing of the call reaches the owner any more.
    aModel->OnConnectionLost = nullptr;
    aModel->OnLastRow = nullptr;
    aModel->OnSelectRow = nullptr;
    aModel->OnCommand = nullptr;
    aModel->OnBeforeIdent = nullptr;
    aModel->OnAfterIdent = nullptr;
    aModel->Log = nullptr;
    aModel->Owner = nullptr;
    // Called after the hooks, the log and the owner have been cleared, so nothing that happens
    // while the call is given up reaches them.
    aModel->Abandon();
    freeAfterWaits(std::shared_ptr<TMavDBModel>(aModel.release()));
}

// Gives up the fetch of a selector without running any OnLastRow hook, unlike thrLastRow. Null
// detaches whichever selector is current; a selector that is not current is ignored, so a stale
// one cannot stop another's fetch.
void TMavDBModel::DetachSelector(TMavSelector *aSelector)
{
    if (aSelector && Selector != aSelector)
        return;
    if (m_thread)
        m_thread->Abandon();
    m_thread = nullptr;
    // Marks the fetch as ended, so that a late OnTerminate of the thread finds nothing more to do.
    m_lastRowDone = true;
    DataSet.reset();
    m_fillMapFor = nullptr;
    forgetShape();
    Selector = nullptr;
}

namespace
{

// The text FillField leaves in a fresh field of the type; false when it would leave the field
// in another state than "changed exactly when it holds a text" (a zero date).
// aNotNull: the source already showed a value (no need to read it once more to ask).
bool cellText(const TField *aSource, TMavFieldType aType, QString &aText, bool aNotNull = false)
{
    if (!aNotNull && aSource->IsNull()) {
        aText = QString();
        return true;
    }
    switch (aType) {
    case kft_integer:
    case kft_autoinc:
    case kft_smallint:
        aText = IntToStr(aSource->AsLargeInt());
        return true;
    case kft_string:
    case kft_memo:
        aText = aSource->AsString();
        // Replaces an empty text by a null string, so that empty and null columns leave the same
        // cell.
        if (aText.isEmpty())
            aText = QString();
        return true;
    case kft_date:
    case kft_datetime: {
        const TDateTime x = aSource->AsDateTime();
        // The zero date goes back to FillField, which sets it through the field itself.
        if (x == 0)
            return false;
        aText = aType == kft_date ? DateToStr(x) : DateTimeToStr(x);
        return true;
    }
    case kft_float:
        // Must choose between exact text and double as FillField does, or the same column would
        // read differently in packed and filled rows.
        aText = exactDecimalText(aSource);
        if (aText.isEmpty())
            aText = FloatToStr(aSource->AsFloat());
        return true;
    default:
        aText = QString();
        return true;
    }
}

// Latin-1 text into the cell's own buffer; false when it has other characters or does not fit.
bool latin1Cell(const char16_t *aFrom, const char16_t *aTo, TMavRowShape::Cell &aCell)
{
    if (aTo - aFrom > qsizetype(sizeof aCell.Digits))
        return false;
    // The whole text is checked before anything is written, so a refused cell is unchanged and the
    // caller can use its Text instead.
    for (const char16_t *p = aFrom; p != aTo; ++p)
        if (*p > 0xff)
            return false;
    for (qsizetype i = 0; i < aTo - aFrom; ++i)
        aCell.Digits[i] = char(aFrom[i]);
    // Points into the cell itself, so the cell must stay where it is until the row is packed.
    aCell.Latin1 = aCell.Digits;
    aCell.Size = aTo - aFrom;
    return true;
}

// The cell of a date (DateToStr, or DateTimeToStr with aWithTime), written without a string
// where it can be.
void dateCell(TDateTime aValue, bool aWithTime, TMavRowShape::Cell &aCell)
{
    char16_t text[sizeof aCell.Digits];
    if (const char16_t *end = DateToChars(aValue, aWithTime, text, qsizetype(std::size(text))))
        if (latin1Cell(text, end, aCell))
            return;
    // Latin1 is still null here, which leaves Text as the cell's value.
    aCell.Text = aWithTime ? DateTimeToStr(aValue) : DateToStr(aValue);
}

// cellText for a value read without conversion, where the text is plain to see: null, an
// integer in an integer field, ASCII text in a text field.
// False leaves the cell to cellText.
bool plainCell(const TDataSet::PlainValue &aValue, const TField *aSource, TMavFieldType aType,
               TMavRowShape::Cell &aCell)
{
    switch (aValue.kind) {
    case TDataSet::PlainValue::Null:
        aCell.Text = QString();
        return true;
    case TDataSet::PlainValue::Integer:
        // An integer in a field of another type, such as a float or a text, is left to the slower
        // conversions in packRow.
        if (aType != kft_integer && aType != kft_autoinc && aType != kft_smallint)
            return false;
        aCell.Latin1 = aCell.Digits;
        // to_chars writes no terminator, so the length comes from the returned end: -42 gives a
        // Size of 3.
        aCell.Size = std::to_chars(aCell.Digits, aCell.Digits + sizeof aCell.Digits, aValue.integer).ptr -
                     aCell.Digits;
        return true;
    case TDataSet::PlainValue::Ascii: {
        if (aType == kft_date || aType == kft_datetime) {
            // A field reads any text as a date this way, whatever its declared type.
            TDateTime x;
            // Tries the quick ISO reading first and falls back to the general one for other
            // spellings of a date.
            if (!IsoDateToDateTime(aValue.text, aValue.size, x))
                x = TextToDateTime(QString::fromLatin1(aValue.text, aValue.size));
            if (x == 0)
                return false;
            dateCell(x, aType == kft_datetime, aCell);
            return true;
        }
        if (aType != kft_string && aType != kft_memo)
            return false;
        // Booleans and dates read as text are converted by the field.
        switch (aSource->DataType()) {
        case ftString:
        case ftMemo:
        case ftFixedChar:
        case ftWideString:
            break;
        default:
            return false;
        }
        if (aValue.size == 0) {
            aCell.Text = QString();
            return true;
        }
        // Borrows the data set's characters without copying them, so the row must be packed before
        // the data set moves on.
        aCell.Latin1 = aValue.text;
        aCell.Size = aValue.size;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// The pointers serve only as marks of what the shape was built for. They must be cleared when a
// result goes, because a new data set may be allocated at the old address and would pass for the
// same one.
void TMavDBModel::forgetShape()
{
    m_rowShape.reset();
    m_shapeFor = nullptr;
    m_shapeHeader = nullptr;
}

// Builds the row from texts in one go, without setting field by field. False means that the caller
// must use CopyFields and FillField; aRow is not touched before Pack, so nothing has to be undone.
bool TMavDBModel::packRow(TMavSelector *aSelector, std::unique_ptr<TMavFields> &aRow)
{
    const TMavFields *header = aSelector->Header.get();
    if (!DataSet || !CanPackRows())
        return false;
    // The number of fields is compared too, since fields may be added to the same header object.
    if (m_shapeFor != DataSet.get() || m_shapeHeader != header || m_shapeHeaderCount != header->Count()) {
        m_shapeFor = DataSet.get();
        m_shapeHeader = header;
        m_shapeHeaderCount = header->Count();
        m_rowShape = TMavRowShape::Of(*header);
        m_packMap.clear();
        // The shape is tested at each turn because a missing column resets it inside the loop. The
        // map is then incomplete, but without a shape it is not read, and every row of this result
        // is declined.
        for (int i = 0; m_rowShape && i < m_rowShape->Count(); ++i) {
            const TMavField &f = m_rowShape->Field(i);
            switch (f.FieldType()) {
            case kft_none:
            case kft_table:
            case kft_field:
            case kft_index:
                m_packMap.push_back(-1);
                break;
            default:
                if (const TField *source = DataSet->FindField(f.Name()))
                    m_packMap.push_back(source->Index());
                else
                    m_rowShape.reset(); // FillField reports the missing column
            }
        }
        m_cells.assign(m_packMap.size(), TMavRowShape::Cell());
    }
    if (!m_rowShape)
        return false;
    for (size_t i = 0; i < m_packMap.size(); ++i) {
        TMavRowShape::Cell &cell = m_cells[i];
        // The cells are reused from row to row; without this a pointer from the row before would
        // remain beside the new Text.
        cell.Latin1 = nullptr;
        if (m_packMap[i] < 0) {
            cell.Text = QString();
            continue;
        }
        const TField *source = DataSet->Fields(m_packMap[i]);
        const TMavFieldType type = m_rowShape->Field(int(i)).FieldType();
        const TDataSet::PlainValue plain = DataSet->FieldPlainValue(m_packMap[i]);
        if (plainCell(plain, source, type, cell))
            continue;
        const bool notNull =
            plain.kind == TDataSet::PlainValue::Integer || plain.kind == TDataSet::PlainValue::Ascii;
        // A fixed-point value with an exact text skips this branch, and cellText then takes that
        // text instead of the rounded double.
        if (type == kft_float && (notNull || !source->IsNull()) && exactDecimalText(source).isEmpty()) {
            // cellText's FloatToStr, without a string on the way.
            char16_t text[kFloatCharsMax];
            const char16_t *end = FloatToChars(source->AsFloat(), text);
            if (!latin1Cell(text, end, cell))
                cell.Text = QString(reinterpret_cast<const QChar *>(text), end - text);
            continue;
        }
        // One cell that cannot be packed declines the whole row, which is then filled field by
        // field; the next row is tried afresh.
        if (!cellText(source, type, cell.Text, notNull))
            return false;
    }
    m_rowShape->Pack(aRow, m_cells.data());
    return true;
}

namespace
{

// A record the hooks emptied (a data list moves the fields into its own row) serves the next
// row of this thread: one allocation less per row.
thread_local std::unique_ptr<TMavFields> spareRow;

} // namespace

void TMavDBModel::fetchOneRow(TMavSelector *aSelector, bool counted)
{
    // Without a spare record, a packed row gets its record beside its texts.
    std::unique_ptr<TMavFields> row = std::move(spareRow);
    // The spare record has been moved out by now, so a select started inside a hook does not share
    // it with this row.
    if (!packRow(aSelector, row)) {
        if (!row)
            row = std::make_unique<TMavFields>();
        row->CopyFields(aSelector->Header.get());
        FillField(row.get());
    }
    // Counted before the hooks are asked, so rows that they refuse count as well.
    if (counted)
        ++aSelector->RowCount;
    // Both hooks share this flag: the selector's hook finds the answer of the model's hook in it
    // and may overrule it.
    bool accept = true;
    // A hook may free the selector, the model, or start another select: call copies of the
    // hooks and look again before going on.
    const std::weak_ptr<int> life = m_life;
    if (OnSelectRow) {
        const TMavSelRow hook = OnSelectRow;
        hook(row.get(), accept);
        // Nothing of the model may be touched once it has expired, and if the selector changed,
        // DataSet may belong to another select. The row is freed on return.
        if (life.expired() || Selector != aSelector)
            return;
    }
    if (aSelector->OnSelectRow) {
        const TMavSelRow hook = aSelector->OnSelectRow;
        hook(row.get(), accept);
        if (life.expired() || Selector != aSelector)
            return;
    }
    // An accepted row passes to the selector's Rows. A refused one is kept for reuse only when it
    // is empty, unchanged and without owner or hook, so that nothing carries over into the next
    // row.
    if (accept)
        aSelector->Rows->Add(std::move(row));
    else if (row->Count() == 0 && !row->Changed && !row->Owner && !row->OnAddField())
        spareRow = std::move(row);
    if (DataSet)
        DataSet->Next();
}

// Keeps the first reason. As an empty Incomplete means a whole result, a missing reason is stored
// as "?" so that the cut still shows.
void TMavDBModel::FetchCut(const QString &aReason)
{
    if (Selector && Selector->Incomplete.isEmpty())
        Selector->Incomplete = aReason.isEmpty() ? QStringLiteral("?") : aReason;
}

// Takes over the result that the engine has placed in DataSet. A threaded selector gets its thread
// and the call returns at once, with the rows arriving later through thrNext. Otherwise all rows
// are read before the return, and an error in a row goes to the caller instead of to FetchCut.
void TMavDBModel::FetchRows(TMavSelector *aSelector)
{
    Selector = aSelector;
    m_fillMapFor = nullptr;
    forgetShape();
    if (aSelector->Threaded) {
        aSelector->RowCount = 0;
        aSelector->FetchTotal = aSelector->RecordCount;
        // Arms thrLastRow for this fetch; without it the end of the fetch would pass unnoticed.
        m_lastRowDone = false;
        aSelector->Thread = CreateThread();
        return;
    }
    const std::weak_ptr<int> life = m_life;
    while (DataSet && !DataSet->Eof() && Selector == aSelector) {
        fetchOneRow(aSelector, false);
        // Must come before the loop condition is evaluated again, since that reads members of a
        // model which a hook may have freed.
        if (life.expired())
            return;
    }
    // A hook has started another select or detached this one, so DataSet is no longer this call's
    // to release and OnLastRow is not called.
    if (Selector != aSelector)
        return;
    DataSet.reset();
    m_fillMapFor = nullptr;
    forgetShape();
    // On this path only the selector's hook runs. The result is already released, so the hook may
    // start a new select on the same model.
    if (aSelector->OnLastRow) {
        const TMavSelectorEvent hook = aSelector->OnLastRow;
        hook(aSelector);
    }
}

// ---- Registry

TMavModelCaption::TMavModelCaption(const QString &Name, TMavDBModelClass ModelClass, const QString &Caption,
                                   TMavTablePropertiesClass PropertiesClass, const QString &Editor)
    : Name(Name), Caption(Caption), ModelClass(std::move(ModelClass)),
      PropertiesClass(std::move(PropertiesClass)), Editor(Editor)
{
}

TMavModelCaption *TMavModelCaptionList::GetItem(int Index) const
{
    // The entries are held by pointer, so an address handed out here stays valid when the list
    // grows.
    if (Index < 0 || Index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    return m_items[size_t(Index)].get();
}

int TMavModelCaptionList::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Takes ownership and returns a borrowed pointer. Duplicates are not looked for here;
// RegisterModel does that before it adds.
TMavModelCaption *TMavModelCaptionList::Add(std::unique_ptr<TMavModelCaption> Item)
{
    m_items.push_back(std::move(Item));
    return m_items.back().get();
}

namespace
{

template <class T> TMavTablePropertiesClass propertiesOf()
{
    return [](TMavDBModel *model) { return std::make_unique<T>(model); };
}

void fillBuiltInModels(TMavModelCaptionList &list)
{
    // Entries added without a factory are known by name and caption, but OpenDbModel refuses them
    // until RegisterModelClass supplies one.
    auto add = [&list](const char *name, const char *caption, TMavTablePropertiesClass properties,
                       const char *editor, TMavDBModelClass model = {}) {
        list.Add(std::make_unique<TMavModelCaption>(QString::fromLatin1(name), std::move(model),
                                                    QString::fromLatin1(caption), std::move(properties),
                                                    QString::fromLatin1(editor)));
    };
    // The engines of the other models fill their factories when they are built in.
    add("BDE", "Standart connection (BDE)", propertiesOf<TMavDefaultProperties>(), "BDE");
    add("BDE-PDX", "Paradox tables (BDE)", propertiesOf<TMavParadoxProperties>(), "DIR");
    add("ADO", "Active Data Object", propertiesOf<TMavDefaultProperties>(), "ADO");
    add("ADO-MSSQL", "Active Data Object", propertiesOf<TMavSQLProperties>(), "ADO-MSSQL");
    add("ADO-MSACCESS", "Active Data Object", propertiesOf<TMavSQLProperties>(), "ADO-MSACCESS");
    add("NATIVE-INTERBASE", "Native Interbase Driver not BDE", propertiesOf<TMavInterbaseProperties>(),
        "*.gdb");
    add("NATIVE-MYSQL", "Native MySQL database", propertiesOf<TMavMySQLProperties>(), "MYSQL");
    add("NATIVE-DBF", "Native DBase/ForPro drivers", {}, "DIR");
    add("NATIVE-TXT", "Text files", {}, "DIR");
    add("NATIVE-XML", "XML files", {}, "DIR");
    add("NATIVE-SQLITE", "SQLite database files", propertiesOf<TMavSQLiteProperties>(), "*.sqlite",
        [](void *owner) { return std::make_unique<TMavSQLiteModel>(owner); });
}

} // namespace

TMavModelCaptionList &ModelList()
{
    // A static inside the function exists from the first call on, so registrations made during the
    // start of the program find a filled list.
    static TMavModelCaptionList list;
    static bool filled = false;
    if (!filled) {
        // Set before filling, so that a call to ModelList from within the filling would not start
        // it again.
        filled = true;
        fillBuiltInModels(list);
    }
    return list;
}

void RegisterModelClass(const QString &Name, TMavDBModelClass ModelClass,
                        TMavTablePropertiesClass PropertiesClass)
{
    TMavModelCaptionList &list = ModelList();
    const int i = list.IndexOf(Name);
    // Only models already listed can be completed; an unknown name is ignored without an error.
    if (i < 0)
        return;
    // An empty argument leaves the present factory in place, so either of the two can be supplied
    // alone.
    if (ModelClass)
        list.GetItem(i)->ModelClass = std::move(ModelClass);
    if (PropertiesClass)
        list.GetItem(i)->PropertiesClass = std::move(PropertiesClass);
}

// Adds a new entry or replaces the one of that name as a whole, ignoring case. The replacement is
// moved into the existing object, so its place in the list and pointers to it stay valid.
void RegisterModel(const QString &Name, TMavDBModelClass ModelClass, const QString &Caption,
                   TMavTablePropertiesClass PropertiesClass, const QString &Editor)
{
    TMavModelCaptionList &list = ModelList();
    const int i = list.IndexOf(Name);
    auto entry = std::make_unique<TMavModelCaption>(Name, std::move(ModelClass), Caption,
                                                    std::move(PropertiesClass), Editor);
    if (i < 0) {
        list.Add(std::move(entry));
    } else {
        *list.GetItem(i) = std::move(*entry);
    }
}

// Creates the model by its registered factory, gives it its connection data and opens it. The
// caller owns the result; every failure ends in Abort, so null is not returned.
std::unique_ptr<TMavDBModel> OpenDbModel(const QString &Model, const QString &Database, const QString &User,
                                         const QString &Password)
{
    const int i = ModelList().IndexOf(Model.toUpper());
    if (i < 0 || !ModelList().GetItem(i)->ModelClass)
        Abort(Format(QStringLiteral("Can not exists %s model!"), {Model}));
    std::unique_ptr<TMavDBModel> model;
    try {
        model = ModelList().GetItem(i)->ModelClass(nullptr);
    } catch (const std::exception &) {
        Abort(QStringLiteral("Cannot open database"));
    }
    if (!model)
        Abort(QStringLiteral("Cannot open database"));
    // Open takes no arguments and works from these members, so they must be set before it.
    model->Alias = Database;
    model->ModelName = Model.toUpper();
    model->User = User;
    model->Password = Password;
    // The locator may be a connection string with a password in it: error texts show "***".
    try {
        model->Open();
    } catch (const Exception &e) {
        // The half-opened model is destroyed before the error goes out; the message is still at
        // hand in the exception.
        model.reset();
        Abort(Format(QStringLiteral("Cannot open database %s. %s"), {HidePasswords(Database), e.Message()}));
    } catch (const std::exception &e) {
        model.reset();
        Abort(Format(QStringLiteral("Cannot open database %s. %s"),
                     {HidePasswords(Database), QString::fromUtf8(e.what())}));
    }
    return model;
}

// Compares names exactly, unlike IndexOf, so the case must match the registered name. An unknown
// model gives an empty factory, which the caller must test before calling.
TMavTablePropertiesClass GetPropertiesClass(const QString &Model)
{
    for (int i = 0; i < ModelList().Count(); ++i)
        if (ModelList().GetItem(i)->Name == Model)
            return ModelList().GetItem(i)->PropertiesClass;
    return {};
}

// Maps a column type of the data set to the kind of field that holds it. For a type without a
// counterpart the answer is False and aFieldType keeps its old value.
bool MavFieldTypeOf(TFieldType aDataType, TMavFieldType &aFieldType)
{
    switch (aDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    // A time of day and a GUID have no field kind of their own here and are held as text.
    case ftTime:
        aFieldType = kft_string;
        return true;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        aFieldType = kft_memo;
        return true;
    case ftSmallint:
    case ftWord:
        aFieldType = kft_smallint;
        return true;
    case ftInteger:
    // 64-bit columns share the integer kind; FillField reads that kind with AsLargeInt, so large
    // values are not cut.
    case ftLargeint:
        aFieldType = kft_integer;
        return true;
    case ftAutoInc:
        aFieldType = kft_autoinc;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    // Fixed-point columns become float fields, yet FillField and cellText still carry over their
    // exact digits as text where the column gives one.
    case ftFMTBcd:
        aFieldType = kft_float;
        return true;
    case ftDate:
        aFieldType = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        aFieldType = kft_datetime;
        return true;
    case ftBoolean:
        aFieldType = kft_boolean;
        return true;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftOraBlob:
        aFieldType = kft_stream;
        return true;
    default:
        return false;
    }
}
