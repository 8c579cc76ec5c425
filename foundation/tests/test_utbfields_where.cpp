// The WHERE text and SQL literals built by appending in place: the same text as joining the
// pieces one by one, over values with quotes, blanks, Czech letters, numbers and dates.
#include <gtest/gtest.h>

#include "rtlconvert.h"
#include "utbfields.h"

namespace
{

// The text as written piece by piece: each string literal quoted with QString::replace.
QString quotedByReplace(const QString &aText)
{
    // O'Brien becomes 'O''Brien' and an empty text becomes ''. The copy is needed because replace
    // changes the string it is called on.
    return QLatin1Char('\'') + QString(aText).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// The slow, plain build of the condition that GetWhere must match character for character, blanks
// included.
QString joinedWhere(TMavFields &aRecord)
{
    // The last field that takes part has to be known beforehand. Testing against Count would leave
    // an operator dangling when fields of kind kft_none stand at the end.
    int last = -1;
    for (int i = 0; i < aRecord.Count(); ++i)
        if (aRecord.GetField(i)->FieldType() != kft_none)
            last = i;
    QString result;
    for (int i = 0; i <= last; ++i) {
        TMavField *f = aRecord.GetField(i);
        if (f->FieldType() == kft_none)
            continue;
        QString value = f->GetSQLValue();
        QString symbol = f->Symbol();
        // A null needs both parts changed, the value and the comparison symbol. Stream fields are
        // left out and keep what they return.
        if (f->FieldType() != kft_stream && f->GetIsNull()) {
            value = QStringLiteral("NULL");
            symbol = NullSymbol(symbol);
        }
        // A blank goes before each condition but the last, and the operator brings one on both
        // sides. With three fields there are two blanks between the first and second, but one
        // between the second and third.
        if (i < last)
            result += u' ';
        result += f->BPar() + f->Name() + u' ' + symbol + u' ' + value + f->APar();
        if (i < last)
            result += u' ' + f->Operator() + u' ';
    }
    // With no field taking part, the result is a condition that is true for any row, so the text
    // can still follow WHERE.
    return result.isEmpty() ? QStringLiteral(" 1=1") : result;
}

// Null and blank texts, quotes at the start, middle and end, doubled quotes, backslashes that must
// not act as escapes, letters with unusual case rules, and texts that look like numbers, dates or
// the word NULL.
const QStringList texts = {
    QString(),
    QStringLiteral(" "),
    QStringLiteral("\t\r\n"),
    QStringLiteral("plain"),
    QStringLiteral("'"),
    QStringLiteral("''"),
    QStringLiteral("O'Brien"),
    QStringLiteral("'quoted'"),
    QStringLiteral("a'b'c''d"),
    QStringLiteral("back\\slash\\'"),
    QStringLiteral(" padded "),
    QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy"),
    QStringLiteral("České Budějovice"),
    QStringLiteral("ſ İ ı ß"),
    QStringLiteral("12,50"),
    QStringLiteral("12.50"),
    QStringLiteral("-7"),
    QStringLiteral("01.02.2003"),
    QStringLiteral("2003-02-01"),
    QStringLiteral("line\r\nbreak"),
    QStringLiteral("NULL"),
};

TEST(FieldsWhereText, StringAndDateLiterals_matchTheReplacedText)
{
    // Number and date texts depend on these settings, so they are reset in case another test
    // changed them.
    ResetFormatSettings();
    for (const QString &text : texts) {
        TMavStringField s(QStringLiteral("s"), kft_string);
        s.SetValue(text);
        EXPECT_EQ(s.GetSQLValue(), quotedByReplace(text)) << qPrintable(text);
        TMavMemoField m(QStringLiteral("m"), kft_memo);
        m.SetValue(text);
        EXPECT_EQ(m.GetSQLValue(), quotedByReplace(text)) << qPrintable(text);
        // Blank texts are left out for dates. For the others the literal is the given text in
        // quotes, even when it is no date, such as "plain".
        if (!text.trimmed().isEmpty()) {
            TMavDateField d(QStringLiteral("d"), kft_date);
            d.SetValue(text);
            EXPECT_EQ(d.GetSQLValue(), quotedByReplace(text)) << qPrintable(text);
        }
    }
}

TEST(FieldsWhereText, RecordOfEveryKind_matchesTheJoinedText)
{
    ResetFormatSettings();
    for (const QString &text : texts) {
        // Shape 0 keeps the defaults, 1 sets symbol, operator and brackets on the string field,
        // and 2 adds a string field at the end.
        for (int shape = 0; shape < 3; ++shape) {
            TMavFields rec;
            rec.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("42"));
            // Carries a text but must leave no trace in the result, neither a condition nor an
            // operator.
            rec.AddField(QStringLiteral("skipped"), kft_none, text);
            TMavField *name = rec.AddField(QStringLiteral("Name"), kft_string, text);
            rec.AddField(QStringLiteral("note"), kft_memo, text);
            rec.AddField(QStringLiteral("city"), kft_string, QStringLiteral("Plzeň"));
            // Built with the current separator, so the text reads as a number under the settings
            // in force.
            rec.AddField(QStringLiteral("price"), kft_float,
                         QStringLiteral("3") + FormatSettings().DecimalSeparator + QStringLiteral("25"));
            // A blank text leaves the date empty, which brings a date without a value into the
            // comparison.
            rec.AddField(QStringLiteral("born"), kft_date,
                         text.trimmed().isEmpty() ? QString() : QStringLiteral("01.02.2003"));
            rec.AddField(QStringLiteral("flag"), kft_boolean, QStringLiteral("1"));
            if (shape == 1) { // symbols, operators and brackets of the caller's own
                name->SetSymbol(QStringLiteral("<>"));
                name->SetOperator(QStringLiteral("OR"));
                name->SetBPar(QStringLiteral("("));
                name->SetAPar(QStringLiteral(")"));
            }
            if (shape == 2) // the string field last: no operator after it
                rec.AddField(QStringLiteral("tail"), kft_string, text);
            // Copied before GetWhere runs, so the expected text does not depend on anything that
            // call may do to the record.
            TMavFields copy;
            copy.CopyFields(&rec);
            EXPECT_EQ(rec.GetWhere(), joinedWhere(copy)) << qPrintable(text) << " shape " << shape;
        }
    }
}

} // namespace

