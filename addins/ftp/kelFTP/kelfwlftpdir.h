// The page of a remote directory listing (type 703): folder icon, name, extension, date, size
// ("<DIR>" for a directory not summed yet), link target, owner, group and attributes; directories
// in bold; a click on a column header sorts by it, directories always first.
#pragma once

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TFrmFtpDirList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmFtpDirList(QWidget *aOwner = nullptr);
    void CreateHeader() override;
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdGetCellProp(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                        QColor &aFontColor, TCellAlignment &aAlignment);
    // The folder bitmap in the first column of a directory's row.
    void grdCustomDraw(QPainter *aCanvas, int aCol, int aRow, const QRect &aRect, TGridDrawState aState,
                       bool &aHandled);
    // Directories first, then by the clicked column (ascending or descending) and the name; a
    // column whose sort was switched off leaves the order as it is.
    void grdFixedCellClick(int aCol, int aRow, TTbGrdHdr *aHeader);

private:
    // Runs the listing's Refresh command, as Ctrl+R on the grid does.
    void refreshListing();
};

class TKelVFtpDirList : public TKelView
{
public:
    TKelVFtpDirList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// The plug-in's bitmap "FOLDER" (16 x 16).
QPixmap KelFtpFolderBitmap();

void KelRegisterFtpDirView(TKelHandle aHandle, const QString &aName);
