// Errors of the serial port layer.
#pragma once

#include <QString>

#include <stdexcept>

// Error codes of the port layer.
enum : int {
    CError_OpenFailed = 1,
    CError_ReadFailed = 3,
    CError_PurgeFailed = 5,
    CError_SetStateFailed = 7,
    CError_TimeoutsFailed = 8,
    CError_SetupComFailed = 9,
    CError_ClearComFailed = 10,
    CError_ModemStatFailed = 11,
    CError_StoreFailed = 16,
    CError_LoadFailed = 17,
    CError_RegFailed = 23
};

// A port error: its code, the system's error number (errno; on Windows the GetLastError code; -1
// when there is none) and the message "<text> (win error code: <n>)", or the bare text for the
// settings load/store codes.
// A detail (the registry file and why it failed) follows on a line of its own.
class EComPort : public std::runtime_error {
public:
    explicit EComPort(int Code, int WinCode = -1, const QString& Detail = QString());

    int Code() const { return FCode; }
    int WinCode() const { return FWinCode; }
    QString Message() const { return QString::fromUtf8(what()); }

    // The text of a code alone; empty for codes this layer does not know.
    static const char* CodeText(int Code);

private:
    int FCode;
    int FWinCode;
};
