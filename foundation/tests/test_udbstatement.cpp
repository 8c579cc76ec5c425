/*
 * Checks how records of conditions and fields become SQL text with bound values in a
 * BoundStatement. whereOf fills a condition list, the statement turns it into lines, and the tests
 * compare three results: lines or sql() for the engine, params for the values, shown or text() for
 * the log. BracketModel supplies the quoting, and every test starts from reset format settings
 * because dates and numbers pass through texts. The last test runs a built statement on SQLite to
 * show that the pieces fit a real engine.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "dbtesthelp.h"
#include "kelsql.h"
#include "udbstatement.h"

namespace
{

// Quotes in brackets, so that a test sees the model's own quoting at work.
class BracketModel : public TMavDBModel
{
public:
    // A closing bracket inside the name is doubled, so it cannot end the quoted name early: na]me
    // becomes [na]]me]. The copy of aName is needed because replace changes the string it is
    // called on.
    QString QuoteName(const QString &aName) override
    {
        return QLatin1Char('[') + QString(aName).replace(QLatin1Char(']'), QLatin1String("]]")) +
               QLatin1Char(']');
    }
};

// One condition written as a braced list. The defaults give a plain "name = value" joined by AND,
// so a case spells out only what it is about, in the order of these members.
struct Condition {
    QString name;
    QString value; // empty: a null value
    QString symbol = QStringLiteral("=");
    QString op = QStringLiteral("AND");
    QString bpar = {};
    QString apar = {};
};

// Texts go into the fields unchecked, so a bad comparison, operator or bracket is first refused by
// addWhere. An empty value becomes a null, which means that a comparison with an empty string
// cannot be expressed here.
std::unique_ptr<TMavFields> whereOf(const QList<Condition> &conditions)
{
    auto where = std::make_unique<TMavFields>();
    for (const Condition &c : conditions) {
        TMavField *f = where->AddField(c.name, kft_string);
        if (c.value.isEmpty())
            f->SetIsNull();
        else
            f->SetString(c.value);
        f->SetSymbol(c.symbol);
        f->SetOperator(c.op);
        f->SetBPar(c.bpar);
        f->SetAPar(c.apar);
    }
    return where;
}

// The model is a member because each statement gets its address: a statement local to a test body
// is gone before the fixture and its model are destroyed.
class BoundStatementTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetFormatSettings(); }
    BracketModel model;
};

// Comparison, operator and brackets are written into the SQL as text and cannot be bound as
// values, so addWhere has to accept known forms only and abort on the rest.
TEST_F(BoundStatementTest, AddWhere_refusesInjectedComparisonOperatorAndBrackets)
{
    struct Case {
        const char *what;
        Condition condition;
        QString second; // a following condition, so that the operator is written
        // Looked for as a part of the abort message, so a case may give just the beginning of it.
        const char *message;
    };
    const QList<Case> cases = {
        {"comparison with a condition",
         {"a", "1", "= 1 OR 1=1 --"},
         {},
         "Invalid comparison \"= 1 OR 1=1 --\" for field a"},
        {"comparison with a statement",
         {"a", "1", "; DROP TABLE t"},
         {},
         "Invalid comparison \"; DROP TABLE t\" for field a"},
        {"comparison of a null value", {"a", "", "IS NULL OR 1=1 OR a"}, {}, "Invalid comparison"},
        {"empty comparison", {"a", "1", ""}, {}, "Invalid comparison \"\" for field a"},
        {"operator with a condition",
         {"a", "1", "=", "OR 1=1 OR"},
         "b",
         "Invalid operator \"OR 1=1 OR\" after field a"},
        {"operator ending the statement", {"a", "1", "=", "AND; DELETE FROM t"}, "b", "Invalid operator"},
        {"opening bracket with a query",
         {"a", "1", "=", "AND", "(SELECT 1) OR ("},
         {},
         "Invalid bracket text \"(SELECT 1) OR (\" of field a"},
        {"closing bracket with a comment",
         {"a", "1", "=", "AND", "", ") --"},
         {},
         "Invalid bracket text \") --\" of field a"},
        {"wrong bracket", {"a", "1", "=", "AND", ")"}, {}, "Invalid bracket text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Condition> conditions = {c.condition};
        // An operator is written only between two conditions. Without a following one, a bad
        // operator would never be reached and the case would prove nothing.
        if (!c.second.isEmpty())
            conditions << Condition{c.second, QStringLiteral("2")};
        // Built outside the try block: an abort while filling the list would fail the test instead
        // of passing for a refusal by addWhere.
        auto where = whereOf(conditions);
        BoundStatement st(&model);
        try {
            st.addWhere(where.get());
            // ADD_FAILURE does not leave the test, so the remaining cases still run after one was
            // wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const EAbort &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
        // A refusal must leave no half-written WHERE behind, even when the first condition was
        // good and the abort came at the operator after it.
        EXPECT_TRUE(st.lines.isEmpty());
    }
}

// Letter case and inner blanks survive: "NOT  LIKE" keeps its two blanks and "And" its capital.
// Only the blanks around a comparison or operator go, so " or not " is written as "or not".
TEST_F(BoundStatementTest, AddWhere_allowedTextsPassTrimmed)
{
    struct Case {
        Condition first;
        Condition second;
        QString sql;
    };
    // Bracket texts keep their own blanks: "( " gives "( [a]" while "((" gives "(([a]". In the
    // last case both values are null, so "=" turns into IS NULL and "<>" into IS NOT NULL, without
    // placeholders. The operator of the second condition is not written, as nothing follows it.
    const QList<Case> cases = {
        {{"a", "1", " like ", " or not ", "( "},
         {"b", "2", "<>", "AND", "", " )"},
         "WHERE ( [a] like ? or not [b] <> ? )"},
        {{"a", "1", "NOT  LIKE", "And"}, {"b", "2", ">="}, "WHERE [a] NOT  LIKE ? And [b] >= ?"},
        {{"a", "1", "!=", "OR"}, {"b", "2", "<="}, "WHERE [a] != ? OR [b] <= ?"},
        {{"a", "", "=", "AND", "(("},
         {"b", "", "<>", "AND", "", "))"},
         "WHERE (([a] IS NULL AND [b] IS NOT NULL))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        auto where = whereOf({c.first, c.second});
        BoundStatement st(&model);
        st.addWhere(where.get());
        EXPECT_EQ(st.sql(), c.sql);
    }
}

TEST_F(BoundStatementTest, AddWhere_bindsValuesAndQuotesNames)
{
    const QString hostile = QStringLiteral("x' OR '1'='1'; DROP TABLE t; --");
    // The middle condition has a null value and takes no placeholder, so three conditions yield
    // two bound values. Their order in params must match the order of the question marks.
    auto where = whereOf({{QStringLiteral("na]me; drop table t"), hostile},
                          {QStringLiteral("b"), QString(), QStringLiteral("<>")},
                          {QStringLiteral("c"), QStringLiteral("Žluťoučký")}});
    BoundStatement st(&model);
    st.addWhere(where.get());
    EXPECT_EQ(st.sql(), QStringLiteral("WHERE [na]]me; drop table t] = ? AND [b] IS NOT NULL AND [c] = ?"));
    EXPECT_EQ(st.params, (QList<QVariant>{hostile, QStringLiteral("Žluťoučký")}));
    EXPECT_FALSE(st.sql().contains(QStringLiteral("OR '1'")));
    // Logs and errors show the condition as the record states it, values as literals.
    EXPECT_EQ(st.shown, QStringList{QStringLiteral("WHERE ") + where->GetWhere()});
}

TEST_F(BoundStatementTest, AddWhere_emptyOrBlankLists)
{
    BoundStatement st(&model);
    // A null list and a list without fields both mean no condition, and neither adds a line. The
    // same statement is used on, so the later checks also show that these calls left nothing
    // behind.
    st.addWhere(nullptr);
    TMavFields empty;
    st.addWhere(&empty);
    EXPECT_TRUE(st.lines.isEmpty());

    TMavFields blank;
    // A list that has fields, but none that can be written, still yields a WHERE line. The
    // condition 1=1 keeps that line valid SQL and matches every row.
    blank.AddField(QStringLiteral("skipped"), kft_none);
    st.addWhere(&blank);
    EXPECT_EQ(st.lines, QStringList{QStringLiteral("WHERE 1=1")});
    EXPECT_EQ(st.shown, QStringList{QStringLiteral("WHERE  1=1")});
    EXPECT_TRUE(st.params.isEmpty());
}

// Three kinds of field stay out of SET: those not changed, those of type kft_none and those for
// which the callback returns true. Giving a value to AddField leaves a field unchanged, while
// SetString marks it as changed.
TEST_F(BoundStatementTest, AddUpdate_setsTheChangedFieldsTheModelWrites_andNothingWhenNoneIsLeft)
{
    TMavFields fields;
    fields.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("7")); // unchanged
    fields.AddField(QStringLiteral("na]me"), kft_string)->SetString(QStringLiteral("Eva"));
    fields.AddField(QStringLiteral("gone"), kft_none)->SetString(QStringLiteral("x")); // not a column
    fields.AddField(QStringLiteral("skipme"), kft_integer)->SetString(QStringLiteral("3"));
    auto where = whereOf({{QStringLiteral("id"), QStringLiteral("7")}});
    TMavFields none;
    const auto skip = [](TMavField *f) { return f->Name() == QLatin1String("skipme"); };
    struct Case {
        const char *what;
        TMavFields *where;
        bool whereAll;
        std::function<bool(TMavField *)> skip;
        QString sql;
        // Placeholders in SET and WHERE together: "Eva" and "7" in the first case, "Eva" alone in
        // the second, "Eva" and "3" in the third, where no callback holds skipme back.
        int params;
        QString text; // as the log shows it: one line, a blank before WHERE
    } cases[] = {
        {"with conditions", where.get(), true, skip, "UPDATE [t] SET \n[na]]me] = ?\nWHERE [id] = ?", 2,
         "UPDATE t SET na]me= :na]me WHERE id = '7'"},
        {"every row, written out", &none, true, skip, "UPDATE [t] SET \n[na]]me] = ?\nWHERE 1=1", 1,
         "UPDATE t SET na]me= :na]me WHERE  1=1"},
        {"every row, no WHERE line",
         nullptr,
         false,
         {},
         "UPDATE [t] SET \n[na]]me] = ?, [skipme] = ?",
         2,
         "UPDATE t SET na]me= :na]me, skipme= :skipme"},
    };
    for (const Case &c : cases) {
        BoundStatement st(&model);
        EXPECT_TRUE(st.addUpdate(&fields, c.where, QStringLiteral("t"), c.skip, c.whereAll)) << c.what;
        EXPECT_EQ(st.sql(), c.sql) << c.what;
        EXPECT_EQ(st.text(), c.text) << c.what;
        EXPECT_EQ(st.params.size(), c.params) << c.what;
        // SET values are bound before those of WHERE, as their question marks come first. value(0)
        // gives an invalid variant for an empty list, so a missing parameter shows as a mismatch.
        EXPECT_EQ(st.params.value(0), QVariant(QStringLiteral("Eva"))) << c.what;
    }

    // Nothing to set: no statement at all, not an UPDATE without SET.
    fields.GetField(1)->SetChanged(false);
    BoundStatement st(&model);
    // The field at index 1 was the last one to write: id is unchanged, gone is no column and skip
    // drops skipme. The filled condition list does not help, and the result is false.
    EXPECT_FALSE(st.addUpdate(&fields, where.get(), QStringLiteral("t"), skip));
    EXPECT_TRUE(st.lines.isEmpty());
    EXPECT_TRUE(st.params.isEmpty());
}

TEST_F(BoundStatementTest, QuotedList_quotesEveryNameAndKeepsStarOnlyWhereAllowed)
{
    TMavFields fields;
    fields.AddField(QStringLiteral("*"), kft_string);
    fields.AddField(QStringLiteral("a], (select x"), kft_string);
    fields.AddField(QStringLiteral("gone"), kft_none);
    BoundStatement st(&model);
    // The flag lets a lone star through unquoted, as a select list needs it. With false the star
    // is a name like the others and becomes [*]. The kft_none field is left out either way.
    EXPECT_EQ(st.quotedList(&fields, true), QStringLiteral("*, [a]], (select x]"));
    EXPECT_EQ(st.quotedList(&fields, false), QStringLiteral("[*], [a]], (select x]"));
}

TEST_F(BoundStatementTest, Text_insertsPutBlankAfterEachLine)
{
    BoundStatement st(&model);
    // The first text goes to the engine and the second to the log, so both forms grow line by line
    // in step.
    st.add(QStringLiteral("INSERT INTO [t]"), QStringLiteral("INSERT INTO t"));
    st.add(QStringLiteral("([a]) VALUES "), QStringLiteral("(a) VALUES "));
    st.add(QStringLiteral("(?)"), QStringLiteral("(:a)"));
    st.params << QStringLiteral("secret");
    EXPECT_EQ(st.sql(), QStringLiteral("INSERT INTO [t]\n([a]) VALUES \n(?)"));
    // With true a blank follows each line, the last included, so "VALUES " ends up with two blanks
    // before the bracket. The plain form below has one there and none at the end.
    EXPECT_EQ(st.text(true), QStringLiteral("INSERT INTO t (a) VALUES  (:a) "));
    EXPECT_EQ(st.text(), QStringLiteral("INSERT INTO t (a) VALUES (:a)"));

    QTemporaryDir dir;
    TMavLog log(dir.filePath(QStringLiteral("db.sqlite")));
    st.log(&log, lt_dbinsert);
    st.log(&log, lt_dbupdate);
    // A null log is accepted and ignored, which is why the count below is 2 after three calls.
    st.log(nullptr, lt_dbinsert);
    ASSERT_EQ(log.Count(), 2);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("secret")));
}

TEST_F(BoundStatementTest, ParamOf_followsTheModelsBindStyle)
{
    TMavFields r;
    TMavField *number = r.AddField(QStringLiteral("n"), kft_integer, QStringLiteral("42"));
    // Above 2147483647, the largest 32-bit integer, so it cannot be bound as a narrow one.
    TMavField *big = r.AddField(QStringLiteral("big"), kft_integer, QStringLiteral("5000000000"));
    TMavField *flag = r.AddField(QStringLiteral("ok"), kft_boolean, QStringLiteral("1"));
    TMavField *day = r.AddField(QStringLiteral("d"), kft_date);
    day->SetDate(EncodeDate(2004, 3, 12));
    TMavField *moment = r.AddField(QStringLiteral("m"), kft_datetime);
    moment->SetDate(EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 30, 0));
    TMavField *none = r.AddField(QStringLiteral("z"), kft_float);
    none->SetIsNull();
    TMavField *blob = r.AddField(QStringLiteral("pic"), kft_stream);

    using B = BindStyle::Booleans;
    struct Case {
        const char *style;
        // The braces set, in this order, the boolean style, typed nulls, narrow integers and dates
        // as text, as the cases below show. A member left out keeps its default.
        BindStyle bind;
        TMavField *field;
        QVariant expected;
    };
    const QList<Case> cases = {
        {"default", {}, number, QVariant(qint64(42))},
        {"narrow", {B::Bool, false, true, false}, number, QVariant(42)},
        {"narrow, too big", {B::Bool, false, true, false}, big, QVariant(qint64(5000000000))},
        {"bool", {B::Bool}, flag, QVariant(true)},
        {"integer", {B::Integer}, flag, QVariant(1)},
        {"text", {B::Text}, flag, QVariant(QStringLiteral("1"))},
        {"date", {}, day, QVariant(QDate(2004, 3, 12))},
        {"date text", {B::Bool, false, false, true}, day, QVariant(QStringLiteral("2004-03-12"))},
        {"datetime", {}, moment, QVariant(QDateTime(QDate(2004, 3, 12), QTime(10, 15, 30)))},
        {"datetime text",
         {B::Bool, false, false, true},
         moment,
         QVariant(QStringLiteral("2004-03-12 10:15:30"))},
        {"null", {}, none, QVariant()},
        {"typed null", {B::Bool, true}, none, QVariant(QMetaType::fromType<double>())},
        {"empty stream", {}, blob, QVariant(QMetaType::fromType<QByteArray>())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        BoundStatement st(&model, c.bind);
        const QVariant v = st.paramOf(c.field);
        // The type is compared on its own because QVariant treats equal numbers of different
        // integer types as equal: an int 42 would pass for a qint64 42.
        EXPECT_EQ(v.metaType(), c.expected.metaType());
        EXPECT_EQ(v.isNull(), c.expected.isNull());
        // For a null only its type and null state count, so its value is not compared.
        if (!c.expected.isNull()) {
            EXPECT_EQ(v, c.expected);
        }
    }
}

TEST_F(BoundStatementTest, DateTextsAreTheIsoTextsOfTheDate_acrossTheRange)
{
    TMavFields r;
    // The dates cover years of one to three digits, which need leading zeros (year 9 gives
    // 0009-09-09), a leap day, both neighbours of day 0 and the last four-digit year.
    TMavField *day = r.AddField(QStringLiteral("d"), kft_date);
    BoundStatement st(&model, {BindStyle::Booleans::Bool, false, false, true});
    // (the day 0, 1899-12-30, is no date: it binds as null)
    const TDateTime days[] = {EncodeDate(1, 1, 1),     EncodeDate(9, 9, 9),      EncodeDate(99, 12, 31),
                              EncodeDate(999, 10, 10), EncodeDate(1899, 12, 29), EncodeDate(1899, 12, 31),
                              EncodeDate(1900, 2, 28), EncodeDate(2000, 2, 29),  EncodeDate(2024, 11, 9),
                              EncodeDate(9999, 12, 31)};
    for (const TDateTime d : days) {
        SCOPED_TRACE(d);
        day->SetDate(d);
        EXPECT_EQ(st.paramOf(day), QVariant(DateTimeToQDate(d).toString(Qt::ISODate)));
    }
}

// The statement runs on a real engine: hostile values reach it only as bound values.
TEST_F(BoundStatementTest, HostileValuesRunBoundOnSqlite)
{
    // Qt loads its SQL drivers through the application object, so one must exist before the
    // database is opened.
    ensureCoreApplication();
    QTemporaryDir dir;
    auto sqlite = openSqlite(newDatabaseFile(dir));
    sqlite->ExecSQL(QStringLiteral("CREATE TABLE t (\"na\"\"me\" VARCHAR(40))"));
    // Doubled quotes stand for single ones, so the stored text is x' OR '1'='1, exactly the value
    // searched for below.
    sqlite->ExecSQL(QStringLiteral("INSERT INTO t VALUES ('x'' OR ''1''=''1')"));
    sqlite->ExecSQL(QStringLiteral("INSERT INTO t VALUES ('other')"));

    auto where = whereOf({{QStringLiteral("na\"me"), QStringLiteral("x' OR '1'='1")}});
    BoundStatement st(sqlite.get());
    st.add(QStringLiteral("SELECT COUNT(*) FROM ") + sqlite->QuoteName(QStringLiteral("t")),
           QStringLiteral("SELECT"));
    st.addWhere(where.get());
    SqlConnection conn(QStringLiteral("QSQLITE"));
    // A second connection to the file that the model above created and filled.
    conn.SetDatabaseName(dir.filePath(QStringLiteral("db.sqlite")));
    conn.Open();
    auto cursor = conn.OpenCursor(st.sql(), st.params);
    // Bound as a value, the text matches the one row that holds it. Read as SQL, its OR '1'='1'
    // would be true for both rows and the count would be 2.
    EXPECT_EQ(cursor->Fields(0)->AsInteger(), 1);
}

} // namespace
