// The shipped language file: every text key the sources use has its text there, so no raw key
// reaches a user, and the file is installed beside the program.
#include "keltest.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kelflangform.h"

namespace
{

const QString shippedFile = kelBinDir() + QStringLiteral("/English.lng");

// The arguments of the call whose "(" is just before aFrom, split at the commas of its own
// level; strings are skipped whole.
QStringList callArguments(const QString &aText, qsizetype aFrom)
{
    QStringList args;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = aFrom; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (inString) {
            current += c;
            if (c == u'\\' && i + 1 < aText.size())
                current += aText.at(++i);
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
            current += c;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
            current += c;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth == 0) {
                args << current.trimmed();
                return args;
            }
            --depth;
            current += c;
        } else if (c == u',' && depth == 0) {
            args << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

// The pieces of an argument that is one string literal, or adjacent ones that the compiler
// joins (plain or wrapped in QStringLiteral and the like); empty otherwise.
QStringList literalPieces(const QString &aArgument)
{
    static const QRegularExpression re(QStringLiteral(
        R"re(^(?:QStringLiteral|QLatin1String|QString)?\s*\(?\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)?$)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    const QRegularExpressionMatch m = re.match(aArgument);
    QStringList pieces;
    if (!m.hasMatch())
        return pieces;
    auto it = piece.globalMatch(m.captured(1));
    while (it.hasNext())
        pieces << it.next().captured(1);
    return pieces;
}

// The text of an argument that is a string literal (see literalPieces); null otherwise.
QString literal(const QString &aArgument)
{
    const QStringList pieces = literalPieces(aArgument);
    return pieces.isEmpty() ? QString() : pieces.join(QString());
}

struct Use {
    int argument;   // which argument names the key
    QString prefix; // put before it ("error." for error codes)
};

// Every key the C++ sources of the tree look up: the text routines take the key first; the error
// routines take the error code ("error." + code) third; a routine of a unit that takes a
// parameter "aCode" passes an error code on. Keys built at run time cannot be found this way.
QMap<QString, QString> keysUsed(const QString &aRoot)
{
    const QMap<QString, Use> fixed{
        {QStringLiteral("ErrRaise"), {2, QStringLiteral("error.")}},
        {QStringLiteral("ErrText"), {0, QStringLiteral("error.")}},
        {QStringLiteral("SetCode"), {0, QStringLiteral("error.")}},
        {QStringLiteral("KelText"), {0, QString()}},
        {QStringLiteral("KelTextOr"), {0, QString()}},
        {QStringLiteral("GetText"), {0, QString()}},
        {QStringLiteral("textOr"), {0, QString()}},
        {QStringLiteral("languageText"), {0, QString()}},
        {QStringLiteral("text"), {0, QString()}}, // a unit's own shorthand for KelTextOr
    };
    static const QRegularExpression wrapper(
        QStringLiteral(R"(\b(\w+)\s*\(([^()]*\bconst QString &aCode\b[^()]*)\))"));
    QMap<QString, QString> keys; // key -> file that uses it
    QDirIterator it(aRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(aRoot).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("build")) || relative.contains(QLatin1String("tests/")) ||
            relative.startsWith(QLatin1String("bench/")) || relative.startsWith(QLatin1String("fuzz/")) ||
            relative.contains(QLatin1String("/fuzz/")) || relative.startsWith(u'.'))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QMap<QString, Use> uses = fixed;
        QString header;
        if (path.endsWith(QLatin1String(".cpp"))) {
            QFile h(path.chopped(4) + QStringLiteral(".h"));
            if (h.open(QIODevice::ReadOnly))
                header = QString::fromUtf8(h.readAll());
        }
        for (const QString &source : {text, header}) {
            auto m = wrapper.globalMatch(source);
            while (m.hasNext()) {
                const QRegularExpressionMatch w = m.next();
                if (fixed.contains(w.captured(1)))
                    continue;
                const QStringList params = w.captured(2).split(u',');
                for (int i = 0; i < params.size(); ++i)
                    if (params[i].contains(QRegularExpression(QStringLiteral(R"(\baCode\b)"))))
                        uses.insert(w.captured(1), {i, QStringLiteral("error.")});
            }
        }
        QStringList names = uses.keys();
        for (QString &n : names)
            n = QRegularExpression::escape(n);
        const QRegularExpression call(QStringLiteral(R"(\b(%1)\s*\()").arg(names.join(u'|')));
        auto m = call.globalMatch(text);
        while (m.hasNext()) {
            const QRegularExpressionMatch c = m.next();
            const Use use = uses.value(c.captured(1));
            const QStringList args = callArguments(text, c.capturedEnd());
            if (args.size() <= use.argument)
                continue;
            const QString key = literal(args[use.argument]);
            if (key.isEmpty() || (c.captured(1) == QLatin1String("text") && !key.contains(u'.')))
                continue;
            keys.insert(use.prefix + key, relative);
        }
    }
    return keys;
}

// The sources of the layers that reach the language files (the core and everything above it),
// test code left out: relative path -> text.
QMap<QString, QString> captionSources(const QString &aRoot)
{
    QMap<QString, QString> sources;
    for (const char *folder : {"core", "shell", "addins", "models", "app"}) {
        QDirIterator it(aRoot + u'/' + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(aRoot).relativeFilePath(path);
            if (relative.contains(QLatin1String("tests/")) || relative.contains(QLatin1String("/fuzz/")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                sources.insert(relative, QString::fromUtf8(file.readAll()));
        }
    }
    return sources;
}

// A text with a letter that only Czech has among the languages shipped.
bool isCzech(const QString &aText)
{
    static const QRegularExpression czech(QStringLiteral("[ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž]"));
    return aText.contains(czech);
}

// The string literals of a source outside its comments.
QStringList codeLiterals(const QString &aText)
{
    QStringList found;
    static const QRegularExpression string(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    for (const QString &line : aText.split(u'\n')) {
        QString code = line;
        // A "//" outside a string starts a comment.
        bool inString = false;
        for (qsizetype i = 0; i + 1 < code.size(); ++i) {
            if (code[i] == u'\\' && inString)
                ++i;
            else if (code[i] == u'"')
                inString = !inString;
            else if (!inString && code[i] == u'/' && code[i + 1] == u'/') {
                code.truncate(i);
                break;
            }
        }
        if (code.trimmed().startsWith(u'*') || code.trimmed().startsWith(QLatin1String("/*")))
            continue;
        auto m = string.globalMatch(code);
        while (m.hasNext())
            found << m.next().captured(1);
    }
    return found;
}

// The built-in texts of the lookups with a default (KelTextOr and the units' shorthands), each
// literal of a text split over lines on its own: text -> key.
QMap<QString, QString> lookupDefaults(const QMap<QString, QString> &aSources)
{
    static const QRegularExpression call(QStringLiteral(R"(\b(KelTextOr|textOr|text)\s*\()"));
    QMap<QString, QString> defaults;
    for (const QString &text : aSources) {
        auto m = call.globalMatch(text);
        while (m.hasNext()) {
            const QStringList args = callArguments(text, m.next().capturedEnd());
            if (args.size() < 2)
                continue;
            const QString key = literal(args[0]);
            if (key.isEmpty())
                continue;
            // A text split over lines is found piece by piece in the source.
            for (const QString &piece : literalPieces(args[1]))
                defaults.insert(piece, key);
        }
    }
    return defaults;
}

} // namespace

TEST(LanguageFile, isShippedBesideTheProgram_andHoldsATextForEveryKeyTheSourcesUse)
{
    ASSERT_TRUE(QFile::exists(shippedFile)) << shippedFile.toStdString();
    TKelLanguage language;
    language.FileName = shippedFile;
    language.Load();

    const QMap<QString, QString> keys = keysUsed(kelSourceRoot());
    // The search itself works: the keys users met raw are among those found.
    for (const char *key :
         {"error.connection_failed", "error.dialect_name_selected", "error.cannot_open_data",
          "error.tbl_not_update_without_keys", "Action.New", "unknown_error"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;

    QStringList missing;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (KelLanguageValue(language.GetText(it.key())).isEmpty())
            missing << it.key() + QStringLiteral(" (") + it.value() + u')';
    EXPECT_TRUE(missing.isEmpty()) << "keys without a text in English.lng:\n"
                                   << missing.join(u'\n').toStdString();
    language.Modified = false; // nothing is written back into the build
}

TEST(LanguageFile, errorTexts_areWordsThenTheMessage_neverTheRawKey)
{
    // A copy: looking a key up may mark the file for writing back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(shippedFile, dir.filePath(QStringLiteral("English.lng"))));
    TKelLanguageList languages;
    languages.LoadAll(dir.path() + u'/');
    ASSERT_EQ(languages.Count(), 1);
    EXPECT_EQ(languages.GetText(QStringLiteral("error.connection_failed")),
              QStringLiteral("Cannot connect to the database."));
    EXPECT_EQ(languages.GetText(QStringLiteral("error.dialect_name_selected")),
              QStringLiteral("Select the SQL dialect of the connection."));
    EXPECT_EQ(languages.GetText(QStringLiteral("status.rowofrows")), QStringLiteral("%d / %d"));
    // A text with a line break is kept in the file's escape.
    EXPECT_EQ(languages.GetText(QStringLiteral("kelfwldata.set_primary_key_s_")),
              QStringLiteral("Set primary key(s)\r\n%s"));
}

// The built-in texts are Czech where the program's own are; a Czech caption is always the default
// of a lookup whose key has its English text, so that no Czech reaches a user of the English file.
TEST(LanguageFile, everyCzechTextOfTheProgramIsLookedUp_andHasItsEnglishText)
{
    TKelLanguage language;
    language.FileName = shippedFile;
    language.Load();
    const QMap<QString, QString> sources = captionSources(kelSourceRoot());
    const QMap<QString, QString> defaults = lookupDefaults(sources);
    // The search itself works: captions users met in Czech are among those found.
    for (const char *caption : {"Nápověda", "Upozorňovat na nové verze", "Přednastavené formáty:"})
        EXPECT_TRUE(defaults.contains(QString::fromUtf8(caption))) << caption;

    QStringList bare;
    QStringList untranslated;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        for (const QString &text : codeLiterals(it.value())) {
            if (!isCzech(text))
                continue;
            if (!defaults.contains(text))
                bare << it.key() + QStringLiteral(": ") + text;
            else if (KelLanguageValue(language.GetText(defaults.value(text))).isEmpty())
                untranslated << defaults.value(text) + QStringLiteral(" (") + text + u')';
        }
    EXPECT_TRUE(bare.isEmpty()) << "Czech texts shown without a lookup:\n" << bare.join(u'\n').toStdString();
    EXPECT_TRUE(untranslated.isEmpty()) << "Czech texts without their English text:\n"
                                        << untranslated.join(u'\n').toStdString();
    language.Modified = false; // nothing is written back into the build
}
