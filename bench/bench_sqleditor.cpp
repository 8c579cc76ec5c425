// The stored SQL editor page (offscreen, in a window) on a statement whose newest entry has
// 10,000 lines, below a connection with 1,000 tables: the time from a key to the editor's repaint,
// typing at the end and in the middle of the text, and from Ctrl+Space until the completion list
// is shown. The reference is a bare QScintilla editor with the SQL lexer on the same text, the
// same size and font, typed at in the same way.
//
//   bench_sqleditor [keys] [runs]     defaults: 200 keys per place, 3 runs after a warm-up round
//   BENCH_SLOW=1 lists every key over 10 ms (to tell a steady cost from a stray one)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "benchplugins.h"
#include "kelcreatelite.h"
#include "keldsql.h"
#include "kelfifps3editor.h"
#include "kelfwisql.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "tbedit.h"

namespace
{

constexpr int tableCount = 1000;
constexpr int lineCount = 10000;

QString tableName(int i)
{
    // Four digits is a minimum width, so 1 gives t0001 and 1000 gives t1000. The typed text in
    // typeAt and the completion prefixes in main depend on this padding.
    return QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
}

void buildTables(const QString &aFile)
{
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(aFile);
    c.Open();
    // One transaction around all the CREATE statements; without it SQLite would commit each of the
    // 1,000 tables separately.
    c.Execute(QStringLiteral("BEGIN"));
    for (int i = 1; i <= tableCount; ++i)
        c.Execute(
            QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(30), total NUMERIC(10, 2))")
                .arg(tableName(i)));
    c.Execute(QStringLiteral("COMMIT"));
}

// 10,000 lines of statements over the tables, CR LF as the history keeps them.
QString bigStatement()
{
    QStringList lines;
    for (int i = 0; i < lineCount; ++i) {
        const QString a = tableName(i % tableCount + 1), b = tableName((i * 7) % tableCount + 1);
        switch (i % 4) {
        case 0:
            lines << QStringLiteral("SELECT a.id, a.name, b.total -- line %1").arg(i);
            break;
        case 1:
            lines << QStringLiteral("  FROM %1 a JOIN %2 b ON b.id = a.id").arg(a, b);
            break;
        case 2:
            lines << QStringLiteral(" WHERE a.name LIKE 'x%%' AND b.total > %1.25").arg(i);
            break;
        default:
            lines << QStringLiteral(" ORDER BY a.name;");
        }
    }
    // The separator stands only between lines, so the text ends in " ORDER BY a.name;" without a
    // line break and the editor's last line is not an empty one.
    return lines.join(QStringLiteral("\r\n"));
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints. The count rises just
        // before the painting itself, but processUntil looks at it only once processEvents has
        // returned, when that paint is done.
        return false;
    }
};

