// Unit kelfthanks: TFrmThanks, the fixed credits dialog of the Help menu.
#pragma once

#include <QPointer>

#include "kelflangform.h"

class QLabel;
class QPushButton;

class TFrmThanks : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmThanks(QWidget *aOwner = nullptr);

    QLabel *lPartner = nullptr; // "Partner vývoje"
    QLabel *lWeb = nullptr;     // the support web address
    QLabel *lEmail = nullptr;   // the support e-mail address
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
};

extern QPointer<TFrmThanks> FrmThanks;
