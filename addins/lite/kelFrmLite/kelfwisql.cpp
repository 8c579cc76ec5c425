// Stored SQL editor page of the Lite add-in.
#include "kelfwisql.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>

#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "keldsql.h"
#include "keldtable.h"
#include "kelfifps3editor.h"
#include "kelfwitable.h"
#include "kelfwldata.h"
#include "kelfwltable.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtlformat.h"
#include "tbedit.h"
#include "udbaffected.h"
#include "utbfields.h"

namespace
{

// Runs the page for a stored SQL statement: an editor, lists of tables and fields to insert from,
// and tabs for results. The editor is bound to the "actsql" variable; running, moving through the
// filed statements and OK start with WriteSQL, so that they work on what the editor shows. Picking
// a table changes a private field, which makes RefreshHelp swap the field list. Opened results go
// to SetDataList, which replaces the old tabs. A running statement may outlast the page or its
// object, so both are watched across the call.
constexpr int padding = 44; // the most blanks an insertion adds after the end of a line

// The text apart from blanks and line breaks at both ends, with LF line ends.
QString essence(const QString &aText)
{
    QString text = TrimText(aText);
    // The pair goes first: replacing lone CRs before it would turn one CRLF into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Whether a statement text makes, drops or renames a table: the connection's table list is read
// again after it. A word that only looks so costs one reading more.
bool changesTables(const QString &aText)
{
    // Up to two words may stand before TABLE, so "CREATE GLOBAL TEMPORARY TABLE" matches. The
    // [^;]* keeps RENAME within the same statement as its ALTER TABLE.
    static const QRegularExpression ddl(
        QStringLiteral("\\b(CREATE|DROP)\\s+(\\w+\\s+){0,2}TABLE\\b|\\bALTER\\s+TABLE\\b[^;]*\\bRENAME\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(aText).hasMatch();
}

QLabel *bar(QWidget *aParent, const QString &aName, const QString &aText)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(aName);
    // A QLabel does not paint its background role unless told to fill; without this the
    // highlighted text would stand on the plain page colour.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Highlight);
    label->setForegroundRole(QPalette::HighlightedText);
    return label;
}

// The field list of the table of that name; nullptr when there is no such table.
TKelListObject *fieldsOf(TKelListObject *aTables, const QString &aName)
{
    // An empty name is not looked up at all. A table without a field list also ends as nullptr,
    // through the cast.
    TKelItemObject *table = aName.isEmpty() ? nullptr : KelFindTable(aTables, aName);
    return table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::FieldList, owDown))
                 : nullptr;
}

} // namespace

