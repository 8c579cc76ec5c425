// Statement dialog of a table's SQL list.
#include "kelfwitblsql.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kelcreatefrmprof.h"
#include "kelproftypes.h"
#include "keluservices.h"
#include "tbedit.h"

// Extends the SQL statement editor with a choice of when the statement runs and a check box for
// showing its errors. The constructor adds both controls to the inherited top panel, and SetData
// binds them to the item's fields. The caption order here must follow the stored values 1, 2 and
// 3, so that "2" reads as On Drop Table.
QStringList KelTableSQLWhenTexts()
{
    return {KelTextOr(QStringLiteral("frmtblsqlexeclist.on_create_table"), QStringLiteral("On Create Table")),
            KelTextOr(QStringLiteral("frmtblsqlexeclist.on_drop_table"), QStringLiteral("On Drop Table")),
            KelTextOr(QStringLiteral("frmtblsqlexeclist.nothing"), QStringLiteral("Nothing"))};
}

TFrmTblSqlItem::TFrmTblSqlItem(QWidget *aOwner) : TFrmSqlItem(aOwner)
{
    setObjectName(QStringLiteral("FrmTblSqlItem"));
    setWindowTitle(QStringLiteral("Execute SQL"));
    etblact = new TTbComboBoxNoS(pTop);
    etblact->setObjectName(QStringLiteral("etblact"));
    etblact->SetListValues({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // These captions only stand in until SetData puts the translated texts in their place.
    etblact->SetListCaptions({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    esqlexp = new TTbBitCheckBox(pTop);
    esqlexp->setObjectName(QStringLiteral("esqlexp"));
    esqlexp->setText(QStringLiteral("Show execute error"));
    esqlexp->SetBit(0);
    esqlexp->ValueTrue = QStringLiteral("1");
    esqlexp->ValueFalse = QStringLiteral("0");
    lTblAct = new QLabel(QStringLiteral("Execute"), pTop);
    lTblAct->setObjectName(QStringLiteral("lTblAct"));
    lTblAct->setBuddy(etblact);
    // Above the statement text, below the name.
    auto *row = new QHBoxLayout;
    row->addWidget(lTblAct);
    row->addWidget(etblact);
    row->addWidget(esqlexp);
    row->addStretch(1);
    if (auto *top = qobject_cast<QVBoxLayout *>(pTop->layout()))
        top->insertLayout(1, row);
    TranslateForm();
}

void TFrmTblSqlItem::SetData(TKelObject *aObject)
{
    TFrmSqlItem::SetData(aObject);
    etblact->SetListCaptions(KelTableSQLWhenTexts());
    TKelItemObject *item = ItemData();
    // Without an item both controls are given a null field, so neither stays bound to the previous
    // statement.
    etblact->SetField(item ? item->GetFBN(QStringLiteral("tblact")) : nullptr);
    esqlexp->SetField(item ? item->GetFBN(QStringLiteral("sqlexp")) : nullptr);
}

TKelVTblSqlItem::TKelVTblSqlItem()
{
    TypeObject = KelProfType::TblSqlItem;
}

TKelFViewer *TKelVTblSqlItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr holds the page while SetData runs: if that throws, the page is deleted at
    // once and does not stay behind in aOwner.
    auto page = std::make_unique<TFrmTblSqlItem>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}
