// TxyWriter: typed values and tagged fields into a byte stream, through a buffer.
#pragma once

#include "graphfile/extended.h"
#include "graphfile/xyvalues.h"

#include <QIODevice>

#include <cstring>
#include <vector>

class TxyWriter {
public:
    // Buffer size: 4096 for settings and series, 200 for marks; it never shows in the bytes.
    TxyWriter(QIODevice* stream, int bufferSize);
    // Flushes what is left; errors are swallowed here (the caller is already failing).
    ~TxyWriter();
    TxyWriter(const TxyWriter&) = delete;
    TxyWriter& operator=(const TxyWriter&) = delete;

    // Flushes the buffer; "Stream write error" when the stream takes fewer bytes.
    void Release();

    void WriteTag(int tag, char letter);
    void WriteStringField(int tag, const QString& text);
    void WriteIntegerField(int tag, int32_t value);
    void WriteRealField(int tag, double value);
    void WriteBooleanField(int tag, bool value);
    void WriteFontField(int tag, const TxyFontData& font);
    void WriteEndOfSection() { WriteBooleanField(0, false); }

    void WriteString(const QString& text);
    void WriteInteger(int32_t value);
    void WriteBoolean(bool value) { putByte(value ? xyCode::True : xyCode::False); }
    void WriteReal(double value) {
        uint8_t bytes[11];
        bytes[0] = xyCode::Extended;
        DoubleToExtended(value, bytes + 1);
        put(bytes, sizeof bytes);
    }

private:
    void putByte(uint8_t b) { put(&b, 1); }
    void put(const void* data, size_t size) {
        if (size <= FBuffer.size() - FFill) {
            std::memcpy(FBuffer.data() + FFill, data, size);
            FFill += size;
        } else {
            putSlow(data, size);
        }
    }
    void putSlow(const void* data, size_t size);
    void flush();

    QIODevice* FStream;
    std::vector<char> FBuffer;
    size_t FFill = 0;
};
