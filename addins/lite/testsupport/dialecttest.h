// Fixture of the dialect tests: an application directory of its own, the settings object on it,
// kelDialect registered and initialised as at start-up, and plain SQL access to the static
// layout database to see what was stored.
#pragma once

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include "kelc_lite.h"
#include "kelcreatedialect.h"
#include "kelcreatelite.h"
#include "kelddialect.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class DialectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        app = m_dir.path() + u'/';
        SetAppDir(app);
        KelParametersHook = [] { return QStringList(); };
        kelError = new TKelErrorObject();
    }
    void TearDown() override
    {
        stop();
        SetAppDir(QString());
        delete kelError;
        kelError = nullptr;
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Start-up as the program does it: settings, registration, initialisation.
    TKelListObject *start()
    {
        GetProperties();
        ErrTry();
        KelRegisterPackage(kelDialectLibraryName, RegisterKelDialect);
        TKelLibrary *library = LibraryList->GetLibByName(kelDialectLibraryName);
        EXPECT_NE(library, nullptr);
        if (library && library->OnInit)
            library->OnInit(library);
        return dialects();
    }
    // kelLite too, registered and initialised after kelDialect, with its script plug-ins;
    // answers the project "connections".
    TKelListObject *startLite()
    {
        KelRegisterPackage(QStringLiteral("kelLite.so"), RegisterKelLite);
        TKelLibrary *lite = LibraryList->GetLibByName(QStringLiteral("kelLite.so"));
        EXPECT_NE(lite, nullptr);
        if (lite && lite->OnInit)
            lite->OnInit(lite);
        KelAddLiteScriptPlugins();
        return LibraryList->Projects.GetProject(QStringLiteral("connections"));
    }
    // Shutdown: the registry (with the library and its objects), then the settings.
    void stop()
    {
        DoneLibrary();
        LibraryList = new TKelLibraryList();
        DoneProperties();
    }
    TKelListObject *dialects() const { return LibraryList->Projects.GetProject(QStringLiteral("dialects")); }
    QString staticFile() const { return app + QStringLiteral("Layout/KelbaseLayout_static.sqlite"); }

    // Rows of a query on the static layout database, columns joined with "|".
    QStringList query(const QString &aSql)
    {
        QStringList result;
        QSqlDatabase c = QSqlDatabase::contains(m_connection)
                             ? QSqlDatabase::database(m_connection)
                             : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        c.setDatabaseName(staticFile());
        if (!c.open())
            return {QStringLiteral("ERROR ") + c.lastError().text()};
        {
            QSqlQuery q(c);
            if (!q.exec(aSql))
                result << QStringLiteral("ERROR ") + q.lastError().text();
            while (q.next()) {
                QStringList columns;
                for (int i = 0; i < q.record().count(); ++i)
                    columns << q.value(i).toString();
                result << columns.join(u'|');
            }
        }
        c.close();
        return result;
    }

    // The list of the given type below the object.
    static TKelListObject *listOf(TKelObject *aObject, quint16 aType)
    {
        return dynamic_cast<TKelListObject *>(aObject->GetObjectByType(aType, owDown));
    }
    static QStringList names(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; aList && i < aList->Count(); ++i)
            result << aList->GetItem(i)->GetFBN(QStringLiteral("name"))->GetString();
        return result;
    }
    static void set(TKelItemObject *aItem, const char *aField, const QString &aValue)
    {
        aItem->BeginEdit();
        aItem->GetFBN(QLatin1String(aField))->SetString(aValue);
        aItem->ApplyEdit();
    }

    QTemporaryDir m_dir;
    QString app;
    QString m_connection = QUuid::createUuid().toString();
};
