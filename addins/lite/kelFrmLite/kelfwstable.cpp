// Settings page of the Lite add-in's table list.
#include "kelfwstable.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"
#include "tbedit.h"

// Builds the settings page with a read-only caption and three check boxes, each editing one bit of
// the same "load_tables" field. The constructor fixes which box owns which bit, and SetData later
// binds all of them to the field of the object shown. The factory at the end creates the page,
// hands it its object and passes it to the owner.
TFrmTableListSetting::TFrmTableListSetting(QWidget *aOwner) : TFrmSettingPage(aOwner)
{
    setObjectName(QStringLiteral("FrmTableListSetting"));
    setWindowTitle(QStringLiteral("Tables setting"));

    Captions = new QPlainTextEdit(QStringLiteral("Table list settings"), this);
    Captions->setObjectName(QStringLiteral("Captions"));
    Captions->setReadOnly(true);
    Captions->setEnabled(false);
    Captions->setGeometry(8, 32, 240, 40);
    // The lambda advances y by 24 per box, so the boxes sit at 80, 104 and 128.
    int y = 80;
    const auto box = [this, &y](const char *aName, const QString &aText, int aBit) {
        auto *b = new TTbBitCheckBox(this);
        b->setObjectName(QLatin1String(aName));
        b->setText(aText);
        b->SetBit(aBit);
        b->setGeometry(8, y, 240, 17);
        y += 24;
        return b;
    };
    eLoad_new_tables = box("eLoad_new_tables", QStringLiteral("Load new tables on load"), 0);
    eDelete_droped_tables = box("eDelete_droped_tables", QStringLiteral("Delete droped tables"), 1);
    eSave_tables = box("eSave_tables", QStringLiteral("Save tables"), 2);
    TranslateForm();
}

void TFrmTableListSetting::SetData(TKelObject *aObject)
{
    TFrmSettingPage::SetData(aObject);
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    // An object that is no item gives a null field, and the boxes are bound to that.
    TMavField *field = item ? item->GetFBN(QStringLiteral("load_tables")) : nullptr;
    // One shared field: a value of 5 has bits 0 and 2 set, meaning load and save but not delete.
    for (TTbBitCheckBox *b : {eLoad_new_tables, eDelete_droped_tables, eSave_tables})
        b->SetField(field);
}

TKelVSTableDirItem::TKelVSTableDirItem()
{
    TypeObject = KelLiteType::TableListSetting;
}

TKelFViewer *TKelVSTableDirItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Held by the unique_ptr so that an exception in SetData still frees the page.
    auto page = std::make_unique<TFrmTableListSetting>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterTableSettingView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSTableDirItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(360, KelRegisterTableSettingView);
