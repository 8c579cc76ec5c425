#include "hvxml.h"
#include "keldialoganswers.h"
#include "kelservicetest.h"
#include "keltestpaths.h"
#include "kelufilescript.h"
#include "utbfields.h"

class MacroLibrary : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        actions = app + "Actions/";
        QDir().mkpath(actions);
        QFile::copy(KEL_TEST_SOURCE_DIR "/macros/library.xml", actions + "library.xml");
        QFile::setPermissions(actions + "library.xml", QFile::ReadOwner | QFile::WriteOwner);
        start();
        kelError = &error;
        error.OnError = [this](const QString &, TSetKelRaiseType) { reported.append(error.Code); };
    }
    void TearDown() override
    {
        kelError = nullptr;
        KelServiceTest::TearDown();
    }
    QString actions;
    TKelErrorObject error;
    QStringList reported;
    TKelFileScriptList scripts{nullptr};
};

TEST_F(MacroLibrary, LoadDir_readsEveryMacroWithChildrenAndBreakpoints_andReportsInvalidOnes)
{
    scripts.LoadDir(actions);
    ASSERT_EQ(scripts.Count(), 1);
    TKelFileScriptItem *file = scripts.GetFileByName("LIBRARY.XML");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Macros->Count(), 2); // the macro without caption or script is left out
    EXPECT_EQ(reported, QStringList({"macro_caption_filled", "macro_script_filled"}));

    TKelObjectScriptItem *events = file->Macros->GetMacro(1);
    EXPECT_EQ(events->GetName(), "Events");
    ASSERT_TRUE(events->HasChildren());
    EXPECT_EQ(events->GetChildren()->Count(), 2);
    EXPECT_EQ(events->Breaks(), QList<int>({3, 7}));
    EXPECT_EQ(events->GetChildren()->GetScriptByName("save")->GetFBN("caption")->GetValue(), "On save");
    EXPECT_EQ(scripts.GetScriptByID(events->GetChildren()->GetMacro(1)->ID),
              events->GetChildren()->GetMacro(1));
    EXPECT_EQ(scripts.GetScriptByID(-5), nullptr);
}

TEST_F(MacroLibrary, GetActionsByType_isCached_andEventsAreFoundByTheirExactName)
{
    scripts.LoadDir(actions);
    TKelScriptReferenceList *table = scripts.GetActionsByType(107);
    EXPECT_EQ(scripts.GetActionsByType(107), table);
    EXPECT_EQ(table->Count(), 2);
    EXPECT_EQ(table->GetMacroByName("events"), nullptr);
    ASSERT_TRUE(table->GetMacroByName("Events"));
    EXPECT_TRUE(table->GetMacroByName("Events")->GetChildren()->GetScriptByName("LOAD"));
    EXPECT_EQ(scripts.GetActionsByType(999)->Count(), 0);

    QFile::copy(actions + "library.xml", actions + "more.xml");
    scripts.LoadDir(actions); // files already listed are not removed first
    EXPECT_EQ(table->Count(), 2);
    table->Fill();
    EXPECT_EQ(table->Count(), 6);
}

TEST_F(MacroLibrary, Save_writesActionElements_withChildrenBeforeBreaks_andReadsBackTheSame)
{
    scripts.LoadDir(actions);
    scripts.GetFile(0)->Macros->GetMacro(1)->GetChildren()->GetMacro(0)->Save(); // saves the whole file
    THvXML doc;
    doc.LoadFromFile(actions + "library.xml");
    THvXmlNode *root = doc.Nodes()->GetNodeByName("Actions");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Children()->Count(), 2);
    THvXmlNode *events = root->Children()->GetNode(1);
    EXPECT_EQ(events->Name(), "Action"); // was "Macro"
    const int children = events->Children()->Count();
    EXPECT_EQ(events->Children()->GetNode(children - 2)->Name(), "Children");
    EXPECT_EQ(events->Children()->GetNode(children - 1)->Name(), "Breaks");
    EXPECT_EQ(events->Children()->GetText("state"), "1");

    TKelFileScriptList again(nullptr);
    again.LoadDir(actions);
    TKelObjectScriptItem *reread = again.GetFile(0)->Macros->GetMacro(1);
    EXPECT_EQ(reread->Breaks(), QList<int>({3, 7}));
    EXPECT_EQ(reread->GetChildren()->Count(), 2);
    EXPECT_EQ(again.GetFile(0)->Macros->GetMacro(0)->GetFBN("scriptfilename")->GetValue(), "{act}export.pas");
}

