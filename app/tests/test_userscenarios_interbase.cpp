// The program as a user meets the Firebird commands of a connection: a NATIVE-INTERBASE
// connection to a file that does not exist yet, "Create database", a table filled with isql-fb,
// "Create backup" to a .gbk chosen in the save dialog, rows changed, "Restore backup" from that
// file: asked whether to replace the database, No leaves the rows as they are, Yes brings the old
// rows back. A backup onto an earlier one asks first, keeps the earlier one on a
// full disk and says when it is done. Firebird's embedded engine, no server; isql-fb checks the file.
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTreeWidget>

#include "firebirdtest.h"
#include "fulldisk.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "officedoc.h"
#include "programtest.h"

namespace
{

class InterBaseScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        requireFirebird();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The engine's lock and temporary files in the test's home (read once per program).
        static QTemporaryDir engine;
        QDir().mkpath(engine.filePath(QStringLiteral("lock")));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(engine.filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(engine.path()));
        file = home.filePath(QStringLiteral("shop.fdb"));
        backup = home.filePath(QStringLiteral("shop.gbk"));
    }
    QString isql(const QString &aStatements) const
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), {"-q", "-user", "SYSDBA", file});
        p.write(aStatements.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).simplified();
    }
    // The row count of t, asked again while the program's engine still holds the file.
    QString Rows() const
    {
        QString out;
        waitFor([&] {
            out = isql(QStringLiteral("SELECT COUNT(*) FROM t;\n"));
            return out.startsWith(QStringLiteral("COUNT"));
        });
        return out.section(u' ', -1);
    }
    // The new connection page filled for Firebird and OK clicked.
    void NewFirebirdConnection()
    {
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
        auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
        ASSERT_NE(name, nullptr) << "no connection page";
        Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("NATIVE-INTERBASE"));
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect"));
            dialect && dialect->findText(QStringLiteral("Firebird")) >= 0)
            Choose(dialect, QStringLiteral("Firebird"));
        TypeInto(name, QStringLiteral("Books"));
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), file);
        TypeInto(Find<QLineEdit>(QStringLiteral("eLogin")), QStringLiteral("SYSDBA"));
        TypeInto(Find<QLineEdit>(QStringLiteral("ePasswd")), QStringLiteral("masterkey"));
        ASSERT_TRUE(ClickButton(name->window(), QStringLiteral("OK")));
        ASSERT_TRUE(waitFor([&] { return ListGrid() && ListGrid()->model()->rowCount() == 1; }));
    }
    // The connection's own page: its row in the connection list, right-click, "Edit".
    static void OpenConnection()
    {
        QTableView *grid = ListGrid(QStringLiteral("FrmConnectList"));
        ASSERT_NE(grid, nullptr);
        RightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Edit"))) << MenuEntries().join(u'|').toStdString();
        ASSERT_NE(WaitFor<QLineEdit>(QStringLiteral("eConnection")), nullptr) << "no connection page";
    }
    // A command of the shown object double-clicked in the project window's command tree.
    static void RunCommand(const QString &aCommand)
    {
        auto *commands = Projects()->findChild<QTreeWidget *>(QStringLiteral("eActions"));
        ASSERT_NE(commands, nullptr);
        QTreeWidgetItem *command = nullptr;
        ASSERT_TRUE(waitFor([&] {
            commands->expandAll();
            const auto found = commands->findItems(aCommand, Qt::MatchExactly | Qt::MatchRecursive);
            command = found.isEmpty() ? nullptr : found.first();
            return command != nullptr;
        })) << "no command "
            << aCommand.toStdString() << ": " << [&] {
                   QStringList texts;
                   for (QTreeWidgetItemIterator it(commands); *it; ++it)
                       texts << (*it)->text(0);
                   return texts.join(u'|').toStdString();
               }();
        commands->scrollToItem(command);
        const QPoint at = commands->visualItemRect(command).center();
        QTest::mouseClick(commands->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(commands->viewport(), Qt::LeftButton, {}, at);
    }
    // The connection made and opened, its database created.
    void StartWithDatabase()
    {
        Start();
        NewFirebirdConnection();
        ASSERT_FALSE(HasFatalFailure());
        OpenConnection();
        ASSERT_FALSE(HasFatalFailure());
        RunCommand(QStringLiteral("Create database"));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(file); })) << "no database file";
    }
    // The connection made and opened, its database created with table t of three rows.
    void StartWithTable()
    {
        StartWithDatabase();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(isql(QStringLiteral("CREATE TABLE t (n INTEGER, name VARCHAR(20));\nCOMMIT;\n"
                                      "INSERT INTO t VALUES (1, 'one');\nINSERT INTO t VALUES (2, 'two');\n"
                                      "INSERT INTO t VALUES (3, 'three');\nCOMMIT;\n")),
                  QString());
    }

    // The save dialog given an existing file's name, typed and Enter: Qt's own question whether
    // to replace it is answered Yes, or No and the dialog is then left with Esc.
    void AnswerReplace(const QString &aPath, bool aReplace)
    {
        answers.Add([this, aPath, aReplace](QWidget *aDialog) {
            // The question opens inside the dialog's accept: answered from here.
            QTimer question;
            question.setInterval(20);
            QObject::connect(&question, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                asked << box->text();
                ClickButton(box, aReplace ? QStringLiteral("Yes") : QStringLiteral("No"));
            });
            question.start();
            const qsizetype before = asked.size();
            EnterFileName(aDialog, aPath, [&] { return asked.size() > before; });
            question.stop();
            if (aDialog->isVisible())
                QTest::keyClick(aDialog, Qt::Key_Escape);
        });
    }
    // The next question box: its text kept, aButton clicked.
    void AnswerQuestion(const QString &aButton)
    {
        answers.Add([this, aButton](QWidget *aBox) {
            auto *box = qobject_cast<QMessageBox *>(aBox);
            ASSERT_NE(box, nullptr) << "not a message box";
            questions << box->text();
            ClickButton(box, aButton);
        });
    }
    // The next message box: its text kept, OK clicked.
    void AnswerMessage()
    {
        answers.Add([this](QWidget *aBox) {
            auto *box = qobject_cast<QMessageBox *>(aBox);
            ASSERT_NE(box, nullptr) << "not a message box";
            told << box->text();
            ClickButton(box, QStringLiteral("OK"));
        });
    }
    QString LogText() const
    {
        return QString::fromUtf8(fileBytes(home.filePath(QStringLiteral("Kelbase.log"))));
    }

    QString file;
    QString backup;
    QStringList asked;     // Qt's questions whether to replace a file
    QStringList told;      // the message boxes answered
    QStringList questions; // the question boxes answered
};

} // namespace

