/*
 * Keeps the program's options in memory and stores them as values of one registry key. A fixed
 * table of rows gives each option its name, registry type and default, and a TProgramOptions holds
 * one value for each row at the same index. Load starts from the defaults and replaces those whose
 * stored value has a fitting type and usable data; Store writes the whole table back.
 */
#include "options/options.h"

#include "platform/registry.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Finds the row by a linear search that ignores case, so "runlog" finds "RunLog". An unknown name
// is a mistake in the calling code, hence logic_error and not a default value.
int IndexOf(const QString& Name) {
    const QList<TOptionRow>& Rows = ProgramOptionRows();
    for (int I = 0; I < Rows.size(); ++I)
        if (Name.compare(QLatin1String(Rows[I].Name), Qt::CaseInsensitive) == 0)
            return I;
    throw std::logic_error("no such program option");
}

// Returns the status of the open call, where the callers take 0 as success.
int OpenOptionsKey(TRegKey& Key, bool Write) {
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    return Write ? Key.OpenWrite(Root, SubKey) : Key.OpenRead(Root, SubKey);
}

// The stored value as the row's type; an invalid QVariant when its data cannot be used.
QVariant Decode(const TOptionRow& Row, const TRegValue& Stored) {
    if (Row.Type == RegDword) {
        uint32_t Number = 0;
        return RegDataDword(Stored.Data, Number) ? QVariant::fromValue(Number) : QVariant();
    }
    return RegValueText(Stored); // a REG_EXPAND_SZ text with its references expanded
}

QByteArray Encode(const TOptionRow& Row, const QVariant& Value) {
    return Row.Type == RegDword ? RegDwordData(Value.toUInt()) : RegTextData(Value.toString());
}

// A RegExpandSz value also fits a text row. Decode expands its references, and Encode writes the
// row's own type, so a Load followed by a Store leaves the expanded text as RegSz.
bool TypeFits(const TOptionRow& Row, uint32_t Type) {
    return Type == Row.Type || (Row.Type == RegSz && Type == RegExpandSz);
}

} // namespace

const QList<TOptionRow>& ProgramOptionRows() {
    // Built once, on the first call. The position of a row is also its index in FValues, and its
    // name is the key of the stored value: reordering rows is harmless to stored options, but
    // renaming one leaves its old value unread.
    static const QList<TOptionRow> Rows = {
        {"RunLog", RegDword, QVariant::fromValue(uint32_t(1)), "Keep a run log",
         TOptionControl::CheckBox},
        {"RunLogFolder", RegSz, QString(), "Run log folder", TOptionControl::Folder},
        {"Reconnect", RegDword, QVariant::fromValue(uint32_t(1)),
         "Open the port again by itself when the line is lost", TOptionControl::CheckBox},
        {"LogTimes", RegDword, QVariant::fromValue(uint32_t(0)), "Time of day in the Output log",
         TOptionControl::CheckBox},
        {"TimeAxisHms", RegDword, QVariant::fromValue(uint32_t(0)),
         "Time axis in hours:minutes:seconds", TOptionControl::CheckBox},
        {"LinkTimeAxes", RegDword, QVariant::fromValue(uint32_t(1)),
         "Link the time axes of the three graphs (zoom, pan and cursor line)",
         TOptionControl::CheckBox},
        {"TimeOfDay", RegDword, QVariant::fromValue(uint32_t(0)),
         "Time axis in the time of day, for a run whose start is known", TOptionControl::CheckBox},
        {"KeepFinishedCharge", RegDword, QVariant::fromValue(uint32_t(0)),
         "Keep a finished charge on the graphs while the charger sleeps", TOptionControl::CheckBox},
        {"OpenPortAtStart", RegDword, QVariant::fromValue(uint32_t(0)),
         "Open the port when the program starts", TOptionControl::CheckBox},
        {"Autostart", RegDword, QVariant::fromValue(uint32_t(0)),
         "Start the program at login (autostart entry)", TOptionControl::CheckBox},
        {"AlarmSound", RegDword, QVariant::fromValue(uint32_t(1)),
         "Sound an alarm until it is acknowledged", TOptionControl::CheckBox},
        {"AlarmNotify", RegDword, QVariant::fromValue(uint32_t(1)),
         "Show alarms as desktop notifications", TOptionControl::CheckBox},
        {"AlarmProgram", RegSz, QString(), "Program an alarm runs (with its arguments)",
         TOptionControl::Text},
    };
    return Rows;
}

// Appends in table order, which lets the other methods index FValues by row without checking its
// size.
TProgramOptions::TProgramOptions() {
    for (const TOptionRow& Row : ProgramOptionRows())
        FValues.append(Row.Default);
}

QVariant TProgramOptions::Value(const QString& Name) const {
    return FValues.at(IndexOf(Name));
}

// Converts to the row's type, so that Encode and readers meet one type only. For a RegDword row
// true becomes 1, and a text that is no number becomes 0.
void TProgramOptions::SetValue(const QString& Name, const QVariant& Value) {
    const int I = IndexOf(Name);
    const TOptionRow& Row = ProgramOptionRows().at(I);
    FValues[I] =
        Row.Type == RegDword ? QVariant::fromValue(Value.toUInt()) : QVariant(Value.toString());
}

// Resets to the defaults first, so an option absent from the registry does not keep the value held
// before the call. The returned messages name the options stored with a wrong type.
QStringList TProgramOptions::Load() {
    *this = TProgramOptions();
    TRegKey Key;
    QList<TRegValue> Stored;
    if (OpenOptionsKey(Key, false) != 0 || Key.Values(Stored) != 0)
        return {}; // nothing stored, or nothing readable: the defaults
    QStringList Messages;
    const QList<TOptionRow>& Rows = ProgramOptionRows();
    for (int I = 0; I < Rows.size(); ++I) {
        const TRegValue* Value = FindRegValue(Stored, QLatin1String(Rows[I].Name));
        if (!Value)
            continue;
        if (!TypeFits(Rows[I], Value->Type)) {
            Messages << QStringLiteral("The program option \"%1\" is stored with a wrong type; "
                                       "its default is used")
                            .arg(QLatin1String(Rows[I].Name));
            continue;
        }
        // Data of the right type that cannot be decoded leaves the default in place, without a
        // message.
        const QVariant Decoded = Decode(Rows[I], *Value);
        if (Decoded.isValid())
            FValues[I] = Decoded;
    }
    return Messages;
}

// Writes defaults too, not just changed options. From then on the stored value wins in Load, even
// if the row's default in the table is later changed.
void TProgramOptions::Store() const {
    QList<TRegValue> Stored;
    const QList<TOptionRow>& Rows = ProgramOptionRows();
    for (int I = 0; I < Rows.size(); ++I)
        Stored.append({QLatin1String(Rows[I].Name), Rows[I].Type, Encode(Rows[I], FValues[I])});
    TRegKey Key;
    // Write is reached only when the key was opened; either failure raises the same error.
    if (OpenOptionsKey(Key, true) != 0 || Key.Write(Stored) != 0)
        throw std::runtime_error("Failed to store program options");
}

// Only composes the path; nothing is created here.
QString DefaultRunLogFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("runs"));
}

// An absolute folder is kept apart from the cleaning, while "logs/../old" becomes "old" in the
// home folder.
QString RunLogFolderOf(const TProgramOptions& Options) {
    const QString Folder = Options.Text(QStringLiteral("RunLogFolder"));
    if (Folder.isEmpty())
        return DefaultRunLogFolder();
    // Relative to the home folder: the working folder depends on how the program was started.
    return QDir::cleanPath(QDir::home().absoluteFilePath(Folder));
}
