// Scripts call the settings object and drive progress counters.
#include <QLabel>

#include "kelc_global.h"
#include "keludbcommon.h"
#include "keluprogress.h"
#include "scriptfixture.h"

namespace
{

class ServiceScripts : public ScriptTree
{
protected:
    // The application object must exist before any widget is made, and the progress counters
    // report into a form. The clock is replaced last, once the settings object is running.
    void SetUp() override
    {
        ensureApplication();
        ScriptTree::SetUp();
        TKelProgressItem::Clock = [this] { return ++clock; }; // every report is a new tick
    }
    void TearDown() override
    {
        // Must come before the base TearDown, which ends in DoneProperties and takes the settings
        // object away.
        Properties->Progress->ClearAll();
        // The test clock captures the fixture, so it has to be replaced before the fixture is
        // destroyed; otherwise a later report would call into a dead object.
        TKelProgressItem::Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
        ScriptTree::TearDown();
    }
    qint64 clock = 0;
};

TEST_F(ServiceScripts, settingsObject_writesTheLogAndExpandsDirectories)
{
    // Runs without a Self, as everything it uses is reached through Properties or a global
    // procedure. The {ACT} prefix is expected to expand to the "actions_directory" setting, which
    // already ends in its separator, as "x.xml" is appended directly.
    const ScriptOutcome r = runScript(
        nullptr, "begin\n"
                 "  Properties.WRITETOLOG('through the settings');\n"
                 "  WriteToLog('through the procedure');\n"
                 "  Writeln(Properties.KELBDIRECTORY('{ACT}x.xml'));\n"
                 "  Writeln(Properties.APPDIR);\n"
                 "  Writeln(BoolToStr(Properties.USEDATA) + ' ' + IntToStr(Ord(Properties.CONNECTED)));\n"
                 "end.");
    ASSERT_TRUE(r.ok) << r;
    // WriteToLog is output like Writeln; the method of Properties only writes the log
    EXPECT_EQ(r.out, QStringList({"through the procedure",
                                  Properties->GetSetting("actions_directory") + "x.xml", app, "True 2"}));
    EXPECT_TRUE(logText().contains("through the settings"));
    EXPECT_TRUE(logText().contains("through the procedure"));
}

// The program hands its application object over as a plain object: scripts still reach its
// members through Properties.
TEST_F(ServiceScripts, theApplicationObject_takesItsMembers)
{
    QObject *const before = Properties->Application;
    Properties->Application = QCoreApplication::instance();
    QCoreApplication::setApplicationName(QStringLiteral("KelbaseTest"));
    const ScriptOutcome r = runScript(nullptr, "begin\n"
                                               "  Properties.Application.ProcessMessages;\n"
                                               "  Writeln(Properties.Application.Title);\n"
                                               "end.");
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // would skip the restoring.
    Properties->Application = before;
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"KelbaseTest"});
}

