// Arbitrary bytes as the index of runs. Besides not crashing: an index read is either refused
// whole (no records) or, written back, reads again to the very same records.
#include "runs/runindex.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// Unlike assert, this still aborts in builds with NDEBUG, and the abort is what the fuzzer
// reports.
void check(bool condition) {
    if (!condition)
        std::abort();
}

QString fileName(const char* what) {
    static const QDir dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QDir(QStringLiteral("/dev/shm")) : QDir::temp();
    // The process id keeps fuzzers running side by side out of each other's files.
    return dir.filePath(QStringLiteral("runindex_fuzz_%1_%2").arg(::getpid()).arg(what));
}

// Plain equality without tolerance: a floating-point value that came back slightly off would count
// as a difference, and so would a NaN.
bool same(const TRunEntry& a, const TRunEntry& b) {
    const TRunSummary &x = a.Summary, &y = b.Summary;
    return a.Name == b.Name && a.Size == b.Size && a.Modified == b.Modified && x.Start == y.Start &&
           x.Start.isValid() == y.Start.isValid() && x.Duration == y.Duration &&
           x.Samples == y.Samples && x.Gaps == y.Gaps && x.GapSeconds == y.GapSeconds &&
           x.ChargeIn == y.ChargeIn && x.ChargeOut == y.ChargeOut && x.EnergyIn == y.EnergyIn &&
           x.EnergyOut == y.EnergyOut && x.VoltageMin == y.VoltageMin &&
           x.VoltageMax == y.VoltageMax && x.VoltageEnd == y.VoltageEnd &&
           x.CurrentMax == y.CurrentMax && x.TemperatureMin == y.TemperatureMin &&
           x.TemperatureMax == y.TemperatureMax && x.Outcome == y.Outcome &&
           x.OutcomeTime == y.OutcomeTime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString in = fileName("in"), out = fileName("out");
    // Removes both files on the early return as well as at the end; an abort skips it and leaves
    // them on disk.
    struct TRemove {
        QString a, b;
        ~TRemove() {
            QFile::remove(a);
            QFile::remove(b);
        }
    } remove{in, out};
    {
        // The inner scope closes the file, and so flushes it, before it is read.
        QFile file(in);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QHash<QString, TRunEntry> records;
    // Starts at -1, which no size equals, so a count left unset fails the check below.
    int count = -1;
    if (!ReadRunIndex(in, records, nullptr, &count)) {
        check(records.isEmpty());
        return 0;
    }
    check(count == records.size());
    std::vector<TRunEntry> entries;
    for (const TRunEntry& e : records)
        entries.push_back(e);
    check(WriteRunIndex(out, entries).isEmpty());
    QHash<QString, TRunEntry> again;
    check(ReadRunIndex(out, again));
    check(again.size() == records.size());
    // Equal sizes plus every name found mean the same set. contains comes first because operator[]
    // would insert a default entry for an absent name.
    for (const TRunEntry& e : records)
        check(again.contains(e.Name) && same(again[e.Name], e));
    return 0;
}
