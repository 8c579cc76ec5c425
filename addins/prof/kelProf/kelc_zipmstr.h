// Script import of the zip archive component "TZIPMASTER" (libzip): scripts create it, name an
// archive and the files or entry masks to act on, add, list, extract and delete entries.
// Extraction never writes outside its base directory.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "keluprocesor.h"
#include "rtlstream.h"

class SaveFileStream;

namespace kelscript
{
class TObject;
}
struct zip;

// One entry of the archive as "ZIPCONTENTS" lists it.
class TZipDirEntry
{
public:
    virtual ~TZipDirEntry();
    QString FileName;
    qint64 UncompressedSize = 0;
};

enum TZipProgressType { zpNewFile, zpProgressUpdate, zpEndOfBatch };
enum TZipAddOption {
    zaDirNames,
    zaRecurseDirs,
    zaMove,
    zaFreshen,
    zaUpdate,
    zaZipTime,
    zaForceDos,
    zaHiddenFiles
};
enum TZipExtrOption { zeDirNames, zeOverwrite, zeFreshen, zeUpdate };

class TZipMaster : public QObject
{
public:
    explicit TZipMaster(QObject *aOwner = nullptr);
    ~TZipMaster() override;

    int Handle = 0;
    bool Cancel = false;
    bool Verbose = false;
    bool Trace = false;
    int AddCompLevel = 9; // 0 stores
    QList<int> AddOptions;
    QList<int> ExtrOptions;
    QString ExtrBaseDir; // empty: CurrentDir
    QString CurrentDir;  // empty: the process's directory
    std::function<void(QObject *)> OnDirUpdate;
    std::function<void(QObject *, int, QString, int)> OnProgress;
    std::function<void(QObject *, int, QString)> OnMessage;

    int ErrCode() const { return m_errCode; }
    QString Message() const { return m_message; }
    kelscript::TObject *ZipContents() const { return m_contents.get(); }
    int Count() const { return int(m_entries.size()); }
    int SuccessCnt() const { return m_successCnt; }
    bool ZipBusy() const { return m_zipBusy; }
    bool UnzBusy() const { return m_unzBusy; }
    TStringList &FSpecArgs() { return m_masks; }
    void SetFSpecArgs(const TStringList *aMasks);
    QString ZipFileName() const { return m_zipFileName; }
    void SetZipFileName(const QString &aName); // lists the archive when it exists
    // libzip's version as a number (173 for 1.7.3).
    static int Version();

    void Add();
    void Delete();
    void Extract();
    void List();
    // 0 when the copy was made (an existing target is replaced whole), -1 otherwise (a failed
    // write leaves the target as it was, with the reason in Message).
    int CopyFile(const QString &aSource, const QString &aDest);

    // Error codes.
    enum {
        zeNoArchive = 1,
        zeNothingSelected,
        zeArchive,
        zeRefused,
        zeExists,
        zeBadData,
        zeEncrypted,
        zeWrite,
        zeRead
    };

private:
    void report(int aCode, const QString &aText);
    void clearContents();
    void progress(int aType, const QString &aName, qint64 aSize);
    QString dirOf(const QString &aDir) const; // a directory made absolute against CurrentDir
    bool checkName();
    // Writes the changed archive; false, reported, when it cannot be written.
    // The archive to change, opened on its copy in aOut; nullptr (reported) when it cannot be.
    struct zip *openArchive(SaveFileStream &aOut, const QString &aPath);
    // Writes the archive and puts it in place; false (reported) when it cannot be written.
    bool closeArchive(struct zip *aZip, SaveFileStream &aOut, const QString &aPath);
    // After the archive changed: the end of the batch, the new contents, ONDIRUPDATE.
    void archiveChanged();

    int m_errCode = 0;
    QString m_message;
    int m_successCnt = 0;
    bool m_zipBusy = false;
    bool m_unzBusy = false;
    QString m_zipFileName;
    TStringList m_masks;
    std::unique_ptr<kelscript::TObject> m_contents;
    std::vector<std::unique_ptr<TZipDirEntry>> m_entries;
};

class TIFPS3CE_ZipMstr : public TIFPS3Plugin
{
public:
    TIFPS3CE_ZipMstr();
};

// The declarations and bindings of the plug-in.
void SIRegister_ZipMstr(kelscript::ScriptLibrary &aLibrary);
