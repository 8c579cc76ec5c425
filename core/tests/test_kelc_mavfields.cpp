// Scripts read and change field records: Values, an object's fields, new fields of their own.
#include "kelc_mavfields.h"
#include "scriptfixture.h"

namespace {

using FieldScripts = ScriptTree;

TEST_F(FieldScripts, scriptsReadAndWriteFields)
{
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
        {"Values.ADDFIELD('a', KFT_STRING, 'x'); Values.ADDFIELD('b', KFT_STRING, 'y'); Values.CHANGED := True;"
         " Writeln(BoolToStr(Values.FIELD[0].CHANGED and Values.FIELD[1].CHANGED));",
         "True"},
        {"Values.ADDFIELD('d', KFT_DATE, ''); Writeln(BoolToStr(Values.FIELDBYNAME('d').ISNULL));"
         " Values.FIELDBYNAME('d').ASDATE := EncodeDate(2004, 3, 5); Writeln(Values.FIELDBYNAME('d').ASSTRING);",
         "True|5.3.2004"},
        {"Values.ADDFIELD('f', KFT_FLOAT, '1,5'); Writeln(FloatToStr(Values.FIELDBYNAME('f').ASFLOAT * 2));"
         " Writeln(Values.FIELDBYNAME('f').SQLVALUE);",
         "3|1.5"},
        {"Values.ADDFIELD('b', KFT_BOOLEAN, ''); TMavBooleanField(Values.FIELDBYNAME('b')).ASBOOLEAN := True;"
         " Writeln(Values.FIELDBYNAME('b').FIELDVALUE);",
         "1"},
        {"Writeln(Self['name'].ASSTRING + ' ' + IntToStr(Self['size'].ASINTEGER + 1) + ' ' + Self.Fields.GETNAMES);",
         "alpha 2  name,  size"},
        {"var f: TMavField; begin f := TMavField.CREATE('Mine', KFT_STRING); f.ASSTRING := 'own';"
         " Writeln(f.FIELDNAME + '=' + f.ASSTRING + ' ' + f.FTS); f.Free; end.",
         "mine=own String"},
    };
    for (const Case &c : cases) {
        const QString body = QString::fromUtf8(c.body);
        const QString text = body.startsWith(QLatin1String("var")) ? body : QStringLiteral("begin %1 end.").arg(body);
        const ScriptOutcome r = runScript(item(0), text);
        EXPECT_TRUE(r.ok) << c.body << "\n" << r;
        EXPECT_EQ(r.out.join(u'|'), QString::fromUtf8(c.out)) << c.body;
    }
}

TEST_F(FieldScripts, changesReachTheObject_andValuesSurviveFromRunToRun)
{
    const ScriptOutcome r = runScript(item(1), "begin Self['size'].ASINTEGER := 20; Self.FBN['name'].ASSTRING := 'Beta'; end.");
    ASSERT_TRUE(r.ok) << r;
    EXPECT_EQ(item(1)->GetFBN("size")->GetInteger(), 20);
    EXPECT_EQ(item(1)->GetFBN("name")->GetValue(), "Beta");

    TKelSourceScriptMaker macro(nullptr);
    TKelProcesor *p = macro.GetProcesor();
    p->GetValues()->AddField("input", kft_integer, "4");
    macro.Source->SetText("begin Values.ADDFIELD('output', KFT_INTEGER, IntToStr(Values.FIELDBYNAME('input').ASINTEGER * 2)); end.");
    ASSERT_TRUE(macro.Execute());
    EXPECT_EQ(p->GetValues()->FieldByName("output")->GetInteger(), 8);
    macro.Source->SetText("begin Values.FIELDBYNAME('output').ASINTEGER := Values.FIELDBYNAME('output').ASINTEGER + 1; end.");
    ASSERT_TRUE(macro.Execute());
    EXPECT_EQ(p->GetValues()->FieldByName("output")->GetInteger(), 9);
}

TEST_F(FieldScripts, misuseIsAnError_notACrash)
{
    struct Case {
        const char *script;
        bool compiles;
        const char *error; // part of the error text
    } cases[] = {
        {"begin\n  Writeln(Values.FIELDBYNAME('missing').ASSTRING);\nend.", true, ""},
        {"begin\n  Self['name'].FIELDNAME := 'other';\nend.", false, ""},
        {"begin\n  Self['name'].Free;\nend.", true, ""},
        {"begin\n  Values.ADDFIELD('x', TMavFieldType(40), '');\nend.", true, "Invalid field type"},
    };
    for (const Case &c : cases) {
        const ScriptOutcome r = runScript(item(0), QString::fromUtf8(c.script));
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(r.compileError.isEmpty(), c.compiles) << c.script << "\n" << r;
        if (c.compiles) {
            EXPECT_EQ(r.row, 2) << c.script << "\n" << r;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << c.script << "\n" << r;
        }
    }
    EXPECT_EQ(item(0)->GetFBN("name")->GetValue(), "alpha"); // the field refused to be freed is intact
}

} // namespace
