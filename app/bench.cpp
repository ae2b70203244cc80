// The main window's bench of chargers: charger 1 as it always was, and up to seven more, each
// with its own link, run log, curves, value column and Port menu item.
#include "app/MainForm.h"

#include "app/statustext.h"
#include "chargers/benchcurves.h"
#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "link/commun.h"
#include "runlog/runlog.h"
#include "serial/comport.h"
#include "ui/ChargersForm.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The Port menu item of a charger names it and the command a click gives.
QString ChargerPortItemText(const TCharger& Charger) {
    // The item goes by whether the port is wanted, as SwitchCharger does, so the text matches what
    // a click will do. Both arguments go into one arg() call: a charger named "%2" is then put in
    // as it is and not filled in again.
    return QStringLiteral("%1: %2").arg(Charger.Name(), Charger.Link()->PortWanted()
                                                            ? QStringLiteral("Close")
                                                            : QStringLiteral("Open"));
}

// The temperature of a charger's last sample, for the calibration dialog's preview; -1 before
// the first.
int LastCounts(const TCharger& Charger) {
    // Clamped as a double before the conversion, because an out-of-range double has no defined int
    // value. 70000.0 gives 65535, -3.5 gives 0 and 512.9 gives 512; NaN and infinity fail isfinite
    // and give -1, as a charger without a sample does.
    const double Counts = Charger.LastSample.Temperature;
    return Charger.HasSample && std::isfinite(Counts) ? int(std::clamp(Counts, 0.0, 65535.0)) : -1;
}

// Column is the charger's position in Chargers, not its number: with chargers 1 and 3, charger 3
// is shown in column 1.
void ShowSampleIn(TfrmMessages& Messages, const TChargeSample& S, int Column) {
    for (TValueRow Row : {vrTime, vrError, vrState, vrVoltage, vrTemperature, vrCurrent})
        Messages.ShowValue(Row, SampleValue(S, Row), Column);
}

} // namespace

void TfrmMain::BuildChargersMenu() {
    Chargers1 = new QAction(QString::fromUtf8("Chargers\u2026"), this);
    Chargers1->setObjectName("Chargers1");
    Settings1->insertAction(ProgramOptions1, Chargers1);
    connect(Chargers1, &QAction::triggered, this, [this] { Chargers1Click(); });
    // Held in a member so that the way the dialog is run can be replaced; Chargers1Click hands
    // over a dialog that is already wired and filled.
    RunChargersDialog = [](TfrmChargers& Dialog) { Dialog.exec(); };
}

// Makes the bench from the stored list, which must hold at least one charger because front() is
// taken. The three graph windows and the message window must exist by now.
void TfrmMain::StartBench() {
    QStringList Problems; // a calibration that cannot be read, told with the options' own
    QStringList Warnings;
    const TChargerList Stored = LoadChargers(&Problems, &Warnings);
    FOptionMessages += Problems;
    for (const QString& Warning : Warnings)
        frmMessages->AddMessage(mkWarning, Warning);
    // Charger 1 is built on the link, run log and restarts the window already has. That is why the
    // loops over the other chargers start at index 1 and PlotFirstCharger can go on using
    // LiveRestarts.
    Chargers.push_back(
        std::make_unique<TCharger>(Stored.front(), Communicator, RunLog, LiveRestarts));
    for (size_t i = 1; i < Stored.size(); ++i) {
        auto Charger = std::make_unique<TCharger>(Stored[i]);
        WireCharger(*Charger);
        Chargers.push_back(std::move(Charger));
    }
    for (const auto& Charger : Chargers)
        WatchLink(Charger->Number(), *Charger->Link());
    // This order fixes the meaning of the FBenchCurves indices: 0 voltage, 1 current, 2
    // temperature. BenchCycle, PlotFirstCharger and ApplyTemperatureUnit rely on it.
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        FBenchCurves[i] = std::make_unique<TBenchCurves>(*Forms[i]->graph);
        // A click on a charger's entry in one graph's key hides or shows that charger in all three
        // graphs. The result tells whether the series was a charger's: 0, used while the curves
        // are not active, matches no charger and gives false. The index i is captured by value
        // because the loop is over when the click comes.
        Forms[i]->OnLegendClick = [this, i](int32_t Series) {
            const int Number = FBenchCurves[i]->Active() ? FBenchCurves[i]->ChargerOf(Series) : 0;
            TCharger* Charger = FindCharger(Number);
            if (Charger)
                ShowChargerCurves(Number, !Charger->Shown);
            return Charger != nullptr;
        };
    }
    // Last, because it needs the complete charger list and the three curve sets made above.
    BenchChanged();
}

