/*
 * Composes the message of a port error once, at construction, from the fixed text of its code, the
 * system error number and an optional detail. The base class std::runtime_error then holds the
 * text that what() returns.
 */
#include "serial/ecomport.h"

#include <string>

namespace {

std::string BuildMessage(int Code, int WinCode, const QString& Detail) {
    std::string Text = EComPort::CodeText(Code);
    // Code 1 with number 2 gives "Unable to open com port (win error code: 2)"; a missing number
    // is printed as -1.
    if (Code != CError_StoreFailed && Code != CError_LoadFailed)
        Text += " (win error code: " + std::to_string(WinCode) + ")";
    // toStdString writes UTF-8, which Message() expects when it reads what() back.
    if (!Detail.isEmpty())
        Text += "\n" + Detail.toStdString();
    return Text;
}

} // namespace

EComPort::EComPort(int Code, int WinCode, const QString& Detail)
    : std::runtime_error(BuildMessage(Code, WinCode, Detail)), FCode(Code), FWinCode(WinCode) {}

const char* EComPort::CodeText(int Code) {
    switch (Code) {
    case CError_OpenFailed:
        return "Unable to open com port";
    case CError_ReadFailed:
        return "ReadFile function failed";
    case CError_PurgeFailed:
        return "PurgeComm function failed";
    case CError_SetStateFailed:
        return "SetCommState function failed";
    case CError_TimeoutsFailed:
        return "SetCommTimeouts failed";
    case CError_SetupComFailed:
        return "SetupComm function failed";
    case CError_ClearComFailed:
        return "ClearCommError function failed";
    case CError_ModemStatFailed:
        return "GetCommModemStatus function failed";
    case CError_StoreFailed:
        return "Failed to store settings";
    case CError_LoadFailed:
        return "Failed to load settings";
    case CError_RegFailed:
        return "Registry error";
    default:
        // Empty rather than null, because BuildMessage makes a std::string from it.
        return "";
    }
}
