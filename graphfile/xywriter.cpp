/*
 * Encodes tagged values into a buffer that goes to the stream once it is full and more bytes come.
 * A field is a tag string followed by its value, both sent through the same value writers. Call
 * Release last: it passes on a failed write, which the destructor hides. The stream must outlive
 * the writer, because the destructor may still flush.
 */
#include "graphfile/xywriter.h"

#include "graphfile/xyerror.h"

#include <algorithm>

// The floor of 16 keeps the buffer from being empty, with which putSlow would loop forever.
TxyWriter::TxyWriter(QIODevice* stream, int bufferSize)
    : FStream(stream), FBuffer(size_t(std::max(bufferSize, 16))) {}

TxyWriter::~TxyWriter() {
    try {
        flush();
    } catch (const EGraphFileError&) {
    }
}

void TxyWriter::Release() {
    flush();
}

void TxyWriter::flush() {
    if (FFill == 0)
        return;
    const qint64 size = qint64(FFill);
    FFill = 0; // what the stream refused is gone either way
    if (FStream->write(FBuffer.data(), size) != size)
        throw EGraphFileError("Stream write error");
}

// Splits a value over flushes: with 10 of 16 bytes filled, an 11-byte real puts in 6, flushes,
// then puts in 5.
void TxyWriter::putSlow(const void* data, size_t size) {
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (FFill == FBuffer.size())
            flush();
        const size_t n = std::min(size, FBuffer.size() - FFill);
        std::memcpy(FBuffer.data() + FFill, bytes, n);
        FFill += n;
        bytes += n;
        size -= n;
    }
}

void TxyWriter::WriteTag(int tag, char letter) {
    QByteArray text = QByteArray::number(tag);
    // The tag string has three characters: tag 5 with 'I' gives " 5I", while 100 throws before
    // anything is buffered.
    if (text.size() > 2)
        throw EGraphFileError("illegal call in savetofile");
    if (text.size() == 1)
        text.prepend(' ');
    text.append(letter);
    WriteString(QString::fromLatin1(text));
}

void TxyWriter::WriteStringField(int tag, const QString& text) {
    WriteTag(tag, xyKind::String);
    WriteString(text);
}

void TxyWriter::WriteIntegerField(int tag, int32_t value) {
    WriteTag(tag, xyKind::Integer);
    WriteInteger(value);
}

void TxyWriter::WriteRealField(int tag, double value) {
    WriteTag(tag, xyKind::Real);
    WriteReal(value);
}

void TxyWriter::WriteBooleanField(int tag, bool value) {
    WriteTag(tag, xyKind::Boolean);
    WriteBoolean(value);
}

void TxyWriter::WriteFontField(int tag, const TxyFontData& font) {
    WriteTag(tag, xyKind::Font);
    WriteString(font.Name);
    WriteInteger(font.Size);
    WriteInteger(font.Color);
    WriteBoolean(font.Bold);
    WriteBoolean(font.Italic);
    WriteBoolean(font.Underline);
    WriteBoolean(font.StrikeOut);
}

namespace {

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

void littleEndian32(uint32_t v, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

} // namespace

void TxyWriter::WriteString(const QString& text) {
    const bool ascii = isAscii(text);
    const QByteArray bytes = ascii ? text.toLatin1() : text.toUtf8();
    // One length byte reaches 255; longer ASCII, and any other text, takes a four-byte length,
    // counted in bytes rather than characters.
    if (ascii && bytes.size() <= 255) {
        const uint8_t head[2] = {xyCode::String, uint8_t(bytes.size())};
        put(head, 2);
    } else {
        uint8_t head[5] = {ascii ? xyCode::LString : xyCode::Utf8String};
        littleEndian32(uint32_t(bytes.size()), head + 1);
        put(head, 5);
    }
    put(bytes.constData(), size_t(bytes.size()));
}

void TxyWriter::WriteInteger(int32_t value) {
    uint8_t bytes[5];
    size_t size;
    if (value >= -128 && value <= 127) {
        bytes[0] = xyCode::Int8;
        size = 2;
    } else if (value >= -32768 && value <= 32767) {
        bytes[0] = xyCode::Int16;
        size = 3;
    } else {
        bytes[0] = xyCode::Int32;
        size = 5;
    }
    // Low bytes come first, so the unused high ones are simply not put: 300 goes out as 03 2C 01,
    // -2 as 02 FE.
    littleEndian32(uint32_t(value), bytes + 1);
    put(bytes, size);
}
