// The points of a series' point block, placed into the series as they are read. Big blocks of a
// file can be placed side by side (TBlockJobs): the graphs of a file are independent, and each
// point takes the same 22 bytes in the form the system writes.
#pragma once

#include "chart/series.h"

#include <QIODevice>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Points stored as two Extended values each (22 bytes a point) into Out; false when a value's type
// byte is not Extended (Out is then meaningless).
bool ExtendedPointsToArray(const char* Bytes, std::size_t Count, TPoint* Out);

// Points in x order, as the system writes them, go to the series a block at a time: no copy of
// the whole block is held. After the block that brought the first point out of order the rest is
// gathered and placed together, so that it costs O(N log N), not a walk each; the series ends the
// same, as placing one run of points after another is placing them all in turn.
class TPointPlacer {
public:
    explicit TPointPlacer(TSeries& Series) : FSeries(Series) {}
    void Add(double X, double Y);
    // False, nothing placed from Bytes, when they are not all Extended pairs.
    bool AddExtended(const char* Bytes, std::size_t Count);
    // Places every point held (also after a failing read: the points read before it stay).
    void Finish();

private:
    void PlaceIfFull();

    TSeries& FSeries;
    TPointArray FPoints;
    bool FOrdered = true; // every point so far at or above the series' last one
};

// Reads stored bytes at a position, from any thread; false when they are not all there.
using TReadAt = std::function<bool(qint64 Position, char* Data, qint64 Size)>;
// That of a file or a memory buffer (or a TProgressDevice over one); empty for other devices.
TReadAt ReadAtOf(QIODevice* Stream);

// The blocks of a load guessed to hold only Extended pairs, as the system writes them: each is
// placed by a thread of its own, reading from its place in the file, while the reader skips
// it and goes on. A block found to hold anything else makes the guess fail: the load is then
// read again in turn (the graphs it filled are fresh ones).
class TBlockJobs {
public:
    explicit TBlockJobs(TReadAt ReadAt);
    ~TBlockJobs(); // waits for every job
    TBlockJobs(const TBlockJobs&) = delete;
    TBlockJobs& operator=(const TBlockJobs&) = delete;

    // Starts a job for the Count points at Position, or returns false: place them yourself.
    bool Start(TSeries& Series, qint64 Position, std::size_t Count);
    // Waits for every job, calling Tick now and then with the bytes placed so far; returns
    // whether every guess held. Rethrows a job's failure.
    bool Finish(const std::function<void(qint64 Placed)>& Tick = {});

private:
    struct TJob;
    void Run(TJob& Job);

    TReadAt FReadAt;
    std::vector<std::unique_ptr<TJob>> FJobs;
    std::mutex FLock;
    std::condition_variable FEnded;
};
