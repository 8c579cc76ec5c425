// Tests of unit ovuSGrid: the cell state and column layout headless, the grid offscreen with the
// order of its events for paints, clicks, header clicks, edits and keyboard navigation.
#include <gtest/gtest.h>

#include "keltest.h"
#include "ovusgrid.h"

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "tbgrdedits.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace
{

// The application catches what leaves an event handler, as Kelbase's own does.
class TestApp : public QApplication
{
public:
    using QApplication::QApplication;
    // Qt does not support exceptions passing through its event delivery, so they are caught here
    // and kept as text for the tests to compare. The first branch records "Class: message", which
    // lets a test tell an EAbort from an EConvertError. An event that failed this way counts as
    // not handled.
    bool notify(QObject *aReceiver, QEvent *aEvent) override
    {
        try {
            return QApplication::notify(aReceiver, aEvent);
        } catch (const Exception &e) {
            Errors << QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
        } catch (const std::exception &e) {
            Errors << QString::fromUtf8(e.what());
        }
        return false;
    }
    // Grows over the whole run, because all tests share one application; the grid fixture empties
    // it before each test.
    QStringList Errors;
};

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and outlast this method.
        static int argc = 1;
        static char name[] = "test_ovusgrid";
        static char *argv[] = {name, nullptr};
        App = std::make_unique<TestApp>(argc, argv);
    }
    // The application goes at the end of the test run, while widgets and statics of Qt are still
    // in order, and not during static destruction.
    void TearDown() override { App.reset(); }
    std::unique_ptr<TestApp> App;
};

auto *const qtEnvironment =
    static_cast<QtEnvironment *>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

// Valid only between SetUp and TearDown of the environment, thus inside tests but not in static
// initialisers.
TestApp &app()
{
    return *qtEnvironment->App;
}

// Records what the cell state asks of its view.
class RecordingHost : public GridSelection::Host
{
public:
    void ChangeCol(int aOldCol, int aNewCol) override
    {
        // The text is "old>new", so an entry such as "col 1>1" means that the column was reported
        // again without a change.
        Log << QStringLiteral("col %1>%2").arg(aOldCol).arg(aNewCol);
    }
    void ChangeRow(int aOldRow, int aNewRow) override
    {
        Log << QStringLiteral("row %1>%2").arg(aOldRow).arg(aNewRow);
    }
    void startCellEdit(int aCol, int aRow) override
    {
        Log << QStringLiteral("edit %1,%2").arg(aCol).arg(aRow);
    }
    // The three empty methods keep these notifications out of the log, so the expected lists
    // contain column changes, row changes and edit starts only.
    void currentCellChanged(bool) override {}
    void countsChanged() override {}
    void columnWidthChanged(int, int) override {}
    QStringList Log;
};