TEST_F(InterBaseScenario, createBackUpChangeAndRestore_asksFirst_noKeepsTheRows_yesBringsTheOldOnesBack)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    StartWithTable();
    ASSERT_FALSE(HasFatalFailure());

    AnswerFile(backup);
    AnswerMessage();
    RunCommand(QStringLiteral("Create backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && QFileInfo(backup).size() > 0; })) << "no backup";
    EXPECT_EQ(told, QStringList{QStringLiteral("Backup of %1 written to %2").arg(file, backup)});

    ASSERT_EQ(isql(QStringLiteral("DELETE FROM t;\nCOMMIT;\n")), QString());
    EXPECT_EQ(Rows(), QStringLiteral("0"));
    // The database is there: the restore asks first, and No restores nothing.
    const QString question = QStringLiteral("Replace the database %1 with the backup %2?").arg(file, backup);
    AnswerFile(backup);
    AnswerQuestion(QStringLiteral("No"));
    RunCommand(QStringLiteral("Restore backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(questions, QStringList{question});
    EXPECT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_EQ(Rows(), QStringLiteral("0"));
    EXPECT_FALSE(LogText().contains(QStringLiteral("restored from"))) << LogText().toStdString();

    // Yes: the rows of the backup are back.
    AnswerFile(backup);
    AnswerQuestion(QStringLiteral("Yes"));
    AnswerMessage();
    RunCommand(QStringLiteral("Restore backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(questions, (QStringList{question, question}));
    EXPECT_EQ(told.value(1), QStringLiteral("Database %1 restored from %2").arg(file, backup));
    EXPECT_TRUE(waitFor([&] { return Rows() == QStringLiteral("3"); })) << Rows().toStdString();
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.restoring")}, QDir::Files), QStringList());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    // Closing asks whether to save the changes: No.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

// All rows marked with Selections > Select all on the data page: the Word template is filled once
// per row and the clipboard gets every row, as a CSV file would.
TEST_F(InterBaseScenario, selectAllOnTheDataPage_fillsOneDocumentPerRow_andCopiesEveryRow)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    StartWithTable();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowTables(), nullptr);
    QStringList opened;
    OpenUrlHook = [&opened](const QUrl &aUrl) {
        opened << aUrl.toLocalFile();
        return true;
    };
    office::WordDocument form;
    for (const char *name : {"N", "NAME"}) {
        form.AppendText(QLatin1String(name) + QStringLiteral(": "));
        form.AddFormField(office::FieldKind::Text, QLatin1String(name));
        form.AppendText(QStringLiteral("\r\n"));
    }
    form.SaveAs(home.filePath(QStringLiteral("letter.dotx")));

    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() >= 3; }));
    const QPoint second = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
    ASSERT_TRUE(PopupMenu(grid, second, {QStringLiteral("Selections"), QStringLiteral("Select all")}))
        << MenuEntries().join(u'|').toStdString();

    auto *page = dynamic_cast<TKelFListViewer *>(Find<QWidget>(QStringLiteral("FrmDataList")));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([page] { return page->ListData()->SelectedCount() == 3; }))
        << page->ListData()->SelectedCount();
    AnswerFile(home.filePath(QStringLiteral("letter.dotx")));
    ASSERT_TRUE(PopupMenu(grid, second, {QStringLiteral("Word"), QStringLiteral("Fill Word template")}))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return opened.size() == 3; }))
        << opened.size() << " " << answers.unexpected.join(u'|').toStdString();
    QStringList filled;
    for (const QString &document : opened) {
        auto doc = office::WordDocument::Open(document);
        filled << doc->FieldResult(1) + u' ' + doc->FieldResult(2);
    }
    filled.sort();
    EXPECT_EQ(filled, (QStringList{"1 one", "2 two", "3 three"}));

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(PopupMenu(grid, second, {QStringLiteral("Rows to clipboard")}))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    const QStringList lines =
        QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("three")).size() == 1 &&
                lines.filter(QStringLiteral("one")).size() == 1)
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    OpenUrlHook = nullptr;
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

