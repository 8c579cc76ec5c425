// dBase index files (unit dbf): single-index files, B-trees of 512-byte pages whose entries hold a
// key, a table record number and a lower page. A multi-index ".mdx" file is recognised by its
// header only and offers no index. Callers include "dbf.h".
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "dbffile.h"

enum class NdxKeyType { N, C };

class TIndex;

// An index file: pages of 512 bytes, page 0 the header. Opening throws EInOutError for a missing,
// read-only or locked file and EBinaryDataSetError for a damaged header.
class TIndexFile : public TPagedFile
{
public:
    static constexpr int PageSize = 512;

    // The table gives the key field; it must outlive the index file.
    TIndexFile(const QString &fileName, TPagedFileMode mode, const TDbfFile *table);
    ~TIndexFile() override;

    bool IsMdx() const { return m_isMdx; }
    TIndex *Index() const { return m_index.get(); } // none for a multi-index file

private:
    bool m_isMdx = false;
    std::unique_ptr<TIndex> m_index;
};

// One page of the tree as loaded: the page image and the current entry.
class TIndexPage
{
public:
    struct TEntry {
        QByteArray Key; // KeyLength bytes
        quint32 RecNo = 0;
        quint32 LowerPage = 0;
    };

    int PageNo = -1;
    int Entry = -1; // the current entry, -1 when none
    std::array<char, TIndexFile::PageSize> Data{};

    int Count() const;
};

// The tree of one index. Every change of a page is written back at once, with the header's root
// page and page count. Damaged pages (outside the file, a cycle, impossible counts) raise
// EBinaryDataSetError naming the file; navigation never loops.
class TIndex
{
public:
    TIndex(TIndexFile *file, int pageNo, const TDbfFile *table);

    NdxKeyType KeyType() const { return m_keyType; }
    int KeyLength() const { return m_keyLength; }
    int MaxEntries() const { return m_maxEntries; }
    QString KeyExpression() const { return m_keyExpression; }
    int KeyField() const { return m_keyField; } // field number in the table
    quint32 RootPage() const { return m_root; }
    quint32 PageCount() const { return m_pageCount; }
    int Levels() const { return int(m_levels.size()); }

    // Movement along the leaf entries; False at the ends. Pages emptied by deletes are skipped.
    bool First();
    bool Last();
    bool Next();
    bool Prev();
    bool Valid() const; // a current leaf entry exists

    // Descends to the leaf entry of (key, recNo); 0 exact match, 1 after all entries of the leaf
    // page reached, -1 otherwise (positioned at the first entry not below it).
    int Find(const QByteArray &key, qint64 recNo);
    // Find, then moves on to the next entry when the leaf page had none at or after the key.
    bool FindNearest(const QByteArray &key);

    // Adds the key of a record (0-based record number); nothing when the entry exists.
    void Insert(const char *record, qint64 recNo0);
    void InsertKey(const QByteArray &key, qint64 recNo1);
    // Removes the current leaf entry (no merging of pages).
    void Delete();
    // Removes the entry of a record when the index has it.
    bool DeleteKey(const QByteArray &key, qint64 recNo1);

    qint64 GetRealRecNo() const;   // 0-based table record number of the current entry, -1 without
    qint64 GetRecordCount() const; // estimates
    qint64 GetRecNo() const;
    bool GotoBookMark(qint64 recNo0);
    void Resync(const char *record, qint64 recNo0);

    QByteArray KeyFromRecord(const char *record) const;
    QByteArray KeyFromText(const QString &text) const;
    int CompareKeys(const char *a, const char *b) const;

private:
    using TEntry = TIndexPage::TEntry;
    [[noreturn]] void damaged(const QString &why) const;
    void loadPage(TIndexPage &page, qint64 pageNo);
    void writePage(const TIndexPage &page);
    void writeHeader();
    quint32 allocPage();
    bool isLeaf(int level) const { return level == int(m_levels.size()) - 1; }
    int slotCount(int level) const;
    std::vector<TEntry> entries(int level) const;
    void setEntries(int level, const std::vector<TEntry> &list);
    int compare(const QByteArray &key, quint32 recNo, const TEntry &e) const;
    void loadRoot();
    void descend(int level, bool toLast);
    bool nextLeaf();
    bool prevLeaf();
    void propagateMax(int level, const TEntry &last);
    void insertAt(int level, int pos, const TEntry &entry);

    TIndexFile *m_file;
    const TDbfFile *m_table;
    qint64 m_headerPage;
    NdxKeyType m_keyType = NdxKeyType::C;
    int m_keyLength = 0;
    int m_maxEntries = 0;
    int m_entrySize = 0;
    QString m_keyExpression;
    int m_keyField = -1;
    quint32 m_root = 0;
    quint32 m_pageCount = 0;
    std::vector<std::unique_ptr<TIndexPage>> m_levels; // root first
    std::array<unsigned char, 256> m_upper{};
};
