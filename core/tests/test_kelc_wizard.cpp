// Script import of the wizards: scripts build a wizard, hand it to a wizard form and drive its
// pages; what the host holds cannot be taken over or replaced by a script.
#include <QLabel>
#include <QPushButton>

#include "kelfwizard.h"
#include "scriptfixture.h"

namespace
{

// Each test gets a fresh wizard form beside the object tree of ScriptTree, and its scripts reach
// that form as the variable Form.
class KelcWizard : public ScriptTree
{
protected:
    void SetUp() override
    {
        ScriptTree::SetUp();
        // A widget cannot be made without an application object, so this comes before the form.
        ensureApplication();
        form = std::make_unique<TKelWizard>();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the form goes while the tree is still there.
        form.reset();
        ScriptTree::TearDown();
    }
    // Runs the text with the form as the variable Form.
    ScriptOutcome run(const QString &aText)
    {
        // The root of the tree is Self for these scripts, which the test of refused objects relies
        // on.
        return runScript(root.get(), aText, [this](TKelProcesor *p) {
            // The name and class are made known at compile time and the object is bound at
            // execution. The script gets a plain pointer; the fixture keeps the form.
            p->OnCompile = [](kelscript::ScriptEngine *e) {
                e->AddRegisteredVariable(QStringLiteral("Form"), QStringLiteral("TKelWizard"));
            };
            p->OnExecute = [this](kelscript::ScriptEngine *e) {
                e->SetVarToInstance(QStringLiteral("FORM"), form.get());
            };
        });
    }
    std::unique_ptr<TKelWizard> form;
};

// The handlers are set on the form, not on W, yet they hear changes made through W once W is the
// form's WizardList. Going to P1 writes no line because P1 is already active. Setting ActivePage
// to P2 gives "change first to second", and GoToPrev gives the way back.
TEST_F(KelcWizard, WizardOfAScript_handedToTheForm_routesPageChangesThroughIt)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var W: TKelSimpleWizard; P1, P2: TKelPageWizard;
procedure Changing(aOld: TKelPageWizard; var aNew: TKelPageWizard);
begin
  Writeln('change ' + aOld.Name + ' to ' + aNew.Name);
end;
procedure Done(aPage: TKelPageWizard);
begin
  Writeln('finished on ' + aPage.Caption);
end;
begin
  W := TKelSimpleWizard.Create;
  P1 := W.AddBlankPage('first', 'First', 'the first page');
  P2 := W.AddBlankPage('second', 'Second', 'the second page');
  Writeln(IntToStr(W.PageCount) + ' ' + P1.NextPage.Name + ' ' + P2.PrevPage.Name + ' ' + W.ActivePage.Name);
  Writeln(IntToStr(W.PageList.Count) + ' ' + TKelPageWizard(W.PageList[1]).Name + ' ' + W.Page[0].Caption);
  Form.OnChangePage := @Changing;
  Form.OnFinished := @Done;
  Form.WizardList := W;
  Form.Go(P1);
  W.ActivePage := P2;
  Writeln(Form.lCaption.Caption + ' ' + Form.lDesc.Caption);
  W.GoToPrev;
  Writeln(W.ActivePage.Name);
  W.Finished;
  P2.FormIndex := 7;
  Writeln(IntToStr(P2.FormIndex));
  if P2.IsFine then Writeln('fine');
  if P2.Wizard = W then Writeln('same wizard');
end.)"));
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"2 second first first", "2 second First", "change first to second",
                                  "Second the second page", "change second to first", "first",
                                  "finished on First", "7", "fine", "same wizard"}));
    // The script ended without freeing W, and the form still holds it with both pages, so the
    // handover outlives the script's variables.
    ASSERT_NE(form->WizardList(), nullptr);
    EXPECT_EQ(form->WizardList()->PageCount(), 2);
    // GoToPrev was the last page change, so the label shows the first page again.
    EXPECT_EQ(form->lCaption->text(), QStringLiteral("First"));
}

// GoToNext proposes the second page, and the handler replaces its var parameter aNew with the page
// after it, so "third" becomes active without a stop in between.
TEST_F(KelcWizard, ChangeHandler_mayRedirectThePage_andPagesGetData)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var W: TKelSimpleWizard; P1, P2, P3: TKelPageWizard; I: TKelItemPageWizard; D: TKelItemObject;
procedure Skip(aOld: TKelPageWizard; var aNew: TKelPageWizard);
begin
  if aNew.Name = 'second' then aNew := aNew.NextPage;