// "Create backup" onto an earlier backup: the save dialog asks first, and No leaves the earlier file
// and runs nothing. On a full disk the backup fails, the user is told why and of which file, and
// the earlier backup stays byte for byte, nothing beside it. With room it is replaced, and the
// screen and the log say so.
TEST_F(InterBaseScenario, createBackupOntoAnEarlierOne_asksFirst_keepsItOnAFullDisk_andSaysWhenDone)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    FullDisk disk(2048);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    StartWithTable();
    ASSERT_FALSE(HasFatalFailure());
    const QString earlier = disk.path() + QStringLiteral("earlier.gbk");
    const QString said = QStringLiteral("Backup of %1 written to %2").arg(file, earlier);

    AnswerFile(earlier);
    AnswerMessage();
    RunCommand(QStringLiteral("Create backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << answers.unexpected.join(u'|').toStdString();
    EXPECT_EQ(told, QStringList{said});
    EXPECT_TRUE(waitFor([&] { return LogText().count(said) == 1; })) << LogText().toStdString();
    const QByteArray before = fileBytes(earlier);
    ASSERT_GT(before.size(), 0);
    ASSERT_EQ(
        isql(QStringLiteral("SET TERM ^;\nEXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 20000) "
                            "DO BEGIN INSERT INTO t VALUES (:i, 'row'); i = i + 1; END END^\n"
                            "SET TERM ;^\nCOMMIT;\n")),
        QString());
    const auto beside = [&] { return QDir(disk.path()).entryList(QDir::Files | QDir::Hidden); };

    // No to the question: nothing runs.
    told.clear();
    AnswerReplace(earlier, false);
    RunCommand(QStringLiteral("Create backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("earlier.gbk"))) << asked[0].toStdString();
    EXPECT_EQ(fileBytes(earlier), before);
    EXPECT_EQ(beside(), QStringList{QStringLiteral("earlier.gbk")});
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    EXPECT_EQ(LogText().count(said), 1);

    // Yes on a full disk: told why, the earlier backup kept.
    disk.fill();
    AnswerReplace(earlier, true);
    RunCommand(QStringLiteral("Create backup"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString shown = FrmError->eError->toPlainText();
    EXPECT_TRUE(shown.contains(earlier)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral(".tmp"))) << shown.toStdString();
    EXPECT_EQ(fileBytes(earlier), before);
    EXPECT_EQ(beside(), (QStringList{QStringLiteral(".filler"), QStringLiteral("earlier.gbk")}));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    QTest::keyClick(FrmError, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return !FrmError || !FrmError->isVisible(); }));

    // Yes with room: replaced, and said on screen and in the log.
    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral(".filler")));
    AnswerReplace(earlier, true);
    AnswerMessage();
    RunCommand(QStringLiteral("Create backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !told.isEmpty(); }))
        << answers.unexpected.join(u'|').toStdString();
    EXPECT_EQ(told, QStringList{said});
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(waitFor([&] { return LogText().count(said) == 2; })) << LogText().toStdString();
    EXPECT_GT(fileBytes(earlier).size(), before.size());
    EXPECT_EQ(beside(), QStringList{QStringLiteral("earlier.gbk")});

    // The new backup brings back every row, and the restore says so too.
    ASSERT_EQ(isql(QStringLiteral("DELETE FROM t;\nCOMMIT;\n")), QString());
    told.clear();
    AnswerFile(earlier);
    AnswerQuestion(QStringLiteral("Yes"));
    AnswerMessage();
    RunCommand(QStringLiteral("Restore backup"));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !told.isEmpty(); }))
        << answers.unexpected.join(u'|').toStdString();
    EXPECT_EQ(told, QStringList{QStringLiteral("Database %1 restored from %2").arg(file, earlier)});
    EXPECT_TRUE(waitFor([&] { return Rows() == QStringLiteral("20003"); })) << Rows().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
}

