// Registry storage of the port settings and the setup dialog hook.
#include "serial/comport.h"

#include "platform/registry.h"

#include <utility>

namespace {

std::function<void(TComPort&)>& SetupDialog() {
    static std::function<void(TComPort&)> Dialog;
    return Dialog;
}

// A stored value of the wrong type; ends the load.
struct TBadValue {};

// The key named by Path, with the component name appended, opened for full access. A key that
// cannot be opened is not an error here: reads then find nothing and writes fail.
int OpenSettingsKey(TRegKey& Key, const QString& Path, const QString& Name) {
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(Path, SubKey);
    if (!SubKey.endsWith(QLatin1Char('\\')))
        SubKey += QLatin1Char('\\');
    return Key.OpenWrite(Root, SubKey + Name);
}

// A missing value, or one without data, reads as empty text.
QString ReadText(const TRegKey& Key, const QString& Name) {
    TRegValue Value;
    if (Key.Read(Name, Value) != 0 || Value.Data.isEmpty())
        return QString();
    if (Value.Type != RegSz && Value.Type != RegExpandSz)
        throw TBadValue();
    return RegDataText(Value.Data);
}

int32_t ReadNumber(const TRegKey& Key, const QString& Name) {
    TRegValue Value;
    uint32_t Number = 0;
    if (Key.Read(Name, Value) != 0 || Value.Type != RegDword || !RegDataDword(Value.Data, Number))
        throw TBadValue();
    return int32_t(Number);
}

TRegValue TextValue(const QString& Name, const QString& Text) {
    return {Name, RegSz, RegTextData(Text)};
}

} // namespace

void TComPort::LoadPortSettings(const QString& Path) {
    BeginUpdate();
    bool Failed = false;
    try {
        TRegKey Key;
        OpenSettingsKey(Key, Path, Name());
        SetPort(ReadText(Key, QStringLiteral("Port")));
        SetBaudRate(StrToBaudRate(ReadText(Key, QStringLiteral("BaudRate")), br9600));
        if (BaudRate() == brCustom)
            SetCustomBaudRate(ReadNumber(Key, QStringLiteral("CustomBaudRate")));
        SetStopBits(StrToStopBits(ReadText(Key, QStringLiteral("StopBits")), sbOneStopBit));
        SetDataBits(StrToDataBits(ReadText(Key, QStringLiteral("DataBits")), dbEight));
        SetParityBits(StrToParityBits(ReadText(Key, QStringLiteral("Parity")), prNone));
        SetFlowControlSummary(
            StrToFlowControl(ReadText(Key, QStringLiteral("FlowControl")), fcCustom));
    } catch (...) {
        Failed = true;
    }
    // The batch ends whatever happened; applying it to an open line may fail as well.
    try {
        EndUpdate();
    } catch (...) {
        Failed = true;
    }
    if (Failed)
        throw EComPort(CError_LoadFailed);
}

void TComPort::StorePortSettings(const QString& Path) {
    QList<TRegValue> Values = {TextValue(QStringLiteral("Port"), Port()),
                               TextValue(QStringLiteral("BaudRate"), BaudRateToStr(BaudRate()))};
    if (BaudRate() == brCustom)
        Values.append(
            {QStringLiteral("CustomBaudRate"), RegDword, RegDwordData(uint32_t(CustomBaudRate()))});
    Values.append(TextValue(QStringLiteral("StopBits"), StopBitsToStr(StopBits())));
    Values.append(TextValue(QStringLiteral("DataBits"), DataBitsToStr(DataBits())));
    Values.append(TextValue(QStringLiteral("Parity"), ParityBitsToStr(ParityBits())));
    Values.append(TextValue(QStringLiteral("FlowControl"), FlowControlToStr(FlowControlSummary())));
    TRegKey Key;
    if (OpenSettingsKey(Key, Path, Name()) != 0 || Key.Write(Values) != 0)
        throw EComPort(CError_StoreFailed);
}

void TComPort::EditPortSettings() {
    if (SetupDialog())
        SetupDialog()(*this);
}

void TComPort::SetSetupDialog(std::function<void(TComPort&)> Dialog) {
    SetupDialog() = std::move(Dialog);
}