end;
begin
  W := TKelSimpleWizard.Create;
  P1 := W.AddBlankPage('first', 'First', '');
  P2 := W.AddBlankPage('second', 'Second', '');
  I := W.AddBlankItemPage('third', 'Third', '');
  W.OnChangePage := @Skip;
  W.GoToNext;
  Writeln(W.ActivePage.Name);
  P3 := TKelPageWizard.Create(W);
  P3.Name := 'own';
  W.AddPage(P3);
  W.AddPage(P3);
  Writeln(IntToStr(W.PageCount));
  D := TKelItemObject.Create(nil);
  P1.Data := D;
  if P1.Data = D then Writeln('data');
  if I.Data <> nil then Writeln('item page has data');
  W.Free;
end.)"));
    ASSERT_TRUE(r.ok) << r;
    // Three blank pages and P3 make 4: adding P3 a second time does not count it twice. The item
    // page has a Data object from the start, while the plain page P1 gets one by assignment.
    EXPECT_EQ(r.out, QStringList({"third", "4", "data", "item page has data"}));
}

// Objects that another object holds cannot be handed over, and the form's parts stay its own.
TEST_F(KelcWizard, HandingOverHostObjects_isRefused)
{
    // Each pair is a script and a part of the error it must end with. The first script takes a
    // page from the wizard the form already has; the second offers Self, an object of the tree.
    // The try and finally blocks free what the script made itself even though the handover raises.
    // The last script frees W after handing it to the form, and that run must fail too.
    const std::pair<const char *, const char *> cases[] = {
        {"var W: TKelSimpleWizard; begin W := TKelSimpleWizard.Create; "
         "try W.AddPage(Form.WizardList.AddBlankPage('a', 'A', '')); finally W.Free; end; end.",
         "belongs to another object"},
        {"var W: TKelSimpleWizard; begin W := TKelSimpleWizard.Create; try W.AddBlankPage('a', 'A', '').Data "
         ":= Self; finally W.Free; end; end.",
         "belongs to another object"},
        {"var W, V: TKelSimpleWizard; P: TKelPageWizard; begin W := TKelSimpleWizard.Create; "
         "V := TKelSimpleWizard.Create; P := TKelPageWizard.Create(V); try W.AddPage(P); "
         "finally P.Free; V.Free; W.Free; end; end.",
         "made for another wizard"},
        {"begin Form.pMain := Form.pTop; end.", "cannot be replaced"},
        {"begin Form.bNext := nil; end.", "cannot be replaced"},
        {"var W: TKelSimpleWizard; begin W := TKelSimpleWizard.Create; Form.WizardList := W; Form.WizardList "
         ":= W; W.Free; end.",
         ""},
    };
    // The cases share one form, so a refused script must leave it usable for the next.
    for (const auto &[text, error] : cases) {
        const ScriptOutcome r = run(QString::fromLatin1(text));
        EXPECT_FALSE(r.ok) << text;
        EXPECT_TRUE(r.error.contains(QLatin1String(error))) << text << " " << r;
    }
    EXPECT_EQ(item(0)->Owner, root.get()); // still the tree's
}

// Controls are placed downwards from TopControl, which the script sets to 20. RemoveAllControls
// takes it back to 5, the value the third line shows.
TEST_F(KelcWizard, FormControls_placedByClass_andPanelsRead)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var E: TControl; B: TControl;
begin
  Form.TopControl := 20;
  E := Form.AddLabeledControlClass('Name', TEdit);
  B := Form.AddControlClass(TButton);
  Writeln(IntToStr(E.Top) + ' ' + IntToStr(B.Top) + ' ' + IntToStr(E.Left));
  if E.Parent = Form.pMain then Writeln('in the working area');
  Form.RemoveAllControls;
  Writeln(IntToStr(Form.TopControl));
  Form.AddLabel('x');
  Writeln(Form.bFinish.Caption + ' ' + Form.actNext.Caption);
