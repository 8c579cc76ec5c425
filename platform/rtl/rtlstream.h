// Streams and line lists as the system's code uses them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "rtlcodec.h"

enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream
{
public:
    virtual ~TStream() = default;
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;
    virtual qint64 Size() const = 0;
    qint64 Position() { return Seek(0, soFromCurrent); }
    void SetPosition(qint64 pos) { Seek(pos, soFromBeginning); }
    // Whole-count variants: EInOutError ("Stream read error"/"Stream write error") when short.
    void ReadBuffer(void *buffer, qint64 count);
    void WriteBuffer(const void *buffer, qint64 count);
    qint64 CopyFrom(TStream &source, qint64 count); // count 0 = the whole source from its start
};

class TMemoryStream : public TStream
{
public:
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() const override { return m_data.size(); }
    void SetSize(qint64 size);
    void Clear();
    void LoadFromFile(const QString &fileName); // EInOutError
    void SaveToFile(const QString &fileName) const;
    QByteArray &Data() { return m_data; }
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

// File stream on QFile; modes as Delphi's fmCreate / fmOpenRead / fmOpenReadWrite.
class TFileStream : public TStream
{
public:
    enum Mode { fmCreate, fmOpenRead, fmOpenReadWrite };
    TFileStream(const QString &fileName, Mode mode); // EInOutError naming the file
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The platform's line list: lines with an optional object per line, Delphi semantics.
// Text joins lines with CR LF (each line followed by CR LF); setting Text splits at CR, LF or
// CR LF. Names/Values work on "name=value" lines, names compared without case.
// Sorted lists keep order on Add and IndexOf uses binary search; Duplicates decides what Add
// does with an equal line (accepted, ignored, or EListError).
class TStringList
{
public:
    enum TDuplicates { dupIgnore, dupAccept, dupError };

    int Count() const { return m_lines.size(); }
    const QString &operator[](int i) const; // EListError when out of bounds
    QString Strings(int i) const { return (*this)[i]; }
    void SetStrings(int i, const QString &s);
    void *Objects(int i) const;
    void SetObjects(int i, void *obj);
    int Add(const QString &s);
    int AddObject(const QString &s, void *obj);
    void Insert(int i, const QString &s);
    void Delete(int i);
    void Clear();
    void Move(int from, int to);
    void Exchange(int a, int b);
    int IndexOf(const QString &s) const; // case-insensitive unless CaseSensitive
    int IndexOfName(const QString &name) const;
    int IndexOfObject(void *obj) const;
    QString Names(int i) const;
    QString Values(const QString &name) const;
    void SetValues(const QString &name, const QString &value); // empty value removes the line
    QString ValueFromIndex(int i) const;
    QString Text() const;
    void SetText(const QString &text);
    QString CommaText() const;
    void SetCommaText(const QString &text);
    QString DelimitedText(QChar delimiter = u',', QChar quote = u'"') const;
    void SetDelimitedText(const QString &text, QChar delimiter = u',', QChar quote = u'"');
    void Assign(const TStringList &other);
    void AddStrings(const TStringList &other);
    void Sort();
    void CustomSort(const std::function<int(const TStringList &, int, int)> &compare);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool cs);
    // Files are decoded per the system's rule (UTF-8 when valid, else Windows-1250) and written
    // back in the encoding they were read in; new lists write UTF-8. EInOutError on failure.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    TTextEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TTextEncoding e) { m_encoding = e; }
    QStringList toQStringList() const { return m_lines; }
    void fromQStringList(const QStringList &lines);

private:
    int compare(const QString &a, const QString &b) const;
    bool find(const QString &s, int &index) const;
    QStringList m_lines;
    QList<void *> m_objects;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = dupIgnore;
    TTextEncoding m_encoding = TTextEncoding::Utf8;
};
using TStrings = TStringList;
