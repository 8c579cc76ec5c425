// Unit zqword97 of kelOffice: Word documents over the office layer.
#include "zqword97.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include "codes.h"
#include "kelfview.h"
#include "kelscript.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "officedoc.h"
#include "rtlformat.h"

// Binds at most one Word document to a wrapper, edits it through the office layer and hands it to
// a file, the user or the mail program. New and opened documents both pass through bind(), which
// first shows a document still bound, then drops its table wrappers and takes the new one. Tables
// hold no document: each call goes from table to list to wrapper to the current document, and
// liveness tokens tell when an owner is gone. Reaching for a document when none is bound throws
// EOfficeError, which SetField turns into an OnError call. Mail leaves through this replaceable
// hook.
std::function<void(const QString &, const QStringList &)> WordMailHook = [](const QString &aProgram,
                                                                            const QStringList &aArguments) {
    const QString program = QStandardPaths::findExecutable(aProgram);
    if (program.isEmpty())
        throw office::EOfficeError(
            QStringLiteral("Mail needs %1 (package xdg-utils), which is not installed").arg(aProgram));
    if (!QProcess::startDetached(program, aArguments))
        throw office::EOfficeError(QStringLiteral("%1 cannot be started").arg(aProgram));
};

namespace
{

// Builds the limits afresh on each call, so a changed setting applies to the next document made or
// opened. Without a settings object the office layer's defaults stand.
office::Limits limits()
{
    office::Limits l;
    if (Properties) {
        // Widened to 64 bits before the multiplication: 2048 MB is already 2147483648 bytes, one
        // more than a 32-bit int can hold.
        l.maxPartBytes =
            qint64(Properties->GetSettingInt(QStringLiteral("word_max_part_mb"), 256)) * 1024 * 1024;
        l.maxTotalBytes =
            qint64(Properties->GetSettingInt(QStringLiteral("word_max_total_mb"), 512)) * 1024 * 1024;
        l.convertSeconds = Properties->GetSettingInt(QStringLiteral("word_convert_seconds"), 60);
    }
    return l;
}

QString temporaryDirectory()
{
    QString dir = Properties ? Properties->GetSetting(QStringLiteral("temporaly_directory")) : QString();
    if (dir.isEmpty())
        dir = QDir::tempPath();
    dir.replace(u'\\', u'/');
    QDir().mkpath(dir);
    // The result always ends in a slash, so callers can append a file name directly.
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TWordDocument

TWordDocument::TWordDocument(std::unique_ptr<office::WordDocument> aDocument) : Document(std::move(aDocument))
{
}

TWordDocument::~TWordDocument()
{
    // Tells the script engine that the object is gone, so that a script still holding it gets an
    // error instead of a stale pointer. The other destructors here do the same.
    kelscript::NotifyDestroyed(this);
}

TWordApplication::~TWordApplication()
{
    kelscript::NotifyDestroyed(this);
}

// ---------------------------------------------------------------------------------------------
// TWordTable and TWordTableList

TWordTable::TWordTable(TWordTableList *aOwner)
    : m_owner(aOwner), m_ownerAlive(aOwner ? aOwner->Liveness() : std::weak_ptr<const void>())
{
}

TWordTable::~TWordTable()
{
    kelscript::NotifyDestroyed(this);
}

TWordTableList *TWordTable::GetOwner() const
{
    // The raw pointer is used only while the owner's token lives. A table made on nil has an empty
    // token, which counts as expired, so it also answers null.
    return m_ownerAlive.expired() ? nullptr : m_owner;
}

office::WordDocument &TWordTable::document()
{
    TWordTableList *list = GetOwner();
    if (!list)
        throw office::EOfficeError(QStringLiteral("the Word table belongs to no table list"));
    // Looked up on every call and never stored, so a table works on whatever document the wrapper
    // has bound at that moment.
    return list->Word().Document();
}

void TWordTable::AddRow()
{
    document().AddRow(ID);
}

void TWordTable::DeleteRow(int aIndex)
{
    document().DeleteRow(ID, aIndex);
}

int TWordTable::RowCount()
{
    return document().RowCount(ID);
}

int TWordTable::ColumnCount()
{
    return document().ColumnCount(ID);
}

QString TWordTable::GetCellValue(int aRow, int aColumn)
{
    return document().CellText(ID, aRow, aColumn);
}

void TWordTable::SetCellValue(int aRow, int aColumn, const QString &aValue)
{
    document().SetCellText(ID, aRow, aColumn, aValue);
}

bool TWordTable::GetCellVisible(int aRow, int aColumn)
{
    return document().CellVisible(ID, aRow, aColumn);
}

void TWordTable::SetCellVisible(int aRow, int aColumn, bool aValue)
{
    document().SetCellVisible(ID, aRow, aColumn, aValue);
}

TWordTableList::TWordTableList(TFileWord *aOwner)
    : m_owner(aOwner), m_ownerAlive(aOwner ? aOwner->Liveness() : std::weak_ptr<const void>())
{
}

TWordTableList::~TWordTableList()
{
    // The tables go while the list is still whole, and each sends its own notice before the list
    // sends its.
    m_items.clear();
    kelscript::NotifyDestroyed(this);
}

TFileWord *TWordTableList::GetOwner() const
{
    return m_ownerAlive.expired() ? nullptr : m_owner;
}

TFileWord &TWordTableList::Word() const
{
    TFileWord *word = GetOwner();
    if (!word)
        throw office::EOfficeError(QStringLiteral("the Word table list belongs to no Word document"));
    return *word;
}

void TWordTableList::Clear()
{
    m_items.clear(); // each table tells the scripts that hold it
}

TWordTable *TWordTableList::GetTable(int aIndex)
{
    // A wrapper made earlier is returned again, so a table index has one object and pointers held
    // by callers stay the same until Clear().
    for (const auto &t : m_items)
        if (t->ID == aIndex)
            return t.get();
    const int count = TableCount();
    // Indexes start at 1. With two tables, 1 and 2 pass, while 0 and 3 throw and leave no wrapper
    // behind.
    if (aIndex < 1 || aIndex > count)
        throw office::EOfficeError(
            QStringLiteral("table %1 does not exist (the document has %2)").arg(aIndex).arg(count));
    auto table = std::make_unique<TWordTable>(this);
    table->ID = aIndex;
    m_items.push_back(std::move(table));
    return m_items.back().get();
}

int TWordTableList::TableCount()
{
    return Word().Document().TableCount();
}

// ---------------------------------------------------------------------------------------------
// TFileWord

TFileWord::TFileWord()
{
    Tables = std::make_unique<TWordTableList>(this); // after the liveness it takes
}

TFileWord::~TFileWord()
{
    // The list goes first, so scripts lose their tables before the document. WordClose() then
    // finds Tables null, which is why it tests for it.
    Tables.reset();
    WordClose();
    kelscript::NotifyDestroyed(this);
}

void TFileWord::WordOpen()
{
    if (!WA)
        WA = std::make_unique<TWordApplication>();
}

void TFileWord::WordClose()
{
    if (Tables)
        Tables->Clear();
    WD.reset();
    WA.reset();
}

QString TFileWord::GetWordDir()
{
    // An empty directory is left empty: a slash added to it would turn relative names into paths
    // from the root.
    if (!m_wordDir.isEmpty() && !m_wordDir.endsWith(u'\\') && !m_wordDir.endsWith(u'/'))
        m_wordDir += u'/';
    return m_wordDir;
}

QString TFileWord::fullName(const QString &aFileName)
{
    // The directory is put in front of whatever name comes, so a full path works only while the
    // directory is empty. "C:\docs" and "a.doc" would give "C:/docs/a.doc".
    return QString(GetWordDir() + aFileName).replace(u'\\', u'/');
}

office::WordDocument &TFileWord::Document()
{
    if (!WD)
        throw office::EOfficeError(QStringLiteral("no Word document is open"));
    return *WD->Document;
}

void TFileWord::bind(std::unique_ptr<office::WordDocument> aDocument)
{
    // Must come first: ShowDocument() saves and releases the old document. If that save throws,
    // the old one stays bound and the new one is dropped.
    if (WD)
        ShowDocument(); // Word keeps it open for the user
    WordOpen();
    Tables->Clear();
    WD = std::make_unique<TWordDocument>(std::move(aDocument));
}

void TFileWord::DocumentNew()
{
    bind(std::make_unique<office::WordDocument>(limits()));
}

QString TFileWord::DocumentOpen(const QString &aFileName)
{
    // The file is opened before bind() runs, so a failed open leaves the current document and its
    // tables untouched.
    bind(office::WordDocument::Open(fullName(aFileName), limits()));
    return QString();
}

void TFileWord::DocumentSave(const QString &aFileName)
{
    const QString path = fullName(aFileName);
    Document().SaveAs(path);
    // Remembered only after a successful save; DocumentClose(true) then reuses this path without a
    // question.
    WD->SavedAs = path;
}

void TFileWord::DocumentClose(bool aSave)
{
    // Asking to save with no document bound is no error; the call then only clears the tables.
    if (aSave && WD) {
        QString path = WD->SavedAs;
        if (path.isEmpty()) {
            path = SaveFileName(QStringLiteral("*.docx"));
            // Throwing here, before the release below, keeps the unsaved document bound after a
            // cancelled dialog.
            if (path.isEmpty())
                throw office::EOfficeError(
                    QStringLiteral("the document was not saved: no file name was given"));
        }
        Document().SaveAs(path);
    }
    Tables->Clear();
    WD.reset();
}

void TFileWord::AddText(const QString &aText)
{
    Document().AppendText(aText);
}

void TFileWord::AddFormFieldInput(const QString &aName)
{
    Document().AddFormField(office::FieldKind::Text, aName);
}

void TFileWord::AddFormFieldCheckBox(const QString &aName)
{
    Document().AddFormField(office::FieldKind::CheckBox, aName);
}

void TFileWord::AddFormFieldComboBox(const QString &aName, const QStringList &aItems)
{
    Document().AddFormField(office::FieldKind::DropDown, aName, aItems);
}

void TFileWord::SetField(const QString &aFieldName, const QString &aValue)
{
    // The search for the document is inside the try as well, so a missing document, an unknown
    // field and a refused value end alike: OnError gets the field name, or nothing happens if no
    // handler is set.
    try {
        office::WordDocument &doc = Document();
        const int index = doc.FindField(aFieldName);
        // Field indexes start at 1, so 0 is free to mean that no field has the name.
        if (index == 0)
            throw office::EOfficeError(QStringLiteral("the document has no form field %1").arg(aFieldName));
        doc.SetFieldResult(index, aValue);
    } catch (const std::exception &) {
        if (OnError)
            OnError(this, aFieldName);
    }
}

void TFileWord::LockDocument(TWordProtectType aType)
{
    // Indexed by the number of the TWordProtectType value, so the order must follow that
    // enumeration. Entries 0 and 2 both give Comments, and ptFormFields gives Forms.
    static const office::Protection numbers[] = {office::Protection::Comments,
                                                 office::Protection::TrackedChanges,
                                                 office::Protection::Comments, office::Protection::Forms};
    // The sign is tested first, because the table is indexed directly and scripts or casts can
    // bring numbers outside the enumeration.
    if (int(aType) < 0 || size_t(aType) >= std::size(numbers))
        throw office::EOfficeError(QStringLiteral("%1 is no kind of document protection").arg(int(aType)));
    Document().Protect(numbers[aType]);
}

QString TFileWord::writeTemporary()
{
    // A fresh UUID for each call, so a file the user still has open from an earlier call is not
    // overwritten.
    const QString path = temporaryDirectory() + QStringLiteral("word-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".docx");
    Document().SaveAs(path);
    return path;
}

QString TFileWord::ShowDocument()
{
    if (!WD)
        return QString();
    // Written before the document is released: if the save throws, the document is still bound and
    // nothing is lost.
    const QString path = writeTemporary();
    Tables->Clear();
    WD.reset();
    // The desktop may take the file and still open nothing (xdg-open without a handler): the log
    // always names it.
    KelLogLine(
        Format(KelTextOr(QStringLiteral("Office.DocumentLog"), QStringLiteral("Word document %s")), {path}));
    if (!OpenUrlHook || !OpenUrlHook(QUrl::fromLocalFile(path)))
        KelShowMessage(
            Format(KelTextOr(QStringLiteral("Office.DocumentWritten"),
                             QStringLiteral("No program opens Word documents here; the document is %s")),
                   {path}));
    return path;
}

void TFileWord::SendMail(const QString &aTo)
{
    // Checked before the temporary file is written, so a refused address leaves no file behind.
    // "--utf8" would otherwise be read by the mail program as an option.
    if (aTo.startsWith(u'-'))
        throw office::EOfficeError(QStringLiteral("\"%1\" is not a mail address").arg(aTo));
    QStringList arguments{QStringLiteral("--attach"), writeTemporary()};
    // Without an address the argument is left out entirely, not passed as an empty string.
    if (!aTo.isEmpty())
        arguments << aTo;
    WordMailHook(QStringLiteral("xdg-email"), arguments);
}

// ---------------------------------------------------------------------------------------------
// TAdvFileWord

void TAdvFileWord::Execute()
{
    if (!OnField)
        return;
    office::WordDocument &doc = Document();
    // Taken once before the loop, so the handler is called for the fields present at the start.
    const int count = doc.FieldCount();
    for (int i = 1; i <= count; ++i) {
        const QString old = doc.FieldResult(i);
        QString value = old;
        OnField(this, doc.FieldName(i), value);
        // Unchanged fields are not written back, so a handler that only reads leaves the document
        // as it was.
        if (value != old)
            doc.SetFieldResult(i, value);
    }
}