// CR ends a word and LF is skipped, so "SELECT\r\nFROM" gives SELECT and FROM. The last word needs
// no line end; an empty rest is not added.
QStringList KelCompletionWords(const QString &aWords)
{
    QStringList words;
    QString current;
    for (QChar c : aWords) {
        if (c == u'\r') {
            words << current;
            current.clear();
        } else if (c != u'\n') {
            current += c;
        }
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

// Pads the line first so that a column past its end exists: "ab" with column 4 and "X" gives "ab
// X", and column 1 gives "aXb". The tail is cut from the unpadded line, so no blanks are left
// after the inserted text.
QString KelInsertAtColumn(const QString &aLine, int aColumn, const QString &aText)
{
    const QString padded = aLine + QString(padding, u' ');
    return padded.left(qMax(0, aColumn)) + aText + aLine.mid(qMax(0, aColumn));
}

// ---------------------------------------------------------------------------------------------
// TFrmSqlItem

TFrmSqlItem::TFrmSqlItem(QWidget *aOwner) : TKelFItemViewer(aOwner), m_fields(std::make_unique<TMavFields>())
{
    setObjectName(QStringLiteral("FrmSqlItem"));
    setWindowTitle(QStringLiteral("SQL"));
    resize(640, 480);
    // These two fields hold the names picked in the lists. They belong to the page, not to the
    // stored item, so picking a table does not mark the statement as edited.
    m_fields->AddField(QStringLiteral("tables"), kft_string);
    m_fields->AddField(QStringLiteral("fields"), kft_string);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    pTop = new QWidget(Splitter);
    pTop->setObjectName(QStringLiteral("pTop"));
    PCSQL = new QTabWidget(Splitter);
    PCSQL->setObjectName(QStringLiteral("PCSQL"));
    Splitter->addWidget(pTop);
    Splitter->addWidget(PCSQL);

    eName = new TTbEdit(pTop);
    eName->setObjectName(QStringLiteral("eName"));
    eSQL = new TTbSynMemoEdit(pTop);
    eSQL->setObjectName(QStringLiteral("eSQL"));
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt pick another fixed-pitch font.
    font.setStyleHint(QFont::Monospace);
    // setLexer does not take ownership; the parent given here is what deletes the lexer with the
    // editor.
    auto *lexer = new QsciLexerSQL(eSQL);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    eSQL->setLexer(lexer);
    // The caret may stand beyond the end of a line: an insertion there fills the gap.
    eSQL->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                        QsciScintillaBase::SCVS_RECTANGULARSELECTION |
                            QsciScintillaBase::SCVS_USERACCESSIBLE);
    scpDemo = new TKelCompletionPopup(eSQL, QStringLiteral("SQL Completion"), 262, 8);
    connect(eSQL, &QsciScintilla::SCN_CHARADDED, this, [this](int aChar) {
        if (aChar == '.')
            scpDemo->StartTimer();
    });
    // After "table." the list holds that table's fields.
    scpDemo->MemberEntries = [this](const QString &aName, QStringList &aInserts, QStringList &aItems) {
        fieldEntries(aName, aInserts, aItems);
    };

    const auto action = [this](const char *aName, const QString &aText) {
        auto *a = new QAction(aText, Actions);
        a->setObjectName(QLatin1String(aName));
        return a;
    };
    actOpenRS = action("actOpenRS", QStringLiteral("Result"));
    actExecute = action("actExecute", QStringLiteral("Execute"));
    actPrevious = action("actPrevious", QStringLiteral("Previous"));
    actNext = action("actNext", QStringLiteral("Next"));
    actAddTable = action("actAddTable", QStringLiteral("Add TBL >>"));
    actAddField = action("actAddField", QStringLiteral("Add FLD >>"));
    Button1 = KelActionButton(pTop, QStringLiteral("Button1"), actOpenRS, false);
    Button2 = KelActionButton(pTop, QStringLiteral("Button2"), actExecute, false);
    Button3 = KelActionButton(pTop, QStringLiteral("Button3"), actPrevious, false);
    Button4 = KelActionButton(pTop, QStringLiteral("Button4"), actNext, false);
    Button5 = KelActionButton(pTop, QStringLiteral("Button5"), actAddTable, false);
    Button6 = KelActionButton(pTop, QStringLiteral("Button6"), actAddField, false);
    // Both stay off until RefreshHelp finds tables to insert from.
    actAddTable->setEnabled(false);
    actAddField->setEnabled(false);
    connect(actOpenRS, &QAction::triggered, this, [this] { actOpenRSExecute(); });
    connect(actExecute, &QAction::triggered, this, [this] { actExecuteExecute(); });
    connect(actPrevious, &QAction::triggered, this, [this] { actPreviousExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actAddTable, &QAction::triggered, this, [this] { actAddTableExecute(); });
    connect(actAddField, &QAction::triggered, this, [this] { actAddFieldExecute(); });

    eTables = new TKelListBox(pTop);
    eTables->setObjectName(QStringLiteral("eTables"));
    eFields = new TKelListBox(pTop);
    eFields->setObjectName(QStringLiteral("eFields"));
    // The name is both what the lists show and what they store, so the bound field holds text that
    // insertText can use as it is.
    for (TKelListBox *box : {eTables, eFields}) {
        box->SetListFieldName(QStringLiteral("name"));
        box->SetListFieldValue(QStringLiteral("name"));
    }
    connect(eTables, &QListWidget::itemDoubleClicked, this, [this] {
        // A double click calls the method directly, past the action, so the enabled state has to
        // be tested here.
        if (actAddTable->isEnabled())
            actAddTableExecute();
    });
    connect(eFields, &QListWidget::itemDoubleClicked, this, [this] {
        if (actAddField->isEnabled())
            actAddFieldExecute();
    });

    auto *side = new QVBoxLayout;
    // Two by two: the lists below keep the height they need to be read.
    auto *runs = new QGridLayout;
    runs->addWidget(Button1, 0, 0);
    runs->addWidget(Button2, 0, 1);
    runs->addWidget(Button3, 1, 0);
    runs->addWidget(Button4, 1, 1);
    side->addLayout(runs);
    side->addWidget(bar(pTop, QStringLiteral("lTables"), QStringLiteral("Tables")));
    side->addWidget(eTables, 1);
    side->addWidget(Button5);
    side->addWidget(bar(pTop, QStringLiteral("lFields"), QStringLiteral("Fields")));
    side->addWidget(eFields, 1);
    side->addWidget(Button6);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(KelEditLabel(pTop, QStringLiteral("lName"), QStringLiteral("Description:"), eName));
    nameRow->addWidget(eName, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(eSQL, 1);
    body->addLayout(side);
    auto *top = new QVBoxLayout(pTop);
    top->setContentsMargins(4, 4, 4, 4);
    top->addLayout(nameRow);
    top->addLayout(body, 1);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 2);

    resizeEvent(nullptr);
    TranslateForm();
}

// Members are destroyed before the base class deletes the child widgets. The lists are therefore
// unbound here, or they would outlive the m_fields they point to.
TFrmSqlItem::~TFrmSqlItem()
{
    // The handler captures this page; it is removed first so that unbinding the lists cannot run
    // RefreshHelp.
    if (TMavField *tables = m_fields->FieldByName(QStringLiteral("tables")))
        tables->SetOnChange(nullptr);
    eTables->SetField(nullptr);
    eFields->SetField(nullptr);
    eTables->SetListSource(nullptr);
    eFields->SetListSource(nullptr);
    freePages();
}

void TFrmSqlItem::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    Splitter->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

// Looked up at each call, so the result follows the item shown now; nullptr without an item or
// when "SQL" is of another class.
TKelDSQL *TFrmSqlItem::SQLCommon()
{
    TKelItemObject *item = ItemData();
    return item ? dynamic_cast<TKelDSQL *>(item->GetCBN(QStringLiteral("SQL"))) : nullptr;
}

TMavField *TFrmSqlItem::GetactSQL()
{
    TKelItemObject *item = ItemData();
    return item ? item->GetVariables(QStringLiteral("actsql")) : nullptr;
}

TKelListObject *TFrmSqlItem::GetTableList()
{
    // Goes up to the connection's folder list, then down to its tables. An item outside a
    // connection gives nullptr, and callers then do without the table help.
    TKelItemObject *item = ItemData();
    TKelObject *folders = item ? item->GetObjectByType(KelLiteType::ConnectDirList, owUp) : nullptr;
    return folders ? dynamic_cast<TKelListObject *>(folders->GetObjectByType(KelLiteType::TableList, owDown))
                   : nullptr;
}

// Has to follow each change of the active statement, or the editor would stay on the field of the
// one before.
void TFrmSqlItem::bindSQL()
{
    // The popup's list was meant for the text about to be replaced.
    scpDemo->Cancel();
    eSQL->SetField(GetactSQL());
    // Another statement: its lines start at the left, right of the gutter.
    eSQL->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
    // Leaving the editor writes through WriteSQL.
    eSQL->OnExit = [this](QObject *) { WriteSQL(); };
}

void TFrmSqlItem::WriteSQL()
{
    // If the editor is still bound to another field, its text belongs to another statement and
    // must not be written into this one.
    TMavField *actsql = GetactSQL();
    if (!actsql || eSQL->Field() != actsql)
        return;
    const QString text = eSQL->text();
    // Compares without outer blanks and line-end style: "SELECT 1\r\n" against a stored "SELECT 1"
    // writes nothing. Otherwise merely leaving the editor would mark the statement as changed, and
    // the handlers would file a needless copy.
    if (essence(text) != essence(actsql->GetValue()))
        actsql->SetString(TrimText(text));
}

void TFrmSqlItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    eName->SetField(item ? item->GetFBN(QStringLiteral("name")) : nullptr);
    // Starts at the position after the last filed statement: with three filed, at 3, from where
    // Previous leads to 2. This comes before bindSQL so that the editor binds to that position.
    if (TKelDSQL *sql = SQLCommon())
        sql->SetActiveSQL(sql->GetTmpCount());
    bindSQL();
    SetlCount();
    SetDefCompletion();
    TKelListObject *tables = GetTableList();
    // Without tables the statement can still be edited and run; only the lists are left unbound.
    if (!tables)
        return;
    eTables->SetListSource(tables);
    eTables->SetField(m_fields->FieldByName(QStringLiteral("tables")));
    eFields->SetField(m_fields->FieldByName(QStringLiteral("fields")));
    // Set after the bindings so that they cannot trigger it early; RefreshHelp then gives the
    // buttons and the field list their first state.
    m_fields->FieldByName(QStringLiteral("tables"))->SetOnChange([this](TMavField *) { hndlChangeTables(); });
    RefreshHelp();
}

void TFrmSqlItem::SetlCount()
{
    TKelDSQL *sql = SQLCommon();
    // Position 0 has nothing before it. Next is not switched off at the other end, because there
    // it files an edited text and empties the editor.
    actPrevious->setEnabled(sql && sql->ActiveSQL > 0);
}

void TFrmSqlItem::SetDefCompletion()
{
    // The two lists run in parallel, entry by entry: one text to show, one to insert. Whatever is
    // added to one must be added to the other.
    scpDemo->ItemList.clear();
    scpDemo->InsertList.clear();
    TKelListObject *tables = GetTableList();
    if (!tables)
        return;
    for (int i = 0; i < tables->Count(); ++i) {
        TMavField *name = tables->GetItem(i)->GetFBN(QStringLiteral("name"));
        const QString text = name ? name->GetValue() : QString();
        scpDemo->ItemList << QStringLiteral("Table \t") + text + u'\t';
        // A table name is inserted with a blank after it, a dialect word without.
        scpDemo->InsertList << text + u' ';
    }
    auto *connection =
        ItemData() ? dynamic_cast<TKelItemObject *>(ItemData()->GetObjectByType(KelLiteType::Connect, owUp))
                   : nullptr;
    TKelDConnect *connect = connection ? KelConnectOf(connection) : nullptr;
    TKelListObject *dialect = connect ? connect->GetDialect() : nullptr;
    auto *keyWords =
        dialect ? dynamic_cast<TKelItemObject *>(dialect->GetObjectByType(KelLiteType::KeyWord, owDown))
                : nullptr;
    TMavField *words = keyWords ? keyWords->GetFBN(QStringLiteral("words")) : nullptr;
    // If the connection, dialect or word list is missing, the text is empty and no words are
    // added; the tables from above remain.
    for (const QString &word : KelCompletionWords(words ? words->GetValue() : QString())) {
        scpDemo->ItemList << QStringLiteral("Word \t") + word + u'\t';
        scpDemo->InsertList << word;
    }
}

void TFrmSqlItem::fieldEntries(const QString &aTable, QStringList &aInserts, QStringList &aItems)
{
    // An unknown name, such as an alias before the dot, adds nothing to either list.
    TKelListObject *fields = fieldsOf(GetTableList(), aTable);
    if (!fields)
        return;
    for (int i = 0; i < fields->Count(); ++i) {
        TMavField *name = fields->GetItem(i)->GetFBN(QStringLiteral("name"));
        const QString text = name ? name->GetValue() : QString();
        // A nameless field is skipped in both lists at once, which keeps them in step.
        if (text.isEmpty())
            continue;
        aItems << QStringLiteral("Field \t") + text + u'\t';
        aInserts << text;
    }
}

void TFrmSqlItem::RefreshHelp()
{
    TKelListObject *tables = GetTableList();
    if (!tables || tables->Count() == 0) {
        actAddTable->setEnabled(false);
        actAddField->setEnabled(false);
        return;
    }
    actAddTable->setEnabled(true);
    // While no table is picked the name is empty and fields is nullptr: "Add FLD" goes off and
    // eFields has no source, but "Add TBL" stays on.
    TKelListObject *fields = fieldsOf(tables, m_fields->FieldByName(QStringLiteral("tables"))->GetValue());
    actAddField->setEnabled(fields != nullptr);
    eFields->SetListSource(fields);
}

void TFrmSqlItem::hndlChangeTables()
{
    RefreshHelp();
}

void TFrmSqlItem::insertText(const QString &aText)
{
    int line = 0, index = 0;
    eSQL->getCursorPosition(&line, &index);
    // The cursor index stops at the end of the line; blanks beyond it are counted apart. Four past
    // the end of a line of 10 gives column 14.
    const int virtualSpace =
        int(eSQL->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL, 0L));
    const int column = index + virtualSpace;
    QString current = eSQL->text(line);
    // The line's text comes with its line end. That is cut off so that the selection below covers
    // the text alone and the break to the next line survives.
    while (current.endsWith(u'\n') || current.endsWith(u'\r'))
        current.chop(1);
    // Groups the replacement, so that one undo brings the old line back.
    eSQL->beginUndoAction();
    eSQL->setSelection(line, 0, line, int(current.size()));
    eSQL->replaceSelectedText(KelInsertAtColumn(current, column, aText));
    eSQL->endUndoAction();
    eSQL->setFocus();
    // Caps the column as KelInsertAtColumn does: on a line of 10 with the caret at 60, at most 44
    // blanks are added, so "ID" goes in at 54 and the caret lands at 56.
    eSQL->setCursorPosition(line, qMin(column, int(current.size()) + padding) + int(aText.size()));
}