// A Firebird table whose columns the engine keeps in lower case, one a key word: its data page
// shows them as the engine has them, and "Define table..." on that data, then "Create Table",
// makes the new table with the same names, no quotes written into them, as isql-fb reads the
// catalog.
TEST_F(InterBaseScenario, defineTableFromLowerCaseColumns_createsThemAsTheEngineHasThem)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    StartWithDatabase();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(isql(QStringLiteral("CREATE TABLE \"Stock\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, "
                                  "\"v\" VARCHAR(9), \"order\" INTEGER);\nCOMMIT;\n"
                                  "INSERT INTO \"Stock\" VALUES (1, 'nine char', 5);\nCOMMIT;\n")),
              QString());
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < tables->model()->rowCount(); ++i)
            if (CellText(Projects(), QStringLiteral("name"), i) == QStringLiteral("Stock"))
                row = i;
        return row >= 0;
    }));
    TTbEventGrid *grid = ViewData(row);
    ASSERT_NE(grid, nullptr);
    // The data page's columns as the engine has them (column 0 numbers the rows).
    QStringList columnsShown;
    for (int i = 1; i < grid->Header()->Count(); ++i) {
        TTbGrdHdr *header = grid->Header()->GetHeader(i);
        columnsShown << (header->Caption().isEmpty() ? header->FieldName() : header->Caption());
    }
    EXPECT_EQ(columnsShown, (QStringList{"ID", "v", "order"}));
    QWidget *special = ShowSpecial();
    ASSERT_NE(special, nullptr) << "no Special page";

    // "Define table...": the table pages in a window of their own; the name typed, OK.
    answers.Add([](QWidget *aHost) {
        TypeInto(aHost->findChild<QLineEdit *>(QStringLiteral("eName")), QStringLiteral("Stock2"));
        EXPECT_TRUE(
            ClickButton(aHost->findChild<QWidget *>(QStringLiteral("FrmTableItem")), QStringLiteral("OK")));
    });
    Click(special->findChild<QAbstractButton *>(QStringLiteral("bDefTbl")));
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));

    Click(special->findChild<QAbstractButton *>(QStringLiteral("bCreateTable")));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    // The engine's catalog, read with isql-fb once the program has let the file go.
    const QString columns =
        isql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS COLUMN_NAME FROM RDB$RELATION_FIELDS "
                            "WHERE RDB$RELATION_NAME = 'Stock2' ORDER BY RDB$FIELD_POSITION;\n"));
    EXPECT_TRUE(columns.startsWith(QStringLiteral("COLUMN_NAME")) &&
                columns.endsWith(QStringLiteral(" ID v order")))
        << columns.toStdString();
    EXPECT_FALSE(columns.contains(u'"')) << columns.toStdString();
}
