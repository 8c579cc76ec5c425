// Scripts started from an action stock see it as Stock: its objects, its action lists and their
// commands, which they can list and run.
#include "kelc_keluaction.h"
#include "keluaction.h"
#include "scriptfixture.h"

namespace
{

// An add-in's list: a command that records its runs, a disabled one, a sub-menu with one entry.
class RecordingActions : public TKelActionList
{
public:
    // Both pointers are borrowed. The fixture owns the stock and the log, and the handlers below
    // read them when a command runs, not when it is added.
    RecordingActions(TKelActionStock *aStock, QStringList *aLog) : TKelActionList(aStock), log(aLog)
    {
        // The shortcut 0x4043 is 16451 in decimal, the number the script prints for it. The object
        // count is asked for at run time, so with beta and gamma in the stock the log gets "count
        // 2".
        Actions->AddAction(
            "Count", 0x4043,
            [this](QObject *) { this->log->append("count " + QString::number(Stock->ObjectCount())); },
            {stItem, stMulti});
        // Disabled, yet with a handler that would log: if Execute ignored the enabled state,
        // "locked" would turn up in the log.
        Actions->AddAction("Locked", 0, [this](QObject *) { this->log->append("locked"); })
            ->SetEnabled(false);
        Actions->AddLine();
        TTbAction *more = Actions->AddAction("More", 0, nullptr);
        // The child sits in the same flat list as its parent. Its Tag of 7 is what the script
        // prints after "More>Refresh".
        Actions
            ->AddChield(
                "Refresh", 0, [this](QObject *) { SendRefresh(Stock->ActiveItem); }, more)
            ->Tag = 7;
    }
    QStringList *log;
};

class StockScripts : public ScriptTree
{
protected:
    void SetUp() override
    {
        ScriptTree::SetUp();
        stock = std::make_unique<TKelActionStock>();
        stock->Data = root.get();
        stock->Add(std::make_unique<RecordingActions>(stock.get(), &log));
        stock->OnRefresh = [this](TKelItemObject *aItem) {
            log.append("refresh " + aItem->GetFBN("name")->GetValue());
        };
        // Alpha, which the scripts get as Self, stays unselected. FillItems must run after the
        // selection is made, so that the stock holds beta and gamma, with beta as the active item.
        item(1)->SetSelected(true);
        item(2)->SetSelected(true);
        stock->FillItems(root.get());
    }
    void TearDown() override
    {
        // The stock goes first because it was given raw pointers to root and to the log.
        stock.reset();
        ScriptTree::TearDown();
    }
    ScriptOutcome run(const QString &aBody)
    {
        // The declarations take row 1 and "begin" row 2, so a body starts on row 3. The expected
        // error rows below rest on this; another line in the header would shift them all.
        return runScript(item(0),
                         "var l: TKelActionList; a: TTbAction; i, j: Integer;\nbegin\n" + aBody + "\nend.",
                         [this](TKelProcesor *p) { p->Stock = stock.get(); });
    }

    std::unique_ptr<TKelActionStock> stock;
    QStringList log;
};

TEST_F(StockScripts, scriptsSeeTheStocksObjects)
{
    const ScriptOutcome r =
        run("  Writeln(IntToStr(Stock.Objects.Count) + ' ' + Stock[0]['name'].ASSTRING + ' ' + "
            "Stock.Obj[1]['name'].ASSTRING);\n"
            "  Writeln(Stock.ActiveItem['name'].ASSTRING + ' ' + BoolToStr(Stock.Data = Self.Owner));");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"2 beta gamma", "beta True"}));

    // Without the setup callback no stock is given to the processor, and a script must then see
    // nil.
    const ScriptOutcome none = runScript(item(0), "begin Writeln(BoolToStr(Stock = nil)); end.");
    ASSERT_TRUE(none.ok) << none;
    EXPECT_EQ(none.out, QStringList{"True"});
}

