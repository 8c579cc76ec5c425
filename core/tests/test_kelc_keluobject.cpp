// Scripts walk the object tree, reach behaviour objects and projects, and cannot free or
// rewire what the host owns.
#include "kelc_keluobject.h"
#include "keluglobal.h"
#include "kelutbllist.h"
#include "scriptfixture.h"
#include "udbtools.h"

namespace
{

using ObjectScripts = ScriptTree;

// An add-in's item class: its Save is reached through the binding of TKelItemObject.
class SavingItem : public TKelItemObject
{
public:
    using TKelItemObject::TKelItemObject;
    // Counts instead of saving, so the test can tell how many calls arrived at the override.
    void Save() override { ++saves; }
    int saves = 0;
};

TEST_F(ObjectScripts, scriptsWalkTheTree)
{
    // Two selected items give the SelectedCount of 2 in the second case.
    item(0)->SetSelected(true);
    item(2)->SetSelected(true);
    // The cases share one tree and run in order. The last ones change it, setting alpha's type to
    // 107 and appending delta, so the case that lists exactly three names has to come first. Find
    // matches 'BETA' with beta, while IBN compares exactly and gives nil for 'GAMMA'.
    struct Case {
        const char *body;
        const char *out;
    } cases[] = {
        {"l := TKelListObject(Self.Owner); for i := 0 to l.Count - 1 do Writeln(l.Item[i]['name'].ASSTRING);",
         "alpha|beta|gamma"},
        {"l := Projects['root']; Writeln(l.Find('name', 'BETA')['size'].ASSTRING + ' ' + "
         "IntToStr(l.SelectedCount));",
         "2 2"},
        {"l := Projects['root']; Writeln(l.IBN['name', 'gamma']['size'].ASSTRING); "
         "Writeln(BoolToStr(l.IBN['name', 'GAMMA'] = nil));",
         "3|True"},
        {"Writeln(BoolToStr(Self.CBN['nothing'] = nil) + ' ' + IntToStr(Self.Common.Count));", "True 0"},
        {"Writeln(BoolToStr(Projects['missing'] = nil) + ' ' + BoolToStr(Self.Child = nil));", "True True"},
        // variables live in behaviour objects; an item without one answers its fields
        {"Writeln(BoolToStr(Self.AddVariable('c', KFT_INTEGER) = nil) + ' ' + Self.Vars['size'].ASSTRING);",
         "True 1"},
        {"Self.TypeObject := 107; Writeln(IntToStr(Self.TypeObject) + ' ' + IntToStr(Self.ID));", "107 0"},
        {"l := Projects['root']; it := l.GetChild; it.New; it.Fields.ADDFIELD('name', KFT_STRING, 'delta'); "
         "it.ApplyEdit;"
         " Writeln(IntToStr(l.Count) + ' ' + l.Item[3]['name'].ASSTRING);",
         "4 delta"},
    };
    for (const Case &c : cases) {
        // The body goes on one row between fixed declarations, so cases can use l, it and i
        // without declaring them.
        const ScriptOutcome r = runScript(
            item(0), QStringLiteral("var l: TKelListObject; it: TKelItemObject; i: Integer; begin %1 end.")
                         .arg(QString::fromUtf8(c.body)));
        EXPECT_TRUE(r.ok) << c.body << "\n" << r;
        // Output lines are joined with a bar, so "alpha|beta|gamma" stands for three Writeln
        // calls.
        EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.out)) << c.body;
    }
    // The script's changes must be visible on the C++ objects as well: the type set on alpha, and
    // delta as the fourth item.
    EXPECT_EQ(item(0)->TypeObject, 107);
    EXPECT_EQ(root->Count(), 4);
}

