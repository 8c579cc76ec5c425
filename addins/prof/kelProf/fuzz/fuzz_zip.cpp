// Fuzz target of zip archives as the zip plug-in reads them: the archive listed, every entry
// extracted with its folders, entries deleted and a file added; nothing may be written outside
// the folder extracted into.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdint>

#include "fuzzsupport.h"
#include "kelc_zipmstr.h"
#include "kelfview.h"

// The program's message box: the archive class reports through OnMessage here.
void KelShowMessage(const QString &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An entry inflates up to about a thousand times its size; the files written stay small.
    if (size > 16 * 1024)
        return 0;
    const FuzzTempDir dir("zip");
    if (!dir.isValid())
        return 0;
    if (dir.write(QStringLiteral("a.zip"), data, size).isEmpty() ||
        dir.write(QStringLiteral("added.txt"), "added").isEmpty())
        return 0;

    TZipMaster zip;
    zip.OnMessage = [](QObject *, int, QString) {};
    zip.CurrentDir = dir.path();
    zip.SetZipFileName(QStringLiteral("a.zip"));

    zip.ExtrBaseDir = QStringLiteral("out");
    zip.ExtrOptions = {zeDirNames, zeOverwrite};
    zip.Extract();
    // Everything but the archive and the added file lies in the folder extracted into.
    const QString out = dir.filePath(QStringLiteral("out")) + u'/';
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        fuzzCheck(path.startsWith(out) || path == out.chopped(1) || it.fileName() == QLatin1String("a.zip") ||
                  it.fileName() == QLatin1String("added.txt"));
    }

    TStringList masks;
    masks.Add(QStringLiteral("*.txt"));
    zip.SetFSpecArgs(&masks);
    zip.Delete();
    masks.Clear();
    masks.Add(QStringLiteral("added.txt"));
    zip.SetFSpecArgs(&masks);
    zip.Add();
    zip.List();
    return 0;
}
