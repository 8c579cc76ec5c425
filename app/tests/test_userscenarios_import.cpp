// The import wizard as a user meets it: on a row of the connection list Ctrl+I opens the wizard,
// the text comes from the clipboard, ";" is chosen, Next leads through the assignment to Finish,
// and the imported connections are in the list and, saved at closing, in the layout database.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>

#include "kelsqlite.h"
#include "programtest.h"

namespace
{

class ImportScenario : public ProgramTest
{
protected:
    static void Click(QWidget *aForm, const char *aName)
    {
        auto *w = aForm->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(w, nullptr) << aName;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << aName;
        // a radio button or check box takes a click on its mark or text, as a user gives it, not
        // one in the empty width its layout stretched it to
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    static QString PageShown(QWidget *aForm)
    {
        auto *book = aForm->findChild<QStackedWidget *>(QStringLiteral("Notebook"));
        return book && book->currentWidget() ? book->currentWidget()->objectName() : QString();
    }
};

} // namespace

TEST_F(ImportScenario, ctrlI_importsRowsFromTheClipboardIntoTheConnectionList)
{
    Start();
    NewConnection(QStringLiteral("first"), home.filePath(QStringLiteral("a.sqlite")));
    ASSERT_FALSE(HasFatalFailure());
    // The alias holds the separator inside qualifiers, and O'Neil an apostrophe.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("coname;model;dialect;alias\r\n"
                       "imported one;NATIVE-SQLITE;SQLite;\"/tmp/x;y.sqlite\"\r\n"
                       "O'Neil;NATIVE-SQLITE;SQLite;/tmp/o.sqlite\r\n"));
    QStringList pages;
    answers.Add([&pages](QWidget *aForm) {
        pages << PageShown(aForm);
        Click(aForm, "bNext"); // Welcome: into the current list
        pages << PageShown(aForm);
        Click(aForm, "Button2"); // From Clipboard
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bNext"); // Format: the first row is the header
        pages << PageShown(aForm);
        Click(aForm, "eSeparator1"); // Středník
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bNext");
        pages << PageShown(aForm);
        Click(aForm, "bFinish");
    });
    QTableView *grid = ListGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(pages, (QStringList{"Welcome", "Source", "Format", "Separators", "Assign", "Finish"}));
    EXPECT_TRUE(waitFor([&] { return ListGrid()->model()->rowCount() == 3; }))
        << ListGrid()->model()->rowCount() << " "
        << QString::fromUtf8([&] {
               QFile f(home.filePath(QStringLiteral("Kelbase.log")));
               f.open(QIODevice::ReadOnly);
               return f.readAll();
           }())
               .toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); }); // save at closing
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(LayoutHolds(QStringLiteral("imported one")));
    EXPECT_TRUE(LayoutHolds(QStringLiteral("/tmp/x;y.sqlite")));
    EXPECT_TRUE(LayoutHolds(QStringLiteral("O'Neil")));
}
