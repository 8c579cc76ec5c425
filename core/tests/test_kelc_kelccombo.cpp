// Script import of the data-aware pickers: a script makes a picker, fills it from a list and
// binds it to a field through the pickers' own setters.
#include "kelc_kelccombo.h"
#include "kelccombo.h"
#include "kelscript.h"
#include "scriptfixture.h"

namespace
{

class KelcCombo : public ScriptTree
{
protected:
    void SetUp() override
    {
        ScriptTree::SetUp();
        ensureApplication();
        auto library = std::make_shared<kelscript::ScriptLibrary>();
        // Declarations and run-time routines go into the same library, and the plug-in is listed
        // before run() creates a processor, so that scripts can name the picker classes.
        SIRegister_kelccombo(*library);
        RIRegister_kelccombo_Routines(*library);
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3Plugin>(library));
        // "2" is the size of "beta", which makes it the entry a picker should show first.
        field.SetValue(QStringLiteral("2"));
    }
    // Fld is declared to the compiler in one hook and tied to the fixture's field in the other,
    // before the script's statements use it. The spellings Fld and FLD mean the same variable, as
    // script names ignore case.
    ScriptOutcome run(const QString &aText)
    {
        return runScript(root.get(), aText, [this](TKelProcesor *p) {
            p->OnCompile = [](kelscript::ScriptEngine *e) {
                e->AddRegisteredVariable(QStringLiteral("Fld"), QStringLiteral("TMavField"));
            };
            p->OnExecute = [this](kelscript::ScriptEngine *e) {
                e->SetVarToInstance(QStringLiteral("FLD"), &field);
            };
        });
    }
    TMavField field{QStringLiteral("pick"), kft_string};
};

TEST_F(KelcCombo, ComboOfAScript_boundThroughItsSetters_followsTheField)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var C: TKelComboBox; Chosen: Integer;
procedure Picked(Sender: TObject);
begin
  Chosen := Chosen + 1;
end;
begin
  C := TKelComboBox.Create(nil);
  C.UseNull := True;
  C.NullValue := '-';
  C.NullCaption := 'none';
  C.ListSource := Self;
  C.ListFieldName := 'name';
  C.ListFieldValue := 'size';
  C.Field := Fld;
  C.OnChangeItem := @Picked;
  Writeln(IntToStr(C.Items.Count) + ' ' + C.Text);
  Fld.AsString := '3';
  Writeln(C.Text);
  C.ItemIndex := 1;
  Writeln(C.ListFieldName + ' ' + C.ListFieldValue + ' ' + C.NullCaption);
  if C.ListSource = Self then Writeln('listed');
  if C.Field = Fld then Writeln('bound');
  C.Free;
end.)"));
    ASSERT_TRUE(r.ok) << r;
    // The null entry and three items make 4. Size 2 selects "beta", and setting the field to '3'
    // moves the picker to "gamma" without a refresh by the script.
    EXPECT_EQ(r.out, QStringList({"4 beta", "gamma", "name size none", "listed", "bound"}));
}

TEST_F(KelcCombo, IdComboAndListBox_madeAsTheirOwnClasses)
{
    const ScriptOutcome r = run(QStringLiteral(R"(
var I: TKelIdComboBox; L: TKelListBox;
begin
  I := TKelIdComboBox.Create(nil);
  I.ListSource := Self;
  I.ListFieldName := 'name';
  I.Field := Fld;
  I.RefreshFields;
  Writeln(IntToStr(I.Items.Count));
  L := TKelListBox.Create(nil);
  L.ListSource := Self;
  L.ListFieldName := 'name';
  L.ListFieldValue := 'size';
  L.Field := Fld;
  L.RefreshFields;
  Writeln(IntToStr(L.Items.Count) + ' ' + IntToStr(L.ItemIndex));
  I.Free;
  L.Free;
end.)"));
    ASSERT_TRUE(r.ok) << r;
    // No null entry is asked for here, so both pickers hold 3 items. The list box stands at index
    // 1, counted from zero, because the field's "2" matches the size of "beta".
    EXPECT_EQ(r.out, QStringList({"3", "3 1"}));
}

} // namespace