TEST_F(ObjectScripts, storedListsAndItems_castToTheirBases)
{
    // project trees are made of TKelTblListObject and TKelTblItemObject
    TKelTblListObject stored(nullptr);
    // The list takes the unique_ptr and hands back a plain pointer, so child must not be deleted
    // here.
    TKelItemObject *child = stored.AdoptItem(std::make_unique<TKelTblItemObject>(&stored));
    child->Fields->AddField("name", kft_string, "one");
    stored.AddItem(child);
    // The variable o is declared as the base class while the object behind it is a
    // TKelTblListObject. The cast to TKelListObject must therefore accept a derived class, not
    // just an exact match, and the same goes for the item.
    const ScriptOutcome r = runScript(child, "var o: TKelObject;\n"
                                             "begin\n"
                                             "  o := Self.Owner;\n"
                                             "  Writeln(IntToStr(TKelListObject(o).Count) + ' ' + "
                                             "TKelItemObject(TKelListObject(o).Item[0])['name'].ASSTRING);\n"
                                             "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList{"1 one"});
}

TEST_F(ObjectScripts, virtualMethodsReachTheAddinsOverride)
{
    // AdoptItem returns the base type. The static_cast holds because the object handed over on
    // this very line is a SavingItem.
    auto *saving = static_cast<SavingItem *>(root->AdoptItem(std::make_unique<SavingItem>(root.get())));
    root->AddItem(saving);
    const ScriptOutcome r = runScript(saving, "begin Self.Save; TKelObject(Self).Save; end.");
    ASSERT_TRUE(r.ok) << r;
    // One call goes through Self and one through a cast to the base class TKelObject. Both must
    // dispatch virtually to the override, which makes 2; a call bound to a base version would
    // leave the count lower.
    EXPECT_EQ(saving->saves, 2);
}

TEST_F(ObjectScripts, hostObjectsCannotBeFreedOrRewired)
{
    // Free is a method that any script may name, so those statements compile and are refused when
    // they run. The assignments aim at properties that scripts can read but not set, and so they
    // fail in the compiler, before anything runs.
    struct Case {
        const char *statement;
        bool compiles;
    } cases[] = {
        {"Self.Free;", true},
        {"Properties.Free;", true},
        {"Projects['root'].Free;", true},
        {"TKelListObject(Self.Owner).Item[1].Free;", true},
        {"Projects.Free;", true},
        {"Self.Owner := nil;", false},
        {"Self.CBN['x'].Data := nil;", false},
        {"Properties.APPDIR := '/tmp/';", false},
        {"Properties.CONFIGFILE := '/tmp/x.ini';", false},
        {"Properties.APPLICATION := nil;", false},
        {"Properties.SCRIPTEDITOR := nil;", false},
    };
    // A run ends at its first error, so each statement gets a script of its own.
    for (const Case &c : cases) {
        const ScriptOutcome r =
            runScript(item(0), QStringLiteral("begin\n  %1\nend.").arg(QString::fromUtf8(c.statement)));
        EXPECT_FALSE(r.ok) << c.statement;
        EXPECT_EQ(r.compileError.isEmpty(), c.compiles) << c.statement << "\n" << r;
        if (c.compiles) {
            // With "begin" on row 1, row 2 is the statement itself.
            EXPECT_EQ(r.row, 2) << c.statement << "\n" << r;
        }
    }
    // These checks look at the host's side: besides raising an error, the refused statements must
    // have left the items, the owner link, the settings and the registered project as they were.
    EXPECT_EQ(root->Count(), 3);
    EXPECT_EQ(item(1)->GetFBN("name")->GetValue(), "beta");
    EXPECT_EQ(item(0)->Owner, root.get());
    EXPECT_TRUE(Properties);
    EXPECT_EQ(LibraryList->Projects.GetProject("root"), root.get());
}

// What an object would keep past the life of what it is given is refused: a database model of
// another connection, a list of the program as a project; a change needs a field.
TEST_F(ObjectScripts, objectsTheHostWouldKeepOrNeed_areRefused)
{
    // The models are declared before the list that points to one of them, so on leaving the test
    // the list is destroyed first.
    TMavDBModel model, otherModel;
    root->Db = &model;
    TKelListObject other(nullptr);
    other.Db = &otherModel;
    LibraryList->Projects.AddProject(&other, QStringLiteral("other"));
    // The second member is a part of the expected error text, and an empty one means that the
    // script must succeed. The successful case sets the item's own model, nil and the owner's
    // model in turn. The last case shows that a missing field is reported even when CanChanging is
    // False.
    const std::pair<const char *, const char *> cases[] = {
        {"Self.Db := Projects['other'].Db;", "belongs to another connection"},
        {"o := TKelObject.Create(nil); try o.Db := Self.Db; finally o.Free; end;",
         "belongs to another connection"},
        {"Self.Db := Self.Db; Self.Db := nil; Self.Db := Self.Owner.Db; Writeln('own model');", ""},
        {"Projects.AddProject(TKelListObject(Self.Owner), 'again');", "cannot be a project"},
        {"Self.ChangeField(nil);", "No field given"},
        {"Self.CanChanging := False; Self.ChangeField(nil);", "No field given"},
    };
    for (const auto &[statement, error] : cases) {
        const ScriptOutcome r = runScript(
            item(0),
            QStringLiteral("var o: TKelObject;\nbegin\n  %1\nend.").arg(QString::fromUtf8(statement)));
        // *error is the first character of the expected text, zero for an empty one, so ok is
        // expected exactly when no error is named.
        EXPECT_EQ(r.ok, !*error) << statement << "\n" << r;
        // An empty text is contained in any string, so this check says nothing about the
        // successful case.
        EXPECT_TRUE(r.error.contains(QLatin1String(error))) << statement << "\n" << r;
    }
    // The item ends with the model of its own connection: the foreign one was refused, and the
    // successful case finished with the owner's model.
    EXPECT_EQ(item(0)->GetDb(), &model);
    EXPECT_EQ(LibraryList->Projects.GetProject("again"), nullptr);
    // The list named other lives on the stack of this test, so the projects have to drop it before
    // the function returns.
    LibraryList->Projects.Clear();
}

// Items and Deleted are TLists of the list's own items, read live; the script changes nothing
// through them.
TEST_F(ObjectScripts, itemsAndDeleted_walkTheListsItemsAsTLists)
{
    // Beta moves from the items to the deleted ones before the script starts, which gives the
    // first output line "2 1".
    root->DelItem(1);
    // The script takes t before it deletes alpha, and t then counts 1 instead of 2: it is a view
    // of the list, not a copy. Alpha is also the script's own Self, and its name can still be read
    // through Deleted[1], because a deleted item is kept until the deleted ones are cleared.
    const ScriptOutcome r =
        runScript(item(0), "var l: TKelListObject; t: TList; i: Integer;\n"
                           "begin\n"
                           "  l := TKelListObject(Self.Owner);\n"
                           "  Writeln(IntToStr(l.Items.Count) + ' ' + IntToStr(l.Deleted.Count));\n"
                           "  for i := 0 to l.Items.Count - 1 do\n"
                           "    Writeln(TKelItemObject(l.Items[i])['name'].ASSTRING);\n"
                           "  for i := 0 to l.Deleted.Count - 1 do\n"
                           "    Writeln(TKelItemObject(l.Deleted.Items[i])['name'].ASSTRING);\n"
                           "  t := l.Items;\n"
                           "  l.DelItem(0);\n"
                           "  Writeln(IntToStr(t.Count) + ' ' + IntToStr(l.Deleted.Count) + ' ' +\n"
                           "    TKelItemObject(l.Deleted[1])['name'].ASSTRING);\n"
                           "  l.Items.Add(nil);\n"
                           "end.");
    EXPECT_FALSE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"2 1", "alpha", "gamma", "beta", "1 2 alpha"}));
    // Row 13 is the Items.Add(nil) at the end, so all the reading before it went through and just
    // the change was refused.
    EXPECT_EQ(r.row, 13) << r;
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(root->DeletedCount(), 2);

    // Deleted holds two items by now, so its valid indexes are 0 and 1 and t[2] is the first one
    // past the end. In the second case the TList is held longer than the list it looks into. An
    // empty error text accepts any message.
    struct Case {
        const char *body;
        const char *error;
    } errors[] = {
        {"t := TKelListObject(Self.Owner).Deleted; Writeln(TKelItemObject(t[2])['name'].ASSTRING);",
         "out of bounds"},
        {"l := TKelListObject.Create(nil); t := l.Items; l.Free; Writeln(IntToStr(t.Count));", "freed"},
        {"t := TKelListObject(Self.Owner).Items; t.Clear;", ""},
    };
    for (const Case &c : errors) {
        // Both alpha and beta have been deleted, so the item at index 0 is now gamma.
        const ScriptOutcome e = runScript(
            root->GetItem(0),
            QStringLiteral("var l: TKelListObject; t: TList; begin %1 end.").arg(QString::fromUtf8(c.body)));
        EXPECT_FALSE(e.ok) << c.body << "\n" << e;
        EXPECT_TRUE(e.error.contains(QString::fromUtf8(c.error))) << c.body << "\n" << e;
    }
    // The refused Clear must not have emptied the list, nor moved gamma to the deleted ones.
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(root->DeletedCount(), 2);
}

