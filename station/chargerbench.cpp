/*
 * Owns the chargers and runs their display cycle: Cycle drains each link's samples, hands them to
 * the plot, the run log and the alarms, and leaves the outcome in FCycle for the windows to read.
 * Load makes the chargers, StartRunLogs gives them their logs, and ApplyOptions may come before or
 * after that. FWatches and FEnded are keyed by charger number, while FCycle holds plain pointers
 * into FChargers, so whatever destroys a charger must clear its cycle entry first. LookAtLinks
 * turns the links' state and the counts gathered by Cycle into status values.
 */
#include "station/chargerbench.h"

#include "serial/comport.h"
#include "serial/portlist.h"

#include <algorithm>

TBench::TBench(TMessageEvent Show, QObject* Parent) : QObject(Parent), FShow(std::move(Show)) {}

// Closing here lets the chargers go while the maps their callbacks write to still exist.
TBench::~TBench() {
    Close();
}

// The cycle entries point at the chargers and go first. FWatches and FEnded are cleared last, so
// anything the departing chargers still add to them is dropped too.
void TBench::Close() {
    FCycle.clear();
    while (!FChargers.empty())
        FChargers.pop_back();
    FWatches.clear();
    FEnded.clear();
}

std::unique_ptr<TCharger> TBench::Make(const TChargerSettings& Settings) {
    auto Charger = std::make_unique<TCharger>(Settings);
    Charger->SendMessagesTo(FShow);
    // One signal is passed on as the other, so listeners connect to the bench once, whatever
    // chargers come and go.
    connect(Charger->Link(), &TCommunicator::PortStateChanged, this, &TBench::PortStateChanged);
    Watch(*Charger);
    return Charger;
}

void TBench::Load(QStringList* Problems, QStringList* Warnings) {
    Close();
    for (const TChargerSettings& Settings : LoadChargers(Problems, Warnings))
        FChargers.push_back(Make(Settings));
}

void TBench::StartRunLog(TCharger& Charger) {
    const int Number = Charger.Number();
    // The callback keeps the number, not the charger, and only queues the ended run; CycleOne
    // hands it out in that charger's next cycle.
    Charger.StartRunLog(FShow, [this, Number](const QString& File, const TRunSummary& Run) {
        FEnded[Number].emplace_back(File, Run);
    });
}

void TBench::StartRunLogs() {
    FLogsStarted = true;
    for (const auto& Charger : FChargers)
        StartRunLog(*Charger);
    // Options applied before the logs existed could not reach them, so they are applied again.
    if (FOptionsApplied)
        ApplyOptions(FOptions);
}

void TBench::ApplyOptions(const TProgramOptions& Options) {
    FOptions = Options;
    FOptionsApplied = true;
    for (const auto& Charger : FChargers) {
        TCommunicator& Link = *Charger->Link();
        // Read before SetReconnect, which can make the link give up its port. Without the
        // PortAsked call below, LookAtLinks would then show a failed opening instead of a closed
        // port.
        const bool WasReconnecting = Link.Reconnecting();
        Link.SetReconnect(Options.Switch(QStringLiteral("Reconnect")));
        if (WasReconnecting && !Link.PortWanted())
            PortAsked(Charger->Number(), false); // the user's option closed it
        Charger->Restarts().KeepFinishedCharge =
            Options.Switch(QStringLiteral("KeepFinishedCharge"));
        if (TRunLog* Log = Charger->RunLog()) {
            Log->SetFolder(RunLogFolderOf(Options));
            Log->SetEnabled(Options.Switch(QStringLiteral("RunLog")));
        }
    }
}

// Null for an unknown number. The pointer holds until the charger is removed or the bench is
// loaded again or closed.
TCharger* TBench::Find(int Number) const {
    for (const auto& Charger : FChargers)
        if (Charger->Number() == Number)
            return Charger.get();
    return nullptr;
}

TChargerList TBench::Settings() const {
    TChargerList List;
    for (const auto& Charger : FChargers)
        List.push_back(Charger->Settings());
    return List;
}

bool TBench::AnyPortStored() const {
    return std::any_of(FChargers.begin(), FChargers.end(), [](const auto& Charger) {
        return !Charger->Link()->Port().Port().isEmpty();
    });
}

