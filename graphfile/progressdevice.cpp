#include "graphfile/progressdevice.h"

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
    const qint64 Done = FInner.read(Data, MaxSize);
    if (Done < 0)
        setErrorString(FInner.errorString());
    Passed(Done);
    return Done;
}

qint64 TProgressDevice::writeData(const char* Data, qint64 Size) {
    const qint64 Done = FInner.write(Data, Size);
    if (Done < 0)
        setErrorString(FInner.errorString());
    Passed(Done);
    return Done;
}

void TProgressDevice::Passed(qint64 Done) {
    if (Done > 0 && !FQuiet)
        Tell(FInner.pos());
}

void TProgressDevice::Tell(qint64 At) {
    if (!FProgress || At - FTold < Step) // never back: a reading again stays where it was told
        return;
    FTold = At;
    FProgress(At);
}
