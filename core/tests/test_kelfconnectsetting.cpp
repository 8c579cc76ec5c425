// The connection setting page: its factory, the model list, the bit of "Prompt password", and a
// password typed on the page that ends in the secret store, not in the configuration file.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "inifile.h"
#include "kelccombo.h"
#include "kelcoretypes.h"
#include "kelfconnectsetting.h"
#include "kelflibsettings.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "kelulibsetting.h"
#include "secretstore.h"
#include "tbedit.h"
#include "udbtools.h"
#include "utbfields.h"

namespace
{

// Registers a library without a plug-in file, holding one connection method and the factory of its
// setting page, and loads a setting item for that method.
class ConnectSetting : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        ASSERT_TRUE(config.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring here: the private file holds secrets
        // Points the configuration directory at a temporary one, so that secrets written by a test
        // do not land among the user's own.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        start();
        owner = std::make_unique<QWidget>();
        lib = LibraryList->AddExeLibrary("kelConnTest.so");
        lib->AddMethod(std::make_unique<TKelMethod>());
        lib->AddViewer(std::make_unique<TKelVSConnectSetting>());
        setting = std::make_unique<TKelSConnectSetting>();
        // The method is set before the values are loaded. The second item in the password test is
        // set up in the same order and finds what the first one saved.
        setting->SetMethod(lib->GetMethod(0));
        setting->LoadSettings();
    }
    void TearDown() override
    {
        KelShowModalHook = nullptr;
        // Carries out pending deleteLater calls now, while the setting that the pages show still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        owner.reset(); // the pages go before their item
        setting.reset();
        // The library owns the method the setting was given, so it is unloaded only after the
        // setting is gone.
        LibraryList->UnLoad("kelConnTest.so");
        KelServiceTest::TearDown();
    }
    // The page the factory makes for the setting, in a widget of the test.
    TFrmConnectSetting *page()
    {
        auto *form = lib->GetView(0)->CreateView(owner.get(), setting.get());
        // Gives null if the factory makes another kind of form. The page belongs to the owner
        // widget and is deleted with it.
        return dynamic_cast<TFrmConnectSetting *>(form);
    }
    static void typeAndLeave(TTbEdit *aEdit, const QString &aText)
    {
        aEdit->setText(aText);
        // Without a real focus change nothing tells the edit that the user has left it, so the
        // leave step is called by hand.
        aEdit->ExitEdit(aEdit);
    }

    QTemporaryDir config;
    std::unique_ptr<QWidget> owner;
    // A plain pointer: the registry owns the library, and UnLoad ends it.
    TKelLibrary *lib = nullptr;
    std::unique_ptr<TKelSConnectSetting> setting;
};

} // namespace

TEST_F(ConnectSetting, factory_makesTheConnectionPageForType50_ownedByItsOwner_andShowingTheItem)
{
    TKelView *view = lib->GetView(0);
    EXPECT_EQ(view->TypeObject, KelCoreType::ConnectSetting);
    EXPECT_EQ(view->Bitmap, nullptr);
    TFrmConnectSetting *form = page();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parentWidget(), owner.get());
    EXPECT_EQ(form->Data, setting.get());
    EXPECT_EQ(form->windowTitle(), "Connection");
    EXPECT_EQ(form->eLibraryName->text(), "kelConnTest.so");
    EXPECT_EQ(form->ePasswd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ePromptPasswd->text(), "Prompt password");
}

