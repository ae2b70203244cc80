// Arbitrary bytes as the index of runs. Besides not crashing: an index read is either refused
// whole (no records) or, written back, reads again to as many records, which written once more
// give the very same bytes (figures that are not finite too, which the writer leaves empty).
#include "runs/runindex.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <vector>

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

QByteArray contents(const QString& name) {
    QFile file(name);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

// The bytes as the figures of one record, whatever doubles they make (NaN, infinities,
// subnormals): the index written of it reads back, and writes again to the same bytes.
void figuresRoundTrip(const uint8_t* data, size_t size, const QString& out, const QString& again) {
    TRunEntry e;
    e.Name = QStringLiteral("run-20261214-060000.csv");
    double* const figures[] = {
        &e.Summary.Duration,           &e.Summary.GapSeconds,     &e.Summary.ChargeIn,
        &e.Summary.ChargeOut,          &e.Summary.EnergyIn,       &e.Summary.EnergyOut,
        &e.Summary.VoltageMin,         &e.Summary.VoltageMax,     &e.Summary.VoltageEnd,
        &e.Summary.CurrentMax,         &e.Summary.TemperatureMin, &e.Summary.TemperatureMax,
        &e.Summary.OutcomeTime,        &e.Summary.FirstTime,      &e.Summary.CoolDownSeconds,
        &e.Summary.CoolDownTemperature};
    for (std::size_t i = 0; i < std::size(figures) && (i + 1) * sizeof(double) <= size; ++i)
        std::memcpy(figures[i], data + i * sizeof(double), sizeof(double));
    check(WriteRunIndex(out, {e}).isEmpty());
    QHash<QString, TRunEntry> read;
    check(ReadRunIndex(out, read));
    check(read.size() == 1 && read.contains(e.Name));
    check(WriteRunIndex(again, {read[e.Name]}).isEmpty());
    check(contents(again) == contents(out));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString in = fileName("in"), out = fileName("out"), again = fileName("again");
    struct TRemove {
        QString a, b, c;
        ~TRemove() {
            QFile::remove(a);
            QFile::remove(b);
            QFile::remove(c);
        }
    } remove{in, out, again};
    {
        QFile file(in);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    figuresRoundTrip(data, size, out, again);
    QHash<QString, TRunEntry> records;
    int count = -1;
    if (!ReadRunIndex(in, records, nullptr, &count)) {
        check(records.isEmpty());
        return 0;
    }
    check(count == records.size());
    const auto entriesOf = [](const QHash<QString, TRunEntry>& read) {
        std::vector<TRunEntry> entries;
        for (const TRunEntry& e : read)
            entries.push_back(e);
        return entries;
    };
    check(WriteRunIndex(out, entriesOf(records)).isEmpty());
    QHash<QString, TRunEntry> written;
    check(ReadRunIndex(out, written));
    check(written.size() == records.size());
    for (const TRunEntry& e : records)
        check(written.contains(e.Name));
    check(WriteRunIndex(again, entriesOf(written)).isEmpty());
    check(contents(again) == contents(out));
    return 0;
}
