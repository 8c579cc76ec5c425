// An Apply of 3 edited rows on a 200,000-record keyed Paradox table (a key, a text, a BCD field
// and a memo) through the "BDE-PDX" model, in one transaction as the data page sends it, against
// pxlib alone reading every record and writing the table, its memo file and its primary index
// once. Target: the Apply takes at most 3 times pxlib's time.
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
constexpr double Target = 3.0;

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

pxdoc_t *createTable(const QString &path)
{
    pxdoc_t *doc = PX_new();
    auto *fields = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * ColumnCount)); // pxlib frees it
    for (int i = 0; i < ColumnCount; ++i)
        fields[i] =
            pxfield_t{strdup(Columns[i].name), char(Columns[i].type), Columns[i].size, Columns[i].decimals};
    if (PX_create_file(doc, fields, ColumnCount, QFile::encodeName(path).constData(), pxfFileTypIndexDB) <
        0) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    PX_set_value(doc, "codepage", 852);
    PX_set_value(doc, "numprimkeys", 1);
    PX_set_blob_file(doc, companion(path, ".mb").constData());
    return doc;
}

void writeIndexAndClose(pxdoc_t *doc, const QString &path)
{
    pxdoc_t *index = PX_new();
    auto *keys = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t))); // pxlib frees it
    keys[0] = pxfield_t{strdup(Columns[0].name), char(Columns[0].type), Columns[0].size, 0};
    PX_create_file(index, keys, 1, companion(path, ".px").constData(), pxfFileTypPrimIndex);
    PX_write_primary_index(doc, index);
    PX_close(index);
    PX_delete(index);
    PX_close(doc);
    PX_delete(doc);
}

void makeTable(const QString &path)
{
    pxdoc_t *doc = createTable(path);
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
    writeIndexAndClose(doc, path);
}

// pxlib alone: every record read and the table written anew with its primary index; the memo
// file is copied as it is (the records keep their memo pointers; pxlib's own memo reader does
// not work on this platform).
qint64 pxlibRewrite(const QString &from, const QString &to)
{
    QElapsedTimer t;
    t.start();
    pxdoc_t *in = PX_new();
    PX_open_file(in, QFile::encodeName(from).constData());
    pxdoc_t *out = createTable(to);
    const int count = PX_get_num_records(in);
    QByteArray record(PX_get_recordsize(in), '\0');
    for (int r = 0; r < count; ++r) {
        PX_get_record(in, r, record.data());
        PX_put_record(out, record.data());
    }
    PX_close(in);
    PX_delete(in);
    writeIndexAndClose(out, to);
    QFile memo(QString::fromLocal8Bit(companion(from, ".mb")));
    if (memo.open(QIODevice::ReadOnly))
        SaveFileBytes(QString::fromLocal8Bit(companion(to, ".mb")), memo.readAll());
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
    const qint64 pxlibNs = pxlibRewrite(path, copyDir.filePath(QStringLiteral("goods.db")));
    qint64 applyNs = 0;
    try {
        applyNs = modelApply(dir.path());
    } catch (const std::exception &e) {
        std::printf("the Apply failed: %s\n", e.what());
        return 1;
    }
    const double ratio = double(applyNs) / double(pxlibNs);
    std::printf("pxlib read + write once   %8.3f s\n", pxlibNs / 1e9);
    std::printf("Apply of 3 rows           %8.3f s   ratio %.2f (target at most %.1f: %s)\n", applyNs / 1e9,
                ratio, Target, ratio <= Target ? "met" : "NOT MET");
    return 0;
}
