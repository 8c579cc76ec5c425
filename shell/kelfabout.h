// Unit kelfabout: TFrmAbout, the round window with texts along circular arcs; the splash screen
// while the plug-ins load (one line per plug-in) and the about box of the Help menu.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

#include "kelflangform.h"

class QColor;
class QPainter;
class QTimer;
class TKelLibrary;

// The program's version "major.minor.build" from the build's constants; empty when the file
// does not exist.
QString GetExeVersion(const QString &aFileName);

// The point of the circle (centre, radius) at the angle in degrees, counter-clockwise from the
// positive x axis, screen y pointing down; coordinates truncated.
QPoint ArcPoint(int aCentreX, int aCentreY, double aAngle, int aRadius);

// Writes one character turned by tilt + angle degrees (counter-clockwise), "Verdana" 8 points bold,
// with its top left corner at (x, y).
void DrawRotatedChar(QPainter &aCanvas, int aX, int aY, double aTilt, double aAngle, const QString &aText,
                     const QColor &aColor);
// Writes the text along the circle from the start angle: with tilt 180 upright along the lower
// arc with growing angles, otherwise clockwise. Answers the angle after the last character.
double DrawArcText(QPainter &aCanvas, int aCentreX, int aCentreY, double aTilt, double aStartAngle,
                   int aRadius, const QString &aText, const QColor &aColor);

// One character of an arc text as DrawArcText draws it: its corner, turn and box (with a margin).
struct TArcGlyph {
    QPoint at;
    double angle = 0;
    QChar character;
    QRect box;
    bool operator==(const TArcGlyph &) const = default;
};
QList<TArcGlyph> ArcTextGlyphs(int aCentreX, int aCentreY, double aTilt, double aStartAngle, int aRadius,
                               const QString &aText);
// Stores a string value under a key of the local machine's registry; False when the key cannot be
// opened. The registry stand-in by default; unset, the value is not written.
extern std::function<bool(const QString &aKey, const QString &aName, const QString &aValue)>
    RegistryWriteStringHook;

class TFrmAbout : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *aOwner = nullptr);
    ~TFrmAbout() override;

    bool OpenedFromMenu = false; // set by the About action; a click then closes the window
    QTimer *Timer1 = nullptr;

    // The version banner drawn along the upper arc.
    QString Banner() const { return m_banner; }
    // The product line drawn at the first tick once the settings exist; empty before.
    QString EverName() const { return m_everName; }
    // The line of the plug-in being loaded; empty before the first.
    QString LoadingLine() const { return m_loading; }

    // The registry's loading callback: the line of this plug-in replaces the previous one.
    void evntLoading(const QString &aPackage, TKelLibrary *aLib);
    void Timer1Timer();
    void SpeedButton1Click();

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;

private:
    QString m_banner;
    QString m_everName;
    QString m_loading;
    QPixmap m_picture; // the picture without the loading line
    QString m_pictureEverName;
    QList<TArcGlyph> m_loadingGlyphs; // the loading line's characters, where they are drawn
};

extern QPointer<TFrmAbout> FrmAbout;
