// Shared by the tests of results that stream from a server: a streamed cursor against the
// driver's buffered one, and a result counted as it is read.
#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include "kelsql.h"

// The streamed cursor describes its columns as the buffered one does, and gives every row of raw
// (the driver's own result of the same statement) with the same values; rows rows in all.
inline void ExpectStreamedAsBuffered(SqlCursor &streamed, SqlCursor &buffered, QSqlQuery &raw, int rows)
{
    ASSERT_EQ(streamed.FieldCount(), buffered.FieldCount());
    for (int i = 0; i < streamed.FieldCount(); ++i) {
        EXPECT_EQ(streamed.Fields(i)->FieldName(), buffered.Fields(i)->FieldName()) << i;
        EXPECT_EQ(streamed.Fields(i)->DataType(), buffered.Fields(i)->DataType()) << i;
        EXPECT_EQ(streamed.Fields(i)->Size(), buffered.Fields(i)->Size()) << i;
    }
    int read = 0;
    while (raw.next()) {
        ASSERT_FALSE(streamed.Eof()) << read;
        ASSERT_FALSE(buffered.Eof()) << read;
        for (int i = 0; i < streamed.FieldCount(); ++i) {
            const QVariant want = raw.value(i);
            const QVariant got = streamed.FieldValue(i);
            const std::string where = std::to_string(read) + " " + raw.record().fieldName(i).toStdString() +
                                      " " + want.toString().toStdString() + " / " +
                                      got.toString().toStdString();
            EXPECT_EQ(got.typeId(), want.typeId()) << where;
            EXPECT_EQ(got.isNull(), want.isNull()) << where;
            EXPECT_EQ(got, want) << where;
            EXPECT_EQ(got, buffered.FieldValue(i)) << where;
            EXPECT_EQ(streamed.Fields(i)->AsString(), buffered.Fields(i)->AsString()) << where;
        }
        ++read;
        streamed.Next();
        buffered.Next();
    }
    EXPECT_EQ(read, rows);
    EXPECT_TRUE(streamed.Eof());
    EXPECT_FALSE(streamed.Streaming());
    EXPECT_FALSE(streamed.FieldValue(1).isValid());
}

// Counted as read, the count of sql is the number of rows the cursor delivers: a short result
// is read ahead and known at once, a long one when its end is read; asked after a few rows, the
// rest is read first and still delivered in order; finished after a few rows, the rest is
// counted and not delivered.
inline void ExpectCountedAsRead(SqlConnection &conn, const QString &sql, int rows)
{
    auto a = conn.OpenCursor(sql, {}, true, SqlRowCount::AsRead);
    if (rows <= 10) {
        EXPECT_TRUE(a->RecordCountKnown());
    } else if (rows >= 5000) {
        EXPECT_FALSE(a->RecordCountKnown());
    }
    int delivered = 0;
    for (; !a->Eof(); a->Next())
        ++delivered;
    EXPECT_EQ(delivered, rows);
    EXPECT_TRUE(a->RecordCountKnown());
    EXPECT_EQ(a->RecordCount(), rows);
    a.reset();

    auto b = conn.OpenCursor(sql, {}, true, SqlRowCount::AsRead);
    QList<qint64> ids;
    for (int k = 0; k < 3 && !b->Eof(); ++k, b->Next())
        ids << b->Fields(0)->AsInteger();
    EXPECT_EQ(b->RecordCount(), rows);
    EXPECT_FALSE(b->Streaming());
    for (; !b->Eof(); b->Next())
        ids << b->Fields(0)->AsInteger();
    EXPECT_EQ(ids.size(), rows);
    if (rows > 3 && sql.contains(u"ORDER BY id")) {
        EXPECT_EQ(ids.mid(0, 4), (QList<qint64>{1, 2, 3, 4}));
    }
    b.reset();

    auto f = conn.OpenCursor(sql, {}, true, SqlRowCount::AsRead);
    for (int k = 0; k < 3 && !f->Eof(); ++k)
        f->Next();
    f->FinishCount();
    EXPECT_FALSE(f->Streaming());
    EXPECT_EQ(f->RecordCount(), rows);
    int after = 0;
    for (; !f->Eof(); f->Next())
        ++after;
    EXPECT_LE(after, rows);
}
