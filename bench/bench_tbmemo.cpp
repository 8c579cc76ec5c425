// Editor speed: loading a 100,000-line SQL file into TTbMemo against QScintilla's setText with its
// SQL lexer on the same text, jumping to the end, and typing at the end and in the middle with
// the repaint each keystroke triggers. Targets: keystroke under 2 ms, load no slower than
// QScintilla (ratio at most 1).
#include "tbmemo.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <chrono>
#include <cstdio>

namespace
{

using Clock = std::chrono::steady_clock;

// Elapsed wall time in milliseconds with the fraction kept, taken from a steady clock so that a
// change of the system time cannot disturb a measurement.
double msSince(Clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// The line's index picks one of five statement forms, so any five neighbouring lines hold them all
// and the text is the same on each run.
QString makeSql(int Lines)
{
    QString text;
    // With CR LF the five forms are 63, 59, 57, 63 and 62 characters long, 60.8 on average, so 62
    // a line normally holds the whole text without a second allocation.
    text.reserve(Lines * 62);
    for (int i = 0; i < Lines; ++i) {
        switch (i % 5) {
        case 0:
            // arg fills both %1 marks with the same number, padded to six characters, so the
            // length of a form does not depend on i up to 999,999.
            text += QStringLiteral("INSERT INTO orders (id, note) VALUES (%1, 'note %1');\r\n").arg(i, 6);
            break;
        case 1:
            text += QStringLiteral("  // order %1 checked by \"batch\" runner, see 'ticket'\r\n").arg(i, 6);
            break;
        case 2:
            text += QStringLiteral("SELECT o.id, o.total FROM orders o WHERE o.id = %1;\r\n").arg(i, 6);
            break;
        case 3:
            text +=
                QStringLiteral("UPDATE customers SET name = 'Nov\u00e1k %1' WHERE id = %1;\r\n").arg(i, 6);
            break;
        default:
            text += QStringLiteral("DELETE FROM order_lines WHERE order_id = %1 AND qty < 0;\r\n").arg(i, 6);
            break;
        }
    }
    return text;
}

// Sends one typed character and lets the control paint what it asked for.
void typeOne(QWidget *W, char C)
{
    QTest::keyClick(W, C);
    // A repaint asked for with update() is only queued. Without this call the timings would cover
    // the edit but not the painting.
    QCoreApplication::processEvents();
}

// Returns the mean time per keystroke in milliseconds, so a single slow one is averaged away. N
// must be above zero. The letters run from a to z and start again, with no line break among them.
double typeMany(QWidget *W, int N)
{
    const auto start = Clock::now();
    for (int i = 0; i < N; ++i)
        typeOne(W, char('a' + i % 26));
    return msSince(start) / N;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lineCount = 100000;
    const QString sql = makeSql(lineCount);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.sql"));
    {
        // The block ends the life of f, which flushes and closes the file before anything loads
        // it.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(sql.toUtf8());
    }
    std::printf("text: %d lines, %.1f MB\n", lineCount, sql.toUtf8().size() / 1e6);

    TTbMemo memo;
    memo.resize(900, 700);
    memo.show();
    QCoreApplication::processEvents();

    // The first load of the process also pays for one-time set-up (allocator, codecs).
    auto start = Clock::now();
    memo.GetLines()->LoadFromFile(file);
    const double coldLoad = msSince(start);
    // Each timed load starts from an empty editor, and the events are processed here so that the
    // repaint after clearing is not charged to the next figure.
    memo.SetText(QString());
    QCoreApplication::processEvents();

    start = Clock::now();
    memo.GetLines()->LoadFromFile(file);
    const double memoFile = msSince(start);
    QCoreApplication::processEvents();
    // Measured from the same start as memoFile, so this figure contains the load as well as the
    // first paint.
    const double memoFileShown = msSince(start);
    memo.SetText(QString());
    QCoreApplication::processEvents();

    // The text is already in memory here, so this figure leaves out reading and decoding the file.
    start = Clock::now();
    memo.SetText(sql);
    const double memoSet = msSince(start);
    QCoreApplication::processEvents();
    const double memoShown = msSince(start);

    QsciScintilla sci;
    QsciLexerSQL lexer;
    // The lexer is attached before the clock starts, so the cost of setting it up stays out of the
    // figures. The size is the same as the memo's, to keep the painted area comparable.
    sci.setLexer(&lexer);
    sci.resize(900, 700);
    sci.show();
    QCoreApplication::processEvents();
    start = Clock::now();
    sci.setText(sql);
    const double sciSet = msSince(start);
    QCoreApplication::processEvents();
    const double sciShown = msSince(start);
    sci.clear();
    QCoreApplication::processEvents();
    start = Clock::now();
    {
        // Reading, decoding from UTF-8 and setText are timed together, as the counterpart of
        // LoadFromFile.
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        sci.setText(QString::fromUtf8(f.readAll()));
    }
    const double sciFile = msSince(start);
    QCoreApplication::processEvents();

    std::printf("TTbMemo first load of the process:    %8.1f ms\n", coldLoad);
    std::printf("TTbMemo LoadFromFile:                 %8.1f ms (with first paint %.1f ms)\n", memoFile,
                memoFileShown);
    std::printf("QScintilla read file + setText:       %8.1f ms\n", sciFile);
    std::printf("TTbMemo SetText:                      %8.1f ms (with first paint %.1f ms)\n", memoSet,
                memoShown);
    std::printf("QsciScintilla setText (SQL lexer):    %8.1f ms (with first paint %.1f ms)\n", sciSet,
                sciShown);
    // Below 1 the memo is faster: 50 ms against 100 ms prints 0.50.
    std::printf("load ratio TTbMemo / QScintilla:      %8.2f setText, %.2f with first paint, %.2f from the "
                "file (target <= 1)\n",
                memoSet / sciSet, memoShown / sciShown, memoFile / sciFile);

    memo.setFocus();
    start = Clock::now();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::printf("jump to the end (Ctrl+End + repaint): %8.3f ms\n", msSince(start));

    const double atEnd = typeMany(&memo, 1000);
    std::printf("keystroke at the end:                 %8.3f ms (target < 2)\n", atEnd);

    memo.SetCurY(lineCount / 2);
    memo.SetCurX(20);
    // The repaint caused by moving the caret is finished before typeMany starts its clock.
    QCoreApplication::processEvents();
    const double inMiddle = typeMany(&memo, 1000);
    std::printf("keystroke in the middle:              %8.3f ms (target < 2)\n", inMiddle);

    // The worst case for colouring: a quote that turns every line below into a string.
    memo.SetCurY(1000);
    memo.SetCurX(0);
    QCoreApplication::processEvents();
    start = Clock::now();
    typeOne(&memo, '\'');
    std::printf("quote opening a string at line 1000:  %8.3f ms\n", msSince(start));
    start = Clock::now();
    // Timed apart from the quote itself, so that work put off until the end of the text is shown
    // shows up in this figure.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::printf("then jump to the end (recolours):     %8.3f ms\n", msSince(start));
    // Only the typing and load figures are judged. The two quote timings and the jump to the end
    // are printed without a target.
    const auto met = [](bool aMet) { return aMet ? "met" : "MISSED"; };
    std::printf("targets: keystroke under 2 ms at the end %s, in the middle %s; load at most QScintilla's: "
                "setText %s, with first paint %s, from the file %s\n",
                met(atEnd < 2), met(inMiddle < 2), met(memoSet <= sciSet), met(memoShown <= sciShown),
                met(memoFile <= sciFile));
    // The exit code is 0 even when a target is missed, so a script has to read the printed line.
    return 0;
}
