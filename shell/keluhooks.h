// Unit keluhooks: the program's real dialogs, message boxes, modal showing, input prompt and URL
// opening, installed into the hooks of every library at start-up (tests install their own).
#pragma once

// Sets every hook to its real Qt implementation. Each dialog it shows belongs to the window
// TbDialogOwner names (tbmodal.h) and is centred on it.
void KelInstallHooks();