// A header list of string headers, one per flag of Entered.
std::unique_ptr<TTbGrdHdrList> headers(std::initializer_list<bool> aEntered)
{
    // The captions number themselves: Count() is read before the header is added, which gives c0,
    // c1 and so on.
    auto list = std::make_unique<TTbGrdHdrList>();
    for (bool entered : aEntered)
        list->AddStringHdr(QStringLiteral("c%1").arg(list->Count()))->Entered = entered;
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Headless: column layout, enterable columns, row limit, cell selection

TEST(ResizedColumns, fixedPercentAndSharedWidths)
{
    struct Spec {
        TCellWidthStyle style;
        int width;
        int min = 0;
        int max = 0;
    };
    // Five pixels of the client width stay unused. In the first case 405 gives 400; the fixed 100
    // leaves 300, of which 50 percent is 150; the next column takes 50 percent of the remaining
    // 150, which is 75; the last 75 are split as 37 and 37, and the odd pixel is dropped. Where
    // fixed columns overrun the width, a shared column falls back to its minimum and a percent
    // column to 0.
    struct Case {
        const char *what;
        int client;
        std::vector<Spec> specs;
        std::vector<int> widths;
    } cases[] = {
        {"percent of what is left to its left, shared get the rest",
         405,
         {{wsFixed, 100}, {wsByPercent, 50}, {wsByPercent, 50}, {wsSpace, 0}, {wsSpace, 0}},
         {100, 150, 75, 37, 37}},
        {"fixed width clamped to its bounds",
         405,
         {{wsFixed, 10, 30}, {wsFixed, 500, 0, 200}, {wsSpace, 0}},
         {30, 200, 170}},
        {"percent clamped, the clamped width is taken from the rest",
         205,
         {{wsByPercent, 10, 50}, {wsSpace, 0}},
         {50, 150}},
        {"shared column with bounds", 305, {{wsSpace, 0, 0, 100}, {wsSpace, 0, 200}}, {100, 200}},
        {"fixed columns wider than the grid leave nothing to share",
         105,
         {{wsFixed, 150}, {wsSpace, 0, 20}, {wsByPercent, 50}},
         {150, 20, 0}},
    };
    for (const Case &c : cases) {
        // The selection keeps a reference to its host, so the host is declared first and destroyed
        // last.
        RecordingHost host;
        GridSelection sel(host);
        TTbGrdHdrList list;
        for (const Spec &s : c.specs) {
            TTbGrdHdr *hdr = list.AddStringHdr(QString());
            hdr->WidthStyle = s.style;
            hdr->SetColumnWidth(s.width);
            hdr->MinWidth = s.min;
            hdr->MaxWidth = s.max;
        }
        sel.setColCount(list.Count());
        sel.setHeader(&list);
        sel.resizedColumns(c.client);
        for (int i = 0; i < list.Count(); ++i) {
            // The layout result must be the same in the header and in the cell state, since both
            // are asked for widths.
            EXPECT_EQ(list.GetHeader(i)->Width(), c.widths[size_t(i)]) << c.what << ", column " << i;
            EXPECT_EQ(sel.colWidth(i), c.widths[size_t(i)]) << c.what << ", column " << i;
        }
    }
}

// Values cut in a column widen it where the grid has room; a width the user dragged stays.
TEST(ResizedColumns, cutValuesWidenTheirColumnWhereThereIsRoom_draggedWidthsStay)
{
    // Decides who may claim width: a cut number may take it from shared columns, a cut fixed text
    // may only use width that nobody takes.
    struct Spec {
        bool number; // a number column, else a text column
        TCellWidthStyle style;
        int width;
        int min = 0;
        int max = 0;
        int content = 0; // the width the widest value drawn needs
        int user = 0;    // the width the user dragged it to
    };
    // In the first case 300 pixels are available: the number grows from 50 to 80, and the texts
    // share 220 as 110 each. In the second only 170 are there; the text needs its minimum of 60,
    // which leaves 110 for a number that needs 200, so it keeps 50. In the last case the dragged
    // widths of 200 and 30 stand, although 30 is below that column's minimum of 40, and the shared
    // column gets the remaining 70.
    struct Case {
        const char *what;
        int client;
        std::vector<Spec> specs;
        std::vector<int> widths;
    } cases[] = {
        {"a cut number takes from the shared text columns",
         305,
         {{true, wsFixed, 50, 0, 0, 80}, {false, wsSpace, 0, 60}, {false, wsSpace, 0, 60}},
         {80, 110, 110}},
        {"no room: the number stays cut, the texts keep their share",
         175,
         {{true, wsFixed, 50, 0, 0, 200}, {false, wsSpace, 0, 60}},
         {50, 120}},
        {"a fixed text column takes only width nobody uses",
         405,
         {{false, wsFixed, 100, 0, 0, 150}, {false, wsSpace, 0, 60}},
         {100, 300}},
        {"fixed columns beside unused width take what they need",
         405,
         {{false, wsFixed, 100, 0, 0, 150}, {false, wsFixed, 100, 0, 0, 120}},
         {150, 120}},
        {"the upper bound holds", 305, {{true, wsFixed, 50, 0, 70, 100}, {false, wsSpace, 0}}, {70, 230}},
        {"a dragged width stays, unclamped and not shared",
         305,
         {{false, wsSpace, 0, 0, 0, 0, 200}, {true, wsFixed, 50, 40, 0, 80, 30}, {false, wsSpace, 0}},
         {200, 30, 70}},
    };
    for (const Case &c : cases) {
        RecordingHost host;
        GridSelection sel(host);
        TTbGrdHdrList list;
        for (const Spec &s : c.specs) {
            // The two calls return different pointer types, so one branch is cast to the base
            // class for the conditional to compile.
            TTbGrdHdr *hdr = s.number ? static_cast<TTbGrdHdr *>(list.AddIntegerHdr(QString()))
                                      : list.AddStringHdr(QString());
            hdr->WidthStyle = s.style;
            hdr->SetColumnWidth(s.width);
            hdr->MinWidth = s.min;
            hdr->MaxWidth = s.max;
            hdr->UserWidth = s.user;
            // Takes the place of a paint, which would report the width that the widest drawn value
            // needs.
            hdr->NoteContentWidth(s.content);
        }
        sel.setColCount(list.Count());
        sel.setHeader(&list);
        sel.resizedColumns(c.client);
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(sel.colWidth(i), c.widths[size_t(i)]) << c.what << ", column " << i;
    }
}

TEST(GetFirstEnter, nextEnterableColumnWrappingNeverFrom)
{
    // The search starts after the given column, wraps round at the end and stops before it reaches
    // the start again. With only column 1 enterable, starting from 2 gives 1, but starting from 1
    // gives -1.
    struct Case {
        std::initializer_list<bool> entered;
        int from;
        int expected;
    } cases[] = {
        {{true, true, true}, 0, 1},           {{true, true, true}, 2, 0},
        {{true, true, true}, 1, 2},           {{false, true, false}, 1, -1},
        {{false, true, false}, 2, 1},         {{true, false, false, true}, 1, 3},
        {{true, false, false, false}, 0, -1}, {{true}, 0, -1},
    };
    for (const Case &c : cases) {
        RecordingHost host;
        GridSelection sel(host);
        auto list = headers(c.entered);
        sel.setColCount(list->Count());
        sel.setHeader(list.get());
        EXPECT_EQ(sel.firstEnter(c.from), c.expected) << "from " << c.from << " of " << list->Count();
    }
}

TEST(SetRowLimit, rowCountAndFirstDataRowHeight)
{
    // The row count includes the header row and at least one data row. A limit of 0 or less
    // therefore gives 2 rows, the data row having height 0, while a limit of 2 gives 3 rows.
    struct Case {
        int limit;
        int rowCount;
        int firstRowHeight;
    } cases[] = {{0, 2, 0}, {-3, 2, 0}, {2, 3, 18}, {1, 2, 18}, {1000000, 1000001, 18}};
    RecordingHost host;
    // One selection runs through all cases, so the step from -3 to 2 also shows that the hidden
    // row gets its height back.
    GridSelection sel(host);
    EXPECT_EQ(sel.rowLimit(), 4);
    EXPECT_EQ(sel.rowCount(), 5);
    for (const Case &c : cases) {
        sel.setRowLimit(c.limit);
        // The limit is returned as it was set, even a negative one; only the row count is
        // corrected.
        EXPECT_EQ(sel.rowLimit(), c.limit);
        EXPECT_EQ(sel.rowCount(), c.rowCount) << c.limit;
        EXPECT_EQ(sel.rowHeight(1), c.firstRowHeight) << c.limit;
        EXPECT_EQ(sel.rowHeight(0), 20);
        EXPECT_EQ(sel.rowHeight(2), 18);
    }
}

TEST(GridSelection, rowMovesWithinRowLimitOnlyAndEditsFollow)
{
    RecordingHost host;
    GridSelection sel(host);
    auto list = headers({true, true});
    sel.setColCount(2);
    sel.setHeader(list.get());
    sel.setRowLimit(3);

    sel.setActiveRow(2);
    // The row change is reported first and the edit starts in the new row. The last entry names
    // the row once more, by then with the old and new value equal.
    EXPECT_EQ(host.Log, QStringList({"row 0>2", "edit 0,2", "row 2>2"}));
    EXPECT_EQ(sel.activeRow(), 2);
    EXPECT_EQ(sel.row(), 2);

    host.Log.clear();
    sel.setActiveRow(0); // the header row is never active
    sel.setActiveRow(2); // nor is the same row made active again
    EXPECT_TRUE(host.Log.isEmpty());

    // The invisible row of an empty grid is no active row and gets no editor.
    sel.setRowLimit(0);
    // The current row falls back to the one invisible data row, because row 2 no longer exists.
    EXPECT_EQ(sel.row(), 1);
    host.Log.clear();
    sel.setActiveCol(1);
    EXPECT_EQ(host.Log, QStringList({"col 0>1", "col 1>1"}));
    EXPECT_TRUE(sel.moveCurrent(0, 1));
    // The active row keeps its last value while the grid is empty, so it may lie beyond the limit
    // and must not be used as an index unchecked.
    EXPECT_EQ(sel.activeRow(), 2);

    // With no data the valid cells are columns 0 and 1 of row 1. Row 2 lies past the end, column 2
    // past the last column, and row 0 is the header; each raises an error instead of being
    // clamped.
    EXPECT_THROW(sel.moveCurrent(0, 2), EListError);
    EXPECT_THROW(sel.moveCurrent(2, 1), EListError);
    EXPECT_THROW(sel.moveCurrent(0, 0), EListError);
}

TEST(GridSelection, columnThatMayNotBeEnteredIsRefused)
{
    RecordingHost host;
    GridSelection sel(host);
    auto list = headers({true, false, true});
    sel.setColCount(3);
    sel.setHeader(list.get());
    sel.setRowLimit(5);

    // A click on (1, 3): the column goes to the next enterable one, the row is taken and the
    // current cell is where the edit starts.
    EXPECT_FALSE(sel.moveCurrent(1, 3));
    EXPECT_EQ(host.Log, QStringList({"col 0>2", "row 0>3", "edit 2,3"}));
    EXPECT_EQ(sel.activeCol(), 2);
    EXPECT_EQ(sel.col(), 2);
    EXPECT_EQ(sel.activeRow(), 3);
    EXPECT_EQ(sel.row(), 3);

    // No column may be entered: the column stays, the row is still taken, no edit starts.
    list->GetHeader(0)->Entered = false;
    list->GetHeader(2)->Entered = false;
    host.Log.clear();
    // The return value tells whether the requested cell itself was taken. It is false here
    // although the row did move.
    EXPECT_FALSE(sel.moveCurrent(0, 4));
    EXPECT_EQ(host.Log, QStringList({"row 3>4"}));
    EXPECT_EQ(sel.activeCol(), 2);
    EXPECT_EQ(sel.row(), 4);
}

TEST(TTbGrdHdr, namesFieldNamesAndCaptions)
{
    TTbGrdHdrList list;
    auto *named = list.AddStringHdr(QString());
    named->SetName(QStringLiteral("hName"));
    // Without a field name of its own the header answers with its name. The caption falls back to
    // the name as well and does not change when a field name is set later.
    EXPECT_EQ(named->FieldName(), QStringLiteral("hName"));
    EXPECT_EQ(named->Caption(), QStringLiteral("hName"));
    named->SetFieldName(QStringLiteral("name"));
    EXPECT_EQ(named->Caption(), QStringLiteral("hName"));

    auto *captioned = list.AddIntegerHdr(QStringLiteral("Count"));
    captioned->SetFieldName(QStringLiteral("cnt"));
    EXPECT_EQ(captioned->Caption(), QStringLiteral("Count"));

    EXPECT_EQ(list.GetHeaderByName(QStringLiteral("name")), named);
    // The lookup goes by field name and is case-sensitive.
    EXPECT_EQ(list.GetHeaderByName(QStringLiteral("NAME")), nullptr);
    EXPECT_EQ(list.GetText(1), QStringLiteral("Hdr1"));
    // Two headers have the indexes 0 and 1, so 2 is an error and not a null result.
    EXPECT_THROW(list.GetHeader(2), EListError);

    // The defaults by kind of column: numbers are aligned right and texts left, and each column
    // starts read-only. A memo column has no data pointer, so code that calls GetData() must
    // expect null.
    struct Kind {
        TTbGrdHdr *hdr;
        int width;
        TCellAlignment alignment;
        bool hasData;
    } kinds[] = {
        {list.AddStringHdr(QString()), 120, caTopLeft, true},
        {list.AddIntegerHdr(QString()), 45, caTopRight, true},
        {list.AddFloatHdr(QString()), 70, caTopRight, true},
        {list.AddMemoHdr(QString()), 80, caTopLeft, false},
    };
    for (const Kind &k : kinds) {
        EXPECT_EQ(k.hdr->Width(), k.width);
        EXPECT_EQ(k.hdr->Alignment, k.alignment);
        EXPECT_EQ(k.hdr->GetData() != nullptr, k.hasData);
        EXPECT_TRUE(k.hdr->ReadOnly);
    }
}

TEST(TTbGrdHdrList, ownershipAndLinksOutliveEachOther)
{
    auto list = std::make_unique<TTbGrdHdrList>();
    list->AddStringHdr(QStringLiteral("a"));
    // AddHdr only links this header; the unique_ptr still owns it. AddStringHdr, by contrast,
    // creates a header that belongs to the list.
    auto foreign = std::make_unique<TTbGrdStrHdr>();
    list->AddHdr(foreign.get());
    QPointer<TTbGrdHdr> owned = list->GetHeader(0);

    // A header freed by its owner leaves the list.
    auto extra = std::make_unique<TTbGrdStrHdr>();
    list->AddHdr(extra.get());
    extra.reset();
    // Three headers were added and one destroyed itself, so it must have left the list, or the
    // list's destructor would meet a dangling pointer.
    EXPECT_EQ(list->Count(), 2);

    // The list frees what it owns; the others lose their back link.
    list.reset();
    EXPECT_TRUE(owned.isNull());
    // The back link has to be cleared when the list goes, because the header lives on and would
    // otherwise point to freed memory.
    EXPECT_EQ(foreign->Header, nullptr);
    EXPECT_EQ(foreign->GetText(), QString());

    TTbGrdHdrList other;
    auto kept = std::make_unique<TTbGrdStrHdr>();
    other.AddHdr(kept.get());
    QPointer<TTbGrdHdr> keptGuard = kept.release(); // Clear frees every header, whoever owns it
    other.AddStringHdr(QStringLiteral("b"));
    other.Clear();
    EXPECT_EQ(other.Count(), 0);
    EXPECT_TRUE(keptGuard.isNull());
}

TEST(TTbGrdTextHdr, drawFlagsOfTheAlignments)
{
    // The rows share the base 0x820, and the alignment is added to it: 1 for centred across, 2 for
    // right, 4 for centred down and 8 for bottom. Bottom right is thus 0x820 + 8 + 2 = 0x82A.
    struct Case {
        TCellAlignment alignment;
        unsigned flags;
        int qt;
    } cases[] = {
        {caTopLeft, 0x820, Qt::AlignLeft | Qt::AlignTop},
        {caTopRight, 0x822, Qt::AlignRight | Qt::AlignTop},
        {caMiddleLeft, 0x824, Qt::AlignLeft | Qt::AlignVCenter},
        {caCenter, 0x825, Qt::AlignHCenter | Qt::AlignVCenter},
        {caBottomRight, 0x82A, Qt::AlignRight | Qt::AlignBottom},
    };
    QImage image(40, 20, QImage::Format_ARGB32);
    for (const Case &c : cases) {
        TTbGrdStrHdr hdr;
        hdr.Alignment = c.alignment;
        QPainter painter(&image);
        // Drawing is what computes DrawFlags from the alignment, so the flags can be read only
        // after this call.
        hdr.DrawCell(&painter, 0, 1, image.rect(), 0);
        EXPECT_EQ(hdr.DrawFlags, c.flags);
        EXPECT_EQ(TTbGrdTextHdr::QtTextFlags(hdr.DrawFlags), c.qt | Qt::TextSingleLine);
    }
}

// ---------------------------------------------------------------------------------------------
// Offscreen: the grid with its events

namespace
{

// A window with a grid of a string, an integer and a float column over rows of text, each
// event appended to Log. Values: "r<row>c<col>" for strings, row * 10 + col for numbers.
class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application outlives the single test, so errors from an earlier one would otherwise
        // count here.
        app().Errors.clear();
        Window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(Window.get()); // owned by the window
        Grid = new TTbEventGrid(Window.get());        // owned by the window
        Other = new QPushButton(QStringLiteral("other"), Window.get());
        layout->addWidget(Grid);
        layout->addWidget(Other);
        List = std::make_unique<TTbGrdHdrList>();
        // The list is tied to the grid before headers are added, so each added header reaches the
        // grid at once and may move its active column.
        List->SetGrid(Grid);
        Str = List->AddStringHdr(QStringLiteral("Name"));
        Int = List->AddIntegerHdr(QStringLiteral("Count"));
        Flt = List->AddFloatHdr(QStringLiteral("Price"));
        // One item per data row, with four cells each: three for the fixture's columns and one for
        // a fourth column that a test may add.
        for (int i = 0; i < 3; ++i)
            Store.emplace_back(std::vector<QString>(4));
        Grid->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
            Log << QStringLiteral("data %1,%2").arg(aCol).arg(aRow);
            // Grid row 0 is the header, so data row 1 is stored in item 0.
            const int item = aRow - 1;
            // A null string marks a cell that was never stored and gets a generated value. An
            // empty string that is not null counts as stored.
            const bool stored =
                item >= 0 && item < int(Store.size()) && !Store[size_t(item)][size_t(aCol)].isNull();
            const QString text = stored ? Store[size_t(item)][size_t(aCol)] : QString();
            // The word NULL in the store stands for a database null: the flag is set and the value
            // itself is left alone.
            if (stored && text == QStringLiteral("NULL")) {
                aHeader->IsNull = true;
                return;
            }
            // Generated values tell their cell: column 1 in row 2 gives 21, and the float in
            // column 2 of the same row gives 22.5. Tests compare against these numbers.
            if (auto *s = dynamic_cast<TTbGrdStrHdr *>(aHeader))
                s->Value = stored ? text : QStringLiteral("r%1c%2").arg(aRow).arg(aCol);
            else if (auto *n = dynamic_cast<TTbGrdIntHdr *>(aHeader))
                n->Value = stored ? text.toInt() : aRow * 10 + aCol;
            else if (auto *f = dynamic_cast<TTbGrdFloatHdr *>(aHeader))
                f->Value = stored ? StrToFloat(text) : aRow * 10 + aCol + 0.5;
        };
        Grid->OnGetCellProp = [this](int aCol, int aRow, TTbGrdHdr *, QBrush &aBrush, QFont &, QColor &aColor,
                                     TCellAlignment &) {
            // The colours are invalid by default, and then the grid's own brush and font colour
            // stay untouched.
            Log << QStringLiteral("prop %1,%2").arg(aCol).arg(aRow);
            if (Paint.isValid())
                aBrush = Paint;
            if (Ink.isValid())
                aColor = Ink;
        };
        Grid->OnCellEdit = [this](int aCol, int aRow, QWidget *, bool &aReadOnly) {
            Log << QStringLiteral("edit %1,%2").arg(aCol).arg(aRow);
            // The grid asks before it opens an editor; as long as a test does not set Editable,
            // cells are refused.
            aReadOnly = !Editable;
        };
        Grid->OnCellDoneEdit = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
            QString value;
            if (auto *s = dynamic_cast<TTbGrdStrHdr *>(aHeader))
                value = s->Value;
            else if (auto *n = dynamic_cast<TTbGrdIntHdr *>(aHeader))
                value = QString::number(n->Value);
            else if (auto *f = dynamic_cast<TTbGrdFloatHdr *>(aHeader))
                value = FloatToStr(f->Value);
            // Logged before storing, so an entry appears even for a row outside the store.
            Log << QStringLiteral("done %1,%2=%3").arg(aCol).arg(aRow).arg(value);
            if (aRow >= 1 && aRow <= int(Store.size()))
                Store[size_t(aRow - 1)][size_t(aCol)] = value;
        };
        Grid->OnChangeCol = [this](int aOld, int aNew) {
            Log << QStringLiteral("col %1>%2").arg(aOld).arg(aNew);
        };
        Grid->OnChangeRow = [this](int aOld, int aNew) {
            Log << QStringLiteral("row %1>%2").arg(aOld).arg(aNew);
        };
        Grid->OnFixedCellClick = [this](int aCol, int aRow, TTbGrdHdr *) {
            // The sort states are part of the entry, because the order of this event and the
            // resetting of the other columns is what the header tests check.
            Log << QStringLiteral("fixed %1,%2 %3").arg(aCol).arg(aRow).arg(sorts());
        };
        Grid->OnChangeSort = [this](TTbGrdHdr *aHeader) {
            Log << QStringLiteral("sort %1 %2").arg(List->IndexOf(aHeader)).arg(sorts());
        };
        Grid->OnNewRow = [this](int aCol, int aRow, TTbGrdHdr *) {
            Log << QStringLiteral("new %1,%2").arg(aCol).arg(aRow);
            // Adding the row inside the handler is what lets the grid move on to it: it sees the
            // raised limit once the handler returns. Otherwise the move ends there.
            if (AddOnNewRow) {
                Store.emplace_back(std::vector<QString>(4));
                Grid->SetRowLimit(int(Store.size()));
            }
        };
        Grid->SetRowLimit(3);
        Window->resize(400, 300);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Grid->setFocus();
        // Done last, so that events from building, showing and focusing the grid do not appear in
        // the tests' expected lists.
        Log.clear();
    }
    void TearDown() override
    {
        // The list goes before the grid here; the opposite order has a test of its own.
        List.reset();
        Window.reset();
    }

    // Sort states of all columns, e.g. "NAD" (none, ascending, descending).
    QString sorts() const
    {
        // The sort state is used as an index into "NAD", so none, ascending and descending must
        // have the values 0, 1 and 2.
        QString s;
        for (int i = 0; i < List->Count(); ++i)
            s += QStringLiteral("NAD")[List->GetHeader(i)->Sort()];
        return s;
    }
    QPoint cellCenter(int aCol, int aRow) const { return Grid->CellRect(aCol, aRow).center(); }
    void clickCell(int aCol, int aRow, Qt::KeyboardModifiers aShift = {})
    {
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, aShift, cellCenter(aCol, aRow));
    }
    void clickHeader(int aCol, Qt::KeyboardModifiers aShift = {})
    {
        // Qt's header is a separate widget with its own viewport, so a click sent to the grid's
        // viewport would not reach it, although the grid counts it as row 0.
        QTest::mouseClick(Grid->horizontalHeader()->viewport(), Qt::LeftButton, aShift, cellCenter(aCol, 0));
    }
    // The editor that has the focus, if any.
    QLineEdit *focusedEditor() const { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); }
    void type(const QString &aText)
    {
        QLineEdit *editor = focusedEditor();
        ASSERT_NE(editor, nullptr);
        // The typed keys must replace the loaded value, which would otherwise stay in front of or
        // behind them.
        editor->selectAll();
        QTest::keyClicks(editor, aText);
    }
    void key(Qt::Key aKey)
    {
        // Asked anew for each key, because a key may close one editor and open another.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, aKey);
    }
    // Opens the editor of cell (aCol, aRow) and clears the log.
    void openEditor(int aCol, int aRow)
    {
        // Stays true after the call, so moves to other cells also open editors until the test
        // resets it.
        Editable = true;
        clickCell(aCol, aRow);
        ASSERT_NE(focusedEditor(), nullptr) << Log.join(QStringLiteral(" | ")).toStdString();
        // Checks the cell as well as the editor, because a column that may not be entered sends
        // the click on to another column.
        ASSERT_EQ(Grid->ActiveCol(), aCol);
        ASSERT_EQ(Grid->ActiveRow(), aRow);
        Log.clear();
    }
    QImage render()
    {
        // Only the events of this paint remain in the log.
        Log.clear();
        return Grid->grab().toImage();
    }

    std::unique_ptr<QWidget> Window;
    TTbEventGrid *Grid = nullptr;
    QPushButton *Other = nullptr;
    std::unique_ptr<TTbGrdHdrList> List;
    TTbGrdStrHdr *Str = nullptr;
    TTbGrdIntHdr *Int = nullptr;
    TTbGrdFloatHdr *Flt = nullptr;
    // Holds values by item and column; a finished edit writes here, and the next request for data
    // reads it back.
    std::vector<std::vector<QString>> Store;
    QStringList Log;
    bool Editable = false;
    bool AddOnNewRow = false;
    QColor Paint;
    QColor Ink;
};

} // namespace

