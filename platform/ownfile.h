// Whether a file the program keeps open for writing is still its own: another program may have
// removed it, put another file in its place, or cut it short.
#pragma once

#include <QFileDevice>

// True while File's name leads to the open file itself, the file still has a name, and it holds
// exactly Written bytes. One status call on the open file and one on its name.
bool StillOwnFile(const QFileDevice& File, qint64 Written);
