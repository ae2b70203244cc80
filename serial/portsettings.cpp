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

// The stored values, read at once. A key that cannot be read holds nothing.
class TStoredValues {
public:
    explicit TStoredValues(const TRegKey& Key) {
        if (Key.Values(FValues) != 0)
            FValues.clear();
    }

    // A missing value, or one without data, reads as empty text.
    QString Text(const QString& Name) const {
        const TRegValue* Value = FindRegValue(FValues, Name);
        if (!Value || Value->Data.isEmpty())
            return QString();
        if (Value->Type != RegSz && Value->Type != RegExpandSz)
            throw TBadValue();
        return RegDataText(Value->Data);
    }

    int32_t Number(const QString& Name) const {
        const TRegValue* Value = FindRegValue(FValues, Name);
        uint32_t Number = 0;
        if (!Value || Value->Type != RegDword || !RegDataDword(Value->Data, Number))
            throw TBadValue();
        return int32_t(Number);
    }

private:
    QList<TRegValue> FValues;
};

TRegValue TextValue(const QString& Name, const QString& Text) {
    return {Name, RegSz, RegTextData(Text)};
}

} // namespace

bool TStoredPortSettings::operator==(const TStoredPortSettings& Other) const {
    return Port == Other.Port && BaudRate == Other.BaudRate &&
           (BaudRate != brCustom || CustomBaudRate == Other.CustomBaudRate) &&
           StopBits == Other.StopBits && DataBits == Other.DataBits && Parity == Other.Parity &&
           FlowControl == Other.FlowControl;
}

TStoredPortSettings TComPort::StoredSettings() const {
    return {Port(),     BaudRate(),   CustomBaudRate(),    StopBits(),
            DataBits(), ParityBits(), FlowControlSummary()};
}

void TComPort::SetStoredSettings(const TStoredPortSettings& S) {
    BeginUpdate();
    try {
        SetPort(S.Port);
        SetBaudRate(S.BaudRate);
        SetCustomBaudRate(S.CustomBaudRate);
        SetStopBits(S.StopBits);
        SetDataBits(S.DataBits);
        SetParityBits(S.Parity);
        SetFlowControlSummary(S.FlowControl);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TComPort::LoadPortSettings(const QString& Path) {
    BeginUpdate();
    bool Failed = false;
    try {
        TRegKey Key;
        OpenSettingsKey(Key, Path, Name());
        const TStoredValues Stored(Key);
        SetPort(Stored.Text(QStringLiteral("Port")));
        SetBaudRate(StrToBaudRate(Stored.Text(QStringLiteral("BaudRate")), br9600));
        if (BaudRate() == brCustom)
            SetCustomBaudRate(Stored.Number(QStringLiteral("CustomBaudRate")));
        SetStopBits(StrToStopBits(Stored.Text(QStringLiteral("StopBits")), sbOneStopBit));
        SetDataBits(StrToDataBits(Stored.Text(QStringLiteral("DataBits")), dbEight));
        SetParityBits(StrToParityBits(Stored.Text(QStringLiteral("Parity")), prNone));
        SetFlowControlSummary(
            StrToFlowControl(Stored.Text(QStringLiteral("FlowControl")), fcCustom));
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
        throw EComPort(CError_StoreFailed, -1, Key.Failure());
}

void TComPort::EditPortSettings() {
    if (SetupDialog())
        SetupDialog()(*this);
}

void TComPort::SetSetupDialog(std::function<void(TComPort&)> Dialog) {
    SetupDialog() = std::move(Dialog);
}