TEST_F(GridFixture, constructionAndColumnsFromTheHeaderList)
{
    // A grid without a header list, which shows the defaults before any column exists.
    TTbEventGrid fresh;
    EXPECT_EQ(fresh.RowLimit(), 4);
    EXPECT_EQ(fresh.RowCount(), 5);
    EXPECT_EQ(fresh.ActiveRow(), 0);
    EXPECT_EQ(fresh.ActiveCol(), 0);
    EXPECT_EQ(fresh.RowHeights(0), 20);
    EXPECT_EQ(fresh.RowHeights(1), 18);

    EXPECT_EQ(Grid->ColCount(), 3);
    // AddHdr makes the first enterable column after 0 active; its selection takes the current
    // row as well.
    EXPECT_EQ(Grid->ActiveCol(), 1);
    EXPECT_EQ(Grid->ActiveRow(), 1);
    EXPECT_EQ(Grid->model()->rowCount(), 3);
    EXPECT_EQ(Grid->model()->columnCount(), 3);

    Grid->SetRowLimit(0);
    // The Qt model does not count the header row. An empty grid keeps one model row at height 0,
    // the same hidden row that the cell state reports.
    EXPECT_EQ(Grid->model()->rowCount(), 1);
    EXPECT_EQ(Grid->rowHeight(0), 0);
    Grid->SetRowLimit(2);
    EXPECT_EQ(Grid->rowHeight(0), 18);
    EXPECT_EQ(Grid->model()->rowCount(), 2);
}

