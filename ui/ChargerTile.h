// One charger at a glance: its name and station, the line's state, the last volts, amperes and
// temperature, the time in charge and the charge so far, coloured by its alarms (red raised,
// amber acknowledged or a notice, grey while its station is offline). Fed by plain values, so
// the Lab window and a bench of the program's own show it alike.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

#include <cmath>
#include <functional>

class QLabel;
class QPushButton;

struct TChargerTileValues {
    enum TLook { tlNormal, tlRaised, tlAcknowledged, tlOffline };

    QString Charger;
    QString Station;
    QString State;            // "open", "no data", ...
    double Voltage = NAN;     // V; NAN: not known
    double Current = NAN;     // A
    double Temperature = NAN; // in TemperatureUnit
    QString TemperatureUnit;  // empty: the charger's ADC counts
    double ChargeTime = NAN;  // seconds of the charge's clock
    double AmpHours = NAN;    // charge in so far
    TLook Look = tlNormal;
    QString AlarmText;      // the alarms told under the values
    QDateTime OfflineSince; // with tlOffline
    QColor Color;           // the charger's curves' colour; none: no swatch
    QString Health;         // the line's frames a second and bad frames; empty: not shown
    QString Outcome;        // the run's; empty: not shown

    bool operator==(const TChargerTileValues& Other) const;
};

// "1:02:03" from seconds; "—" when not known.
QString ChargeTimeText(double Seconds);

class TChargerTile : public QFrame {
    Q_OBJECT
public:
    explicit TChargerTile(QWidget* Parent = nullptr);

    void SetValues(const TChargerTileValues& Values);
    // Readable from across the room: larger type, a wider tile.
    void SetLarge();
    const TChargerTileValues& Values() const { return FValues; }
    // The colour of its border and background for its look.
    static QColor BorderColor(TChargerTileValues::TLook Look);
    static QColor BackgroundColor(TChargerTileValues::TLook Look);

    // Watch pressed.
    std::function<void()> OnWatch;

    QLabel* lblCharger = nullptr;
    QLabel* lblStation = nullptr;
    QLabel* lblState = nullptr;
    QLabel* lblVoltage = nullptr;
    QLabel* lblCurrent = nullptr;
    QLabel* lblTemperature = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblCharge = nullptr;
    QLabel* lblAlarm = nullptr;
    QLabel* lblColor = nullptr;
    QLabel* lblHealth = nullptr;
    QLabel* lblOutcome = nullptr;
    QPushButton* btnWatch = nullptr;

private:
    TChargerTileValues FValues;
    bool FShown = false; // SetValues was called once
    QColor FSwatch;
};
