// Helpers of the Paradox tests: a column of a table made through pxlib, the primary index
// pxlib writes beside a keyed table, what a statement fails with or selects, and what it logs.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "rtl.h"
#include "udbselect.h"

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
}

namespace pdxtest
{

struct Column {
    const char *name;
    int type;
    int size;
    int decimals = 0; // of a BCD field
};

// Writes the primary index file of the table being made (its key fields, ".px" beside it) and
// closes the table.
inline void writeIndexAndClose(pxdoc_t *doc, const QString &path, const QList<Column> &keyFields)
{
    pxdoc_t *index = PX_new();
    auto *keys =
        static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * keyFields.size())); // pxlib frees it
    for (int i = 0; i < keyFields.size(); ++i)
        keys[i] = pxfield_t{strdup(keyFields[i].name), char(keyFields[i].type), keyFields[i].size, 0};
    QString indexPath = path;
    indexPath.chop(3);
    indexPath += QStringLiteral(".px");
    ASSERT_GE(PX_create_file(index, keys, int(keyFields.size()), QFile::encodeName(indexPath).constData(),
                             pxfFileTypPrimIndex),
              0);
    ASSERT_GE(PX_write_primary_index(doc, index), 0);
    PX_close(index);
    PX_delete(index);
    PX_close(doc);
    PX_delete(doc);
}

// The message an action fails with; "<no failure>" when it does not.
inline QString abortText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

// The warnings a call logs.
inline QStringList warningsOf(const std::function<void()> &call)
{
    static QStringList *seen = nullptr;
    QStringList warnings;
    seen = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg && seen)
                *seen << text;
        });
    call();
    qInstallMessageHandler(previous);
    seen = nullptr;
    return warnings;
}

// The rows of a select through the model, the values of a row joined by "|".
inline QStringList query(TMavDBModel *model, const QString &sql)
{
    TMavSelector s(model);
    s.SQL->Add(sql);
    s.Execute();
    QStringList out;
    for (int r = 0; r < s.Rows->Count(); ++r) {
        QStringList cells;
        for (TMavField *f : *s.Rows->GetRow(r))
            cells << f->GetValue();
        out << cells.join(u'|');
    }
    return out;
}

} // namespace pdxtest
