// Scripts read and change field records: Values, an object's fields, new fields of their own.
#include "kelc_mavfields.h"
#include "scriptfixture.h"

namespace
{

using FieldScripts = ScriptTree;

TEST_F(FieldScripts, scriptsReadAndWriteFields)
{
    // A body that starts with "var" is a whole script with its own declarations; the others are
    // wrapped below. The float case reads '1,5' with a decimal comma, so doubling gives 3, while
    // SQLVALUE writes it with a point as 1.5. The date comes out as day, month, year without
    // leading zeros.
    struct Case {
        const char *body;
        const char *out;
    } cases[] = {
        // names are lower-cased when a field is made; lookups ignore case
        {"Values.ADDFIELD('Count', KFT_INTEGER, ''); Values.FIELDBYNAME('count').ASINTEGER := 5;"
         " Writeln(IntToStr(Values.FIELDBYNAME('COUNT').ASINTEGER)); Writeln(Values.FIELD[0].FIELDNAME);",
         "5|count"},
        {"Writeln(FieldTypeToStr(KFT_MEMO) + ' ' + FieldTypeToStrAssign(KFT_DATE));", "kft_memo AsDate"},
        {"Writeln(IntToStr(SoAcs) + ' ' + IntToStr(SoDesc));", "-1 1"},
        {"Values.ADDFIELD('a', KFT_STRING, 'x'); Values.ADDFIELD('b', KFT_STRING, 'y'); Values.CHANGED := "
         "True;"
         " Writeln(BoolToStr(Values.FIELD[0].CHANGED and Values.FIELD[1].CHANGED));",
         "True"},
        {"Values.ADDFIELD('d', KFT_DATE, ''); Writeln(BoolToStr(Values.FIELDBYNAME('d').ISNULL));"
         " Values.FIELDBYNAME('d').ASDATE := EncodeDate(2004, 3, 5); "
         "Writeln(Values.FIELDBYNAME('d').ASSTRING);",
         "True|5.3.2004"},
        {"Values.ADDFIELD('f', KFT_FLOAT, '1,5'); Writeln(FloatToStr(Values.FIELDBYNAME('f').ASFLOAT * 2));"
         " Writeln(Values.FIELDBYNAME('f').SQLVALUE);",
         "3|1.5"},
        {"Values.ADDFIELD('b', KFT_BOOLEAN, ''); TMavBooleanField(Values.FIELDBYNAME('b')).ASBOOLEAN := True;"
         " Writeln(Values.FIELDBYNAME('b').FIELDVALUE);",
         "1"},
        {"Writeln(Self['name'].ASSTRING + ' ' + IntToStr(Self['size'].ASINTEGER + 1) + ' ' + "
         "Self.Fields.GETNAMES);",
         "alpha 2  name,  size"},
        {"var f: TMavField; begin f := TMavField.CREATE('Mine', KFT_STRING); f.ASSTRING := 'own';"
         " Writeln(f.FIELDNAME + '=' + f.ASSTRING + ' ' + f.FTS); f.Free; end.",
         "mine=own String"},
    };
    for (const Case &c : cases) {
        const QString body = QString::fromUtf8(c.body);
        // Declarations cannot stand between "begin" and "end.", so a body that brings its own is
        // taken as it is.
        const QString text =
            body.startsWith(QLatin1String("var")) ? body : QStringLiteral("begin %1 end.").arg(body);
        const ScriptOutcome r = runScript(item(0), text);
        EXPECT_TRUE(r.ok) << c.body << "\n" << r;
        EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.out)) << c.body;
    }
}

