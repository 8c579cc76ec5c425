// Table list page of the Lite add-in.
#include "kelfwltable.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"
#include "keluservices.h"

namespace
{

// A small grid: header row in blue, three rows, two columns.
void drawTable(QPainter &aPainter, const QRect &aRect)
{
    // The order of painting matters: the white ground first, then the header band, then the frame
    // over the edges of both.
    aPainter.fillRect(aRect, Qt::white);
    aPainter.fillRect(QRect(aRect.left(), aRect.top(), aRect.width(), 3), QColor(0, 0, 160));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame is
    // shrunk by one to stay inside aRect.
    aPainter.setPen(QColor(64, 64, 64));
    aPainter.drawRect(aRect.adjusted(0, 0, -1, -1));
    // The three rows share the height below the 3-pixel header. For a rectangle with top 2 and
    // height 12 each row is 3 high, and lines fall at y 8 and 11. The minimum of 2 keeps the step
    // positive, so the loop ends even for a very low rectangle.
    const int rowHeight = qMax(2, (aRect.height() - 3) / 3);
    for (int y = aRect.top() + 3 + rowHeight; y < aRect.bottom(); y += rowHeight)
        aPainter.drawLine(aRect.left(), y, aRect.right(), y);
    aPainter.drawLine(aRect.center().x(), aRect.top() + 3, aRect.center().x(), aRect.bottom());
}

// Draws at fixed coordinates meant for a 16 by 16 pixmap: a filled ring at the top left and a
// shaft running to the bottom right.
void drawKey(QPainter &aPainter)
{
    aPainter.setRenderHint(QPainter::Antialiasing);
    aPainter.setPen(QPen(QColor(120, 90, 0), 1));
    aPainter.setBrush(QColor(240, 200, 0));
    aPainter.drawEllipse(QRectF(1, 1, 7, 7));
    // Each moveTo starts a separate stroke: the diagonal shaft, then two short teeth at right
    // angles to it.
    QPainterPath shaft;
    shaft.moveTo(7, 7);
    shaft.lineTo(14, 14);
    shaft.moveTo(11, 11);
    shaft.lineTo(13, 9);
    shaft.moveTo(13, 13);
    shaft.lineTo(15, 11);
    aPainter.setBrush(Qt::NoBrush);
    aPainter.setPen(QPen(QColor(120, 90, 0), 2));
    aPainter.drawPath(shaft);
}

} // namespace

QPixmap KelTableBitmap(const QString &aName)
{
    // A QPixmap needs a QGuiApplication. In a console program, or before the application object
    // exists, the result is a null pixmap.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    QPixmap pixmap(16, 16);
    // "TABLE" is drawn on the window colour; the others are transparent.
    pixmap.fill(aName == QStringLiteral("TABLE") ? QColor(212, 208, 200) : QColor(Qt::transparent));
    QPainter painter(&pixmap);
    if (aName == QStringLiteral("TABLE")) {
        drawTable(painter, QRect(1, 2, 14, 12));
    } else if (aName == QStringLiteral("ITEMTABLE")) {
        // The second grid is painted over the lower left part of the first, so it looks like the
        // front one of two tables.
        drawTable(painter, QRect(4, 0, 12, 10));
        drawTable(painter, QRect(0, 5, 12, 11));
    } else if (aName == QStringLiteral("FIELD")) {
        drawTable(painter, QRect(1, 2, 14, 12));
        // Tints the left column below the header, x 2 to 7 and y 5 to 12. It has to follow
        // drawTable, since it covers the row lines there.
        painter.fillRect(QRect(2, 5, 6, 8), QColor(255, 230, 120));
    } else if (aName == QStringLiteral("PRIMARY_KEY")) {
        drawKey(painter);
    } else {
        // An unknown name gives a null pixmap; the one already filled is dropped.
        painter.end();
        return {};
    }
    return pixmap;
}

std::unique_ptr<QPixmap> KelTableImage(const QString &aName)
{
    const QPixmap image = KelTableBitmap(aName);
    // Callers get a null pointer instead of an empty pixmap, both for an unknown name and when
    // there is no GUI application.
    return image.isNull() ? nullptr : std::make_unique<QPixmap>(image);
}

// ---------------------------------------------------------------------------------------------
// TFrmTableList

TFrmTableList::TFrmTableList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmTableList"));
    setWindowTitle(QStringLiteral("Tables"));
    grd->OnFixedCellClick = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdFixedCellClick(aCol, aRow, aHeader);
    };
    TranslateForm();
}

TFrmTableList::~TFrmTableList()
{
    // The callback captures this page, so it is cleared before the base part is destroyed.
    grd->OnFixedCellClick = nullptr;
}

void TFrmTableList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("frmtablelist.table_name"), QStringLiteral("Table Name")), kft_string,
              120, wsFixed)
        ->SetSorted(true);
    AddHeader(QStringLiteral("descpt"),
              KelTextOr(QStringLiteral("frmtablelist.description"), QStringLiteral("Description")),
              kft_string, 60, wsSpace)
        ->SetSorted(true);
}

// The clicked cell is ignored: the sort is rebuilt from the state of all the headers.
void TFrmTableList::grdFixedCellClick(int, int, TTbGrdHdr *)
{
    TKelListObject *list = ListData();
    if (!list)
        return;
    // Emptied first, or the fields of earlier clicks would stay in the sort. Fields are then added
    // in column order, with "-1" for csAcs and "1" for csDesc; a column in neither state adds
    // none.
    list->SortFields->Clear();
    for (int i = 0; i < TbHeader->Count(); ++i) {
        TTbGrdHdr *header = TbHeader->GetHeader(i);
        if (header->Sort() == csAcs)
            list->SortFields->AddField(header->FieldName(), kft_integer, QStringLiteral("-1"));
        else if (header->Sort() == csDesc)
            list->SortFields->AddField(header->FieldName(), kft_integer, QStringLiteral("1"));
    }
    // Must come before the numbering, which goes by position: three tables get the orders 0, 10
    // and 20. This happens on each click, even when no column is sorted.
    list->Sort();
    // The shown order becomes the tables' order.
    for (int i = 0; i < list->Count(); ++i)
        list->GetItem(i)->Order->SetInteger(i * 10);
    Refresh(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TKelVTableList

TKelVTableList::TKelVTableList()
{
    TypeObject = KelLiteType::TableList;
    // Stays null when the factory is created without a GUI application.
    Bitmap = KelTableImage(QStringLiteral("ITEMTABLE"));
}

TKelFViewer *TKelVTableList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr destroys the page if SetData or CreateHeader throws; ownership passes to
    // aOwner alone only at the release.
    auto page = std::make_unique<TFrmTableList>(aOwner);
    page->SetData(aObject);
    page->CreateHeader();
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableListView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVTableList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(300, KelRegisterTableListView);
