// Unit kelfsetting: TFrmSetting, the dialog in which the user edits the application settings of
// Properties (directories, the log file, save and log options, the web account) inside an edit
// cycle: BeginEdit when bound, ApplyEdit on OK, RevertEdit on Cancel.
#pragma once

#include <QPointer>
#include <vector>

#include "kelfform.h"
#include "keluobject.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TMavField;
class TTBCheckBox;
class TTbEdit;

class TFrmSetting : public TFrm1Object
{
    Q_OBJECT
public:
    explicit TFrmSetting(QWidget *aOwner = nullptr);
    // Gives the bound item its field-change handler back.
    ~TFrmSetting() override;

    QTabWidget *paProperties = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *bwLogin = nullptr;

    // Binds every control to the item's setting of its name, routes the item's field changes to
    // eChangeField and begins the item's edit.
    void SetControler(TKelItemObject *aItem) override;
    // The package, backup and temporary directories always end with a separator.
    void eChangeField(TMavField *aField);
    void OkButtonClick();
    void CancelButtonClick();
    // A folder button: the chosen folder becomes the setting; a cancelled choice changes nothing.
    void BrowseDirectory(const QString &aSetting, const QString &aTitle);
    void SpeedButton4Click();
    void bwLoginClick();

    // The edit bound to a setting, nil when none.
    TTbEdit *EditOf(const QString &aSetting) const;
    // The check box of a control name ("eAutoSave"), nil when none.
    TTBCheckBox *CheckBoxOf(const QString &aName) const;

private:
    struct Binding {
        QWidget *control;
        QString setting;
    };
    TTbEdit *addDirectory(QWidget *aPage, int aRow, const QString &aName, const QString &aLabel,
                          const QString &aSetting, const QString &aButton, const QString &aTitle);
    void finish();

    std::vector<Binding> m_bindings;
    TKelFieldEvent m_previousChangeField;
    bool m_bound = false;
};

extern QPointer<TFrmSetting> FrmSetting;
