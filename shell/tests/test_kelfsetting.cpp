// The settings dialog: bound controls, directories with their separator, bit boxes, OK and Cancel.
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "codes.h"
#include "kelfsetting.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"
#include "secretstore.h"
#include "shelltest.h"
#include "tbedit.h"

namespace
{

// Drives the settings dialog against a Properties object that is rebuilt for each test with the
// application directory set to a temporary one. Tests look up controls by setting name or object
// name, act on them and read the result back from Properties. Bound controls write there at once,
// before OK; Cancel puts the earlier values back. The hooks stand in for the command line, the
// file dialogs and the opening of web pages, and must be set before the action that uses them.
class SettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        // Must come before GetProperties, so that the settings are created with the temporary
        // directory in place.
        SetAppDir(dir.path() + u'/');
        KelParametersHook = [] { return QStringList(); };
        OpenUrlHook = [this](const QUrl &aUrl) {
            opened.append(aUrl);
            return true;
        };
        GetProperties();
    }
    void TearDown() override
    {
        // Properties goes first, while the application directory still points to the temporary
        // one.
        DoneProperties();
        SetFileDialogHook(nullptr);
        OpenUrlHook = nullptr;
        KelParametersHook = nullptr;
        SetAppDir(QString());
    }
    // Sets the text and then plays the leaving of the field through ExitEdit, after which the
    // tests expect the setting to hold the value. A failed ASSERT returns only from this helper,
    // not from the calling test.
    static void type(TTbEdit *aEdit, const QString &aText)
    {
        ASSERT_NE(aEdit, nullptr);
        aEdit->setText(aText);
        aEdit->ExitEdit(nullptr);
    }
    QTemporaryDir dir;
    QList<QUrl> opened;
};

} // namespace

TEST_F(SettingTest, threeDirectoriesGetSeparatorOthersStayAsTyped)
{
    TFrmSetting form;
    form.SetControler(Properties);
    // The first two gain a separator, the third already ends in one and must not get a second, and
    // the last two are stored exactly as typed.
    struct Case {
        QString setting;
        QString typed;
        QString stored;
    } cases[] = {
        {"package_directory", "/opt/kel/pkg", "/opt/kel/pkg/"},
        {"backup_directory", "/opt/kel/bak", "/opt/kel/bak/"},
        {"temporaly_directory", "/tmp/kel/", "/tmp/kel/"},
        {"repair_directory", "/opt/kel/rep", "/opt/kel/rep"},
        {"savedata_directory", "/opt/kel/save", "/opt/kel/save"},
    };
    for (const Case &c : cases) {
        type(form.EditOf(c.setting), c.typed);
        EXPECT_EQ(Properties->GetSetting(c.setting), c.stored) << c.setting.toStdString();
        EXPECT_EQ(form.EditOf(c.setting)->text(), c.stored);
    }
    form.OkButtonClick();
    EXPECT_EQ(Properties->GetSetting("package_directory"), "/opt/kel/pkg/");
}

TEST_F(SettingTest, cancelRestoresEveryChangedSetting)
{
    const QString backup = Properties->GetSetting("backup_directory");
    const QString login = Properties->GetSetting("weblogin");
    const int save = Properties->GetSettingInt("save_property");
    {
        TFrmSetting form;
        form.SetControler(Properties);
        type(form.EditOf("backup_directory"), "/elsewhere");
        type(form.EditOf("weblogin"), "someone");
        form.CheckBoxOf("eAutoSave")->click();
        // Makes sure the click really changed the value; otherwise the restore check below would
        // prove nothing.
        ASSERT_NE(Properties->GetSettingInt("save_property"), save);
        form.CancelButtonClick();
    }
    EXPECT_EQ(Properties->GetSetting("backup_directory"), backup);
    EXPECT_EQ(Properties->GetSetting("weblogin"), login);
    EXPECT_EQ(Properties->GetSettingInt("save_property"), save);
}