TEST_F(ConnectSetting, modelCombo_listsExactlyTheRegisteredModelsInOrder_andWritesTheChosenName)
{
    TFrmConnectSetting *form = page();
    QStringList registered;
    for (int i = 0; i < ModelList().Count(); ++i)
        registered.append(ModelList().GetItem(i)->Name);
    QStringList entries;
    for (int i = 0; i < form->eModel->count(); ++i)
        entries.append(form->eModel->itemText(i));
    EXPECT_EQ(entries, registered);
    TKelListObject *models = form->Models();
    // A second call must return the same list, since the combo takes its entries from it.
    EXPECT_EQ(form->Models(), models); // built once
    const int sqlite = ModelList().IndexOf("NATIVE-SQLITE");
    ASSERT_GE(sqlite, 0);
    // The position in ModelList serves as the position in the page's list, which holds only if
    // both keep the same order.
    TKelItemObject *item = models->GetItem(sqlite);
    EXPECT_EQ(item->GetFBN("name")->GetValue(), "NATIVE-SQLITE");
    EXPECT_EQ(item->GetFBN("descpt")->GetValue(), ModelList().GetItem(sqlite)->Caption);
    EXPECT_EQ(item->GetFBN("editor")->GetValue(), ModelList().GetItem(sqlite)->Editor);

    form->eModel->setCurrentIndex(sqlite);
    // setCurrentIndex alone does not count as a user's pick in Qt, so the signal is sent by hand.
    emit form->eModel->activated(sqlite);
    EXPECT_EQ(setting->GetFBN("model")->GetValue(), "NATIVE-SQLITE");
    setting->GetFBN("model")->SetString(registered[0]); // written elsewhere: the combo follows
    EXPECT_EQ(form->eModel->currentIndex(), 0);
}

TEST_F(ConnectSetting, promptPassword_setsAndClearsOnlyBit0OfStatus)
{
    // 6 is binary 110, so bit 0 is clear and the box starts unchecked. A click gives 7, binary
    // 111, and the next one 6 again, with the two upper bits untouched.
    setting->GetFBN("status")->SetInteger(6);
    TFrmConnectSetting *form = page();
    EXPECT_FALSE(form->ePromptPasswd->isChecked());
    form->ePromptPasswd->click();
    EXPECT_EQ(setting->GetFBN("status")->GetInteger(), 7);
    form->ePromptPasswd->click();
    EXPECT_EQ(setting->GetFBN("status")->GetInteger(), 6);
}

TEST_F(ConnectSetting, passwordTypedInTheSettingsDialog_goesToTheSecretStore_notToTheConfigurationFile)
{
    TKelLibSettingList list(nullptr);
    // The list only refers to the setting, which the fixture goes on owning.
    list.AddReference(setting.get());
    setting->BeginEdit();
    auto *dialog = new TFrmLibrarySettings;
    dialog->SetSettingList(&list);
    ASSERT_EQ(dialog->pcSettings->count(), 1);
    EXPECT_EQ(dialog->pcSettings->tabText(0), "Connection");
    // The hook plays the user: it runs inside ShowModal, types into the page and presses OK, which
    // gives the mrOk checked below. The cast to the connection page relies on it being the
    // dialog's single page.
    KelShowModalHook = [this](QWidget *aForm) {
        auto *settings = static_cast<TFrmLibrarySettings *>(aForm);
        auto *form = static_cast<TFrmConnectSetting *>(settings->Pages.GetView(0));
        typeAndLeave(form->eAlias, "/srv/db/layout.fdb");
        typeAndLeave(form->eLogin, "SYSDBA");
        typeAndLeave(form->ePasswd, "masterkey-9");
        settings->bOk->click();
    };
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    delete dialog; // the pages leave the item before it is applied
    EXPECT_TRUE(setting->ApplyEdit());
    // Saving comes after ApplyEdit, so that the values typed in the dialog are the ones written.
    setting->Save();

    const QString file = QString::fromUtf8(readFile(Properties->GetConfigFile()));
    // The whole file is searched first, so the password may not appear under another key either.
    EXPECT_FALSE(file.contains("masterkey-9")) << file.toStdString();
    TIniFile ini(Properties->GetConfigFile());
    EXPECT_FALSE(ini.ValueExists(setting->SectionName(), "PASSWD"));
    EXPECT_EQ(ini.ReadString(setting->SectionName(), "LOGIN", ""), "SYSDBA");
    EXPECT_EQ(KelSecrets::Read(setting->SecretKey()), "masterkey-9");
    EXPECT_EQ(setting->GetFBN("passwd")->GetValue(), "masterkey-9"); // the item keeps it in memory

    // A new item for the same method stands for the next start. The file has no password, so the
    // one it shows must come from the secret store, while the alias comes back with the saved
    // settings.
    TKelSConnectSetting reread;
    reread.SetMethod(lib->GetMethod(0));
    reread.LoadSettings();
    EXPECT_EQ(reread.GetFBN("passwd")->GetValue(), "masterkey-9");
    EXPECT_EQ(reread.GetFBN("alias")->GetValue(), "/srv/db/layout.fdb");
}