TEST_F(ObjectScripts, anObjectFreedWhileTheScriptHoldsIt_isAnError)
{
    // DelItem alone would keep the item among the deleted ones, where it stays readable.
    // ClearDeleted is what destroys it, while the script variable still refers to it.
    const ScriptOutcome r = runScript(item(0), "var l: TKelListObject; it: TKelItemObject;\n"
                                               "begin\n"
                                               "  l := TKelListObject(Self.Owner);\n"
                                               "  it := l.Item[2];\n"
                                               "  l.DelItem(2);\n"
                                               "  l.ClearDeleted;\n"
                                               "  Writeln(it['name'].ASSTRING);\n"
                                               "end.");
    EXPECT_FALSE(r.ok) << r;
    // Row 7 is the read of the name. The two calls on rows 5 and 6 must succeed, since the list
    // may drop its items even if a script holds one.
    EXPECT_EQ(r.row, 7) << r;
    EXPECT_EQ(root->Count(), 2);
}

// A project made for a list the script has freed is refused before anything is made (nothing is
// left behind for the leak check of the sanitizer build).
TEST_F(ObjectScripts, aProjectForAFreedList_isAnError)
{
    // The variable l still has its old value after Free, so the constructor has to find out that
    // the object behind it is gone.
    const ScriptOutcome r = runScript(item(0), "var l: TKelListObject; p: TKelProject;\n"
                                               "begin\n"
                                               "  l := TKelListObject.Create(nil);\n"
                                               "  l.Free;\n"
                                               "  p := TKelProject.Create(l);\n"
                                               "  p.Free;\n"
                                               "end.");
    EXPECT_FALSE(r.ok) << r;
    EXPECT_TRUE(r.error.contains(QLatin1String("has been freed"))) << r;
    // Row 5 is the Create. An error on row 6 would mean that a project had been made for the dead
    // list.
    EXPECT_EQ(r.row, 5) << r;
}