// For chargers that have a link of their own. The connections have the link as sender, so Qt drops
// them when the charger and its link are destroyed; removing a charger needs no disconnect.
void TfrmMain::WireCharger(TCharger& Charger) {
    Charger.SendMessagesTo(
        [this](uint8_t Kind, const QString& Text) { frmMessages->AddMessage(Kind, Text); });
    connect(Charger.Link(), &TCommunicator::PortStateChanged, this, &TfrmMain::UpdatePortCommand);
    connect(Charger.Link(), &TCommunicator::PortStateChanged, this, &TfrmMain::UpdateStatus);
}

void TfrmMain::StartBenchRunLogs() {
    for (size_t i = 1; i < Chargers.size(); ++i)
        Chargers[i]->StartRunLog(
            [this](uint8_t Kind, const QString& Text) { frmMessages->AddMessage(Kind, Text); });
    // After the logs are started, since the folder and the on/off switch are passed only to logs
    // that exist.
    ApplyBenchOptions();
}

// Passes the program options to every charger but the first. It is also run after one is added, so
// it must bear being repeated on chargers already at work.
void TfrmMain::ApplyBenchOptions() {
    for (size_t i = 1; i < Chargers.size(); ++i) {
        TCharger& Charger = *Chargers[i];
        // Read before SetReconnect, which can end the waiting: afterwards there would be no
        // telling that the option, and not the user's Close, gave the port up.
        const bool WasReconnecting = Charger.Link()->Reconnecting();
        Charger.Link()->SetReconnect(Options.Switch(QStringLiteral("Reconnect")));
        // Without this the link would still count as asked to open, and LookAtLinks would call it
        // a failed open instead of closed.
        if (WasReconnecting && !Charger.Link()->PortWanted())
            PortAsked(Charger.Number(), false); // the user's option closed it
        Charger.Restarts().KeepFinishedCharge =
            Options.Switch(QStringLiteral("KeepFinishedCharge"));
        if (TRunLog* Log = Charger.RunLog()) {
            Log->SetFolder(RunLogFolderOf(Options));
            Log->SetEnabled(Options.Switch(QStringLiteral("RunLog")));
        }
    }
}

