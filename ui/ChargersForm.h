// The "Chargers" dialog (Settings → Chargers…): the chargers of the bench with their colour,
// name, port, temperature unit and alarm rules; add, remove, rename, the port settings, the
// temperature calibration and the alarm rules of the one chosen, and a tick that shows or hides its
// curves. Every change is made at once by the main window's hooks and the list read again from
// them; a removal is asked about first.
#pragma once

#include "calibration/calibration.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPushButton;
class QTreeWidget;
class TfrmAlarms;
class TfrmCalibration;

// A charger as the list shows it.
struct TChargerRow {
    int Number = 1;
    QString Name;
    uint32_t Color = 0; // 0x00BBGGRR
    QString Port;       // the port and its line settings
    bool Shown = true;
    TTemperatureCalibration Calibration;
    int LastCounts = -1; // the temperature of its last sample; -1 before the first
    QString Alarms;      // its rules' text
};

// The Temperature column's text of a calibration: "counts", "°C, linear", "°C, NTC".
QString CalibrationSummary(const TTemperatureCalibration& Calibration);

class TfrmChargers : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChargers(QWidget* Parent = nullptr);

    // The chargers now; the list is filled from it by Refresh.
    std::function<std::vector<TChargerRow>()> Chargers;
    std::function<void()> OnAdd;
    std::function<void(int Number)> OnRemove;
    std::function<void(int Number, const QString& Name)> OnRename;
    std::function<void(int Number)> OnPortSettings;
    std::function<void(int Number, const TTemperatureCalibration& Calibration)> OnCalibrate;
    std::function<void(int Number, bool Shown)> OnShown;
    std::function<void(int Number, const QString& Rules)> OnAlarms;
    // Runs a command; an error escaping it goes to the main window's error display.
    std::function<void(const std::function<void()>& Command)> RunCommand;
    // Asks for a new name starting from Current; empty when cancelled. Replaceable in tests.
    std::function<QString(const QString& Current)> AskName;
    // Asks a yes/no question (true: yes) before what cannot be undone. Replaceable in tests.
    std::function<bool(const QString& Question)> Ask;
    // Runs the calibration dialog; true when the user confirmed it. Replaceable in tests.
    std::function<bool(TfrmCalibration& Dialog)> RunCalibrationDialog;
    // Runs the alarm rules' dialog; true when the user confirmed it. Replaceable in tests.
    std::function<bool(TfrmAlarms& Dialog)> RunAlarmsDialog;

    void Refresh();
    // The number of the charger chosen in the list; 0 when none is.
    int Selected() const;
    void Select(int Number);

    void AddClick();
    // Removes the charger chosen once the user agrees: its key and settings cannot be had back.
    void RemoveClick();
    void RenameClick();
    void PortSettingsClick();
    void CalibrationClick();
    void AlarmsClick();

    QTreeWidget* List = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnPortSettings = nullptr;
    QPushButton* btnCalibration = nullptr;
    QPushButton* btnAlarms = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void Run(const std::function<void()>& Command);
    void UpdateButtons();
    bool FFilling = false;          // Refresh sets the ticks: no OnShown for them
    std::vector<TChargerRow> FRows; // as listed
};