TEST_F(ServiceScripts, progressCounters_reportThroughTheirSetters)
{
    const ScriptOutcome r =
        runScript(nullptr, "var p: TKelProgressItem;\n"
                           "begin\n"
                           "  p := ProgressList.CreateProgress;\n"
                           "  p.Caption := 'Copy';\n"
                           "  p.Count := 10;\n"
                           "  p.Value := 5;\n"
                           "  Writeln(IntToStr(ProgressList.Count) + ' ' + IntToStr(p.Value));\n"
                           "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"1 5"});
    // The counter outlives the script that made it: the run is over and the list still holds it.
    // The second script below relies on this when it picks up Progress[0].
    ASSERT_EQ(Properties->Progress->Count(), 1);
    EXPECT_EQ(Properties->Progress->GetProgress(0)->Count, 10);
    ASSERT_TRUE(FrmProgress);
    // The label joins the caption with value and count, so 'Copy', 5 and 10 give "Copy (5/10)".
    EXPECT_EQ(FrmProgress->lFirst->text(), "Copy (5/10)");

    // counters come from CreateProgress only; a terminated one is gone for the script too
    const ScriptOutcome made =
        runScript(nullptr, "var p: TKelProgressItem;\nbegin\n  p := TKelProgressItem.Create;\nend.");
    EXPECT_FALSE(made.ok) << made;
    const ScriptOutcome gone = runScript(nullptr, "var p: TKelProgressItem;\n"
                                                  "begin\n"
                                                  "  p := ProgressList.Progress[0];\n"
                                                  "  p.Terminate;\n"
                                                  "  p.Value := 1;\n"
                                                  "end.");
    EXPECT_FALSE(gone.ok) << gone;
    // Row 5 is the assignment to Value. Terminate on row 4 therefore succeeded, and the variable
    // still held by the script is refused on its next use.
    EXPECT_EQ(gone.row, 5);
    EXPECT_EQ(Properties->Progress->Count(), 0);
}

TEST_F(ServiceScripts, clipboardAndPlugins_readAsLists)
{
    // Selects the first and third items; "beta" stays unselected and must be absent from the
    // clipboard.
    item(0)->SetSelected(true);
    item(2)->SetSelected(true);
    Properties->ToClipBoard(root.get());
    // Each entry is cast to TKelItemObject before its name is read. The last statement is meant to
    // fail, so the lines written before it can be checked together with the error.
    const ScriptOutcome r =
        runScript(nullptr, "var i: Integer;\n"
                           "begin\n"
                           "  for i := 0 to Properties.CLIPBOARD.Count - 1 do\n"
                           "    Writeln(TKelItemObject(Properties.CLIPBOARD.Items[i])['name'].ASSTRING);\n"
                           "  Writeln(IntToStr(Properties.IFPS3PLUGINS.Count));\n"
                           "  Properties.CLIPBOARD.Add(nil);\n"
                           "end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList({"alpha", "gamma", QString::number(Properties->IFPS3Plugins.size())}));
    // Row 6 is the Add(nil) call. The clipboard still holds its two entries afterwards, so the
    // refused call changed nothing.
    EXPECT_EQ(r.row, 6) << r;
    EXPECT_EQ(Properties->Clipboard.size(), 2u);
}

// The clipboard forgets an object a script frees; the clipboard commands need a list.
TEST_F(ServiceScripts, clipboardEntriesFreedByAScript_readAsNil)
{
    // The script copies an item out of its own list and then frees that list. Count is written
    // before the free, giving "1"; afterwards the entry is still reachable at index 0 but compares
    // equal to nil. Self.Owner is the fixture's root, used as the target of the paste.
    const ScriptOutcome r =
        runScript(item(0), "var l: TKelListObject; it: TKelItemObject;\n"
                           "begin\n"
                           "  l := TKelListObject.Create(nil);\n"
                           "  it := TKelItemObject.Create(l);\n"
                           "  l.AddItem(it);\n"
                           "  it.Selected := True;\n"
                           "  Properties.TOCLIPBOARD(l);\n"
                           "  Writeln(IntToStr(Properties.CLIPBOARD.Count));\n"
                           "  l.Free;\n"
                           "  if Properties.CLIPBOARD.Items[0] = nil then Writeln('gone');\n"
                           "  Properties.FROMCLIPBOARD(TKelListObject(Self.Owner));\n"
                           "  Properties.TOCLIPBOARD(nil);\n"
                           "end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList({"1", "gone"}));
    // Row 12 is TOCLIPBOARD(nil). Pasting the dead entry on row 11 thus passed without an error,
    // and only the missing list stops the script.
    EXPECT_EQ(r.row, 12) << r;
    EXPECT_TRUE(r.error.contains("No list given")) << r;
    EXPECT_EQ(root->Count(), 3); // nothing was pasted
}

TEST_F(ServiceScripts, tableDefinitions_areFoundByTheirBehaviourClass)
{
    // Gives TKelCdbItem a definition before the script starts, with "rows" as table name. The
    // class of the second behaviour, TKelCNotSaveItem, has none, so the script has to create it.
    Properties->TblClass->CreateTblDef<TKelCdbItem>("rows");
    item(0)->GetCommon()->Add(std::make_unique<TKelCdbItem>(item(0), "row"));
    item(1)->GetCommon()->Add(std::make_unique<TKelCNotSaveItem>(item(1), "plain"));
    // Row 3 goes from a behaviour to its definition, and row 5 creates one from a behaviour,
    // taking the class name from it. The lower-case 'tkelcnotsaveitem' must still find that
    // definition, while a class without one gives nil.
    const ScriptOutcome r = runScript(
        item(0),
        "var d: TKelTbldefItem;\n"
        "begin\n"
        "  d := TKelCdbItem(Self.CBN['row']).TABLEDEF;\n"
        "  Writeln(d.TABLENAME + ' ' + d.COMCLASS + ' ' + TKelCdbItem(Self.CBN['row']).TBLCLASS);\n"
        "  d := Properties.TBLCLASS.CREATETBLDEF(TKelListObject(Self.Owner).Item[1].CBN['plain'], 'plain');\n"
        "  Writeln(d.COMCLASS + ' ' + BoolToStr(Properties.TBLCLASS.FINDBYCLASS('tkelcnotsaveitem') = d) + ' "
        "'"
        " + BoolToStr(Properties.TBLCLASS.FINDBYCLASS('TKelCdbList') = nil));\n"
        "  Properties.TBLCLASS.CREATETBLDEF(Self.CBN['row'], '../elsewhere');\n"
        "end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList({"rows TKelCdbItem TKelCdbItem", "TKelCNotSaveItem True True"}));
    // The adjacent string pieces above form a single script line, so row 7 is the final
    // CREATETBLDEF call with '../elsewhere'. It fails and leaves the two earlier definitions as
    // they were.
    EXPECT_EQ(r.row, 7) << r;
    ASSERT_EQ(Properties->TblClass->Count(), 2);
    // The definition made by the script is found from C++ by its type, not just by the class name
    // the script used.
    EXPECT_EQ(Properties->TblClass->FindByClass(typeid(TKelCNotSaveItem))->TableName, "plain");
}

} // namespace
