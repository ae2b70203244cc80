#include "chargers/chargerstore.h"

#include "link/cconsts.h"
#include "options/options.h"
#include "platform/registry.h"
#include "runsummary/runsummary.h"
#include "serial/comport.h"

#include <QStringList>

#include <stdexcept>

namespace {

const QString NameValue = QStringLiteral("Name");
const QString ColorValue = QStringLiteral("Color");
const QString CalibrationValue = QStringLiteral("Calibration");

// Dark enough to read on white, far apart from each other; green first, as the live curve is.
constexpr uint32_t DefaultColors[MaxChargers] = {
    0x00008000, // green
    0x000000C0, // red
    0x00C00000, // blue
    0x000080FF, // orange
    0x00800080, // purple
    0x00808000, // teal
    0x00004080, // brown
    0x00606060, // grey
};

QString SubKeyOf(int Number) {
    QString SubKey;
    SplitRegistryPath(ChargersKeyPath() + QLatin1Char('\\') + ChargerPortName(Number), SubKey);
    return SubKey;
}

// Where charger 1's calibration is kept: its port key is the port's alone.
QString OptionsSubKey() {
    QString SubKey;
    SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    return SubKey;
}

TRegRoot CalibrationRoot(int Number) {
    QString SubKey;
    return Number == 1 ? SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey)
                       : TRegRoot::LocalMachine;
}

QString CalibrationSubKey(int Number) {
    return Number == 1 ? OptionsSubKey() : SubKeyOf(Number);
}

// The stored calibration among a key's values; none, with a line in Problems, when it is bad.
TTemperatureCalibration ReadCalibration(const QList<TRegValue>& Values, const QString& Charger,
                                        QStringList* Problems) {
    TTemperatureCalibration Calibration;
    const TRegValue* Stored = FindRegValue(Values, CalibrationValue);
    if (!Stored)
        return Calibration;
    QString Why;
    if (Stored->Type != RegSz && Stored->Type != RegExpandSz)
        Why = QStringLiteral("it is not a text");
    else
        TTemperatureCalibration::Parse(RegValueText(*Stored), Calibration, Why);
    if (!Why.isEmpty() && Problems)
        *Problems << QStringLiteral("The temperature calibration of %1 is refused (%2): its "
                                    "temperatures are shown in counts.")
                         .arg(Charger, Why);
    return Calibration;
}

[[noreturn]] void Fail(const QString& Text) {
    throw std::runtime_error(Text.toStdString());
}

void CheckWritten(int Error, const TRegKey& Key, int Number) {
    if (Error == 0)
        return;
    QString Text =
        QStringLiteral("Cannot store the settings of %1").arg(ChargerDefaultName(Number));
    if (!Key.Failure().isEmpty())
        Text += QStringLiteral(": ") + Key.Failure();
    Fail(Text);
}

} // namespace

QString ChargerDefaultName(int Number) {
    return QStringLiteral("Charger %1").arg(Number);
}

uint32_t ChargerDefaultColor(int Number) {
    return DefaultColors[(Number - 1 + MaxChargers) % MaxChargers];
}

QString ChargersKeyPath() {
    const QString Key = QString::fromLatin1(PortSettingsKey);
    return Key.left(Key.lastIndexOf(QLatin1Char('\\')));
}

QString ChargerPortName(int Number) {
    return Number == 1 ? QString() : QStringLiteral("ComPort%1").arg(Number);
}

QString ChargerSettingsPath(int Number) {
    return Number == 1 ? QString::fromLatin1(PortSettingsKey) : ChargersKeyPath();
}

TChargerList LoadChargers(QStringList* Problems) {
    TChargerList Chargers{{1, ChargerDefaultName(1), ChargerDefaultColor(1), {}}};
    {
        TRegKey Key;
        QList<TRegValue> Values;
        if (Key.OpenRead(CalibrationRoot(1), OptionsSubKey()) == 0 && Key.Values(Values) == 0)
            Chargers.front().Calibration = ReadCalibration(Values, Chargers.front().Name, Problems);
    }
    for (int Number = 2; Number <= MaxChargers; ++Number) {
        TRegKey Key;
        if (Key.OpenRead(TRegRoot::LocalMachine, SubKeyOf(Number)) != 0)
            continue;
        TChargerSettings Charger{
            Number, ChargerDefaultName(Number), ChargerDefaultColor(Number), {}};
        QList<TRegValue> Values;
        Key.Values(Values);
        const TRegValue* Name = FindRegValue(Values, NameValue);
        if (Name && (Name->Type == RegSz || Name->Type == RegExpandSz) &&
            !RegValueText(*Name).trimmed().isEmpty())
            Charger.Name = RegValueText(*Name).trimmed();
        const TRegValue* Color = FindRegValue(Values, ColorValue);
        uint32_t Stored = 0;
        if (Color && Color->Type == RegDword && RegDataDword(Color->Data, Stored))
            Charger.Color = Stored & 0x00FFFFFF;
        Charger.Calibration = ReadCalibration(Values, Charger.Name, Problems);
        Chargers.push_back(Charger);
    }
    return Chargers;
}