namespace
{

TEST(FieldsByName, FindsWhatACaseInsensitiveComparisonFinds)
{
    TMavFields rec;
    // The two names starting with log_ have the same length and differ only after the prefix, so
    // length and first letters cannot tell them apart. The last field has an empty name.
    const QStringList names = {QStringLiteral("kelvin"),       QStringLiteral("set"),
                               QStringLiteral("log_detailed"), QStringLiteral("log_filename"),
                               QStringLiteral("žluť"),         QStringLiteral("_x"),
                               QStringLiteral("1a"),           QString()};
    for (const QString &n : names)
        rec.AddField(n, kft_string);
    // The Kelvin sign folds to k and the long s to s, so both must find a field although their
    // codes are far from the ASCII letters. LOG_DETAILEĎ differs only in its last letter and must
    // find none.
    const QStringList asked = {QStringLiteral("KELVIN"),
                               QString(QChar(0x212A)) + QStringLiteral("elvin"), // Kelvin sign
                               QStringLiteral("ſet"),
                               QStringLiteral("SET"),
                               QStringLiteral("Log_Detailed"),
                               QStringLiteral("log_filenamE"),
                               QStringLiteral("ŽLUŤ"),
                               QStringLiteral("_X"),
                               QStringLiteral("1A"),
                               QStringLiteral("lset"),
                               QStringLiteral("LOG_DETAILEĎ"),
                               QStringLiteral("žLUŤ"),
                               QStringLiteral("nothing"),
                               QString()};
    for (const QString &a : asked) {
        // The reference is a plain scan in which the first match wins. Null stands for no match,
        // for which IndexOfName must give -1.
        TMavField *expected = nullptr;
        for (int i = 0; i < rec.Count() && !expected; ++i)
            if (rec.GetField(i)->Name().compare(a, Qt::CaseInsensitive) == 0)
                expected = rec.GetField(i);
        EXPECT_EQ(rec.FieldByName(a), expected) << qPrintable(a);
        EXPECT_EQ(rec.IndexOfName(a), expected ? rec.IndexOf(expected) : -1) << qPrintable(a);
    }
    // Fixed answers, so the test does not rest on the scan alone.
    EXPECT_EQ(rec.FieldByName(QStringLiteral("KELVIN")), rec.GetField(0));
    EXPECT_EQ(rec.FieldByName(QStringLiteral("Log_Detailed")), rec.GetField(2));
}

} // namespace