TEST_F(ObjectScripts, settingsHandOutNoPasswords)
{
    // The setting gets a value first, so that nil in the script means hidden and not merely unset.
    Properties->SetSetting("webpasswd", "secret");
    // Four ways to a setting are tried: Projects.Setting, also with the upper-case OPEN_PASSWD,
    // the default property of Properties, and its Vars. The login is read as a counter-check,
    // since a lookup that answered nil for everything would pass the password checks too.
    const ScriptOutcome r = runScript(
        nullptr, "begin\n"
                 "  Writeln(BoolToStr(Projects.Setting['webpasswd'] = nil) + ' ' + "
                 "BoolToStr(Projects.Setting['OPEN_PASSWD'] = nil));\n"
                 "  Writeln(BoolToStr(Properties['webpasswd'] = nil) + ' ' + "
                 "BoolToStr(Properties.Vars['webpasswd'] = nil));\n"
                 "  Writeln(Projects.Setting['weblogin'].ASSTRING + ' ' + Properties['weblogin'].ASSTRING);\n"
                 "end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"True True", "True True", "webuser webuser"}));
}

TEST_F(ObjectScripts, settingsFieldsShowNoPasswords)
{
    Properties->SetSetting("webpasswd", "secret");
    // The cases try the other ways to the same value: lookup by name, by index and by value, the
    // joined text of names and values, and copies into Values or into the item. The index loop
    // allows for FIELD[i] being nil. The write comes last because it replaces the login "webuser"
    // that the cases before it expect.
    struct Case {
        const char *body;
        const char *out;
    } cases[] = {
        {"Writeln(BoolToStr(Properties.Fields.FIELDBYNAME('webpasswd') = nil) + ' ' + "
         "Properties.Fields.FIELDBYNAME('weblogin').ASSTRING);",
         "True webuser"},
        {"n := 0; for i := 0 to Properties.Fields.COUNT - 1 do if Properties.Fields.FIELD[i] <> nil then"
         " if Pos('passwd', Properties.Fields.FIELD[i].FIELDNAME) > 0 then n := n + 1; Writeln(IntToStr(n));",
         "0"},
        {"Writeln(BoolToStr(Pos('secret', Properties.Fields.GETVALUES + Properties.Fields.GETWHERE) = 0) + ' "
         "'"
         " + BoolToStr(Pos('webpasswd', Properties.Fields.GETNAMES) = 0) + ' ' + "
         "BoolToStr(Properties.Fields.FINDVALUE('secret') = nil));",
         "True True True"},
        {"Values.COPYFIELDS(Properties.Fields); Writeln(BoolToStr(Values.FIELDBYNAME('webpasswd') = nil) + ' "
         "'"
         " + Values.FIELDBYNAME('weblogin').ASSTRING);",
         "True webuser"},
        {"Self.Fields := Properties.Fields; Writeln(BoolToStr(Self['webpasswd'] = nil) + ' ' + "
         "Self['weblogin'].ASSTRING);",
         "True webuser"},
        // writes through the record still reach the settings
        {"Properties.Fields.FIELDBYNAME('weblogin').ASSTRING := 'other'; "
         "Writeln(Properties['weblogin'].ASSTRING);",
         "other"},
    };
    for (const Case &c : cases) {
        const ScriptOutcome r = runScript(
            item(0), QStringLiteral("var i, n: Integer; begin %1 end.").arg(QString::fromUtf8(c.body)));
        EXPECT_TRUE(r.ok) << c.body << "\n" << r;
        EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.out)) << c.body;
    }
    // Hiding applies to what scripts see. The program itself must still get the stored password.
    EXPECT_EQ(Properties->GetSetting("webpasswd"), "secret");

    // a copy a script edits and writes back keeps the passwords it never saw
    const ScriptOutcome back = runScript(nullptr, "var r: TMavFields;\n"
                                                  "begin\n"
                                                  "  r := TMavFields.CREATE;\n"
                                                  "  r.COPYFIELDS(Properties.Fields);\n"
                                                  "  r.FIELDBYNAME('weblogin').ASSTRING := 'edited';\n"
                                                  "  Properties.Fields := r;\n"
                                                  "  r.FIELDBYNAME('weblogin').ASSTRING := 'again';\n"
                                                  "  Properties.Fields.COPYFIELDS(r);\n"
                                                  "  r.Free;\n"
                                                  "end.");
    ASSERT_TRUE(back.ok) << back;
    // The script writes back twice, first "edited" by assignment and then "again" by COPYFIELDS,
    // so the last value is the one found here.
    EXPECT_EQ(Properties->GetSetting("weblogin"), "again");
    // The copy had no webpasswd field, so a write-back that replaced the whole record would have
    // lost the password.
    EXPECT_EQ(Properties->GetSetting("webpasswd"), "secret");

    // The item gets an empty field of the same name, so a copy from the settings would have a
    // place to put the password.
    item(1)->Fields->AddField("webpasswd", kft_string);
    const ScriptOutcome copy = runScript(item(1), "begin\n  Self.CopyFrom(Properties);\nend.");
    EXPECT_FALSE(copy.ok);
    EXPECT_EQ(copy.row, 2) << copy;
    // The field must still be empty: the refusal has to come before any value is copied, not
    // after.
    EXPECT_TRUE(item(1)->GetFBN("webpasswd")->GetValue().isEmpty());
}

