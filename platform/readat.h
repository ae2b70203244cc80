// Reading a file at a position without moving its offset, so that several threads can read one
// open file side by side.
#pragma once

#include <QtGlobal>

// Exactly Size bytes of the file open as Handle (a QFileDevice's handle) at Position into Data;
// false when they could not all be read.
bool ReadAtHandle(int Handle, qint64 Position, char* Data, qint64 Size);
