// The script dialogs of kelFrmLite: ShowMessage and InputQuery reach the program's message and
// input boxes through their hooks, and exist only once kelFrmLite is loaded.
#include "dialectpagetest.h"

#include "kelc_stdfrm.h"
#include "keluprocesor.h"

namespace
{

using ScriptDialogs = TablePageTest;

// Compiles and runs a script and returns the lines it wrote, with FAILED added when it did not
// compile or run, so one comparison covers both output and success. aFailure, if given, receives
// the first error message.
QStringList run(const QString &aBody, QString *aFailure = nullptr)
{
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->GetSource()->SetText(aBody);
    QStringList lines;
    macro->GetProcesor()->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
    macro->OnErrorLine = [aFailure](TKelScriptMaker *, int, int, const QString &aMessage) {
        // Later messages are dropped, since they may only follow from the first error.
        if (aFailure && aFailure->isEmpty())
            *aFailure = aMessage;
    };
    if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
        lines << QStringLiteral("FAILED");
    return lines;
}

TEST_F(ScriptDialogs, inputQuery_answersAndSetsTheValue_asTheBoxWasAnswered)
{
    int plugins = 0;
    for (const auto &plugin : Properties->IFPS3Plugins)
        plugins += dynamic_cast<TIFPS3CE_KelCStdForms *>(plugin.get()) != nullptr;
    // Loading the library must register the dialogs' script plug-in exactly once.
    EXPECT_EQ(plugins, 1);

    const QString body =
        "var s: String; begin s := 'x'; "
        "if InputQuery('New', 'Name', s) then Writeln('ok ' + s) else Writeln('no ' + s); end.";
    // Two answers serve three runs: the third finds the queue empty, which counts as Cancel. The
    // first answer equals the start value 'x' and still gives True, so the result tells how the
    // box was closed, not whether the text changed.
    dialogs->inputs.push_back("x"); // confirmed without a change
    dialogs->inputs.push_back("typed");
    EXPECT_EQ(run(body), QStringList{"ok x"});
    EXPECT_EQ(run(body), QStringList{"ok typed"});
    EXPECT_EQ(run(body), QStringList{"no x"}); // cancelled
    EXPECT_EQ(dialogs->prompts, QStringList({"New/Name", "New/Name", "New/Name"}));

    // The message goes to the message box, not to the script's output, so only 'after' is
    // returned.
    EXPECT_EQ(run("begin ShowMessage('hello'); Writeln('after'); end."), QStringList{"after"});
    EXPECT_EQ(dialogs->messages, QStringList{"hello"});
}

TEST_F(LiteTest, showMessage_withoutKelFrmLite_doesNotCompile)
{
    // Starts without loading kelFrmLite, so the compiler does not know the name.
    start();
    QString failure;
    EXPECT_EQ(run("begin ShowMessage('hello'); end.", &failure), QStringList{"FAILED"});
    EXPECT_TRUE(failure.contains("ShowMessage", Qt::CaseInsensitive)) << failure.toStdString();
}

} // namespace
