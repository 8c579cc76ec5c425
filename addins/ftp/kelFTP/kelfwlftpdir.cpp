// The page of a remote directory listing.
#include "kelfwlftpdir.h"

#include <QAction>
#include <QPainter>

#include "codes.h"
#include "kelftptypes.h"
#include "keluaction.h"
#include "keluservices.h"

namespace
{

// The bitmap "FOLDER".
const char *const folderXpm[] = {
    "16 16 4 1",        "  c None",         ". c #8A6A1A",      "+ c #F2C94C",      "@ c #E0B030",
    "                ", "                ", " .....          ", ".+++++.         ", ".++++++........ ",
    ".@@@@@@@@@@@@@. ", ".++++++++++++++.", ".++++++++++++++.", ".++++++++++++++.", ".++++++++++++++.",
    ".++++++++++++++.", ".++++++++++++++.", ".++++++++++++++.", "................", "                ",
    "                "};

// Maps a grid row to its item. Row 0 holds the headers, so row 1 is item 0: with 5 entries rows 1
// to 5 give an item, while row 0, row 6 and a missing list give nullptr. The cell handlers rely on
// that nullptr to leave such cells alone.
TKelItemObject *rowItem(TKelListObject *aList, int aRow)
{
    return aList && aRow > 0 && aRow <= aList->Count() ? aList->GetItem(aRow - 1) : nullptr;
}

// True just for an item whose "type" reads "1". A null item or one without the field counts as no
// directory, so the result of rowItem can be passed in unchecked.
bool isDirectory(TKelItemObject *aItem)
{
    TMavField *type = aItem ? aItem->GetFBN(QStringLiteral("type")) : nullptr;
    return type && type->GetValue() == u"1";
}

} // namespace

// Makes a new pixmap at each call. Like any QPixmap it needs the GUI application to exist, so it
// must not be called from a static initializer.
QPixmap KelFtpFolderBitmap()
{
    return QPixmap(folderXpm);
}

TFrmFtpDirList::TFrmFtpDirList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmFtpDirList"));
    setWindowTitle(QStringLiteral("FTP Directory List"));
    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
    grd->OnGetCellProp = [this](int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                                QColor &aFontColor, TCellAlignment &aAlignment) {
        grdGetCellProp(aCol, aRow, aHeader, aBrush, aFont, aFontColor, aAlignment);
    };
    grd->OnCustomDraw = [this](QPainter *aCanvas, int aCol, int aRow, const QRect &aRect,
                               TGridDrawState aState, bool &aHandled) {
        grdCustomDraw(aCanvas, aCol, aRow, aRect, aState, aHandled);
    };
    grd->OnFixedCellClick = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdFixedCellClick(aCol, aRow, aHeader);
    };
    // The listing's Refresh (Ctrl+R) and F5 refresh it from anywhere in its window: from the tree
    // beside the page as from the grid.
    auto *refreshKeys = new QAction(this);
    refreshKeys->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    refreshKeys->setShortcutContext(Qt::WindowShortcut);
    addAction(refreshKeys);
    connect(refreshKeys, &QAction::triggered, this, [this] { refreshListing(); });
    TranslateForm();
}

// Runs the refresh as a command of the listing instead of calling the listing itself. The stock is
// emptied and filled for this listing first, so that the lookup does not find a command of another
// object.
void TFrmFtpDirList::refreshListing()
{
    TKelListObject *list = ListData();
    if (!list)
        return;
    ActionStock->ClearItems();
    ActionStock->FillItems(list);
    // F5 ends here too: the command is looked up by Ctrl+R, whichever of the two keys was pressed.
    // A change of that shortcut in the listing's commands has to be made here as well.
    KelExecuteAfterEvent(ActionStock->FindShortCut(scCtrl | 'R'));
}

void TFrmFtpDirList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    struct Column {
        const char *field, *key, *english;
        quint16 width;
        TCellWidthStyle style;
        bool sortable;
    };
    // "ico" must stay the first column, because grdCustomDraw finds it by its number, 0. The other
    // handlers go by field name.
    static const Column columns[] = {
        {"ico", "", "", 20, wsFixed, false},
        {"name", "kelfwlftpdir.file_or_directory", "File or Directory", 120, wsSpace, true},
        {"ext", "kelfwlftpdir.ext", "Ext", 35, wsFixed, true},
        {"datetime", "kelfwlftpdir.date_time", "Date Time", 110, wsFixed, true},
        {"size", "kelfwlftpdir.size", "Size", 80, wsFixed, true},
        {"symlink", "kelfwlftpdir.symlink", "Symlink", 50, wsFixed, true},
        {"owner", "kelfwlftpdir.owner", "Owner", 50, wsFixed, true},
        {"group", "kelfwlftpdir.group", "Group", 50, wsFixed, true},
        {"attr", "kelfwlftpdir.attributes", "Attributes", 50, wsFixed, true},
    };
    for (const Column &c : columns) {
        // An empty key marks a column without a caption, and the text lookup is skipped for it.
        const QString caption =
            *c.key ? KelTextOr(QString::fromLatin1(c.key), QString::fromLatin1(c.english)) : QString();
        // Size and date are string columns too: grdGetCellData writes finished text and needs a
        // TTbGrdStrHdr to write it into.
        TTbGrdHdr *header = AddHeader(QString::fromLatin1(c.field), caption, kft_string, c.width, c.style);
        if (header)
            header->SetSorted(c.sortable);
    }
}

