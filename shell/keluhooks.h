// Unit keluhooks: the program's real dialogs, message boxes, modal showing, input prompt and URL
// opening, installed into the hooks of every library at start-up (tests install their own).
#pragma once

class QWidget;

// Sets every hook to its real Qt implementation. Each dialog it shows belongs to the active
// window (the main window when none is active) and is centred on it.
void KelInstallHooks();

// The window a dialog shown now belongs to: the active window, else the main window, else any
// visible top-level window; nil when there is none.
QWidget *KelDialogOwner();
// Places a dialog over the middle of its owner (within the owner's screen).
void KelCentreOn(QWidget *aDialog, QWidget *aOwner);
