// Unit kelfsetting: the settings dialog.
#include "kelfsetting.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "codes.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "tbedit.h"
#include "utbfields.h"

// Shows the application settings in bound controls and edits them as one cycle. The constructor
// builds the pages and records each control with its setting in m_bindings; SetControler later
// walks that list to attach the item's fields, takes over the item's OnChangeField and begins the
// edit. OK and Cancel first call finish(), which gives the handler back, and then apply or revert.
// The browse buttons write into the item's fields rather than into the edits.
QPointer<TFrmSetting> FrmSetting;

namespace
{

// The login page of the product's community site; the password never goes into the address.
const char *const communityLoginUrl = "https://www.kelbase.cz/login";
// Characters the path boxes get beyond their own default width (some 17) as the dialog opens.
constexpr int pathBoxExtraChars = 45;

} // namespace

TFrmSetting::TFrmSetting(QWidget *aOwner) : TFrm1Object(aOwner)
{
    setObjectName(QStringLiteral("FrmSetting"));
    setWindowTitle(QStringLiteral("Kelbasedesk Settings"));
    setWindowModality(Qt::ApplicationModal);
    DockSite = false;

    auto *layout = new QVBoxLayout(MainPanel);
    paProperties = new QTabWidget(MainPanel);
    paProperties->setObjectName(QStringLiteral("paProperties"));
    layout->addWidget(paProperties);

    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto *grid = new QGridLayout(general);
    // Runs on across both groups: the seven path rows take 0 to 6, the eight check boxes 7 to 14,
    // and the stretch lands on row 15, which keeps the rows packed at the top.
    int row = 0;
    addDirectory(general, row++, "ebackup_directory", "Backup Directory:", "backup_directory", "bAlias",
                 "Backup directory");
    addDirectory(general, row++, "etemporaly_directory", "Temporaly Directory:", "temporaly_directory",
                 "SpeedButton1", "Temporaly directory");
    addDirectory(general, row++, "eRepair_directory", "Repair Directory:", "repair_directory", "SpeedButton2",
                 "Repair directory");
    addDirectory(general, row++, "esavedata_directory", "Save Data Directory:", "savedata_directory",
                 "SpeedButton3", "Save Data Directory");
    addDirectory(general, row++, "eActions_directory", "Actions Directory:", "actions_directory",
                 "SpeedButton5", "Actions directory");
    addDirectory(general, row++, "epackage_directory", "Package Directory:", "package_directory", "bPackage",
                 "Package directory");
    // The empty title acts as a switch: addDirectory then connects the button to
    // SpeedButton4Click, which asks for a file instead of a folder.
    addDirectory(general, row++, "eLogname", "Log file name:", "log_filename", "SpeedButton4", QString());

    struct Check {
        const char *name;
        const char *caption;
        const char *setting;
        int bit; // -1: a "1"/"0" box
    };
    // Several boxes may share one setting, each with its own bit: save_property has bits 0 and 1
    // here, log_detailed bits 1, 2 and 3. Two boxes with the same setting and bit would edit the
    // same value.
    const Check checks[] = {
        {"etemporaly_delete_on_exit", "Delete temporaly directory on exit", "temporaly_delete_on_exit", -1},
        {"etemporaly_confirm_delete", "Confirm delete temporaly directory", "temporaly_confirm_delete", -1},
        {"eTransaction", "Save in transaction", "save_property", 0},
        {"eAutoSave", "Auto save", "save_property", 1},
        {"eTimed", "Timed actions to log", "log_detailed", 1},
        {"eLoged", "Loged", "log_detailed", 2},
        {"eLogedDetailed", "Loged detail", "log_detailed", 3},
        {"eshowweb", nullptr, "showweb", 0},
    };
    for (const Check &c : checks) {
        TTBCheckBox *box = nullptr;
        if (c.bit < 0) {
            box = new TTBCheckBox(general);
        } else {
            auto *bitBox = new TTbBitCheckBox(general);
            bitBox->SetBit(c.bit);
            box = bitBox;
        }
        box->setObjectName(QString::fromLatin1(c.name));
        // Only eshowweb has a null caption; its text is looked up by key, with the Czech wording
        // as the default.
        box->setText(c.caption ? QString::fromLatin1(c.caption)
                               : KelTextOr(QStringLiteral("FrmSetting.eshowweb.text"),
                                           QStringLiteral("Upozorňovat na nové verze")));
        grid->addWidget(box, row++, 0, 1, 3);
        m_bindings.push_back({box, QString::fromLatin1(c.setting)});
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1); // the path boxes take the dialog's width
    paProperties->addTab(general, QStringLiteral("&General"));

    auto *web = new QWidget;
    web->setObjectName(QStringLiteral("tsWeb"));
    auto *webGrid = new QGridLayout(web);
    auto *heading = new QLabel(QStringLiteral("Kelbasedesk Comunity Page"), web);
    heading->setObjectName(QStringLiteral("lwHeading"));
    webGrid->addWidget(heading, 0, 0, 1, 2);
    auto *note = new QLabel(QStringLiteral("This setting use for on-line help on the web."), web);
    note->setObjectName(QStringLiteral("lwNote"));
    webGrid->addWidget(note, 1, 0, 1, 2);
    auto *login = new TTbEdit(web);
    login->setObjectName(QStringLiteral("ewLogin"));
    auto *loginLabel = new QLabel(QStringLiteral("Login:"), web);
    loginLabel->setObjectName(QStringLiteral("lwLogin"));
    webGrid->addWidget(loginLabel, 2, 0);
    webGrid->addWidget(login, 2, 1);
    auto *passwd = new TTbEdit(web);
    passwd->setObjectName(QStringLiteral("ewPasswd"));
    passwd->setEchoMode(QLineEdit::Password);
    auto *passwdLabel = new QLabel(QStringLiteral("Password:"), web);
    passwdLabel->setObjectName(QStringLiteral("lwPasswd"));
    webGrid->addWidget(passwdLabel, 3, 0);
    webGrid->addWidget(passwd, 3, 1);
    bwLogin = new QPushButton(QStringLiteral("Login"), web);
    bwLogin->setObjectName(QStringLiteral("bwLogin"));
    connect(bwLogin, &QPushButton::clicked, this, [this] { bwLoginClick(); });
    webGrid->addWidget(bwLogin, 4, 1, Qt::AlignRight);
    webGrid->setRowStretch(5, 1);
    // Both web edits join the same list as the other controls, so OK and Cancel cover them too;
    // the Login button itself saves nothing.
    m_bindings.push_back({login, QStringLiteral("weblogin")});
    m_bindings.push_back({passwd, QStringLiteral("webpasswd")});
    paProperties->addTab(web, QStringLiteral("Web"));

    StatusBar1 = new QStatusBar(MainPanel);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("OK"), MainPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), MainPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Escape goes through CancelButtonClick, so the edit is reverted before the window closes.
    CancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    // Runs once all controls exist and before sizeHint() is read, because translated captions can
    // change the width the layout asks for.
    TranslateForm();
    // Wide enough that the path boxes show a typical path whole (some 60 characters).
    const QSize hint = sizeHint();
    // With an average character width of 7 pixels this adds 7 * 45 = 315 to the hint. Column 1
    // takes the gain, as it alone has a stretch factor.
    resize(hint.width() + fontMetrics().averageCharWidth() * pathBoxExtraChars, hint.height());
}

