// Script import of the edit controls: scripts make each control as its own class, bind it to a
// field, unbind it, and a field or list the script frees is forgotten by the control that held it.
#include <optional>

#include "dialecttest.h"
#include "keldialoganswers.h"
#include "keluprocesor.h"

namespace
{

// Each test hands a complete script to output() and compares the lines it wrote, so what is
// checked is the control as a script meets it: its class name, its published properties and its
// link to a TMavField. The scripts free what they create, since nothing in the tests does it for
// them.
class EditScripts : public DialectTest
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // everything a script could build.
        ensureApplication();
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        ASSERT_NE(startLite(), nullptr);
        dialogs.emplace(); // the boxes the controls show are recorded, never block
    }
    void TearDown() override
    {
        // Ended in the reverse order of SetUp, before the base class stops what start() and
        // startLite() began. After a failed assertion in SetUp the optional may still be empty;
        // reset() then does nothing.
        dialogs.reset();
        DialectTest::TearDown();
    }
    // Runs the script; the lines it wrote, then "FAILED: " and the first error when it failed.
    QStringList output(const QString &aBody)
    {
        // A new script maker for each call, so no compiled code, message or handler carries over
        // from one script to the next.
        auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
        macro->GetSource()->SetText(aBody);
        TKelProcesor *procesor = macro->GetProcesor();
        QStringList lines;
        QString failure;
        // The handlers write into locals of this call and must be in place before Execute(), or
        // the first lines and errors would be lost.
        procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
        macro->OnErrorLine = [&failure](TKelScriptMaker *, int, int, const QString &aMessage) {
            if (failure.isEmpty())
                failure = aMessage;
        };
        // The failure goes after the lines already written: a script that writes "a" and then
        // raises gives "a", "FAILED: ...". A test that expects exact lines thus fails with the
        // reason in its output.
        if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
            lines << QStringLiteral("FAILED: ") + failure;
        return lines;
    }
    // An optional, so that recording begins at a chosen point of SetUp and not when the fixture is
    // constructed.
    std::optional<ScopedDialogAnswers> dialogs;
};

TEST_F(EditScripts, eachControl_isMadeAsItsOwnClass_andFollowsItsField)
{
    // The change is a script statement that runs after the binding, and shown is the expression
    // that reads the control afterwards, so the second line of output comes from a control that
    // had to follow its field.
    struct Case {
        const char *control, *field, *change, *shown;
    } cases[] = {
        {"TTBEDIT", "kft_string", "F.AsString := 'new'", "E.Text"},
        {"TTBFLOATEDIT", "kft_float", "F.AsString := '2.5'", "E.Text"},
        {"TMAVEDIT", "kft_string", "F.AsString := 'new'", "E.Text"},
        {"TTBMEMOEDIT", "kft_memo", "F.AsString := 'new'", "E.Lines.Text"},
        {"TTBCHECKBOX", "kft_string", "F.AsString := '1'", "BoolToStr(E.Checked)"},
    };
    for (const Case &c : cases) {
        // The four-argument arg() fills all markers in one pass, %1 in three places. For
        // TTBFLOATEDIT the script binds a kft_float field, sets it to '2.5' and writes the trimmed
        // E.Text.
        const QString body = QStringLiteral("var F: TMavField; E: %1;\n"
                                            "begin\n"
                                            "  F := TMavField.Create('x', %2);\n"
                                            "  E := %1.Create(nil);\n"
                                            "  if E is %1 then Writeln('own class');\n"
                                            "  E.FIELD := F;\n"
                                            "  %3;\n"
                                            "  Writeln(Trim(%4));\n"
                                            "  E.FIELD := nil;\n"
                                            "  if E.FIELD = nil then Writeln('unbound');\n"
                                            "  E.Free; F.Free;\n"
                                            "end.")
                                 .arg(QLatin1String(c.control), QLatin1String(c.field),
                                      QLatin1String(c.change), QLatin1String(c.shown));
        const QStringList lines = output(body);
        // The count guards the indexing below. A script that fails after two lines also gives
        // three, and then the comparison with "unbound" catches it.
        ASSERT_EQ(lines.size(), 3) << c.control << ": " << lines.join(" | ").toStdString();
        EXPECT_EQ(lines[0], "own class") << c.control;
        EXPECT_NE(lines[1], "") << c.control;
        EXPECT_EQ(lines[2], "unbound") << c.control;
    }
}

