// Library settings: fields read from and written to the add-in's section of the configuration.
#include "kelulibsetting.h"

#include "inifile.h"
#include "kelcoretypes.h"
#include "kelservicetest.h"
#include "utbfields.h"

namespace
{

// The default holds plain slashes. With nothing stored yet, a load has to hand it back as it is
// and must not unescape it.
class PathSetting : public TKelLibSettingItem
{
public:
    void New() override { Fields->AddField("alias", kft_string, "/srv/data/Layout/x.sqlite"); }
};

using LibSetting = KelServiceTest;

TEST_F(LibSetting, aDefaultWithSlashes_survivesLoading_andAStoredValueIsUnescaped)
{
    start();
    PathSetting setting;
    setting.LoadSettings();
    EXPECT_EQ(setting.GetFBN("alias")->GetString(), "/srv/data/Layout/x.sqlite");

    // In the file each "/" is doubled and the CR LF pair becomes "/n", so "/a/b\r\nc" is stored as
    // "//a//b/nc".
    setting.GetFBN("alias")->SetValue("/a/b\r\nc");
    setting.Save();
    EXPECT_EQ(TIniFile(Properties->GetConfigFile()).ReadString(setting.SectionName(), "ALIAS", ""),
              "//a//b/nc");
    // A second object starts from the default, so the value it returns can only come from the file
    // and not from the first object's memory.
    PathSetting reread;
    reread.LoadSettings();
    EXPECT_EQ(reread.GetFBN("alias")->GetValue(), "/a/b\r\nc");
}

TEST_F(LibSetting, freshConnectSetting_hasItsFiveFieldsInOrder_withStatus0)
{
    start();
    TKelSConnectSetting setting;
    setting.New();
    EXPECT_EQ(setting.TypeObject, KelCoreType::ConnectSetting);
    QStringList names;
    for (int i = 0; i < setting.Fields->Count(); ++i)
        names.append(setting.Fields->GetField(i)->Name());
    EXPECT_EQ(names, (QStringList{"model", "alias", "login", "passwd", "status"}));
    // A fresh setting has a real 0 here, while the text fields start empty.
    EXPECT_EQ(setting.GetFBN("status")->GetInteger(), 0);
    EXPECT_EQ(setting.GetFBN("model")->GetValue(), "");
}

} // namespace
