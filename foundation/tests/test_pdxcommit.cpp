// A transaction on a Paradox table of a BDE directory alias writes the table once, at its commit,
// and only over the files it read: while it holds changes the table is locked against other
// writers, and a commit that finds the table changed meanwhile, or locked by another writer, is
// refused naming the table, writing nothing.
#include "pdxtable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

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

namespace
{

// The header's auto-increment counter as the bytes hold it (offset 0x49, little-endian).
qint32 counterOf(const QString &path)
{
    const QByteArray bytes = bytesOf(path);
    return bytes.size() < 0x4d ? -1 : qFromLittleEndian<qint32>(bytes.constData() + 0x49);
}

void setCounter(const QString &path, qint32 value)
{
    QByteArray bytes = bytesOf(path);
    qToLittleEndian<qint32>(value, bytes.data() + 0x49);
    SaveFileBytes(path, bytes);
}

// An unkeyed table made through pxlib: "stock" (Id auto-increment 1..3, Item) or "notes"
// (Item only), with the header's counter set as another Paradox program left it.
void makeCounted(const QString &path, bool autoIncField, qint32 counter)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    const QList<Column> columns = autoIncField ? QList<Column>{{"Id", pxfAutoInc, 4}, {"Item", pxfAlpha, 8}}
                                               : QList<Column>{{"Item", pxfAlpha, 8}};
    auto *fields =
        static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * columns.size())); // pxlib frees it
    for (int i = 0; i < columns.size(); ++i)
        fields[i] = pxfield_t{strdup(columns[i].name), char(columns[i].type), columns[i].size, 0};
    ASSERT_GE(PX_create_file(doc, fields, int(columns.size()), QFile::encodeName(path).constData(),
                             pxfFileTypNonIndexDB),
              0);
    for (int id = 1; id <= 3; ++id) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        QByteArray item = "item" + QByteArray::number(id);
        if (autoIncField)
            PX_put_data_long(doc, record.data(), 4, id);
        PX_put_data_alpha(doc, record.data() + (autoIncField ? 4 : 0), 8, item.data());
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
    setCounter(path, counter);
}

} // namespace

// The header's counter survives every rewrite, and an insert that takes a number raises it to
// that number, so that another Paradox program goes on numbering after it; pxlib reads it back.
TEST(PdxCommit, AutoIncrementCounterInTheHeader_isKeptAndRaisedByInserts)
{
    const struct {
        const char *name;
        bool autoIncField;
        qint32 counter; // as the table came
        const char *sql;
        qint32 expected;   // the counter afterwards
        const char *items; // Id|Item of the new record, when there is one
    } cases[] = {
        {"an update keeps it", true, 9, "UPDATE t SET Item = 'x' WHERE Item = 'item2'", 9, nullptr},
        {"a delete keeps it", true, 9, "DELETE FROM t WHERE Item = 'item3'", 9, nullptr},
        {"an insert takes the next", true, 9, "INSERT INTO t (Item) VALUES ('new')", 10, "10|new"},
        {"a counter behind the records", true, 0, "INSERT INTO t (Item) VALUES ('new')", 4, "4|new"},
        {"two inserts, then a delete of both", true, 5,
         "INSERT INTO t (Item) VALUES ('a');\nINSERT INTO t (Item) VALUES ('b');\nDELETE FROM t WHERE Id > 3",
         7, nullptr},
        {"a table without such a field", false, 5, "UPDATE t SET Item = 'x' WHERE Item = 'item1'", 5,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("t.db");
        makeCounted(path, c.autoIncField, c.counter);
        ASSERT_EQ(counterOf(path), c.counter);
        auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
        model->ExecSQL(QString::fromUtf8(c.sql));
        model.reset();
        EXPECT_EQ(counterOf(path), c.expected);
        pxdoc_t *doc = PX_new();
        ASSERT_GE(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
        EXPECT_EQ(doc->px_head->px_autoinc, c.expected);
        PX_close(doc);
        PX_delete(doc);
        if (c.items) {
            EXPECT_EQ(fileRows(path).last(), QString::fromUtf8(c.items).replace(u'|', u'='));
        }
    }
}

// A change of records where they lie rewrites their bytes only: the rest of the table file and
// its primary index stay byte for byte. A change of a key moves the record: the table and its
// index are written anew, in key order.
TEST(PdxCommit, ChangedRecords_areWrittenWhereTheyLie_unlessTheirKeyMoves)
{
    const struct {
        const char *name;
        const char *sql;
        QStringList rows;
        bool inPlace;
    } cases[] = {
        {"a note",
         "UPDATE goods SET Note = 'x' WHERE Code = 'B2'",
         {"A1=note A1", "B2=x", "C3=note C3", "D4=note D4"},
         true},
        {"two notes in one statement",
         "UPDATE goods SET Note = Code || '!' WHERE Code IN ('A1', 'D4')",
         {"A1=A1!", "B2=note B2", "C3=note C3", "D4=D4!"},
         true},
        {"a note emptied",
         "UPDATE goods SET Note = NULL WHERE Code = 'C3'",
         {"A1=note A1", "B2=note B2", "C3=", "D4=note D4"},
         true},
        {"a key",
         "UPDATE goods SET Code = 'E5' WHERE Code = 'A1'",
         {"B2=note B2", "C3=note C3", "D4=note D4", "E5=note A1"},
         false},
    };
    constexpr int RecordSize = 14;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("goods.db");
        makeGoods(path);
        const QByteArray table = bytesOf(path), index = bytesOf(dir.filePath("goods.px"));
        auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir.path() + "/", {}, {});
        model->ExecSQL(QString::fromUtf8(c.sql));
        model.reset();
        EXPECT_EQ(fileRows(path), c.rows);
        const QByteArray written = bytesOf(path);
        if (c.inPlace) {
            EXPECT_EQ(bytesOf(dir.filePath("goods.px")), index);
            ASSERT_EQ(written.size(), table.size());
            // what differs lies within the changed records
            QList<int> changed;
            for (int i = 0; i < table.size(); ++i)
                if (table[i] != written[i])
                    changed << i;
            ASSERT_FALSE(changed.isEmpty());
            const int header = qFromLittleEndian<quint16>(table.constData() + 2);
            EXPECT_GE(changed.first(), header);
            int records = 1;
            for (int i = 1; i < changed.size(); ++i)
                if ((changed[i] - header - 6) / RecordSize != (changed[i - 1] - header - 6) / RecordSize)
                    ++records;
            EXPECT_EQ(records, QString::fromUtf8(c.sql).contains(QLatin1String(" IN ")) ? 2 : 1);
        } else {
            EXPECT_NE(bytesOf(dir.filePath("goods.px")), index);
        }
        // pxlib reads the file as the program does
        pxdoc_t *doc = PX_new();
        ASSERT_GE(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
        EXPECT_EQ(PX_get_num_records(doc), 4);
        PX_close(doc);
        PX_delete(doc);
    }
}
