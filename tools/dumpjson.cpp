/*
 * Turns a graph into JSON and sends it to a file through a buffer. Settings come from the field
 * tables, each entry giving a name and a getter, so a field added to a table shows up without a
 * change here. Small objects are built whole in memory, while points are streamed one by one,
 * which keeps a long series from being held as text. A failed write to stdout is passed on to the
 * shared record that main checks.
 */
#include "tools/dumpjson.h"

#include "graphfile/graphfields.h"
#include "runsummary/summaryjson.h"
#include "tools/common.h"

#include <QByteArrayList>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// JSON has no number for infinity or NaN, so those go out as quoted strings; a reader must expect
// either kind.
QByteArray jsonReal(double value) {
    return std::isfinite(value) ? realText(value) : '"' + realText(value) + '"';
}

QByteArray jsonBool(bool value) {
    return value ? "true" : "false";
}

QByteArray jsonFont(const TFont& f) {
    return "{\"name\": " + JsonString(f.Name) + ", \"size\": " + QByteArray::number(f.Size) +
           ", \"color\": " + QByteArray::number(f.Color) + ", \"bold\": " + jsonBool(f.Bold) +
           ", \"italic\": " + jsonBool(f.Italic) + ", \"underline\": " + jsonBool(f.Underline) +
           ", \"strikeout\": " + jsonBool(f.StrikeOut) + "}";
}

// Tries the variant's types in turn; get_if gives null for a type not held. What is left must be a
// TFont: std::get would throw for a type added to TFieldValue but not handled here.
QByteArray jsonValue(const TFieldValue& v) {
    if (auto b = std::get_if<bool>(&v))
        return jsonBool(*b);
    if (auto i = std::get_if<int32_t>(&v))
        return QByteArray::number(*i);
    if (auto d = std::get_if<double>(&v))
        return jsonReal(*d);
    if (auto s = std::get_if<QString>(&v))
        return JsonString(*s);
    return jsonFont(std::get<TFont>(v));
}

QByteArray member(const char* key, const QByteArray& value) {
    return JsonString(QString::fromLatin1(key)) + ": " + value;
}

template <class G> QByteArrayList members(const TFieldTable<G>& fields, const G& group) {
    QByteArrayList out;
    for (const TGraphField<G>& f : fields)
        if (qstrcmp(f.Setting, "FirstAxis") != 0) // shown as "Axis"
            out << member(f.Setting, jsonValue(f.Get(group)));
    return out;
}

template <class G> QByteArray object(const TFieldTable<G>& fields, const G& group) {
    return "{" + members(fields, group).join(", ") + "}";
}

// Everything but the points, which follow as "points": [...] and the closing brace.
QByteArray seriesHead(const TSeries& s) {
    QByteArrayList out;
    out << member("SeriesNumber", QByteArray::number(s.SeriesNumber()));
    out << member("Axis", s.FirstAxis() ? "\"YAxis\"" : "\"YAxis_Second\"");
    // Appends the entries of both lists to out, making one flat object, not nested ones.
    out << members(SeriesFields(), s) << members(DataFields(), s);
    return "{" + out.join(", ") + ", \"points\": [";
}

void writeSeries(TextOut& out, const TSeries& s) {
    out << seriesHead(s);
    const char* separator = "";
    for (const TPoint& p : s.Points()) {
        out << separator << "[" << jsonReal(p.x) << ", " << jsonReal(p.y) << "]";
        separator = ", ";
    }
    out << "]}";
}

} // namespace

// The limit is tested after appending, so the buffer can pass 65536 bytes by the length of one
// piece before it is sent.
TextOut& TextOut::operator<<(const QByteArray& text) {
    FBuffer += text;
    if (FBuffer.size() >= Limit)
        flush();
    return *this;
}

// Wraps the characters without copying them; that holds because they are appended to the buffer
// before this call returns.
TextOut& TextOut::operator<<(const char* text) {
    return *this << QByteArray::fromRawData(text, qsizetype(std::strlen(text)));
}

void TextOut::flush() {
    // An empty buffer writes 0 of 0 bytes and counts as success. Failures on files other than
    // stdout are not recorded, as the shared record is about stdout alone.
    if (std::fwrite(FBuffer.constData(), 1, size_t(FBuffer.size()), FFile) !=
            size_t(FBuffer.size()) &&
        FFile == stdout)
        stdoutFailed(QString::fromLocal8Bit(std::strerror(errno)));
    FBuffer.clear(); // keeps its capacity
}

void writeGraphJson(TextOut& out, const TxyGraph& g) {
    QByteArrayList settings;
    settings << member("Appearance", object(AppearanceFields(), g.Appearance))
             << member("Dimensions", object(DimensionsFields(), g.Dimensions))
             << member("XAxis", object(AxisFields(), g.XAxis))
             << member("YAxis", object(AxisFields(), g.YAxis))
             << member("YAxis_Second", object(AxisFields(), g.YAxis_Second))
             << member("Legend", object(LegendFields(), g.Legend));
    out << "{" << settings.join(", ") << ", \"series\": [";
    for (int i = 0; i < g.NumberOfSeries(); ++i) {
        out << (i ? ", " : "");
        // Writes straight to out, so the order of these calls is the order of the text.
        writeSeries(out, g.SeriesAt(i));
    }
    out << "], \"marks\": [";
    for (std::size_t i = 0; i < g.Marks().size(); ++i)
        out << (i ? ", " : "") << object(MarkFields(), g.Marks()[i]);
    out << "]}";
}