TEST_F(ObjectScripts, passwordNamedFieldsOfOtherObjects_stayVisibleWhileTheSettingsHideTheirs)
{
    Properties->SetSetting("webpasswd", "secret");
    // An ordinary item with a field of the same name as the hidden setting. Hiding must go by
    // whose record it is, not by the name alone.
    item(1)->Fields->AddField("webpasswd", kft_string);
    item(1)->GetFBN("webpasswd")->SetString("shown");
    // the settings and other objects in turn, in one run and in the next
    for (int run = 0; run < 2; ++run) {
        // The item's field is read before and after the settings on every pass, so a lookup that
        // remembered its last answer by name would show up within a line, and a memory kept
        // between runs in the second run.
        const ScriptOutcome r = runScript(
            item(1),
            "var i: Integer; begin\n"
            "  for i := 1 to 3 do begin\n"
            "    Writeln(Self['webpasswd'].ASSTRING + ' ' + BoolToStr(Properties['webpasswd'] = nil)"
            " + ' ' + BoolToStr(Properties.Vars['webpasswd'] = nil) + ' ' + Self['webpasswd'].ASSTRING);\n"
            "  end;\n"
            "end.");
        ASSERT_TRUE(r.ok) << r;
        // The list is three times the same line, one for each pass of the script's loop.
        EXPECT_EQ(r.out, QStringList(3, QStringLiteral("shown True True shown")));
    }
}

