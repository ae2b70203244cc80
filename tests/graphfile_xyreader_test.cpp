// Typed values, tagged fields and the reader's conversions, pinned to the bytes of the format.
#include "graphfile/extended.h"
#include "graphfile/pointblock.h"
#include "graphfile/xyerror.h"
#include "graphfile/xyreader.h"
#include "graphfile/xyvalues.h"
#include "graphfile/xywriter.h"
#include "testprint.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

QByteArray fromHex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}
QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray written(const std::function<void(TxyWriter&)>& write, int bufferSize = 4096) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TxyWriter writer(&buffer, bufferSize);
    write(writer);
    writer.Release();
    return buffer.data();
}

// Runs `read` on a reader over `bytes`; returns the error message, empty when none.
QString readError(const QByteArray& bytes, const std::function<void(TxyReader&)>& read) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TxyReader reader(&buffer, 4096);
    try {
        read(reader);
    } catch (const EGraphFileError& e) {
        return e.Message();
    }
    return QString();
}

struct WriteCase {
    const char* name;
    std::function<void(TxyWriter&)> write;
    QByteArray bytes;
};

TEST(GraphFileValues, WriterProducesTheBytesOfEachValue) {
    const QString a255(255, 'a'), a256(256, 'a');
    const WriteCase cases[] = {
        {"127", [](TxyWriter& w) { w.WriteInteger(127); }, fromHex("02 7F")},
        {"128", [](TxyWriter& w) { w.WriteInteger(128); }, fromHex("03 80 00")},
        {"-128", [](TxyWriter& w) { w.WriteInteger(-128); }, fromHex("02 80")},
        {"-129", [](TxyWriter& w) { w.WriteInteger(-129); }, fromHex("03 7F FF")},
        {"32767", [](TxyWriter& w) { w.WriteInteger(32767); }, fromHex("03 FF 7F")},
        {"32768", [](TxyWriter& w) { w.WriteInteger(32768); }, fromHex("04 00 80 00 00")},
        {"-32768", [](TxyWriter& w) { w.WriteInteger(-32768); }, fromHex("03 00 80")},
        {"C0C0C0", [](TxyWriter& w) { w.WriteInteger(0xC0C0C0); }, fromHex("04 C0 C0 C0 00")},
        {"255", [](TxyWriter& w) { w.WriteInteger(255); }, fromHex("03 FF 00")},
        {"min int", [](TxyWriter& w) { w.WriteInteger(INT32_MIN); }, fromHex("04 00 00 00 80")},
        {"1.0", [](TxyWriter& w) { w.WriteReal(1.0); },
         fromHex("05 00 00 00 00 00 00 00 80 FF 3F")},
        {"0.2", [](TxyWriter& w) { w.WriteReal(0.2); },
         fromHex("05 00 D0 CC CC CC CC CC CC FC 3F")},
        {"-2.5", [](TxyWriter& w) { w.WriteReal(-2.5); },
         fromHex("05 00 00 00 00 00 00 00 A0 00 C0")},
        {"true", [](TxyWriter& w) { w.WriteBoolean(true); }, fromHex("09")},
        {"false", [](TxyWriter& w) { w.WriteBoolean(false); }, fromHex("08")},
        {"empty", [](TxyWriter& w) { w.WriteString(""); }, fromHex("06 00")},
        {"255 chars", [&](TxyWriter& w) { w.WriteString(a255); },
         fromHex("06 FF") + a255.toLatin1()},
        {"256 chars", [&](TxyWriter& w) { w.WriteString(a256); },
         fromHex("0C 00 01 00 00") + a256.toLatin1()},
        {"e acute", [](TxyWriter& w) { w.WriteString(QString::fromUtf8("\xC3\xA9")); },
         fromHex("14 02 00 00 00 C3 A9")},
        {"tag 2 integer 0", [](TxyWriter& w) { w.WriteIntegerField(2, 0); },
         fromHex("06 03 20 32 49 02 00")},
        {"tag 10", [](TxyWriter& w) { w.WriteIntegerField(10, 1); },
         fromHex("06 03 31 30 49 02 01")},
        {"tag 99", [](TxyWriter& w) { w.WriteStringField(99, "Appearance"); },
         fromHex("06 03 39 39 53 06 0A") + "Appearance"},
        {"end of section", [](TxyWriter& w) { w.WriteEndOfSection(); },
         fromHex("06 03 20 30 42 08")},
        {"real field", [](TxyWriter& w) { w.WriteRealField(6, 1.0); },
         fromHex("06 03 20 36 44 05 00 00 00 00 00 00 00 80 FF 3F")},
        {"boolean field", [](TxyWriter& w) { w.WriteBooleanField(1, true); },
         fromHex("06 03 20 31 42 09")},
        {"font field",
         [](TxyWriter& w) {
             w.WriteFontField(16, {"Arial", 8, 0xFF, true, false, true, false});
         },
         fromHex("06 03 31 36 46 06 05") + "Arial" + fromHex("02 08 03 FF 00 09 08 09 08")},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(hexOf(written(c.write)), hexOf(c.bytes)) << c.name;
        EXPECT_EQ(hexOf(written(c.write, 16)), hexOf(c.bytes)) << c.name << " (small buffer)";
    }
}

