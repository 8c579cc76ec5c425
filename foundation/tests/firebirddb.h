// A Firebird database file for tests, made through the client library (Firebird's embedded
// engine, no server): UTF8 text, no forced writes.
#pragma once

#include <QFile>
#include <QString>

#ifdef KEL_HAVE_FBCLIENT
#include <ibase.h>
#endif

// Creates the database file; empty on success, else why it could not be made.
inline QString CreateFirebirdDatabase(const QString &path)
{
#ifdef KEL_HAVE_FBCLIENT
    ISC_STATUS_ARRAY status;
    auto failure = [&status] {
        QString text;
        const ISC_STATUS *p = status;
        char buffer[512];
        while (fb_interpret(buffer, sizeof buffer, &p))
            text += QString::fromLocal8Bit(buffer) + QLatin1Char(' ');
        return text.isEmpty() ? QStringLiteral("Firebird failed") : text;
    };
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const QByteArray sql =
        "CREATE DATABASE '" + QFile::encodeName(path) + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8";
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr))
        return failure();
    isc_detach_database(status, &db);
    // The tests need no forced writes: each commit would wait for the disk.
    const char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_force_write, 1, 0};
    const QByteArray file = QFile::encodeName(path);
    if (isc_attach_database(status, 0, file.constData(), &db, short(sizeof dpb), dpb))
        return failure();
    isc_detach_database(status, &db);
    return {};
#else
    Q_UNUSED(path);
    return QStringLiteral("the Firebird client library (libfbclient) is not installed");
#endif
}
