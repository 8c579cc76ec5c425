// The visual report editor: bands as strips, cells drawn where they print, widths and heights
// dragged onto the grid, values edited by a double click, unknown lines kept by Save.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "bqeditrep.h"
#include "keltest.h"

namespace
{

// The unknown lines sit at four levels, MYSTERY before the bands, ODDBAND in a band, ODDCELL in a
// cell and free words after the last ENDBAND, so a save can be checked at each of them.
QString designTemplate()
{
    return QStringLiteral("ORIENTATION=PORTRAIT\r\nLEFTMARGIN=100\r\nMYSTERY=42\r\n"
                          "BAND\r\n  NAME=Header\r\n  HEIGHT=19\r\n  ODDBAND=yes\r\n"
                          "  CELL\r\n    VALUE=Names\r\n    WIDTH=120\r\n    ODDCELL=1\r\n  ENDCELL\r\n"
                          "  CELL\r\n    VALUE=Cities\r\n    WIDTH=100\r\n  ENDCELL\r\nENDBAND\r\n"
                          "BAND\r\n  NAME=Row\r\n  HEIGHT=20\r\n"
                          "  CELL\r\n    VALUE=[name]\r\n    WIDTH=120\r\n  ENDCELL\r\nENDBAND\r\n"
                          "just some words\r\n");
}

// A base class is constructed before the members of the class derived from it, so the application
// exists by the time Designer builds its editor widget.
struct WithApplication {
    WithApplication() { ensureApplication(); }
};

// fs is declared before editor, so it is built first and destroyed last while the editor holds its
// address.
struct Designer : WithApplication {
    TMemFileSystem fs;
    TBqEditRep editor;
    int changes = 0;
    explicit Designer(const QString &aText)
    {
        fs.SetText(aText);
        editor.SetFileSystem(&fs);
        editor.Load(QString());
        // Set after Load, so changes counts what a test does and not the loading.
        editor.OnChange = [this] { ++changes; };
        // The widget isn't shown, so no layout gives it a size; rendering and mouse positions need
        // one.
        editor.resize(editor.sizeHint());
    }
    // The move is built by hand so that it carries the left button as held down, which tells a
    // drag from mere hovering.
    void drag(QPoint aFrom, QPoint aTo)
    {
        QTest::mousePress(&editor, Qt::LeftButton, {}, aFrom);
        QMouseEvent move(QEvent::MouseMove, aTo, editor.mapToGlobal(aTo), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &move);
        QTest::mouseRelease(&editor, Qt::LeftButton, {}, aTo);
    }
};

TEST(BqEditRep, BandsAreStripsAndCellsStandWhereTheyPrint)
{
    Designer d(designTemplate());
    ASSERT_EQ(d.editor.Report().Bands.size(), 2u);
    const QRect header = d.editor.BandRect(0);
    const QRect row = d.editor.BandRect(1);
    EXPECT_EQ(header.height(), 19);
    EXPECT_EQ(row.height(), 20);
    EXPECT_GT(row.top(), header.bottom());
    // One report pixel per screen pixel: the left margin of 10 mm is 47 pixels of 1/120 inch.
    EXPECT_EQ(d.editor.CellRect(0, 0), QRect(header.left(), header.top(), 120, 19));
    EXPECT_EQ(d.editor.CellRect(0, 1).left(), header.left() + 120);
    // 10 / 25.4 * 120 = 47.24, so one pixel is left for rounding.
    EXPECT_NEAR(header.left(), 47, 1);
    EXPECT_GT(d.editor.RightMarginX(), header.left());
    // The cell's text is painted inside it.
    QImage image(d.editor.size(), QImage::Format_RGB32);
    d.editor.render(&image);
    int ink = 0;
    // Shrunk past the cell's edges so that border lines aren't counted as text.
    const QRect cell = d.editor.CellRect(0, 0).adjusted(1, 1, -2, -2);
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(ink, 10);
}

TEST(BqEditRep, DraggingEdgesSnapsToTheGridAndSaveKeepsUnknownLines)
{
    Designer d(designTemplate());
    // The first cell's right edge, 37 pixels to the right: 157 snaps to 156.
    const QRect cell = d.editor.CellRect(0, 0);
    const int y = cell.center().y();
    // QRect::right() is left + width - 1, so the edge itself lies at right() + 1, which is 120
    // from the cell's left; 120 + 37 = 157. Both snapped results here, 156 and 28, are multiples
    // of 4.
    d.drag(QPoint(cell.right() + 1, y), QPoint(cell.right() + 1 + 37, y));
    EXPECT_EQ(d.editor.Report().Bands[0].Cells[0].Width, 156);
    EXPECT_EQ(d.editor.CellRect(0, 1).left(), cell.left() + 156); // the next cell follows
    // The second band's lower edge, 9 pixels down: 29 snaps to 28.
    const QRect row = d.editor.BandRect(1);
    d.drag(QPoint(row.center().x(), row.bottom() + 1), QPoint(row.center().x(), row.bottom() + 1 + 9));
    EXPECT_EQ(d.editor.Report().Bands[1].Height, 28);
    // Double click edits the value.
    BqEditValueHook = [](QWidget *, QString &aValue) {
        aValue = QStringLiteral("Full names");
        return true;
    };
    QTest::mouseDClick(&d.editor, Qt::LeftButton, {}, d.editor.CellRect(0, 0).center());
    // The hook is global; left set, it would answer the edits of later tests too.
    BqEditValueHook = nullptr;
    EXPECT_EQ(d.editor.Report().Bands[0].Cells[0].Value, QStringLiteral("Full names"));
    EXPECT_TRUE(d.editor.Modified);
    // Two drags and one edit make at least three; a drag may report more than one change.
    EXPECT_GE(d.changes, 3);

    d.editor.Save(QString());
    EXPECT_FALSE(d.editor.Modified);
    const QString saved = d.fs.Text();
    for (const char *kept : {"MYSTERY=42", "ODDBAND=yes", "ODDCELL=1", "just some words", "VALUE=Cities"})
        EXPECT_TRUE(saved.contains(QLatin1String(kept))) << kept;
    EXPECT_TRUE(saved.contains(QStringLiteral("WIDTH=156")));
    EXPECT_TRUE(saved.contains(QStringLiteral("HEIGHT=28")));
    EXPECT_TRUE(saved.contains(QStringLiteral("VALUE=Full names")));
    // An equal count of line breaks shows that changed values replaced their own lines and none
    // were added or dropped.
    EXPECT_EQ(saved.count(QStringLiteral("\r\n")), designTemplate().count(QStringLiteral("\r\n")));
}

TEST(BqEditRep, ABrokenTemplateShowsWhatCanBeReadAndLosesNoLine)
{
    // Neither the cell nor the band is closed, two numbers are words and the last line has no "=".
    const QString broken = QStringLiteral("BAND\r\n  NAME=Row\r\n  HEIGHT=abc\r\n  CELL\r\n    VALUE=x\r\n"
                                          "    WIDTH=wide\r\n  garbage without value\r\n");
    Designer d(broken);
    ASSERT_EQ(d.editor.Report().Bands.size(), 1u);
    EXPECT_GT(d.editor.BandRect(0).height(), 0);
    QImage image(d.editor.size(), QImage::Format_RGB32);
    d.editor.render(&image); // paints without a fault
    d.editor.Save(QString());
    // The text ends in a line break, so the split leaves an empty tail; it is skipped because any
    // text contains the empty one. The lines are compared with their indentation, HEIGHT=abc
    // included: a value that can't be read has to come back as typed.
    for (const QString &line : broken.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        EXPECT_TRUE(d.fs.Text().contains(line)) << line.toStdString();
}

} // namespace
