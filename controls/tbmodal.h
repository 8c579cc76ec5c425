// Where modal dialogs appear: the window a dialog belongs to (so that it opens over it, never
// behind it) and centring a window over that window; and Enter on a form that is no QDialog.
#pragma once

class QPushButton;
class QWidget;

// The window a modal dialog opened now belongs to: the modal dialog in front, else the active
// window, else the visible window the program shows (the largest). A window that marks itself with
// TbMarkNoDialogOwner (the non-modal error window) hands over to the window it stands over. Nil
// when the program shows no window.
QWidget *TbDialogOwner();
// Marks a window that dialogs must not belong to.
void TbMarkNoDialogOwner(QWidget *aWindow);
// Moves a top-level window so that its frame is centred over the owner's frame (over the owner's
// screen when nil), kept on that screen.
void TbCentreOn(QWidget *aWindow, QWidget *aOwner);
// A message box as wide as its title too (once); before it is centred, so the centre holds.
void TbFitTitle(QWidget *aWindow);
// Prepares a window to be shown modally: a window without a parent gets aOwner (TbDialogOwner()
// when nil) as its transient parent, so that it stacks above it, and is centred over it.
void TbPlaceModal(QWidget *aWindow, QWidget *aOwner = nullptr);
// Shows a non-modal window (the error window) where the user can read and close it: over the
// modal dialog in front, as that dialog's window while the dialog is shown (so that the dialog
// neither hides nor blocks it), and over aHome again once the dialog goes; over aHome when no
// dialog is modal.
void TbShowInFront(QWidget *aWindow, QWidget *aHome);
// From now on every window the program opens comes up where the user can use it: a window of
// no parent stacks over the window it was opened from (TbDialogOwner), one that has no place of
// its own (it was not moved before it is shown) is centred over that window, and every window
// is kept on the screen, at most as large as the screen's free area. aMain (the main window,
// placed by its own stored place) and the program's popups are left as they are.
void TbPlaceNewWindows(QWidget *aMain);
// Makes a window that the program shows fit on its screen and moves it onto it.
void TbKeepOnScreen(QWidget *aWindow);
// Enter (Return or the keypad's) that no control of aForm took clicks aButton while it is enabled,
// as a dialog's default button is clicked: for forms that are no QDialog, where Qt leaves the key.
void TbEnterClicks(QWidget *aForm, QPushButton *aButton);
