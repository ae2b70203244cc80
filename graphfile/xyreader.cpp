/*
 * Decodes typed values from a byte stream through a buffer filled ahead of use; the unread bytes
 * lie between FPos and FFill. A tagged value follows a text holding its number and a kind letter.
 * ReadTag keeps the letter and clears FExpectingTag; the value operation then reads by that
 * letter, converts to the type asked for and sets the flag again, so the two must alternate. A
 * point block starts with a header whose mode and entries per point steer the point reads after
 * it. Data that cannot be read or converted throws EGraphFileError.
 */
#include "graphfile/xyreader.h"

#include "graphfile/xyerror.h"

#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* message) {
    throw EGraphFileError(message);
}

QString fromUtf16Le(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    auto b = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Joined low byte first, whatever the byte order of the machine: 41 00 gives 0x0041, "A".
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(b[2 * i] | b[2 * i + 1] << 8));
    return text;
}

// Truncated toward zero; like the format's own readers, the low 32 bits of a wider value.
int32_t truncateReal(double v) {
    // Checked before the cast, since converting a double outside the int64_t range is undefined.
    // Inside it, 4294967297.5 becomes 4294967297, whose low 32 bits are 1.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18)
        fail("conversion error");
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

} // namespace

int32_t xyStrToInt(const QString& text) {
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EGraphFileError(QString("'%1' is not a valid integer value").arg(text));
    return value;
}

double xyStrToFloat(const QString& text) {
    QLocale c = QLocale::c();
    // Without this option a text such as "1,234" would be read as 1234 instead of being refused.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EGraphFileError(QString("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString xyFloatToStr(double value) {
    // 15 significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". The text may therefore
    // read back as a slightly different double.
    return QString::number(value, 'g', 15);
}

// At least 16 bytes, because readBytes needs its whole value in the buffer at once, up to the 10
// bytes of an Extended.
TxyReader::TxyReader(QIODevice* stream, int bufferSize)
    : FStream(stream), FBuffer(size_t(std::max(bufferSize, 16))) {}

TxyReader::~TxyReader() {
    Release();
}

void TxyReader::Release() {
    if (FReleased)
        return;
    FReleased = true;
    // The stream stands after the last byte buffered, not the last one consumed: with 100 bytes
    // buffered and 30 consumed it goes back 70. A sequential stream cannot go back and stays where
    // it is.
    if (FFill > FPos && !FStream->isSequential())
        FStream->seek(FStream->pos() - qint64(FFill - FPos));
    FPos = FFill = 0;
}

// Moves the unread bytes to the front, then reads until at least wanted bytes are held or the
// stream gives no more. Returns the number held, which callers must compare with wanted. Pointers
// into the buffer no longer point at the same data afterwards.
size_t TxyReader::refill(size_t wanted) {
    if (FPos > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FPos, FFill - FPos);
        FFill -= FPos;
        FPos = 0;
    }
    while (FFill < wanted) {
        // Asks for all the free room, not just what is wanted, so that later small reads need no
        // call to the stream.
        const qint64 got = FStream->read(FBuffer.data() + FFill, qint64(FBuffer.size() - FFill));
        if (got <= 0)
            break;
        FFill += size_t(got);
    }
    return FFill;
}

uint8_t TxyReader::readByte() {
    if (FPos == FFill && refill(1) < 1)
        fail("Stream read error");
    return uint8_t(FBuffer[FPos++]);
}

void TxyReader::readBytes(void* data, size_t size) {
    if (FFill - FPos < size && refill(size) < size)
        fail("Stream read error");
    std::memcpy(data, FBuffer.data() + FPos, size);
    FPos += size;
}

// Bounded chunks: a length from the file allocates no more than the file holds.
QByteArray TxyReader::readChars(uint64_t size) {
    QByteArray bytes;
    while (size > 0) {
        // Refills only when the buffer is empty and takes what is there, so a text may be longer
        // than the buffer.
        if (FPos == FFill && refill(1) < 1)
            fail("Stream read error");
        const size_t n = size_t(std::min<uint64_t>(size, FFill - FPos));
        bytes.append(FBuffer.data() + FPos, qsizetype(n));
        FPos += n;
        size -= n;
    }
    return bytes;
}