// The condition is tested before any event is processed, so work already done while the key was
// being delivered ends the wait at once. AllEvents does not sleep when the queue is empty, which
// keeps idle waiting out of the times. After 2 seconds it gives up without telling the caller: a
// key that causes no repaint is then recorded as about 2000 ms.
void processUntil(const std::function<bool()> &aDone)
{
    QElapsedTimer deadline;
    deadline.start();
    while (!aDone() && deadline.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// sendEvent delivers synchronously and does not take ownership, so the events can live on the
// stack and the target has handled both press and release when this returns. The handling is
// therefore part of the time measured by the callers.
void key(QWidget *aTarget, int aKey, Qt::KeyboardModifiers aModifiers, const QString &aText)
{
    QKeyEvent press(QEvent::KeyPress, aKey, aModifiers, aText);
    QCoreApplication::sendEvent(aTarget, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, aModifiers, aText);
    QCoreApplication::sendEvent(aTarget, &release);
}

// Milliseconds from each key until the editor has painted again: aKeys characters typed at
// line aLine's end (then taken back with Backspace, which is measured too).
std::vector<double> typeAt(QsciScintilla *aEditor, int aLine, int aKeys)
{
    const QString word = QStringLiteral("select name from t0001 where id = 1 ");
    aEditor->setFocus();
    // The line end position lies before the CR LF, so the typed characters extend the line itself.
    aEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                           aEditor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, aLine));
    aEditor->ensureCursorVisible();
    PaintCounter counter;
    aEditor->viewport()->installEventFilter(&counter);
    // Handles the paints left over from the focus change and the caret jump; otherwise one of them
    // could pass for the repaint of the first key.
    QCoreApplication::processEvents();
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < aKeys; ++i) {
        // Blocks of 36 keys, the length of the word, alternate between typing and erasing: keys 0
        // to 35 type it, 36 to 71 send Backspace, 72 starts typing again. With 200 keys that makes
        // 108 characters and 92 Backspaces, so the run stops partway through an erasing block.
        const bool back = (i / word.size()) % 2 == 1;
        const QChar c = word[i % word.size()];
        const int painted = counter.paints;
        clock.start();
        if (back)
            key(aEditor, Qt::Key_Backspace, Qt::NoModifier, QString());
        else
            key(aEditor, c.toUpper().unicode(), Qt::NoModifier, c); // Qt's key codes are Latin-1
        processUntil([&] { return counter.paints > painted; });
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    aEditor->viewport()->removeEventFilter(&counter);
    // Printed after the loop so that the output does not disturb the times. The index tells what
    // the key was: key 40 falls in the second block of 36 and is a Backspace.
    if (qEnvironmentVariableIsSet("BENCH_SLOW"))
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i] > 10)
                std::printf("    key %zu: %.2f ms\n", i, times[i]);
    return times;
}

// Milliseconds from Ctrl+Space after aPrefix on a new last line until the completion list has
// painted, closed with Escape each time.
std::vector<double> complete(QsciScintilla *aEditor, TKelCompletionPopup *aPopup, const QString &aPrefix,
                             int aTimes)
{
    aEditor->setFocus();
    const int last = aEditor->lines() - 1;
    aEditor->setCursorPosition(last, aEditor->lineLength(last));
    // The last line has no line end, so its length is also the column of its end. The prefix goes
    // onto a line of its own, and the caret is then set behind it explicitly.
    aEditor->insertAt(QStringLiteral("\r\n") + aPrefix, last, aEditor->lineLength(last));
    aEditor->setCursorPosition(last + 1, int(aPrefix.size()));
    aEditor->ensureCursorVisible();
    QCoreApplication::processEvents();
    PaintCounter counter;
    aPopup->List()->viewport()->installEventFilter(&counter);
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < aTimes; ++i) {
        const int painted = counter.paints;
        clock.start();
        key(aEditor, Qt::Key_Space, Qt::ControlModifier, QString());
        // Both conditions are needed: an open popup may not have been drawn yet, and the paint
        // count has to pass the value taken before this key.
        processUntil([&] { return aPopup->IsOpen() && counter.paints > painted; });
        // A list that stays closed adds no time and ends the series, so the result can be short or
        // empty; median, longest and the target check in main allow for that.
        if (!aPopup->IsOpen()) {
            std::printf("    the completion list did not open after \"%s\"\n", qPrintable(aPrefix));
            break;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
        // Closing happens after the time is taken and before the next round, which has to start
        // with a closed list.
        key(aEditor, Qt::Key_Escape, Qt::NoModifier, QString());
        QCoreApplication::processEvents();
    }
    aPopup->List()->viewport()->removeEventFilter(&counter);
    const int shown = aPopup->List()->count();
    // Takes back the inserted line, also after an early break, so that the next prefix starts from
    // the same text.
    aEditor->undo();
    std::printf("    completion after \"%s\": %d entries\n", qPrintable(aPrefix), shown);
    return times;
}