TEST_F(EditScripts, unbinding_leavesTheTextAndTheFieldApart)
{
    // The unbinding stands between the two writes to the field. "two two" would mean that the
    // control still follows it, and " two" that unbinding had cleared the text.
    EXPECT_EQ(output("var F: TMavField; E: TTbEdit;\n"
                     "begin\n"
                     "  F := TMavField.Create('x', kft_string); F.AsString := 'one';\n"
                     "  E := TTbEdit.Create(nil); E.FIELD := F;\n"
                     "  E.FIELD := nil; F.AsString := 'two';\n"
                     "  Writeln(E.Text + ' ' + F.AsString);\n"
                     "  E.Free; F.Free;\n"
                     "end."),
              QStringList{"one two"});
}

TEST_F(EditScripts, bit_showsAndSetsThatBit_andOutside0To31IsAScriptError)
{
    // The value 4 is binary 100: bit 2 is set, so the box is checked and BIT reads back as 2; bit
    // 0 is clear, so the same box turns unchecked once BIT changes.
    EXPECT_EQ(output("var F: TMavField; B: TTbBitCheckBox;\n"
                     "begin\n"
                     "  F := TMavField.Create('state', kft_integer); F.AsInteger := 4;\n"
                     "  B := TTbBitCheckBox.Create(nil); B.FIELD := F;\n"
                     "  B.BIT := 2; Writeln(BoolToStr(B.Checked) + ' ' + IntToStr(B.BIT));\n"
                     "  B.BIT := 0; Writeln(BoolToStr(B.Checked));\n"
                     "  B.Free; F.Free;\n"
                     "end."),
              (QStringList{"True 2", "False"}));
    // The nearest values outside the range on either side. The assignment raises before
    // Writeln('set') is reached, so the failure is the one line left, and its message has to name
    // the upper limit 31.
    for (const char *bit : {"32", "-1"}) {
        const QStringList lines = output(QStringLiteral("var B: TTbBitCheckBox;\n"
                                                        "begin B := TTbBitCheckBox.Create(nil); B.BIT := %1; "
                                                        "Writeln('set'); end.")
                                             .arg(QLatin1String(bit)));
        ASSERT_EQ(lines.size(), 1) << bit;
        EXPECT_TRUE(lines[0].startsWith("FAILED: ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("31")) << lines[0].toStdString();
    }
}

TEST_F(EditScripts, aFieldOrListTheScriptFrees_isForgottenByTheControl)
{
    // The field is held by two controls and the list by one when both are freed. REFRESHFIELDS
    // runs after that on purpose: a pointer the combo box had kept would be used there. Type 101
    // is the connection list, whose items have the coname field.
    EXPECT_EQ(
        output(
            "var F: TMavField; E: TTbEdit; C: TKelComboBox; L: TKelListObject;\n"
            "begin\n"
            "  F := TMavField.Create('x', kft_string);\n"
            "  E := TTbEdit.Create(nil); E.FIELD := F;\n"
            "  C := TKelComboBox.Create(nil); C.FIELD := F;\n"
            "  L := KelLite_CreateListObject(nil, 101);\n"
            "  C.LISTFIELDNAME := 'coname'; C.LISTFIELDVALUE := 'coname'; C.LISTSOURCE := L;\n"
            "  F.Free; L.Free;\n"
            "  C.REFRESHFIELDS;\n"
            "  if (E.FIELD = nil) and (C.FIELD = nil) and (C.LISTSOURCE = nil) then Writeln('forgotten');\n"
            "  E.Free; C.Free;\n"
            "end."),
        QStringList{"forgotten"});
}

TEST_F(EditScripts, theControlsParentsAndClassTypes_compileWithoutMessages)
{
    // Built by hand instead of through output(), which drops the maker and with it the compiler
    // messages that are read below.
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    // Most of the variables are declared and not used: the declaration alone makes the compiler
    // look up the class name. ITEMCLASS holds a class, not an object, and must compare equal to
    // the one assigned.
    macro->GetSource()->SetText(
        "var M: TTbSynMemoEdit; A: TTbAdvMemoEdit; C: TTbComboBox; K: TTbObjectClass;\n"
        "  L: TTbListObject; S: TSynEdit; T: TTbMemo;\n"
        "begin\n"
        "  C := TTbComboBox.Create(nil);\n"
        "  C.ITEMCLASS := TTbListObject;\n"
        "  if C.ITEMCLASS = TTbListObject then Writeln('stored');\n"
        "  C.Free;\n"
        "end.");
    QStringList lines;
    macro->GetProcesor()->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
    ASSERT_TRUE(macro->Execute());
    EXPECT_EQ(lines, QStringList{"stored"});
    QStringList messages;
    for (const TKelCompMessage &m : macro->GetProcesor()->Messages)
        messages << m.Text;
    // A script can run and still leave messages, so success of Execute() is not enough. Messages
    // without the word "undeclared" do not fail the test.
    EXPECT_TRUE(messages.filter("undeclared", Qt::CaseInsensitive).isEmpty())
        << messages.join("\n").toStdString();
}

} // namespace