void TFrmSqlItem::actAddTableExecute()
{
    insertText(m_fields->FieldByName(QStringLiteral("tables"))->GetValue());
}

void TFrmSqlItem::actAddFieldExecute()
{
    // The comma lets several picks in a row build a column list, as in "ID, NAME, ".
    insertText(m_fields->FieldByName(QStringLiteral("fields"))->GetValue() + QStringLiteral(", "));
}

void TFrmSqlItem::actExecuteExecute()
{
    scpDemo->Cancel(); // a statement runs: no list over the editor
    WriteSQL();
    TKelDSQL *sql = SQLCommon();
    if (!sql)
        return;
    // The editor's text is what runs: an empty editor runs nothing, and says so.
    if (TMavField *actsql = GetactSQL(); actsql && actsql->GetValue().trimmed().isEmpty()) {
        KelShowMessage(KelTextOr(QStringLiteral("kelfwisql.nothing_to_run"),
                                 QStringLiteral("There is no statement to run")));
        return;
    }
    // The statement waits on the server: a script or timer may free it (or close this page)
    // meanwhile, and then nothing of either is touched again.
    const QPointer<TFrmSqlItem> self(this);
    const TWatchedPtr<TKelObject> alive(Data);
    // Worked out before the run, since afterwards sql may be gone or hold another text.
    const bool changes = changesTables(sql->textToRun());
    ErrTry();
    try {
        sql->Exec();
        // What the statement changed, as its engine told it.
        if (self && !ErrExcept() && MavScriptRowsAffected() >= 0)
            StatusBar(1, Format(KelTextOr(QStringLiteral("kelfwisql.rows_changed"),
                                          QStringLiteral("Rows changed: %s")),
                                {QString::number(MavScriptRowsAffected())}));
    } catch (const std::exception &) {
        // Page and statement are touched only if both still exist; the exception may arrive after
        // either was freed.
        if (!self || !alive)
            return;
        TMavField *actsql = GetactSQL();
        // A failed statement is filed as well, if it was edited and is not empty, so its text is
        // not lost and can be corrected.
        if (actsql && actsql->Changed() && !actsql->GetValue().trimmed().isEmpty()) {
            sql->AddTmp();
            SetlCount();
        }
    }
    // Made or dropped or not, the tree then lists what the database has.
    if (changes && self && alive)
        KelRereadTablesLater(GetTableList());
}

