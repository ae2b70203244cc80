// Writing a file whole. The new contents take the old file's place only when every write, the
// final flush and the sync to the disk succeeded; on any failure the old file stays byte for
// byte. Only a regular file (or a link to one) is ever replaced: a FIFO, device, socket or
// folder of that name is refused before anything is opened.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

enum class TSaveFault {
    None,
    Create, // the file could not be made, or may not be replaced
    Write,  // a write, the flush or the sync failed
    Writer  // the writer gave up for a reason of its own
};

struct TSaveResult {
    TSaveFault Fault = TSaveFault::None;
    QString Reason; // the system's text, or the writer's for TSaveFault::Writer
    // Set when the file had to be written in place and could not be given its old contents
    // back: says that it may be damaged (and where a copy of the old contents is, if kept).
    QString DamageNote;

    bool Ok() const { return Fault == TSaveFault::None; }
};

// Writes the whole contents on Out. Returns an empty text, or why it gave up. It may throw: the
// save is then undone as for any failure, and the exception passed on.
using TSaveWriter = std::function<QString(QIODevice& Out)>;

// Whether FileName may be replaced: it does not exist, or it is a regular file (or a link to
// one) that is none of Inputs. Nothing is opened. Reason: "Not a regular file", the system's
// text for a folder, or "It is the file being read".
bool CheckSaveTarget(const QString& FileName, const QStringList& Inputs, QString& Reason);

// Writes FileName whole through Writer. The new contents go into a temporary file beside it,
// renamed over it when complete. When the folder takes no new file but the existing file may
// be written, the file is written in place: its old contents are first copied to the system's
// temporary folder and written back should the save fail; when no copy can be made, a failure
// says that the file may be damaged.
TSaveResult SaveWholeFile(const QString& FileName, const TSaveWriter& Writer,
                          const QStringList& Inputs = {});

// Cannot create file "<full native path>". <reason>
QString CannotCreateFileText(const QString& FileName, const QString& Reason);

// Text, then the result's damage note when there is one.
QString WithDamageNote(const QString& Text, const TSaveResult& Result);
