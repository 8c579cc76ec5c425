// Helpers of the Paradox tests: a column of a table made through pxlib, and the primary index
// pxlib writes beside a keyed table.
#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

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

} // namespace pdxtest
