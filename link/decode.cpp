#include "link/decode.h"

#include "link/Scale.h"
#include "platform/elapsedclock.h"

#include <array>
#include <cmath>
#include <string>

namespace {

constexpr std::array<int8_t, 256> MakeHexTable() {
    std::array<int8_t, 256> Table{};
    for (int I = 0; I < 256; ++I)
        Table[I] = -1;
    for (int I = 0; I < 10; ++I)
        Table['0' + I] = int8_t(I);
    for (int I = 0; I < 6; ++I) {
        Table['A' + I] = int8_t(10 + I);
        Table['a' + I] = int8_t(10 + I);
    }
    return Table;
}

constexpr std::array<int8_t, 256> HexTable = MakeHexTable();

// Line bytes as text that is safe to show: control characters, bytes outside ASCII and the
// backslash itself as \xNN, so that no NUL cuts the message and no escape sequence reaches a
// terminal.
std::string Printable(std::string_view Bytes) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string Text;
    for (const char C : Bytes) {
        const auto B = uint8_t(C);
        if (B >= 0x20 && B < 0x7F && B != '\\') {
            Text += C;
        } else {
            Text += "\\x";
            Text += Hex[B >> 4];
            Text += Hex[B & 0x0F];
        }
    }
    return Text;
}

[[noreturn]] void RaiseNotInteger(std::string_view Digits) {
    throw ELinkError("'$" + Printable(Digits) + "' is not a valid integer value");
}

} // namespace

int32_t FrameField(std::string_view Text, int32_t First, int32_t Last) {
    const int64_t Size = int64_t(Text.size());
    if (First < 0 || Size < 2 * int64_t(First) + 2 || Size < 2 * int64_t(Last) + 2)
        throw ELinkError("The string lenght less then index");
    const std::string_view Digits =
        Text.substr(std::size_t(2) * First, std::size_t(2) * (int64_t(Last) - First + 1));
    // One 32-bit number at most; a longer run of digits does not fit.
    if (Digits.empty() || Digits.size() > 8)
        RaiseNotInteger(Digits);
    uint32_t Value = 0;
    for (const char C : Digits) {
        const int8_t Digit = HexTable[uint8_t(C)];
        if (Digit < 0)
            RaiseNotInteger(Digits);
        Value = (Value << 4) | uint32_t(Digit);
    }
    return int32_t(Value);
}

double LinkClock() {
    return double(ElapsedClockUs()) / 86400e6;
}

namespace {

// The eight bytes of a frame whose first 16 characters are all hex digits; false otherwise.
bool ReadEightBytes(std::string_view Text, uint8_t (&Bytes)[8]) {
    if (Text.size() < 16)
        return false;
    int Bad = 0;
    for (int I = 0; I < 8; ++I) {
        const int High = HexTable[uint8_t(Text[2 * I])];
        const int Low = HexTable[uint8_t(Text[2 * I + 1])];
        Bad |= High | Low;
        Bytes[I] = uint8_t(((High & 0x0F) << 4) | (Low & 0x0F)); // -1 is caught by Bad
    }
    return Bad >= 0;
}

int Word(const uint8_t* Bytes) {
    return (Bytes[0] << 8) | Bytes[1];
}

} // namespace

TChargeSample DecodeFrame(std::string_view Text, double& TimeBase, double Now) {
    TChargeSample Sample{};
    uint8_t Bytes[8];
    if (ReadEightBytes(Text, Bytes)) {
        Sample.State = Bytes[0];
        if (Sample.State == 7 || Sample.State == 8)
            TimeBase = Now;
        Sample.Time = std::fabs(Now - TimeBase) * 86400.0;
        Sample.Current = CurrentScale->Apply(int16_t(Word(Bytes + 4)));
        Sample.Voltage = VoltageScale->Apply(int16_t(Word(Bytes + 2)));
        Sample.Temperature = TemperatureScale->Apply(Word(Bytes + 6));
        Sample.Error = Bytes[1];
        return Sample;
    }
    // Field by field, so that a bad frame fails at the field the user is told about.
    Sample.State = FrameField(Text, 0, 0);
    if (Sample.State == 7 || Sample.State == 8)
        TimeBase = Now;
    Sample.Time = std::fabs(Now - TimeBase) * 86400.0;
    Sample.Current = CurrentScale->Apply(int16_t(uint16_t(FrameField(Text, 4, 5))));
    Sample.Voltage = VoltageScale->Apply(int16_t(uint16_t(FrameField(Text, 2, 3))));
    Sample.Temperature = TemperatureScale->Apply(FrameField(Text, 6, 7));
    Sample.Error = FrameField(Text, 1, 1);
    return Sample;
}