TEST_F(MacroLibrary, fileThatIsNotXml_isLoggedAndLeftAlone)
{
    writeFile(actions + "broken.xml", "<Actions><Action><name>x</Actions");
    writeFile(actions + "empty.xml", "<Other/>");
    scripts.LoadDir(actions);
    EXPECT_EQ(scripts.Count(), 2);
    EXPECT_EQ(scripts.GetFileByName("broken.xml"), nullptr);
    ASSERT_TRUE(scripts.GetFileByName("empty.xml"));
    EXPECT_EQ(scripts.GetFileByName("empty.xml")->Macros->Count(), 0);
    EXPECT_TRUE(logText().contains("broken.xml not loaded")) << logText().toStdString();
    EXPECT_EQ(readFile(actions + "broken.xml"), "<Actions><Action><name>x</Actions");
}

namespace
{

// A macro added as the macro maker adds one, then saved.
TKelObjectScriptItem *addMacro(TKelFileScriptItem *aFile, const QString &aName)
{
    auto *macro = static_cast<TKelObjectScriptItem *>(
        aFile->Macros->AdoptItem(std::make_unique<TKelObjectScriptItem>(aFile->Macros.get())));
    macro->BeginEdit();
    macro->GetFBN("name")->SetValue(aName);
    macro->GetFBN("caption")->SetValue(aName);
    macro->GetFBN("typeobject")->SetValue("107");
    macro->GetFBN("scriptfilename")->SetValue("{act}" + aName + ".pas");
    EXPECT_TRUE(macro->ApplyEdit());
    macro->Save();
    return macro;
}

void rename(TKelObjectScriptItem *aMacro, const QString &aName)
{
    aMacro->BeginEdit();
    aMacro->GetFBN("name")->SetValue(aName);
    ASSERT_TRUE(aMacro->ApplyEdit());
    aMacro->Save();
}

// The top-level macros of the file on disk, "name=caption", in file order.
QStringList macrosInFile(const QString &aFile)
{
    THvXML doc;
    doc.LoadFromFile(aFile);
    QStringList out;
    THvXmlNode *root = doc.Nodes()->GetNodeByName("Actions");
    for (int i = 0; root && root->Children() && i < root->Children()->Count(); ++i) {
        THvXmlNodeList *fields = root->Children()->GetNode(i)->Children();
        out << fields->GetText("name") + '=' + fields->GetText("caption");
    }
    return out;
}

} // namespace

// Two copies of the program on one actions directory, each with the library as it read it: each
// save writes only that copy's change into what the file holds now.
TEST_F(MacroLibrary, twoCopies_eachSaveKeepsTheOtherCopysMacros)
{
    writeFile(actions + "default-actions.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Actions></Actions>\n");
    const QString file = actions + "default-actions.xml";
    TKelFileScriptList copyA(nullptr), copyB(nullptr);
    copyA.LoadDir(actions);
    copyB.LoadDir(actions);
    TKelFileScriptItem *a = copyA.GetFileByName("default-actions.xml");
    TKelFileScriptItem *b = copyB.GetFileByName("default-actions.xml");
    ASSERT_TRUE(a && b);

    addMacro(b, "macro_B");
    addMacro(a, "macro_A");
    EXPECT_EQ(macrosInFile(file), QStringList({"macro_B=macro_B", "macro_A=macro_A"}));
    addMacro(b, "macro_B2");
    EXPECT_EQ(macrosInFile(file), QStringList({"macro_B=macro_B", "macro_A=macro_A", "macro_B2=macro_B2"}));

    // A rename in one copy and a change of another macro in the other: both stay.
    rename(a->Macros->GetScriptByName("macro_A"), "macro_A_renamed");
    TKelObjectScriptItem *b2 = b->Macros->GetScriptByName("macro_B2");
    b2->BeginEdit();
    b2->GetFBN("caption")->SetValue("Second of B");
    ASSERT_TRUE(b2->ApplyEdit());
    b2->Save();
    EXPECT_EQ(macrosInFile(file),
              QStringList({"macro_B=macro_B", "macro_A_renamed=macro_A", "macro_B2=Second of B"}));

    // A deleted macro stays deleted when the other copy, which still lists it, saves.
    b->Macros->DelItem(b->Macros->IndexOf(b->Macros->GetScriptByName("macro_B")));
    b->Save();
    addMacro(a, "macro_A2");
    EXPECT_EQ(macrosInFile(file),
              QStringList({"macro_A_renamed=macro_A", "macro_B2=Second of B", "macro_A2=macro_A2"}));

    // After a restart every copy lists them all.
    TKelFileScriptList restarted(nullptr);
    restarted.LoadDir(actions);
    EXPECT_EQ(restarted.GetFileByName("default-actions.xml")->Macros->Count(), 3);
}

