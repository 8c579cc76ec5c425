// Shared by the data-access tests: the application object Qt's SQL drivers need, SQLite files
// in a temporary directory, a model that records the statements it is given, a bounded wait
// on the event loop, and the record of the "every type" tables that the model tests round-trip.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "keltest.h"
#include "udbtools.h"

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

// Keeps every statement it is asked to execute; fails the statements that failWhen names.
class RecordingModel : public TMavDBModel
{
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

// The condition "id = aId" of a row written by its key.
inline std::unique_ptr<TMavFields> idKey(int aId)
{
    auto where = std::make_unique<TMavFields>();
    where->AddField(QStringLiteral("id"), kft_integer, QString::number(aId));
    return where;
}

// The changed value "name = aName" of a row's update.
inline std::unique_ptr<TMavFields> nameValue(const QString &aName)
{
    auto values = std::make_unique<TMavFields>();
    values->AddField(QStringLiteral("name"), kft_string, {})->SetString(aName);
    values->SetChanged(true);
    return values;
}

// The columns of the models' "every type" test tables, in table order; each table adds one
// column of its own after them.
inline std::vector<std::pair<const char *, TMavFieldType>> everyTypeColumns()
{
    return {{"id", kft_autoinc},    {"name", kft_string}, {"note", kft_memo},
            {"qty", kft_smallint},  {"price", kft_float}, {"born", kft_date},
            {"seen", kft_datetime}, {"ok", kft_boolean},  {"pic", kft_stream}};
}

// An empty record of those columns and the table's own; name holds aName.
inline std::unique_ptr<TMavFields> everyTypeRow(const QString &aOwnColumn, TMavFieldType aOwnType,
                                                const QString &aName = {})
{
    auto r = std::make_unique<TMavFields>();
    for (const auto &[name, type] : everyTypeColumns())
        r->AddField(QString::fromLatin1(name), type,
                    QLatin1String(name) == QLatin1String("name") ? aName : QString());
    r->AddField(aOwnColumn, aOwnType);
    return r;
}

// The values of a round trip of every type: name, note and the picture's bytes as given, the
// others fixed; expectEveryType checks a record read back against them.
inline void fillEveryType(TMavFields *r, const QString &aName, const QString &aNote, const QByteArray &aPic)
{
    r->FieldByName(QStringLiteral("name"))->SetString(aName);
    r->FieldByName(QStringLiteral("note"))->SetString(aNote);
    r->FieldByName(QStringLiteral("qty"))->SetInteger(3);
    r->FieldByName(QStringLiteral("price"))->SetString(QStringLiteral("2,5"));
    r->FieldByName(QStringLiteral("born"))->SetDate(EncodeDate(2004, 3, 12));
    r->FieldByName(QStringLiteral("seen"))->SetDate(EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
    static_cast<TMavBooleanField *>(r->FieldByName(QStringLiteral("ok")))->SetBoolean(true);
    static_cast<TMavStreamField *>(r->FieldByName(QStringLiteral("pic")))->Stream()->Data() = aPic;
}

inline void expectEveryType(TMavFields *got, const QString &aName, const QString &aNote,
                            const QByteArray &aPic)
{
    EXPECT_EQ(got->FieldByName(QStringLiteral("name"))->GetValue(), aName);
    EXPECT_EQ(got->FieldByName(QStringLiteral("note"))->GetValue(), aNote);
    EXPECT_EQ(got->FieldByName(QStringLiteral("qty"))->GetValue(), QStringLiteral("3"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("price"))->GetValue(), QStringLiteral("2,5"));
    EXPECT_EQ(got->FieldByName(QStringLiteral("born"))->GetValue(), QStringLiteral("12.3.2004"));
    EXPECT_DOUBLE_EQ(got->FieldByName(QStringLiteral("seen"))->GetDate(),
                     EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_EQ(got->FieldByName(QStringLiteral("ok"))->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(static_cast<TMavStreamField *>(got->FieldByName(QStringLiteral("pic")))->GetStream()->Data(),
              aPic);
}
