// The program once its QApplication exists: the main window, shown until it is closed by the user
// or by the system's request to end the program (kill, Ctrl+C in the starting terminal, logout),
// which closes it the same way, so the run file is finished and synced.
#pragma once

#include <functional>

class TfrmMain;

// The exit status of the event loop. Shown, when given, runs once the window is shown.
int RunMonitor(const std::function<void(TfrmMain&)>& Shown = {});