// Brings curves, value columns, calibrations, menu and status into line with Chargers. Whatever
// changes the list or a charger's settings calls it afterwards. The order inside matters: series
// first, then their colours and units, and the columns before the values written into them.
void TfrmMain::BenchChanged() {
    if (Chargers.empty())
        return;
    QStringList Names;
    std::vector<TBenchCurves::TCurve> Curves;
    for (const auto& Charger : Chargers) {
        Names << Charger->Name();
        Curves.push_back(
            {Charger->Number(), Charger->Name(), Charger->Settings().Color, Charger->Shown});
    }
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        TBenchCurves& GraphCurves = *FBenchCurves[i];
        // Going from one charger to two, the curve drawn so far is adopted as charger 1's and
        // nothing is lost from view. Going back from two to one, the same series returns to
        // LiveSeries, where the path without a bench draws.
        if (Chargers.size() > 1) {
            // The first charger's live curve so far goes on as its curve on the bench.
            if (!GraphCurves.Active())
                GraphCurves.Adopt(1, Forms[i]->LiveSeries);
            GraphCurves.SetChargers(Curves);
        } else if (GraphCurves.Active()) {
            // The first charger's curve is the window's live curve again; the others' go.
            Forms[i]->LiveSeries = GraphCurves.SeriesOf(1);
            // Told of the single remaining charger only after SeriesOf(1) has been read, while the
            // bench curves still hold that series.
            GraphCurves.SetChargers(Curves);
        }
    }
    TellCurvesApart();
    frmMessages->SetChargerColumns(Names);
    QList<TTemperatureCalibration> Calibrations;
    for (const auto& Charger : Chargers)
        Calibrations << Charger->Settings().Calibration;
    frmMessages->SetTemperatureCalibrations(Calibrations);
    if (frmRuns)
        frmRuns->SetChargers(ChargerSettingsList());
    // After SetChargers, because drawn temperatures are converted through the series numbers the
    // curves now have.
    ApplyTemperatureUnit();
    // Adding or removing a charger shifts the columns after it, so the last known values are
    // written again at their new positions. If charger 2 of 1, 2, 3 goes, charger 3 moves from
    // column 2 to column 1.
    for (size_t i = 0; i < Chargers.size(); ++i) {
        const TCharger& Charger = *Chargers[i];
        if (Charger.HasSample)
            ShowSampleIn(*frmMessages, Charger.LastSample, int(i));
        if (Charger.RunLog())
            frmMessages->ShowRun(QDir::toNativeSeparators(Charger.RunLog()->LastFileName()),
                                 Charger.RunLog()->Summary(), int(i));
    }
    UpdatePortCommand();
    UpdateStatus();
}

// Draws one sample of charger 1. It also works before the bench is made: then there is no charger
// to remember the sample in, and no calibration.
void TfrmMain::PlotFirstCharger(const TChargeSample& S) {
    if (!Chargers.empty()) {
        Chargers.front()->LastSample = S;
        Chargers.front()->HasSample = true;
    }
    const TTemperatureCalibration* Calibration =
        Chargers.empty() ? nullptr : LiveCalibration(*Chargers.front());
    // Without a bench the sample goes to each window's own live series; the temperature curve is
    // wrapped in both cases so that the calibration is applied on the way.
    if (!Bench()) {
        TLiveCurve Voltage(*VoltageGraph), Current(*CurrentGraph), Temperatures(*TemperatureGraph);
        TTemperatureChart<TLiveCurve> Temperature(Temperatures, Calibration);
        PlotLiveSample(S, LiveRestarts, Voltage, Current, Temperature);
        return;
    }
    // The other chargers' curves stay, and an opened file's with them.
    TChargerChart Voltage(*FBenchCurves[0], 1), Current(*FBenchCurves[1], 1),
        Temperatures(*FBenchCurves[2], 1);
    TTemperatureChart<TChargerChart> Temperature(Temperatures, Calibration);
    PlotLiveSample(S, LiveRestarts, Voltage, Current, Temperature);
}