QString ChargerNameProblem(const TChargerList& Chargers, int Number, const QString& Name) {
    if (Name.trimmed().isEmpty())
        return QStringLiteral("A charger needs a name");
    const QString Tag = RunFileTag(Name.trimmed());
    for (const TChargerSettings& Other : Chargers)
        if (Other.Number != Number && RunFileTag(Other.Name).compare(Tag, Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"%1\" is too like the name of %2, \"%3\": their run files "
                                  "would be confused")
                .arg(Name.trimmed(), ChargerDefaultName(Other.Number), Other.Name);
    return QString();
}

TChargerSettings AddCharger(const TChargerList& Chargers) {
    int Number = 2;
    const auto Taken = [&](int N) {
        for (const TChargerSettings& C : Chargers)
            if (C.Number == N)
                return true;
        return false;
    };
    while (Number <= MaxChargers && Taken(Number))
        ++Number;
    if (Number > MaxChargers)
        Fail(QStringLiteral("A bench has at most %1 chargers").arg(MaxChargers));
    TChargerSettings Charger{Number, ChargerDefaultName(Number), ChargerDefaultColor(Number), {}};
    // A charger renamed to this default keeps it: the new one takes the next free variant.
    for (int Variant = 2; !ChargerNameProblem(Chargers, Number, Charger.Name).isEmpty(); ++Variant)
        Charger.Name = ChargerDefaultName(Number) + QStringLiteral(" (%1)").arg(Variant);
    TComPort Port; // the settings of a port never set up
    Port.SetName(ChargerPortName(Number));
    try {
        Port.StorePortSettings(ChargerSettingsPath(Number));
    } catch (const EComPort& Error) {
        Fail(Error.Message());
    }
    TRegKey Key;
    int Error = Key.OpenWrite(TRegRoot::LocalMachine, SubKeyOf(Number));
    if (Error == 0)
        Error = Key.Write({{NameValue, RegSz, RegTextData(Charger.Name)},
                           {ColorValue, RegDword, RegDwordData(Charger.Color)}});
    CheckWritten(Error, Key, Number);
    return Charger;
}

void RemoveCharger(int Number) {
    if (Number < 2 || Number > MaxChargers)
        Fail(QStringLiteral("%1 stays: it is the monitor's own port").arg(ChargerDefaultName(1)));
    const int Error = DeleteRegKey(TRegRoot::LocalMachine, SubKeyOf(Number));
    if (Error != 0 && Error != RegErrFileNotFound)
        Fail(QStringLiteral("Cannot remove %1 from the settings (error %2)")
                 .arg(ChargerDefaultName(Number))
                 .arg(Error));
}

void RenameCharger(const TChargerList& Chargers, int Number, const QString& Name) {
    if (Number < 2 || Number > MaxChargers)
        Fail(QStringLiteral("%1 keeps its name").arg(ChargerDefaultName(1)));
    const QString Problem = ChargerNameProblem(Chargers, Number, Name);
    if (!Problem.isEmpty())
        Fail(Problem);
    TRegKey Key;
    int Error = Key.OpenWrite(TRegRoot::LocalMachine, SubKeyOf(Number));
    if (Error == 0)
        Error = Key.Write(NameValue, RegSz, RegTextData(Name.trimmed()));
    CheckWritten(Error, Key, Number);
}

void StoreChargerCalibration(int Number, const TTemperatureCalibration& Calibration) {
    if (Number < 1 || Number > MaxChargers)
        Fail(QStringLiteral("There is no charger %1").arg(Number));
    const QString Problem = Calibration.Problem();
    if (!Problem.isEmpty())
        Fail(QStringLiteral("The calibration is refused: %1").arg(Problem));
    TRegKey Key;
    // A charger removed meanwhile must not come back as a key holding only its calibration.
    if (Number > 1 && Key.OpenRead(TRegRoot::LocalMachine, SubKeyOf(Number)) != 0)
        Fail(QStringLiteral("%1 is no longer stored").arg(ChargerDefaultName(Number)));
    Key.Close();
    int Error = Key.OpenWrite(CalibrationRoot(Number), CalibrationSubKey(Number));
    if (Error == 0 && Calibration.Calibrated()) {
        Error = Key.Write(CalibrationValue, RegSz, RegTextData(Calibration.Text()));
    } else if (Error == 0) {
        Error = Key.Delete(CalibrationValue);
        if (Error == RegErrFileNotFound && Key.Failure().isEmpty())
            Error = 0; // none was stored
    }
    CheckWritten(Error, Key, Number);
}

TTemperatureCalibration RunFileCalibration(const TChargerList& Chargers, const QString& FileName) {
    const TRunFileName Parts = ParseRunFileName(FileName);
    if (!Parts.Start.isValid())
        return TTemperatureCalibration();
    for (const TChargerSettings& Charger : Chargers) {
        const bool Same =
            Charger.Number == 1
                ? Parts.Charger.isEmpty()
                : !Parts.Charger.isEmpty() &&
                      RunFileTag(Charger.Name).compare(Parts.Charger, Qt::CaseInsensitive) == 0;
        if (Same)
            return Charger.Calibration;
    }
    return TTemperatureCalibration();
}
