// Loads three graphs from arbitrary bytes, as the Open command does with a file. Whatever was
// loaded must save, and that file must load; from then on a load and a save give the same
// bytes. (Not at once: a series saved with AutoZero on loads with it off, since the ZeroValue
// stored after it switches it off.)
#include "graphfile/graphfiles.h"
#include "graphfile/xyerror.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray saved(const TGraphSet& graphs) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaveGraphs(&out, graphs);
    return out.data();
}

// The file loaded into fresh graphs and saved again. A file we wrote must load: an error
// escapes here.
QByteArray reloaded(const QByteArray& file) {
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    TxyGraph current, voltage, temperature;
    LoadGraphs(&in, {&current, &voltage, &temperature});
    if (!in.atEnd()) {
        std::fprintf(stderr, "a saved file has bytes after its three graphs\n");
        std::abort();
    }
    return saved({&current, &voltage, &temperature});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TxyGraph current, voltage, temperature;
    try {
        LoadGraphs(&buffer, {&current, &voltage, &temperature});
    } catch (const EGraphFileError&) {
    }
    const QByteArray first = saved({&current, &voltage, &temperature});
    const QByteArray second = reloaded(first);
    if (reloaded(second) != second) {
        std::fprintf(stderr, "a saved file does not load and save to the same bytes\n");
        std::abort();
    }
    return 0;
}