TEST_F(ObjectScripts, fieldsFreedUnderTheScript_areAnError)
{
    struct Case {
        const char *statement;
    } cases[] = {
        {"Self.Fields.DELETEFIELD('size');"},
        {"Self.Fields.COPYFIELDS(TKelListObject(Self.Owner).Item[1].Fields);"},
        {"Self.Fields := TKelListObject(Self.Owner).Item[1].Fields;"},
    };
    for (const Case &c : cases) {
        // The field is fetched on row 3, the statement runs on row 4 and the field is used again
        // on row 5.
        const ScriptOutcome r = runScript(
            item(0), QStringLiteral(
                         "var f: TMavField;\nbegin\n  f := Self['size'];\n  %1\n  Writeln(f.ASSTRING);\nend.")
                         .arg(QString::fromUtf8(c.statement)));
        EXPECT_FALSE(r.ok) << c.statement;
        // Row 5 means that the statement itself was allowed and that the later use of f was
        // reported.
        EXPECT_EQ(r.row, 5) << c.statement << "\n" << r;
    }
}

TEST_F(ObjectScripts, QuickSort_ordersARangeAndKeepsTheActiveItem)
{
    // Beta is made active at index 1, so that the sorting has something to keep track of.
    root->SetActiveObject(item(1));
    // The record passed to QuickSort names the field to sort by, and its value gives the
    // direction. With 1 the sizes go down: 3, 2, 1 is gamma, beta, alpha. With -1 and the range 1
    // to 2, the last two go up: alpha, beta. Beta ends at index 2 and is still the active object.
    const ScriptOutcome r = runScript(
        item(0), "var l: TKelListObject; i: Integer;\n"
                 "procedure Show; var s: String; begin s := '';"
                 " for i := 0 to l.Count - 1 do s := s + l.Item[i]['name'].ASSTRING + ' '; Writeln(s); end;\n"
                 "begin\n"
                 "  l := TKelListObject(Self.Owner);\n"
                 "  Values.ADDFIELD('size', KFT_INTEGER, '1');\n"
                 "  l.QuickSort(Values, 0, l.Count - 1); Show;\n"
                 "  Values.FIELDBYNAME('size').ASINTEGER := -1;\n"
                 "  l.QuickSort(Values, 1, 2); Show;\n"
                 "  Writeln(l.ActiveObject['name'].ASSTRING + ' ' + IntToStr(l.ActiveNum));\n"
                 "  l.QuickSort(Values, 0, 3);\n"
                 "end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList({"gamma beta alpha ", "gamma alpha beta ", "beta 2"}));
    // Both bounds are inclusive, so with three items the last valid one is 2. The call on row 10
    // with 3 is refused.
    EXPECT_EQ(r.row, 10) << r;
}

TEST_F(ObjectScripts, aListPublishedAsProject_outlivesTheScript)
{
    const ScriptOutcome r = runScript(nullptr, "var l: TKelListObject;\n"
                                               "begin\n"
                                               "  l := TKelListObject.Create(nil);\n"
                                               "  Projects.AddProject(l, 'mine');\n"
                                               "  l.Free;\n"
                                               "end.");
    EXPECT_FALSE(r.ok);
    // Row 5 is the Free. Once AddProject has accepted the list, the script that created it may no
    // longer free it.
    EXPECT_EQ(r.row, 5) << r;
    // The watched pointer becomes empty when the list is destroyed, so the test can check the end
    // of its life without touching freed memory.
    TWatchedPtr<TKelListObject> mine(LibraryList->Projects.GetProject("mine"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Count(), 0);
    // The project holds the list: it goes with the projects, nothing else frees it.
    LibraryList->Projects.Clear();
    EXPECT_FALSE(mine);
}

} // namespace
