// The simulated charger's end of a pseudo-terminal.
#pragma once

#include <QByteArray>
#include <QString>

// Owns the master side. The slave side is left closed, so the master sees when a reader has
// the device open (no hang-up) and, in packet mode, when that reader flushes its input.
class PtyLine {
public:
    PtyLine() = default;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine();

    // Creates the pseudo-terminal with its line in raw mode at 9600 baud; false with a message.
    bool open(QString& error);
    const QString& devicePath() const { return FPath; }

    // True while someone has the device open. Also reads and discards whatever the reader
    // wrote, noting whether it flushed its input since the last call to takeFlush().
    bool readerPresent();
    bool takeFlush();

    // Bytes written that the reader has not read yet; -1 when that cannot be told (a reader that
    // holds the device exclusively keeps others from asking).
    int unread() const;

    enum class Result { Written, Dropped, Failed };
    // Never blocks for long: a full buffer drops the bytes (or the rest of them after a short
    // wait for room, so that a frame is not cut in two when avoidable).
    Result write(const QByteArray& bytes);

private:
    int FMaster = -1;
    QString FPath;
    bool FFlushed = false;
};
