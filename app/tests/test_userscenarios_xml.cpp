// The XML project as a user meets it: a file added through the file dialog, its elements
// browsed, a value and an attribute edited, an element added and one deleted, the window closed
// with the save question answered; the file is read back with Qt's own XML reader. And objects
// saved to an XML file from their pop-up menu.
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "kelfviewlist.h"
#include "keluerror.h"
#include "keluobject.h"
#include "keluservices.h"
#include "kelxmlread.h"
#include "programtest.h"

namespace
{

const QByteArray fixture = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<catalog HREF=\"http://example.org/?a=1&amp;b=2\">\n"
                           "  <!-- books -->\n"
                           "  <book title='Kel&apos;s guide' year=\"2020\">\n"
                           "    <code><![CDATA[x<y]]></code>\n"
                           "    <price>10</price>\n"
                           "  </book>\n"
                           "  <book title=\"Second\" year=\"2021\"/>\n"
                           "</catalog>\n";

class XmlScenario : public ProgramTest
{
protected:
    // The XML project window, its page made current as a click on its tab does.
    TFrmTreeList *XmlWindow()
    {
        TFrmTreeList *window = nullptr;
        for (TFrmTreeList *w : FrmMain->findChildren<TFrmTreeList *>())
            if (w->Root() && w->Root()->TypeObject == 951)
                window = w;
        if (!window)
            return nullptr;
        for (QTabWidget *tabs : FrmMain->findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(window) || tabs->widget(i) == window) {
                    QTabBar *bar = tabs->tabBar();
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                }
        waitFor([&] { return window->isVisible(); });
        return window;
    }
    // The visible grid of the list page the window shows, once its list has aRows items.
    static QTableView *Grid(TFrmTreeList *aWindow, const QString &aPage, int aRows)
    {
        QTableView *grid = nullptr;
        waitFor(
            [&] {
                grid = nullptr;
                for (auto *page : aWindow->findChildren<TKelFListViewer *>(aPage))
                    if (page->isVisible() && page->ListData() && page->ListData()->Count() == aRows)
                        for (auto *g : page->findChildren<QTableView *>())
                            if (g->isVisible())
                                grid = g;
                return grid != nullptr;
            },
            20000);
        return grid;
    }
    static QPoint Cell(QTableView *aGrid, int aRow, int aCol = 1)
    {
        return aGrid->visualRect(aGrid->model()->index(aRow, aCol)).center();
    }
    static bool Menu(QTableView *aGrid, const QPoint &aAt, const QString &aEntry)
    {
        QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {}, aAt);
        RightClick(aGrid->viewport(), aAt);
        return ClickMenuEntry(aEntry);
    }
    // Opens the row's item from its pop-up menu.
    static void Open(QTableView *aGrid, int aRow)
    {
        ASSERT_TRUE(Menu(aGrid, Cell(aGrid, aRow), QStringLiteral("Open")))
            << MenuEntries().join(u'|').toStdString();
    }
    template <class W> static W *Visible(QWidget *aIn, const QString &aName)
    {
        W *found = nullptr;
        waitFor([&] {
            found = nullptr;
            for (W *w : aIn->findChildren<W *>(aName))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }
    // Answers the next file dialog with a path typed into its name edit.
    void AnswerFile(const QString &aPath)
    {
        answers.Add([aPath](QWidget *aDialog) {
            auto *name = aDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            name->setText(aPath);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
    // Clicks OK of the element or file page the window shows.
    static void Ok(TFrmTreeList *aWindow)
    {
        auto *ok = Visible<QAbstractButton>(aWindow, QStringLiteral("bOk"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    // Edit on the row's pop-up menu, aText typed over the element's value, OK.
    static void EditValue(TFrmTreeList *aWindow, QTableView *aGrid, int aRow, const QString &aText)
    {
        ASSERT_TRUE(Menu(aGrid, Cell(aGrid, aRow), QStringLiteral("Edit")));
        auto *value = Visible<QPlainTextEdit>(aWindow, QStringLiteral("eValue"));
        ASSERT_NE(value, nullptr);
        if (!value->isActiveWindow()) {
            value->window()->activateWindow();
            waitFor([&] { return value->isActiveWindow(); });
        }
        value->setFocus(Qt::MouseFocusReason);
        value->selectAll();
        QTest::keyClicks(value, aText);
        Ok(aWindow);
    }
    static QStringList Parsed(const QString &aPath) { return KelXmlOutline(aPath); }
    QString Write(const QString &aName, const QByteArray &aBytes)
    {
        QFile f(home.filePath(aName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return f.fileName();
    }
};

} // namespace

TEST_F(XmlScenario, addEditAddDeleteAndClose_asksToSave_andOnlyTheEditsDiffer)
{
    const QString file = Write(QStringLiteral("catalog.xml"), fixture);
    const QStringList original = Parsed(file);
    Start();
    TFrmTreeList *window = XmlWindow();
    ASSERT_NE(window, nullptr);

    // Add the file: right-click on the empty list, the file dialog, the path typed.
    QTableView *files = Grid(window, QStringLiteral("FrmXMLList"), 0);
    ASSERT_NE(files, nullptr);
    AnswerFile(file);
    ASSERT_TRUE(Menu(files, QPoint(40, files->viewport()->height() - 8), QStringLiteral("Add XML file")))
        << MenuEntries().join(u'|').toStdString();
    files = Grid(window, QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr) << answers.unexpected.join(u'\n').toStdString();

    // Open it: its top element, then the top element's children (the comment and two books).
    Open(files, 0);
    QTableView *top = Grid(window, QStringLiteral("FrmXMLNodeList"), 1);
    ASSERT_NE(top, nullptr);
    Open(top, 0);
    QTableView *books = Grid(window, QStringLiteral("FrmXMLNodeList"), 3);
    ASSERT_NE(books, nullptr);

    // An attribute of the first book: "year" chosen, a new value typed, OK.
    ASSERT_TRUE(Menu(books, Cell(books, 1), QStringLiteral("Edit")))
        << MenuEntries().join(u'|').toStdString();
    auto *params = Visible<QComboBox>(window, QStringLiteral("eParams"));
    ASSERT_NE(params, nullptr);
    params->setFocus(Qt::MouseFocusReason);
    while (params->currentText() != QStringLiteral("year") && params->currentIndex() < params->count() - 1)
        QTest::keyClick(params, Qt::Key_Down);
    ASSERT_EQ(params->currentText(), QStringLiteral("year"));
    TypeInto(Visible<QLineEdit>(window, QStringLiteral("eParval")), QStringLiteral("2022"));
    Ok(window);
    ASSERT_FALSE(HasFatalFailure());

    // A value of the first book's "price".
    books = Grid(window, QStringLiteral("FrmXMLNodeList"), 3);
    ASSERT_NE(books, nullptr);
    Open(books, 1);
    QTableView *inBook = Grid(window, QStringLiteral("FrmXMLNodeList"), 2);
    ASSERT_NE(inBook, nullptr);
    EditValue(window, inBook, 1, QStringLiteral("12"));
    ASSERT_FALSE(HasFatalFailure());

    // A new element "isbn" with a value; then "code" deleted.
    inBook = Grid(window, QStringLiteral("FrmXMLNodeList"), 2);
    ASSERT_NE(inBook, nullptr);
    ASSERT_TRUE(Menu(inBook, Cell(inBook, 0), QStringLiteral("New")));
    TypeInto(Visible<QLineEdit>(window, QStringLiteral("eName")), QStringLiteral("isbn"));
    auto *value = Visible<QPlainTextEdit>(window, QStringLiteral("eValue"));
    value->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(value, QStringLiteral("978-80"));
    Ok(window);
    ASSERT_FALSE(HasFatalFailure());
    inBook = Grid(window, QStringLiteral("FrmXMLNodeList"), 3);
    ASSERT_NE(inBook, nullptr);
    ASSERT_TRUE(Menu(inBook, Cell(inBook, 0), QStringLiteral("Delete")));
    ASSERT_NE(Grid(window, QStringLiteral("FrmXMLNodeList"), 2), nullptr);
    EXPECT_EQ(Parsed(file), original); // nothing is written before the save

    // Closing asks whether to save: Yes.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    QStringList expected = original;
    expected.replace(expected.indexOf(QStringLiteral("catalog/book title=Kel's guide year=2020")),
                     QStringLiteral("catalog/book title=Kel's guide year=2022"));
    expected.removeAll(QStringLiteral("catalog/book/code"));
    expected.removeAll(QStringLiteral("catalog/book/code: x<y"));
    expected.replace(expected.indexOf(QStringLiteral("catalog/book/price: 10")),
                     QStringLiteral("catalog/book/price: 12"));
    expected.insert(expected.indexOf(QStringLiteral("catalog/book/price: 12")) + 1,
                    QStringLiteral("catalog/book/isbn"));
    expected.insert(expected.indexOf(QStringLiteral("catalog/book/isbn")) + 1,
                    QStringLiteral("catalog/book/isbn: 978-80"));
    EXPECT_EQ(Parsed(file), expected);
    const QString text = QString::fromUtf8([&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_TRUE(text.contains(QStringLiteral("HREF="))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<!-- books -->"))) << text.toStdString();
}

// With "Auto save" and "Save in transaction" ticked, every applied edit is saved at once; the XML
// files are kept in their own files, so adding one and editing its element says nothing wrong, and
// the edit reaches the file when the window's save question is answered.
TEST_F(XmlScenario, withAutoSaveTicked_addingAFileAndEditingAValue_isNoError)
{
    const QString file = Write(QStringLiteral("auto.xml"), "<r><v>1</v></r>");
    QFile ini(home.filePath(QStringLiteral("Kelbase.ini"))); // both boxes ticked in an earlier run
    const bool made = !ini.exists();
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Append));
    ini.write(made ? "[SETTINGS]\r\nSAVE_PROPERTY=3\r\n" : "SAVE_PROPERTY=3\r\n");
    ini.close();
    Start();
    ASSERT_TRUE(KelSettingBit(QStringLiteral("save_property"), 0));
    ASSERT_TRUE(KelSettingBit(QStringLiteral("save_property"), 1));
    TFrmTreeList *window = XmlWindow();
    ASSERT_NE(window, nullptr);
    QTableView *files = Grid(window, QStringLiteral("FrmXMLList"), 0);
    ASSERT_NE(files, nullptr);
    AnswerFile(file);
    ASSERT_TRUE(Menu(files, QPoint(40, files->viewport()->height() - 8), QStringLiteral("Add XML file")));
    files = Grid(window, QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr) << answers.unexpected.join(u'\n').toStdString();
    Open(files, 0);
    QTableView *top = Grid(window, QStringLiteral("FrmXMLNodeList"), 1);
    ASSERT_NE(top, nullptr);
    EditValue(window, top, 0, QStringLiteral("2"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();

    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(Parsed(file).contains(QStringLiteral("r: 2"))) << Parsed(file).join(u'|').toStdString();
}

TEST_F(XmlScenario, saveToXml_fromThePopupMenu_writesTheChosenFile)
{
    const QString file = Write(QStringLiteral("small.xml"), "<r><v>1</v></r>");
    const QString target = home.filePath(QStringLiteral("export.xml"));
    Start();
    TFrmTreeList *window = XmlWindow();
    ASSERT_NE(window, nullptr);
    QTableView *files = Grid(window, QStringLiteral("FrmXMLList"), 0);
    ASSERT_NE(files, nullptr);
    AnswerFile(file);
    ASSERT_TRUE(Menu(files, QPoint(40, files->viewport()->height() - 8), QStringLiteral("Add XML file")));
    files = Grid(window, QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr);
    AnswerFile(target);
    ASSERT_TRUE(Menu(files, Cell(files, 0), QStringLiteral("Save to XML")))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); }));
    const QStringList lines = Parsed(target);
    EXPECT_TRUE(lines.contains(QStringLiteral("document/creator/module: kelXML")));
    EXPECT_TRUE(lines.contains(QStringLiteral("document/xml/name: ") + file))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("document/xml/xml-node/xml-node/value: 1")))
        << lines.join(u'\n').toStdString();
    Stop(); // nothing changed: no question
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

namespace
{

// How the user answers the question about a file another program changed meanwhile.
struct ChangedFileCase {
    const char *button; // of the question box
    bool written;       // the edit made here reached the file
    bool reloaded;      // the window shows the other program's elements
};

class XmlChangedFileScenario : public XmlScenario, public ::testing::WithParamInterface<ChangedFileCase>
{
};

} // namespace

// An XML file open here, an element's value edited; meanwhile another program writes the file.
// "Save XML file" asks what to do: Yes writes the edit over the other program's change, No reads
// the file again (the edit is dropped, the other program's elements shown), Cancel writes
// nothing and keeps the edit, which closing the window then offers to save.
TEST_P(XmlChangedFileScenario, theSaveAsksFirst_andEachAnswerKeepsWhatItSays)
{
    const ChangedFileCase c = GetParam();
    const QString file =
        Write(QStringLiteral("prices.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<list>\n  <price>10</price>\n  <tax>1</tax>\n</list>\n");
    const QByteArray theirs = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<list>\n  <price>99</price>\n  <tax>1</tax>\n  <note>theirs</note>\n</list>\n";
    Start();
    TFrmTreeList *window = XmlWindow();
    ASSERT_NE(window, nullptr);
    QTableView *files = Grid(window, QStringLiteral("FrmXMLList"), 0);
    ASSERT_NE(files, nullptr);
    AnswerFile(file);
    ASSERT_TRUE(Menu(files, QPoint(40, files->viewport()->height() - 8), QStringLiteral("Add XML file")));
    files = Grid(window, QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr);
    Open(files, 0);
    QTableView *top = Grid(window, QStringLiteral("FrmXMLNodeList"), 1);
    ASSERT_NE(top, nullptr);
    Open(top, 0);
    QTableView *prices = Grid(window, QStringLiteral("FrmXMLNodeList"), 2);
    ASSERT_NE(prices, nullptr);
    EditValue(window, prices, 0, QStringLiteral("12"));
    ASSERT_FALSE(HasFatalFailure());

    // another program writes the file
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; open(sys.argv[1], 'wb').write(sys.argv[2].encode())"), file,
                  QString::fromUtf8(theirs)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0);

    // the file list shown again, its file saved from the pop-up menu; the question answered
    QTest::mouseClick(window->eTree->viewport(), Qt::LeftButton, {},
                      window->eTree->visualItemRect(window->eTree->topLevelItem(0)).center());
    files = Grid(window, QStringLiteral("FrmXMLList"), 1);
    ASSERT_NE(files, nullptr);
    QString asked;
    answers.Add([&asked, &c](QWidget *aBox) {
        if (auto *box = qobject_cast<QMessageBox *>(aBox))
            asked = box->text();
        ASSERT_TRUE(ClickButton(aBox, QString::fromLatin1(c.button)));
    });
    ASSERT_TRUE(Menu(files, Cell(files, 0), QStringLiteral("Save XML file")))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(asked.contains(file)) << asked.toStdString();
    const QStringList now = Parsed(file);
    if (c.written) {
        EXPECT_EQ(now, QStringList({"list", "list/price", "list/price: 12", "list/tax", "list/tax: 1"}))
            << now.join(" | ").toStdString();
    } else {
        QFile f(file);
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), theirs);
    }

    if (c.reloaded) {
        files = Grid(window, QStringLiteral("FrmXMLList"), 1);
        ASSERT_NE(files, nullptr);
        Open(files, 0);
        top = Grid(window, QStringLiteral("FrmXMLNodeList"), 1);
        ASSERT_NE(top, nullptr);
        Open(top, 0);
        EXPECT_NE(Grid(window, QStringLiteral("FrmXMLNodeList"), 3), nullptr)
            << "the other program's elements";
    }
    // Closing: the edit kept unsaved is offered for saving (No here); else nothing is asked.
    if (!c.written && !c.reloaded)
        answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    if (!c.written) {
        EXPECT_EQ(Parsed(file), QStringList({"list", "list/price", "list/price: 99", "list/tax",
                                             "list/tax: 1", "list/note", "list/note: theirs"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, XmlChangedFileScenario,
                         ::testing::Values(ChangedFileCase{"Yes", true, false},
                                           ChangedFileCase{"No", false, true},
                                           ChangedFileCase{"Cancel", false, false}),
                         [](const auto &aInfo) { return std::string(aInfo.param.button); });
