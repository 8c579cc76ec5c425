// The host's window list: close questions last first, closing, windows that go away.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "keltest.h"
#include "keluwinmanag.h"

namespace
{

// Records, in order, which windows were asked or closed. The tests share it, so each clears it
// first.
QStringList asked;

// Logs its bare name for a close query and "close " plus the name for a real close event, so the
// tests can tell the two apart. FormCloseQuery is invokable, so it can be called by name through
// the meta-object.
class QueryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QueryWindow(const QString &aName, bool aAgree = true) : agree(aAgree) { setObjectName(aName); }
    Q_INVOKABLE bool FormCloseQuery()
    {
        asked.append(objectName());
        return agree;
    }
    bool agree;

protected:
    void closeEvent(QCloseEvent *aEvent) override
    {
        asked.append(QStringLiteral("close ") + objectName());
        if (agree)
            aEvent->accept();
        else
            aEvent->ignore();
    }
};

} // namespace

TEST(KelWinManag, closeAllAsksLastFirstAndStopsAtTheFirstRefusal)
{
    ensureApplication();
    asked.clear();
    QueryWindow first(QStringLiteral("first")), middle(QStringLiteral("middle"), false),
        last(QStringLiteral("last"));
    TKelWinManag wins;
    wins.Add(&first);
    wins.Add(&middle);
    wins.Add(&last);
    wins.Add(&last); // listed once
    EXPECT_EQ(wins.Count(), 3);
    EXPECT_FALSE(wins.CloseAll());
    // The refusal by middle ends the round, so first is never asked. No "close" entries appear:
    // CloseAll only asks.
    EXPECT_EQ(asked, (QStringList{"last", "middle"}));
    middle.agree = true;
    EXPECT_TRUE(wins.CloseAll());
    EXPECT_TRUE(TKelWinManag().CloseAll());
    wins.Delete(0);
    // An index past the end changes nothing; only Delete(0) took a window out, leaving middle at 0
    // and last at 1.
    wins.Delete(7);
    EXPECT_EQ(wins.FindWin(&first), -1);
    EXPECT_EQ(wins.FindWin(&last), 1);
    wins.Remove(&middle);
    EXPECT_EQ(wins.GetForm(0), &last);
    EXPECT_EQ(wins.GetForm(1), nullptr);
}

TEST(KelWinManag, freeAllClosesLastFirstAndSkipsDestroyedWindows)
{
    ensureApplication();
    asked.clear();
    TKelWinManag wins;
    QueryWindow a(QStringLiteral("a")), c(QStringLiteral("c"), false);
    auto b = std::make_unique<QueryWindow>(QStringLiteral("b"));
    wins.Add(&a);
    wins.Add(b.get());
    wins.Add(&c);
    b.reset(); // a destroyed window drops out of the list
    wins.FreeAll();
    // FreeAll sends close events without asking first, and goes on to a although c refuses.
    EXPECT_EQ(asked, (QStringList{"close c", "close a"}));
    // The windows stay listed after FreeAll; only b is gone, so c has moved from index 2 to 1.
    EXPECT_EQ(wins.Count(), 2);
    EXPECT_EQ(wins.FindWin(&c), 1);
}

#include "test_keluwinmanag.moc"
