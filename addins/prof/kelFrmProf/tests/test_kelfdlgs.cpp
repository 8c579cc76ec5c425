// Object dialogs: the tabs of every page of the object's type in registration order, OK and
// Cancel of an item page ending the dialog with 1 and 2, the dialog freed on return, and the
// script function "ShowDlgs" added once by the plug-in's registration.
#include <QPointer>
#include <QTabWidget>

#include "kelc_prof.h"
#include "kelc_stdobj.h"
#include "kelcreatefrmprof.h"
#include "kelfdlgs.h"
#include "kelfviewitem.h"
#include "kelscript.h"
#include "keluglobal.h"
#include "proftest.h"

namespace
{

// Runs the real ShowDlgs with no user present. SetUp installs a modal hook that counts each
// dialog, keeps a guarded pointer to it, copies its tab texts and then lets the test's "answer"
// press a button, or hides the form when none is set. Since the hook runs while ShowDlgs is still
// in progress, a test sets "answer" first and checks the recorded state after the call returns.
class KelDlgsTest : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        startProf();
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        KelShowModalHook = [this](QWidget *aForm) {
            ++modals;
            dialog = aForm;
            auto *form = qobject_cast<TFrmKelDlgs *>(aForm);
            ASSERT_NE(form, nullptr);
            // The texts are copied here because the tests read them after the dialog is gone.
            for (int i = 0; i < form->PC->count(); ++i)
                tabs << form->PC->tabText(i);
            if (answer)
                answer(form);
            else
                form->hide(); // closed by the user
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must not outlive it.
        KelShowModalHook = nullptr;
        ProfTest::TearDown();
    }
    // Null when the tab holds no item viewer; aIndex must be an existing tab.
    static TKelFItemViewer *page(TFrmKelDlgs *aForm, int aIndex)
    {
        return aForm->PC->widget(aIndex)->findChild<TKelFItemViewer *>();
    }
    int plugins() const
    {
        int n = 0;
        // The cast gives null for plug-ins of other classes, so each match adds 1 and the rest 0.
        for (const auto &plugin : Properties->IFPS3Plugins)
            n += dynamic_cast<TIFPS3CE_KelCProf *>(plugin.get()) != nullptr;
        return n;
    }

    int modals = 0;
    QStringList tabs;
    // Turns null by itself when the widget is destroyed, which is how the tests see that the
    // dialog was freed.
    QPointer<QWidget> dialog;
    std::function<void(TFrmKelDlgs *)> answer;
};

TEST_F(KelDlgsTest, AnObjectWithoutPagesShowsAnEmptyDialogAndAnswersZero)
{
    TKelListObject rows(nullptr);
    rows.TypeObject = 9000;
    TKelItemObject *row = rows.AdoptItem(std::make_unique<TKelItemObject>(&rows));
    row->TypeObject = 9001;
    EXPECT_EQ(ShowDlgs(row), 0);
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(tabs, QStringList{"Macros"}); // only the macro maker, offered for every object
    EXPECT_TRUE(dialog.isNull());           // freed on return
}

TEST_F(KelDlgsTest, OkAppliesTheEditAnswersOneCancelRevertsAndAnswersTwo)
{
    TKelItemObject *report = addReport(QStringLiteral("Sales"), {{"Row", {"[x]"}}});
    struct Case {
        int button; // 1 OK, 2 Cancel
        QString name;
        int result;
    };
    // The order matters: OK turns "Sales" into "Sales 2", and the Cancel case then writes "Other"
    // and expects "Sales 2" back, the name the first case left.
    for (const Case c : {Case{1, QStringLiteral("Sales 2"), 1}, Case{2, QStringLiteral("Sales 2"), 2}}) {
        // The hook only appends, so without this the second pass would compare eight tabs with
        // four.
        tabs.clear();
        report->BeginEdit(); // the script begins the edit
        report->GetFBN(QStringLiteral("name"))->SetString(c.button == 1 ? c.name : QStringLiteral("Other"));
        QPointer<QWidget> viewer;
        answer = [&](TFrmKelDlgs *aForm) {
            TKelFItemViewer *first = page(aForm, 0);
            ASSERT_NE(first, nullptr);
            viewer = first;
            (c.button == 1 ? first->actOk : first->ActCancel)->trigger();
            EXPECT_TRUE(aForm->isHidden());
        };
        EXPECT_EQ(ShowDlgs(report), c.result);
        EXPECT_EQ(tabs, (QStringList{"Report", "Source", "Source", "Macros"})); // report, template, designer
        EXPECT_EQ(field(report, "name"), c.name);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(viewer.isNull());
    }
}

TEST_F(KelDlgsTest, TheScriptFunctionIsAddedOnceAndRefusesNil)
{
    EXPECT_EQ(plugins(), 1);
    // SetUp has registered the package already; repeating it by both routes must leave the count
    // at 1.
    KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    RegisterKelFrmProf(0);
    EXPECT_EQ(plugins(), 1);

    TKelItemObject *report = addReport(QStringLiteral("Sales"), {{"Row", {"[x]"}}});
    static const TIFPS3CE_Kelustdobj stdobj;
    static const TIFPS3CE_KelCProf prof;
    // Returns what the script said, with "ERROR" added when execution fails, or only "compile
    // error" when it never ran.
    const auto run = [&](const QString &aScript) {
        kelscript::ScriptEngine engine;
        engine.addLibrary(stdobj.Library);
        engine.addLibrary(prof.Library);
        QStringList said;
        engine.addFunction(QStringLiteral("procedure Say(S: String)"),
                           [&said](kelscript::NativeCall &c) { said << c.toString(0); });
        engine.addFunction(
            QStringLiteral("function TheReport: TKelObject"),
            [report](kelscript::NativeCall &c) { c.setResult(static_cast<TKelObject *>(report)); });
        engine.SetScript(aScript);
        if (!engine.Compile())
            return QStringList{QStringLiteral("compile error")};
        if (!engine.Execute())
            said << QStringLiteral("ERROR");
        return said;
    };
    // The call fails before Say is reached, so "ERROR" is the sole entry.
    EXPECT_EQ(run(QStringLiteral("begin Say(IntToStr(ShowDlgs(nil))); end.")), QStringList{"ERROR"});
    EXPECT_EQ(modals, 0); // no dialog
    answer = [](TFrmKelDlgs *aForm) { page(aForm, 0)->ActCancel->trigger(); };
    report->BeginEdit();
    EXPECT_EQ(run(QStringLiteral("begin Say(IntToStr(ShowDlgs(TheReport))); end.")), QStringList{"2"});
    EXPECT_EQ(modals, 1);
}

} // namespace
