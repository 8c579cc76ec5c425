// Start-up of the program Kelbase: shared by main() and the tests that run the whole program
// in-process.
#pragma once

class TFrmMain;

// Takes the user's number and date formats, shows the splash, installs the real implementation
// of every hook, registers the add-ins linked into the program (monolithic build) and creates
// the main window, which does the whole start-up (settings, plug-ins, projects). The application
// object must exist; the window frees itself when closed.
TFrmMain *KelStartProgram();