bool TBench::AnyPortWanted() const {
    return std::any_of(FChargers.begin(), FChargers.end(),
                       [](const auto& Charger) { return Charger->Link()->PortWanted(); });
}

void TBench::SwitchAll(bool Open) {
    for (const auto& Charger : FChargers) {
        // Noted before switching, so that a look at the links during the opening already knows it
        // was asked for.
        PortAsked(Charger->Number(), Open);
        // Links that already want this state are left alone, except that a lone charger is always
        // switched.
        if (Charger->Link()->PortWanted() != Open || FChargers.size() == 1)
            SwitchOne(*Charger, Open);
    }
}

bool TBench::Switch(int Number, bool& Opened) {
    TCharger* Charger = Find(Number);
    if (!Charger)
        return false;
    // Opened tells what was asked for, not whether it worked. It goes by PortWanted, so a link
    // that still wants its port while the line is down is switched off, not opened again.
    Opened = !Charger->Link()->PortWanted();
    PortAsked(Number, Opened);
    SwitchOne(*Charger, Opened);
    return true;
}

void TBench::SwitchOne(TCharger& Charger, bool Open) {
    // Only opening can be refused. OpenAsked stays set after a refusal, so the status shows a
    // failed opening. When two chargers name COM3, the second is refused once the first wants it.
    if (const TCharger* Holder = Open ? PortHolder(Charger) : nullptr) {
        // Two links on one device would each get half of its frames.
        FShow(mkError, Charger.MessagePrefix() +
                           QStringLiteral("The port %1 is the port of %2; it is not opened twice.")
                               .arg(Charger.Link()->Port().Port(), Holder->Name()));
        return;
    }
    Charger.Link()->SwitchPort(Open);
}

const TCharger* TBench::PortHolder(const TCharger& Charger) const {
    const QString Port = Charger.Link()->Port().Port();
    if (Port.isEmpty())
        return nullptr;
    // A wanted port counts as held even while it is not open, so a charger waiting to reconnect
    // keeps its claim. SamePort also finds the device behind a different name.
    for (const auto& Other : FChargers)
        if (Other.get() != &Charger && Other->Link()->PortWanted() &&
            SamePort(Port, Other->Link()->Port().Port()))
            return Other.get();
    return nullptr;
}

QMap<QString, QString> TBench::PortsUsedBesides(int Number) const {
    QMap<QString, QString> Used;
    for (const auto& Charger : FChargers) {
        const QString Port = Charger->Link()->Port().Port();
        // Keyed by the port's text as stored; if two other chargers have the same text, the later
        // one's name stands.
        if (Charger->Number() != Number && !Port.isEmpty())
            Used.insert(Port, Charger->Name());
    }
    return Used;
}

void TBench::PortAsked(int Number, bool Open) {
    FWatches[Number].OpenAsked = Open;
}

void TBench::Reset() {
    for (const auto& Charger : FChargers) {
        // Marked before the reset is injected, so the mark is already there when the restart
        // arrives.
        Charger->Restarts().ClearAtNextRestart(); // a finished charge kept in view goes too
        Charger->Link()->InjectReset();
    }
}

void TBench::GraphsReplaced() {
    for (const auto& Charger : FChargers)
        Charger->Restarts().GraphsReplaced();
}

const std::vector<TBench::TChargerCycle>& TBench::Cycle(const TPlot& Plot, const QDateTime& Now) {
    // Gives each charger the entry at its own index again after chargers were added or removed.
    // The entries are reused, so CycleOne has to refresh what it hands out. Plot must not add or
    // remove chargers, since that would move both lists during the loop.
    FCycle.resize(FChargers.size());
    for (std::size_t I = 0; I < FChargers.size(); ++I)
        CycleOne(*FChargers[I], FCycle[I], Plot, Now);
    CountFrames();
    return FCycle;
}

