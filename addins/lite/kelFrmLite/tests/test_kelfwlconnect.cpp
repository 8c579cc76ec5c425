// The page of the stored connections: its columns, aliases shown without passwords and the
// connection status of each row.
#include "connfixture.h"

#include "kelfwlconnect.h"
#include "kellitetypes.h"

namespace
{

// Checks the connection list page by building it as the library registers it and asking its grid
// for cell texts, so nothing has to be painted. A test fills root with connections, makes the view
// over root, then reads cells by field name and row. The column test needs no connections, as it
// reads only the header.
class ConnectList : public ConnTest
{
protected:
    // Picks the factory by the type it is registered for, the last match winning. A missing
    // library skips the loop and gives nullptr like a missing factory. The caller owns the view.
    std::unique_ptr<TKelFViewer> makeView()
    {
        TKelView *factory = nullptr;
        TKelLibrary *lib = LibraryList->GetLibByName("kelFrmLite.so");
        for (int i = 0; lib && i < lib->ViewCount(); ++i)
            if (lib->GetView(i)->TypeObject == KelLiteType::ConnectList)
                factory = lib->GetView(i);
        if (!factory)
            return nullptr;
        return std::unique_ptr<TKelFViewer>(factory->CreateView(nullptr, root));
    }
    // What the grid shows in a cell: its cell callback fills the column's header.
    static QString cell(TFrmConnectList *aView, const QString &aField, int aRow)
    {
        TTbGrdHdr *header = aView->TbHeader->GetHeaderByName(aField);
        auto *text = dynamic_cast<TTbGrdStrHdr *>(header);
        if (!text)
            return QStringLiteral("<no column>");
        // The marker tells a cell the callback skipped from one it set to empty: row 3 of two
        // connections returns the marker, an unopened connection returns "".
        text->Value = QStringLiteral("<left over>");
        // Grid rows count from 1, so row 1 is root's item 0.
        aView->grd->OnGetCellData(aView->TbHeader->IndexOf(header), aRow, header);
        return text->Value;
    }
};

} // namespace

TEST_F(ConnectList, Columns_areTheConnectionsFields_withTheirWidths)
{
    auto view = makeView();
    auto *list = dynamic_cast<TFrmConnectList *>(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "Connect List");
    QStringList columns;
    for (int i = 0; i < list->TbHeader->Count(); ++i) {
        TTbGrdHdr *h = list->TbHeader->GetHeader(i);
        columns << QStringLiteral("%1:%2:%3:%4")
                       .arg(h->FieldName(), h->Caption())
                       .arg(h->WidthStyle == wsSpace ? "space" : "fixed")
                       .arg(h->ColumnWidth());
    }
    EXPECT_EQ(columns,
              (QStringList{"coname:Connection Name:fixed:120", "model:Model:fixed:80", "alias:Alias:space:80",
                           "dialect:Dialect:fixed:80", "login:Login:fixed:50", "status:Status:space:60"}));
}

TEST_F(ConnectList, Rows_showStoredConnections_aliasesWithoutPasswords_andTheirStatus)
{
    const QString file = sqliteFile();
    addConnection("shop", "NATIVE-SQLITE", file, "anna", "pw1", 0);
    addConnection("odbc", "ADO", "DRIVER={SQLite3};Database=/x.db;PWD=geheim;UID=sa", "sa", "pw2", 0);
    root->Save();
    // Saved first, so the rows counted after the restart come from storage.
    restartWithViewer();
    ASSERT_EQ(root->Count(), 2);
    auto view = makeView();
    auto *list = dynamic_cast<TFrmConnectList *>(view.get());
    ASSERT_NE(list, nullptr);

    EXPECT_EQ(cell(list, "coname", 1), "shop");
    EXPECT_EQ(cell(list, "model", 1), "NATIVE-SQLITE");
    EXPECT_EQ(cell(list, "alias", 1), file);
    EXPECT_EQ(cell(list, "login", 1), "anna");
    // Only the PWD value is masked; the parts around it keep their text and order.
    EXPECT_EQ(cell(list, "alias", 2), "DRIVER={SQLite3};Database=/x.db;PWD=***;UID=sa");
    // Never opened: no status.
    EXPECT_EQ(cell(list, "status", 1), "");
    EXPECT_EQ(cell(list, "status", 2), "");

    // The same view is asked again without a rebuild, so the status must follow the connection's
    // current state.
    connectOf(root->GetItem(0))->SetConnected(true);
    EXPECT_EQ(cell(list, "status", 1), "Connected");
    EXPECT_EQ(cell(list, "status", 2), "");
    // Rows outside the list are left alone.
    EXPECT_EQ(cell(list, "status", 3), "<left over>");
}
