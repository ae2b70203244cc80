// Helpers for the graph file tests: hand-made records from fields and sections.
#pragma once

#include "chart/xygraph.h"
#include "graphfile/graphrecord.h"
#include "graphfile/xyerror.h"
#include "graphfile/xywriter.h"
#include "testprint.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace gft {

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray bytesOf(const std::function<void(TxyWriter&)>& write) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TxyWriter writer(&buffer, 4096);
        write(writer);
        writer.Release();
    }
    return buffer.data();
}

inline QByteArray B(int tag, bool v) {
    return bytesOf([&](TxyWriter& w) { w.WriteBooleanField(tag, v); });
}
inline QByteArray I(int tag, int32_t v) {
    return bytesOf([&](TxyWriter& w) { w.WriteIntegerField(tag, v); });
}
inline QByteArray D(int tag, double v) {
    return bytesOf([&](TxyWriter& w) { w.WriteRealField(tag, v); });
}
inline QByteArray S(int tag, const QString& v) {
    return bytesOf([&](TxyWriter& w) { w.WriteStringField(tag, v); });
}
inline QByteArray F(int tag, const TFont& v) {
    return bytesOf([&](TxyWriter& w) { w.WriteFontField(tag, v); });
}
inline QByteArray str(const QString& v) {
    return bytesOf([&](TxyWriter& w) { w.WriteString(v); });
}
inline QByteArray integer(int32_t v) {
    return bytesOf([&](TxyWriter& w) { w.WriteInteger(v); });
}
inline QByteArray real(double v) {
    return bytesOf([&](TxyWriter& w) { w.WriteReal(v); });
}
// A field under any tag string, e.g. a key name in front of the three characters.
inline QByteArray tagged(const char* tagString, const QByteArray& value) {
    return str(QString::fromLatin1(tagString)) + value;
}
inline const QByteArray& end() {
    static const QByteArray bytes = hex("06 03 20 30 42 08");
    return bytes;
}
inline QByteArray le32(int32_t v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// A graph record from its parts; sections hold their fields without the closing tag 0.
struct Record {
    QByteArray magic = str("xygg03.01");
    QByteArray sections[6];
    int32_t seriesCount = 0;
    int32_t markCount = 0;
    QByteArray counts; // replaces the two count records when not empty
    QByteArray series; // series records
    QByteArray marks;  // mark records
    QByteArray trailer = le32(0);

    QByteArray bytes() const {
        QByteArray out = magic;
        for (const QByteArray& s : sections)
            out += s + end();
        out += counts.isEmpty() ? str("I") + integer(seriesCount) + str("I") + integer(markCount)
                                : counts;
        return out + series + marks + trailer;
    }
};

// One series record: series fields, data fields, then a point block of real points.
inline QByteArray seriesRecord(const QByteArray& seriesFields, const QByteArray& dataFields,
                               std::initializer_list<TPoint> points = {}) {
    QByteArray out = seriesFields + end() + dataFields + end();
    out += I(1, int32_t(points.size())) + I(2, 2) + str("D");
    for (const TPoint& p : points)
        out += real(p.x) + real(p.y);
    return out;
}

// Loads a graph from bytes; returns the error message, empty when none.
inline QString load(TxyGraph& graph, QIODevice* stream) {
    try {
        LoadGraphFromStream(graph, stream);
    } catch (const EGraphFileError& e) {
        return e.Message();
    }
    return QString();
}
inline QString loadBytes(TxyGraph& graph, const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return load(graph, &buffer);
}
inline QByteArray saved(TxyGraph& graph, bool includePoints = true) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveGraphToStream(graph, &buffer, includePoints);
    return buffer.data();
}

} // namespace gft
