// A transaction on a Paradox table of a BDE directory alias writes the table once, at its commit,
// and only over the files it read: while it holds changes the table is locked against other
// writers, and a commit that finds the table changed meanwhile, or locked by another writer, is
// refused naming the table, writing nothing.
#include "pdxtable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "pdxtesthelpers.h"
#include "rtl.h"
#include "rtlsavefile.h"
#include "udbbde.h"
#include "udbselect.h"

using namespace pdxtest;

namespace
{

// A keyed table "goods" made through pxlib: Code (the key) and Note, rows A1, B2, C3, D4.
void makeGoods(const QString &path)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    const QList<Column> columns{{"Code", pxfAlpha, 4}, {"Note", pxfAlpha, 10}};
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 2)); // pxlib frees it
    for (int i = 0; i < 2; ++i)
        fields[i] = pxfield_t{strdup(columns[i].name), char(columns[i].type), columns[i].size, 0};
    ASSERT_GE(PX_create_file(doc, fields, 2, QFile::encodeName(path).constData(), pxfFileTypIndexDB), 0);
    PX_set_value(doc, "codepage", 852);
    PX_set_value(doc, "numprimkeys", 1);
    for (const char *code : {"A1", "B2", "C3", "D4"}) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        QByteArray key(code), note = QByteArray("note ") + code;
        PX_put_data_alpha(doc, record.data(), 4, key.data());
        PX_put_data_alpha(doc, record.data() + 4, 10, note.data());
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    writeIndexAndClose(doc, path, {columns[0]});
}

// The notes of the table as our reader finds them in the file, "code=note".
QStringList fileRows(const QString &path)
{
    TPdxTable table(path);
    QStringList rows;
    for (int r = 0; r < table.RecordCount(); ++r) {
        const QVariantList values = table.Record(r);
        rows << values[0].toString() + u'=' + values[1].toString();
    }
    return rows;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setNote(TMavDBModel *model, const QString &code, const QString &note)
{
    TMavFields set, where;
    set.AddField(QStringLiteral("Note"), kft_string)->SetString(note);
    where.AddField(QStringLiteral("Code"), kft_string, code);
    model->Update(&set, &where, QStringLiteral("goods"));
}

} // namespace

// Three rows updated in one transaction (as the data page's Apply sends them) and a script of
// three statements: the table is written once, all three changes in it.
TEST(PdxCommit, ThreeChangesInOneTransaction_writeTheTableOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("goods.db");
    makeGoods(path);
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});

    quint64 before = PdxTablesWritten();
    model->BeginWork();
    setNote(model.get(), "A1", "one");
    setNote(model.get(), "C3", "three");
    setNote(model.get(), "D4", "four");
    EXPECT_EQ(PdxTablesWritten(), before); // nothing written before the commit
    model->CommitWork();
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_EQ(fileRows(path), (QStringList{"A1=one", "B2=note B2", "C3=three", "D4=four"}));

    before = PdxTablesWritten();
    model->BeginWork();
    model->ExecSQL(QStringLiteral("UPDATE goods SET Note = 'x' WHERE Code = 'A1';\n"
                                  "UPDATE goods SET Note = 'y' WHERE Code = 'B2';\n"
                                  "DELETE FROM goods WHERE Code = 'D4';"));
    model->CommitWork();
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_EQ(fileRows(path), (QStringList{"A1=x", "B2=y", "C3=three"}));
}

// A script run outside a transaction writes each table once too. A statement that fails stops
// the script, and what ran before it is written, as when each statement was its own transaction;
// a script that names a transaction itself runs as written.
TEST(PdxCommit, AScriptOutsideATransaction_writesTheTableOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("goods.db");
    makeGoods(path);
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});

    quint64 before = PdxTablesWritten();
    model->ExecSQL(QStringLiteral("UPDATE goods SET Note = 'x' WHERE Code = 'A1';\n"
                                  "UPDATE goods SET Note = 'y' WHERE Code = 'B2';\n"
                                  "DELETE FROM goods WHERE Code = 'D4';"));
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(fileRows(path), (QStringList{"A1=x", "B2=y", "C3=note C3"}));

    before = PdxTablesWritten();
    const QString failed = abortText([&] {
        model->ExecSQL(QStringLiteral("UPDATE goods SET Note = 'z' WHERE Code = 'A1';\n"
                                      "UPDATE goods SET Code = 'C3' WHERE Code = 'B2';\n"
                                      "UPDATE goods SET Note = 'never' WHERE Code = 'C3';"));
    });
    EXPECT_TRUE(failed.contains(QStringLiteral("Key violation"))) << failed.toStdString();
    EXPECT_FALSE(model->InTransaction);
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_EQ(fileRows(path), (QStringList{"A1=z", "B2=y", "C3=note C3"}));

    before = PdxTablesWritten();
    model->ExecSQL(QStringLiteral("BEGIN;\nUPDATE goods SET Note = 'b' WHERE Code = 'B2';\n"
                                  "UPDATE goods SET Note = 'c' WHERE Code = 'C3';\nCOMMIT;"));
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_EQ(fileRows(path), (QStringList{"A1=z", "B2=b", "C3=c"}));
}

