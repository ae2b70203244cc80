// The Lab window: every station the lab's broker knows, each one's chargers as tiles, refreshed
// once a second from a TLabListener's snapshot; a station offline greyed with the time it went.
// Watch on a tile opens a window of its own that plots that charger's V, I and T as they come.
#pragma once

#include "labmqtt/lablistener.h"
#include "ui/ChargerTile.h"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QGroupBox;
class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class TChargerTile;
class TfrmGraph;

// A charger's live curves: voltage, current and temperature, one graph each.
class TfrmLabWatch : public QWidget {
    Q_OBJECT
public:
    TfrmLabWatch(TLabListener& Listener, const QString& StationLevel, const QString& ChargerLevel,
                 const QString& Title, QWidget* Parent = nullptr);
    ~TfrmLabWatch() override;
    const QString& StationLevel() const { return FStation; }
    const QString& ChargerLevel() const { return FCharger; }

    TfrmGraph* Voltage = nullptr;
    TfrmGraph* Current = nullptr;
    TfrmGraph* Temperature = nullptr;

private:
    void Add(const TLabSamples& Samples);

    TLabListener& FListener;
    QString FStation, FCharger;
    int FWatch = 0;
    double FLastTime = NAN; // a charge that began again clears the curves
};

// The tile's values of a charger of a station as the listener knows them.
TChargerTileValues LabTileValues(const TLabStationView& Station, const TLabChargerView& Charger);

class TfrmLab : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLab(const TLabSettings& Settings, QWidget* Parent = nullptr);
    ~TfrmLab() override;

    // The snapshot into the tiles; RefreshTimer calls it once a second.
    void Refresh();
    TLabListener& Listener() { return *FListener; }
    // The tile of a charger, by the levels of its topics; null when it has none.
    TChargerTile* Tile(const QString& StationLevel, const QString& ChargerLevel) const;
    // Opens (or brings up) the charger's watch window.
    TfrmLabWatch* WatchCharger(const QString& StationLevel, const QString& ChargerLevel);
    const std::vector<TfrmLabWatch*>& WatchWindows() const { return FWatchWindows; }

    // The broker's log lines (level, text); the main window hands them to its log.
    TLabLog OnLog;

    QTimer* RefreshTimer = nullptr;
    QLabel* lblLink = nullptr;
    QLabel* lblEmpty = nullptr;

private:
    struct TSection {
        QGroupBox* Box = nullptr;
        QGridLayout* Grid = nullptr;
        std::map<QString, TChargerTile*> Tiles;
    };

    std::unique_ptr<TLabListener> FListener;
    QVBoxLayout* FStations = nullptr;
    std::map<QString, TSection> FSections;
    std::vector<TfrmLabWatch*> FWatchWindows;
};
