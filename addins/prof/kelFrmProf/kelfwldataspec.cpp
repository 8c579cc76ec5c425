// The "Special" page of the data lists.
#include "kelfwldataspec.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "codes.h"
#include "kelcreatefrmprof.h"
#include "kelddata.h"
#include "keldfields.h"
#include "keldtable.h"
#include "kelfsimpleform.h"
#include "kelfview.h"
#include "kelfwitable.h"
#include "kelfwldata.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "udbddl.h"
#include "udbselect.h"

namespace
{

constexpr quint16 kelDataListType = KelLiteType::DataList;

TKelDTable *tableBehaviour(TKelItemObject *aItem)
{
    return aItem ? dynamic_cast<TKelDTable *>(aItem->GetCBN(QStringLiteral("Table"))) : nullptr;
}

// Keeps a read-only memo as high as its text wrapped at the memo's width, so that every line of
// a description shows however wide the page is.
class MemoFit : public QObject
{
public:
    explicit MemoFit(QPlainTextEdit *aMemo) : QObject(aMemo), m_memo(aMemo)
    {
        connect(aMemo, &QPlainTextEdit::textChanged, this, &MemoFit::fit);
    }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aWatched == m_memo && (aEvent->type() == QEvent::Resize || aEvent->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit()
    {
        const int width = m_memo->viewport()->width();
        if (width <= 0)
            return;
        // Laid out as the memo lays out its lines: each paragraph wrapped at the width inside
        // the document's margins.
        const qreal margin = m_memo->document()->documentMargin();
        qreal lines = 0;
        for (const QString &paragraph : m_memo->toPlainText().split(u'\n')) {
            QTextLayout layout(paragraph, m_memo->font());
            layout.setTextOption(m_memo->document()->defaultTextOption());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width - 2 * margin);
                lines += line.height();
            }
            layout.endLayout();
        }
        const QMargins m = m_memo->contentsMargins();
        // (the memo scrolls once its last line comes within a pixel of the bottom margin)
        const int height =
            qMax(qCeil(lines + 2 * margin) + 1 + m.top() + m.bottom(), m_memo->minimumSizeHint().height());
        if (m_memo->height() != height || m_memo->minimumHeight() != height)
            m_memo->setFixedHeight(height);
    }

    QPlainTextEdit *m_memo;
};

QPlainTextEdit *memo(QWidget *aParent, const QString &aName, const QStringList &aLines)
{
    auto *edit = new QPlainTextEdit(aLines.join(u'\n'), aParent);
    edit->setObjectName(aName);
    edit->setReadOnly(true);
    edit->setFrameStyle(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As high as its text, wrapped at the width it is given: every line of the description shows.
    edit->installEventFilter(new MemoFit(edit));
    return edit;
}

// The description of the table a data list shows (its columns' declared lengths and decimals);
// nullptr for a query result with no table behind it, or when the engine cannot describe it.
std::unique_ptr<TMavTableProperties> shownTable(TKelDDataList *aData)
{
    const QString name = aData->GetTableName();
    TMavSelector *selector = aData->Selector();
    if (name.isEmpty() || !selector || !selector->ModelAlive())
        return nullptr;
    auto properties = std::make_unique<TMavTableProperties>(selector->Model);
    try {
        selector->Model->GetTableProperties(name, properties.get());
    } catch (const std::exception &) {
        return nullptr; // the lengths then come from the values shown
    }
    return properties;
}

// The described column of that name: the one spelt so, else one differing in case only.
const TMavTableField *describedColumn(const TMavTableProperties *aTable, const QString &aName)
{
    if (!aTable)
        return nullptr;
    for (TMavField *f : *aTable->Fields)
        if (f->Name() == aName)
            return dynamic_cast<const TMavTableField *>(f);
    return dynamic_cast<const TMavTableField *>(aTable->Fields->FieldByName(aName));
}

// The digits of a number's text before its decimal point (its sign and separators not counted).
int wholeDigitsOf(const QString &aValue)
{
    int digits = 0;
    for (const QChar ch : aValue) {
        if (ch.isDigit())
            ++digits;
        else if (ch == u'.' || ch == u',' || ch == u'e' || ch == u'E')
            break;
    }
    return digits;
}

} // namespace