// Takes a copy because sorting would reorder the caller's values. An even count yields the upper
// of the two middle values, so 1, 2, 3, 4 gives 3; an empty list gives -1.
double median(std::vector<double> aValues)
{
    if (aValues.empty())
        return -1;
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

double longest(const std::vector<double> &aValues)
{
    if (aValues.empty())
        return -1;
    return *std::max_element(aValues.begin(), aValues.end());
}

struct Figures {
    std::vector<double> end, middle, completion;
    // Appends the single times instead of averaging rounds, so the final medians are taken over
    // every key of the counted rounds: 3 runs of 200 keys give 600 values per place.
    void add(const Figures &aRun)
    {
        end.insert(end.end(), aRun.end.begin(), aRun.end.end());
        middle.insert(middle.end(), aRun.middle.begin(), aRun.middle.end());
        completion.insert(completion.end(), aRun.completion.begin(), aRun.completion.end());
    }
};

void print(const char *aName, const std::vector<double> &aTimes)
{
    std::printf("  %-28s median %6.2f ms, longest %6.2f ms (%zu)\n", aName, median(aTimes), longest(aTimes),
                aTimes.size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // toInt gives 0 for text that is not a number, so such an argument ends up at the lower limit,
    // 10 keys or 1 run. These limits also keep the key lists from being empty when the ratios are
    // formed.
    const int keys = args.size() > 1 ? std::max(10, args[1].toInt()) : 200;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir dir;
    BenchPlugins env;
    if (!env.Load(dir, {"kelLite.so", "kelDialect.so", "kelFrmLite.so"}))
        return 1;

    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    QElapsedTimer build;
    build.start();
    buildTables(file);
    TKelItemObject *connection = BenchSqliteConnection(file);
    auto *statements =
        dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::SQLList, owDown));
    TKelListObject *tables = connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    if (!statements || !tables || tables->Count() < tableCount) {
        std::fprintf(stderr, "the connection holds no statement folder or not all tables\n");
        return 1;
    }
    TKelItemObject *statement = statements->AddItemType(KelLiteType::SQL);
    statement->BeginEdit();
    statement->GetFBN(QStringLiteral("name"))->SetString(QStringLiteral("big"));
    statement->ApplyEdit();
    auto *sql = dynamic_cast<TKelDSQL *>(statement->GetCBN(QStringLiteral("SQL")));
    // The order matters: the long text is set and added last, which makes it the newest entry.
    sql->ActSQL()->SetString(QStringLiteral("SELECT 1"));
    sql->AddTmp();
    sql->ActSQL()->SetString(bigStatement());
    sql->AddTmp();
    std::printf("%d tables, newest entry of %d lines, made in %.2f s\n", tables->Count(), lineCount,
                build.nsecsElapsed() / 1e9);

    // The editor page in a window as the workbench shows it.
    QWidget window;
    window.setLayout(new QVBoxLayout);
    window.resize(1000, 700);
    TKelVSqlItem factory;
    auto *page = dynamic_cast<TFrmSqlItem *>(factory.CreateView(&window, statement));
    window.layout()->addWidget(page);
    window.show();
    window.activateWindow();
    // Lets the layout settle before the size of the page's editor is read for the bare one.
    QCoreApplication::processEvents();
    std::printf("editor page: %d lines, %d completion entries, editor %dx%d\n", page->eSQL->lines(),
                int(page->scpDemo->InsertList.size()), page->eSQL->width(), page->eSQL->height());

    // The bare editor: same text, font, size.
    QWidget bareWindow;
    bareWindow.resize(page->eSQL->size());
    auto *bare = new QsciScintilla(&bareWindow);
    bare->setUtf8(true);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    auto *lexer = new QsciLexerSQL(bare);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    bare->setLexer(lexer);
    bare->setText(page->eSQL->text());
    bare->setGeometry(0, 0, page->eSQL->width(), page->eSQL->height());
    // Declared after bareWindow and so destroyed before it, while the editor it was given still
    // exists. It gets the page's own lists below, so both editors complete from the same entries.
    TKelCompletionPopup barePopup(bare, QStringLiteral("SQL Completion"), 262, 8);
    barePopup.ItemList = page->scpDemo->ItemList;
    barePopup.InsertList = page->scpDemo->InsertList;

    // Runs the same sequence on either editor and hides the window afterwards, so the other one is
    // measured without it on the screen.
    const auto measure = [&](QWidget *aWindow, QsciScintilla *aEditor, TKelCompletionPopup *aPopup) {
        aWindow->show();
        aWindow->activateWindow();
        QCoreApplication::processEvents();
        Figures f;
        f.end = typeAt(aEditor, aEditor->lines() - 1, keys);
        f.middle = typeAt(aEditor, aEditor->lines() / 2, keys);
        // The prefixes differ in how many table names begin with them: 999 with t0, 100 with t05
        // (t0500 to t0599), none with SEL, which is the start of a keyword.
        for (const QString &prefix : {QStringLiteral("t0"), QStringLiteral("t05"), QStringLiteral("SEL")}) {
            const auto times = complete(aEditor, aPopup, prefix, 10);
            f.completion.insert(f.completion.end(), times.begin(), times.end());
        }
        aWindow->hide();
        return f;
    };

    Figures page_, bare_;
    // The inclusive bound adds the warm-up: 3 runs make 4 rounds, and round 0 is printed but not
    // added to the totals. Page and bare editor take turns within a round, so a slow change in
    // machine load affects both.
    for (int i = 0; i <= runs; ++i) {
        std::printf("round %d%s:\n", i, i == 0 ? " (warm-up, left out)" : "");
        std::printf("  SQL editor page:\n");
        const Figures p = measure(&window, page->eSQL, page->scpDemo);
        std::printf("  bare QScintilla:\n");
        const Figures b = measure(&bareWindow, bare, &barePopup);
        print("page, key at the end", p.end);
        print("bare, key at the end", b.end);
        print("page, key in the middle", p.middle);
        print("bare, key in the middle", b.middle);
        print("page, Ctrl+Space to list", p.completion);
        print("bare, Ctrl+Space to list", b.completion);
        std::fflush(stdout);
        if (i > 0) {
            page_.add(p);
            bare_.add(b);
        }
    }

    std::printf("all %d rounds:\n", runs);
    print("page, key at the end", page_.end);
    print("bare, key at the end", bare_.end);
    print("page, key in the middle", page_.middle);
    print("bare, key in the middle", bare_.middle);
    print("page, Ctrl+Space to list", page_.completion);
    print("bare, Ctrl+Space to list", bare_.completion);
    // Page over bare: medians of 3 ms and 2 ms give 1.50x, which still meets the target.
    const double endRatio = median(page_.end) / median(bare_.end);
    const double middleRatio = median(page_.middle) / median(bare_.middle);
    std::printf("ratios to the bare editor: key at the end %.2fx, in the middle %.2fx\n", endRatio,
                middleRatio);
    const auto met = [](bool aMet) { return aMet ? "met" : "MISSED"; };
    // Only the page's keys count here, at both places. A single slow key is enough to miss the
    // target, however good the medians are.
    const double worstKey = std::max(longest(page_.end), longest(page_.middle));
    // The check for an empty completion list is needed because longest returns -1 then, which
    // would pass as under 50 ms. A missed target shows only in this text; the exit code stays 0.
    std::printf(
        "targets: key median <= 1.5x bare %s, no key over 16 ms %s (longest %.2f ms), completion < 50 ms "
        "%s (longest %.2f ms)\n",
        met(endRatio <= 1.5 && middleRatio <= 1.5), met(worstKey <= 16), worstKey,
        met(!page_.completion.empty() && longest(page_.completion) < 50), longest(page_.completion));
    // The page is a child of window, so it is closed and deleted here while window still exists;
    // deleting it also removes it from window's children, which prevents a second delete.
    window.layout()->removeWidget(page);
    page->MyCloseForm();
    delete page;
    kelError = nullptr;
    return 0;
}
