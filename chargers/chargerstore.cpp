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
const QString AlarmsValue = QStringLiteral("Alarms");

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

// The stored alarm rules' text among a key's values; none, with a line in Problems, when it is
// no text.
QString ReadAlarms(const QList<TRegValue>& Values, const QString& Charger, QStringList* Problems) {
    const TRegValue* Stored = FindRegValue(Values, AlarmsValue);
    if (!Stored)
        return QString();
    if (Stored->Type == RegSz || Stored->Type == RegExpandSz)
        return RegValueText(*Stored).trimmed();
    if (Problems)
        *Problems << QStringLiteral("The alarms of %1 are refused (they are not a text): it is "
                                    "watched by none.")
                         .arg(Charger);
    return QString();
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

// What a name may not hold: it would break or reorder the Output log's lines, or hide in a file
// name.
bool Unshown(char32_t C) {
    switch (QChar::category(C)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

// The stored name for a warning: what CleanChargerName removes written as \uXXXX, so that the
// line shows what is there without being broken by it; a long one cut short.
QString VisibleName(const QString& Name) {
    constexpr qsizetype Longest = 80;
    QString Text;
    for (const char32_t C : Name.toUcs4()) {
        if (Text.size() >= Longest)
            return Text + QString::fromUtf8("\u2026");
        if (Unshown(C))
            Text += QStringLiteral("\\u") +
                    QString::number(uint(C), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            Text += QString::fromUcs4(&C, 1);
    }
    return Text;
}

bool SameTag(const QString& A, const QString& B) {
    return RunFileTag(A).compare(RunFileTag(B), Qt::CaseInsensitive) == 0;
}

// "<Name> (N)", Name cut short where the run file tag would otherwise lose the mark.
QString NumberedName(const QString& Name, int Number) {
    const QString Mark = QStringLiteral(" (%1)").arg(Number);
    QString Base = Name.left(40 - Mark.size());
    if (!Base.isEmpty() && Base.back().isHighSurrogate())
        Base.chop(1);
    return Base.trimmed() + Mark;
}

// A name for Charger that ChargerNameProblem takes beside Kept: its own with its number, else
// its default name, else that with a number of its own.
QString UniqueName(const TChargerList& Kept, const TChargerSettings& Charger) {
    const auto Free = [&](const QString& Name) {
        return ChargerNameProblem(Kept, Charger.Number, Name).isEmpty();
    };
    for (const QString& Name :
         {NumberedName(Charger.Name, Charger.Number), ChargerDefaultName(Charger.Number)})
        if (Free(Name))
            return Name;
    for (int Variant = 2;; ++Variant)
        if (const QString Name = NumberedName(ChargerDefaultName(Charger.Number), Variant);
            Free(Name))
            return Name;
}

// Makes the names of Chargers unique: those holding their own default name keep it, then the
// others keep theirs by number unless it is too like one kept before. Adds to each charger's
// Why what was wrong with its name.
void MakeNamesUnique(TChargerList& Chargers, std::vector<QStringList>& Why) {
    TChargerList Kept;
    std::vector<size_t> Others;
    for (size_t I = 0; I < Chargers.size(); ++I)
        if (SameTag(Chargers[I].Name, ChargerDefaultName(Chargers[I].Number)))
            Kept.push_back(Chargers[I]);
        else
            Others.push_back(I);
    for (const size_t I : Others) {
        TChargerSettings& Charger = Chargers[I];
        for (const TChargerSettings& Other : Kept)
            if (SameTag(Other.Name, Charger.Name)) {
                Why[I] << (SameTag(Other.Name, ChargerDefaultName(Other.Number))
                               ? QStringLiteral("is too like the name of %1")
                                     .arg(ChargerDefaultName(Other.Number))
                               : QStringLiteral("is too like the name of %1, \"%2\"")
                                     .arg(ChargerDefaultName(Other.Number), Other.Name));
                Charger.Name = UniqueName(Kept, Charger);
                break;
            }
        Kept.push_back(Charger);
    }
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

QString CleanChargerName(const QString& Name) {
    QString Clean;
    for (const char32_t C : Name.toUcs4())
        if (!Unshown(C))
            Clean += QString::fromUcs4(&C, 1);
    return Clean.trimmed();
}

TChargerList LoadChargers(QStringList* Problems, QStringList* Warnings) {
    TChargerList Chargers{{1, ChargerDefaultName(1), ChargerDefaultColor(1), {}, {}}};
    std::vector<QList<TRegValue>> Values(1);
    QStringList Stored{QString()}; // each charger's name as its key holds it
    std::vector<QStringList> Why(1);
    {
        TRegKey Key;
        if (Key.OpenRead(CalibrationRoot(1), OptionsSubKey()) != 0 ||
            Key.Values(Values.front()) != 0)
            Values.front().clear();
    }
    for (int Number = 2; Number <= MaxChargers; ++Number) {
        TRegKey Key;
        if (Key.OpenRead(TRegRoot::LocalMachine, SubKeyOf(Number)) != 0)
            continue;
        TChargerSettings Charger{
            Number, ChargerDefaultName(Number), ChargerDefaultColor(Number), {}, {}};
        QList<TRegValue> KeyValues;
        Key.Values(KeyValues);
        const TRegValue* Name = FindRegValue(KeyValues, NameValue);
        QString Text;
        if (Name && (Name->Type == RegSz || Name->Type == RegExpandSz))
            Text = RegValueText(*Name).trimmed();
        const QString Clean = CleanChargerName(Text);
        if (!Clean.isEmpty())
            Charger.Name = Clean;
        Why.emplace_back();
        if (Clean != Text)
            Why.back() << QStringLiteral("holds control or direction characters");
        const TRegValue* Color = FindRegValue(KeyValues, ColorValue);
        uint32_t StoredColor = 0;
        if (Color && Color->Type == RegDword && RegDataDword(Color->Data, StoredColor))
            Charger.Color = StoredColor & 0x00FFFFFF;
        Chargers.push_back(Charger);
        Values.push_back(KeyValues);
        Stored << Text;
    }
    MakeNamesUnique(Chargers, Why);
    for (size_t I = 0; I < Chargers.size(); ++I) {
        TChargerSettings& Charger = Chargers[I];
        if (!Why[I].isEmpty() && Warnings)
            *Warnings << QStringLiteral("%1 is named \"%2\" in %3\\%4, which %5; shown as \"%6\".")
                             .arg(ChargerDefaultName(Charger.Number),
                                  VisibleName(Stored[qsizetype(I)]), ChargersKeyPath(),
                                  ChargerPortName(Charger.Number),
                                  Why[I].join(QStringLiteral(" and ")), Charger.Name);
        Charger.Calibration = ReadCalibration(Values[I], Charger.Name, Problems);
        Charger.Alarms = ReadAlarms(Values[I], Charger.Name, Problems);
    }
    return Chargers;
}

QString ChargerNameProblem(const TChargerList& Chargers, int Number, const QString& Name) {
    const QString Clean = CleanChargerName(Name);
    if (Clean.isEmpty())
        return QStringLiteral("A charger needs a name");
    const QString Tag = RunFileTag(Clean);
    for (const TChargerSettings& Other : Chargers)
        if (Other.Number != Number && RunFileTag(Other.Name).compare(Tag, Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"%1\" is too like the name of %2, \"%3\": their run files "
                                  "would be confused")
                .arg(Clean, ChargerDefaultName(Other.Number), Other.Name);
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
    TChargerSettings Charger{
        Number, ChargerDefaultName(Number), ChargerDefaultColor(Number), {}, {}};
    // A charger renamed to this default keeps it: the new one takes the next free variant.
    for (int Variant = 2; !ChargerNameProblem(Chargers, Number, Charger.Name).isEmpty(); ++Variant)
        Charger.Name = ChargerDefaultName(Number) + QStringLiteral(" (%1)").arg(Variant);
    TComPort Port; // the settings of a port never set up
    Port.SetName(ChargerPortName(Number));
#ifndef _WIN32
    // Ports here are device paths: a first Open says that none is chosen, as for charger 1.
    Port.SetPort(QString());
#endif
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
    if (Error == 0)
        Error = Key.Write(NameValue, RegSz, RegTextData(CleanChargerName(Name)));
    CheckWritten(Error, Key, Number);
}

namespace {

// A text value of charger Number's own settings (beside its calibration); an empty text removes
// it.
void StoreChargerText(int Number, const QString& Name, const QString& Text) {
    TRegKey Key;
    // A charger removed meanwhile must not come back as a key holding only this value.
    if (Number > 1 && Key.OpenRead(TRegRoot::LocalMachine, SubKeyOf(Number)) != 0)
        Fail(QStringLiteral("%1 is no longer stored").arg(ChargerDefaultName(Number)));
    Key.Close();
    int Error = Key.OpenWrite(CalibrationRoot(Number), CalibrationSubKey(Number));
    if (Error == 0 && !Text.isEmpty()) {
        Error = Key.Write(Name, RegSz, RegTextData(Text));
    } else if (Error == 0) {
        Error = Key.Delete(Name);
        if (Error == RegErrFileNotFound && Key.Failure().isEmpty())
            Error = 0; // none was stored
    }
    CheckWritten(Error, Key, Number);
}

} // namespace

void StoreChargerCalibration(int Number, const TTemperatureCalibration& Calibration) {
    if (Number < 1 || Number > MaxChargers)
        Fail(QStringLiteral("There is no charger %1").arg(Number));
    const QString Problem = Calibration.Problem();
    if (!Problem.isEmpty())
        Fail(QStringLiteral("The calibration is refused: %1").arg(Problem));
    StoreChargerText(Number, CalibrationValue,
                     Calibration.Calibrated() ? Calibration.Text() : QString());
}

void StoreChargerAlarms(int Number, const QString& Rules) {
    if (Number < 1 || Number > MaxChargers)
        Fail(QStringLiteral("There is no charger %1").arg(Number));
    StoreChargerText(Number, AlarmsValue, Rules.trimmed());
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
