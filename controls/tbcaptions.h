// Captions that show their whole text: buttons, labels, group titles and window titles sized by
// the width of their text in the font they use.
#pragma once

#include <QStringList>

class QWidget;

// The captions of the window or page (and its children shown with it, the column headers of
// its grids among them) whose text does not fit at the size they have now, one line each. Texts that wrap or
// are elided on purpose are not counted.
QStringList TbCutCaptions(QWidget *aRoot);
// Widens every cut caption to its text: a control in a layout gets its text's width as its
// least width; a placed one grows (toward the left where it stands in the right half of its
// parent, so that a column of buttons on the right stays inside); a window grows to show its
// title.
void TbFitCaptions(QWidget *aRoot);
// The width a window needs for its title bar to show the whole title.
int TbTitleWidth(const QWidget *aWindow);