// One display cycle for the chargers after the first: empties each link's queue into curves and
// log, then shows the latest values. Charger 1's samples come through PlotFirstCharger.
void TfrmMain::BenchCycle() {
    std::vector<TChargeSample> Taken;
    // Rebuilt in every cycle, so LiveRuns gives these chargers' runs as of the last one.
    FBenchRuns.clear();
    for (size_t i = 1; i < Chargers.size(); ++i) {
        TCharger& Charger = *Chargers[i];
        TChargerChart Voltage(*FBenchCurves[0], Charger.Number()),
            Current(*FBenchCurves[1], Charger.Number()),
            Temperatures(*FBenchCurves[2], Charger.Number());
        TTemperatureChart<TChargerChart> Temperature(Temperatures, LiveCalibration(Charger));
        TChargeSample S{};
        Taken.clear();
        // Asked before the queue is emptied, so that it speaks of the time before these samples
        // were taken. Asked after the loop, it could be true while a sample that came in meanwhile
        // is still waiting.
        const bool Settled = Charger.Link()->Idle();
        while (Charger.Link()->Samples.Get(&S)) {
            Taken.push_back(S);
            PlotLiveSample(S, Charger.Restarts(), Voltage, Current, Temperature);
        }
        Charger.Link()->ReportLosses();
        if (TRunLog* Log = Charger.RunLog()) {
            Log->Append(Taken);
            // The log hears that the link has settled only once the samples taken above are
            // appended; the other way round, the last rows could come after the news.
            if (Settled)
                Log->LinkSettled(Charger.Link()->PortWanted(), Charger.Link()->Openings());
            FBenchRuns.emplace_back(Log->FileName(), Log->Summary());
            frmMessages->ShowRun(QDir::toNativeSeparators(Log->LastFileName()),
                                 FBenchRuns.back().second, int(i));
        }
        // A cycle without samples leaves the column and LastSample as they were. When several
        // came, all are drawn and logged but only the newest is shown as a value.
        if (!Taken.empty()) {
            Charger.LastSample = Taken.back();
            Charger.HasSample = true;
            ShowSampleIn(*frmMessages, Charger.LastSample, int(i));
        }
    }
}

// The caller supplies charger 1's summary, which counts only if there is a run log; the others'
// follow as the last BenchCycle left them.
std::vector<std::pair<QString, TRunSummary>> TfrmMain::LiveRuns(const TRunSummary& First) const {
    std::vector<std::pair<QString, TRunSummary>> Runs;
    if (RunLog)
        Runs.emplace_back(RunLog->FileName(), First);
    Runs.insert(Runs.end(), FBenchRuns.begin(), FBenchRuns.end());
    return Runs;
}

// Asks for a port name in the settings, whether or not that port is open or can be opened. Before
// the bench is made the list is empty and the answer is false.
bool TfrmMain::AnyPortStored() const {
    for (const auto& Charger : Chargers)
        if (!Charger->Link()->Port().Port().isEmpty())
            return true;
    return false;
}

// Numbers are not positions: with charger 2 removed, number 3 is at index 1. The pointer stays
// good when others are added or removed, since the vector moves only its unique_ptrs, and ends
// with the charger itself.
TCharger* TfrmMain::FindCharger(int Number) const {
    for (const auto& Charger : Chargers)
        if (Charger->Number() == Number)
            return Charger.get();
    return nullptr;
}

bool TfrmMain::AnyPortWanted() const {
    // Before the bench is made, and after CloseBench, the window's own link answers, if there is
    // one.
    if (Chargers.empty())
        return Communicator && Communicator->PortWanted();
    return std::any_of(Chargers.begin(), Chargers.end(),
                       [](const auto& Charger) { return Charger->Link()->PortWanted(); });
}

// One charger: its port switched as it always was. Several: all open, or all closed as soon as
// one is open, each charger reporting its own outcome.
void TfrmMain::SwitchAllPorts(bool Open) {
    if (Chargers.empty()) {
        // Noted before switching: the switch can raise PortStateChanged, which updates the status,
        // and a failed open is told from a closed port by this note.
        PortAsked(1, Open);
        Communicator->SwitchPort(Open);
        return;
    }
    for (const auto& Charger : Chargers) {
        PortAsked(Charger->Number(), Open);
        // Among several, a link already in the asked state is left alone: opening with charger 1
        // wanted and 2 and 3 not switches just 2 and 3. A single charger is switched regardless.
        if (Charger->Link()->PortWanted() != Open || Chargers.size() == 1)
            Charger->Link()->SwitchPort(Open);
    }
}

void TfrmMain::SwitchCharger(int Number) {
    RunCommand([this, Number] {
        TCharger* Charger = FindCharger(Number);
        // The opposite of what is wanted now, so a click on a link that is waiting to reconnect
        // gives it up. An unknown number leaves Open false and just refreshes the menu.
        const bool Open = Charger && !Charger->Link()->PortWanted();
        if (Charger) {
            PortAsked(Number, Open);
            Charger->Link()->SwitchPort(Open);
        }
        UpdatePortCommand();
        if (Charger && !Open)
            RefreshDisplay(); // its run ended now, not in a second
    });
}