TEST_F(GridFixture, layoutFollowsTheClientWidth)
{
    Str->WidthStyle = wsFixed;
    Str->SetColumnWidth(100);
    Int->WidthStyle = wsByPercent;
    Int->SetColumnWidth(50);
    Flt->WidthStyle = wsSpace;
    Grid->ResizedColumns();
    // The layout leaves 5 pixels of the viewport unused, and the fixed column takes 100.
    const int rest = Grid->viewport()->width() - 5 - 100;
    EXPECT_EQ(Grid->horizontalHeader()->sectionSize(0), 100);
    EXPECT_EQ(Grid->horizontalHeader()->sectionSize(1), rest * 50 / 100);
    // The shared column is computed as a difference, not as another 50 percent, so it receives the
    // odd pixel that integer division drops.
    EXPECT_EQ(Grid->horizontalHeader()->sectionSize(2), rest - rest * 50 / 100);

    Window->resize(600, 300);
    // The new size reaches the grid through events, so the layout is current only after they have
    // run.
    QApplication::processEvents();
    EXPECT_EQ(Grid->ColWidths(2), Flt->Width());
    EXPECT_EQ(Grid->horizontalHeader()->sectionSize(2),
              (Grid->viewport()->width() - 105) - (Grid->viewport()->width() - 105) * 50 / 100);
}

TEST_F(GridFixture, paintAsksCustomDrawThenPropThenData)
{
    QStringList order;
    Grid->OnCustomDraw = [&](QPainter *, int aCol, int aRow, const QRect &, TGridDrawState, bool &aHandled) {
        Log << QStringLiteral("custom %1,%2").arg(aCol).arg(aRow);
        // Column 2 is declared drawn by the handler, so the grid must ask neither properties nor
        // data for it.
        aHandled = aCol == 2;
    };
    render();
    EXPECT_TRUE(Log.contains("custom 0,0")); // header cells ask the custom draw only
    const qsizetype first = Log.indexOf("custom 1,2");
    ASSERT_GE(first, 0);
    // The order matters to handlers: the custom draw may take the cell over before the grid asks
    // for colours, and the value comes last.
    EXPECT_EQ(Log.mid(first, 3), QStringList({"custom 1,2", "prop 1,2", "data 1,2"}));
    EXPECT_TRUE(Log.contains("custom 2,2"));
    EXPECT_FALSE(Log.contains("prop 2,2")); // handled: the grid draws nothing
    EXPECT_FALSE(Log.contains("prop 0,0"));
    EXPECT_FALSE(Log.contains("data 0,4")); // no cell past RowLimit

    Grid->SetRowLimit(-1);
    render();
    EXPECT_FALSE(Log.contains("custom 0,0")); // past RowLimit, even the header row
}

TEST_F(GridFixture, cellPropertiesReachThePaintedCell)
{
    Paint = QColor(0x20, 0xC0, 0x40);
    Ink = QColor(0xFF, 0, 0);
    Str->Alignment = caTopLeft;
    const QImage image = render();
    // The cell rectangle is relative to the viewport while the picture shows the whole grid with
    // its header, so it is shifted by the viewport's position.
    const QRect cell = Grid->CellRect(0, 2).translated(Grid->viewport()->pos());
    // The text sits at the top left, so a pixel near the bottom right corner shows the background
    // alone.
    EXPECT_EQ(image.pixelColor(cell.right() - 1, cell.bottom() - 1), Paint);
    bool red = false;
    // Smoothed glyph edges blend with the background, so the test looks for one clearly red pixel
    // and not for the exact colour.
    for (int x = cell.left(); x < cell.left() + 30 && !red; ++x)
        for (int y = cell.top(); y <= cell.bottom() && !red; ++y)
            red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 100;
    EXPECT_TRUE(red) << "the value is drawn in the font colour";
}

TEST_F(GridFixture, handlerExceptionInPaintIsReportedOnce)
{
    Grid->OnGetCellData = [](int, int, TTbGrdHdr *) { throw EConvertError(QStringLiteral("no data")); };
    render();
    // Every drawn cell fails in both paints, and still one report is expected until Refresh()
    // announces new data.
    render();
    // The report is delivered through the event loop and not thrown out of the paint.
    QApplication::processEvents();
    EXPECT_EQ(app().Errors, QStringList({"EConvertError: no data"}));
    Grid->Refresh(); // new data: a new report
    render();
    QApplication::processEvents();
    EXPECT_EQ(app().Errors.size(), 2);
}

TEST_F(GridFixture, clickOnCellWhileEditingEndsEditThenSelects)
{
    openEditor(0, 1);
    type(QStringLiteral("new"));
    clickCell(1, 2);
    // The open edit ends first, with its old cell, and only then do the column and the row move.
    // Last the new cell is asked for its read-only state and its value. A handler can thus store
    // the old row before it learns of the new one.
    EXPECT_EQ(Log, QStringList({"done 0,1=new", "col 0>1", "row 1>2", "edit 1,2", "data 1,2"}));
    EXPECT_EQ(Store[0][0], QStringLiteral("new"));
    ASSERT_NE(focusedEditor(), nullptr);
    EXPECT_EQ(focusedEditor()->text(), QStringLiteral("21"));
    // The editor has to cover its cell exactly, in viewport coordinates.
    EXPECT_EQ(focusedEditor()->geometry(), Grid->CellRect(1, 2));

    // Read-only cells open no editor and ask no data.
    Editable = false;
    Log.clear();
    clickCell(2, 3);
    // Leaving an editor reports the end of the edit even when nothing was typed; 21 is the
    // generated value.
    EXPECT_EQ(Log, QStringList({"done 1,2=21", "col 1>2", "row 2>3", "edit 2,3"}));
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    EXPECT_TRUE(Flt->ReadOnly); // the handler's answer stays with the column
}

