// The chargers of the bench as the registry keeps them. Charger 1 is the port of the settings
// key every monitor has; charger N (2 to MaxChargers) exists while the key ComPortN beside it
// does, holding that charger's port settings under the same names plus "Name" (string) and
// "Color" (dword, 0x00BBGGRR), "Calibration" (string, TTemperatureCalibration's text) once the
// charger's temperature is calibrated, and "Alarms" (string: the rules it is watched by,
// TAlarmRules' text) once it has some. Charger 1's port key holds only port settings: its
// calibration and alarms are "Calibration" and "Alarms" under the program's options key.
#pragma once

#include "calibration/calibration.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

inline constexpr int MaxChargers = 8;

struct TChargerSettings {
    int Number = 1; // 1 to MaxChargers: which key holds it
    QString Name;
    uint32_t Color = 0; // 0x00BBGGRR
    TTemperatureCalibration Calibration;
    QString Alarms =
        QString(); // the rules' text as stored; its bad parts are told where it is used
};
using TChargerList = std::vector<TChargerSettings>;

// "Charger N".
QString ChargerDefaultName(int Number);
// A colour of its own for each number; charger 1's is the live curve's green.
uint32_t ChargerDefaultColor(int Number);
// The key that holds the ComPortN keys.
QString ChargersKeyPath();
// The port's component name, which the settings path is completed with: empty for charger 1,
// "ComPortN" for the others.
QString ChargerPortName(int Number);
// The path TComPort::LoadPortSettings and StorePortSettings take for charger Number's port.
QString ChargerSettingsPath(int Number);

// Name as the Output log, the menus and the run files' names take it: control and format
// characters (line breaks, direction marks and overrides, zero-width ones) and line and
// paragraph separators removed, spaces around trimmed.
QString CleanChargerName(const QString& Name);

// Charger 1, then every charger whose key exists, by number. A missing or unreadable Name or
// Color reads as the default. A missing Calibration is none, and so is a bad one: Problems then
// gets a line naming the charger and the reason.
// Names are read through CleanChargerName (empty: the default); one that ChargerNameProblem
// refuses beside the names taken before it (a charger holding its own default name first, then
// by number) is shown as "<name> (N)" instead. Either gets a line in Warnings naming the key to
// mend; the key itself is left as it is.
TChargerList LoadChargers(QStringList* Problems = nullptr, QStringList* Warnings = nullptr);

// Why Name (through CleanChargerName) cannot be charger Number's among Chargers; empty when it
// can. Two names that give the same run file tag (RunFileTag, ignoring case) are refused, so
// their run files never mix.
QString ChargerNameProblem(const TChargerList& Chargers, int Number, const QString& Name);

// Adds the charger of the lowest free number (key, name, colour and default port settings, with
// no port chosen where ports are device paths, stored) and returns it; throws std::runtime_error
// when all MaxChargers exist or the registry refuses the write.
TChargerSettings AddCharger(const TChargerList& Chargers);
// Deletes charger Number's key (not charger 1's: throws std::runtime_error, as does a failure).
void RemoveCharger(int Number);
// Stores a new name (through CleanChargerName), after ChargerNameProblem (throws
// std::runtime_error with its text).
// Charger 1 keeps its name: the port's key holds only the port's settings.
void RenameCharger(const TChargerList& Chargers, int Number, const QString& Name);
// Stores charger Number's calibration (none removes the value); throws std::runtime_error for
// numbers that are no calibration, a charger that is not stored, or a refused write.
void StoreChargerCalibration(int Number, const TTemperatureCalibration& Calibration);
// Stores charger Number's alarm rules, as their text (an empty text removes the value); throws
// std::runtime_error for a charger that is not stored or a refused write.
void StoreChargerAlarms(int Number, const QString& Rules);

// The calibration of the charger whose run file FileName is (named by the run log: the first
// charger's without a tag, the others' with the tag of their name, ignoring case); none for a
// file of no charger among Chargers.
TTemperatureCalibration RunFileCalibration(const TChargerList& Chargers, const QString& FileName);