void TfrmMain::UpdateChargerPortItems() {
    // Can be called while the window is still being built, before the menu or the button exists.
    if (!Port1 || !btnOpenClose)
        return;
    // With one charger the Port menu is its Open/Close alone.
    const qsizetype Wanted = Bench() ? qsizetype(Chargers.size()) : 0;
    // Taken off the list before it is deleted, so no dangling pointer stays behind; a deleted
    // QAction leaves its menu by itself.
    while (ChargerPortItems.size() > Wanted)
        delete ChargerPortItems.takeLast();
    if (Wanted > 0 && !N2) {
        N2 = Port1->addSeparator();
        N2->setObjectName("N2");
    } else if (Wanted == 0 && N2) {
        delete N2;
        // The pointer doubles as the sign that the separator is there; left set, the next bench
        // would get none.
        N2 = nullptr;
    }
    while (ChargerPortItems.size() < Wanted) {
        QAction* Item = Port1->addAction(QString());
        Item->setObjectName(QStringLiteral("ChargerPortItem%1").arg(ChargerPortItems.size() + 1));
        // The number is read from the item at the click, not captured: items are reused by
        // position. With chargers 1, 2, 3 and charger 2 removed, the second item is given number 3
        // below and its old connection still serves.
        connect(Item, &QAction::triggered, this,
                [this, Item] { SwitchCharger(Item->data().toInt()); });
        ChargerPortItems.append(Item);
    }
    for (qsizetype i = 0; i < Wanted; ++i) {
        ChargerPortItems[i]->setData(Chargers[size_t(i)]->Number());
        ChargerPortItems[i]->setText(ChargerPortItemText(*Chargers[size_t(i)]));
    }
    // The hint says what a click does, as the caption does.
    const bool All = AnyPortWanted();
    btnOpenClose->setToolTip(Bench() ? (All ? QStringLiteral("Close the port of every charger")
                                            : QStringLiteral("Open the port of every charger"))
                             : All   ? QStringLiteral("Close the serial port")
                                     : QStringLiteral("Open the serial port"));
    if (Bench())
        PortOpenClose1->setText(All ? QStringLiteral("Close All") : QStringLiteral("Open All"));
}

void TfrmMain::ResetBench() {
    // Every curve begins again at once, whenever the link comes to its reset frame.
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        Forms[i]->ClearGraph();
        if (Bench())
            FBenchCurves[i]->Cleared();
    }
    // Together with FFileCurves, cleared in GraphsCleared, this is what lets ShowTimeOfDay return
    // to the live clock.
    FShownFile.clear();
    GraphsCleared();
    if (Chargers.empty()) {
        // Set before the reset is injected, so the restart it brings already finds the request to
        // clear.
        LiveRestarts.ClearAtNextRestart();
        Communicator->InjectReset();
        return;
    }
    for (const auto& Charger : Chargers) {
        Charger->Restarts().ClearAtNextRestart(); // a finished charge kept in view goes too
        Charger->Link()->InjectReset();
    }
}

// Gives the live curves' series to SpreadCurveColors along with the colours set aside for
// chargers: the defaults of every possible number, used or not, and those now chosen. A colour can
// be in the list twice.
void TfrmMain::TellCurvesApart() {
    std::vector<TColor> Reserved;
    for (int Number = 1; Number <= MaxChargers; ++Number)
        Reserved.push_back(TColor(ChargerDefaultColor(Number)));
    for (const auto& Charger : Chargers)
        Reserved.push_back(TColor(Charger->Settings().Color));
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        std::vector<int32_t> Live;
        if (Bench()) {
            // A series number of 0 means the charger has no curve in this graph, and it is left
            // out.
            for (const auto& Charger : Chargers)
                if (const int32_t Series = FBenchCurves[i]->SeriesOf(Charger->Number()))
                    Live.push_back(Series);
        } else {
            Forms[i]->NameLiveCurve();
            if (Forms[i]->LiveSeries != 0)
                Live.push_back(Forms[i]->LiveSeries);
        }
        SpreadCurveColors(*Forms[i]->graph, Live, Reserved);
    }
}