void TFrmSqlItem::actOpenRSExecute()
{
    scpDemo->Cancel(); // a statement runs: no list over the editor
    WriteSQL();
    TKelDSQL *sql = SQLCommon();
    if (!sql)
        return;
    const QPointer<TFrmSqlItem> self(this); // see actExecuteExecute
    const TWatchedPtr<TKelObject> alive(Data);
    const bool changes = changesTables(sql->textToRun());
    // The result is owned here until a page takes it, so the early return below frees it.
    std::unique_ptr<TKelListObject> result = sql->OpenSQL();
    if (!self || !alive)
        return; // the result goes
    if (changes)
        KelRereadTablesLater(GetTableList()); // see actExecuteExecute
    SetDataList(std::move(result));
    TMavField *actsql = GetactSQL();
    if (actsql && actsql->Changed() && !actsql->GetValue().trimmed().isEmpty()) {
        // Copied before AddTmp and put back after it, so the editor's text does not depend on what
        // filing does to the field.
        const QString text = actsql->GetValue();
        sql->AddTmp();
        // The editor keeps the statement just opened, as filed.
        actsql->SetValue(text);
        // The handlers file only changed text; with the mark cleared, opening the statement again
        // or moving away does not file it twice.
        actsql->SetChanged(false);
        bindSQL();
        SetlCount();
    }
}

