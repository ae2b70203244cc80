// The program's own options, kept in the registry layer under ProgramOptionsKey. One table row
// per option: its value name, type, default and how the options dialog shows it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

inline constexpr char ProgramOptionsKey[] =
    "HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor";

// How the dialog shows an option.
enum class TOptionControl {
    CheckBox, // a dword, 0 off, anything else on
    Folder,   // a text naming a folder, with a button to choose one
    Text,     // a line of text
};

struct TOptionRow {
    const char* Name;  // the registry value name
    uint32_t Type;     // RegDword or RegSz
    QVariant Default;  // uint32_t for a dword, QString for a text
    const char* Label; // the dialog's label
    TOptionControl Control;
};

// Every option, in the dialog's order.
const QList<TOptionRow>& ProgramOptionRows();

class TProgramOptions {
public:
    TProgramOptions(); // every option at its default

    // The value of a row's option: uint32_t for a dword, QString for a text.
    QVariant Value(const QString& Name) const;
    void SetValue(const QString& Name, const QVariant& Value);
    bool Switch(const QString& Name) const { return Value(Name).toUInt() != 0; }
    QString Text(const QString& Name) const { return Value(Name).toString(); }

    // Reads every option; a missing or unreadable one keeps its default. Returns one message
    // for each value of the wrong type (that value is ignored).
    QStringList Load();
    // Writes every option; throws std::runtime_error when the registry refuses.
    void Store() const;

    bool operator==(const TProgramOptions& Other) const { return FValues == Other.FValues; }
    bool operator!=(const TProgramOptions& Other) const { return !(*this == Other); }

private:
    QList<QVariant> FValues; // in the order of ProgramOptionRows()
};

// The folder of the run log: RunLogFolder (a relative one below the user's home folder), or
// when empty the "runs" folder of the user's data.
QString RunLogFolderOf(const TProgramOptions& Options);
QString DefaultRunLogFolder();