// Starts the link's watch anew, also for a number that an earlier charger had. WasOpen takes the
// present state, or LookAtLinks would take a port that is already open for one that has just
// opened.
void TfrmMain::WatchLink(int Number, TCommunicator& Link) {
    TLinkWatch& Watch = FLinkWatches[Number];
    Watch = TLinkWatch();
    Watch.Rate.Restart(Link.TakeFramesReceived(), Link.ClockMs());
    Watch.WasOpen = Link.IsPortOpen();
}

// Before the bench is made the window's own link stands in as number 1, so the frame counts and
// the status need no case of their own. The pointers are for use at once, not for keeping.
std::vector<std::pair<int, TCommunicator*>> TfrmMain::Links() const {
    std::vector<std::pair<int, TCommunicator*>> All;
    if (Chargers.empty() && Communicator)
        All.emplace_back(1, Communicator.get());
    for (const auto& Charger : Chargers)
        All.emplace_back(Charger->Number(), Charger->Link());
    return All;
}

void TfrmMain::CountFrames() {
    for (const auto& [Number, Link] : Links())
        FLinkWatches[Number].Rate.Add(Link->TakeFramesReceived(), Link->ClockMs());
}

void TfrmMain::PortAsked(int Number, bool Open) {
    FLinkWatches[Number].OpenAsked = Open;
}

// Not a mere query: it also moves each watch on, taking note of ports that have opened since the
// last look.
std::vector<TChargerStatus> TfrmMain::LookAtLinks() {
    std::vector<TChargerStatus> States;
    for (const auto& [Number, Link] : Links()) {
        TLinkWatch& Watch = FLinkWatches[Number];
        const bool Open = Link->IsPortOpen();
        if (Open && !Watch.WasOpen) {
            // Looked at as it opens (PortStateChanged): frames not counted yet came before.
            Link->TakeFramesReceived();
            Watch.Rate.Restart(0, Link->ClockMs());
        }
        // After the comparison above, so that one opening restarts the rate once.
        Watch.WasOpen = Open;
        const TComPort& Port = Link->Port();
        TChargerStatus Status;
        const TCharger* Charger = FindCharger(Number);
        Status.Name = Charger ? Charger->Name() : QStringLiteral("Charger 1");
        Status.Port =
            PortStatusText(Port.Port(), LineSettingsText(Port.LineBaudRate(), Port.DataBits(),
                                                         Port.ParityBits(), Port.StopBits()));
        // The first match wins, so the order is the rule. A closed link that was asked to open is
        // lsReconnecting while it waits, and lsOpenFailed only if it neither waits nor has lost
        // its line; with no open asked it is lsClosed.
        Status.State = Link->Reconnecting() ? lsReconnecting
                       : Link->LineLost()   ? lsLineLost
                       : Open               ? lsOpen
                       : Watch.OpenAsked    ? lsOpenFailed
                                            : lsClosed;
        Status.Since = Link->ReconnectingSince().time();
        Status.SilentMs = Link->SilentForMs();
        Status.Rate = Watch.Rate.Text();
        Status.BytesLost = Link->BytesLost();
        States.push_back(Status);
    }
    return States;
}

void TfrmMain::BenchGraphsReplaced() {
    for (size_t i = 1; i < Chargers.size(); ++i)
        Chargers[i]->Restarts().GraphsReplaced();
    // The curve sets are empty pointers until StartBench has made them.
    for (const auto& Curves : FBenchCurves)
        if (Curves)
            Curves->FileOpened();
}

void TfrmMain::CloseBench() {
    // From the last to the first, since a vector's own clear() promises no order. Charger 1, built
    // on the window's link and log, goes last.
    while (Chargers.size() > 1)
        Chargers.pop_back();
    Chargers.clear();
    FBenchRuns.clear();
}