void TFrmSqlItem::actPreviousExecute()
{
    WriteSQL();
    TKelDSQL *sql = SQLCommon();
    TMavField *actsql = GetactSQL();
    if (sql && actsql) {
        // Read before AddTmp, so the step counts from the position the user saw even if filing
        // moves it.
        const int active = sql->ActiveSQL;
        if (active > 0) {
            // Unfiled edits would be lost with the move, so they are filed first; an empty text is
            // not worth keeping.
            if (actsql->Changed() && !actsql->GetValue().trimmed().isEmpty())
                sql->AddTmp();
            sql->SetActiveSQL(active - 1);
            bindSQL();
        }
    }
    SetlCount();
}

void TFrmSqlItem::actNextExecute()
{
    WriteSQL();
    TKelDSQL *sql = SQLCommon();
    TMavField *actsql = GetactSQL();
    if (sql && actsql) {
        const int active = sql->ActiveSQL;
        // With three filed statements, Next goes from 2 to 3. At 3 there is none further: an
        // edited text is filed and the editor emptied, an unchanged one stays as it is.
        if (sql->GetTmpCount() > active) {
            sql->SetActiveSQL(active + 1);
            eSQL->clear();
            bindSQL();
        } else if (actsql->Changed()) {
            sql->AddTmp();
            bindSQL();
            // An empty editor for a new statement.
            eSQL->clear();
        }
    }
    SetlCount();
}

