// An Apply of 3 edited rows on a 200,000-record keyed Paradox table (a key, a text, a BCD field
// and a memo) through the "BDE-PDX" model, in one transaction as the data page sends it, against
// a plain copy of the table's files (.db, .px, .mb: read, and written through the checked writer
// as a change writes them) measured in the same run. Target: the Apply takes at most 20 times the
// copy. A row refused for a text longer than its field is timed too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtlsavefile.h"
#include "udbselect.h"
#include "udbtools.h"

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
}

namespace
{

// BENCH_PDX_RECORDS gives another count (a quick look)
const int Records = qEnvironmentVariableIntValue("BENCH_PDX_RECORDS") > 0
                        ? qEnvironmentVariableIntValue("BENCH_PDX_RECORDS")
                        : 200000;
constexpr double Target = 20.0;

struct Column {
    const char *name;
    int type;
    int size;
    int decimals;
};
const Column Columns[] = {{"Code", pxfAlpha, 8, 0},
                          {"Name", pxfAlpha, 30, 0},
                          {"Price", pxfBCD, 17, 2},
                          {"Remark", pxfMemoBLOb, 11, 0}};
constexpr int ColumnCount = 4;

QByteArray companion(const QString &path, const char *suffix)
{
    QString p = path;
    p.chop(3);
    return QFile::encodeName(p + QLatin1String(suffix));
}

// A file pxlib writes in memory (a table made straight on the disk takes pxlib minutes), put on
// the disk once made.
struct MemoryFile {
    QByteArray buffer;
    FILE *fp = nullptr;

    explicit MemoryFile(qsizetype aCapacity) : buffer(aCapacity, '\0')
    {
        fp = fmemopen(buffer.data(), size_t(buffer.size()), "w+");
    }
    void save(const QByteArray &aPath)
    {
        std::fflush(fp);
        std::fseek(fp, 0, SEEK_END);
        const long size = std::ftell(fp);
        std::fclose(fp);
        SaveFileBytes(QString::fromLocal8Bit(aPath), buffer.left(size));
    }
};

void makeTable(const QString &path)
{
    MemoryFile db(64 << 20), mb(64 << 20), px(8 << 20);
    pxdoc_t *doc = PX_new();
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * ColumnCount)); // pxlib frees it
    for (int i = 0; i < ColumnCount; ++i)
        fields[i] =
            pxfield_t{strdup(Columns[i].name), char(Columns[i].type), Columns[i].size, Columns[i].decimals};
    if (!db.fp || !mb.fp || !px.fp || PX_create_fp(doc, fields, ColumnCount, db.fp, pxfFileTypIndexDB) < 0 ||
        PX_set_blob_fp(doc, mb.fp) < 0) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    PX_set_value(doc, "codepage", 852);
    PX_set_value(doc, "numprimkeys", 1);
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int i = 0; i < Records; ++i) {
        record.fill('\0');
        char *at = record.data();
        QByteArray code = QByteArray::number(i).rightJustified(8, '0');
        PX_put_data_alpha(doc, at, 8, code.data());
        QByteArray name = "customer " + QByteArray::number(i);
        PX_put_data_alpha(doc, at + 8, 30, name.data());
        QByteArray price = QByteArray::number(i) + "." + QByteArray::number(i % 100).rightJustified(2, '0');
        PX_put_data_bcd(doc, at + 38, 2, price.data());
        QByteArray memo =
            "remark of the customer number " + QByteArray::number(i) + ", kept in the memo file";
        PX_put_data_blob(doc, at + 55, 11, memo.data(), int(memo.size()));
        PX_put_record(doc, record.data());
    }
    pxdoc_t *index = PX_new();
    auto *keys = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t))); // pxlib frees it
    keys[0] = pxfield_t{strdup(Columns[0].name), char(Columns[0].type), Columns[0].size, 0};
    PX_create_fp(index, keys, 1, px.fp, pxfFileTypPrimIndex);
    PX_write_primary_index(doc, index);
    PX_close(index);
    PX_delete(index);
    PX_close(doc);
    PX_delete(doc);
    db.save(QFile::encodeName(path));
    mb.save(companion(path, ".mb"));
    px.save(companion(path, ".px"));
}

// The table's three files copied as they are: each read whole and written through the checked
// writer (synced), as a change writes the files it replaces.
qint64 plainCopy(const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    for (const char *suffix : {".db", ".px", ".mb"}) {
        QFile in(QString::fromLocal8Bit(companion(from, suffix)));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(in.fileName()));
            std::exit(1);
        }
        SaveFileBytes(QString::fromLocal8Bit(companion(to, suffix)), in.readAll());
    }
    return t.nsecsElapsed();
}

// The data page's Apply: three rows updated in one transaction through the model.
qint64 modelApply(const QString &dir)
{
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir + u'/', {}, {});
    QElapsedTimer t;
    t.start();
    model->BeginWork();
    for (int row : {17, Records / 2, Records - 10}) {
        TMavFields set, where;
        set.AddField(QStringLiteral("Name"), kft_string)->SetString(QStringLiteral("changed %1").arg(row));
        where.AddField(QStringLiteral("Code"), kft_string, QString::number(row).rightJustified(8, u'0'));
        model->Update(&set, &where, QStringLiteral("goods"));
    }
    model->CommitWork();
    const qint64 ns = t.nsecsElapsed();
    // the three rows are in the file
    TMavSelector check(model.get());
    check.SQL->Add(QStringLiteral("SELECT COUNT(*) FROM goods WHERE Name LIKE 'changed %'"));
    check.Execute();
    for (TMavField *f : *check.Rows->GetRow(0))
        std::printf("rows changed in the file: %s of 3\n", qPrintable(f->GetValue()));
    return ns;
}

// A row whose text is longer than its field: the time until the model refuses it.
qint64 refusedRow(const QString &dir)
{
    auto model = OpenDbModel(QStringLiteral("BDE-PDX"), dir + u'/', {}, {});
    QElapsedTimer t;
    t.start();
    TMavFields set, where;
    set.AddField(QStringLiteral("Name"), kft_string)->SetString(QString(31, u'x'));
    where.AddField(QStringLiteral("Code"), kft_string, QStringLiteral("00000042"));
    try {
        model->Update(&set, &where, QStringLiteral("goods"));
        std::printf("the row too long was taken\n");
    } catch (const std::exception &) {
    }
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("goods.db"));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    PX_boot();
    std::printf("building %d records...\n", Records);
    QElapsedTimer made;
    made.start();
    makeTable(path);
    std::printf("made in %.1f s\n", made.nsecsElapsed() / 1e9);
    std::printf("table %.1f MB, memo file %.1f MB\n", QFile(path).size() / 1e6,
                QFile(QString::fromLocal8Bit(companion(path, ".mb"))).size() / 1e6);

    QTemporaryDir copyDir;
    const qint64 copyNs = plainCopy(path, copyDir.filePath(QStringLiteral("goods.db")));
    qint64 applyNs = 0;
    try {
        applyNs = modelApply(dir.path());
    } catch (const std::exception &e) {
        std::printf("the Apply failed: %s\n", e.what());
        return 1;
    }
    const qint64 refusedNs = refusedRow(dir.path());
    const double ratio = double(applyNs) / double(copyNs);
    std::printf("plain copy of the files   %8.3f s\n", copyNs / 1e9);
    std::printf("Apply of 3 rows           %8.3f s   ratio %.2f (target at most %.1f: %s)\n", applyNs / 1e9,
                ratio, Target, ratio <= Target ? "met" : "NOT MET");
    std::printf("a row too long refused    %8.3f s\n", refusedNs / 1e9);
    return 0;
}
