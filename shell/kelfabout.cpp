// Unit kelfabout: the about and splash window.
#include "kelfabout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRawFont>
#include <QRegion>
#include <QTimer>
#include <QTransform>
#include <QtDebug>
#include <cmath>
#include <numbers>
#include <utility>

#include "kelflangform.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "registry.h"
#include "rtl.h"

QPointer<TFrmAbout> FrmAbout;

std::function<bool(const QString &, const QString &, const QString &)> RegistryWriteStringHook =
    RegistryWriteLocalMachineString;

namespace
{

constexpr int aboutSize = 400;

QFont arcFont()
{
    QFont font(QStringLiteral("Verdana"), 8);
    font.setBold(true);
    return font;
}

} // namespace

QString GetExeVersion(const QString &aFileName)
{
    if (aFileName.isEmpty() || !QFileInfo::exists(aFileName))
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(KELBASE_VERSION_MAJOR)
        .arg(KELBASE_VERSION_MINOR)
        .arg(KELBASE_BUILD_NUMBER);
}

QPoint ArcPoint(int aCentreX, int aCentreY, double aAngle, int aRadius)
{
    const double pi = std::numbers::pi;
    const double phi = pi - pi * aAngle / 180.0;
    return QPoint(int(std::trunc(aCentreX - aRadius * std::cos(phi))),
                  int(std::trunc(aCentreY - aRadius * std::sin(phi))));
}

void DrawRotatedChar(QPainter &aCanvas, int aX, int aY, double aTilt, double aAngle, const QString &aText,
                     const QColor &aColor)
{
    aCanvas.save();
    aCanvas.setFont(arcFont());
    aCanvas.setPen(aColor);
    aCanvas.setBackgroundMode(Qt::TransparentMode);
    aCanvas.translate(aX, aY);
    // Screen angles grow clockwise; the turn is counter-clockwise in whole degrees.
    aCanvas.rotate(-std::trunc(aTilt + aAngle));
    const QPoint baseline(0, aCanvas.fontMetrics().ascent());
    // A single character of the font's own goes as its glyph, without a text layout of its own.
    const QRawFont raw = QRawFont::fromFont(aCanvas.font());
    const QList<quint32> glyphs = aText.size() == 1 ? raw.glyphIndexesForString(aText) : QList<quint32>();
    if (glyphs.size() == 1 && glyphs[0] != 0) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions({QPointF(0, 0)});
        aCanvas.drawGlyphRun(baseline, run);
    } else
        aCanvas.drawText(baseline, aText);
    aCanvas.restore();
}

namespace
{

// Walks the characters of an arc text: each with the point of its top left corner and its turn.
template <typename Each>
double WalkArcText(int aCentreX, int aCentreY, double aTilt, double aStartAngle, int aRadius,
                   const QString &aText, Each aEach)
{
    const QFontMetrics metrics(arcFont());
    double angle = aStartAngle;
    for (const QChar c : aText) {
        const int advance = metrics.horizontalAdvance(c);
        aEach(ArcPoint(aCentreX, aCentreY, angle, aRadius), angle - 90, c, advance, metrics.height());
        const double step = advance * 360.0 / (aRadius * 2 * std::numbers::pi);
        if (aTilt == 180)
            angle += step + 0.2;
        else
            angle -= step + 0.2;
    }
    return angle;
}

} // namespace

double DrawArcText(QPainter &aCanvas, int aCentreX, int aCentreY, double aTilt, double aStartAngle,
                   int aRadius, const QString &aText, const QColor &aColor)
{
    return WalkArcText(aCentreX, aCentreY, aTilt, aStartAngle, aRadius, aText,
                       [&](const QPoint &aAt, double aAngle, QChar aChar, int, int) {
                           DrawRotatedChar(aCanvas, aAt.x(), aAt.y(), aTilt, aAngle, QString(aChar), aColor);
                       });
}

QList<TArcGlyph> ArcTextGlyphs(int aCentreX, int aCentreY, double aTilt, double aStartAngle, int aRadius,
                               const QString &aText)
{
    QList<TArcGlyph> glyphs;
    WalkArcText(aCentreX, aCentreY, aTilt, aStartAngle, aRadius, aText,
                [&](const QPoint &aAt, double aAngle, QChar aChar, int aAdvance, int aHeight) {
                    QTransform turn;
                    turn.translate(aAt.x(), aAt.y());
                    turn.rotate(-std::trunc(aTilt + aAngle));
                    // The character's box as drawn, with a margin for smoothed edges and overhangs.
                    const QRect box = turn.mapRect(QRect(0, 0, aAdvance, aHeight)).adjusted(-2, -2, 2, 2);
                    glyphs.append({aAt, aAngle, aChar, box});
                });
    return glyphs;
}

