/*
 * Checks text replacement that runs line by line from SourceLines to ResultLines when Execute is
 * called. Two styles are covered: names between delimiters, answered from a word list or by the
 * OnReplace handler, and plain words replaced wherever they occur. Words, handler and delimiter
 * belong to the object and stay in force between runs, so a test can feed the same object several
 * texts.
 */
#include <gtest/gtest.h>

#include "tbctrls.h"

namespace
{

// Runs one line through the object and gives back the first result line, or an empty string when
// there is none. Setting the text replaces the previous source, so the object can be used again.
QString run(TTbReplaceObject &r, const QString &line)
{
    r.SourceLines.SetText(line);
    r.Execute();
    return r.ResultLines.Count() ? r.ResultLines[0] : QString();
}

} // namespace

TEST(TbCtrls, ConstReplace_fillsDelimitedPlaceholders)
{
    TTbConstReplace r;
    r.AddWord(QStringLiteral("FieldName"), QStringLiteral("id"));
    r.AddWord(QStringLiteral("NULL"), QStringLiteral("NOT NULL"));
    r.AddWord(QStringLiteral("fieldname"), QStringLiteral("second"));
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"%FIELDNAME% INTEGER %NULL%", "id INTEGER NOT NULL"},
        {"%fieldname%", "id"}, // looked up in upper case, first of duplicates wins
        {"100%% done", "100% done"},
        {"a %open", "a "},
        {"x%UNKNOWN%y", "xy"},
        {"%NULL%%NULL%", "NOT NULLNOT NULL"},
        {"no placeholders", "no placeholders"},
    };
    // A doubled delimiter yields one percent sign, an unknown name yields nothing, and a
    // placeholder that is never closed swallows the rest of its line: "a %open" becomes "a ".
    for (const Case &c : cases)
        EXPECT_EQ(run(r, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(r.Words[0], QStringLiteral("FIELDNAME"));
}

TEST(TbCtrls, handlerAnswersUnknownNamesAndValuesAreNotScannedAgain)
{
    TTbConstReplace r;
    r.AddWord(QStringLiteral("A"), QStringLiteral("%B%"));
    QStringList asked;
    r.OnReplace = [&](const QString &name, QString &value) {
        asked.append(name);
        value = u'<' + name + u'>';
    };
    EXPECT_EQ(run(r, QStringLiteral("%a% %size%")), QStringLiteral("%B% <SIZE>"));
    // The handler is asked only for SIZE: A is in the word list, and its value "%B%" goes out as
    // it is, without B being looked up.
    EXPECT_EQ(asked, QStringList{QStringLiteral("SIZE")});

    TTbReplaceObject base;
    EXPECT_EQ(run(base, QStringLiteral("[%x%]")), QStringLiteral("[]"));
    base.OnReplace = [](const QString &name, QString &value) { value = name.toLower(); };
    base.SourceLines.SetText(QStringLiteral("%ONE%\r\n\r\n%two%"));
    base.Execute();
    // The empty source line keeps its place in the result, so line numbers match on both sides.
    EXPECT_EQ(base.ResultLines.toQStringList(),
              (QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")}));
    base.Delimiter = QStringLiteral("$");
    // With "$" as the delimiter a percent sign is ordinary text.
    EXPECT_EQ(run(base, QStringLiteral("$X$ 5%")), QStringLiteral("x 5%"));
}

TEST(TbCtrls, ConstEasyReplace_replacesWordsAnywhereWithoutCase)
{
    TTbConstEasyReplace r;
    // The replacement contains the searched word itself, so scanning the result again would keep
    // expanding it.
    r.AddWord(QStringLiteral("name"), QStringLiteral("NAME_NAME"));
    r.AddWord(QStringLiteral("Type"), QStringLiteral("int"));
    bool called = false;
    r.OnReplace = [&](const QString &, QString &) { called = true; };
    r.SourceLines.SetText(QStringLiteral("name TYPE, Name type\r\nnothing"));
    r.Execute();
    EXPECT_EQ(r.ResultLines.toQStringList(),
              (QStringList{QStringLiteral("NAME_NAME int, NAME_NAME int"), QStringLiteral("nothing")}));
    EXPECT_FALSE(called);
}
