// One charger of the bench: its link (port, splitter, frame queue, link thread, sample queue,
// reconnecting), its run log, when its curves restart and its alarms, so that one charger's
// faults never reach another's frames. Every charger owns its parts alike; charger 1's port
// settings are in the port's own key, and its texts and run files carry no name.
#pragma once

#include "alarms/chargeralarms.h"
#include "chargers/chargerstore.h"
#include "link/commun.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"

#include <functional>
#include <memory>

class TCharger {
public:
    // A charger with a link of its own, its port's settings loaded from its key; its run log
    // comes with StartRunLog.
    explicit TCharger(const TChargerSettings& Settings);
    ~TCharger(); // its run log ends before its link
    TCharger(const TCharger&) = delete;
    TCharger& operator=(const TCharger&) = delete;

    const TChargerSettings& Settings() const { return FSettings; }
    int Number() const { return FSettings.Number; }
    QString Name() const { return FSettings.Name; }
    // A new name, colour, calibration or rules: the run going on keeps its file, the next run
    // is named anew; the alarms judge by the new calibration and rules from the next sample.
    void SetSettings(const TChargerSettings& Settings);

    TCommunicator* Link() const { return FLink.get(); }
    TRunLog* RunLog() const { return FRunLog.get(); }
    TLiveRestarts& Restarts() { return FRestarts; }
    TChargerAlarms& Alarms() { return FAlarms; }

    // What the Output log puts before each of this charger's lines: "Charger 2: " (its name),
    // nothing for charger 1, whose lines stay as they always were.
    QString MessagePrefix() const;
    // The link's messages go to Show with the prefix.
    void SendMessagesTo(const TMessageEvent& Show);
    // Makes this charger's run log, reporting to Show with the prefix, its files named after the
    // charger (charger 1's without a name). Ended tells of each run that ends, with its file
    // (empty when none was kept) and its summary.
    using TRunEnded = std::function<void(const QString& File, const TRunSummary& Run)>;
    void StartRunLog(const TMessageEvent& Show, const TRunEnded& Ended = {});

    // The charger's curves are drawn (one click hides them, the recording goes on).
    bool Shown = true;
    // The last sample taken, for the Values table; none yet while HasSample is false.
    TChargeSample LastSample{};
    bool HasSample = false;

private:
    TChargerSettings FSettings;
    std::unique_ptr<TCommunicator> FLink;
    std::unique_ptr<TRunLog> FRunLog;
    TLiveRestarts FRestarts;
    TChargerAlarms FAlarms;
};
