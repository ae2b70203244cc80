// The main window's wiring of the bench: each charger's curves, value column, Run page column
// and Port menu item, and the Chargers dialog's commands.
#include "app/MainForm.h"

#include "chargers/benchcurves.h"
#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "link/commun.h"
#include "runlog/runlog.h"
#include "serial/comport.h"
#include "serial/portlist.h"
#include "station/benchglance.h"
#include "station/chargerbench.h"
#include "station/statustext.h"
#include "ui/AlarmsForm.h"
#include "ui/BenchForm.h"
#include "ui/ChargersForm.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"
#include "ui/RunsForm.h"
#include "ui/comsetup.h"

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The Port menu item of a charger names it and the command a click gives.
QString ChargerPortItemText(const TCharger& Charger) {
    // The word follows whether the port is wanted, not whether it is open. Both texts go in with
    // one arg call, so that a "%2" within a charger's name is not replaced.
    return QStringLiteral("%1: %2").arg(Charger.Name(), Charger.Link()->PortWanted()
                                                            ? QStringLiteral("Close")
                                                            : QStringLiteral("Open"));
}

// The temperature of a charger's last sample, for the calibration dialog's preview; -1 before
// the first.
int LastCounts(const TCharger& Charger) {
    // A reading that is not finite also gives -1, and is tested before the cast, which is
    // undefined for it. The clamp keeps real readings apart from -1: -3 gives 0, 341.7 gives 341
    // and 70000 gives 65535.
    const double Counts = Charger.LastSample.Temperature;
    return Charger.HasSample && std::isfinite(Counts) ? int(std::clamp(Counts, 0.0, 65535.0)) : -1;
}

// Column is the charger's place in the list, from 0, not its number.
void ShowSampleIn(TfrmMessages& Messages, const TChargeSample& S, int Column) {
    for (TValueRow Row : {vrTime, vrError, vrState, vrVoltage, vrTemperature, vrCurrent})
        Messages.ShowValue(Row, SampleValue(S, Row), Column);
}

} // namespace

void TfrmMain::BuildBenchWindowMenu() {
    Bench1 = new QAction(QStringLiteral("Bench"), this);
    Bench1->setObjectName("Bench1");
    Bench1->setShortcut(QKeySequence("Ctrl+B"));
    Window1->addSeparator();
    Window1->addAction(Bench1);
    connect(Bench1, &QAction::triggered, this, [this] { Bench1Click(); });
}

// Makes the window when there is none, and in either case brings it to the front.
void TfrmMain::Bench1Click() {
    // A window closed but not deleted yet (its deletion waits for the event loop) is done with.
    if (frmBench && !MdiArea->subWindowList().contains(frmBench->parentWidget()))
        frmBench = nullptr;
    if (!frmBench) {
        frmBench = new TfrmBench;
        frmBench->OnShowCurves = [this](int Number) { BringCurvesForward(Number); };
        QMdiSubWindow* Sub = MdiArea->addSubWindow(frmBench);
        Sub->setAttribute(Qt::WA_DeleteOnClose);
        Sub->resize(std::min(1600, MdiArea->width()), std::min(700, MdiArea->height()));
        // Filled at once, so that a new window does not stay empty until the next call of
        // ShowBenchTiles.
        if (Bench->Loaded())
            ShowBenchTiles(Bench->LookAtLinks());
    }
    auto* Sub = qobject_cast<QMdiSubWindow*>(frmBench->parentWidget());
    Sub->showNormal();
    MdiArea->setActiveSubWindow(Sub);
}

// Costs nothing while the Bench window is not there: the glance is made only for an existing form.
void TfrmMain::ShowBenchTiles(const std::vector<TChargerStatus>& States) {
    if (frmBench)
        frmBench->Show(GlanceAt(*Bench, States));
}

