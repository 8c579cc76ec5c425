// Setting page: the viewer base of the library-settings dialog's pages.
#include "kelfsettingpage.h"

#include <QLabel>

#include "keludllreg.h"
#include "kelulibsetting.h"

// Shows which library a setting item comes from. The constructor puts up a label with a
// placeholder text, and SetData replaces it once the item is known.
TFrmSettingPage::TFrmSettingPage(QWidget *aOwner) : TKelFViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmSettingPage"));
    setWindowTitle(QStringLiteral("Setting Page"));
    eLibraryName = new QLabel(QStringLiteral("Library Name"), this);
    eLibraryName->setObjectName(QStringLiteral("eLibraryName"));
    eLibraryName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    eLibraryName->setGeometry(8, 8, 240, 17);
}

void TFrmSettingPage::SetData(TKelObject *aObject)
{
    TKelFViewer::SetData(aObject);
    // For another kind of object, or an item without a method or library, the label keeps its
    // former text.
    if (auto *item = dynamic_cast<TKelLibSettingItem *>(aObject);
        item && item->Method && item->Method->Library)
        eLibraryName->setText(item->Method->Library->Name);
}