QString TxyReader::readStringAfter(uint8_t code) {
    uint8_t length[4];
    switch (code) {
    case xyCode::String:
        return QString::fromLatin1(readChars(readByte()));
    case xyCode::LString:
        readBytes(length, 4);
        return QString::fromLatin1(readChars(qFromLittleEndian<quint32>(length)));
    case xyCode::WString:
        readBytes(length, 4);
        // The stored length counts 16-bit units, not bytes. It is doubled in 64 bits, as
        // 0x80000000 units would wrap to 0 in 32.
        return fromUtf16Le(readChars(uint64_t(qFromLittleEndian<quint32>(length)) * 2));
    case xyCode::Utf8String:
        readBytes(length, 4);
        return QString::fromUtf8(readChars(qFromLittleEndian<quint32>(length)));
    default:
        fail("Invalid property value");
    }
}

// Takes the type byte already read, so that readRealSlow can try its own types first and pass the
// rest on. Each width is sign-extended: the single byte FF gives -1.
int32_t TxyReader::readIntegerAfter(uint8_t code) {
    uint8_t b[4];
    switch (code) {
    case xyCode::Int8:
        readBytes(b, 1);
        return int8_t(b[0]);
    case xyCode::Int16:
        readBytes(b, 2);
        return int16_t(uint16_t(b[0] | b[1] << 8));
    case xyCode::Int32:
        readBytes(b, 4);
        return qFromLittleEndian<qint32>(b);
    default:
        fail("Invalid property value");
    }
}

QString TxyReader::ReadString() {
    return readStringAfter(readByte());
}

int32_t TxyReader::ReadInteger() {
    return readIntegerAfter(readByte());
}