TEST_F(StockScripts, commandsAreListedAndRun)
{
    // The walk prints a line for each of the five entries, children included. ActionByName finds
    // "Count" by "count", so the lookup ignores case.
    const ScriptOutcome r =
        run("  for i := 0 to Stock.Count - 1 do begin\n"
            "    l := TKelActionList(Stock.Items[i]);\n"
            "    for j := 0 to l.Actions.Count - 1 do begin\n"
            "      a := l.Actions[j];\n"
            "      if a.Style = asLine then Writeln('-')\n"
            "      else if a.Parent <> nil then Writeln(a.Parent.Caption + '>' + a.Caption + ' ' + "
            "IntToStr(a.Tag))\n"
            "      else Writeln(a.Caption + ' ' + IntToStr(a.ShortCut) + ' ' + BoolToStr(a.Enabled));\n"
            "    end;\n"
            "  end;\n"
            "  l := TKelActionList(Stock.Items[0]);\n"
            "  l.Actions.ActionByName('count').Execute;\n"
            "  l.Actions.ActionByName('Locked').Execute;\n"
            "  l.Actions[4].Execute;\n"
            "  Writeln(l.Actions.LastAction.Caption + ' ' + BoolToStr(l.Stock = Stock));");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"Count 16451 True", "Locked 0 False", "-", "More 0 True", "More>Refresh 7",
                                  "Refresh True"}));
    // "locked" is missing although the script executed that command without an error: running a
    // disabled command does nothing.
    EXPECT_EQ(log, QStringList({"count 2", "refresh beta"}));
}

TEST_F(StockScripts, theStocksListsAreNotTheScripts)
{
    // Where compiles is true the statement is refused at run time; where it is false the property
    // cannot be written and the compiler stops it. Items[5] is past the one list in the stock, so
    // it fails on the index.
    struct Case {
        const char *statement;
        bool compiles;
    } cases[] = {
        {"Stock.Free;", true},
        {"Stock.Items[0].Free;", true},
        {"TKelActionList(Stock.Items[0]).Actions[0].Free;", true},
        {"Stock.Delete(0);", true},
        {"Stock.Clear;", true},
        {"Stock.Items[5].Free;", true},
        {"Stock.ActiveItem := nil;", false},
        {"TKelActionList(Stock.Items[0]).Actions[0].Caption := 'x';", false},
    };
    for (const Case &c : cases) {
        const ScriptOutcome r = run(QString::fromUtf8(c.statement));
        EXPECT_FALSE(r.ok) << c.statement;
        EXPECT_EQ(r.compileError.isEmpty(), c.compiles) << c.statement << "\n" << r;
        if (c.compiles) {
            // A compile error has no run-time row to check. Row 3 is the statement itself, the
            // first row of the body.
            EXPECT_EQ(r.row, 3) << c.statement << "\n" << r;
        }
    }
    // One list, five entries and two objects are still there after all the refused statements.
    ASSERT_EQ(stock->Count(), 1);
    EXPECT_EQ(stock->GetAction(0)->Actions->Count(), 5);
    EXPECT_EQ(stock->ObjectCount(), 2);
}

TEST_F(StockScripts, aStockClosedUnderTheScript_isAnErrorForTheScript)
{
    // the window that owns the stock closes while the script runs
    auto library = std::make_shared<kelscript::ScriptLibrary>();
    // The native procedure destroys the stock in the middle of the run, while the script variable
    // l still refers to a list that the stock owned.
    library->addFunction("procedure CloseWindow", [this](kelscript::NativeCall &) { stock.reset(); });
    Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3Plugin>(library));
    const ScriptOutcome r = run("  l := TKelActionList(Stock.Items[0]);\n"
                                "  CloseWindow;\n"
                                "  Writeln(IntToStr(l.Actions.Count));");
    // Properties outlives this run and the procedure captures the fixture, so the plugin is taken
    // out again before the checks.
    Properties->IFPS3Plugins.pop_back();
    EXPECT_FALSE(r.ok) << r;
    // Row 3 fetches the list, row 4 closes the window and row 5 is the first use of the list
    // afterwards.
    EXPECT_EQ(r.row, 5) << r;
    // An empty stock shows that CloseWindow really ran, so the error is not from an earlier
    // statement.
    EXPECT_FALSE(stock);
}

} // namespace