void TFrmFtpDirList::grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    TKelFListAvdViewer::grdGetCellData(aCol, aRow, aHeader);
    TKelItemObject *item = rowItem(ListData(), aRow);
    auto *cell = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    if (!item || !cell)
        return;
    const QString field = aHeader->FieldName();
    if (field == u"size") {
        TMavField *size = item->GetFBN(QStringLiteral("size"));
        const qint64 bytes = size ? size->GetInteger() : 0;
        // A directory of size 0 shows "<DIR>", also when its contents were summed to 0. A file of
        // 0 bytes goes through the size formatting like any other file.
        cell->Value =
            isDirectory(item) && bytes == 0 ? QStringLiteral("<DIR>") : IntToStrFileSize(double(bytes));
    } else if (field == u"datetime") {
        TMavField *when = item->GetFBN(QStringLiteral("datetime"));
        cell->Value = when && !when->GetIsNull() ? when->GetString() : QString();
    } else if (field == u"ico") {
        // The folder is painted by grdCustomDraw, so the cell must hold no text of its own.
        cell->Value.clear();
    }
}

void TFrmFtpDirList::grdGetCellProp(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                                    QColor &aFontColor, TCellAlignment &aAlignment)
{
    // The base goes first, so that the alignment and the weight chosen below are the ones that
    // stay.
    TKelFListAvdViewer::grdGetCellProp(aCol, aRow, aHeader, aBrush, aFont, aFontColor, aAlignment);
    if (aHeader && aHeader->FieldName() == u"size")
        aAlignment = caMiddleRight;
    // Directories bold, files not (the font may come from the cell drawn before).
    if (TKelItemObject *item = rowItem(ListData(), aRow))
        aFont.setBold(isDirectory(item));
}

// Takes over the cell just for a directory in column 0. Elsewhere aHandled is left as it came, and
// the grid goes on with the cell itself.
void TFrmFtpDirList::grdCustomDraw(QPainter *aCanvas, int aCol, int aRow, const QRect &aRect, TGridDrawState,
                                   bool &aHandled)
{
    if (aCol != 0 || !isDirectory(rowItem(ListData(), aRow)))
        return;
    aCanvas->drawPixmap(aRect.topLeft(), KelFtpFolderBitmap());
    aHandled = true;
}

// Turns the header's sort state into a list of sort keys. "-1" is ascending and "1" descending, so
// the type key "1" puts directories, whose type is "1", before the files. Clicking "ext" for
// ascending order gives the keys type "1", ext "-1", name "-1".
void TFrmFtpDirList::grdFixedCellClick(int, int, TTbGrdHdr *aHeader)
{
    TKelListObject *list = ListData();
    if (!list || !aHeader)
        return;
    list->SortFields->Clear();
    list->SortFields->AddField(QStringLiteral("type"), kft_integer, QStringLiteral("1"));
    // With the sort off the type key alone is left in the list, and the rows are not sorted again.
    if (aHeader->Sort() == csNone)
        return;
    const QString direction = aHeader->Sort() == csAcs ? QStringLiteral("-1") : QStringLiteral("1");
    list->SortFields->AddField(aHeader->FieldName(), kft_integer, direction);
    // The name settles ties between equal values. When it is the clicked column it is a key
    // already, in the direction the user chose.
    if (aHeader->FieldName() != u"name")
        list->SortFields->AddField(QStringLiteral("name"), kft_integer, QStringLiteral("-1"));
    // Sorted before the page is refreshed, so that it shows the new order.
    list->Sort();
    Refresh(nullptr);
}

TKelVFtpDirList::TKelVFtpDirList()
{
    TypeObject = KelFtpType::FtpDirList;
}

// The listing is set before the columns are made, and the caller gets a form that has both.
TKelFViewer *TKelVFtpDirList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmFtpDirList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}

void KelRegisterFtpDirView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVFtpDirList>(aHandle, aName);
}
