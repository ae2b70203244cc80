// The "Autostart at login" option: a desktop entry in the user's autostart folder (XDG), so the
// session starts the program after a login, a restarted lab PC too.
#pragma once

#include <QString>

// $XDG_CONFIG_HOME/autostart/charge-monitor.desktop; ~/.config when that variable is unset or
// not an absolute path.
QString AutostartFile();

// What the entry's Exec= starts: "charge-monitor" for the installed program (/usr/bin), else
// the program's absolute path, quoted and escaped as desktop entries want it.
QString AutostartExec(const QString& ProgramPath);

// The whole entry for the program at ProgramPath.
QString AutostartEntryText(const QString& ProgramPath);

// Writes the entry (On) or removes it. Empty, or the error text naming the file and the reason.
QString ApplyAutostart(bool On, const QString& ProgramPath);
