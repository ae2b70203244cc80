/*
 * Keeps the bench's chargers in the registry, one key per number from 2 up, while charger 1 is
 * always present and takes its name and colour from the defaults. Loading probes each possible
 * number and falls back to defaults value by value. Adding and renaming check the name against the
 * caller's list before they write. The functions change the registry and not that list, so the
 * caller has to update its own copy. Failures to add, remove or rename come out as
 * std::runtime_error.
 */
#include "chargers/chargerstore.h"

#include "link/cconsts.h"
#include "platform/registry.h"
#include "runsummary/runsummary.h"
#include "serial/comport.h"

#include <QStringList>

#include <stdexcept>

namespace {

const QString NameValue = QStringLiteral("Name");
const QString ColorValue = QStringLiteral("Color");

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

// For numbers from 2 only: charger 1's port name is empty, so its path would end in a bare
// backslash.
QString SubKeyOf(int Number) {
    QString SubKey;
    SplitRegistryPath(ChargersKeyPath() + QLatin1Char('\\') + ChargerPortName(Number), SubKey);
    return SubKey;
}

[[noreturn]] void Fail(const QString& Text) {
    throw std::runtime_error(Text.toStdString());
}

// Error is 0 after a good write. The text names the charger by its number, not by the name being
// stored, and adds the key's own reason when there is one.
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
    // Charger 1 gives (0 + 8) % 8 = 0, green, and charger 8 gives 15 % 8 = 7, grey; charger 9
    // would start again at green. Adding MaxChargers keeps the index from going negative for 0,
    // which gives 7.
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
    // Charger 1 has no port name to complete a path with, so it gets the whole key; the others get
    // the parent key.
    return Number == 1 ? QString::fromLatin1(PortSettingsKey) : ChargersKeyPath();
}

TChargerList LoadChargers() {
    TChargerList Chargers{{1, ChargerDefaultName(1), ChargerDefaultColor(1)}};
    for (int Number = 2; Number <= MaxChargers; ++Number) {
        TRegKey Key;
        // A number without a readable key is skipped, so the list can have gaps (1, 2, 4): look a
        // charger up by Number, not by its position.
        if (Key.OpenRead(TRegRoot::LocalMachine, SubKeyOf(Number)) != 0)
            continue;
        TChargerSettings Charger{Number, ChargerDefaultName(Number), ChargerDefaultColor(Number)};
        QList<TRegValue> Values;
        Key.Values(Values);
        const TRegValue* Name = FindRegValue(Values, NameValue);
        if (Name && (Name->Type == RegSz || Name->Type == RegExpandSz) &&
            !RegValueText(*Name).trimmed().isEmpty())
            Charger.Name = RegValueText(*Name).trimmed();
        const TRegValue* Color = FindRegValue(Values, ColorValue);
        uint32_t Stored = 0;
        // The top byte is dropped to keep the 0x00BBGGRR form: a stored 0xFF0000C0 reads as
        // 0x000000C0.
        if (Color && Color->Type == RegDword && RegDataDword(Color->Data, Stored))
            Charger.Color = Stored & 0x00FFFFFF;
        Chargers.push_back(Charger);
    }
    return Chargers;
}

QString ChargerNameProblem(const TChargerList& Chargers, int Number, const QString& Name) {
    if (Name.trimmed().isEmpty())
        return QStringLiteral("A charger needs a name");
    const QString Tag = RunFileTag(Name.trimmed());
    // The charger's own entry is passed over, so it can keep its name or change only its case.
    // Charger 1's name counts like the others.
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
    // With chargers 1, 2 and 4 in the list this stops at 3; with all eight it stops at 9 and the
    // call fails before anything is stored.
    while (Number <= MaxChargers && Taken(Number))
        ++Number;
    if (Number > MaxChargers)
        Fail(QStringLiteral("A bench has at most %1 chargers").arg(MaxChargers));
    TChargerSettings Charger{Number, ChargerDefaultName(Number), ChargerDefaultColor(Number)};
    // A charger renamed to this default keeps it: the new one takes the next free variant.
    for (int Variant = 2; !ChargerNameProblem(Chargers, Number, Charger.Name).isEmpty(); ++Variant)
        Charger.Name = ChargerDefaultName(Number) + QStringLiteral(" (%1)").arg(Variant);
    TComPort Port; // the settings of a port never set up
    // The name must be set before storing, as it completes the parent path to this charger's own
    // key.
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
    // A key that is already gone counts as removed.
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
    // Only the name value is written. It is trimmed, as it was for the check and as LoadChargers
    // reads it.
    if (Error == 0)
        Error = Key.Write(NameValue, RegSz, RegTextData(Name.trimmed()));
    CheckWritten(Error, Key, Number);
}
