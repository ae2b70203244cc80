// TxyReader: typed values and tagged fields from a byte stream, through a buffer.
// The stream must be random access: releasing the reader moves it back to just after the last
// byte consumed, so that raw reads or another reader continue at the right place.
#pragma once

#include "graphfile/extended.h"
#include "graphfile/xyvalues.h"

#include <QIODevice>

#include <optional>
#include <vector>

class TxyReader {
public:
    TxyReader(QIODevice* stream, int bufferSize);
    ~TxyReader(); // releases when not yet released
    TxyReader(const TxyReader&) = delete;
    TxyReader& operator=(const TxyReader&) = delete;

    // Puts the stream right after the last consumed byte; the reader is done after this.
    void Release();

    // Tagged fields: ReadTag and one value operation alternate.
    int ReadTag();
    // Empty when the pending letter is not one of B, D, I, S: the target keeps its value.
    std::optional<QString> ReadValueAsString();
    int32_t ReadValueAsInteger();
    double ReadValueAsReal();
    bool ReadValueAsBoolean();
    void ReadFontValue(TxyFontData& font);
    void SkipValue();
    char PendingLetter() const { return FLetter; }

    // Untagged values.
    QString ReadString();
    int32_t ReadInteger();
    bool ReadBoolean() { return readByte() == xyCode::True; }
    double ReadReal() {
        if (FFill - FPos >= 11 && uint8_t(FBuffer[FPos]) == xyCode::Extended) {
            const double v = ExtendedToDouble(reinterpret_cast<const uint8_t*>(&FBuffer[FPos + 1]));
            FPos += 11;
            return v;
        }
        return readRealSlow();
    }

    // Bytes of the stream not yet consumed (those of a sequential stream that are there now).
    qint64 BytesLeft() const { return FStream->size() - FStream->pos() + qint64(FFill - FPos); }

    // Point block: the header gives the count and keeps the mode and entries per point.
    int32_t ReadPointHeader();
    void ReadPoint(double& x, double& y) {
        if (FTypedPoints && FEntriesPerPoint <= 2) {
            x = ReadReal();
            y = ReadReal();
        } else {
            readPointSlow(x, y);
        }
    }
    // The points ahead stored as two Extended values each (22 bytes a point), as the system
    // writes them: up to MaxPoints of those already buffered, or after a refill when none is.
    // Returns their bytes, valid until the next read, and their count (0: the next point, if
    // any, is in another form, or the stream has ended).
    const char* TakeExtendedPoints(std::size_t MaxPoints, std::size_t& Count);
    // Whether the point block's header gives points of two typed values (Extended pairs, when
    // the system wrote them).
    bool TwoValuePoints() const { return FTypedPoints && FEntriesPerPoint == 2; }

    // The stream position of the next byte to consume (random-access streams).
    qint64 Position() const { return FStream->pos() - qint64(FFill - FPos); }
    // Passes over Size bytes, which must be there (BytesLeft).
    void Skip(qint64 Size);

private:
    uint8_t readByte();
    void readBytes(void* data, size_t size);
    size_t refill(size_t wanted);
    QByteArray readChars(uint64_t size);
    QString readStringAfter(uint8_t code);
    int32_t readIntegerAfter(uint8_t code);
    double readRealSlow();
    void readPointSlow(double& x, double& y);
    double readPointCoordinate();
    void takeValue(); // "reading error 2" unless a value is pending

    QIODevice* FStream;
    std::vector<char> FBuffer;
    size_t FPos = 0;
    size_t FFill = 0;
    bool FReleased = false;
    char FLetter = 0;
    bool FExpectingTag = true;
    bool FTypedPoints = true;
    int32_t FEntriesPerPoint = 2;
};

// Text conversions the reader uses, shared with the section readers.
int32_t xyStrToInt(const QString& text);  // "'%s' is not a valid integer value"
double xyStrToFloat(const QString& text); // "'%s' is not a valid floating point value"
QString xyFloatToStr(double value);