void TfrmMain::ShowChargerCurves(int Number, bool Shown) {
    TCharger* Charger = FindCharger(Number);
    if (!Charger)
        return;
    // Kept in the charger too, because BenchChanged hands the curves this flag again. Hiding
    // touches the view alone: samples are still taken and logged.
    Charger->Shown = Shown;
    for (const auto& Curves : FBenchCurves)
        Curves->SetShown(Number, Shown);
}

void TfrmMain::AddCharger() {
    // The global function, not this method; it works out the new charger's settings, its number
    // included, from the present list.
    const TChargerSettings Added = ::AddCharger(ChargerSettingsList());
    auto Charger = std::make_unique<TCharger>(Added);
    WireCharger(*Charger);
    WatchLink(Added.Number, *Charger->Link());
    Charger->StartRunLog(
        [this](uint8_t Kind, const QString& Text) { frmMessages->AddMessage(Kind, Text); });
    // Keeps the list in ascending order of number, also when a gap is filled: a new charger 2 goes
    // between 1 and 3. Columns and menu items follow this order.
    const auto At = std::find_if(Chargers.begin(), Chargers.end(),
                                 [&](const auto& Other) { return Other->Number() > Added.Number; });
    Chargers.insert(At, std::move(Charger));
    // After the insertion, as it walks Chargers; this is where the new link and log get their
    // options.
    ApplyBenchOptions();
    BenchChanged();
}

// For the chargers after the first: index 0 is treated as charger 1 throughout, and BenchChanged
// asks for the series of number 1 when a single charger is left.
void TfrmMain::RemoveCharger(int Number) {
    ::RemoveCharger(Number);
    // Its port closes and its run ends; its curves and their entries in the key go.
    Chargers.erase(std::remove_if(Chargers.begin(), Chargers.end(),
                                  [&](const auto& Charger) { return Charger->Number() == Number; }),
                   Chargers.end());
    FBenchRuns.clear(); // its run is no longer being written
    FLinkWatches.erase(Number);
    BenchChanged();
}

void TfrmMain::RenameCharger(int Number, const QString& Name) {
    ::RenameCharger(ChargerSettingsList(), Number, Name);
    TCharger* Charger = FindCharger(Number);
    TChargerSettings Settings = Charger->Settings();
    // The running charger gets the cleaned name, not the text as typed.
    Settings.Name = CleanChargerName(Name);
    Charger->SetSettings(Settings);
    BenchChanged();
}

void TfrmMain::CalibrateCharger(int Number, const TTemperatureCalibration& Calibration) {
    TCharger* Charger = FindCharger(Number);
    if (!Charger)
        return;
    // Stored first: if that throws, the running charger keeps its old calibration and nothing
    // drawn has changed.
    StoreChargerCalibration(Number, Calibration);
    TChargerSettings Settings = Charger->Settings();
    Settings.Calibration = Calibration;
    Charger->SetSettings(Settings);
    BenchChanged(); // the values, the Run page, the Runs window and the temperature graph
}

TChargerList TfrmMain::ChargerSettingsList() const {
    TChargerList List;
    for (const auto& Charger : Chargers)
        List.push_back(Charger->Settings());
    return List;
}

// The chargers share one temperature axis, so a single uncalibrated one keeps the whole graph in
// counts. The check for an empty list is needed because all_of is true of nothing.
bool TfrmMain::BenchInCelsius() const {
    return !Chargers.empty() &&
           std::all_of(Chargers.begin(), Chargers.end(), [](const auto& Charger) {
               return Charger->Settings().Calibration.Calibrated();
           });
}

// Goes by the unit the graph shows now, not by BenchInCelsius: while an opened file's curves hold
// the unit, new points must match it. Null means the counts are drawn as they are.
const TTemperatureCalibration* TfrmMain::LiveCalibration(const TCharger& Charger) const {
    return ShowsCelsius(*TemperatureGraph->graph) ? &Charger.Settings().Calibration : nullptr;
}

