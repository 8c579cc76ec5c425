// Shared by the data-access tests: the application object Qt's SQL drivers need, SQLite files
// in a temporary directory, a model that records the statements it is given, and a bounded wait
// on the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "udbtools.h"

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kelbase-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// An empty file is an empty SQLite database.
inline QString newDatabaseFile(const QTemporaryDir &dir, const QString &name = QStringLiteral("db.sqlite"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
}

inline std::unique_ptr<TMavDBModel> openSqlite(const QString &path)
{
    return OpenDbModel(QStringLiteral("NATIVE-SQLITE"), path, QString(), QString());
}

// Runs the event loop until done() holds or the bound passes; tells whether done() held.
inline bool waitFor(const std::function<bool()> &done, int boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
}

// Keeps every statement it is asked to execute; fails the statements that failWhen names.
class RecordingModel : public TMavDBModel {
public:
    QStringList statements;
    std::function<bool(const QString &)> failWhen;
    void ExecSQL_(TStringList *aSQL) override
    {
        const QString text = aSQL->toQStringList().join(QLatin1Char('\n'));
        if (failWhen && failWhen(text))
            Abort(QStringLiteral("engine says no"));
        statements << text;
    }
    using TMavDBModel::ExecSQL;
    void Open() override {}
    void Close() override {}
    QString QuoteName(const QString &aName) override { return TMavDBModel::QuoteName(aName); }
};
