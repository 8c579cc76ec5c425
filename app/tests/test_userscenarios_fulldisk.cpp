// A dBase folder on a disk that is full while the user works in it: a row he adds in the data
// grid and applies, a short one or one with a memo pasted in (under and over 16 kB), is refused
// with a message that names the file that could not grow and the reason, and the table and memo
// files stay byte for byte as they were.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include "dbf.h"
#include "fulldisk.h"
#include "keluerror.h"
#include "programtest.h"

namespace
{

class FullDiskScenario : public ProgramTest
{
};

} // namespace

TEST_F(FullDiskScenario, rowAddedToADBaseTableOnAFullDisk_theUserIsToldTheFile_andTheTableStaysAsItWas)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString dir = disk.path();
    const QStringList days{"mon", "tue", "wed", "thu", "fri"};
    {
        TDbf table;
        table.FileName = dir + QStringLiteral("notes.dbf");
        table.FieldDefs = {{QStringLiteral("DAY"), TDbfDataType::String, 10},
                           {QStringLiteral("NOTE"), TDbfDataType::Memo},
                           {QStringLiteral("A"), TDbfDataType::String, 254},
                           {QStringLiteral("B"), TDbfDataType::String, 254},
                           {QStringLiteral("C"), TDbfDataType::String, 200},
                           {QStringLiteral("D"), TDbfDataType::String, 45}};
        table.CreateTable();
        table.Open();
        for (const QString &day : days) {
            table.Append();
            table.FieldByName(QStringLiteral("DAY"))->SetAsString(day);
            if (day == days[0])
                table.FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("open"));
            table.Post();
        }
        table.Close();
    }
    const QByteArray table = fileBytes(dir + QStringLiteral("notes.dbf"));
    const QByteArray memos = fileBytes(dir + QStringLiteral("notes.dbt"));
    // The table ends with its last page: a new record needs a page the full disk has not.
    ASSERT_EQ(table.size(), 4096);

    Start();
    NewConnection(QStringLiteral("notes"), dir, QStringLiteral("NATIVE-DBF"), QStringLiteral("File Systems"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowTables(), nullptr);
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    disk.fill();

    struct Case {
        const char *name;
        int memo;         // characters of the memo pasted into the new row; 0: none
        const char *file; // the file the message names
    };
    const int added = int(days.size()); // the new row's place in the grid
    for (const Case &c : {Case{"a short row", 0, "notes.dbf"}, Case{"a memo under 16 kB", 6000, "notes.dbt"},
                          Case{"a memo over 16 kB", 40000, "notes.dbt"}}) {
        SCOPED_TRACE(c.name);
        if (!DataPage()->findChild<QAbstractButton *>(QStringLiteral("bEdit"))->isChecked())
            DataButton("bEdit");
        DataButton("bAdd");
        ASSERT_TRUE(TypeInCell(grid, added, 1, QStringLiteral("sat")));
        if (c.memo) {
            QLineEdit *editor = EditCell(grid, added, 2);
            ASSERT_NE(editor, nullptr);
            QGuiApplication::clipboard()->setText(QString(c.memo, u'm'));
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        DataButton("bApply");
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
        const QString shown = FrmError->eError->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Cannot write file \"%1%2\": No space left on device")
                                       .arg(dir, QLatin1String(c.file))))
            << shown.toStdString();
        EXPECT_EQ(fileBytes(dir + QStringLiteral("notes.dbf")), table);
        EXPECT_EQ(fileBytes(dir + QStringLiteral("notes.dbt")), memos);
        QTest::keyClick(FrmError, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([] { return !FrmError || !FrmError->isVisible(); }));
        // the row stays to apply; given up, the page shows the table as it is
        DataButton("bCancel");
        ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() <= added + 1; }));
    }
    EXPECT_EQ(fileBytes(dir + QStringLiteral("notes.dbf")), table);
    EXPECT_EQ(fileBytes(dir + QStringLiteral("notes.dbt")), memos);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
