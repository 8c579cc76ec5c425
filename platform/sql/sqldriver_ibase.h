// Firebird and InterBase through the client library itself, as a Qt SQL driver: the connection
// attaches with the character set its options name ("ISC_DPB_LC_CTYPE=WIN1250"), and texts are
// converted between that character set and Unicode here, which Qt's QIBASE driver cannot do (it
// always attaches as UTF8). Columns of character set NONE thus hold the connection's bytes.
#pragma once

#include <QString>
#include <functional>

class QSqlDatabase;

// Name of the driver for SqlConnection; the first call registers it with Qt SQL.
//
// Connect options, separated by ";": "ISC_DPB_LC_CTYPE=<character set>" (UTF8 when absent;
// an unknown set fails the open). Values as the engine gives them: integers, doubles (also for
// NUMERIC and DECIMAL), QDate, QTime, QDateTime, bool, QString for texts and text blobs,
// QByteArray for other blobs and OCTETS texts; CHAR values without the padding blanks. Every
// statement outside the connection's transaction runs in one of its own, committed after it (a
// select's when its result is let go). A text that the connection's character set cannot hold
// fails its statement instead of being written with "?" in its place.
QString IbaseDriverName();
// Runs the driver's calls on the server of db (statements, rows, blobs, transactions) through
// wait, which may run them off the main thread; rows are read ahead in batches, so that one such
// call serves many. An empty wait runs them where they are called.
void SetIbaseWaiter(QSqlDatabase &db, std::function<void(const std::function<void()> &)> wait);
// How the engine of the attached db is asked, from another thread, to stop what the connection
// runs now (fb_cancel_operation): true once asked. Empty when db is no attachment of this driver.
std::function<bool()> IbaseStopper(const QSqlDatabase &db);
// Shuts the Firebird engine of this process down as the program ends (fb_shutdown): what is
// still attached is detached and the embedded engine lets its files go. Nothing happens when the
// client library was never loaded. No attachment can be made afterwards.
void IbaseShutdownEngine();
