// Fixture of the dialect page tests: the table-page fixture (kelLite, kelDialect and kelFrmLite
// started, every dialog answered by the test) and a new dialect of the user's, in its edit cycle
// as the project window shows it, whose parts hold the defaults.
#pragma once

#include <QListWidget>

#include "kelddialect.h"
#include "tablepagetest.h"

class DialectPageTest : public TablePageTest
{
protected:
    void SetUp() override
    {
        TablePageTest::SetUp();
        list = LibraryList->Projects.GetProject(QStringLiteral("dialects"));
        ASSERT_NE(list, nullptr);
        dialect = list->AddItemType(KelLiteType::Dialect);
        dialect->BeginEdit();
        dialect->GetFBN("name")->SetString("Mine");
        ASSERT_TRUE(dialect->ApplyEdit());
        list->Save();
        dialect->BeginEdit();
    }
    // The list of the given type below the dialect.
    TKelListObject *partList(quint16 aType)
    {
        return dynamic_cast<TKelListObject *>(dialect->GetObjectByType(aType, owDown));
    }
    static QStringList names(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; aList && i < aList->Count(); ++i)
            result << aList->GetItem(i)->GetFBN("name")->GetString();
        return result;
    }
    static void set(TKelItemObject *aItem, const char *aField, const QString &aValue)
    {
        aItem->BeginEdit();
        aItem->GetFBN(QLatin1String(aField))->SetValue(aValue);
        aItem->ApplyEdit();
    }
    static QStringList entries(QListWidget *aBox)
    {
        QStringList result;
        for (int i = 0; i < aBox->count(); ++i)
            result << aBox->item(i)->text();
        return result;
    }

    TKelListObject *list = nullptr;
    TKelItemObject *dialect = nullptr;
};
