// Shared fixture of the XML add-in tests: a temporary application directory, the settings
// object, an error object that records what is reported, and kelXML (with kelFrmXML when asked)
// loaded and initialised as the host does it; helpers that write files and read them back with
// Qt's own XML reader.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "hvxml.h"
#include "kelaxml.h"
#include "kelcreatexml.h"
#include "keldialoganswers.h"
#include "keldxml.h"
#include "keltest.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "kelxmlread.h"
#include "rtl.h"

class XmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(m_dir.isValid());
        app = m_dir.path() + QStringLiteral("/app/");
        QDir().mkpath(app);
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        SetAppDir(app);
        KelParametersHook = [] { return QStringList(); };
        GetProperties();
        kelError = &error;
        error.OnError = [this](const QString &aText, TSetKelRaiseType) {
            codes << error.Code;
            texts << aText + QStringLiteral(" ") + error.Message;
        };
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
        LibraryList->Directory = kelBinDir() + QLatin1Char('/');
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelXML.so")));
        if (withViewers())
            ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmXML.so")));
        LibraryList->InitPackages();
        root = KelXMLLibrary()->Root();
        clipboard.clear();
        KelXMLClipboardHook = [this](const QString &aText) { clipboard << aText; };
    }
    void TearDown() override
    {
        stock.reset();
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // the registry exists while keladdin is loaded
        error.OnError = nullptr;
        kelError = nullptr;
        DoneProperties();
        SetAppDir(QString());
    }
    virtual bool withViewers() const { return false; }

    QString path(const QString &aName) const { return m_dir.path() + u'/' + aName; }
    QString write(const QString &aName, const QByteArray &aBytes) const
    {
        QFile f(path(aName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(aBytes);
        return path(aName);
    }
    static QByteArray read(const QString &aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList parsed(const QString &aPath) { return KelXmlOutline(aPath); }

    // Adds a file through the file list's "add" command, as the user does.
    TKelItemObject *addFile(const QString &aPath)
    {
        answers.files.push_back(aPath);
        const int before = root->Count();
        runOn(root, [](TKelActionStock *s) {
            dynamic_cast<TKelAXMLList *>(s->GetAction(listIndex(s)))->actAdd(nullptr);
        });
        return root->Count() > before ? root->GetItem(root->Count() - 1) : nullptr;
    }
    static int listIndex(TKelActionStock *aStock)
    {
        for (int i = 0; i < aStock->Count(); ++i)
            if (dynamic_cast<TKelAXMLList *>(aStock->GetAction(i)) ||
                dynamic_cast<TKelAXMLNodeList *>(aStock->GetAction(i)))
                return i;
        return -1;
    }
    // Builds the action stock of aShown with aChosen as the chosen items and runs aRun.
    void runOn(TKelObject *aShown, const std::function<void(TKelActionStock *)> &aRun,
               const QList<TKelItemObject *> &aChosen = {})
    {
        stock = std::make_unique<TKelActionStock>();
        stock->Data = aShown;
        stock->CreateActions();
        stock->ClearItems();
        if (aChosen.isEmpty())
            stock->FillItems(aShown);
        for (TKelItemObject *item : aChosen)
            stock->AddObject(item);
        aRun(stock.get());
    }
    static TKelDXML *fileOf(TKelItemObject *aItem)
    {
        return dynamic_cast<TKelDXML *>(aItem->GetCBN(QStringLiteral("XML")));
    }
    static TKelDXMLNode *nodeOf(TKelItemObject *aItem)
    {
        return dynamic_cast<TKelDXMLNode *>(aItem->GetCBN(QStringLiteral("XMLNode")));
    }
    static QString field(TKelItemObject *aItem, const char *aName)
    {
        return aItem->GetFBN(QLatin1String(aName))->GetValue();
    }
    // The project's "Save" as its window sends it.
    bool saveProject() { return root->SendMessage(nullptr, QStringLiteral("Save"), atNow); }

    QTemporaryDir m_dir;
    QString app;
    TKelErrorObject error;
    QStringList codes;
    QStringList texts;
    QStringList clipboard;
    TKelTblListObject *root = nullptr;
    std::unique_ptr<TKelActionStock> stock;
    ScopedDialogAnswers answers;
};
