// Opening a file for reading without ever waiting on it: only a regular file, or a link to one,
// is opened. A FIFO, device, socket or folder is refused before anything could block on it.
#pragma once

#include <QFile>
#include <QString>

// Opens File (by its file name) read-only. On failure File stays closed and Reason says why:
// "Not a regular file", "Is a directory", or the system's text for the call that failed.
bool OpenRegularFile(QFile& File, QString& Reason);

// Why a file that is there is no regular file: the system's text for a folder, else
// "Not a regular file".
QString NotRegularText(bool Folder);

// Cannot open file "<full path>". <reason>
QString CannotOpenFileText(const QString& FileName, const QString& Reason);