TEST(GraphFileValues, PlainValuesReadBackAsWritten) {
    const QString texts[] = {"", "abc", QString(256, 'x'), QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
                             QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x94\x8B")};
    const int32_t integers[] = {0,     127,    128,   -128,      -129,
                                32767, -32768, 32768, INT32_MAX, INT32_MIN};
    const double reals[] = {0.0, -0.0, 0.2, -2.5, 1e300, 5e-324, -1e-310, HUGE_VAL};
    const QByteArray bytes = written([&](TxyWriter& w) {
        for (const QString& t : texts)
            w.WriteString(t);
        for (int32_t i : integers)
            w.WriteInteger(i);
        for (double r : reals)
            w.WriteReal(r);
        w.WriteBoolean(true);
        w.WriteBoolean(false);
    });
    EXPECT_EQ(readError(bytes,
                        [&](TxyReader& r) {
                            for (const QString& t : texts)
                                EXPECT_EQ(r.ReadString(), t);
                            for (int32_t i : integers)
                                EXPECT_EQ(r.ReadInteger(), i);
                            for (double v : reals) {
                                const double got = r.ReadReal();
                                EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
                            }
                            EXPECT_TRUE(r.ReadBoolean());
                            EXPECT_FALSE(r.ReadBoolean());
                        }),
              QString());
}

TEST(GraphFileValues, OtherStringCodesAreRead) {
    struct {
        const char* bytes;
        QString text;
    } const cases[] = {
        {"12 02 00 00 00 E9 00 41 00", QString::fromUtf8("\xC3\xA9"
                                                         "A")}, // UTF-16
        {"14 03 00 00 00 41 C3 A9", QString::fromUtf8("A\xC3\xA9")},
        {"0C 02 00 00 00 41 42", "AB"},
        {"06 01 E9", QString::fromUtf8("\xC3\xA9")}, // 8-bit text of older files
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            readError(fromHex(c.bytes), [&](TxyReader& r) { EXPECT_EQ(r.ReadString(), c.text); }),
            QString())
            << c.bytes;
}

// --- the 80-bit conversion -------------------------------------------------------------------

double fromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

QByteArray extendedOf(double d) {
    uint8_t b[10];
    DoubleToExtended(d, b);
    return QByteArray(reinterpret_cast<const char*>(b), 10);
}

double doubleOf(const char* hex) {
    const QByteArray b = fromHex(hex);
    return ExtendedToDouble(reinterpret_cast<const uint8_t*>(b.constData()));
}

// The value as a point block converts it, as x beside 1.5 and as y beside it.
void expectSameInABlock(const char* hex, double value) {
    const QByteArray typed = QByteArray(1, char(xyCode::Extended));
    const QByteArray v = typed + fromHex(hex), other = typed + extendedOf(1.5);
    const QByteArray bytes = v + other + other + v;
    TPoint points[2];
    ASSERT_TRUE(ExtendedPointsToArray(bytes.constData(), 2, points)) << hex;
    for (double got : {points[0].x, points[1].y})
        EXPECT_EQ(bitsOf(got), bitsOf(value)) << hex;
    EXPECT_EQ(points[0].y, 1.5);
    EXPECT_EQ(points[1].x, 1.5);
}

TEST(GraphFileExtended, WideningIsExact) {
    struct {
        double value;
        const char* bytes;
    } const cases[] = {
        {0.0, "00 00 00 00 00 00 00 00 00 00"},
        {-0.0, "00 00 00 00 00 00 00 00 00 80"},
        {1.0, "00 00 00 00 00 00 00 80 FF 3F"},
        {0.2, "00 D0 CC CC CC CC CC CC FC 3F"},
        {-2.5, "00 00 00 00 00 00 00 A0 00 C0"},
        {std::numeric_limits<double>::max(), "00 F8 FF FF FF FF FF FF FE 43"},
        {std::numeric_limits<double>::min(), "00 00 00 00 00 00 00 80 01 3C"},
        {fromBits(1), "00 00 00 00 00 00 00 80 CD 3B"}, // smallest subnormal, 2^-1074
        {fromBits(0x000FFFFFFFFFFFFF), "00 F0 FF FF FF FF FF FF 00 3C"}, // largest subnormal
        {HUGE_VAL, "00 00 00 00 00 00 00 80 FF 7F"},
        {-HUGE_VAL, "00 00 00 00 00 00 00 80 FF FF"},
        {std::numeric_limits<double>::quiet_NaN(), "00 00 00 00 00 00 00 C0 FF 7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexOf(extendedOf(c.value)), hexOf(fromHex(c.bytes))) << c.value;
        const double back = doubleOf(c.bytes);
        EXPECT_EQ(bitsOf(back), bitsOf(c.value)) << c.bytes;
        expectSameInABlock(c.bytes, c.value);
    }
}

TEST(GraphFileExtended, EveryDoubleSurvivesTheRoundTrip) {
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        if (((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFF))
            bits |= uint64_t(1) << 51; // NaNs come back quiet
        const QByteArray ext = extendedOf(fromBits(bits));
        ASSERT_EQ(bitsOf(ExtendedToDouble(reinterpret_cast<const uint8_t*>(ext.constData()))),
                  bits);
    }
}

TEST(GraphFileExtended, NarrowingRoundsToNearestEven) {
    struct {
        const char* name;
        const char* bytes;
        double value;
    } const cases[] = {
        // 1 + 2^-53 is a tie: stays at 1; 1 + 3*2^-53 ties up to 1 + 2^-51
        {"tie down", "00 04 00 00 00 00 00 80 FF 3F", 1.0},
        {"tie up", "00 0C 00 00 00 00 00 80 FF 3F", 1.0 + std::ldexp(1.0, -51)},
        {"above half", "01 04 00 00 00 00 00 80 FF 3F", 1.0 + std::ldexp(1.0, -52)},
        {"below half", "FF 03 00 00 00 00 00 80 FF 3F", 1.0},
        {"carry to next power", "00 FC FF FF FF FF FF FF FF 3F", 2.0},
        {"overflow", "00 00 00 00 00 00 00 80 FF 43", HUGE_VAL},
        {"rounds to overflow", "00 FC FF FF FF FF FF FF FE 43", HUGE_VAL},
        {"negative overflow", "00 00 00 00 00 00 00 80 00 FF", -HUGE_VAL},
        {"to subnormal", "00 00 00 00 00 00 00 80 CE 3B", fromBits(2)},
        {"half the smallest ties to 0", "00 00 00 00 00 00 00 80 CC 3B", 0.0},
        {"above half the smallest", "01 00 00 00 00 00 00 80 CC 3B", fromBits(1)},
        {"underflow", "00 00 00 00 00 00 00 80 01 00", 0.0},
        {"negative underflow", "00 00 00 00 00 00 00 80 01 80", -0.0},
        {"subnormal rounds to normal", "00 F8 FF FF FF FF FF FF 00 3C",
         std::numeric_limits<double>::min()},
        {"unnormal", "00 00 00 00 00 00 00 40 00 40", 1.0}, // integer bit clear
        {"extended denormal", "00 00 00 00 00 00 00 40 00 00", 0.0},
        {"infinity without integer bit", "00 00 00 00 00 00 00 00 FF 7F", HUGE_VAL},
    };
    for (const auto& c : cases) {
        const double got = doubleOf(c.bytes);
        EXPECT_EQ(bitsOf(got), bitsOf(c.value)) << c.name << ": " << got;
        expectSameInABlock(c.bytes, c.value);
    }
    EXPECT_TRUE(std::isnan(doubleOf("01 00 00 00 00 00 00 80 FF 7F"))); // payload below double's
    EXPECT_TRUE(std::signbit(doubleOf("00 00 00 00 00 00 00 C0 FF FF")));
}

// --- tagged fields and conversions -----------------------------------------------------------

QByteArray field(const char* tag, const char* valueHex) {
    return QByteArray(1, 0x06) + char(std::strlen(tag)) + tag + fromHex(valueHex);
}

TEST(GraphFileValues, TagsCarryNumberAndLetter) {
    struct {
        QByteArray bytes;
        int tag;
        char letter;
    } const cases[] = {
        {field(" 1I", "02 05"), 1, 'I'},
        {field("99S", "06 00"), 99, 'S'},
        {field("NumberOfPoints 1I", "02 05"), 1, 'I'},
        {field("5B", "09"), 5, 'B'},
        {field("-5D", "02 01"), -5, 'D'},
        {QByteArray("\x14\x03\x00\x00\x00"
                    "12S\x06\x00",
                    10),
         12, 'S'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readError(c.bytes,
                            [&](TxyReader& r) {
                                EXPECT_EQ(r.ReadTag(), c.tag);
                                EXPECT_EQ(r.PendingLetter(), c.letter);
                                r.SkipValue();
                            }),
                  QString())
            << c.bytes.toHex().constData();
}

TEST(GraphFileValues, TagZeroConsumesItsValue) {
    const QByteArray bytes = field(" 0B", "08") + field(" 3I", "02 07");
    EXPECT_EQ(readError(bytes,
                        [](TxyReader& r) {
                            EXPECT_EQ(r.ReadTag(), 0);
                            EXPECT_EQ(r.ReadTag(), 3);
                            EXPECT_EQ(r.ReadValueAsInteger(), 7);
                        }),
              QString());
}

enum class As { String, Integer, Real, Boolean };

struct Conversion {
    QByteArray bytes;
    As as;
    QString expected; // the value as text, or the error
};

QString convert(const Conversion& c) {
    QString result;
    const QString error = readError(c.bytes, [&](TxyReader& r) {
        r.ReadTag();
        switch (c.as) {
        case As::String:
            result = r.ReadValueAsString().value_or("(kept)");
            break;
        case As::Integer:
            result = QString::number(r.ReadValueAsInteger());
            break;
        case As::Real:
            result = QString::number(r.ReadValueAsReal(), 'g', 17);
            break;
        case As::Boolean:
            result = r.ReadValueAsBoolean() ? "true" : "false";
            break;
        }
    });
    return error.isEmpty() ? result : error;
}

TEST(GraphFileValues, ValuesConvertBetweenLetters) {
    const QByteArray real29 = field(" 1D", "05") + extendedOf(2.9);
    const QByteArray realMinus29 = field(" 1D", "05") + extendedOf(-2.9);
    const Conversion cases[] = {
        {field(" 1B", "09"), As::String, "true"},
        {field(" 1B", "08"), As::Integer, "0"},
        {field(" 1B", "09"), As::Real, "1"},
        {field(" 1B", "02"), As::Boolean, "false"}, // only the code 09 is true
        {real29, As::String, "2.9"},
        {real29, As::Integer, "2"},
        {realMinus29, As::Integer, "-2"},
        {real29, As::Boolean, "false"},
        {field(" 1D", "03 10 27"), As::Real, "10000"},
        {field(" 1D", "13 00 00 00 00 01 00 00 00"), As::Real, "4294967296"},
        {field(" 1I", "02 FE"), As::String, "-2"},
        {field(" 1I", "03 00 01"), As::Real, "256"},
        {field(" 1I", "02 01"), As::Boolean, "true"},
        {field(" 1I", "02 02"), As::Boolean, "false"},
        {field(" 1S", "06 04 54 52 55 45"), As::Boolean, "false"}, // "TRUE"
        {field(" 1S", "06 04 74 72 75 65"), As::Boolean, "true"},
        {field(" 1S", "06 03 20 34 32"), As::Integer, "42"},
        {field(" 1S", "06 04 31 2E 32 35"), As::Real, "1.25"},
        {field(" 1S", "06 02 34 78"), As::Integer, "'4x' is not a valid integer value"},
        {field(" 1S", "06 02 34 78"), As::Real, "'4x' is not a valid floating point value"},
        {field(" 1X", "02 01"), As::String, "(kept)"},
        {field(" 1X", "02 01"), As::Integer, "conversion error"},
        {field(" 1X", "02 01"), As::Real, "conversion error"},
        {field(" 1X", "02 01"), As::Boolean, "conversion error"},
        {field(" 1F", "06 00"), As::String, "conversion error"},
        {field(" 1F", "06 00"), As::Integer, "conversion error"},
        {field(" 1F", "06 00"), As::Real, "conversion error"},
        {field(" 1F", "06 00"), As::Boolean, "conversion error"},
        {field(" 1D", "05 00 00 00 00 00 00 00 C0 FF 7F"), As::Integer, "conversion error"}, // NaN
        {field(" 1I", "05 00 00 00 00 00 00 00 80 FF 3F"), As::Integer, "Invalid property value"},
        {field(" 1S", "02 01"), As::String, "Invalid property value"},
        {field(" 1D", "06 00"), As::Real, "Invalid property value"},
        {field(" 1I", "03 01"), As::Integer, "Stream read error"},
        {field("AXI", "02 01"), As::Integer, "'AX' is not a valid integer value"},
        {field("I", "02 01"), As::Integer, "'' is not a valid integer value"},
        {fromHex("02 01"), As::Integer, "Invalid property value"}, // no string at a tag
        {QByteArray(), As::Integer, "Stream read error"},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(convert(c), c.expected) << c.bytes.toHex(' ').constData();
}

TEST(GraphFileValues, FontsAndSkippedValues) {
    const QByteArray font = field("16F", "06 05") + "Arial" + fromHex("02 08 03 FF 00 09 08 09 08");
    TxyFontData f{"Old", 1, 2, false, true, false, true};
    EXPECT_EQ(readError(font,
                        [&](TxyReader& r) {
                            EXPECT_EQ(r.ReadTag(), 16);
                            r.ReadFontValue(f);
                        }),
              QString());
    EXPECT_EQ(f.Name, "Arial");
    EXPECT_EQ(f.Size, 8);
    EXPECT_EQ(f.Color, 0xFF);
    EXPECT_TRUE(f.Bold && !f.Italic && f.Underline && !f.StrikeOut);
    // A font asked for under another letter.
    EXPECT_EQ(readError(field("16I", "02 08"),
                        [&](TxyReader& r) {
                            r.ReadTag();
                            r.ReadFontValue(f);
                        }),
              "conversion error");
    // Every kind is skipped whole: the next tag reads right.
    const QByteArray skipped = font + field("50B", "09") + field("50D", "05") + extendedOf(1.5) +
                               field("50I", "04 01 02 03 04") + field("50S", "06 02 41 42") +
                               field("50Q", "") + field(" 7I", "02 07");
    EXPECT_EQ(readError(skipped,
                        [](TxyReader& r) {
                            for (int i = 0; i < 6; ++i) {
                                EXPECT_NE(r.ReadTag(), 7);
                                r.SkipValue();
                            }
                            EXPECT_EQ(r.ReadTag(), 7);
                            EXPECT_EQ(r.ReadValueAsInteger(), 7);
                        }),
              QString());
}

TEST(GraphFileValues, CallingOrderAndWriterErrors) {
    const QByteArray two = field(" 1I", "02 01") + field(" 2I", "02 02");
    EXPECT_EQ(readError(two,
                        [](TxyReader& r) {
                            r.ReadTag();
                            r.ReadTag();
                        }),
              "reading error 1");
    EXPECT_EQ(readError(two, [](TxyReader& r) { r.ReadValueAsInteger(); }), "reading error 2");
    EXPECT_EQ(readError(two, [](TxyReader& r) { r.SkipValue(); }), "reading error 2");
    EXPECT_EQ(readError(two,
                        [](TxyReader& r) {
                            r.ReadTag();
                            r.ReadValueAsString();
                            r.ReadValueAsString();
                        }),
              "reading error 2");

    for (int tag : {100, -10, 1000}) {
        QString error;
        try {
            written([&](TxyWriter& w) { w.WriteBooleanField(tag, true); });
        } catch (const EGraphFileError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, "illegal call in savetofile") << tag;
    }
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    try {
        TxyWriter writer(&readOnly, 16);
        writer.WriteString("more than sixteen bytes of text");
    } catch (const EGraphFileError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "Stream write error");
}

TEST(GraphFileValues, HugeLengthsFailWithoutAllocating) {
    const char* cases[] = {
        "0C FF FF FF 7F 41 42", // 2 GB of ASCII promised, two bytes held
        "14 FF FF FF FF 41",    // 4 GB of UTF-8
        "12 FF FF FF FF 41 00", // 8 GB of UTF-16
        "06 05 41",
    };
    for (const char* c : cases)
        EXPECT_EQ(readError(fromHex(c), [](TxyReader& r) { r.ReadString(); }), "Stream read error")
            << c;
}

TEST(GraphFileValues, ReleaseLeavesTheStreamAfterTheLastValueConsumed) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray values = written([](TxyWriter& w) {
        w.WriteIntegerField(1, 300);
        w.WriteString("abc");
        w.WriteReal(0.5);
        for (int i = 0; i < 2000; ++i) // far more than one buffer behind
            w.WriteInteger(i);
    });
    file.write(values);
    file.seek(0);
    {
        TxyReader reader(&file, 4096);
        EXPECT_EQ(reader.ReadTag(), 1);
        EXPECT_EQ(reader.ReadValueAsInteger(), 300);
        EXPECT_EQ(reader.ReadString(), "abc");
        EXPECT_GT(file.pos(), 22); // it has read ahead
    }
    EXPECT_EQ(file.pos(), 5 + 3 + 5); // tag, 300, "abc"
    TxyReader next(&file, 200);
    EXPECT_EQ(next.ReadReal(), 0.5);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(next.ReadInteger(), i);
    next.Release();
    EXPECT_TRUE(file.atEnd());
}

} // namespace
