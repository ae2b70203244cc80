/*
 * Turns the port's setting enumerations into text and back, and the handshake fields into a flow
 * control summary and back. Each enumeration has one name table, shared by its list of texts, its
 * member-to-text and its text-to-member function, so a name's position in the table is the value
 * of its member. Text that matches no name gives the caller's fallback, and a value outside its
 * table gives a null string.
 */
#include "serial/comtypes.h"

namespace {

const char* const BaudRateNames[] = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                     "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                     "57600",  "115200", "128000", "256000"};
// Indexed by TBaudRate like BaudRateNames, so a new rate needs its entry at the same position in
// both tables and in the enum: br9600 is 7, and entry 7 is 9600.
const int32_t BaudRateValues[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                  14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
const char* const DataBitsNames[] = {"5", "6", "7", "8"};
const char* const StopBitsNames[] = {"1", "1.5", "2"};
const char* const ParityBitsNames[] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const FlowControlNames[] = {"Hardware", "Software", "None", "Custom"};

template <std::size_t N> QStringList Texts(const char* const (&Names)[N]) {
    QStringList List;
    for (const char* Name : Names)
        List << QString::fromLatin1(Name);
    return List;
}

// N is deduced from the table, so the bounds check follows when an entry is added.
template <std::size_t N> QString TextOf(const char* const (&Names)[N], int Value) {
    if (Value < 0 || Value >= int(N))
        return QString();
    return QString::fromLatin1(Names[Value]);
}

// The whole text has to match, apart from case: "even" gives 2 in ParityBitsNames, while "even "
// with a trailing blank gives -1.
template <std::size_t N> int IndexOf(const char* const (&Names)[N], const QString& Text) {
    for (std::size_t I = 0; I < N; ++I)
        if (Text.compare(QLatin1String(Names[I]), Qt::CaseInsensitive) == 0)
            return int(I);
    return -1;
}

template <typename E, std::size_t N>
E MemberOf(const char* const (&Names)[N], const QString& Text, E Fallback) {
    const int Index = IndexOf(Names, Text);
    // The cast relies on table order: "1.5" is found at index 1, which is sbOne5StopBits.
    return Index < 0 ? Fallback : E(Index);
}

} // namespace

QStringList BaudRateTexts() {
    return Texts(BaudRateNames);
}
QStringList DataBitsTexts() {
    return Texts(DataBitsNames);
}
QStringList StopBitsTexts() {
    return Texts(StopBitsNames);
}
QStringList ParityBitsTexts() {
    return Texts(ParityBitsNames);
}
QStringList FlowControlTexts() {
    return Texts(FlowControlNames);
}

QString BaudRateToStr(TBaudRate Value) {
    return TextOf(BaudRateNames, Value);
}
QString DataBitsToStr(TDataBits Value) {
    return TextOf(DataBitsNames, Value);
}
QString StopBitsToStr(TStopBits Value) {
    return TextOf(StopBitsNames, Value);
}
QString ParityBitsToStr(TParityBits Value) {
    return TextOf(ParityBitsNames, Value);
}
QString FlowControlToStr(TFlowControl Value) {
    return TextOf(FlowControlNames, Value);
}

TBaudRate StrToBaudRate(const QString& Text, TBaudRate Fallback) {
    return MemberOf(BaudRateNames, Text, Fallback);
}
TDataBits StrToDataBits(const QString& Text, TDataBits Fallback) {
    return MemberOf(DataBitsNames, Text, Fallback);
}
TStopBits StrToStopBits(const QString& Text, TStopBits Fallback) {
    return MemberOf(StopBitsNames, Text, Fallback);
}
TParityBits StrToParityBits(const QString& Text, TParityBits Fallback) {
    return MemberOf(ParityBitsNames, Text, Fallback);
}
TFlowControl StrToFlowControl(const QString& Text, TFlowControl Fallback) {
    return MemberOf(FlowControlNames, Text, Fallback);
}

int32_t BaudRateValue(TBaudRate Value) {
    // Values outside the enum would read beyond the table; they give 0, the same answer as
    // brCustom.
    if (Value < brCustom || Value > br256000)
        return 0;
    return BaudRateValues[Value];
}

// Four fields decide the summary; the DTR and DSR settings have no say. A mixture fits no pattern:
// rtsHandshake with OutCTSFlow and XonXoffIn set gives fcCustom.
TFlowControl TComFlowControl::FlowControl() const {
    if (ControlRTS == rtsHandshake && OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return fcHardware;
    if (ControlRTS == rtsDisable && !OutCTSFlow && XonXoffIn && XonXoffOut)
        return fcSoftware;
    if (ControlRTS == rtsDisable && !OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return fcNone;
    return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl Value) {
    if (Value == fcCustom)
        return;
    // Clearing the four deciding fields first keeps remains of the former mode from turning the
    // summary into fcCustom. The cleared state is itself the fcNone pattern.
    ControlRTS = rtsDisable;
    OutCTSFlow = XonXoffIn = XonXoffOut = false;
    if (Value == fcHardware) {
        ControlRTS = rtsHandshake;
        OutCTSFlow = true;
    } else if (Value == fcSoftware) {
        XonXoffIn = XonXoffOut = true;
    }
}

QString LineSettingsText(int32_t BaudRate, TDataBits DataBits, TParityBits Parity,
                         TStopBits StopBits) {
    static const char ParityLetters[] = "NOEMS";
    static const char* const StopBitsShort[] = {"1", "1.5", "2"};
    // Parity outside the enum is shown as N and stop bits outside it as 1, so neither index leaves
    // its table.
    const int ParityIndex = Parity >= prNone && Parity <= prSpace ? Parity : prNone;
    const int StopIndex = StopBits >= sbOneStopBit && StopBits <= sbTwoStopBits ? StopBits : 0;
    // dbFive is 0, so adding 5 gives the bit count: dbSeven is 2 and prints as 7.
    return QStringLiteral("%1 %2%3%4")
        .arg(BaudRate)
        .arg(5 + int(DataBits))
        .arg(QChar::fromLatin1(ParityLetters[ParityIndex]))
        .arg(QLatin1String(StopBitsShort[StopIndex]));
}
