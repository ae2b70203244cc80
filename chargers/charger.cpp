/*
 * Ties one charger's link, run log and alarms to a single copy of its settings. Link and alarms
 * are set up on construction, the run log only by StartRunLog, so SetSettings and the destructor
 * test for it first.
 */
#include "chargers/charger.h"

#include "runsummary/runsummary.h"

TCharger::TCharger(const TChargerSettings& Settings)
    : FSettings(Settings),
      FLink(std::make_unique<TCommunicator>(ChargerSettingsPath(Settings.Number),
                                            ChargerPortName(Settings.Number))) {
    FAlarms.SetRules(TAlarmRules::Parse(Settings.Alarms));
    FAlarms.SetCalibration(Settings.Calibration);
}

TCharger::~TCharger() {
    if (FRunLog)
        FRunLog->OnRunEnded = nullptr; // the run that ends now is told to no one
    FRunLog.reset();
    FLink.reset();
}

void TCharger::SetSettings(const TChargerSettings& Settings) {
    // Compared before FSettings is overwritten; afterwards the two texts would always be equal.
    const bool NewRules = Settings.Alarms != FSettings.Alarms;
    FSettings = Settings;
    if (FRunLog && FSettings.Number != 1)
        FRunLog->SetTag(RunFileTag(FSettings.Name));
    if (NewRules)
        FAlarms.SetRules(TAlarmRules::Parse(FSettings.Alarms));
    FAlarms.SetCalibration(FSettings.Calibration);
}

QString TCharger::MessagePrefix() const {
    return FSettings.Number == 1 ? QString() : FSettings.Name + QStringLiteral(": ");
}

void TCharger::SendMessagesTo(const TMessageEvent& Show) {
    FLink->OnMessage = [this, Show](uint8_t Kind, const QString& Text) {
        // The prefix is built for each message, so a rename shows from the next one on.
        Show(Kind, MessagePrefix() + Text);
    };
}

void TCharger::StartRunLog(const TMessageEvent& Show, const TRunEnded& Ended) {
    // A second call changes nothing: the first run log stays and the new Show and Ended are
    // ignored.
    if (FRunLog)
        return;
    FRunLog = std::make_unique<TRunLog>(
        [this, Show](uint8_t Kind, const QString& Text) { Show(Kind, MessagePrefix() + Text); });
    if (FSettings.Number != 1)
        FRunLog->SetTag(RunFileTag(FSettings.Name));
    FRunLog->OnRunEnded = Ended;
}