// Also switches the charger's curves on if they were hidden. The voltage window is activated last,
// so it ends up in front of the other two.
void TfrmMain::BringCurvesForward(int Number) {
    ShowChargerCurves(Number, true);
    for (TfrmGraph* Form : {CurrentGraph, VoltageGraph, TemperatureGraph})
        if (auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) {
            Sub->showNormal();
            Sub->raise();
        }
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(VoltageGraph->parentWidget()))
        MdiArea->setActiveSubWindow(Sub);
}

// Each insertion lands directly before ProgramOptions1, so of the items added this way the one
// built last stands nearest to it.
void TfrmMain::BuildChargersMenu() {
    Chargers1 = new QAction(QString::fromUtf8("Chargers\u2026"), this);
    Chargers1->setObjectName("Chargers1");
    Settings1->insertAction(ProgramOptions1, Chargers1);
    connect(Chargers1, &QAction::triggered, this, [this] { Chargers1Click(); });
    RunChargersDialog = [](TfrmChargers& Dialog) { Dialog.exec(); };
}

// Sets the order that the rest of the code counts on: FBenchCurves holds voltage at 0, current at
// 1 and temperature at 2, and each local Forms array must match it.
void TfrmMain::StartBench() {
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        FBenchCurves[i] = std::make_unique<TBenchCurves>(*Forms[i]->graph);
        Forms[i]->OnLegendClick = [this, i](int32_t Series) {
            // Number 0 means no charger, as when the bench curves are not in use. A click on a
            // charger's entry toggles its curves in all three graphs, and the result tells whether
            // a charger was found.
            const int Number = FBenchCurves[i]->Active() ? FBenchCurves[i]->ChargerOf(Series) : 0;
            TCharger* Charger = Bench->Find(Number);
            if (Charger)
                ShowChargerCurves(Number, !Charger->Shown);
            return Charger != nullptr;
        };
    }
    // Comes after the loop, because BenchChanged uses all three FBenchCurves without testing them.
    BenchChanged();
}

