// The bench of chargers as one object: every charger alike, charger 1 first, each with its own
// link, run log, restarts and alarms. The bench runs what a display cycle does for each charger
// besides drawing: it drains its samples (handing each to the caller to plot), reports its
// losses, records its run, keeps its last sample and feeds its alarms; it tells each charger's
// line for the status bar, and carries out the commands on the ports and the stored chargers.
// The main window wires it to the graphs and windows; chargetool and tests drive it alone.
#pragma once

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "options/options.h"
#include "runsummary/runsummary.h"
#include "station/statustext.h"

#include <QDateTime>
#include <QMap>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TBench : public QObject {
    Q_OBJECT
public:
    // Every message of the chargers' links and run logs goes to Show, with the charger's prefix.
    explicit TBench(TMessageEvent Show, QObject* Parent = nullptr);
    ~TBench() override; // the runs end and the links stop, the last charger's first

    // The stored chargers, each with its link (charger 1's settings read first); Problems and
    // Warnings as LoadChargers tells them.
    void Load(QStringList* Problems = nullptr, QStringList* Warnings = nullptr);
    // Every charger's run log.
    void StartRunLogs();
    // The options' reconnecting, kept finished charge and run log, for every charger.
    void ApplyOptions(const TProgramOptions& Options);
    // Ends every run and stops every link, as the destructor does.
    void Close();

    const std::vector<std::unique_ptr<TCharger>>& List() const { return FChargers; }
    bool Loaded() const { return !FChargers.empty(); }
    TCharger& First() const { return *FChargers.front(); }
    // The charger of that number; null when there is none.
    TCharger* Find(int Number) const;
    // More than one charger: the curves, value columns and menu items are the bench's.
    bool Several() const { return FChargers.size() > 1; }
    // Every charger's settings, in the bench's order.
    TChargerList Settings() const;

    // Some charger has a port stored.
    bool AnyPortStored() const;
    // Open/Close: what the whole bench stands at.
    bool AnyPortWanted() const;
    // One charger: its port switched as it always was. Several: all open, or all closed as soon
    // as one is open, each charger reporting its own outcome. A port that leads to the device of
    // another charger's open port is refused, with a line that says whose it is.
    void SwitchAll(bool Open);
    // Opens a closed port (refused as SwitchAll refuses), closes an open one; false when there
    // is no such charger.
    bool Switch(int Number, bool& Opened);
    // The ports the chargers but Number use, each with the charger's name (for the setup dialog).
    QMap<QString, QString> PortsUsedBesides(int Number) const;
    // The user's Open or Close (or the setup dialog's) of a charger's port: closed after an
    // open asked for, it reads as a failure.
    void PortAsked(int Number, bool Open);

    // Reset: every charger's time axis restarts at its link's reset frame, a finished charge kept
    // in view going too.
    void Reset();
    // The graphs now hold a file's curves: the live samples that come next go beside them.
    void GraphsReplaced();

    // What one display cycle took of a charger.
    struct TChargerCycle {
        TCharger* Charger = nullptr;
        std::vector<TChargeSample> Samples; // in the order taken
        QString RunFile;                    // being written; empty when none
        QString LastRunFile;                // being written, or the last one
        TRunSummary Run;                    // of the run being written, or of the last
        // The runs that ended in the cycle: their files (empty when none was kept), summaries.
        std::vector<std::pair<QString, TRunSummary>> Ended;
        std::vector<TAlarmEvent> AlarmEvents;
    };
    using TPlot = std::function<void(TCharger& Charger, const TChargeSample& Sample)>;
    // One display cycle, charger by charger: each sample the link decoded goes to Plot, then
    // the losses are reported, the run recorded (a run whose port closed or opened again ends
    // once the link had decoded every frame before the drain), the last sample kept and the
    // alarms fed. Now is the wall clock of the cycle.
    const std::vector<TChargerCycle>& Cycle(const TPlot& Plot,
                                            const QDateTime& Now = QDateTime::currentDateTime());
    const std::vector<TChargerCycle>& LastCycle() const { return FCycle; }
    // Every charger's run being written, as the last cycle summed it up, for the Runs window.
    std::vector<std::pair<QString, TRunSummary>> LiveRuns() const;

    // Each charger's line now; an open since the last look starts its frame rate anew.
    std::vector<TChargerStatus> LookAtLinks();

    // Changes of the bench, stored at once (each throws the store's reason). Add returns the new
    // charger, in its place by number.
    TCharger& Add();
    void Remove(int Number);
    void Rename(int Number, const QString& Name);
    void Calibrate(int Number, const TTemperatureCalibration& Calibration);
    // The rules' bad parts are told in the charger's alarms (Problems).
    void SetAlarms(int Number, const QString& Rules);

signals:
    // Some charger's port opened, closed, was lost or is being opened again.
    void PortStateChanged();

private:
    // What the status bar keeps of one charger's link from one look to the next.
    struct TLinkWatch {
        TFrameRate Rate;
        TFrameRate Bad{60000}; // frames the link could not decode, over the last minute
        bool WasOpen = false;   // at the last look; an open starts the rate anew
        bool OpenAsked = false; // the last command opened the port: closed, it is a fault
    };
    std::unique_ptr<TCharger> Make(const TChargerSettings& Settings);
    // Opens or closes the charger's port; an open of a port another charger has open is refused.
    void SwitchOne(TCharger& Charger, bool Open);
    // The charger whose wanted port leads to the same device as Charger's; null when none.
    const TCharger* PortHolder(const TCharger& Charger) const;
    void StartRunLog(TCharger& Charger);
    // A charger's watch begun afresh at its link's clock, so that its first cycle has a rate.
    void Watch(TCharger& Charger);
    void CycleOne(TCharger& Charger, TChargerCycle& Taken, const TPlot& Plot, const QDateTime& Now);
    void CountFrames();

    TMessageEvent FShow;
    std::vector<std::unique_ptr<TCharger>> FChargers;
    std::map<int, TLinkWatch> FWatches; // by charger number
    std::vector<TChargerCycle> FCycle;
    bool FLogsStarted = false;
    TProgramOptions FOptions;
    bool FOptionsApplied = false;
    // The runs that ended since the last cycle, by charger number.
    std::map<int, std::vector<std::pair<QString, TRunSummary>>> FEnded;
};