void TBench::CycleOne(TCharger& Charger, TChargerCycle& Taken, const TPlot& Plot,
                      const QDateTime& Now) {
    TCommunicator& Link = *Charger.Link();
    Taken.Charger = &Charger;
    Taken.Samples.clear();
    // Every frame queued before the drain becomes a sample it takes: a closed port's run can end.
    const bool Settled = Link.Idle();
    TChargeSample S{};
    while (Link.Samples.Get(&S)) {
        Taken.Samples.push_back(S);
        if (Plot)
            Plot(Charger, S);
    }
    Link.ReportLosses();
    if (TRunLog* Log = Charger.RunLog()) {
        // The samples go in before LinkSettled, so a run that ends because its port closed still
        // has its last readings.
        Log->Append(Taken.Samples);
        if (Settled)
            Log->LinkSettled(Link.PortWanted(), Link.Openings());
        Taken.RunFile = Log->FileName();
        Taken.LastRunFile = Log->LastFileName();
        Taken.Run = Log->Summary(); // once a cycle
    }
    if (!Taken.Samples.empty()) {
        Charger.LastSample = Taken.Samples.back();
        Charger.HasSample = true;
    }
    Taken.Ended.clear();
    // Looked up after the log has worked, so a run ended by this very cycle is handed out now.
    // Erasing the entry makes sure each run is reported once.
    if (const auto Ended = FEnded.find(Charger.Number()); Ended != FEnded.end()) {
        Taken.Ended = std::move(Ended->second);
        FEnded.erase(Ended);
    }
    TChargerAlarms& Alarms = Charger.Alarms();
    if (Alarms.Any()) {
        const TLineState Line{Link.IsPortOpen(), Link.SilentForMs(),
                              Link.Reconnecting() || Link.LineLost()};
        // The alarms see the samples before the end of the run, so the last readings are judged
        // first.
        Alarms.Cycle(Taken.Samples, Line, Now);
        for (const auto& [File, Run] : Taken.Ended)
            Alarms.RunEnded(Run, Now);
    }
    // Taken even when there are no rules: the assignment replaces the previous cycle's events,
    // which would otherwise be told again.
    Taken.AlarmEvents = Alarms.TakeEvents();
}

std::vector<std::pair<QString, TRunSummary>> TBench::LiveRuns() const {
    std::vector<std::pair<QString, TRunSummary>> Runs;
    for (const auto& Charger : FChargers) {
        const TRunLog* Log = Charger->RunLog();
        if (!Log)
            continue;
        // Searched by pointer, because positions in FCycle and FChargers can differ until the next
        // cycle. Chargers without a log were skipped above, so positions in the result need not
        // match the bench either.
        const auto Taken = std::find_if(FCycle.begin(), FCycle.end(), [&](const auto& One) {
            return One.Charger == Charger.get();
        });
        // A charger no cycle has taken yet (just added, or before the first): as it is now.
        if (Taken != FCycle.end())
            Runs.emplace_back(Taken->RunFile, Taken->Run);
        else
            Runs.emplace_back(Log->FileName(), Log->Summary());
    }
    return Runs;
}

void TBench::Watch(TCharger& Charger) {
    TLinkWatch& Watch = FWatches[Charger.Number()];
    // Replaced as a whole, so a number used again does not inherit the OpenAsked of the charger
    // before it.
    Watch = TLinkWatch();
    Watch.Rate.Restart(Charger.Link()->TakeFramesReceived(), Charger.Link()->ClockMs());
    Watch.Bad.Restart(Charger.Link()->TakeBadFrames(), Charger.Link()->ClockMs());
    // A port that is already open must not look newly opened to LookAtLinks, which would restart
    // its rate.
    Watch.WasOpen = Charger.Link()->IsPortOpen();
}

// The Take calls hand over the frames since the last count, so each link's counts must go to its
// own watch and its own clock.
void TBench::CountFrames() {
    for (const auto& Charger : FChargers) {
        TLinkWatch& Watch = FWatches[Charger->Number()];
        TCommunicator& Link = *Charger->Link();
        Watch.Rate.Add(Link.TakeFramesReceived(), Link.ClockMs());
        Watch.Bad.Add(Link.TakeBadFrames(), Link.ClockMs());
    }
}