end.)"));
    ASSERT_TRUE(r.ok) << r;
    ASSERT_EQ(r.out.size(), 4);
    // The line holds E.Top, B.Top and E.Left. The edit keeps the 20 that was set and its left edge
    // is at 84, beside its label; the button's top in the middle is left unchecked.
    EXPECT_TRUE(r.out[0].startsWith(QStringLiteral("20 "))) << r;
    EXPECT_TRUE(r.out[0].endsWith(QStringLiteral(" 84"))) << r;
    EXPECT_EQ(r.out[1], QStringLiteral("in the working area"));
    EXPECT_EQ(r.out[2], QStringLiteral("5"));
    // Compared with the form's own texts, so the test does not depend on their wording.
    EXPECT_EQ(r.out[3], form->bFinish->text() + u' ' + form->actNext->text());

    // TForm is a class that scripts know, but not one the form can make a control from. The
    // refusal therefore comes as an error of the run with its own message.
    const ScriptOutcome unknown = run(QStringLiteral("begin Form.AddControlClass(TForm); end."));
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.error.contains(QStringLiteral("cannot make controls"))) << unknown;
}

// The script makes a second form F and steps it from page a to page b by calling the action's
// handler directly. The label of F follows, which gives "b B".
TEST_F(KelcWizard, FormOfAScript_isAWizardForm_withItsActionsListed)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var F: TKelWizard; W: TKelSimpleWizard;
begin
  F := TKelWizard.Create(nil);
  W := TKelSimpleWizard.Create;
  W.AddBlankPage('a', 'A', 'first');
  W.AddBlankPage('b', 'B', 'second');
  F.WizardList := W;
  F.Go(W.ActivePage);
  F.ActNextExecute(nil);
  Writeln(F.WizardList.ActivePage.Name + ' ' + F.lCaption.Caption);
  Writeln(IntToStr(Form.ActionList1.ActionCount));
  F.Free;
end.)"));
    ASSERT_TRUE(r.ok) << r;
    // The 6 counts the actions of the fixture's Form, not those of F.
    EXPECT_EQ(r.out, QStringList({"b B", "6"}));
    form->actNext->trigger(); // the actions still work from their list
}

// W.Free takes its pages with it, but P and the list L still refer to them. Reading Name through
// either must end the script with an error instead of touching freed memory.
TEST_F(KelcWizard, FreedPage_isAnErrorForTheScript)
{
    const char *texts[] = {
        "var W: TKelSimpleWizard; P: TKelPageWizard; begin W := TKelSimpleWizard.Create; P := "
        "W.AddBlankPage('a', 'A', ''); "
        "W.Free; Writeln(P.Name); end.",
        "var W: TKelSimpleWizard; L: TList; begin W := TKelSimpleWizard.Create; W.AddBlankPage('a', 'A', "
        "''); L := W.PageList; "
        "W.Free; Writeln(TKelPageWizard(L[0]).Name); end.",
    };
    for (const char *text : texts) {
        const ScriptOutcome r = run(QString::fromLatin1(text));
        EXPECT_FALSE(r.ok) << text;
        // The failure happens while the argument of Writeln is worked out, so nothing may have
        // been written.
        EXPECT_TRUE(r.out.isEmpty()) << text;
    }
}

// A page that a chain or the wizard points to and the script frees is forgotten there.
TEST_F(KelcWizard, PagesFreedWhileChainedOrActive_areForgotten)
{
    // Q is made for W and chained by hand but never added with AddPage. After Q.Free the wizard
    // has no active page and P has no next page, so GoToNext from P leads to nil instead of the
    // freed page. W.Free then still has to work without Q.
    const ScriptOutcome r = run(QStringLiteral(R"(
var W: TKelSimpleWizard; P, Q: TKelPageWizard;
begin
  W := TKelSimpleWizard.Create;
  P := W.AddBlankPage('a', 'A', '');
  Q := TKelPageWizard.Create(W);
  P.NextPage := Q;
  Q.PrevPage := P;
  W.ActivePage := Q;
  Q.Free;
  if W.ActivePage = nil then Writeln('no active page');
  W.ActivePage := P;
  W.GoToNext;
  if W.ActivePage = nil then Writeln('no next page');
  if P.NextPage = nil then Writeln('chain forgets it');
  W.Free;
end.)"));
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(r.out, QStringList({"no active page", "no next page", "chain forgets it"}));
}

} // namespace