TFrmSetting::~TFrmSetting()
{
    // Does nothing after OK or Cancel, which have already called finish(); it matters when the
    // dialog is destroyed while still bound.
    finish();
}

// Adds one row of label, edit and browse button, and binds the edit to aSetting. aPage must
// already have a QGridLayout, since the static_cast does not check it. The label is named after
// the edit: ebackup_directory gives lebackup_directory.
TTbEdit *TFrmSetting::addDirectory(QWidget *aPage, int aRow, const QString &aName, const QString &aLabel,
                                   const QString &aSetting, const QString &aButton, const QString &aTitle)
{
    auto *grid = static_cast<QGridLayout *>(aPage->layout());
    auto *label = new QLabel(aLabel, aPage);
    label->setObjectName(QStringLiteral("l") + aName);
    auto *edit = new TTbEdit(aPage);
    edit->setObjectName(aName);
    auto *button = new QToolButton(aPage);
    button->setObjectName(aButton);
    button->setText(QStringLiteral("..."));
    // The lambda copies aSetting and aTitle, because the click comes long after these references
    // have ended.
    if (aTitle.isEmpty())
        connect(button, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    else
        connect(button, &QToolButton::clicked, this,
                [this, aSetting, aTitle] { BrowseDirectory(aSetting, aTitle); });
    grid->addWidget(label, aRow, 0);
    grid->addWidget(edit, aRow, 1);
    grid->addWidget(button, aRow, 2);
    m_bindings.push_back({edit, aSetting});
    return edit;
}

void TFrmSetting::SetControler(TKelItemObject *aItem)
{
    // Must come before the base call, while Controler is still the old item, so that the old item
    // gets its handler back. A null aItem therefore only unbinds.
    finish();
    TFrm1Object::SetControler(aItem);
    if (!aItem)
        return;
    // The passwords are shown (and edited) as stored.
    if (auto *properties = dynamic_cast<TKelProperties *>(aItem))
        properties->ReadSecrets();
    // Boxes that share a setting each look up the same field name. Bit boxes derive from
    // TTBCheckBox, so they take the second branch.
    for (const Binding &b : m_bindings) {
        TMavField *field = aItem->GetFBN(b.setting);
        if (auto *edit = qobject_cast<TTbEdit *>(b.control))
            edit->SetField(field);
        else if (auto *box = qobject_cast<TTBCheckBox *>(b.control))
            box->SetField(field);
    }
    // Kept for finish() to put back. The handler is swapped only after the fields are bound, so
    // binding them does not reach eChangeField.
    m_previousChangeField = aItem->OnChangeField;
    aItem->OnChangeField = [this](TMavField *aField) { eChangeField(aField); };
    m_bound = true;
    aItem->BeginEdit();
}

void TFrmSetting::eChangeField(TMavField *aField)
{
    static const QStringList directories{QStringLiteral("package_directory"),
                                         QStringLiteral("backup_directory"),
                                         QStringLiteral("temporaly_directory")};
    // Names are compared without regard to case. The other paths, such as repair_directory, keep
    // the text they were given.
    if (!aField || !directories.contains(aField->Name(), Qt::CaseInsensitive))
        return;
    const QString value = aField->GetString();
    const QString withSeparator = BackSlashToDir(value);
    // Writing only on a difference stops a loop: if SetString reports its change back here, a
    // value that already has its separator is not written again.
    if (withSeparator != value)
        aField->SetString(withSeparator);
}

// Called from SetControler, OK, Cancel and the destructor, so it must bear repeated calls. m_bound
// ensures that: without it a second call would overwrite the item's handler with the emptied
// m_previousChangeField.
void TFrmSetting::finish()
{
    // The item outlives the dialog: it must not call into a freed form.
    if (m_bound && Controler)
        Controler->OnChangeField = m_previousChangeField;
    m_bound = false;
    m_previousChangeField = nullptr;
}

// Enter can press the default button while the focus stays in an edit, whose text must then still
// be written. This happens before finish(), while eChangeField is connected and can add a missing
// separator.
void TFrmSetting::OkButtonClick()
{
    // Leaving the edit writes its text into its field.
    if (auto *edit = qobject_cast<TTbEdit *>(QApplication::focusWidget()))
        edit->ExitEdit(OkButton);
    OkButton->setFocus();
    if (Controler) {
        TKelItemObject *item = Controler;
        // Detached before ApplyEdit, so changes made while applying no longer reach eChangeField.
        finish();
        item->ApplyEdit();
    }
    close();
}

void TFrmSetting::CancelButtonClick()
{
    CancelButton->setFocus();
    if (Controler) {
        TKelItemObject *item = Controler;
        // Detached before RevertEdit, so the values put back are not altered by eChangeField.
        finish();
        item->RevertEdit();
    }
    close();
}

void TFrmSetting::BrowseDirectory(const QString &aSetting, const QString &aTitle)
{
    const QString folder = SelectNetDirectory(aTitle);
    if (folder.isEmpty() || !Controler)
        return;
    // The value goes to the field, so a new backup directory passes through eChangeField like a
    // typed one.
    if (TMavField *field = Controler->GetFBN(aSetting))
        field->SetString(folder);
}

void TFrmSetting::SpeedButton4Click()
{
    TFileDialogRequest request;
    // A save dialog, since the log file need not exist yet.
    request.kind = TFileDialogRequest::SaveFile;
    request.defaultExt = QStringLiteral("log");
    request.fileName = QStringLiteral("Kelbase.log");
    request.filter = QStringLiteral("Log files (*.log)|*.log");
    const QString fileName = RunFileDialog(request);
    if (fileName.isEmpty() || !Controler)
        return;
    if (TMavField *field = Controler->GetFBN(QStringLiteral("log_filename")))
        field->SetString(fileName);
}

void TFrmSetting::bwLoginClick()
{
    QUrl url(QString::fromLatin1(communityLoginUrl));
    if (Controler) {
        // A blank login leaves the address without a query; user1 gives ?login=user1. A null
        // Controler has the same result as a blank login.
        if (TMavField *login = Controler->GetFBN(QStringLiteral("weblogin"));
            login && !login->GetString().isEmpty()) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("login"), login->GetString());
            url.setQuery(query);
        }
    }
    // Without a hook the click has no effect.
    if (OpenUrlHook)
        OpenUrlHook(url);
}

// The name must match exactly, case included. Settings bound only to check boxes, such as
// save_property, give nullptr.
TTbEdit *TFrmSetting::EditOf(const QString &aSetting) const
{
    for (const Binding &b : m_bindings)
        if (b.setting == aSetting)
            if (auto *edit = qobject_cast<TTbEdit *>(b.control))
                return edit;
    return nullptr;
}

TTBCheckBox *TFrmSetting::CheckBoxOf(const QString &aName) const
{
    // Found by object name because a setting does not identify one box: log_detailed has three.
    return findChild<TTBCheckBox *>(aName);
}