TEST_F(GridFixture, clickOnColumnThatMayNotBeEnteredMovesToTheNextOne)
{
    Int->Entered = false;
    Editable = true;
    clickCell(0, 1);
    Log.clear();
    clickCell(1, 3);
    // The click meant column 1, which refuses it. The search goes on to column 2, and the row
    // comes from the click.
    EXPECT_EQ(Log, QStringList({"done 0,1=r1c0", "col 0>2", "row 1>3", "edit 2,3", "data 2,3"}));
    EXPECT_EQ(Grid->ActiveCol(), 2);
    EXPECT_EQ(Grid->Col(), 2);
    EXPECT_EQ(Grid->ActiveRow(), 3);
    EXPECT_EQ(Grid->Row(), 3);
    // Qt's own current index must follow as well; its rows start at 0 below the header, so grid
    // row 3 is 2.
    EXPECT_EQ(Grid->currentIndex().row(), 2);
}

TEST_F(GridFixture, headerClicksCycleTheSortAndResetOtherColumns)
{
    // Clicks on a sortable header go from none to ascending to descending and back to none. A
    // header that is not marked sortable only reports the click.
    Str->SetSorted(true);
    Int->SetSorted(true);

    clickHeader(0);
    EXPECT_EQ(Log, QStringList({"sort 0 ANN", "fixed 0,0 ANN"}));
    Log.clear();
    clickHeader(1, Qt::ControlModifier); // Ctrl keeps the other columns' states
    EXPECT_EQ(Log, QStringList({"sort 1 AAN", "fixed 1,0 AAN"}));
    Log.clear();
    clickHeader(1); // OnChangeSort sees the others before they are reset
    EXPECT_EQ(Log, QStringList({"sort 1 ADN", "fixed 1,0 NDN"}));
    Log.clear();
    clickHeader(1);
    EXPECT_EQ(Log, QStringList({"sort 1 NNN", "fixed 1,0 NNN"}));
    Log.clear();
    clickHeader(2); // not sortable: no state changes
    EXPECT_EQ(Log, QStringList({"fixed 2,0 NNN"}));

    // The sort arrow is drawn at the right of the header cell.
    Str->SetCellSort(csDesc);
    const QImage image = render();
    // Row 0 is measured from the header widget, so its position is added to find the cell in the
    // picture.
    const QRect cell = Grid->CellRect(0, 0).translated(Grid->horizontalHeader()->pos());
    bool arrow = false;
    // Scans a square of 16 pixels near the right edge of the cell; one dark pixel is enough, so
    // the shape of the arrow may change.
    for (int x = cell.x() + cell.width() - 18; x < cell.x() + cell.width() - 2; ++x)
        for (int y = cell.top() + 2; y < cell.top() + 18 && y < image.height(); ++y)
            arrow = arrow || image.pixelColor(x, y).value() < 100;
    EXPECT_TRUE(arrow);
}

TEST_F(GridFixture, headerClickEndsTheOpenEditFirst)
{
    openEditor(0, 2);
    type(QStringLiteral("x"));
    clickHeader(2);
    EXPECT_EQ(Log, QStringList({"done 0,2=x", "fixed 2,0 NNN"}));

    // A drag of the column border is no click.
    Log.clear();
    QHeaderView *header = Grid->horizontalHeader();
    // The last pixel of the first section, where Qt's header starts a resize instead of a click.
    const int border = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, 10));
    QTest::mouseMove(header->viewport(), QPoint(border + 20, 10));
    // This move states the held left button explicitly, which the header needs to take it as part
    // of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 20, 10),
                     QPointF(header->viewport()->mapToGlobal(QPoint(border + 20, 10))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 20, 10));
    EXPECT_GT(Grid->ColWidths(0), Str->Width());
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(GridFixture, integerEditorRefusesTextThatIsNoInteger)
{
    openEditor(1, 2);
    type(QStringLiteral("12a"));
    key(Qt::Key_Return);
    EXPECT_EQ(app().Errors, QStringList({"EAbort: \"12a\" is not integer value."}));
    // A refused text must cause neither a finished edit nor a move, and the column keeps its old
    // value of 21.
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_TRUE(Int->Editing());
    EXPECT_EQ(Int->Value, 21);

    type(QStringLiteral(" 42 "));
    key(Qt::Key_Return);
    // The text is taken with its blanks trimmed. The edit and data events come twice for the cell
    // that is entered, so handlers must bear being asked again for the same cell.
    EXPECT_EQ(Log, QStringList({"done 1,2=42", "col 1>2", "edit 2,2", "data 2,2", "edit 2,2", "data 2,2"}));
    EXPECT_EQ(Grid->ActiveCol(), 2);
    ASSERT_NE(focusedEditor(), nullptr);
    // The value 22.5 appears in the column's format, nine characters wide with three decimals,
    // hence the leading blanks.
    EXPECT_EQ(focusedEditor()->text(), QStringLiteral("   22,500"));
}

TEST_F(GridFixture, refusedValueKeepsTheFocusWhenClickedAway)
{
    openEditor(1, 2);
    type(QStringLiteral("x"));
    Other->setFocus(Qt::MouseFocusReason);
    // Lets the grid put the focus back after the click elsewhere; the checks below read the
    // settled state.
    QApplication::processEvents();
    EXPECT_EQ(app().Errors, QStringList({"EAbort: \"x\" is not integer value."}));
    EXPECT_EQ(QApplication::focusWidget(), Int->Editor());
    EXPECT_TRUE(Int->Editing());

    // A click on another cell while the value is refused leaves the selection where it is.
    app().Errors.clear();
    clickCell(0, 3);
    QApplication::processEvents();
    // The click on a cell attempts to end the edit and also to move the focus, yet the user may
    // see only one message.
    EXPECT_EQ(app().Errors.size(), 1); // one report per refusal
    EXPECT_EQ(QApplication::focusWidget(), Int->Editor());
    EXPECT_EQ(Grid->ActiveRow(), 2);
    EXPECT_TRUE(Int->Editing());

    // Switching to another window is no exit.
    type(QStringLiteral("7"));
    // Qt names the reason when the whole window loses the activation. Such a focus loss must not
    // end or check the edit, even with a good value in the editor.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Int->Editor(), &out);
    EXPECT_TRUE(Int->Editing());
}

TEST_F(GridFixture, emptiedNumberEditorsKeepTheValueAndEndTheEdit)
{
    // Blank text is no error for a number column. The edit ends with the value the cell had, for
    // the integer as for the float.
    for (TTbGrdHdr *hdr : {static_cast<TTbGrdHdr *>(Int), static_cast<TTbGrdHdr *>(Flt)}) {
        const int col = List->IndexOf(hdr);
        openEditor(col, 2);
        type(QStringLiteral("  "));
        List->StopEditing();
        EXPECT_FALSE(hdr->Editing());
        EXPECT_FALSE(hdr->Editor()->isVisible());
        const QString expected = col == 1 ? QStringLiteral("21") : QStringLiteral("22,5");
        EXPECT_EQ(Log, QStringList({QStringLiteral("done %1,2=%2").arg(col).arg(expected)}));
    }
    // A float in the locale's format is taken.
    openEditor(2, 3);
    type(QStringLiteral("3,25"));
    List->StopEditing();
    EXPECT_EQ(Flt->Value, 3.25);
    // A bad float keeps the edit open and raises the conversion error.
    openEditor(2, 1);
    type(QStringLiteral("3.2.5"));
    // StopEditing() is called directly and not from an event, so the exception reaches the test
    // instead of the application's error list. The edit stays open so that the text can be
    // corrected.
    EXPECT_THROW(List->StopEditing(), EConvertError);
    EXPECT_TRUE(Flt->Editing());
}

