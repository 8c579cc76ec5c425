// Linked field pair page or dialog: a field of the table that owns the definition and a field of
// the master table, each picked from that table's fields.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QLabel;
class TKelComboBox;

class TFrmMasterFieldRel : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmMasterFieldRel(QWidget *aOwner = nullptr);
    ~TFrmMasterFieldRel() override;

    TKelComboBox *efldsel = nullptr; // "fldsel": the own table's fields
    TKelComboBox *efldmst = nullptr; // "fldmst": the master table's fields; none when not found
    QLabel *lSelf = nullptr;         // heading "Self Table", followed by the table's name
    QLabel *lMaster = nullptr;       // heading "Master Table", followed by the master's name

    void SetData(TKelObject *aObject) override;

protected:
    // Enter that no control takes accepts, as OK does (a focused button is pressed instead).
    void keyPressEvent(QKeyEvent *aEvent) override;
};

class TKelVMasterFieldRel : public TKelView
{
public:
    TKelVMasterFieldRel();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
