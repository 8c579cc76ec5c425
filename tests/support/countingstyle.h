// The application style, counting the standard icons asked of it: a test sees whether images were
// read.
#pragma once

#include <QIcon>
#include <QProxyStyle>

class CountingStyle : public QProxyStyle
{
public:
    mutable int Icons = 0;
    QIcon standardIcon(StandardPixmap aIcon, const QStyleOption *aOption,
                       const QWidget *aWidget) const override
    {
        ++Icons;
        return QProxyStyle::standardIcon(aIcon, aOption, aWidget);
    }
};
