// Fixture of the data viewer and table action tests: kelLite and kelFrmLite loaded (the dialects
// too where a test drops or makes tables), a SQLite connection on a database of the test, a host
// that shows what an object asks to show in the page the registered viewer factory makes, and
// the message and confirmation boxes recorded.
#pragma once

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>

#include "kelddata.h"
#include "keldialoganswers.h"
#include "keldtable.h"
#include "kelfview.h"
#include "kelfwldata.h"
#include "kellitetypes.h"
#include "litefixture.h"

class DataViewTest : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        // SQLite connections drop and make tables through their dialect.
        if (withDialects)
            ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelDialect.so")));
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
        start();
        dialogs.emplace();
        // The host: a page made by the registered viewer factory of the object's type.
        root->OnChangeObject = [this](TKelObject *aObject) {
            shown = aObject;
            page.reset();
            if (TKelView *factory = viewFactory(aObject->TypeObject)) {
                TKelFViewer *viewer = factory->CreateView(nullptr, aObject);
                viewer->SetOnStatusBar([this](quint8 aBar, const QString &aText) {
                    if (aBar == 0)
                        status = aText;
                });
                viewer->SetData(aObject);
                viewer->show();
                page.reset(viewer);
            }
        };
    }
    void TearDown() override
    {
        page.reset();
        dialogs.reset();
        LiteTest::TearDown();
    }
    static TKelView *viewFactory(quint16 aType)
    {
        for (int l = 0; l < LibraryList->Count(); ++l)
            for (int v = 0; v < LibraryList->GetLibrary(l)->ViewCount(); ++v)
                if (LibraryList->GetLibrary(l)->GetView(v)->TypeObject == aType)
                    return LibraryList->GetLibrary(l)->GetView(v);
        return nullptr;
    }
    // A connection "Local" on a new SQLite file with the statements run.
    void connect(const QStringList &aStatements)
    {
        db = database(QStringLiteral("d.sqlite"), aStatements);
        connection = addConnection(QStringLiteral("Local"), QStringLiteral("NATIVE-SQLITE"), db);
    }
    TKelListObject *tables()
    {
        return connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    }
    TKelItemObject *table(const QString &aName) { return tables()->Find(QStringLiteral("name"), aName); }
    // A data list under the table as the view-data command makes it, shown in a data viewer.
    TFrmDataList *view(const QString &aTable, bool aThreaded = true)
    {
        TKelItemObject *item = table(aTable);
        EXPECT_NE(item, nullptr);
        auto list = std::make_unique<TKelListObject>(item);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
        data->SetTableName(aTable);
        data->Threaded = aThreaded;
        data->FillSQLForAllFields();
        data->OpenRS();
        item->ChangeObject(list.release()); // the page owns it
        return viewer();
    }
    TFrmDataList *viewer() const { return dynamic_cast<TFrmDataList *>(page.get()); }
    TKelListObject *rows() const { return viewer() ? viewer()->ListData() : nullptr; }
    // Runs the event loop until the condition holds (at most 20 s).
    static bool waitFor(const std::function<bool()> &aCondition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!aCondition() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return aCondition();
    }
    bool loaded()
    {
        return waitFor([this] { return viewer() && !viewer()->Loading(); });
    }
    int column(const QString &aField) const
    {
        TTbGrdHdrList *headers = viewer()->TbHeader;
        for (int i = 0; i < headers->Count(); ++i)
            if (headers->GetHeader(i)->FieldName() == aField)
                return i;
        return -1;
    }
    // Opens the cell's editor (the page must be in edit mode) and types the text into it.
    GridCellEdit *type(int aRow, const QString &aField, const QString &aText)
    {
        const int col = column(aField);
        TTbGrdHdr *header = viewer()->TbHeader->GetHeader(col);
        header->CellEdit(col, aRow + 1);
        GridCellEdit *editor = header->Editor();
        if (!editor || !editor->isVisible())
            return nullptr;
        editor->selectAll();
        editor->insert(aText);
        return editor;
    }
    // Types into the cell and ends the edit as leaving the cell does.
    void edit(int aRow, const QString &aField, const QString &aText)
    {
        ASSERT_NE(type(aRow, aField, aText), nullptr) << aField.toStdString();
        viewer()->TbHeader->GetHeader(column(aField))->StopEdit();
    }
    QString value(int aRow, const QString &aField) const
    {
        return rows()->GetItem(aRow)->GetFBN(aField)->GetValue();
    }
    TKelDData *dataOf(int aRow) const
    {
        return dynamic_cast<TKelDData *>(rows()->GetItem(aRow)->GetCBN(QStringLiteral("Data")));
    }
    // The "dialects" project with a dialect "SQLite" whose "OnAutoincrement" template runs the script.
    void autoincrementDialect(const QString &aScript)
    {
        dialects = std::make_unique<TKelListObject>(nullptr);
        TKelItemObject *dialect = dialects->AdoptItem(std::make_unique<TKelItemObject>(dialects.get()));
        dialect->Fields->AddField(QStringLiteral("name"), kft_string, QStringLiteral("sqlite"));
        dialects->AddItem(dialect);
        dialect->Child = std::make_unique<TKelListObject>(dialect);
        TKelItemObject *part =
            dialect->Child->AdoptItem(std::make_unique<TKelItemObject>(dialect->Child.get()));
        part->Fields->AddField(QStringLiteral("name"), kft_string, QStringLiteral("DDLs"));
        dialect->Child->AddItem(part);
        part->Child = std::make_unique<TKelListObject>(part);
        TKelItemObject *ddl = part->Child->AdoptItem(std::make_unique<TKelItemObject>(part->Child.get()));
        ddl->Fields->AddField(QStringLiteral("name"), kft_string, QStringLiteral("OnAutoincrement"));
        ddl->Fields->AddField(QStringLiteral("ddl"), kft_memo, aScript);
        part->Child->AddItem(ddl);
        LibraryList->Projects.AddProject(dialects.get(), QStringLiteral("dialects"));
    }

    bool withDialects = false; // set by a fixture before SetUp
    QString db;
    TKelItemObject *connection = nullptr;
    std::unique_ptr<TKelFViewer> page;
    TKelObject *shown = nullptr;
    std::unique_ptr<TKelListObject> dialects;
    std::optional<ScopedDialogAnswers> dialogs; // messages, questions and their answers
    QString status;
};
