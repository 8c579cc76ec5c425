// Shared fixture of the script binding tests: the settings object on a temporary application
// directory, a small object tree, and a runner that runs a script text with an object as Self.
#pragma once

#include "kelservicetest.h"
#include "keludllreg.h"
#include "keluprocesor.h"
#include "utbfields.h"

struct ScriptOutcome {
    bool ok = false;
    QStringList out;
    QString error;        // run-time error text
    int row = 0, col = 0; // of the run-time error
    QString compileError; // "row:col text" of the first compile error
};

// Runs the text once with aSelf as Self; aPrepare may set up the processor first.
inline ScriptOutcome runScript(TKelObject *aSelf, const QString &aText,
                               const std::function<void(TKelProcesor *)> &aPrepare = {})
{
    ScriptOutcome r;
    TKelSourceScriptMaker macro(nullptr);
    TKelProcesor *p = macro.GetProcesor();
    p->Data = aSelf;
    p->OnOutPutLine = [&r](const QString &line) { r.out.append(line); };
    macro.OnErrorLine = [](TKelScriptMaker *, int, int, const QString &) {};
    if (aPrepare)
        aPrepare(p);
    macro.Source->SetText(aText);
    r.ok = macro.Execute() && p->Compiled; // a compile error answers True: nothing ran
    r.error = p->ExErrorToString;
    r.row = p->ExErrorRow;
    r.col = p->ExErrorCol;
    for (const TKelCompMessage &m : p->Messages) {
        if (m.Kind == kelscript::MessageKind::Error) {
            r.compileError = QStringLiteral("%1:%2 %3").arg(m.Row).arg(m.Col).arg(m.Text);
            break;
        }
    }
    return r;
}

inline std::ostream &operator<<(std::ostream &os, const ScriptOutcome &r)
{
    return os << "ok=" << r.ok << " out=" << r.out.join(u'|').toStdString()
              << " error=" << r.error.toStdString() << " at " << r.row << ":" << r.col
              << " compile=" << r.compileError.toStdString();
}

// A list "root" published as a project, with three items carrying "name" and "size".
class ScriptTree : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        start();
        root = std::make_unique<TKelListObject>(nullptr);
        for (const auto &[name, size] : {std::pair{"alpha", 1}, {"beta", 2}, {"gamma", 3}})
            addItem(QString::fromLatin1(name), size);
        LibraryList->Projects.AddProject(root.get(), QStringLiteral("root"));
    }
    void TearDown() override
    {
        LibraryList->Projects.Clear();
        root.reset();
        KelServiceTest::TearDown();
    }
    TKelItemObject *addItem(const QString &aName, int aSize)
    {
        TKelItemObject *item = root->AdoptItem(std::make_unique<TKelItemObject>(root.get()));
        item->Fields->AddField(QStringLiteral("name"), kft_string, aName);
        item->Fields->AddField(QStringLiteral("size"), kft_integer, QString::number(aSize));
        root->AddItem(item);
        return item;
    }
    TKelItemObject *item(int i) const { return root->GetItem(i); }

    std::unique_ptr<TKelListObject> root;
};