void TfrmMain::GraphsCleared() {
    // Cleared first, because ApplyTemperatureUnit keeps the graph's unit for as long as this is
    // set.
    FFileCurves = false;
    ApplyTemperatureUnit();
}

void TfrmMain::ApplyTemperatureUnit() {
    if (!TemperatureGraph || Chargers.empty())
        return;
    TxyGraph& Graph = *TemperatureGraph->graph;
    const bool WasCelsius = ShowsCelsius(Graph);
    // With a file's curves in view the unit stays; otherwise the calibrations decide.
    const bool Celsius = FFileCurves ? WasCelsius : BenchInCelsius();
    std::map<int, TTemperatureCalibration> DrawnWith;
    for (const auto& Charger : Chargers) {
        const TTemperatureCalibration& Now = Charger->Settings().Calibration;
        const auto Before = FTemperaturesDrawnWith.find(Charger->Number());
        // The calibration the points were drawn with, which may no longer be the charger's present
        // one; without a record the two are taken as the same.
        const TTemperatureCalibration& From =
            Before != FTemperaturesDrawnWith.end() ? Before->second : Now;
        const int32_t Number =
            Bench() ? FBenchCurves[2]->SeriesOf(Charger->Number()) : TemperatureGraph->LiveSeries;
        // A null calibration stands for counts on that side. After a recalibration in Celsius both
        // are given, so the points go from the old scale to the new; when the first calibration
        // turns the graph to Celsius, From is null and the points start as counts.
        if (TSeries* Series = Number > 0 ? Graph.FindSeries(Number) : nullptr)
            ConvertTemperatures(*Series, WasCelsius ? &From : nullptr, Celsius ? &Now : nullptr);
        DrawnWith[Charger->Number()] = Now;
    }
    // Replaced only after the loop, since From refers into the old map. Being built anew, it also
    // drops removed chargers.
    FTemperaturesDrawnWith = std::move(DrawnWith);
    SetTemperatureTitle(Graph, Celsius);
}

void TfrmMain::Chargers1Click() {
    if (Chargers.empty())
        return; // the bench is made at the first show
    TfrmChargers Dialog(this);
    Dialog.RunCommand = [this](const std::function<void()>& Command) { RunCommand(Command); };
    // Called whenever the dialog wants its rows, so they are built from the bench as it is then,
    // after an addition or removal too.
    Dialog.Chargers = [this] {
        std::vector<TChargerRow> Rows;
        for (const auto& Charger : Chargers) {
            const TComPort& Port = Charger->Link()->Port();
            Rows.push_back(
                {Charger->Number(), Charger->Name(), Charger->Settings().Color,
                 PortStatusText(Port.Port(), LineSettingsText(Port.LineBaudRate(), Port.DataBits(),
                                                              Port.ParityBits(), Port.StopBits())),
                 Charger->Shown, Charger->Settings().Calibration, LastCounts(*Charger)});
        }
        return Rows;
    };
    Dialog.OnAdd = [this] { AddCharger(); };
    Dialog.OnRemove = [this](int Number) { RemoveCharger(Number); };
    Dialog.OnRename = [this](int Number, const QString& Name) { RenameCharger(Number, Name); };
    Dialog.OnShown = [this](int Number, bool Shown) { ShowChargerCurves(Number, Shown); };
    Dialog.OnCalibrate = [this](int Number, const TTemperatureCalibration& Calibration) {
        CalibrateCharger(Number, Calibration);
    };
    Dialog.OnPortSettings = [this](int Number) {
        if (TCharger* Charger = FindCharger(Number))
            Charger->Link()->ConfigurePort(); // reopened when changed
        ReportRegistryNotice();
        UpdatePortCommand();
        UpdateStatus();
    };
    // The callbacks are all set before the dialog is filled and run.
    Dialog.Refresh();
    RunChargersDialog(Dialog);
}