TEST_F(FieldScripts, changesReachTheObject_andValuesSurviveFromRunToRun)
{
    const ScriptOutcome r =
        runScript(item(1), "begin Self['size'].ASINTEGER := 20; Self.FBN['name'].ASSTRING := 'Beta'; end.");
    ASSERT_TRUE(r.ok) << r;
    // The script worked on the object's own fields, not on a copy, so the new values are found on
    // the C++ side.
    EXPECT_EQ(item(1)->GetFBN("size")->GetInteger(), 20);
    EXPECT_EQ(item(1)->GetFBN("name")->GetValue(), "Beta");

    // One maker is used for both runs, and with it one processor, whose Values are under test
    // here.
    TKelSourceScriptMaker macro(nullptr);
    TKelProcesor *p = macro.GetProcesor();
    // The program can hand input to a script this way: a field added before the run is still there
    // when the script starts, so Execute does not begin by emptying Values.
    p->GetValues()->AddField("input", kft_integer, "4");
    macro.Source->SetText("begin Values.ADDFIELD('output', KFT_INTEGER, "
                          "IntToStr(Values.FIELDBYNAME('input').ASINTEGER * 2)); end.");
    ASSERT_TRUE(macro.Execute());
    // The input 4 doubled. The output field was made by the script and is read after the run has
    // ended.
    EXPECT_EQ(p->GetValues()->FieldByName("output")->GetInteger(), 8);
    macro.Source->SetText(
        "begin Values.FIELDBYNAME('output').ASINTEGER := Values.FIELDBYNAME('output').ASINTEGER + 1; end.");
    ASSERT_TRUE(macro.Execute());
    // The new source adds 1 to the 8 left by the first run. Had SetText or Execute cleared Values,
    // there would be no output field to read.
    EXPECT_EQ(p->GetValues()->FieldByName("output")->GetInteger(), 9);
}

TEST_F(FieldScripts, misuseIsAnError_notACrash)
{
    // An empty error accepts any message. A missing field comes back as nil, so the first case
    // fails on the use of ASSTRING. FIELDNAME cannot be assigned and stops the compiler. The cast
    // of 40 to the field type is checked when it runs.
    struct Case {
        const char *script;
        bool compiles;
        const char *error; // part of the error text
    } cases[] = {
        {"begin\n  Writeln(Values.FIELDBYNAME('missing').ASSTRING);\nend.", true, ""},
        {"begin\n  Self['name'].FIELDNAME := 'other';\nend.", false, ""},
        {"begin\n  Self['name'].Free;\nend.", true, ""},
        {"begin\n  Values.ADDFIELD('x', TMavFieldType(40), '');\nend.", true,
         "40 is no value of TMAVFIELDTYPE"},
        {"begin\n  Self.Fields.GETUPDATEFIELDS(nil);\nend.", true, "No string list given"},
    };
    for (const Case &c : cases) {
        const ScriptOutcome r = runScript(item(0), QString::fromUtf8(c.script));
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(r.compileError.isEmpty(), c.compiles) << c.script << "\n" << r;
        if (c.compiles) {
            // The statement stands on row 2, after "begin".
            EXPECT_EQ(r.row, 2) << c.script << "\n" << r;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << c.script << "\n" << r;
        }
    }
    EXPECT_EQ(item(0)->GetFBN("name")->GetValue(), "alpha"); // the field refused to be freed is intact
}

TEST_F(FieldScripts, fieldEvents_runScriptProcedures_untilTheProcessorGoes)
{
    QStringList out;
    // Held by pointer so that the test can destroy maker and processor while the item and its
    // fields live on. After the reset below, p must not be used.
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    TKelProcesor *p = macro->GetProcesor();
    p->Data = item(0);
    // The lambda refers to the local list, which is declared before the maker and so outlives it.
    p->OnOutPutLine = [&out](const QString &line) { out.append(line); };
    // The add handler is set before the field n exists, which gives "added n". Its change handlers
    // come after the initial value 1, so nothing is reported until it becomes 2. Then ONCHANGE is
    // called before ONCHANGEFIELD: "change n=2", "tracked n". An event read from one field can be
    // given to another, as n gets the procedure set on name.
    macro->Source->SetText(
        "procedure Changed(aField: TMavField); begin Writeln('change ' + aField.FIELDNAME + '=' + "
        "aField.ASSTRING); end;\n"
        "procedure Tracked(aField: TMavField); begin Writeln('tracked ' + aField.FIELDNAME); end;\n"
        "procedure Added(aField: TMavField); begin Writeln('added ' + aField.FIELDNAME); end;\n"
        "begin\n"
        "  Self['name'].ONCHANGE := Changed;\n"
        "  Values.ONADDFIELD := Added;\n"
        "  Values.ADDFIELD('n', KFT_INTEGER, '1').ONCHANGEFIELD := Tracked;\n"
        "  Values.FIELDBYNAME('n').ONCHANGE := Self['name'].ONCHANGE;\n"
        "  Values.FIELDBYNAME('n').ASINTEGER := 2;\n"
        "  Self['name'].ASSTRING := 'Alpha';\n"
        "  Writeln(BoolToStr(Assigned(Self['size'].ONCHANGE)));\n"
        "end.");
    ASSERT_TRUE(macro->Execute()) << p->ExErrorToString.toStdString();
    EXPECT_EQ(out, QStringList({"added n", "change n=2", "tracked n", "change name=Alpha", "False"}));

    // the handlers outlive the run while the processor lives
    out.clear();
    // The change now comes from C++ with no script running, and still calls the script's
    // procedure.
    item(0)->GetFBN("name")->SetString("after");
    p->GetValues()->AddField("m", kft_string);
    EXPECT_EQ(out, QStringList({"change name=after", "added m"}));

    // and do nothing once it is gone
    out.clear();
    // The field on the item still has the handler that the script gave it, but the processor that
    // ran it no longer exists.
    macro.reset();
    item(0)->GetFBN("name")->SetString("gone");
    EXPECT_TRUE(out.isEmpty());
    // The assignment itself must still work when the handler has nothing left to call.
    EXPECT_EQ(item(0)->GetFBN("name")->GetValue(), "gone");
}