TEST_F(SettingTest, bitBoxesChangeOneBitEach)
{
    // The boxes share one number: eTransaction is bit 1 and eAutoSave bit 2. Starting from 1,
    // ticking eAutoSave gives 3 and clearing eTransaction leaves 2. eLogedDetailed is bit 8 of the
    // other setting, so 0 becomes 8.
    Properties->SetSetting("save_property", "1");
    Properties->SetSetting("log_detailed", "0");
    TFrmSetting form;
    form.SetControler(Properties);
    EXPECT_TRUE(form.CheckBoxOf("eTransaction")->isChecked());
    EXPECT_FALSE(form.CheckBoxOf("eAutoSave")->isChecked());
    form.CheckBoxOf("eAutoSave")->click();
    EXPECT_EQ(Properties->GetSettingInt("save_property"), 3);
    form.CheckBoxOf("eLogedDetailed")->click();
    EXPECT_EQ(Properties->GetSettingInt("log_detailed"), 8);
    form.CheckBoxOf("eTransaction")->click();
    EXPECT_EQ(Properties->GetSettingInt("save_property"), 2);
    form.OkButtonClick();
    EXPECT_EQ(Properties->GetSettingInt("save_property"), 2);
    EXPECT_EQ(Properties->GetSettingInt("log_detailed"), 8);
}

TEST_F(SettingTest, folderButtonsAndLogFileGoThroughDialogs)
{
    TFrmSetting form;
    form.SetControler(Properties);
    QList<TFileDialogRequest> asked;
    QString answer = "/srv/backup";
    // Captures answer by reference, so each later change of it decides what the next dialog
    // returns.
    SetFileDialogHook([&](const TFileDialogRequest &aRequest) {
        asked.append(aRequest);
        return answer;
    });
    form.findChild<QToolButton *>("bAlias")->click();
    EXPECT_EQ(Properties->GetSetting("backup_directory"), "/srv/backup/");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, TFileDialogRequest::SelectDirectory);
    EXPECT_EQ(asked[0].title, "Backup directory");

    answer.clear(); // cancelled: nothing changes
    form.findChild<QToolButton *>("SpeedButton2")->click();
    EXPECT_NE(Properties->GetSetting("repair_directory"), "");

    answer = dir.path() + "/my.log";
    form.findChild<QToolButton *>("SpeedButton4")->click();
    EXPECT_EQ(asked.last().kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(asked.last().fileName, "Kelbase.log");
    // A file name is stored as chosen, with no separator added.
    EXPECT_EQ(Properties->GetSetting("log_filename"), answer);
    form.CancelButtonClick();
}

TEST_F(SettingTest, closedDialogNoLongerHearsSettingChanges)
{
    int heard = 0;
    Properties->OnChangeField = [&](TMavField *) { ++heard; };
    {
        TFrmSetting form;
        form.SetControler(Properties);
        form.OkButtonClick();
    }
    // A link left behind by the destroyed dialog would be followed here. The value also stays "/x"
    // without a separator, so it is the dialog that adds one, not SetSetting.
    Properties->SetSetting("package_directory", "/x");
    // Counts from before the dialog was made, so 1 also means that binding and OK did not call
    // this handler.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Properties->GetSetting("package_directory"), "/x");
}

TEST_F(SettingTest, theStoredPasswordIsShown)
{
    KelSecrets::Write("settings|webpasswd", "stored pw");
    // SetUp built Properties before the secret was written, so it is rebuilt to load it.
    DoneProperties();
    GetProperties();
    TFrmSetting form;
    form.SetControler(Properties);
    EXPECT_EQ(form.EditOf("webpasswd")->text(), "stored pw");
    form.CancelButtonClick();
    // TearDown does not touch the secret store, so the test removes its own entry.
    KelSecrets::Remove("settings|webpasswd");
}

TEST_F(SettingTest, loginOpensCommunityPageWithoutPassword)
{
    Properties->SetSetting("weblogin", "jan");
    Properties->SetSetting("webpasswd", "tajne heslo");
    TFrmSetting form;
    form.SetControler(Properties);
    EXPECT_EQ(form.EditOf("webpasswd")->echoMode(), QLineEdit::Password);
    form.bwLogin->click();
    ASSERT_EQ(opened.size(), 1);
    // Looks for the first word only, because the space in the password could be encoded in the
    // address and hide a match of the whole.
    EXPECT_FALSE(opened[0].toString().contains("tajne"));
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("login"), "jan");
    form.CancelButtonClick();
}
