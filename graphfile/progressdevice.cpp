#include "graphfile/progressdevice.h"

#include <exception>
#include <utility>

namespace {

constexpr qint64 Step = 256 * 1024; // bytes between two reports

} // namespace

TProgressDevice::TProgressDevice(QIODevice& Inner, std::function<void(qint64)> Progress)
    : FInner(Inner), FProgress(std::move(Progress)) {
    // Unbuffered: every read and write goes straight through, so both positions stay equal.
    open((Inner.openMode() & ~QIODevice::Text) | QIODevice::Unbuffered);
}

bool TProgressDevice::seek(qint64 Position) {
    return QIODevice::seek(Position) && FInner.seek(Position);
}

qint64 TProgressDevice::readData(char* Data, qint64 MaxSize) {
    if (!FStopped.isEmpty())
        return Stopped();
    const qint64 Done = FInner.read(Data, MaxSize);
    if (Done < 0)
        setErrorString(FInner.errorString());
    Passed(Done);
    return FStopped.isEmpty() ? Done : Stopped();
}

qint64 TProgressDevice::writeData(const char* Data, qint64 Size) {
    if (!FStopped.isEmpty())
        return Stopped();
    const qint64 Done = FInner.write(Data, Size);
    if (Done < 0)
        setErrorString(FInner.errorString());
    Passed(Done);
    return FStopped.isEmpty() ? Done : Stopped();
}

qint64 TProgressDevice::Stopped() {
    setErrorString(FStopped);
    return -1;
}

void TProgressDevice::Passed(qint64 Done) {
    if (Done > 0 && !FQuiet)
        Tell(FInner.pos());
}

void TProgressDevice::Tell(qint64 At) {
    if (!FProgress || At - FTold < Step) // never back: a reading again stays where it was told
        return;
    FTold = At;
    // Not thrown through the stream's callers: the reading or writing fails as on any error.
    try {
        FProgress(At);
    } catch (const std::exception& Error) {
        FStopped = QString::fromUtf8(Error.what());
    } catch (...) {
        FStopped = QStringLiteral("Stopped");
    }
}
