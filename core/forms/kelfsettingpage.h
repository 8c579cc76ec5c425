// Setting page of Kelbase: the base of the pages of the library-settings dialog, a viewer of
// one add-in's setting item that names the add-in the item belongs to.
#pragma once

#include "kelfview.h"

class QLabel;

class TFrmSettingPage : public TKelFViewer
{
    Q_OBJECT
public:
    explicit TFrmSettingPage(QWidget *aOwner = nullptr);

    QLabel *eLibraryName = nullptr; // the file name of the add-in that made the item

    // The viewer's SetData; for a setting item, eLibraryName shows its add-in's file name.
    void SetData(TKelObject *aObject) override;
};
