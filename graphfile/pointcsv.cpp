/*
 * Turns the points of three graphs into CSV text, one row a point, each number in its shortest
 * exact form. WritePointsCsv goes graph by graph and series by series, and hands WriteRowBlocks a
 * formatter that makes the text of a range of points; the running count goes to the caller's
 * progress function. ExportPointsCsv runs the same writer inside SaveWholeFile and turns a refused
 * write into an error text.
 */
#include "graphfile/pointcsv.h"

#include "platform/rowblocks.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr qint64 BlockPoints = 1 << 16; // a block of rows made on a thread of its own

} // namespace

QByteArray realText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The longest shortest form of a double takes 24 characters, as -2.2250738585072014e-308 does,
    // so to_chars cannot run out of room and its error code is not read. 0.1 gives 0.1, and 100000
    // gives 1e+05, which is shorter than the plain digits.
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

namespace {

// realText's text appended in place: no allocation a point.
void AppendReal(std::string& text, double value) {
    if (std::isnan(value)) {
        text += "NaN";
    } else if (std::isinf(value)) {
        text += value > 0 ? "Infinity" : "-Infinity";
    } else {
        char digits[32];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
}

} // namespace

bool WritePointsCsv(QIODevice& out, const TGraphSet& graphs, int only,
                    const std::function<void(qint64)>& progress) {
    const QByteArray header = "graph,series,x,y\n";
    if (out.write(header) != header.size())
        return false;
    qint64 written = 0;
    for (int g = 0; g < 3; ++g) {
        if (only >= 0 && only != g)
            continue;
        for (int i = 0; i < graphs[g]->NumberOfSeries(); ++i) {
            const TSeries& s = graphs[g]->SeriesAt(i);
            const std::string prefix =
                (QByteArray(GraphNames[g]) + ',' + QByteArray::number(s.SeriesNumber()) + ',')
                    .toStdString();
            const TPoint* points = s.Points().data();
            const auto format = [&](qint64 begin, qint64 end, std::string& text) {
                // An estimate: two numbers, the comma and the line end can take up to 50
                // characters after the prefix, and the string then grows by itself.
                text.reserve(std::size_t(end - begin) * (prefix.size() + 40));
                for (const TPoint* p = points + begin; p != points + end; ++p) {
                    text += prefix;
                    AppendReal(text, p->x);
                    text += ',';
                    AppendReal(text, p->y);
                    text += '\n';
                }
            };
            const qint64 before = written;
            // done counts within this series, so the points of the series before it are added:
            // with 100 written earlier, 20 done here are told as 120.
            if (!WriteRowBlocks(out, s.PointCount(), BlockPoints, format, [&](qint64 done) {
                    written = before + done;
                    if (progress)
                        progress(written);
                }))
                return false;
        }
    }
    // Told once more at the end, so that a call comes even when the graphs have no series; it then
    // tells 0.
    if (progress)
        progress(written);
    return true;
}

void ExportPointsCsv(const QString& fileName, const TGraphSet& graphs,
                     const std::function<void(qint64)>& progress) {
    CheckSaved(fileName, SaveWholeFile(fileName, [&](QIODevice& file) {
                   return WritePointsCsv(file, graphs, -1, progress)
                              ? QString()
                              : QStringLiteral("Stream write error");
               }));
}