void TFrmSqlItem::ClickOK()
{
    WriteSQL();
    TKelDSQL *sql = SQLCommon();
    TMavField *actsql = GetactSQL();
    // Files the last edits before the base class closes the page.
    if (sql && actsql && actsql->Changed() && !actsql->GetValue().trimmed().isEmpty())
        sql->AddTmp();
    TKelItemObject *item = ItemData();
    TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
    // Remembered now, because the flag is needed again after the base class's OK.
    const bool scratch = name && name->GetValue() == KelTemporalySQL;
    if (scratch)
        item->SetChanged(false);
    TKelFItemViewer::ClickOK();
    // Applying the edit marks it again: the scratch statement is never written.
    if (scratch)
        item->SetChanged(false);
}

// The page may close only if the base class and each result page agree. The first refusal ends the
// questions, so later pages are not asked.
bool TFrmSqlItem::HasClose()
{
    if (!TKelFItemViewer::HasClose())
        return false;
    for (int i = 0; i < PCSQL->count(); ++i)
        for (TKelFViewer *page : PCSQL->widget(i)->findChildren<TKelFViewer *>(Qt::FindDirectChildrenOnly))
            if (!page->HasClose())
                return false;
    return true;
}

void TFrmSqlItem::freePages()
{
    // Runs backwards because removeTab shifts the indexes of the tabs after it.
    for (int i = PCSQL->count() - 1; i >= 0; --i) {
        QWidget *sheet = PCSQL->widget(i);
        // removeTab only detaches the sheet, so it is deleted separately, after its viewers have
        // been told to close.
        PCSQL->removeTab(i);
        for (TKelFViewer *page : sheet->findChildren<TKelFViewer *>(Qt::FindDirectChildrenOnly))
            page->MyCloseForm();
        delete sheet; // the data page frees its data list
        // Lets pending events run between tabs, but holds back clicks and keys that could reach
        // the page while it is being taken apart.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // m_dataList does not own the list, which went with its page; a kept pointer would dangle.
    m_dataList = nullptr;
}

void TFrmSqlItem::SetDataList(std::unique_ptr<TKelListObject> aList)
{
    if (!aList)
        return;
    // Result pages with edits not applied are asked before they go.
    for (int i = 0; i < PCSQL->count(); ++i)
        for (TKelFViewer *page : PCSQL->widget(i)->findChildren<TKelFViewer *>(Qt::FindDirectChildrenOnly))
            if (!page->HasClose())
                return; // the new list goes
    // Done only after all pages have agreed, so a refusal leaves the old results whole.
    freePages();
    m_dataList = aList.get();
    // Each factory registered for the list's type adds a tab, so one result can appear on several
    // pages at once.
    for (int l = 0; LibraryList && l < LibraryList->Count(); ++l) {
        TKelLibrary *library = LibraryList->GetLibrary(l);
        for (int v = 0; v < library->ViewCount(); ++v) {
            TKelView *factory = library->GetView(v);
            if (factory->TypeObject != aList->TypeObject)
                continue;
            auto *sheet = new QWidget(PCSQL);
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            TKelFViewer *page = nullptr;
            try {
                // The page gets a bare pointer; who owns the list is settled after the loop, once
                // all pages are made.
                page = factory->CreateView(sheet, aList.get());
            } catch (const std::exception &) {
                page = nullptr; // a factory without a page
            }
            if (!page) {
                // Removes the empty sheet, with any child a failed factory left in it, and goes on
                // with the next factory.
                delete sheet;
                continue;
            }
            page->SetOnStatusBar([this](quint8 aBar, const QString &aText) { StatusBar(aBar, aText); });
            // Qt::Widget clears the window flags, so that a viewer made as a window sits inside
            // the tab. setParent also hides it, hence the show() below.
            page->setParent(sheet, Qt::Widget);
            layout->addWidget(page);
            const int index = PCSQL->addTab(sheet, page->windowTitle());
            // An index outside the image list, -1 for example, leaves the tab without an icon.
            if (factory->ImageIndex >= 0 && factory->ImageIndex < LibraryList->Images.size())
                PCSQL->setTabIcon(index, QIcon(LibraryList->Images.at(factory->ImageIndex)));
            page->show();
            page->Refresh(nullptr);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // The data page owns the list it shows; one no page took goes here.
    if (KelDataListShownByPage(aList.get()))
        (void)aList.release();
    else
        m_dataList = nullptr;
}

void TFrmSqlItem::MyCloseForm()
{
    TKelFItemViewer::MyCloseForm();
    SetDataList(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TKelVSqlItem

TKelVSqlItem::TKelVSqlItem()
{
    SetName(QStringLiteral("SQLItem"));
    TypeObject = KelLiteType::SQL;
}

TKelFViewer *TKelVSqlItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Until release() the page belongs to this function, so a throwing SetData cannot leave an
    // unfinished editor under aOwner.
    auto page = std::make_unique<TFrmSqlItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterSqlItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSqlItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(380, KelRegisterSqlItemView);
