// Settings types of the serial port, with their texts (registry values and setup dialog entries).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

enum TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TComEvent {
    evRxChar,
    evTxEmpty,
    evRxFlag,
    evRing,
    evBreak,
    evCTS,
    evDSR,
    evError,
    evRLSD,
    evRx80Full
};
using TComEvents = uint16_t; // bit (1 << TComEvent)
inline constexpr TComEvents AllComEvents = (1u << (evRx80Full + 1)) - 1;
enum TSyncMethod { smThreadSync, smWindowSync, smNone };

// Texts of each enumeration, in member order.
QStringList BaudRateTexts();
QStringList DataBitsTexts();
QStringList StopBitsTexts();
QStringList ParityBitsTexts();
QStringList FlowControlTexts();

QString BaudRateToStr(TBaudRate Value);
QString DataBitsToStr(TDataBits Value);
QString StopBitsToStr(TStopBits Value);
QString ParityBitsToStr(TParityBits Value);
QString FlowControlToStr(TFlowControl Value);

// Text to member, ignoring case; Fallback when no text matches (the empty text included).
TBaudRate StrToBaudRate(const QString& Text, TBaudRate Fallback = br9600);
TDataBits StrToDataBits(const QString& Text, TDataBits Fallback = dbEight);
TStopBits StrToStopBits(const QString& Text, TStopBits Fallback = sbOneStopBit);
TParityBits StrToParityBits(const QString& Text, TParityBits Fallback = prNone);
TFlowControl StrToFlowControl(const QString& Text, TFlowControl Fallback = fcCustom);

// The line's settings as they are commonly written: rate, data bits, parity letter (N, O, E, M,
// S) and stop bits, "9600 8N1", "19200 7E1.5".
QString LineSettingsText(int32_t BaudRate, TDataBits DataBits, TParityBits Parity,
                         TStopBits StopBits);

// Bits per second of a rate member; 0 for brCustom.
int32_t BaudRateValue(TBaudRate Value);

// Handshake settings; the flow control summary is worked out from them.
struct TComFlowControl {
    TRTSFlowControl ControlRTS = rtsDisable;
    TDTRFlowControl ControlDTR = dtrDisable;
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    bool XonXoffIn = false;
    bool XonXoffOut = false;
    bool DSRSensitivity = false;
    bool TxContinueOnXoff = false;
    uint8_t XonChar = 17;
    uint8_t XoffChar = 19;

    TFlowControl FlowControl() const;
    // fcHardware, fcSoftware and fcNone set the pattern; fcCustom changes nothing.
    void SetFlowControl(TFlowControl Value);
};

struct TComParity {
    TParityBits Bits = prNone;
    bool Check = false;
    bool Replace = false;
    uint8_t ReplaceChar = 0;
};

struct TComBuffer {
    int32_t InputSize = 1024;
    int32_t OutputSize = 1024;
};

// Milliseconds; -1 stands for the largest value.
struct TComTimeouts {
    int32_t ReadInterval = -1;
    int32_t ReadTotalMultiplier = 0;
    int32_t ReadTotalConstant = 0;
    int32_t WriteTotalMultiplier = 100;
    int32_t WriteTotalConstant = 1000;
};
