// The about and splash window: version, arc texts, painting, the timer's product line, loading
// lines and clicks.
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "kelfabout.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"
#include "shelltest.h"

namespace
{

class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        SetAppDir(dir.path() + u'/');
        KelParametersHook = [] { return QStringList(); };
    }
    void TearDown() override
    {
        DoneProperties();
        RegistryWriteStringHook = nullptr;
        KelParametersHook = nullptr;
        SetAppDir(QString());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AboutTest, versionComesFromBuild)
{
    const QString version = GetExeVersion(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(GetExeVersion(dir.path() + "/missing"), QString());
    EXPECT_EQ(GetExeVersion(QString()), QString());
}

TEST_F(AboutTest, creationWritesVersionAndShowsItInBanner)
{
    QStringList written;
    RegistryWriteStringHook = [&](const QString &aKey, const QString &aName, const QString &aValue) {
        written << aKey << aName << aValue;
        return true;
    };
    TFrmAbout about;
    const QString version = GetExeVersion(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(written,
              (QStringList{"\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion", "Version", version}));
    EXPECT_TRUE(about.Banner().contains(version));
    EXPECT_EQ(about.size(), QSize(400, 400));
}

TEST(ArcText, pointsOfCircle)
{
    struct Case {
        double angle;
        QPoint point;
    } cases[] = {{270, {202, 380}}, {180, {22, 200}}, {90, {202, 20}}, {0, {382, 200}}, {45, {329, 72}}};
    for (const Case &c : cases) {
        const QPoint p = ArcPoint(202, 200, c.angle, 180);
        // trunc of a cosine next to zero may land one below
        EXPECT_NEAR(p.x(), c.point.x(), 1) << c.angle;
        EXPECT_NEAR(p.y(), c.point.y(), 1) << c.angle;
    }
}

TEST(ArcText, directionAndStepFollowTilt)
{
    ensureApplication();
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    EXPECT_DOUBLE_EQ(DrawArcText(canvas, 202, 200, 180, 236, 180, QString(), Qt::white), 236);
    const double lower = DrawArcText(canvas, 202, 200, 180, 236, 180, "Kelbase", Qt::white);
    const double upper = DrawArcText(canvas, 202, 200, -2, 230, 197, "Kelbase", Qt::white);
    EXPECT_GT(lower, 236 + 7 * 0.2);
    EXPECT_LT(upper, 230 - 7 * 0.2);
    // A larger radius covers a smaller arc for the same text.
    EXPECT_LT(230 - upper, lower - 236);
    canvas.end();
    // Something white was written near the start of the lower arc.
    bool drawn = false;
    const QPoint start = ArcPoint(202, 200, 236, 180);
    for (int y = start.y() - 15; y < start.y() + 15 && !drawn; ++y)
        for (int x = start.x() - 15; x < start.x() + 15 && !drawn; ++x)
            drawn = image.rect().contains(x, y) && qGray(image.pixel(x, y)) > 128;
    EXPECT_TRUE(drawn);
}

TEST_F(AboutTest, splashPaintsAtSeveralSizes)
{
    TFrmAbout about;
    about.evntLoading("kelLite.so", nullptr);
    for (const QSize size : {QSize(400, 400), QSize(64, 64), QSize(1200, 900)}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The window's centre at the image's centre.
        about.render(&image, QPoint(size.width() / 2 - 200, size.height() / 2 - 200));
        EXPECT_NE(image.pixel(size.width() / 2, size.height() / 2), qRgba(0, 0, 0, 0)) << size.width();
    }
    // The window is round: its corners stay unpainted.
    QImage full(400, 400, QImage::Format_ARGB32);
    full.fill(Qt::transparent);
    about.render(&full);
    EXPECT_EQ(full.pixel(2, 2), qRgba(0, 0, 0, 0));
    EXPECT_NE(full.pixel(200, 200), qRgba(0, 0, 0, 0));
    const QImage shot = about.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(400, 400) * about.devicePixelRatio());
}

TEST_F(AboutTest, productLineWaitsForSettingsAndIsSetOnce)
{
    QFile lng(dir.path() + "/English.lng");
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("FrmAbout.evername.Caption=Kelbase Desk\r\n");
    lng.close();

    TFrmAbout about;
    about.Timer1Timer();
    EXPECT_TRUE(about.EverName().isEmpty());
    EXPECT_TRUE(about.Timer1->isActive());

    GetProperties();
    ASSERT_TRUE(waitFor([&] { return !about.Timer1->isActive(); }));
    EXPECT_EQ(about.EverName(), "Kelbase Desk");
}

TEST_F(AboutTest, eachLoadingLineReplacesThePrevious)
{
    TFrmAbout about;
    about.evntLoading("kelLite.so", nullptr);
    EXPECT_TRUE(about.LoadingLine().contains("kelLite.so"));
    about.evntLoading("kelProf.so", nullptr);
    EXPECT_TRUE(about.LoadingLine().contains("kelProf.so"));
    EXPECT_FALSE(about.LoadingLine().contains("kelLite.so"));
}

// The splash is painted once per plug-in: what it shows is always the picture of its present
// texts, as a splash painted for the first time with them shows it.
TEST_F(AboutTest, eachPaintShowsThePresentTexts_asAFreshSplashDoes)
{
    const auto shot = [](TFrmAbout &aAbout) { return aAbout.grab().toImage(); };
    TFrmAbout about;
    about.evntLoading("kelLite.so", nullptr);
    const QImage first = shot(about);
    about.evntLoading("kelProf.so", nullptr);
    const QImage second = shot(about);
    EXPECT_NE(first, second);
    {
        TFrmAbout fresh;
        fresh.evntLoading("kelProf.so", nullptr);
        EXPECT_EQ(shot(fresh), second);
    }

    // The product line comes with the settings.
    QFile lng(dir.path() + "/English.lng");
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("FrmAbout.evername.Caption=Kelbase Desk\r\n");
    lng.close();
    GetProperties();
    about.Timer1Timer();
    ASSERT_EQ(about.EverName(), "Kelbase Desk");
    const QImage withName = shot(about);
    EXPECT_NE(withName, second);
    TFrmAbout fresh;
    fresh.Timer1Timer();
    fresh.evntLoading("kelProf.so", nullptr);
    ASSERT_EQ(fresh.LoadingLine(), about.LoadingLine());
    EXPECT_EQ(shot(fresh), withName);
}

// A shown splash draws only the characters of a new loading line that changed: the window then
// holds what a paint of the whole window holds, nothing of the line before it.
TEST_F(AboutTest, aLoadingLineDrawnInPlaceLeavesNothingOfThePrevious)
{
    TFrmAbout about;
    about.show();
    ASSERT_TRUE(waitFor([&] { return about.windowHandle() && about.windowHandle()->isExposed(); }));
    const auto onScreen = [&] { return about.screen()->grabWindow(about.winId()).toImage(); };
    // A longer line, then lines of one length whose common end lands elsewhere (letters of other
    // widths before it).
    for (const char *package :
         {"kelFrmProf.so with a long name of many characters", "kelFTP.so", "kelXML.so"}) {
        about.evntLoading(package, nullptr);
        const QImage inPlace = onScreen();
        about.repaint();
        const QImage whole = onScreen();
        ASSERT_FALSE(whole.isNull());
        EXPECT_TRUE(inPlace == whole) << package;
    }
    // The line's characters: each box inside the window, all of them a thin band.
    const QList<TArcGlyph> line = ArcTextGlyphs(202, 200, 180, 270, 180, about.LoadingLine());
    ASSERT_EQ(line.size(), about.LoadingLine().size());
    qint64 area = 0;
    for (const TArcGlyph &glyph : line) {
        EXPECT_TRUE(QRect(0, 0, 400, 400).contains(glyph.box)) << int(glyph.character.unicode());
        area += qint64(glyph.box.width()) * glyph.box.height();
    }
    EXPECT_GT(area, 0);
    EXPECT_LT(area, 400 * 400 / 10);
}

TEST_F(AboutTest, clickClosesOnlyAboutBox)
{
    QPointer<TFrmAbout> splash = new TFrmAbout;
    splash->show();
    splash->SpeedButton1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());

    splash->OpenedFromMenu = true;
    splash->SpeedButton1Click();
    EXPECT_TRUE(waitFor([&] { return splash.isNull(); })); // it frees itself on close
}
