// Loads three graphs from arbitrary bytes, as the Open command does with a file.
#include "graphfile/graphfiles.h"
#include "graphfile/xyerror.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TxyGraph current, voltage, temperature;
    try {
        LoadGraphs(&buffer, {&current, &voltage, &temperature});
    } catch (const EGraphFileError&) {
    }
    // Whatever was loaded must save again.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaveGraphs(&out, {&current, &voltage, &temperature});
    return 0;
}
