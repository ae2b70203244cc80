// A stream over another one that tells, every so many bytes, how far the reading or writing has
// got: the file commands show it in a progress dialog. A report that throws (the command is
// cancelled) makes that read or write and every later one fail, with the exception's text.
#pragma once

#include <QIODevice>

#include <functional>

class TProgressDevice : public QIODevice {
public:
    // Inner must be open; this device opens in the same mode.
    TProgressDevice(QIODevice& Inner, std::function<void(qint64 Position)> Progress);

    QIODevice& Inner() const { return FInner; }
    // Reports Done (of the whole) as a position would be, for work that is not reading: while
    // Quiet, the reading itself reports nothing.
    void Tell(qint64 Done);
    void SetQuiet(bool Quiet) { FQuiet = Quiet; }

    bool isSequential() const override { return FInner.isSequential(); }
    qint64 size() const override { return FInner.size(); }
    bool seek(qint64 Position) override;

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    void Passed(qint64 Done);
    qint64 Stopped();

    QIODevice& FInner;
    std::function<void(qint64)> FProgress;
    qint64 FTold = 0;
    bool FQuiet = false;
    QString FStopped; // why a report stopped the stream
};
