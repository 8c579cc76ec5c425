// System -> Properties as a user meets it: the seven path boxes take the dialog's width, which
// opens wide enough to read a typical path, and grow with the dialog.
#include <QLineEdit>
#include <QMenuBar>

#include "kelfmain.h"
#include "programtest.h"

namespace
{

const char *const pathBoxes[] = {
    "ebackup_directory",  "etemporaly_directory", "eRepair_directory", "esavedata_directory",
    "eActions_directory", "epackage_directory",   "eLogname"};

// Whether the box shows the whole text.
bool showsWhole(QLineEdit *aBox, const QString &aText)
{
    // The frame and the text margins of the style, some 6 pixels each side.
    return aBox->fontMetrics().horizontalAdvance(aText) <= aBox->width() - 12;
}

} // namespace

TEST_F(ProgramTest, systemProperties_pathBoxesShowATypicalPath_andGrowWithTheDialog)
{
    Start();
    const QString typical = QStringLiteral("/home/jana.novakova/.local/share/kelbase/Backup/2024");
    QStringList narrow, notGrown;
    int boxes = 0;
    answers.Add([&](QWidget *aDialog) {
        for (const char *name : pathBoxes) {
            auto *box = aDialog->findChild<QLineEdit *>(QLatin1String(name));
            if (!box)
                continue;
            ++boxes;
            if (!showsWhole(box, typical) || !showsWhole(box, box->text()))
                narrow << QStringLiteral("%1: %2 px").arg(QLatin1String(name)).arg(box->width());
        }
        // 200 pixels more of dialog are 200 pixels more of every path box.
        QList<int> before;
        for (const char *name : pathBoxes)
            before << aDialog->findChild<QLineEdit *>(QLatin1String(name))->width();
        aDialog->resize(aDialog->width() + 200, aDialog->height());
        QCoreApplication::processEvents();
        for (int i = 0; i < before.size(); ++i)
            if (aDialog->findChild<QLineEdit *>(QLatin1String(pathBoxes[i]))->width() < before[i] + 190)
                notGrown << QLatin1String(pathBoxes[i]);
        EXPECT_TRUE(ClickButton(aDialog, QStringLiteral("Cancel")));
    });
    QMenuBar *bar = FrmMain->MainMenu1;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(FrmMain->mSystem->menuAction()).center());
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Properties..."))) << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return answers.Done(); }));
    EXPECT_EQ(boxes, 7);
    EXPECT_TRUE(narrow.isEmpty()) << narrow.join(u'|').toStdString();
    EXPECT_TRUE(notGrown.isEmpty()) << notGrown.join(u'|').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'|').toStdString();
}