TEST_F(FieldScripts, programHandlers_goBackOnlyWhereTheyWereRead)
{
    item(0)->SetFields(item(0)->Fields.get()); // the item tracks changes of its fields
    // the item's own change tracking, read and put back by a script, still marks the item
    const ScriptOutcome back = runScript(item(0), "procedure Mine(aField: TMavField); begin end;\n"
                                                  "var h: TMavFieldEvent;\n"
                                                  "begin\n"
                                                  "  h := Self['name'].ONCHANGEFIELD;\n"
                                                  "  Self['name'].ONCHANGEFIELD := Mine;\n"
                                                  "  Self['name'].ONCHANGEFIELD := h;\n"
                                                  "end.");
    ASSERT_TRUE(back.ok) << back;
    // Cleared here so that the flag checked below can come from the SetString alone.
    item(0)->Changed = false;
    item(0)->GetFBN("name")->SetString("changed");
    EXPECT_TRUE(item(0)->GetChanged());

    // A handler of the program may not move to another field of the same item, nor to a field of
    // Values, and a script may not call it directly.
    struct Case {
        const char *statement;
    } cases[] = {
        {"Self['size'].ONCHANGEFIELD := Self['name'].ONCHANGEFIELD;"},
        {"Values.ADDFIELD('x', KFT_STRING, '').ONCHANGEFIELD := Self['name'].ONCHANGEFIELD;"},
        {"h := Self['name'].ONCHANGEFIELD; h(Self['size']);"},
    };
    for (const Case &c : cases) {
        const ScriptOutcome r = runScript(
            item(0),
            QStringLiteral("var h: TMavFieldEvent;\nbegin\n  %1\nend.").arg(QString::fromUtf8(c.statement)));
        EXPECT_FALSE(r.ok) << c.statement;
        EXPECT_EQ(r.row, 3) << c.statement << "\n" << r;
        // All three refusals give the same message, that such a handler can just be put back where
        // it was read.
        EXPECT_TRUE(r.error.contains("put back")) << c.statement << "\n" << r;
    }
    // The first case tried to overwrite the handler of size. A change of size must still mark the
    // item, so the refused assignment left the old handler in place.
    item(0)->Changed = false;
    item(0)->GetFBN("size")->SetString("5");
    EXPECT_TRUE(item(0)->GetChanged());
}

TEST_F(FieldScripts, recordOwner_isTheObjectThatHoldsTheRecord)
{
    // The record starts without an owner and accepts Self, the object that holds it. Values is not
    // a record of that item, so the same assignment on it is refused.
    const ScriptOutcome r =
        runScript(item(0), "begin\n"
                           "  Writeln(BoolToStr(Self.Fields.OWNER = nil));\n"
                           "  Self.Fields.OWNER := Self;\n"
                           "  Writeln(TKelItemObject(Self.Fields.OWNER)['name'].ASSTRING);\n"
                           "  Values.OWNER := Self;\n"
                           "end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, QStringList({"True", "alpha"}));
    // Row 5 is the assignment to Values.OWNER; the one on row 3 went through.
    EXPECT_EQ(r.row, 5) << r;
    // The owner accepted on row 3 stays set although the script ended with an error.
    EXPECT_EQ(item(0)->Fields->Owner, item(0));
}

} // namespace
