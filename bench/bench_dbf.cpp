// Scan of a 1,000,000-record dBase table (C(30), N(10), N(12,2), D, L): the engine's raw record
// scan, the TDbf dataset and the "NATIVE-DBF" model's rows against shapelib's dbfdump on the same file, in
// records per second.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "dbf.h"
#include "rtlsavefile.h"
#include "udbdbf.h"

namespace
{

// Besides sizing the table, this count is the numerator of every rate printed at the end; the
// scans themselves run to the end of whatever the file holds.
constexpr int Records = 1000000;

// The bytes of an empty table are saved first, then the same path is opened again for reading and
// writing and the records are appended to it.
void makeTable(const QString &path)
{
    SaveFileBytes(path, TDbfFile::NewTable({{QStringLiteral("NAME"), TDbfDataType::String, 30},
                                            {QStringLiteral("QTY"), TDbfDataType::LargeInt, 10},
                                            {QStringLiteral("PRICE"), TDbfDataType::Float, 12, 2},
                                            {QStringLiteral("BORN"), TDbfDataType::Date},
                                            {QStringLiteral("ACTIVE"), TDbfDataType::Boolean}}));
    TDbfFile file(path, TPagedFile::pfmReadWrite);
    // One buffer serves all records. Each pass sets all five fields, so no value of the previous
    // record remains in it.
    QByteArray rec = file.BlankRecord();
    const QDate base(1990, 1, 1);
    for (int i = 0; i < Records; ++i) {
        file.SetFieldData(0, rec.data(), QStringLiteral("customer %1").arg(i));
        // The largest product is 999999 * 37 = 36999963, below the modulus, and its eight digits
        // fit the field width of 10.
        file.SetFieldData(1, rec.data(), qlonglong(i) * 37 % 1000000007);
        // Prices run from 0.00 to 999.99 and repeat every 100000 records.
        file.SetFieldData(2, rec.data(), (i % 100000) / 100.0);
        // The offset is at most 9999 days, so the dates span 1990-01-01 to 2017-05-18 and then
        // repeat.
        file.SetFieldData(3, rec.data(), base.addDays(i % 10000));
        file.SetFieldData(4, rec.data(), i % 3 == 0);
        file.AppendRecord(rec.constData());
    }
    file.WriteHeader();
}

// Dividing by 1e9 makes the calculation floating point: 1000000 records in 250000000 ns give
// 4000000 records/s.
double rate(qint64 records, qint64 ns)
{
    return records / (ns / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.dbf");
    std::printf("building %d records...\n", Records);
    makeTable(path);

    QElapsedTimer t;
    t.start();
    QProcess dump;
    // The dump's text is discarded, so neither a pipe to this process nor a file on disk slows it
    // down.
    dump.setStandardOutputFile(QProcess::nullDevice());
    dump.start(QStringLiteral("dbfdump"), {path});
    // Without -1 the wait would end after Qt's default of 30 seconds. The time measured includes
    // starting the process.
    dump.waitForFinished(-1);
    const qint64 dumpNs = t.nsecsElapsed();
    const bool haveDump = dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0;

    t.restart();
    // Counts the fields that are not null, at most five per record. Printing it keeps the decoded
    // values in use and lets the two scans be compared.
    qint64 checksum = 0;
    {
        // The file is opened and closed inside this block, so both are part of the time taken
        // after it.
        TDbfFile file(path, TPagedFile::pfmReadOnly);
        QByteArray rec(file.RecordSize, '\0');
        for (qint64 r = 0; r < file.RecordCount(); ++r) {
            file.ReadRecord(r, rec.data());
            for (int f = 0; f < file.FieldCount(); ++f)
                checksum += file.GetFieldData(f, rec.constData()).isNull() ? 0 : 1;
        }
    }
    const qint64 rawNs = t.nsecsElapsed();

    t.restart();
    qint64 datasetSum = 0;
    {
        TDbf dbf;
        dbf.FileName = path;
        dbf.ReadOnly = true;
        dbf.Open();
        for (dbf.First(); !dbf.Eof(); dbf.Next())
            for (int f = 0; f < dbf.FieldCount(); ++f)
                datasetSum += dbf.FieldValue(f).isNull() ? 0 : 1;
    }
    const qint64 datasetNs = t.nsecsElapsed();

    t.restart();
    qint64 modelRows = 0;
    {
        // The model is opened on the directory, and the table is named in From as the file's name
        // without its extension.
        auto model = OpenDbModel(QStringLiteral("NATIVE-DBF"), dir.path(), {}, {});
        TMavSelector selector(model.get());
        selector.From->AddField(QStringLiteral("bench"), kft_string);
        selector.Select->AddField(QStringLiteral("NAME"), kft_string);
        selector.Select->AddField(QStringLiteral("QTY"), kft_integer);
        selector.Select->AddField(QStringLiteral("PRICE"), kft_float);
        selector.Select->AddField(QStringLiteral("BORN"), kft_date);
        selector.Select->AddField(QStringLiteral("ACTIVE"), kft_boolean);
        // every row is built and offered, then dropped: a million rows would not fit memory
        selector.OnSelectRow = [&](TMavFields *, bool &accept) {
            ++modelRows;
            accept = false;
        };
        selector.Execute();
    }
    const qint64 modelNs = t.nsecsElapsed();

    std::printf("dbfdump          %10.0f records/s\n", haveDump ? rate(Records, dumpNs) : 0.0);
    // All rates share one record count, so the ratio is just the quotient of the times: 2 s for
    // dbfdump and 0.5 s here give 4.00, and above 1 means faster than dbfdump.
    std::printf("TDbfFile scan    %10.0f records/s  ratio to dbfdump %.2f (checksum %lld)\n",
                rate(Records, rawNs), haveDump ? double(dumpNs) / rawNs : 0.0,
                static_cast<long long>(checksum));
    std::printf("TDbf scan        %10.0f records/s  ratio to dbfdump %.2f (checksum %lld)\n",
                rate(Records, datasetNs), haveDump ? double(dumpNs) / datasetNs : 0.0,
                static_cast<long long>(datasetSum));
    std::printf("NATIVE-DBF rows  %10.0f records/s  ratio to dbfdump %.2f (rows %lld)\n",
                rate(Records, modelNs), haveDump ? double(dumpNs) / modelNs : 0.0,
                static_cast<long long>(modelRows));
    std::printf("targets: none set for the dBase scan (figures only)\n");
    return 0;
}