// A script file another program changed after the macro's source was read: the save asks first.
// Yes writes the edit over it, No reads the file again (the edit is dropped), Cancel writes
// nothing and keeps the edit. A file nobody else touched is saved without a question.
TEST_F(MacroLibrary, aScriptFileChangedByAnotherProgram_isWrittenOverOnlyWhenTheUserSaysSo)
{
    using TSourceSave = TKelScriptMaker::TSourceSave;
    const auto put = [](const QString &aPath, const QByteArray &aBytes) {
        QFile f(aPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(aBytes);
    };
    const auto get = [](const QString &aPath) {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).remove(u'\r') : QString();
    };
    struct Case {
        const char *what;
        bool changedOutside;
        TModalResult answer;
        TSourceSave done;
        QString fileAfter;
    };
    const Case cases[] = {
        {"unchanged", false, mrNone, TSourceSave::Written, "begin mine; end.\n"},
        {"overwrite", true, mrYes, TSourceSave::Written, "begin mine; end.\n"},
        {"reload", true, mrNo, TSourceSave::Reloaded, "begin theirs; end.\n"},
        {"cancel", true, mrCancel, TSourceSave::Kept, "begin theirs; end.\n"},
    };
    const QString script = actions + "export.pas";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDialogAnswers answers;
        put(script, "begin end.\n");
        TKelFileScriptList library(nullptr);
        library.LoadDir(actions);
        TKelObjectScriptItem *macro = library.GetFile(0)->Macros->GetMacro(0);
        ASSERT_TRUE(macro->GetSource());
        macro->GetSource()->SetText(QStringLiteral("begin mine; end."));
        macro->SourceChanged = true;
        if (c.changedOutside)
            put(script, "begin theirs; end.\n");
        if (c.answer != mrNone)
            answers.confirms.push_back(c.answer);

        EXPECT_EQ(macro->SaveMacro(), c.done);
        EXPECT_EQ(answers.questions.size(), c.changedOutside ? 1 : 0);
        if (c.changedOutside) {
            EXPECT_TRUE(answers.questions.value(0).contains(script))
                << answers.questions.value(0).toStdString();
        }
        EXPECT_EQ(get(script), c.fileAfter);
        EXPECT_EQ(macro->SourceChanged, c.done == TSourceSave::Kept);
        EXPECT_EQ(macro->GetSource()->Text().remove(u'\r').trimmed(),
                  c.done == TSourceSave::Reloaded ? "begin theirs; end." : "begin mine; end.");

        // saved once more: the file as now (written or read) is the one known, no question
        answers.questions.clear();
        macro->SourceChanged = true;
        if (c.done == TSourceSave::Kept)
            answers.confirms.push_back(mrYes);
        EXPECT_EQ(macro->SaveMacro(), TSourceSave::Written);
        EXPECT_EQ(answers.questions.size(), c.done == TSourceSave::Kept ? 1 : 0);
    }
}