TFrmSQLListProf::TFrmSQLListProf(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmSQLListProf"));
    setWindowTitle(QStringLiteral("Special"));
    // The page edits nothing of the list: no OK and Cancel.
    Panel1->hide();
    const auto action = [this](const char *aName, const QString &aText, void (TFrmSQLListProf::*aHandler)()) {
        auto *a = new QAction(aText, this);
        a->setObjectName(QLatin1String(aName));
        connect(a, &QAction::triggered, this, aHandler);
        return a;
    };
    actDefTbl = action("actDefTbl", QStringLiteral("Define table..."), &TFrmSQLListProf::actDefTblExecute);
    actCreateTable =
        action("actCreateTable", QStringLiteral("Create Table"), &TFrmSQLListProf::actCreateTableExecute);
    actDropTable =
        action("actDropTable", QStringLiteral("Drop Table"), &TFrmSQLListProf::actDropTableExecute);
    actViewData = action("actViewData", QStringLiteral("View Data"), &TFrmSQLListProf::actViewDataExecute);
    bDefTbl = KelActionButton(this, QStringLiteral("bDefTbl"), actDefTbl, false);
    bCreateTable = KelActionButton(this, QStringLiteral("bCreateTable"), actCreateTable, false);
    bDropTable = KelActionButton(this, QStringLiteral("bDropTable"), actDropTable, false);
    bViewData = KelActionButton(this, QStringLiteral("bViewData"), actViewData, false);
    Memo1 = memo(this, QStringLiteral("Memo1"),
                 {KelTextOr(QStringLiteral("kelfwldataspec.memo1_line1"),
                            QStringLiteral("Definuje tabulku na z právě zobrazeného výstupu.")),
                  KelTextOr(QStringLiteral("kelfwldataspec.memo1_line2"),
                            QStringLiteral("Nejdříve zadejte název tabulky a nastavte vlastnosti ")),
                  KelTextOr(QStringLiteral("kelfwldataspec.memo1_line3"), QStringLiteral("sloupců."))});
    Memo2 = memo(this, QStringLiteral("Memo2"),
                 {KelTextOr(QStringLiteral("kelfwldataspec.memo2_line1"),
                            QStringLiteral("Vytvoří tabulku na základě definice."))});
    Memo3 = memo(this, QStringLiteral("Memo3"),
                 {KelTextOr(QStringLiteral("kelfwldataspec.memo3_line1"),
                            QStringLiteral("Odstraní definovanou tabulku z databáze pokud již byla ")),
                  KelTextOr(QStringLiteral("kelfwldataspec.memo3_line2"), QStringLiteral("vytvořena."))});
    Memo4 = memo(this, QStringLiteral("Memo4"),
                 {KelTextOr(QStringLiteral("kelfwldataspec.memo4_line1"),
                            QStringLiteral("Zobrazí data ve vytvořené tabulce do nového okna."))});
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    const QList<QPair<QPushButton *, QPlainTextEdit *>> rows{
        {bDefTbl, Memo1}, {bCreateTable, Memo2}, {bDropTable, Memo3}, {bViewData, Memo4}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i, 0, Qt::AlignTop);
        grid->addWidget(rows[i].second, i, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(rows.size(), 1);
    RefreshButtons();
    TranslateForm();
}

TFrmSQLListProf::~TFrmSQLListProf() = default;

TKelItemObject *TFrmSQLListProf::DefinedTable() const
{
    return m_alone ? m_alone.get() : m_table.get();
}

void TFrmSQLListProf::SetData(TKelObject *aObject)
{
    if (aObject != Data) {
        m_table.reset(nullptr);
        m_alone.reset();
    }
    TKelFItemViewer::SetData(aObject);
    RefreshButtons();
}

void TFrmSQLListProf::RefreshButtons()
{
    const bool defined = DefinedTable() != nullptr;
    actCreateTable->setEnabled(defined);
    actDropTable->setEnabled(defined);
    actViewData->setEnabled(defined);
}

TKelListObject *TFrmSQLListProf::TableListOf(TKelObject *aDataList)
{
    if (!aDataList)
        return nullptr;
    TKelObject *folder = aDataList->GetObjectByType(KelLiteType::ConnectDirTableItem, owUp);
    if (!folder)
        if (TKelObject *folders = aDataList->GetObjectByType(KelLiteType::ConnectDirList, owUp))
            folder = folders->GetObjectByType(KelLiteType::ConnectDirTableItem, owDown);
    auto *item = dynamic_cast<TKelItemObject *>(folder);
    return item ? item->GetChild() : nullptr;
}

TFrmSimpleForm *TFrmSQLListProf::HostPages(QWidget *aOwner, TKelObject *aObject)
{
    auto *host = new TFrmSimpleForm(aOwner);
    const QPointer<TFrmSimpleForm> alive(host);
    // Events run between the pages: a script or timer may free the object meanwhile.
    const TWatchedPtr<TKelObject> objectAlive(aObject);
    for (int l = 0; LibraryList && l < LibraryList->Count() && objectAlive; ++l) {
        TKelLibrary *library = LibraryList->GetLibrary(l);
        for (int v = 0; v < library->ViewCount() && alive && objectAlive; ++v) {
            TKelView *factory = library->GetView(v);
            if (!factory->CanCreateTo(aObject))
                continue;
            auto *sheet = new QWidget(host->PC);
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            TKelFViewer *page = nullptr;
            try {
                page = factory->CreateView(sheet, aObject);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                ErrRaise(aObject->TypeObject, KelFrmProfName(), QStringLiteral("cannot_create_viewer"),
                         QString::fromUtf8(e.what()), {ttError});
            }
            if (!page) {
                delete sheet;
                continue;
            }
            if (dynamic_cast<TKelFItemViewer *>(page))
                page->OnChangeForm = [alive](TKelObject *aTarget) {
                    if (alive)
                        alive->hndlChangeForm(aTarget);
                };
            page->setParent(sheet, Qt::Widget);
            layout->addWidget(page);
            host->PC->addTab(sheet, page->windowTitle());
            page->show();
            page->Refresh(nullptr);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (!objectAlive) {
        delete alive;
        return nullptr;
    }
    // The form opens where its pages' controls can be read: never below what its layout asks,
    // and not at the few pixels of an empty window.
    if (alive)
        alive->resize(alive->sizeHint().expandedTo(alive->minimumSizeHint()).expandedTo(QSize(640, 440)));
    return alive;
}

void TFrmSQLListProf::defineColumns(TKelItemObject *aTable)
{
    // The new table's field list asks the server for the tables: a script or timer may close this
    // page, or free the table (with its connection), meanwhile.
    const QPointer<TFrmSQLListProf> alive(this);
    const TWatchedPtr<TKelObject> tableAlive(aTable);
    auto *fields = dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::FieldList, owDown));
    if (!alive || !tableAlive)
        return;
    auto *rows = dynamic_cast<TKelListObject *>(Data);
    auto *data = Data ? dynamic_cast<TKelDDataList *>(Data->GetCBN(QStringLiteral("DataList"))) : nullptr;
    if (!fields || !data || !data->Head)
        return;
    TMavFields *head = data->Head.get();
    // A table's columns keep their declared lengths and decimals; the description is asked of
    // the server, meanwhile a script or timer may close this page or free the table or the list.
    const TWatchedPtr<TKelObject> listAlive(Data);
    const std::unique_ptr<TMavTableProperties> described = shownTable(data);
    if (!alive || !tableAlive || !listAlive)
        return;
    // Over the rows loaded, by position: the longest value text of each column (the length of
    // a string no table describes) and the most digits before the decimal point (the precision
    // a number needs when nothing describes it).
    QList<int> longest(head->Count(), 0);
    QList<int> wholeDigits(head->Count(), 0);
    for (int r = 0; rows && r < rows->Count(); ++r) {
        const TMavFields *row = rows->GetItem(r)->Fields.get();
        for (int c = 0; c < head->Count() && c < row->Count(); ++c) {
            const QString value = row->GetField(c)->GetValue();
            longest[c] = qMax(longest[c], int(value.size()));
            if (head->GetField(c)->FieldType() == kft_float)
                wholeDigits[c] = qMax(wholeDigits[c], wholeDigitsOf(value));
        }
    }
    TMavIndexFields *primary = described ? described->Indexes->FindPrimaryIndex() : nullptr;
    for (int c = 0; c < head->Count(); ++c) {
        const TMavField *column = head->GetField(c);
        const TMavTableField *declared = describedColumn(described.get(), column->Name());
        TKelItemObject *field = fields->GetChild();
        field->TypeObject = KelLiteType::Field;
        field->Inserted = true;
        field->BeginEdit();
        field->New();
        const auto set = [field](const char *aName, const QString &aValue) {
            if (TMavField *f = field->GetFBN(QLatin1String(aName)))
                f->SetValue(aValue);
        };
        set("name", column->Name());
        // A memo the table declares stays one, whatever type its values are read as.
        const TMavFieldType type =
            declared && declared->FieldType() == kft_memo ? kft_memo : column->FieldType();
        set("type", FieldTypeTokelbStr(type));
        if (type == kft_string) {
            if (declared && declared->Length > 0)
                set("length", QString::number(declared->Length));
            else if (longest[c] > 255)
                set("type", FieldTypeTokelbStr(kft_memo));
            else
                set("length", QString::number(longest[c]));
        } else if (type == kft_float) {
            // A float declared without size stays one (a double precision column). A result's
            // decimals are its own where it tells them; the digits come from the values then.
            const int scale = declared ? declared->Scale : column->Scale() >= 0 ? column->Scale() : 3;
            const int length = declared ? declared->Length : qMax(9, wholeDigits[c] + scale);
            set("length", QString::number(length));
            set("scale", QString::number(scale));
        }
        // The table's key stays the key; otherwise a column takes nulls as the table declares.
        if (declared) {
            const bool key = primary && primary->FieldByName(column->Name());
            set("state", QString::number(key ? 2 : declared->NotNull ? 0 : 1));
        }
        field->ApplyEdit();
    }
}

void TFrmSQLListProf::actDefTblExecute()
{
    if (!DefinedTable()) {
        TKelListObject *tables = TableListOf(Data);
        TKelItemObject *table = nullptr;
        if (tables) {
            table = tables->GetChild();
            m_table.reset(table);
        } else {
            m_alone = std::make_unique<TKelTblItemObject>(nullptr);
            table = m_alone.get();
        }
        table->TypeObject = KelLiteType::Table;
        table->New();
        table->Inserted = true;
        if (tables) {
            const QPointer<TFrmSQLListProf> alive(this);
            defineColumns(table);
            if (!alive || !DefinedTable())
                return;
        }
    }
    TKelItemObject *table = DefinedTable();
    table->BeginEdit();
    // The pages and the form wait on the user: a script or timer may close this page meanwhile.
    const QPointer<TFrmSQLListProf> page(this);
    TFrmSimpleForm *host = HostPages(this, table);
    if (host) {
        const QPointer<TFrmSimpleForm> alive(host);
        TModalResult result = mrNone;
        KelShowModal(host, result);
        if (alive)
            alive->deleteLater();
    }
    if (!page)
        return;
    Refresh(nullptr);
    RefreshButtons();
}

void TFrmSQLListProf::actCreateTableExecute()
{
    KelCreateTableReported(DefinedTable());
}

void TFrmSQLListProf::actDropTableExecute()
{
    KelDropTableAsked(DefinedTable());
}

void TFrmSQLListProf::actViewDataExecute()
{
    TKelItemObject *item = DefinedTable();
    TKelDTable *table = tableBehaviour(item);
    if (!table)
        return;
    ErrTry();
    const QString tableName = table->TableName();
    auto list = std::make_unique<TKelListObject>(item);
    list->TypeObject = kelDataListType;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    if (!data)
        return;
    // The name goes into the statement quoted by the connection's driver.
    data->SQL()->SetText(
        Format(QStringLiteral("SELECT * FROM %s"), {KelQuotedTableName(table->Model(), tableName)}));
    // The question for the table's columns and the open wait on the server: a script or timer
    // may close this page, or free the table (with its connection), meanwhile.
    const QPointer<TFrmSQLListProf> alive(this);
    const TWatchedPtr<TKelObject> tableAlive(item);
    const auto gone = [&] { return !alive || !tableAlive; };
    data->SetTableName(tableName);
    if (gone())
        return;
    data->Threaded = true;
    data->FillSQLForAllFields();
    data->OpenRS();
    if (gone())
        return;
    TFrmSimpleForm *host = HostPages(this, list.get());
    // The data page that shows the list owns it from now on; without one it goes here.
    if (KelDataListShownByPage(list.get()))
        (void)list.release();
    if (host) {
        host->setWindowTitle(tableName);
        host->show();
    }
}

TKelFViewer *TKelVSQLListProf::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto page = std::make_unique<TFrmSQLListProf>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterSQLListProfView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSQLListProf>(aHandle, aName);
}

KEL_FRMPROF_UNIT(300, KelRegisterSQLListProfView);
