// The files of macros, scripts and languages on a full disk: a save that cannot finish fails naming
// the file and the reason, the file keeps what it held, and what was to be saved stays marked
// unsaved, whether the new contents are small or large.
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

#include "fulldisk.h"
#include "kelflangform.h"
#include "kelservicetest.h"
#include "keltestpaths.h"
#include "kelufilescript.h"

namespace
{

class FullDiskFiles : public KelServiceTest
{
};

// One writer: its file (below the application directory), and the change of about aBytes that
// the save must refuse; the change answers whether it still counts as unsaved afterwards.
struct Writer {
    const char *name;
    QString file;
    std::function<void()> prepare;
    std::function<void(int aBytes)> change;
    std::function<void()> save;
    std::function<bool()> unsaved;
};

} // namespace

TEST_F(FullDiskFiles, macroScriptAndLanguageFiles_failNamingTheFile_andKeepTheirContents)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    app = disk.path();
    SetAppDir(app);
    const QString actions = app + QStringLiteral("Actions/");
    QDir().mkpath(actions);
    QFile::copy(QStringLiteral(KEL_TEST_SOURCE_DIR "/macros/library.xml"), actions + "library.xml");
    QFile::setPermissions(actions + "library.xml", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(actions + "export.pas", "begin\r\n  ShowMessage('export');\r\nend.\r\n");
    writeFile(app + "English.lng", "[keluglobal]\r\nkeluglobal.yes=Yes\r\n");
    start();
    TKelErrorObject error;
    kelError = &error;

    TKelFileScriptList scripts(nullptr);
    scripts.LoadDir(actions);
    ASSERT_EQ(scripts.Count(), 1);
    TKelObjectScriptItem *macro = scripts.GetFile(0)->Macros->GetMacro(0);
    ASSERT_EQ(macro->GetName(), "Export");
    TKelLanguage language;
    language.FileName = app + "English.lng";
    language.Load();

    const Writer writers[] = {
        {"macro library", actions + "library.xml", nullptr,
         [&](int aBytes) {
             macro->BeginEdit();
             macro->GetFBN(QStringLiteral("caption"))->SetValue(QString(aBytes, u'c'));
             macro->ApplyEdit();
         },
         [&] { macro->Save(); }, [&] { return macro->Changed; }},
        {"script file", actions + "export.pas", [&] { ASSERT_TRUE(macro->GetSource()); },
         [&](int aBytes) {
             macro->GetSource()->SetText(
                 QStringLiteral("begin\r\n  // %1\r\nend.").arg(QString(aBytes, u's')));
             macro->SourceChanged = true;
         },
         [&] { macro->SaveMacro(); }, [&] { return macro->SourceChanged; }},
        {"language file", app + "English.lng", nullptr,
         [&](int aBytes) { language.AddLang(QStringLiteral("keluglobal.long"), QString(aBytes, u'l')); },
         [&] { language.Save(); }, [&] { return language.Modified; }},
    };
    for (const Writer &w : writers)
        if (w.prepare)
            w.prepare();
    disk.fill();
    for (const Writer &w : writers) {
        const QByteArray before = readFile(w.file);
        ASSERT_FALSE(before.isEmpty()) << w.name;
        for (const int bytes : {6000, 40000}) { // under and over the 16 kB of a buffered write
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(bytes) + " bytes");
            w.change(bytes);
            try {
                w.save();
                ADD_FAILURE() << "no error on a full disk";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), "Cannot write file \"" + w.file + "\": No space left on device");
            }
            EXPECT_EQ(readFile(w.file), before);
            EXPECT_TRUE(w.unsaved());
        }
    }
    kelError = nullptr;
    // The language file's last try, as the program ends, is logged, not thrown.
    EXPECT_FALSE(language.SaveReporting());
}
