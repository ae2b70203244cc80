// One charger of the bench: its link (port, splitter, frame queue, link thread, sample queue,
// reconnecting), its run log and when its curves restart, so that one charger's faults never
// reach another's frames. Charger 1's parts are those the main window has always kept; the
// other chargers own theirs.
#pragma once

#include "chargers/chargerstore.h"
#include "link/commun.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"

#include <memory>

class TCharger {
public:
    // A charger with a link of its own, its port's settings loaded from its key; its run log
    // comes with StartRunLog.
    explicit TCharger(const TChargerSettings& Settings);
    // Charger 1 over parts kept elsewhere (made and remade there).
    TCharger(const TChargerSettings& Settings, std::unique_ptr<TCommunicator>& Link,
             std::unique_ptr<TRunLog>& RunLog, TLiveRestarts& Restarts);
    ~TCharger(); // its own run log ends before its link
    TCharger(const TCharger&) = delete;
    TCharger& operator=(const TCharger&) = delete;

    const TChargerSettings& Settings() const { return FSettings; }
    int Number() const { return FSettings.Number; }
    QString Name() const { return FSettings.Name; }
    // A new name or colour: the run going on keeps its file, the next run is named anew.
    void SetSettings(const TChargerSettings& Settings);

    TCommunicator* Link() const { return FLink.get(); }
    TRunLog* RunLog() const { return FRunLog.get(); }
    TLiveRestarts& Restarts() { return FRestarts; }

    // What the Output log puts before each of this charger's lines: "Charger 2: " (its name),
    // nothing for charger 1, whose lines stay as they always were.
    QString MessagePrefix() const;
    // The link's messages go to Show with the prefix (charger 1's link is left as it is).
    void SendMessagesTo(const TMessageEvent& Show);
    // Makes this charger's own run log, reporting to Show with the prefix, its files named after
    // the charger (charger 1: the main window makes its log).
    void StartRunLog(const TMessageEvent& Show);

    // The charger's curves are drawn (one click hides them, the recording goes on).
    bool Shown = true;
    // The last sample taken, for the Values table; none yet while HasSample is false.
    TChargeSample LastSample{};
    bool HasSample = false;

private:
    TChargerSettings FSettings;
    std::unique_ptr<TCommunicator> FOwnLink;
    std::unique_ptr<TRunLog> FOwnRunLog;
    TLiveRestarts FOwnRestarts;
    std::unique_ptr<TCommunicator>& FLink;
    std::unique_ptr<TRunLog>& FRunLog;
    TLiveRestarts& FRestarts;
};