std::vector<TChargerStatus> TBench::LookAtLinks() {
    std::vector<TChargerStatus> States;
    for (const auto& Charger : FChargers) {
        TCommunicator& Link = *Charger->Link();
        TLinkWatch& Watch = FWatches[Charger->Number()];
        const bool Open = Link.IsPortOpen();
        // Acts only on the change from closed to open, which is why WasOpen is updated right
        // after. The frame rate then starts from 0 at the opening instead of averaging over the
        // time the port was closed.
        if (Open && !Watch.WasOpen) {
            // Looked at as it opens (PortStateChanged): frames not counted yet came before.
            Link.TakeFramesReceived();
            Watch.Rate.Restart(0, Link.ClockMs());
        }
        Watch.WasOpen = Open;
        const TComPort& Port = Link.Port();
        TChargerStatus Status;
        Status.Name = Charger->Name();
        Status.Port =
            PortStatusText(Port.Port(), LineSettingsText(Port.LineBaudRate(), Port.DataBits(),
                                                         Port.ParityBits(), Port.StopBits()));
        // The order matters: a link that reconnects or has lost its line is told as such before
        // the plain open state is considered. Of the rest, a port that is not open counts as
        // failed if opening was the last thing asked, and as closed otherwise.
        Status.State = Link.Reconnecting() ? lsReconnecting
                       : Link.LineLost()   ? lsLineLost
                       : Open              ? lsOpen
                       : Watch.OpenAsked   ? lsOpenFailed
                                           : lsClosed;
        Status.Since = Link.ReconnectingSince().time();
        Status.SilentMs = Link.SilentForMs();
        Status.Rate = Watch.Rate.Text();
        Status.BytesLost = Link.BytesLost();
        // Rounds to the nearest whole number: 1.6 gives 2, and 0.4 gives 0, which the health text
        // leaves out.
        Status.BadLastMinute = uint64_t(Watch.Bad.Frames() + 0.5);
        States.push_back(Status);
    }
    return States;
}

TCharger& TBench::Add() {
    const TChargerSettings Added = AddCharger(Settings());
    std::unique_ptr<TCharger> Charger = Make(Added);
    if (FLogsStarted)
        StartRunLog(*Charger);
    // The reference stays good after the move below, since only the pointer changes hands and the
    // charger itself stays in place.
    TCharger& Made = *Charger;
    // Inserted before the first higher number, which keeps the list in number order: with chargers
    // 1 and 3, a new 2 goes between them.
    const auto At = std::find_if(FChargers.begin(), FChargers.end(),
                                 [&](const auto& Other) { return Other->Number() > Added.Number; });
    FChargers.insert(At, std::move(Charger));
    if (FOptionsApplied)
        ApplyOptions(FOptions);
    return Made;
}

void TBench::Remove(int Number) {
    RemoveCharger(Number);
    // Its port closes and its run ends; what the last cycle took of it goes with it.
    FCycle.erase(std::remove_if(FCycle.begin(), FCycle.end(),
                                [&](const TChargerCycle& Taken) {
                                    return Taken.Charger && Taken.Charger->Number() == Number;
                                }),
                 FCycle.end());
    // Must follow the erasing above, whose test reads the number through the charger pointer.
    // FEnded is cleared afterwards, because the end of the run can still add an entry to it.
    FChargers.erase(
        std::remove_if(FChargers.begin(), FChargers.end(),
                       [&](const auto& Charger) { return Charger->Number() == Number; }),
        FChargers.end());
    FWatches.erase(Number);
    FEnded.erase(Number);
}

void TBench::Rename(int Number, const QString& Name) {
    RenameCharger(Settings(), Number, Name);
    // The charger in use is changed as well as the stored name, so the new name shows without
    // loading the bench again.
    if (TCharger* Charger = Find(Number)) {
        TChargerSettings Changed = Charger->Settings();
        Changed.Name = CleanChargerName(Name);
        Charger->SetSettings(Changed);
    }
}

void TBench::Calibrate(int Number, const TTemperatureCalibration& Calibration) {
    TCharger* Charger = Find(Number);
    // An unknown number returns before anything is stored.
    if (!Charger)
        return;
    StoreChargerCalibration(Number, Calibration);
    TChargerSettings Changed = Charger->Settings();
    Changed.Calibration = Calibration;
    Charger->SetSettings(Changed);
}

void TBench::SetAlarms(int Number, const QString& Rules) {
    TCharger* Charger = Find(Number);
    if (!Charger)
        return;
    StoreChargerAlarms(Number, Rules);
    TChargerSettings Changed = Charger->Settings();
    // The changed text is also what makes TBenchAlarms::TellProblems look at the rules again.
    Changed.Alarms = Rules.trimmed();
    Charger->SetSettings(Changed);
}
