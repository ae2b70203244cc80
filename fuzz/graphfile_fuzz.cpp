// Loads three graphs from arbitrary bytes, as the Open command does with a file. Whatever was
// loaded must save, and that file must load and save again to the same bytes.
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

    QBuffer again;
    again.setData(first);
    again.open(QIODevice::ReadOnly);
    TxyGraph c2, v2, t2;
    LoadGraphs(&again, {&c2, &v2, &t2}); // a file we wrote must load: an error escapes here
    if (!again.atEnd() || saved({&c2, &v2, &t2}) != first) {
        std::fprintf(stderr, "a saved file does not load and save to the same bytes\n");
        std::abort();
    }
    return 0;
}