// Reached from ReadReal when the next value is not an Extended or fewer than 11 bytes are
// buffered. Integer types are accepted too and widened; an Int64 beyond 2^53 may be rounded.
double TxyReader::readRealSlow() {
    const uint8_t code = readByte();
    if (code == xyCode::Extended) {
        uint8_t b[10];
        readBytes(b, 10);
        return ExtendedToDouble(b);
    }
    if (code == xyCode::Int64) {
        uint8_t b[8];
        readBytes(b, 8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(b[i]) << (8 * i);
        return double(int64_t(v));
    }
    return readIntegerAfter(code);
}

// Called before any byte is read, so a value operation out of turn leaves the stream position
// alone.
void TxyReader::takeValue() {
    if (FExpectingTag)
        fail("reading error 2");
}

int TxyReader::ReadTag() {
    if (!FExpectingTag)
        fail("reading error 1");
    const QString text = ReadString();
    // "ab12I" has n = 5: mid starts at 2 and gives "12I", left(2) leaves "12", and the letter is
    // "I". In the shorter "7I" the number is "7".
    const qsizetype n = text.size();
    // The number is the two characters before the letter; anything before them is a name.
    const QString number = text.mid(std::max<qsizetype>(0, n - 3), std::max<qsizetype>(0, n - 1));
    const int tag = xyStrToInt(number.left(2));
    FLetter = char(text[n - 1].toLatin1());
    FExpectingTag = false;
    // The value of tag 0 is passed over here, so the caller gets 0 with no value pending and must
    // go on with the next ReadTag.
    if (tag == 0)
        SkipValue();
    return tag;
}

std::optional<QString> TxyReader::ReadValueAsString() {
    takeValue();
    std::optional<QString> value;
    switch (FLetter) {
    case xyKind::Boolean:
        value = ReadBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case xyKind::Real:
        value = xyFloatToStr(ReadReal());
        break;
    case xyKind::Integer:
        value = QString::number(ReadInteger());
        break;
    case xyKind::String:
        value = ReadString();
        break;
    case xyKind::Font:
        fail("conversion error");
    // An unknown letter consumes no bytes, yet the field counts as done and the next ReadTag
    // follows directly.
    default:
        break;
    }
    FExpectingTag = true;
    return value;
}

int32_t TxyReader::ReadValueAsInteger() {
    takeValue();
    int32_t value;
    switch (FLetter) {
    case xyKind::Boolean:
        value = ReadBoolean() ? 1 : 0;
        break;
    case xyKind::Real:
        value = truncateReal(ReadReal());
        break;
    case xyKind::Integer:
        value = ReadInteger();
        break;
    case xyKind::String:
        value = xyStrToInt(ReadString());
        break;
    default:
        fail("conversion error");
    }
    FExpectingTag = true;
    return value;
}

double TxyReader::ReadValueAsReal() {
    takeValue();
    double value;
    switch (FLetter) {
    case xyKind::Boolean:
        value = ReadBoolean() ? 1.0 : 0.0;
        break;
    case xyKind::Real:
        value = ReadReal();
        break;
    case xyKind::Integer:
        value = ReadInteger();
        break;
    case xyKind::String:
        value = xyStrToFloat(ReadString());
        break;
    default:
        fail("conversion error");
    }
    FExpectingTag = true;
    return value;
}

bool TxyReader::ReadValueAsBoolean() {
    takeValue();
    bool value;
    switch (FLetter) {
    case xyKind::Boolean:
        value = ReadBoolean();
        break;
    case xyKind::Real:
        // The number is read only to move past it: a real gives false whatever its value, even
        // 1.0. An integer is true only when it is 1, a text only when it is exactly "true".
        ReadReal();
        value = false;
        break;
    case xyKind::Integer:
        value = ReadInteger() == 1;
        break;
    case xyKind::String:
        value = ReadString() == QLatin1String("true");
        break;
    default:
        fail("conversion error");
    }
    FExpectingTag = true;
    return value;
}

void TxyReader::ReadFontValue(TxyFontData& font) {
    if (FLetter != xyKind::Font)
        fail("conversion error");
    font.Name = ReadString();
    font.Size = ReadInteger();
    font.Color = ReadInteger();
    // Cleared first, so that a read failing among the flags leaves those not yet reached false.
    // The reads must keep this order, as the parts of a font carry no tags.
    font.Bold = font.Italic = font.Underline = font.StrikeOut = false;
    font.Bold = ReadBoolean();
    font.Italic = ReadBoolean();
    font.Underline = ReadBoolean();
    font.StrikeOut = ReadBoolean();
    FExpectingTag = true;
}

void TxyReader::SkipValue() {
    takeValue();
    switch (FLetter) {
    case xyKind::Boolean:
        ReadBoolean();
        break;
    case xyKind::Real:
        ReadReal();
        break;
    case xyKind::Integer:
        ReadInteger();
        break;
    case xyKind::String:
        ReadString();
        break;
    case xyKind::Font: {
        TxyFontData ignored;
        ReadFontValue(ignored);
        break;
    }
    default:
        break;
    }
    FExpectingTag = true;
}

int32_t TxyReader::ReadPointHeader() {
    if (ReadTag() != 1)
        fail("Stream read Error");
    const int32_t count = ReadValueAsInteger();
    if (ReadTag() != 2)
        fail("Stream Read Error");
    FEntriesPerPoint = ReadValueAsInteger();
    // The mode is an untagged text right after field 2. "D" means typed coordinates; with anything
    // else each coordinate is a text to convert.
    FTypedPoints = ReadString() == QLatin1String("D");
    return count;
}

const char* TxyReader::TakeExtendedPoints(std::size_t MaxPoints, std::size_t& Count) {
    constexpr std::size_t PointBytes = 22;
    Count = 0;
    // Points with more than two entries carry extra texts and so have no fixed size of 22 bytes;
    // they are left to ReadPoint.
    if (!FTypedPoints || FEntriesPerPoint > 2 || MaxPoints == 0)
        return nullptr;
    if (FFill - FPos < PointBytes)
        refill(PointBytes);
    const char* start = FBuffer.data() + FPos;
    // Whole points only: 50 unread bytes give 2 points, and the other 6 stay for the next refill
    // to complete.
    const std::size_t whole = std::min(MaxPoints, (FFill - FPos) / PointBytes);
    std::size_t n = 0;
    // Checks the type bytes of x and y, 11 bytes apart. The run ends at the first point with
    // another type, which stays unconsumed for ReadPoint.
    while (n < whole && uint8_t(start[n * PointBytes]) == xyCode::Extended &&
           uint8_t(start[n * PointBytes + 11]) == xyCode::Extended)
        ++n;
    FPos += n * PointBytes;
    Count = n;
    return start;
}

void TxyReader::Skip(qint64 Size) {
    const qint64 buffered = qint64(FFill - FPos);
    if (Size <= buffered) {
        FPos += std::size_t(Size);
        return;
    }
    // The stream is already ahead by the buffered bytes, so these are taken off: skipping 1000
    // with 100 buffered seeks 900 further. The buffer is then stale and must be emptied.
    if (!FStream->seek(FStream->pos() + Size - buffered))
        fail("Stream read error");
    FPos = FFill = 0;
}

double TxyReader::readPointCoordinate() {
    return FTypedPoints ? ReadReal() : xyStrToFloat(ReadString());
}

void TxyReader::readPointSlow(double& x, double& y) {
    x = readPointCoordinate();
    y = readPointCoordinate();
    // Entries after x and y are read and dropped, so that the next read starts at the next point.
    for (int32_t i = 2; i < FEntriesPerPoint; ++i)
        ReadString();
}