// Brings the whole window in line with the bench after a charger is added, removed, renamed or
// calibrated. The order matters: the curves are settled before their colors and temperatures are
// worked on, and the columns are made before values are written into them.
void TfrmMain::BenchChanged() {
    if (!Bench->Loaded())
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
        // From one charger to two, the live series is adopted as charger 1's; from two back to
        // one, its series number returns to LiveSeries before the list shrinks. Both count on
        // charger 1 being the one that stays. With one charger and inactive bench curves there is
        // nothing to do.
        if (Chargers.size() > 1) {
            // The first charger's live curve so far goes on as its curve on the bench.
            if (!GraphCurves.Active())
                GraphCurves.Adopt(1, Forms[i]->LiveSeries);
            GraphCurves.SetChargers(Curves);
        } else if (GraphCurves.Active()) {
            // The first charger's curve is the window's live curve again; the others' go.
            Forms[i]->LiveSeries = GraphCurves.SeriesOf(1);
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
        frmRuns->SetChargers(Bench->Settings());
    // Needs the series as settled above, since it looks up each charger's temperature series to
    // convert it.
    ApplyTemperatureUnit();
    // The columns were just set anew, so the last known values are written again instead of
    // waiting for the next sample. A charger without a sample or a run log leaves its column
    // alone.
    for (size_t i = 0; i < Chargers.size(); ++i) {
        const TCharger& Charger = *Chargers[i];
        if (Charger.HasSample)
            ShowSampleIn(*frmMessages, Charger.LastSample, int(i));
        if (Charger.RunLog())
            frmMessages->ShowRun(QDir::toNativeSeparators(Charger.RunLog()->LastFileName()),
                                 Charger.RunLog()->Summary(), int(i));
    }
    // With several chargers each one's rules are set in the Chargers dialog.
    Alarms1->setVisible(!Bench->Several());
    UpdatePortCommand();
    UpdateStatus();
}

// One charger draws on the windows' own live curves, several draw on the bench curves by charger
// number; the plotting itself is shared. A null calibration leaves the temperatures in counts.
void TfrmMain::PlotSample(TCharger& Charger, const TChargeSample& S) {
    const TTemperatureCalibration* Calibration = LiveCalibration(Charger);
    if (!Bench->Several()) {
        TLiveCurve Voltage(*VoltageGraph), Current(*CurrentGraph), Temperatures(*TemperatureGraph);
        TTemperatureChart<TLiveCurve> Temperature(Temperatures, Calibration);
        PlotLiveSample(S, Charger.Restarts(), Voltage, Current, Temperature);
        return;
    }
    // The other chargers' curves stay, and an opened file's with them.
    TChargerChart Voltage(*FBenchCurves[0], Charger.Number()),
        Current(*FBenchCurves[1], Charger.Number()),
        Temperatures(*FBenchCurves[2], Charger.Number());
    TTemperatureChart<TChargerChart> Temperature(Temperatures, Calibration);
    PlotLiveSample(S, Charger.Restarts(), Voltage, Current, Temperature);
}

// Only the newest sample of a cycle is shown, as the earlier ones would be overwritten at once.
// The place in LastCycle is used as the column, so its order must be that of Chargers, by which
// BenchChanged fills the same columns.
void TfrmMain::ShowCycle() {
    const std::vector<TBench::TChargerCycle>& Taken = Bench->LastCycle();
    for (std::size_t i = 0; i < Taken.size(); ++i) {
        const TBench::TChargerCycle& One = Taken[i];
        if (!One.Samples.empty())
            ShowSampleIn(*frmMessages, One.Samples.back(), int(i));
        if (One.Charger->RunLog())
            frmMessages->ShowRun(QDir::toNativeSeparators(One.LastRunFile), One.Run, int(i));
    }
    if (frmRuns)
        frmRuns->ShowLiveRuns(Bench->LiveRuns());
}

// Switch reports through Opened which way the port went. The command's caption is updated in
// either case, the display only when a charger was found and its port was not opened.
void TfrmMain::SwitchCharger(int Number) {
    RunCommand([this, Number] {
        bool Opened = false;
        const bool Found = Bench->Switch(Number, Opened);
        UpdatePortCommand();
        if (Found && !Opened)
            RefreshDisplay(); // its run ended now, not in a second
    });
}

void TfrmMain::SetUpPort(int Number) {
    TCharger* Charger = Bench->Find(Number);
    if (!Charger)
        return;
    // The dialog names the charger, and marks the ports the others use, once there are several.
    SetPortSetupContext({Bench->Several() ? Charger->Name() : QString(),
                         Bench->PortsUsedBesides(Number), QString::fromLatin1(StablePortFolder)});
    // The context has to be set before this call, so that the dialog finds it.
    Charger->Link()->ConfigurePort();
}

// Makes the menu fit the number of chargers, and may be called before the menu and the button
// exist. Items are kept and relabeled, not rebuilt: from three chargers to two, one item goes;
// from two to one, both go and the separator with them.
void TfrmMain::UpdateChargerPortItems() {
    if (!Port1 || !btnOpenClose)
        return;
    // With one charger the Port menu is its Open/Close alone.
    const qsizetype Wanted = Bench->Several() ? qsizetype(Chargers.size()) : 0;
    while (ChargerPortItems.size() > Wanted)
        delete ChargerPortItems.takeLast();
    if (Wanted > 0 && !N2) {
        N2 = Port1->addSeparator();
        N2->setObjectName("N2");
    } else if (Wanted == 0 && N2) {
        delete N2;
        N2 = nullptr;
    }
    while (ChargerPortItems.size() < Wanted) {
        QAction* Item = Port1->addAction(QString());
        Item->setObjectName(QStringLiteral("ChargerPortItem%1").arg(ChargerPortItems.size() + 1));
        // The number is read from the item at the click, not captured, because an item can pass to
        // another charger: when charger 2 of 1, 2, 3 is removed, the second item then holds 3.
        connect(Item, &QAction::triggered, this,
                [this, Item] { SwitchCharger(Item->data().toInt()); });
        ChargerPortItems.append(Item);
    }
    for (qsizetype i = 0; i < Wanted; ++i) {
        ChargerPortItems[i]->setData(Chargers[size_t(i)]->Number());
        ChargerPortItems[i]->setText(ChargerPortItemText(*Chargers[size_t(i)]));
    }
    // The hint says what a click does, as the caption does.
    const bool All = Bench->AnyPortWanted();
    btnOpenClose->setToolTip(Bench->Several()
                                 ? (All ? QStringLiteral("Close the port of every charger")
                                        : QStringLiteral("Open the port of every charger"))
                             : All ? QStringLiteral("Close the serial port")
                                   : QStringLiteral("Open the serial port"));
    // With one charger the caption is not touched here.
    if (Bench->Several())
        PortOpenClose1->setText(All ? QStringLiteral("Close All") : QStringLiteral("Open All"));
}

void TfrmMain::ResetBench() {
    // Every curve begins again at once, whenever the link comes to its reset frame.
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        Forms[i]->ClearGraph();
        // The bench curves keep series numbers of their own, so they are told that the graph under
        // them was emptied.
        if (Bench->Several())
            FBenchCurves[i]->Cleared();
    }
    FShownFile.clear();
    // Goes after the graphs are emptied: no file's curves are left, so the temperature unit may
    // follow the calibrations again.
    GraphsCleared();
    Bench->Reset();
}

