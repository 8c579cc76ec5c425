// Where modal dialogs appear: the window a dialog belongs to (so that it opens over it, never
// behind it) and centring a window over that window.
#pragma once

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
// Prepares a window to be shown modally: a window without a parent gets aOwner (TbDialogOwner()
// when nil) as its transient parent, so that it stacks above it, and is centred over it.
void TbPlaceModal(QWidget *aWindow, QWidget *aOwner = nullptr);
