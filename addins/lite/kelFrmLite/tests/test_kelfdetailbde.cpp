// The BDE alias dialog: its list is unixODBC's data source names.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kelfdetailbde.h"

TEST(DetailBDE, FormCreate_listsTheDataSourcesOfTheUsersOdbcIni)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test program
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[kelshop]\nDriver=SQLite3\nDatabase=/tmp/kelshop.sqlite\n\n[Another Shop]\nDriver=SQLite3\n");
    f.close();
    const QByteArray previous = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini));

    TFrmDetailBDE form;
    QStringList items;
    for (int i = 0; i < form.eAlias->count(); ++i)
        items << form.eAlias->itemText(i);

    EXPECT_EQ(FrmDetailBDE, &form);
    EXPECT_TRUE(items.contains("kelshop")) << items.join(',').toStdString();
    EXPECT_TRUE(items.contains("Another Shop"));
    // An alias that is not listed may still be typed.
    EXPECT_TRUE(form.eAlias->isEditable());
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
}
