/*
 * Turns the points of the graphs into CSV text, one row a point, gathered in a memory block and
 * written a block at a time. One row writer serves both an open stream and the file export, where
 * its false result becomes an error text.
 */
#include "graphfile/pointcsv.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int BlockSize = 1 << 16;

} // namespace

QByteArray realText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The shortest form of a double takes at most 24 characters, as -2.2250738585072014e-308 does.
    // to_chars adds no closing zero, so the length comes from its end pointer.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, int(end - text));
}

qint64 PointCount(const TGraphSet& graphs) {
    qint64 count = 0;
    for (const TxyGraph* graph : graphs)
        for (int i = 0; i < graph->NumberOfSeries(); ++i)
            count += graph->SeriesAt(i).PointCount();
    return count;
}

bool WritePointsCsv(QIODevice& out, const TGraphSet& graphs, int only,
                    const std::function<void(qint64)>& progress) {
    QByteArray block = "graph,series,x,y\n";
    qint64 written = 0;
    const auto flush = [&] {
        const bool ok = out.write(block) == block.size();
        block.clear();
        if (progress)
            progress(written);
        return ok;
    };
    for (int g = 0; g < 3; ++g) {
        if (only >= 0 && only != g)
            continue;
        for (int i = 0; i < graphs[g]->NumberOfSeries(); ++i) {
            const TSeries& s = graphs[g]->SeriesAt(i);
            const QByteArray prefix =
                QByteArray(GraphNames[g]) + ',' + QByteArray::number(s.SeriesNumber()) + ',';
            for (const TPoint& p : s.Points()) {
                block += prefix + realText(p.x) + ',' + realText(p.y) + '\n';
                ++written;
                // Tested after each whole row, so a block passes BlockSize by less than one row.
                if (block.size() >= BlockSize && !flush())
                    return false;
            }
        }
    }
    // Writes the rows left over, or the header alone when there are no points, and reports the
    // final count.
    return flush();
}

void ExportPointsCsv(const QString& fileName, const TGraphSet& graphs,
                     const std::function<void(qint64)>& progress) {
    CheckSaved(fileName, SaveWholeFile(fileName, [&](QIODevice& file) {
                   return WritePointsCsv(file, graphs, -1, progress)
                              ? QString()
                              : QStringLiteral("Stream write error");
               }));
}
