// Fixture of the table and field page tests: kelLite with its dialects and its viewer plug-in
// loaded, a SQLite database with two tables behind a stored connection, and every message box
// and modal dialog going through hooks that record what they were given, so no test blocks.
#pragma once

#include <QMap>
#include <functional>
#include <optional>

#include "keldialoganswers.h"
#include "kellitetypes.h"
#include "litefixture.h"

class TablePageTest : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        loadPages();
        start();
        db = database("d.sqlite",
                      {"CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), "
                       "born DATE NOT NULL, code INTEGER NOT NULL)",
                       "CREATE TABLE orders (id INTEGER PRIMARY KEY, total DECIMAL(10, 2))"});
        connection = addConnection("Local", "NATIVE-SQLITE", db);
        root->Save();
        dialogs.emplace();
    }
    void TearDown() override
    {
        dialogs.reset();
        LiteTest::TearDown();
    }

    void loadPages()
    {
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelDialect.so")));
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
    }
    // As a restart of the program with the three plug-ins; the connection is the first again.
    void restartWithPages()
    {
        loadLite();
        loadPages();
        start();
        connection = root->GetItem(0);
    }
    TKelListObject *tables()
    {
        TKelListObject *folders = connection->GetChild();
        TKelItemObject *folder = folders ? folders->FindType(KelLiteType::ConnectDirTableItem) : nullptr;
        return folder ? folder->GetChild() : nullptr;
    }
    TKelItemObject *table(const QString &aName)
    {
        TKelListObject *list = tables();
        return list ? list->Find("name", aName) : nullptr;
    }
    static TKelListObject *fieldsOf(TKelItemObject *aTable)
    {
        return dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::FieldList, owDown));
    }
    static QString value(TKelItemObject *aItem, const QString &aField)
    {
        return aItem->GetFBN(aField)->GetValue();
    }
    // The page that the viewer factory of the type at position aIndex among kelFrmLite's
    // factories of that type makes for aObject (stand-alone, owned by the test).
    template <class Page> std::unique_ptr<Page> page(quint16 aType, TKelObject *aObject, int aIndex = 0)
    {
        TKelLibrary *library = LibraryList->GetLibByName(QStringLiteral("kelFrmLite.so"));
        for (int i = 0; library && i < library->ViewCount(); ++i) {
            TKelView *factory = library->GetView(i);
            if (factory->TypeObject != aType || aIndex-- > 0)
                continue;
            std::unique_ptr<TKelFViewer> viewer(factory->CreateView(nullptr, aObject));
            viewer->SetOnStatusBar([this](quint8 aBar, const QString &aText) { status[aBar] = aText; });
            viewer->OnChangeForm = [this](TKelObject *aTarget) { shown = aTarget; };
            viewer->SetData(aObject); // as the host does after setting its callbacks
            viewer->Refresh(nullptr);
            EXPECT_NE(dynamic_cast<Page *>(viewer.get()), nullptr);
            if (!dynamic_cast<Page *>(viewer.get()))
                return nullptr;
            return std::unique_ptr<Page>(static_cast<Page *>(viewer.release()));
        }
        ADD_FAILURE() << "no viewer of type " << aType;
        return nullptr;
    }
    // Shows the modal dialog through the hook: aDrive gets the dialog as the page it is.
    template <class Page> void onModal(std::function<void(Page *)> aDrive)
    {
        KelShowModalHook = [this, aDrive](QWidget *aForm) {
            ++modals;
            modalWasWindow = aForm->isWindow();
            auto *typed = dynamic_cast<Page *>(aForm);
            ASSERT_NE(typed, nullptr);
            aDrive(typed);
        };
    }

    QString db;
    TKelItemObject *connection = nullptr;
    std::optional<ScopedDialogAnswers> dialogs; // the messages shown
    QMap<int, QString> status;
    TKelObject *shown = nullptr; // what a page asked its host to show
    int modals = 0;
    bool modalWasWindow = false;
};
