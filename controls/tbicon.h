// Icons of the style that are made when first drawn: a style's standard icon reads and decodes
// its image files at once, which a page built but not shown does not need.
#pragma once

#include <QIcon>
#include <QStyle>

// The application style's standard icon, read when the icon is first drawn or measured; it then
// looks as the style's own.
QIcon TbStyleIcon(QStyle::StandardPixmap aIcon);