TFrmAbout::TFrmAbout(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setFont(QFont(QStringLiteral("Verdana")));
    setFixedSize(aboutSize, aboutSize);
    setMask(QRegion(0, 0, aboutSize, aboutSize, QRegion::Ellipse));

    const QString version = GetExeVersion(QCoreApplication::applicationFilePath());
    // Before the log exists: a registry that cannot be written (a full disk) is said here.
    if (RegistryWriteStringHook &&
        !RegistryWriteStringHook(QStringLiteral("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion"),
                                 QStringLiteral("Version"), version) &&
        !RegistryLastError().isEmpty())
        qWarning().noquote() << RegistryLastError();
    m_banner = QStringLiteral("Kelbase version %1").arg(version);

    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TFrmAbout::Timer1Timer);
    Timer1->start();
    TranslateForm();
}

TFrmAbout::~TFrmAbout() = default;

void TFrmAbout::Timer1Timer()
{
    if (!Properties || !Properties->Language)
        return;
    m_everName = Properties->Language->GetText(QStringLiteral("FrmAbout.evername.Caption"));
    Timer1->stop();
    update();
}

void TFrmAbout::evntLoading(const QString &aPackage, TKelLibrary *aLib)
{
    QString format;
    if (Properties && Properties->Language)
        format = Properties->Language->GetText(QStringLiteral("kelfabout.loading_package__s_version__s_"));
    if (format.isEmpty())
        format = QStringLiteral("Loading package %s version %s ...");
    const QString version = aLib ? aLib->GetVersion() : QString();
    try {
        m_loading = Format(format, {aPackage, version});
    } catch (const Exception &) {
        // A translation with a broken format still names the package.
        m_loading = aPackage + u' ' + version;
    }
    // Only the characters that changed are drawn again, with the picture under them: the words
    // the lines share stay as they are (each rotated character costs a glyph drawn anew).
    const QList<TArcGlyph> previous =
        std::exchange(m_loadingGlyphs, ArcTextGlyphs(202, 200, 180, 270, 180, m_loading));
    QRegion changed;
    for (qsizetype i = 0; i < std::max(previous.size(), m_loadingGlyphs.size()); ++i) {
        const bool before = i < previous.size(), now = i < m_loadingGlyphs.size();
        if (before && now && previous[i] == m_loadingGlyphs[i])
            continue;
        if (before)
            changed += previous[i].box;
        if (now)
            changed += m_loadingGlyphs[i].box;
    }
    repaint(changed);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmAbout::SpeedButton1Click()
{
    if (OpenedFromMenu)
        close();
}

void TFrmAbout::paintEvent(QPaintEvent *aEvent)
{
    // The picture without the loading line is drawn once (and again when the product line comes):
    // the splash is painted once per plug-in, and the texts along the arcs are slow to draw.
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_pictureEverName != m_everName || m_picture.devicePixelRatio() != ratio) {
        m_picture = QPixmap(QSize(aboutSize, aboutSize) * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter canvas(&m_picture);
        canvas.setRenderHint(QPainter::Antialiasing);
        // The round picture: a ring in a middle tone, on which both white and black texts read,
        // around a dark disc with the product name.
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor(0x6a, 0x8c, 0xb4));
        canvas.drawEllipse(QRect(0, 0, aboutSize, aboutSize));
        QRadialGradient disc(QPointF(202, 200), 165);
        disc.setColorAt(0.0, QColor(0x3a, 0x6e, 0xa5));
        disc.setColorAt(1.0, QColor(0x1c, 0x3a, 0x5e));
        canvas.setBrush(disc);
        canvas.drawEllipse(QPoint(202, 200), 165, 165);
        canvas.setPen(Qt::white);
        QFont title(QStringLiteral("Verdana"), 28);
        title.setBold(true);
        canvas.setFont(title);
        canvas.drawText(QRect(0, 0, aboutSize, aboutSize), Qt::AlignCenter, QStringLiteral("Kelbase"));

        DrawArcText(canvas, 202, 200, -2, 230, 197, m_banner, Qt::white);
        if (!m_everName.isEmpty())
            DrawArcText(canvas, 202, 200, 180, 236, 180, m_everName, Qt::black);
        m_pictureEverName = m_everName;
    }
    QPainter canvas(this);
    canvas.drawPixmap(0, 0, m_picture);
    canvas.setRenderHint(QPainter::Antialiasing);
    for (const TArcGlyph &glyph : m_loadingGlyphs)
        if (aEvent->region().intersects(glyph.box))
            DrawRotatedChar(canvas, glyph.at.x(), glyph.at.y(), 180, glyph.angle, QString(glyph.character),
                            Qt::white);
}

void TFrmAbout::mousePressEvent(QMouseEvent *aEvent)
{
    if (aEvent->button() == Qt::LeftButton)
        SpeedButton1Click();
}
