/*
 * Joins a charger to its link, run log and restart state, either its own or ones kept elsewhere.
 * The accessors go through references to the owning pointers, so a link or log remade elsewhere is
 * seen at once. Pointers kept elsewhere must outlive the charger.
 */
#include "chargers/charger.h"

#include "runsummary/runsummary.h"

TCharger::TCharger(const TChargerSettings& Settings)
    : FSettings(Settings), FLink(FOwnLink), FRunLog(FOwnRunLog), FRestarts(FOwnRestarts) {
    FOwnLink = std::make_unique<TCommunicator>(ChargerSettingsPath(Settings.Number),
                                               ChargerPortName(Settings.Number));
}

TCharger::TCharger(const TChargerSettings& Settings, std::unique_ptr<TCommunicator>& Link,
                   std::unique_ptr<TRunLog>& RunLog, TLiveRestarts& Restarts)
    : FSettings(Settings), FLink(Link), FRunLog(RunLog), FRestarts(Restarts) {}

TCharger::~TCharger() {
    FOwnRunLog.reset();
    FOwnLink.reset();
}

void TCharger::SetSettings(const TChargerSettings& Settings) {
    FSettings = Settings;
    if (FOwnRunLog)
        FOwnRunLog->SetTag(RunFileTag(FSettings.Name));
}

QString TCharger::MessagePrefix() const {
    return FSettings.Number == 1 ? QString() : FSettings.Name + QStringLiteral(": ");
}

void TCharger::SendMessagesTo(const TMessageEvent& Show) {
    if (!FOwnLink)
        return;
    // The prefix is built for each message, so a new name shows from the next line on. The handler
    // holds this charger's address, which must therefore not change.
    FOwnLink->OnMessage = [this, Show](uint8_t Kind, const QString& Text) {
        Show(Kind, MessagePrefix() + Text);
    };
}

void TCharger::StartRunLog(const TMessageEvent& Show) {
    if (FSettings.Number == 1 || &FRunLog != &FOwnRunLog)
        return;
    FOwnRunLog = std::make_unique<TRunLog>(
        [this, Show](uint8_t Kind, const QString& Text) { Show(Kind, MessagePrefix() + Text); });
    FOwnRunLog->SetTag(RunFileTag(FSettings.Name));
}
