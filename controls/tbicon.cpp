// Icons of the style that are made when first drawn.
#include "tbicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

namespace
{

class TTbStyleIconEngine : public QIconEngine
{
public:
    explicit TTbStyleIconEngine(QStyle::StandardPixmap aIcon) : m_which(aIcon) {}

    void paint(QPainter *aPainter, const QRect &aRect, QIcon::Mode aMode, QIcon::State aState) override
    {
        icon().paint(aPainter, aRect, Qt::AlignCenter, aMode, aState);
    }
    QSize actualSize(const QSize &aSize, QIcon::Mode aMode, QIcon::State aState) override
    {
        return icon().actualSize(aSize, aMode, aState);
    }
    QPixmap pixmap(const QSize &aSize, QIcon::Mode aMode, QIcon::State aState) override
    {
        return icon().pixmap(aSize, aMode, aState);
    }
    QList<QSize> availableSizes(QIcon::Mode aMode, QIcon::State aState) override
    {
        return icon().availableSizes(aMode, aState);
    }
    QString iconName() override { return icon().name(); }
    // Asked by every button that takes the icon: answered without reading it (the style has an
    // image for each of its standard icons).
    bool isNull() override { return m_made && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("TTbStyleIconEngine"); }
    QIconEngine *clone() const override { return new TTbStyleIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_made) {
            m_made = true;
            if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                m_icon = QApplication::style()->standardIcon(m_which);
        }
        return m_icon;
    }

    QStyle::StandardPixmap m_which;
    bool m_made = false;
    QIcon m_icon;
};

} // namespace

QIcon TbStyleIcon(QStyle::StandardPixmap aIcon)
{
    return QIcon(new TTbStyleIconEngine(aIcon)); // the icon owns its engine
}