// Under Czech settings "12.5" is no number: Enter and a click elsewhere are refused with the
// reason shown under the editor, which keeps the text; Esc puts the cell back and closes the
// editor; a number in the locale's form is taken and shown in the column's format.
TEST_F(GridFixture, refusedValueSaysWhy_escPutsTheCellBack_aGoodOneIsShownFormatted)
{
    ResetFormatSettings(); // "," decimals
    openEditor(2, 2);
    type(QStringLiteral("12.5"));
    key(Qt::Key_Return);
    GridCellEdit *editor = Flt->Editor();
    // A float column passes the conversion error on, whereas the integer column raises EAbort with
    // its own wording.
    EXPECT_EQ(app().Errors, QStringList({"EConvertError: '12.5' is not a valid floating point value"}));
    // The editor holds the reason without the class name, ready to be shown to the user.
    EXPECT_EQ(editor->Refusal(), QStringLiteral("'12.5' is not a valid floating point value"));
    EXPECT_TRUE(Flt->Editing());
    EXPECT_EQ(editor->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(Log.isEmpty()) << Log.join(QStringLiteral(" | ")).toStdString();

    app().Errors.clear();
    Other->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(app().Errors.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_FALSE(editor->Refusal().isEmpty());
    app().Errors.clear();

    Log.clear();
    key(Qt::Key_Escape);
    EXPECT_FALSE(Flt->Editing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->Refusal().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), Grid);
    // Esc still reports the end of the edit, but with the value the cell had before, so a handler
    // that stores it changes nothing.
    EXPECT_EQ(Log.filter(QStringLiteral("done")), QStringList({"done 2,2=22,5"})); // the value it had
    EXPECT_EQ(Flt->Value, 22.5);

    // Esc after a good text too takes nothing.
    openEditor(1, 1);
    type(QStringLiteral("77"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(Int->Editing());
    // The modified mark has to be cleared along with the text, or the discarded 77 would still
    // look like input to be taken.
    EXPECT_FALSE(Int->Editor()->isModified());
    EXPECT_EQ(Log.filter(QStringLiteral("done")), QStringList({"done 1,1=11"}));

    openEditor(2, 2);
    type(QStringLiteral("12,5"));
    key(Qt::Key_Return);
    EXPECT_FALSE(Flt->Editing());
    EXPECT_TRUE(Log.startsWith(QStringLiteral("done 2,2=12,5")))
        << Log.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(app().Errors.isEmpty()) << app().Errors.join(u'\n').toStdString();
    // The fixture's handler only ever sets IsNull to true, so it is cleared by hand before the
    // value is asked for directly.
    Flt->IsNull = false;
    Grid->GetCellData(2, 2, Flt);
    EXPECT_EQ(Flt->ViewText(), QStringLiteral("   12,500"));
}

// A column that keeps two decimals takes a number typed with more rounded half-up to them when
// the edit is taken, digit for digit; one without a declared scale keeps what was typed.
TEST_F(GridFixture, typedNumber_isRoundedHalfUpToTheDecimalsTheColumnKeeps)
{
    ResetFormatSettings(); // "," decimals
    // Rounding works on the typed digits and away from zero at the half: 12,345 becomes 12,35 and
    // -7,125 becomes -7,13. Going through a double would turn 1,005 into 1,00. A typed scale of 0
    // rounds 2,5 to 3, and -1 leaves the number as typed.
    const struct {
        int typedScale;
        const char *typed;
        double value;
        const char *shown; // with the column's scale 2
    } cases[] = {
        {2, "12,345", 12.35, "12,35"},
        {2, "99,999", 100.0, "100,00"},
        {2, "-7,125", -7.13, "-7,13"},
        {2, "1,005", 1.01, "1,01"}, // 1.005 as a double is below the half
        {2, "12,3", 12.3, "12,30"},
        {2, "5", 5.0, "5,00"},
        {2, "123456789012,994", 123456789012.99, "123456789012,99"},
        {0, "2,5", 3.0, "3,00"},
        {-1, "12,345", 12.345, "12,345"},
    };
    // Scale governs how the value is shown and TypedScale how typed input is rounded; only the
    // second varies between the cases.
    Flt->Scale = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Flt->TypedScale = c.typedScale;
        openEditor(2, 2);
        type(QString::fromUtf8(c.typed));
        key(Qt::Key_Return);
        ASSERT_FALSE(Flt->Editing());
        EXPECT_EQ(Flt->Value, c.value);
        EXPECT_EQ(Flt->ViewText(), QString::fromUtf8(c.shown));
    }
    // Past the digits a double keeps, the rounded value stays whole.
    Flt->TypedScale = 2;
    openEditor(2, 2);
    type(QStringLiteral("1234567890123456789012,345"));
    key(Qt::Key_Return);
    // The exact text keeps 24 digits, more than a double can hold, and uses a point whatever the
    // locale; only the shown text has the comma.
    EXPECT_EQ(Flt->Exact, QStringLiteral("1234567890123456789012.35"));
    EXPECT_EQ(Flt->ViewText(), QStringLiteral("1234567890123456789012,35"));
}

// Ctrl+A selects the editor's whole text, even where the window binds Ctrl+A to a command.
TEST_F(GridFixture, ctrlASelectsTheEditorsText)
{
    int selectedRows = 0;
    auto *selectAll = new QAction(Window.get()); // owned by the window
    // A shortcut of the window would normally win over the focused widget, unless that widget
    // claims the key first. The editor has to do so here.
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(selectAll, &QAction::triggered, [&] { ++selectedRows; });
    Window->addAction(selectAll);

    openEditor(0, 2);
    type(QStringLiteral("some text"));
    QLineEdit *editor = focusedEditor();
    ASSERT_NE(editor, nullptr);
    // The caret is put inside the text with nothing selected, so that the selection found
    // afterwards can only come from Ctrl+A.
    editor->setCursorPosition(3);
    ASSERT_FALSE(editor->hasSelectedText());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("some text"));
    EXPECT_EQ(editor->text(), QStringLiteral("some text"));
    EXPECT_EQ(selectedRows, 0);
    EXPECT_TRUE(Str->Editing());
}

TEST_F(GridFixture, stopEditingReportsOnlyTheOpenEdit)
{
    List->StopEditing();
    EXPECT_TRUE(Log.isEmpty()); // never edited: no done-edit for the header row

    openEditor(0, 3);
    type(QStringLiteral("typed"));
    clickCell(0, 1);
    // This comes too late for the editor just opened by the click: the answer was given when it
    // opened, so StopEditing() still has an edit to report.
    Editable = false;
    Log.clear();
    List->StopEditing();
    EXPECT_EQ(Log, QStringList({"done 0,1=r1c0"}));
    Log.clear();
    List->StopEditing(); // the closed editor reports nothing again
    EXPECT_TRUE(Log.isEmpty());
    // The text typed in row 3 was stored when the click moved away, and the later edit in row 1
    // did not disturb it.
    EXPECT_EQ(Store[2][0], QStringLiteral("typed"));
}

TEST_F(GridFixture, viewerMovingTheRowUnderAnOpenEditorKeepsTheTypedText)
{
    openEditor(0, 1);
    type(QStringLiteral("keep"));
    Grid->SetActiveRow(3);
    // Here the row change comes before the end of the edit, the reverse of a click. The finished
    // edit must still name row 1, where the text was typed, or it would be stored in the wrong
    // record.
    EXPECT_EQ(Log.mid(0, 2), QStringList({"row 1>3", "done 0,1=keep"}));
    EXPECT_EQ(Store[0][0], QStringLiteral("keep"));
    // The editor has moved on with the active row, so EditRow describes the new cell and cannot be
    // used to find where the old text belongs.
    EXPECT_EQ(Str->EditRow, 3);
}

TEST_F(GridFixture, enterAndArrowsMoveBetweenCells)
{
    openEditor(0, 1);
    key(Qt::Key_Return);
    EXPECT_EQ(Log, QStringList({"done 0,1=r1c0", "col 0>1", "edit 1,1", "data 1,1", "edit 1,1", "data 1,1"}));
    EXPECT_EQ(Grid->ActiveCol(), 1);

    // Right with the caret at the end: the next cell; from the last column, the first enterable
    // column after column 0 of the next row.
    Log.clear();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(Grid->ActiveCol(), 0);
    EXPECT_EQ(Grid->ActiveRow(), 2);
    // From the end of row 1 the column moves first and the row after it, so cell (0, 1) is briefly
    // entered before (0, 2). Column 0 is reached here only because column 2 was the last one in
    // its row.
    EXPECT_EQ(Log.mid(Log.indexOf("done 2,1=12,5")),
              QStringList({"done 2,1=12,5", "col 2>0", "edit 0,1", "data 0,1", "row 1>2", "edit 0,2",
                           "data 0,2", "edit 0,2", "data 0,2"}));

    // Left inside the text moves the caret; at position 0 it goes to the previous cell, from
    // column 0 to the last column of the row above.
    focusedEditor()->setCursorPosition(1);
    key(Qt::Key_Left);
    EXPECT_EQ(Grid->ActiveCol(), 0);
    EXPECT_EQ(focusedEditor()->cursorPosition(), 0);
    key(Qt::Key_Left);
    EXPECT_EQ(Grid->ActiveCol(), 2);
    EXPECT_EQ(Grid->ActiveRow(), 1);
    focusedEditor()->deselect();
    // With a selection, or with the caret inside the text, Left would stay within the editor; only
    // a caret at position 0 leaves the cell.
    focusedEditor()->setCursorPosition(0);
    key(Qt::Key_Left);
    EXPECT_EQ(Grid->ActiveCol(), 1);
    EXPECT_EQ(Grid->ActiveRow(), 1);

    // Up and Down move the current row in the current column; Tab ends the edit and goes on to
    // the next cell, Shift+Tab back to the one before; the focus stays in the grid's editor.
    key(Qt::Key_Down);
    EXPECT_EQ(Grid->ActiveRow(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(Grid->ActiveRow(), 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(Grid->ActiveCol(), 2);
    EXPECT_EQ(Grid->ActiveRow(), 1);
    ASSERT_NE(focusedEditor(), nullptr);
    // The new editor belongs to the viewport, which shows that Tab opened the next cell and did
    // not pass the focus to the button outside the grid.
    EXPECT_EQ(focusedEditor()->parentWidget(), Grid->viewport());
    key(Qt::Key_Backtab);
    EXPECT_EQ(Grid->ActiveCol(), 1);
    EXPECT_EQ(Grid->ActiveRow(), 1);
}

TEST_F(GridFixture, keysPastTheLastRowAskForANewRow)
{
    openEditor(2, 3);
    key(Qt::Key_Return); // no row added: the edit ends there
    // Row 4 lies past the limit of 3. The edit is finished before the new row is asked for, so a
    // handler that adds a record finds the old one complete.
    EXPECT_EQ(Log, QStringList({"done 2,3=32,5", "new 2,4"}));
    EXPECT_EQ(QApplication::focusWidget(), Grid);

    openEditor(1, 3);
    key(Qt::Key_Down); // column 0 and the row past the last
    // Down asks for the new row with column 0, whereas Enter names the column it came from.
    EXPECT_EQ(Log, QStringList({"done 1,3=31", "new 0,4"}));
    EXPECT_EQ(Grid->ActiveRow(), 3);

    AddOnNewRow = true;
    openEditor(2, 3);
    key(Qt::Key_Return);
    EXPECT_EQ(Grid->RowLimit(), 4);
    // The handler raised the limit to 4, so the same key that ended the edit before now goes on
    // into the new row.
    EXPECT_EQ(Grid->ActiveRow(), 4);
    EXPECT_EQ(Grid->ActiveCol(), 1); // the first enterable column after column 0
    EXPECT_EQ(Log.mid(0, 3), QStringList({"done 2,3=32,5", "new 2,4", "row 3>4"}));
    ASSERT_NE(focusedEditor(), nullptr);
    EXPECT_EQ(focusedEditor()->geometry(), Grid->CellRect(1, 4));

    openEditor(0, 4);
    key(Qt::Key_Down);
    EXPECT_EQ(Log.mid(0, 3), QStringList({"done 0,4=r4c0", "new 0,5", "row 4>5"}));
    EXPECT_EQ(Grid->ActiveRow(), 5);
}

TEST_F(GridFixture, keyboardOnTheGridMovesTheCurrentCell)
{
    // Cells are read-only at this point, so the click selects without an editor and the keys below
    // go to the grid itself.
    clickCell(0, 1);
    Log.clear();
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(Log, QStringList({"row 1>2", "edit 0,2"}));
    QTest::keyClick(Grid, Qt::Key_Right);
    EXPECT_EQ(Grid->ActiveCol(), 1);
    QTest::keyClick(Grid, Qt::Key_PageDown);
    // Page Down has three rows to go through and stops at the last one instead of asking for a new
    // row.
    EXPECT_EQ(Grid->ActiveRow(), 3);
    QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Grid->ActiveRow(), 1);
    EXPECT_EQ(Grid->Row(), 1);
}

// F2 opens the editor of the current cell as a click on it does; a read-only cell stays closed
// and F2 with a modifier is not the grid's.
TEST_F(GridFixture, f2OpensTheEditorOfTheCurrentCell)
{
    clickCell(1, 2);
    ASSERT_EQ(focusedEditor(), nullptr);
    Log.clear();
    QTest::keyClick(Grid, Qt::Key_F2);
    // F2 asks OnCellEdit again on each press, so a cell whose answer changes becomes editable
    // without being left first.
    EXPECT_EQ(Log, QStringList({"edit 1,2"}));
    EXPECT_EQ(focusedEditor(), nullptr);

    Editable = true;
    Log.clear();
    QTest::keyClick(Grid, Qt::Key_F2, Qt::ShiftModifier);
    // Not even the read-only question may be asked when a modifier is held.
    EXPECT_TRUE(Log.isEmpty());
    QTest::keyClick(Grid, Qt::Key_F2);
    ASSERT_NE(focusedEditor(), nullptr);
    EXPECT_EQ(focusedEditor()->geometry(), Grid->CellRect(1, 2));
    type(QStringLiteral("77"));
    key(Qt::Key_Return);
    EXPECT_TRUE(Log.contains(QStringLiteral("done 1,2=77"))) << Log.join(QStringLiteral(" | ")).toStdString();
}

// Dragging the border between two header cells widens the column as far as it is dragged (no
// header click comes of it), and the width stays through the layouts that follow.
TEST_F(GridFixture, draggingAHeaderBorder_widensTheColumn_andTheWidthStays)
{
    QHeaderView *header = Grid->horizontalHeader();
    const int before = header->sectionSize(1);
    // The last pixel of the second section; Qt resizes the column to the left of the border that
    // is grabbed.
    const int border = header->sectionViewportPosition(1) + before - 1;
    const int y = header->height() / 2;
    const auto send = [&](QEvent::Type aType, int aX, Qt::MouseButtons aButtons) {
        const QPointF at(aX, y);
        // The held buttons are passed separately from the button of the event: a move has to carry
        // the left button, and the release none.
        QMouseEvent event(aType, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, aButtons, {});
        QApplication::sendEvent(header->viewport(), &event);
    };
    Log.clear();
    send(QEvent::MouseButtonPress, border, Qt::LeftButton);
    send(QEvent::MouseMove, border + 30, Qt::LeftButton);
    send(QEvent::MouseMove, border + 60, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, border + 60, Qt::NoButton);
    EXPECT_EQ(header->sectionSize(1), before + 60);
    EXPECT_EQ(Grid->ColWidths(1), before + 60);
    // The release lands on the header, and without the distinction between drag and click it would
    // also be reported as a click and could change the sort.
    EXPECT_TRUE(Log.filter(QStringLiteral("fixed")).isEmpty())
        << Log.join(QStringLiteral(" | ")).toStdString();

    Window->resize(500, 300);
    QCoreApplication::processEvents();
    // A new layout would reset the column to its computed width if the dragged one were not kept
    // in the header.
    Grid->ResizedColumns();
    EXPECT_EQ(Grid->ColWidths(1), before + 60);
    EXPECT_EQ(header->sectionSize(1), before + 60);
}

// A number wider than its column widens it when drawn, where the grid has room.
TEST_F(GridFixture, aNumberTooWideForItsColumn_widensItWhenDrawn)
{
    Store[0][2] = QStringLiteral("123456789012");
    // A header outside the grid, with the same default format, gives the text that the cell will
    // draw and thus the width needed.
    TTbGrdFloatHdr probe;
    probe.Value = 123456789012;
    const int need = Grid->fontMetrics().horizontalAdvance(probe.ViewText());
    const int before = Grid->ColWidths(2);
    // Guards the test itself: with a wide font setting or column the number might fit, and then
    // nothing would have to widen.
    ASSERT_GT(need, before);
    Grid->grab();
    // The paint only notes the needed width; the column grows afterwards, so the test waits
    // instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return Grid->ColWidths(2) > before; }));
    EXPECT_GE(Grid->ColWidths(2), need);
    int total = 0;
    for (int i = 0; i < Grid->ColCount(); ++i)
        total += Grid->ColWidths(i);
    // The extra width has to come from the other columns and must not push the grid beyond its
    // viewport.
    EXPECT_LE(total, Grid->viewport()->width());
}

TEST_F(GridFixture, memoEditorOpensTheMemoView)
{
    auto *memo = List->AddMemoHdr(QStringLiteral("Note"));
    QPointer<QWidget> shown;
    QString shownText;
    std::function<void(const QString &)> closed;
    // The opener is global and this one captures local variables, so it is taken out again at the
    // end of the test.
    SetMemoViewOpener(
        [&](QWidget *aOwner, const QString &aText, std::function<void(const QString &)> aClosed) {
            shownText = aText;
            closed = std::move(aClosed);
            shown = new QWidget(aOwner, Qt::Window); // owned by the editor
            return shown.data();
        });
    // Replaces the fixture's handler, which has no case for a memo header.
    Grid->OnGetCellData = [memo](int, int aRow, TTbGrdHdr *aHeader) {
        if (aHeader == memo)
            memo->Value = QStringLiteral("line 1\r\nline %1").arg(aRow);
    };
    openEditor(3, 2);
    auto *editor = dynamic_cast<TTBGrdMemoEdit *>(memo->Editor());
    ASSERT_NE(editor, nullptr);
    editor->Button()->trigger();
    EXPECT_EQ(shownText, QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(editor->Frm(), shown.data());
    editor->Button()->trigger(); // one pop-up at a time
    // Calling the stored function plays the part of the view closing with a changed text. The
    // editor must take the text and forget the window.
    closed(QStringLiteral("changed\r\ntext"));
    EXPECT_EQ(editor->Frm(), nullptr);
    List->StopEditing();
    // The line ends come back as CRLF, just as they were handed over, although the text went
    // through an editor.
    EXPECT_EQ(memo->Value, QStringLiteral("changed\r\ntext"));
    SetMemoViewOpener(nullptr);
}

TEST_F(GridFixture, gridAndListMayGoInEitherOrder)
{
    openEditor(0, 1);
    Window.reset(); // the grid goes first, with an editor open
    // The list lives longer than the grid here, so its link has to be cleared by the grid's end.
    EXPECT_EQ(List->Grid(), nullptr);
    List->StopEditing(); // the edit ends without a grid to tell
    EXPECT_FALSE(Str->Editing());
    // The editor belongs to its header and not to the viewport that shows it. It must leave the
    // viewport in time, or Qt would delete it together with the grid.
    EXPECT_EQ(Str->Editor()->parentWidget(), nullptr);

    // Builds a new grid and a new list in the same fixture, so the other order can be tested
    // without a second test.
    SetUp();
    List.reset(); // the list goes first
    EXPECT_EQ(Grid->Header(), nullptr);
    // Painting and clicking must work without a header list: the grid still has its rows but no
    // columns' data to ask for.
    render();
    clickCell(0, 2);
    EXPECT_EQ(Grid->Row(), 2);
}

TEST_F(GridFixture, rightClickMakesTheRowUnderTheMouseActive_beforeAnyMenuOpens)
{
    ASSERT_EQ(Grid->ActiveRow(), 1);
    int menuRow = -1;
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Notes the active row at the moment the menu is requested, because a menu acts on that row; a
    // row that moved only afterwards would be too late.
    QObject::connect(Grid, &QWidget::customContextMenuRequested, Grid, [&] { menuRow = Grid->ActiveRow(); });
    const QPoint at = cellCenter(2, 3);
    QTest::mousePress(Grid->viewport(), Qt::RightButton, {}, at);
    // The synthetic press produces no context menu event by itself, so it is sent by hand between
    // press and release.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, Grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid->viewport(), &menu);
    QTest::mouseRelease(Grid->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(Grid->ActiveRow(), 3);
    EXPECT_EQ(Grid->Row(), 3);
    EXPECT_TRUE(Log.contains(QStringLiteral("row 1>3"))) << Log.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(menuRow, 3);
}

TEST_F(GridFixture, nullNumbersShowAnEmptyCell_andOpenAnEmptyEditor_digitsAreKeptInTheEditor)
{
    Store[1][1] = QStringLiteral("NULL");
    Store[1][2] = QStringLiteral("NULL");
    Store[2][2] = QStringLiteral("1,23456");
    // Red ink lets the count below tell text from grid lines and background.
    Ink = QColor(255, 0, 0);
    const QImage image = render();
    const auto inked = [&](int aCol, int aRow) {
        const QRect cell = Grid->CellRect(aCol, aRow).translated(Grid->viewport()->pos());
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when red exceeds both green and blue by more than 100, which
                // leaves out grey lines and white.
                n += c.red() - c.green() > 100 && c.red() - c.blue() > 100 ? 1 : 0;
            }
        return n;
    };
    // A null must not show as 0; the cells in the row below prove that the same columns do draw
    // their values.
    EXPECT_EQ(inked(1, 2), 0);
    EXPECT_EQ(inked(2, 2), 0);
    EXPECT_GT(inked(1, 3), 0);
    EXPECT_GT(inked(2, 3), 0);

    openEditor(2, 2);
    EXPECT_EQ(focusedEditor()->text(), QString());
    // Down moves to row 3 of the same column, whose stored value has more decimals than the cell
    // shows.
    key(Qt::Key_Down);
    // The editor holds every digit of the value, not only the three the cell shows.
    EXPECT_EQ(focusedEditor()->text(), QStringLiteral("1,23456"));
    // Loading a value must not count as typing, or merely passing through the cell would write it
    // back.
    EXPECT_FALSE(focusedEditor()->isModified());
}

TEST_F(GridFixture, aLongTextIsNotCutByTheCellEditor)
{
    QStringList opened;
    // Returning no window means that no view opens; the test only needs the text that was handed
    // over.
    SetMemoViewOpener([&](QWidget *, const QString &aText, std::function<void(const QString &)>) {
        opened << aText;
        return nullptr;
    });
    const QString text(240000, u'x');
    // Far longer than the 32767 characters that a QLineEdit accepts by default, so an editor that
    // simply loaded it would cut it.
    Store[1][0] = text;
    openEditor(0, 2);
    key(Qt::Key_End);
    key(Qt::Key_Backspace); // goes to the memo view, which holds the whole text
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].size(), 240000);
    key(Qt::Key_Return);
    EXPECT_EQ(Str->Value.size(), 240000);
    // Closing the editor must store the whole text, not the part that the line editor can hold.
    EXPECT_EQ(Store[1][0].size(), 240000);
    SetMemoViewOpener(nullptr);
}

TEST(TTbGrdFloatHdr, viewText_followsTheFormat_andTellsASmallValueFromZero)
{
    // The format applies until it would hide a value: 0.0004 with three decimals would look like
    // zero, so its digits are shown and the padding is dropped. Zero itself keeps the format, and
    // a number wider than nine characters is not cut.
    const struct {
        const char *format;
        double value;
        const char *shown;
    } cases[] = {
        {"%9.3f", 12.5, "   12,500"},  {"%9.3f", 1234567.891, "1234567,891"},
        {"%9.3f", 0, "    0,000"},     {"%9.3f", 0.0004, "0,0004"},
        {"%9.3f", -0.0004, "-0,0004"}, {"%.2f", 12.5, "12,50"},
        {"%.2f", 0.001, "0,001"},      {"%.0f", 7, "7"},
    };
    for (const auto &c : cases) {
        TTbGrdFloatHdr hdr;
        hdr.ViewFormat = QString::fromLatin1(c.format);
        hdr.Value = c.value;
        EXPECT_EQ(hdr.ViewText(), QString::fromLatin1(c.shown)) << c.format << " " << c.value;
    }
}

TEST(TTbGrdTextHdr, fitText_keepsTheStartOfAValueWiderThanItsCell)
{
    const QFontMetrics metrics(QApplication::font());
    const QString number = QStringLiteral("1234567,891");
    const int wide = metrics.horizontalAdvance(number);
    // FitText changes the flags in place, so they are checked after each call and set anew before
    // the last one.
    int flags = Qt::AlignRight | Qt::AlignTop;
    EXPECT_EQ(TTbGrdTextHdr::FitText(metrics, wide, number, flags), number);
    EXPECT_EQ(flags, Qt::AlignRight | Qt::AlignTop);

    const QString fitted = TTbGrdTextHdr::FitText(metrics, wide / 2, number, flags);
    EXPECT_TRUE(fitted.startsWith(QStringLiteral("12"))) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith(QChar(0x2026))) << fitted.toStdString();
    // A number cut while aligned right would lose its leading digits and look like a smaller one.
    // Switching to the left keeps the start in view, and the ellipsis marks the cut.
    EXPECT_EQ(flags, Qt::AlignLeft | Qt::AlignTop);

    flags = Qt::AlignLeft;
    // The text is shortened to about what fits before it is drawn, so the cost of painting does
    // not grow with the 240000 characters.
    EXPECT_LT(TTbGrdTextHdr::FitText(metrics, 50, QString(240000, u'x'), flags).size(), 60);
}

// Columns added while the view is still narrower than the first one (a page being built) scroll
// nothing: once the page has its width the first column is in view. Keys still scroll.
TEST(TTbEventGridLayout, columnsAddedToANarrowGrid_leaveTheFirstColumnInView)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window); // owned by the window
    auto *grid = new TTbEventGrid(&window);  // owned by the window
    layout->addWidget(grid);
    window.resize(120, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Declared after the window, so it is destroyed before the grid it is linked to.
    TTbGrdHdrList list;
    list.SetGrid(grid);
    for (const char *name : {"Name", "Ext", "Size", "Owner"}) {
        TTbGrdHdr *hdr = list.AddStringHdr(QString::fromLatin1(name));
        hdr->WidthStyle = wsFixed;
        // Four columns of 150 need 600 pixels: far more than the first width of 120, but they fit
        // once the window is 700 wide.
        hdr->SetColumnWidth(150);
    }
    grid->SetRowLimit(3);
    grid->ResizedColumns();
    QApplication::processEvents();
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    window.resize(700, 200);
    QApplication::processEvents();
    // If adding the columns had scrolled to the active one, the first column could still be out of
    // view here.
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);

    window.resize(200, 200);
    QApplication::processEvents();
    grid->setFocus();
    // Narrow again, so that there is something to scroll: End moves to the last column, and this
    // move by the user must bring it into view.
    QTest::keyClick(grid, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
}