// Two writers on one folder, each with a pending change of a different row: whichever commits
// second is refused naming the table (changed meanwhile, or locked by the other's pending
// change), nothing of its change is written, and the first change is in the file. A writer
// that ignores the lock and replaces the file between the first change and the commit is found
// out the same way.
TEST(PdxCommit, AnotherWritersChange_isNeverOverwritten)
{
    enum class Other { CommitsFirst, CommitsSecond, StatementOnItsOwn, IgnoresTheLock };
    const struct {
        const char *name;
        Other other;
        const char *refusal; // of the commit refused
        QStringList file;    // what the table holds afterwards
    } cases[] = {
        {"the lock holder commits first",
         Other::CommitsFirst,
         "was changed meanwhile",
         {"A1=mine", "B2=note B2", "C3=note C3", "D4=note D4"}},
        {"the other commits first",
         Other::CommitsSecond,
         "is being changed by another",
         {"A1=mine", "B2=note B2", "C3=note C3", "D4=note D4"}},
        {"a statement of the other on its own",
         Other::StatementOnItsOwn,
         "is being changed by another",
         {"A1=mine", "B2=note B2", "C3=note C3", "D4=note D4"}},
        {"a program ignoring the lock",
         Other::IgnoresTheLock,
         "was changed meanwhile",
         {"A1=note A1", "B2=theirs", "C3=note C3", "D4=note D4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("goods.db");
        makeGoods(path);
        auto mine = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
        auto theirs = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
        mine->BeginWork();
        setNote(mine.get(), "A1", "mine"); // holds the lock from here on
        QString refused;
        switch (c.other) {
        case Other::CommitsFirst:
        case Other::CommitsSecond:
            theirs->BeginWork();
            setNote(theirs.get(), "B2", "theirs"); // pending too, without the lock
            if (c.other == Other::CommitsFirst) {
                // the lock holder commits first; the other then finds the table changed
                mine->CommitWork();
                refused = abortText([&] { theirs->CommitWork(); });
            } else {
                refused = abortText([&] { theirs->CommitWork(); });
                mine->CommitWork();
            }
            break;
        case Other::StatementOnItsOwn:
            refused = abortText([&] { setNote(theirs.get(), "B2", "theirs"); });
            mine->CommitWork();
            break;
        case Other::IgnoresTheLock: {
            // the table as another program wrote it meanwhile, put in place without asking
            QTemporaryDir elsewhere;
            for (const char *file : {"goods.db", "goods.px"})
                ASSERT_TRUE(QFile::copy(dir.filePath(file), elsewhere.filePath(file)));
            auto other = OpenDbModel(QStringLiteral("BDE-PDX"), elsewhere.path() + "/", {}, {});
            setNote(other.get(), "B2", "theirs");
            other.reset();
            SaveFileBytes(dir.filePath("goods.px"), bytesOf(elsewhere.filePath("goods.px")));
            SaveFileBytes(path, bytesOf(elsewhere.filePath("goods.db")));
            refused = abortText([&] { mine->CommitWork(); });
            break;
        }
        }
        EXPECT_TRUE(refused.contains(QLatin1String("goods")) && refused.contains(QLatin1String(c.refusal)))
            << refused.toStdString();
        EXPECT_EQ(fileRows(path).join(u' '), c.file.join(u' '));
        // the refused side has no transaction left, and its next change is taken
        EXPECT_FALSE(mine->GetTransaction());
        EXPECT_FALSE(theirs->GetTransaction());
        setNote(theirs.get(), "C3", "later");
        EXPECT_TRUE(fileRows(path).contains(QStringLiteral("C3=later")));
    }
}