// Gathers what SpreadCurveColors needs for each graph: the live series and the reserved colors.
// Reserved are the default colors of every number up to MaxChargers, in use or not, and the colors
// the chargers have now, so a charger added later finds its default already reserved.
void TfrmMain::TellCurvesApart() {
    std::vector<TColor> Reserved;
    for (int Number = 1; Number <= MaxChargers; ++Number)
        Reserved.push_back(TColor(ChargerDefaultColor(Number)));
    for (const auto& Charger : Chargers)
        Reserved.push_back(TColor(Charger->Settings().Color));
    TfrmGraph* const Forms[3] = {VoltageGraph, CurrentGraph, TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        std::vector<int32_t> Live;
        // Series number 0 means that there is no curve yet, and is left out in both cases.
        if (Bench->Several()) {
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

// The flag is kept in the charger as well as in the curves, because BenchChanged hands it to
// SetChargers each time; set in the curves alone, it would be overwritten by the next change of
// the bench.
void TfrmMain::ShowChargerCurves(int Number, bool Shown) {
    TCharger* Charger = Bench->Find(Number);
    if (!Charger)
        return;
    Charger->Shown = Shown;
    for (const auto& Curves : FBenchCurves)
        Curves->SetShown(Number, Shown);
}

// The bench is changed first, since BenchChanged reads everything from it. Removing, renaming and
// calibrating keep the same order.
void TfrmMain::AddCharger() {
    Bench->Add();
    BenchChanged();
}

void TfrmMain::RemoveCharger(int Number) {
    Bench->Remove(Number); // its port closes and its run ends; its curves and key entries go
    BenchChanged();
}

void TfrmMain::RenameCharger(int Number, const QString& Name) {
    Bench->Rename(Number, Name);
    BenchChanged();
}

void TfrmMain::CalibrateCharger(int Number, const TTemperatureCalibration& Calibration) {
    Bench->Calibrate(Number, Calibration);
    BenchChanged(); // the values, the Run page, the Runs window and the temperature graph
}

// All curves share one temperature axis, so a single charger without a calibration keeps it in
// counts. Loaded() is asked first because all_of is true for an empty list.
bool TfrmMain::BenchInCelsius() const {
    return Bench->Loaded() &&
           std::all_of(Chargers.begin(), Chargers.end(), [](const auto& Charger) {
               return Charger->Settings().Calibration.Calibrated();
           });
}

// Asks the graph what it shows now, not what the calibrations would allow, so that new points
// match those already drawn. The pointer leads into the charger's settings and must not outlive
// them.
const TTemperatureCalibration* TfrmMain::LiveCalibration(const TCharger& Charger) const {
    return ShowsCelsius(*TemperatureGraph->graph) ? &Charger.Settings().Calibration : nullptr;
}

// The flag must be cleared first, because ApplyTemperatureUnit keeps the unit as it is while the
// flag is set.
void TfrmMain::GraphsCleared() {
    FFileCurves = false;
    ApplyTemperatureUnit();
}

// Converts the temperatures already drawn when the unit or a calibration changes.
// FTemperaturesDrawnWith remembers, by charger number, the calibration of the last pass, as the
// old one is no longer in the settings.
void TfrmMain::ApplyTemperatureUnit() {
    if (!TemperatureGraph || !Bench->Loaded())
        return;
    TxyGraph& Graph = *TemperatureGraph->graph;
    const bool WasCelsius = ShowsCelsius(Graph);
    // Only the chargers' own series are converted below, so while a file's curves share the graph
    // its unit stays.
    const bool Celsius = FFileCurves ? WasCelsius : BenchInCelsius();
    std::map<int, TTemperatureCalibration> DrawnWith;
    for (const auto& Charger : Chargers) {
        const TTemperatureCalibration& Now = Charger->Settings().Calibration;
        // A charger not met before has no earlier calibration, and its present one stands in.
        const auto Before = FTemperaturesDrawnWith.find(Charger->Number());
        const TTemperatureCalibration& From =
            Before != FTemperaturesDrawnWith.end() ? Before->second : Now;
        const int32_t Number = Bench->Several() ? FBenchCurves[2]->SeriesOf(Charger->Number())
                                                : TemperatureGraph->LiveSeries;
        // A null calibration stands for counts. From counts to Celsius the call gets null and Now;
        // after a recalibration in Celsius it gets the old and the new one, so the points are
        // converted with the calibration they were drawn with. A charger without a series is
        // skipped.
        if (TSeries* Series = Number > 0 ? Graph.FindSeries(Number) : nullptr)
            ConvertTemperatures(*Series, WasCelsius ? &From : nullptr, Celsius ? &Now : nullptr);
        DrawnWith[Charger->Number()] = Now;
    }
    // Replaced only after the loop, since From can refer into the old map. The new map holds just
    // the present chargers, so a removed one leaves nothing behind for a later charger with its
    // number.
    FTemperaturesDrawnWith = std::move(DrawnWith);
    SetTemperatureTitle(Graph, Celsius);
}

// The dialog changes nothing by itself here: each of its commands comes back to this window
// through a callback, so the curves, columns and menus are updated as for any other change.
void TfrmMain::Chargers1Click() {
    if (!Bench->Loaded())
        return; // the bench is made at the first show
    TfrmChargers Dialog(this);
    Dialog.RunCommand = [this](const std::function<void()>& Command) { RunCommand(Command); };
    // The rows are built from the chargers at each call, so that after a command the dialog can
    // get the new state.
    Dialog.Chargers = [this] {
        std::vector<TChargerRow> Rows;
        for (const auto& Charger : Chargers) {
            const TComPort& Port = Charger->Link()->Port();
            Rows.push_back(
                {Charger->Number(), Charger->Name(), Charger->Settings().Color,
                 PortStatusText(Port.Port(), LineSettingsText(Port.LineBaudRate(), Port.DataBits(),
                                                              Port.ParityBits(), Port.StopBits())),
                 Charger->Shown, Charger->Settings().Calibration, LastCounts(*Charger),
                 Charger->Settings().Alarms});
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
    Dialog.OnAlarms = [this](int Number, const QString& Rules) { SetChargerAlarms(Number, Rules); };
    // The same member that Alarms1Click uses, so both ways to the rules run the dialog alike.
    Dialog.RunAlarmsDialog = [this](TfrmAlarms& Alarms) { return RunAlarmsDialog(Alarms); };
    // SetUpPort leaves the caption and the status as they were, so they are updated here.
    Dialog.OnPortSettings = [this](int Number) {
        SetUpPort(Number); // reopened when changed
        ReportRegistryNotice();
        UpdatePortCommand();
        UpdateStatus();
    };
    // Follows the callbacks, because calling one that is still empty would throw.
    Dialog.Refresh();
    RunChargersDialog(Dialog);
}
