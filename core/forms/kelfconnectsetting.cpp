// Connection setting page: model, alias and login of an add-in's layout database.
#include "kelfconnectsetting.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kelccombo.h"
#include "kelcoretypes.h"
#include "keluobject.h"
#include "tbedit.h"
#include "udbtools.h"
#include "utbfields.h"

// --- TKelVSConnectSetting ---

TKelVSConnectSetting::TKelVSConnectSetting()
{
    TypeObject = KelCoreType::ConnectSetting;
}

TKelFViewer *TKelVSConnectSetting::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmConnectSetting(aOwner); // owned by aOwner
    // Binds before the page is handed over. An object that is not a TKelItemObject still yields a
    // page, with its controls unbound.
    form->SetData(aObject);
    return form;
}

// --- TFrmConnectSetting ---

TFrmConnectSetting::TFrmConnectSetting(QWidget *aOwner) : TFrmSettingPage(aOwner)
{
    setObjectName(QStringLiteral("FrmConnectSetting"));
    setWindowTitle(QStringLiteral("Connection"));

    auto label = [this](QLabel *&aLabel, const char *aName, const QString &aCaption) {
        aLabel = new QLabel(aCaption, this);
        aLabel->setObjectName(QLatin1String(aName));
    };
    // The ampersand marks the shortcut letter. It moves the focus to the matching control only
    // through the setBuddy calls below.
    label(lModel, "lModel", QStringLiteral("&Model :"));
    label(lAlias, "lAlias", QStringLiteral("&Alias :"));
    label(lLogin, "lLogin", QStringLiteral("&Login :"));
    label(lPasswd, "lPasswd", QStringLiteral("&Password :"));

    eModel = new TKelComboBox(this);
    eModel->setObjectName(QStringLiteral("eModel"));
    eModel->UseNull = false;
    auto edit = [this](TTbEdit *&aEdit, const char *aName) {
        aEdit = new TTbEdit(this);
        aEdit->setObjectName(QLatin1String(aName));
    };
    edit(eAlias, "eAlias");
    edit(eLogin, "eLogin");
    edit(ePasswd, "ePasswd");
    ePasswd->setEchoMode(QLineEdit::Password);
    ePasswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    ePromptPasswd = new TTbBitCheckBox(this);
    ePromptPasswd->setObjectName(QStringLiteral("ePromptPasswd"));
    ePromptPasswd->setText(QStringLiteral("Prompt password"));
    // The box stands for bit 0 of the status number: 3 (binary 11) shows it checked, 2 (binary 10)
    // unchecked.
    ePromptPasswd->SetBit(0);
    ePromptPasswd->ValueTrue = QStringLiteral("1");
    ePromptPasswd->ValueFalse = QStringLiteral("0");
    lModel->setBuddy(eModel);
    lAlias->setBuddy(eAlias);
    lLogin->setBuddy(eLogin);
    lPasswd->setBuddy(ePasswd);

    auto *grid = new QGridLayout;
    grid->addWidget(lModel, 0, 0);
    grid->addWidget(eModel, 0, 1);
    grid->addWidget(lAlias, 1, 0);
    grid->addWidget(eAlias, 1, 1);
    grid->addWidget(lLogin, 2, 0);
    grid->addWidget(eLogin, 2, 1);
    grid->addWidget(lPasswd, 3, 0);
    grid->addWidget(ePasswd, 3, 1);
    grid->addWidget(ePromptPasswd, 4, 1);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(eLibraryName);
    layout->addLayout(grid);
    layout->addStretch(1);
    // The pairs run front to back, each starting where the last one ended, because a call places
    // its second widget right after its first.
    setTabOrder(eModel, eAlias);
    setTabOrder(eAlias, eLogin);
    setTabOrder(eLogin, ePasswd);
    setTabOrder(ePasswd, ePromptPasswd);
    // Comes after all parts are made and named, since translation covers only the named children
    // it finds.
    TranslateForm();
}

TFrmConnectSetting::~TFrmConnectSetting()
{
    // Members such as m_models are destroyed after this body but before the child controls, so
    // without this step the combo would still point at a freed list.
    unbind();
}

// Can run several times, since it only sets null: SetData, MyCloseForm and the destructor each
// call it, in whatever order they come.
void TFrmConnectSetting::unbind()
{
    // The item may outlive the page, and the page's combo must not outlive the model list.
    eModel->SetField(nullptr);
    eModel->SetListSource(nullptr);
    eAlias->SetField(nullptr);
    eLogin->SetField(nullptr);
    ePasswd->SetField(nullptr);
    ePromptPasswd->SetField(nullptr);
}

TKelListObject *TFrmConnectSetting::Models()
{
    // The list is built once per page, so models registered after the first call do not appear in
    // it.
    if (m_models)
        return m_models.get();
    m_models = std::make_unique<TKelListObject>(nullptr);
    const TMavModelCaptionList &models = ModelList();
    for (int i = 0; i < models.Count(); ++i) {
        const TMavModelCaption *model = models.GetItem(i);
        // AdoptItem takes over ownership and returns a plain pointer, through which the fields are
        // filled before AddItem enters the finished item in the list.
        TKelItemObject *item = m_models->AdoptItem(std::make_unique<TKelItemObject>(m_models.get()));
        item->Fields->AddField(QStringLiteral("name"), kft_string, model->Name);
        item->Fields->AddField(QStringLiteral("descpt"), kft_string, model->Caption);
        item->Fields->AddField(QStringLiteral("editor"), kft_string, model->Editor);
        m_models->AddItem(item);
    }
    return m_models.get();
}

void TFrmConnectSetting::SetData(TKelObject *aObject)
{
    // Releases the previous item first, so that the controls no longer refer to it while the base
    // switches to the new one.
    unbind();
    TFrmSettingPage::SetData(aObject);
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    // Gives null both for an object of another class and for a missing field, and
    // SetField(nullptr) leaves that control unbound.
    auto field = [item](const char *aName) { return item ? item->GetFBN(QLatin1String(aName)) : nullptr; };
    // Shown text and stored value are both the model's "name"; the caption in "descpt" is not used
    // by this combo.
    eModel->SetListFieldName(QStringLiteral("name"));
    eModel->SetListFieldValue(QStringLiteral("name"));
    // The entries are supplied before the field is bound, so the combo has something to match the
    // stored model against.
    eModel->SetListSource(Models());
    eModel->SetField(field("model"));
    eAlias->SetField(field("alias"));
    eLogin->SetField(field("login"));
    ePasswd->SetField(field("passwd"));
    ePromptPasswd->SetField(field("status"));
}

void TFrmConnectSetting::MyCloseForm()
{
    // Lets go of the fields while the item is still attached; the base detaches the page from it
    // afterwards.
    unbind();
    TFrmSettingPage::MyCloseForm();
}
