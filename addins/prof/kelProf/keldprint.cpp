// The print service of list objects and the CSV and clipboard exports of their rows.
#include "keldprint.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include "keldreport.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"
#include "utbfields.h"

namespace
{

const QString moduleName = QStringLiteral("Print");

void reportNoModule()
{
    KelError().ErrRaise(kelPrintType, moduleName, QStringLiteral("cannot_exists_module"),
                        QStringLiteral("kelProf.so"), kelRaiseError);
}

// A progress counter for an export, deleted with the guard.
class Progress
{
public:
    Progress(const QString &aCaption, qint64 aCount)
    {
        // Without the settings object or its progress service m_item stays null, and the steps and
        // the destructor do nothing.
        if (Properties && Properties->Progress) {
            m_item = Properties->Progress->CreateProgress();
            m_item->Caption = aCaption;
            m_item->SetCount(aCount);
        }
    }
    ~Progress()
    {
        // The service is tested again because it may have gone since the constructor ran.
        if (m_item && Properties && Properties->Progress)
            Properties->Progress->DeleteProgress(m_item);
    }
    void Step()
    {
        if (m_item)
            m_item->SetValue(++m_value);
    }

private:
    TKelProgressItem *m_item = nullptr;
    qint64 m_value = 0;
};

// The values of a row as their fields hold them: numbers and dates stay numbers and dates
// (an export keeps their type), the rest is text.
void setTypedValues(TBqUserRep *aReport, TKelItemObject *aItem)
{
    for (TMavField *f : *aItem->Fields) {
        // An empty value prints as nothing, whatever its type.
        if (f->GetValue().trimmed().isEmpty()) {
            // An empty number set through SetI would print as 0, since toLongLong gives 0 for
            // empty text.
            aReport->SetS(f->Name(), f->GetString());
            continue;
        }
        switch (f->FieldType()) {
        case kft_integer:
        case kft_smallint:
        case kft_autoinc:
            aReport->SetI(f->Name(), f->GetValue().trimmed().toLongLong());
            break;
        case kft_date:
        case kft_datetime:
            aReport->SetD(f->Name(), f->GetDate());
            break;
        case kft_float:
            // The float goes in together with its shown text, so the report has both the value and
            // the form the user sees.
            aReport->SetF(f->Name(), f->GetFloat(), f->ShownText());
            break;
        default:
            aReport->SetS(f->Name(), f->GetString());
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelDPrint

TKelDPrint::TKelDPrint(TKelObject *aData) : TKelCommon(aData, QStringLiteral("Print"))
{
    TypeObject = kelPrintType;
}

TKelDPrint::~TKelDPrint() = default;

void TKelDPrint::CreateVariables()
{
    TKelCommon::CreateVariables();
    // The field is added only when missing, so a second call neither doubles it nor resets its
    // value.
    if (!GetVariables()->FieldByName(QStringLiteral("reportname")))
        GetVariables()->AddField(QStringLiteral("reportname"), kft_string);
}

// m_current is a plain pointer that may outlive its report. It is only looked up in the report
// list here, so a report removed since it was chosen gives nullptr. Other methods should ask this
// one rather than use m_current.
TKelItemObject *TKelDPrint::CurrentReport() const
{
    TKelListObject *reports = KelReportList();
    return m_current && reports && reports->IndexOf(m_current) >= 0 ? m_current : nullptr;
}

TKelDReport *TKelDPrint::CurrentReportBehaviour() const
{
    TKelItemObject *report = CurrentReport();
    return report ? dynamic_cast<TKelDReport *>(report->GetCBN(QStringLiteral("Report"))) : nullptr;
}

// The caller gets a detached list that it owns, with one item per report holding nothing but the
// name. Changing it does not touch the reports. Without a report list the error is raised and the
// result is empty.
std::unique_ptr<TKelListObject> TKelDPrint::GetReportList()
{
    auto list = std::make_unique<TKelListObject>(nullptr);
    TKelListObject *reports = KelReportList();
    if (!reports) {
        reportNoModule();
        return list;
    }
    for (int i = 0; i < reports->Count(); ++i) {
        TKelItemObject *item = list->AdoptItem(std::make_unique<TKelItemObject>(list.get()));
        item->TypeObject = 0;
        TMavField *name = reports->GetItem(i)->GetFBN(QStringLiteral("name"));
        item->Fields->AddField(QStringLiteral("name"), kft_string, name ? name->GetString() : QString());
        list->AddItem(item);
    }
    return list;
}

// Only looks the report up: unlike GetTemplate it leaves the current report and its open edit
// alone.
TKelItemObject *TKelDPrint::ReportByName(const QString &aName)
{
    TKelItemObject *report = KelFindReport(aName);
    if (!report)
        reportNoModule();
    return report;
}

void TKelDPrint::GetTemplate(const QString &aName)
{
    // Only an edit that is open is applied: applying without one would abort the fill.
    if (TKelItemObject *current = CurrentReport(); current && current->RevertFields)
        current->ApplyEdit();
    // An unknown name leaves no current report, though the edit of the earlier one has been
    // applied by then. Callers notice it through CurrentReport.
    m_current = KelFindReport(aName);
    // RevertFields tells that an edit is open, so one that is already running is not begun a
    // second time.
    if (m_current && !m_current->RevertFields)
        m_current->BeginEdit();
}

bool TKelDPrint::checkReport()
{
    // Report is a QPointer and turns null when the engine report is deleted, so this also catches
    // a report that was there before.
    if (Report)
        return true;
    KelError().ErrRaise(kelPrintType, moduleName, QStringLiteral("no_engine_report"), QString(),
                        kelRaiseError);
    return false;
}

void TKelDPrint::InitReport()
{
    TKelDReport *behaviour = CurrentReportBehaviour();
    if (!behaviour || !Report)
        return;
    // The bands and lines of an earlier fill go first, or the new fill would mix with them. The
    // file system is set before Load, which reads through it, and title and page are set before
    // the "Header" band is added.
    Report->DeleteBands();
    behaviour->GetMemFS()->Lines.clear();
    Report->SetFileSystem(behaviour->GetMemFS());
    Report->Load(QString());
    Report->SetTitle(QStringLiteral("Kelbase"));
    Report->SetI(QStringLiteral("page"), 1);
    Report->AddBands(QStringLiteral("Header"), nullptr, true);
}

// Runs the report's script once for each row of the list. The result is true only when the fill
// reached the end: a runtime error in one row is logged and the next row still runs, while a
// compile error, a stop or a freed list gives false.
bool TKelDPrint::PrintScriptByName(const QString &aName)
{
    if (!checkReport())
        return false;
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->New();
    TKelProcesor *procesor = macro->GetProcesor();
    // Both handlers have to be set before Execute, because the Report procedures a script calls
    // become known to the compiler through hndlCompile.
    procesor->OnCompile = [this](kelscript::ScriptEngine *aCompiler) { hndlCompile(aCompiler); };
    procesor->OnExecute = [this](kelscript::ScriptEngine *aEngine) { hndlExecute(aEngine); };
    GetTemplate(aName);
    TKelItemObject *report = CurrentReport();
    if (!report || !CurrentReportBehaviour())
        return false;
    InitReport();
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return false;
    // The source is set once and compiled once: every row runs the same program.
    TMavField *script = report->GetFBN(QStringLiteral("repscr"));
    // A report without a "repscr" field is run with an empty source.
    macro->Source->SetText(script ? script->GetValue() : QString());
    // A row's script may wait on a server, and an event meanwhile may free the list (and this
    // service with it): the rows after it are not filled then.
    const TWatchedPtr<TKelObject> alive(list);
    bool compiled = false;
    // alive is tested before the list is touched, since the script of the row before may have
    // freed it.
    for (int i = 0; alive && i < list->Count(); ++i) {
        // The program stays the same from row to row; only the processor's data object changes.
        procesor->Data = list->GetItem(i);
        if (!compiled) {
            macro->Execute(); // compiles, runs and reports its errors
            if (!procesor->Compiled)
                return false; // every row would fail the same way: said once
            compiled = true;
        } else if (!macro->RunCompiled() && procesor->ExError != kelscript::ErNoError) {
            procesor->ErrorLine(procesor->ExPosition, QStringLiteral("Error at row %1, column %2: %3")
                                                          .arg(procesor->ExErrorRow)
                                                          .arg(procesor->ExErrorCol)
                                                          .arg(procesor->ExErrorToString));
        }
        // The processor belongs to the local macro, so it can still be asked when the script has
        // freed the list and this service.
        if (procesor->CE->GetStopped()) {
            // Esc ends the whole fill: no later row runs.
            KelError().ErrRaise(
                kelPrintType, moduleName, QStringLiteral("print_stopped"),
                QStringLiteral("The report was stopped (Esc) at row %1: it is not complete").arg(i + 1),
                kelRaiseError);
            return false;
        }
    }
    // A list freed during the last row ends the loop like a normal finish, so the answer has to
    // come from alive.
    return bool(alive);
}

void TKelDPrint::hndlCompile(kelscript::ScriptEngine *aCompiler)
{
    // The service may be gone when the engine report is: every procedure checks it.
    QPointer<TBqUserRep> *report = &Report;
    // The numbers passed to get are positions in the declared parameter list: 0 is aFieldName, 1
    // is aValue. A changed declaration needs its lambda changed too.
    aCompiler->addFunction(QStringLiteral("procedure   ReportStrToRep(aFieldName, aValue: String)"),
                           [report](kelscript::NativeCall &c) {
                               if (*report)
                                   (*report)->SetS(c.get<QString>(0), c.get<QString>(1));
                           });
    aCompiler->addFunction(QStringLiteral("procedure   ReportAddBand(aBandName: String)"),
                           [report](kelscript::NativeCall &c) {
                               if (*report)
                                   (*report)->AddBands(c.get<QString>(0), nullptr, true);
                           });
    aCompiler->addFunction(QStringLiteral("procedure   ReportClearValues"),
                           [report](kelscript::NativeCall &) {
                               if (*report)
                                   (*report)->ClearValues();
                           });
    aCompiler->addFunction(QStringLiteral("procedure   ReportPageBreak"), [report](kelscript::NativeCall &) {
        if (*report)
            (*report)->PageBreak();
    });
    // The old values are cleared before the item's are set, so a field that only the previous item
    // had does not print again. A null item leaves the report without values.
    aCompiler->addFunction(QStringLiteral("procedure   ReportItemToRep(aItem : TKelItemObject)"),
                           [report](kelscript::NativeCall &c) {
                               if (!*report)
                                   return;
                               (*report)->ClearValues();
                               if (auto *item = c.get<TKelItemObject *>(0))
                                   setTypedValues(*report, item);
                           });
}

void TKelDPrint::setItemValues(TKelItemObject *aItem)
{
    // Nothing is cleared here, unlike in ReportItemToRep: values set earlier under other field
    // names stay available to the bands that follow.
    setTypedValues(Report, aItem);
}

// Fills the report from its band definitions instead of a script. For each row the bands are taken
// in order: type 0 prints the row itself, another type prints one band per item of that type's
// list below the row. A row with bands 0 and 111 and three fields gives 1 + 3 bands.
void TKelDPrint::PrintByName(const QString &aName)
{
    if (!checkReport())
        return;
    m_current = KelFindReport(aName);
    TKelItemObject *report = CurrentReport();
    if (!report || !CurrentReportBehaviour())
        return;
    InitReport();
    auto *list = dynamic_cast<TKelListObject *>(Data);
    TKelListObject *bands = report->GetChild();
    if (!list || !bands)
        return;
    // A band's child list may load asking the server (a table's fields or indexes), and an event
    // meanwhile may free the list (and this service with it), a row or the report: the fill ends
    // then.
    const TWatchedPtr<TKelObject> alive(list);
    const TWatchedPtr<TKelObject> reportAlive(report);
    // Captured by reference, so each call tests the present state of the list, the report and the
    // engine report.
    const auto going = [&] { return alive && reportAlive && Report; };
    for (int r = 0; going() && r < list->Count(); ++r) {
        TKelItemObject *row = list->GetItem(r);
        const TWatchedPtr<TKelObject> rowAlive(row);
        // The types already met in this row. It starts empty for each row, so the first band of a
        // type is treated alike in every row.
        QList<int> typesBefore;
        for (int b = 0; going() && rowAlive && b < bands->Count(); ++b) {
            TKelItemObject *band = bands->GetItem(b);
            TMavField *nameField = band->GetFBN(QStringLiteral("name"));
            const QString name = nameField ? nameField->GetString() : QString();
            TMavField *typeField = band->GetFBN(QStringLiteral("type"));
            // A missing, empty or non-numeric type becomes 0, and the band then prints the row
            // itself.
            const int type = typeField ? typeField->GetValue().trimmed().toInt() : 0;
            const bool repeated = typesBefore.contains(type);
            typesBefore << type;
            // The type was noted above, so a skipped footer still makes a later band of the same
            // type count as repeated.
            if (name.toLower() == u"footer")
                continue;
            if (type == 0) {
                setItemValues(row);
                Report->AddBands(name, nullptr, true);
                continue;
            }
            TKelObject *source = row->GetObjectByType(quint16(type), owDown);
            // A second band of the same type takes its list from the row's child list instead of
            // the row. With bands 0, 111, 111 the first 111 searches below the row and the second
            // below its child list. If that search finds nothing, the first result is not used
            // again.
            if (repeated && going() && rowAlive)
                if (TKelListObject *child = row->GetChild())
                    source = child->GetObjectByType(quint16(type), owDown);
            // Both searches may have let events run, so row and report are tested again before
            // source is used.
            if (!going() || !rowAlive)
                return;
            // A type that names items rather than a list has no rows here: the band is added
            // once, with the values as they are.
            auto *sourceList = dynamic_cast<TKelListObject *>(source);
            if (!sourceList) {
                Report->AddBands(name, nullptr, true);
                continue;
            }
            for (int i = 0; i < sourceList->Count() && Report; ++i) {
                setItemValues(sourceList->GetItem(i));
                Report->AddBands(name, nullptr, true);
            }
        }
    }
}

void TKelDPrint::Preview()
{
    if (checkReport())
        Report->Preview();
}

// Text and memo values are put in quotes, other types only when they hold the separator. The
// string a"b becomes "a""b", the integer 12 stays 12, and a number shown as 1;5 becomes "1;5".
QString TKelDPrint::ConvertToCSV(const QString &aText, TMavFieldType aType)
{
    QString text = aText;
    // The inner quotes are doubled before the outer ones are added, or the outer ones would be
    // doubled as well.
    text.replace(u'"', QStringLiteral("\"\""));
    if (text.contains(u';') || aType == kft_string || aType == kft_memo)
        return u'"' + text + u'"';
    return text;
}

std::vector<TKelItemObject *> TKelDPrint::exportRows() const
{
    std::vector<TKelItemObject *> rows;
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return rows;
    // With a selection only the selected rows are exported, without one all of them, in list order
    // either way. The pointers still belong to the list.
    const bool selected = list->SelectedCount() > 0;
    for (int i = 0; i < list->Count(); ++i)
        if (!selected || list->GetItem(i)->Selected())
            rows.push_back(list->GetItem(i));
    return rows;
}

QStringList KelCSVLines(const std::vector<TKelItemObject *> &aRows)
{
    QStringList lines;
    for (TKelItemObject *row : aRows) {
        // The heading comes from the first row's fields, and later rows are written in their own
        // field order without being matched to it. Names are quoted by the type of their field,
        // and every line ends with a semicolon. No rows give no lines, not even a heading.
        if (lines.isEmpty()) {
            QString head;
            for (TMavField *f : *row->Fields)
                head += TKelDPrint::ConvertToCSV(f->Name(), f->FieldType()) + u';';
            lines << head;
        }
        QString line;
        for (TMavField *f : *row->Fields)
            line += TKelDPrint::ConvertToCSV(f->ShownText(), f->FieldType()) + u';';
        lines << line;
    }
    return lines;
}

void TKelDPrint::SaveCSV(const QString &aFileName)
{
    const std::vector<TKelItemObject *> rows = exportRows();
    QStringList lines;
    {
        Progress progress(Format(KelTextOr(QStringLiteral("keldprint.export_data_to_csv_file__s"),
                                           QStringLiteral("Export data to CSV file %s")),
                                 {QFileInfo(aFileName).fileName()}),
                          qint64(rows.size()));
        for (TKelItemObject *row : rows) {
            // Rows are converted one at a time so that the progress can advance. Each call returns
            // a heading and a line: the first row keeps both, later rows only the last, so three
            // rows give four lines.
            const QStringList one = KelCSVLines({row});
            if (lines.isEmpty())
                lines << one;
            else
                lines << one.last();
            progress.Step();
        }
    }
    // By now the block above has ended and its progress counter is deleted. Every line ends with
    // CR LF, the last one too, and without rows an empty file is written.
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toUtf8() + "\r\n";
    SaveFileBytes(aFileName, bytes);
}

QString KelClipboardText(const std::vector<TKelItemObject *> &aRows, const QString &aCaption)
{
    QString text;
    Progress progress(aCaption, qint64(aRows.size()));
    for (TKelItemObject *row : aRows) {
        // Empty text marks the first row. After it the text holds at least a line end, so the
        // heading is written once even when a row has no fields.
        if (text.isEmpty()) {
            for (TMavField *f : *row->Fields)
                text += f->Name() + u'\t';
            text += QStringLiteral("\r\n");
        }
        for (TMavField *f : *row->Fields)
            text += f->ShownText() + u'\t';
        text += QStringLiteral("\r\n");
        progress.Step();
    }
    return text;
}

void TKelDPrint::CopyToClipBoard()
{
    const QString text =
        KelClipboardText(exportRows(), KelTextOr(QStringLiteral("keldprint.copy_to_clipboard"),
                                                 QStringLiteral("Copy to clipboard...")));
    // Without rows the text is empty and still replaces what the clipboard held.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// ---------------------------------------------------------------------------------------------
// TKelMPrint

TKelMPrint::TKelMPrint()
{
    SetName(QStringLiteral("Print"));
    TypeObject = 0;
}

std::unique_ptr<TKelCommon> TKelMPrint::CreateCommon(TKelObject *aObject)
{
    auto common = std::make_unique<TKelDPrint>(aObject);
    // The method's type replaces the one set by the TKelDPrint constructor, so a service made here
    // carries 0 rather than kelPrintType unless the method's type was changed.
    common->TypeObject = TypeObject;
    return common;
}

bool TKelMPrint::CanCreateTo(TKelObject *aObject)
{
    // The service works on the rows of a list, so other objects are refused, and so is a null one,
    // for which the cast gives nullptr.
    return dynamic_cast<TKelListObject *>(aObject) != nullptr;
}

void KelRegisterPrint(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMPrint>(aHandle, kelProfLibraryName);
}
