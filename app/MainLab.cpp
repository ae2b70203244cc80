// The main window's wiring of the lab: Settings -> Lab..., each display cycle published to the
// lab's broker, each run that ends into the lab's archive, the Runs window's Lab source and
// Window -> Lab. Nothing here waits for the network on the main thread: the publisher and the
// uploader have threads of their own, an archived run is fetched on one, and those let go are
// ended on one.
#include "app/MainForm.h"

#include "app/FileWork.h"
#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "chart/xygraph.h"
#include "labarchive/archivelist.h"
#include "labarchive/runuploader.h"
#include "labmqtt/lablive.h"
#include "link/commun.h"
#include "options/options.h"
#include "platform/registry.h"
#include "runexport/runmeta.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"
#include "runs/runcommands.h"
#include "runsummary/summaryjson.h"
#include "serial/comport.h"
#include "station/chargerbench.h"
#include "ui/GraphForm.h"
#include "ui/LabForm.h"
#include "ui/LabSettingsForm.h"
#include "ui/MsgForm.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// The lab's log levels as the Output log's kinds.
uint8_t LabLogKind(const QString& Level) {
    // The match is exact and case-sensitive, so any other level, an empty one included, is logged
    // as information.
    return Level == QLatin1String("Error")     ? mkError
           : Level == QLatin1String("Warning") ? mkWarning
                                               : mkInfo;
}

// The settings the broker's connection stands on: everything but the archive's.
bool SameBroker(const TLabSettings& A, const TLabSettings& B) {
    // Blanking the archive in copies of both lets the type's own equality judge the rest, so a
    // change of the archive alone leaves the broker's connection standing.
    TLabSettings Left = A, Right = B;
    Left.Database = Right.Database = QString();
    return Left == Right;
}

// Where an archived run's curves come from, for the graphs' pictures.
QString ArchivedSourceText(const TArchivedRun& Run) {
    QString Text = Run.File + QStringLiteral(", ") + Run.Station;
    // A run without a valid start gets its file and station only, not a trailing comma with
    // nothing after it.
    if (Run.Summary.Start.isValid())
        Text +=
            QStringLiteral(", ") + Run.Summary.Start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return Text;
}

// Whether the Lab window was open when the program last ended, under the options key.
const char LabWindowValue[] = "LabWindow";

// Whatever cannot be read counts as closed: a missing key or value, another type, data that does
// not decode, or 0.
bool LabWindowWasOpen() {
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    TRegKey Key;
    TRegValue Value;
    uint32_t Open = 0;
    return Key.OpenRead(Root, SubKey) == 0 && Key.Read(QLatin1String(LabWindowValue), Value) == 0 &&
           Value.Type == RegDword && RegDataDword(Value.Data, Open) && Open != 0;
}

void RememberLabWindow(bool Open) {
    // A value never stored reads as closed, so a user who never opens the Lab window gets no entry
    // written for it.
    if (Open == LabWindowWasOpen())
        return;
    QString SubKey;
    const TRegRoot Root = SplitRegistryPath(QString::fromLatin1(ProgramOptionsKey), SubKey);
    TRegKey Key;
    if (Key.OpenWrite(Root, SubKey) == 0)
        Key.Write(QLatin1String(LabWindowValue), RegDword, RegDwordData(Open ? 1 : 0));
}

} // namespace

// The Settings and Window menus, ProgramOptions1 and the status bar must exist before this runs,
// since it adds to them.
void TfrmMain::BuildLab() {
    Lab1 = new QAction(QString::fromUtf8("Lab\u2026"), this);
    Lab1->setObjectName("Lab1");
    Settings1->insertAction(ProgramOptions1, Lab1);
    connect(Lab1, &QAction::triggered, this, [this] { Lab1Click(); });
    RunLabSettingsDialog = [](TfrmLabSettings& Dialog) {
        return Dialog.exec() == QDialog::Accepted;
    };

    LabWindow1 = new QAction(QStringLiteral("Lab"), this);
    LabWindow1->setObjectName("LabWindow1");
    Window1->addAction(LabWindow1);
    connect(LabWindow1, &QAction::triggered, this, [this] { LabWindow1Click(); });

    lblLab = new QLabel;
    lblLab->setObjectName("lblLab");
    lblLab->setAccessibleName("Lab");
    StatusBar->addPermanentWidget(lblLab);
    lblLab->hide();
}

void TfrmMain::Lab1Click() {
    RunCommand([this] {
        TfrmLabSettings Dialog(LoadLabSettings(), this);
        // The dialog's own file picker goes through the main window's runner, looked up at each
        // call, so a replacement set later is used here too.
        Dialog.RunFileDialog = [this](QFileDialog& File) { return RunFileDialog(File); };
        // A confirmed dialog that still reports a problem is treated like a cancelled one: nothing
        // is stored and the running lab stays as it is.
        if (!RunLabSettingsDialog(Dialog) || !Dialog.Problem().isEmpty())
            return;
        StoreLabSettings(Dialog.Settings());
        // Must follow the storing, because the settings are read back from the store and not
        // passed along.
        ApplyLabSettings();
    });
    // Outside the command, so that damage found in the settings file is told even when the dialog
    // was cancelled or the command failed.
    ReportRegistryNotice();
}

// Compares the stored settings with those last taken up and rebuilds only what differs. Broker and
// archive are judged apart: a new archive address replaces the uploader while the publisher keeps
// its connection.
void TfrmMain::ApplyLabSettings() {
    QStringList Problems;
    const TLabSettings Settings = LoadLabSettings(&Problems);
    // The first call has nothing real to compare with: LabSettings still holds its defaults, which
    // may equal the stored settings. First therefore forces both parts to be set up.
    const bool First = !FLabApplied;
    FLabApplied = true;
    // The publisher keeps a copy of this function beyond this call, so frmMessages is looked up at
    // each message, not once here.
    const auto Log = [this](uint8_t Kind, const QString& Text) {
        if (frmMessages)
            frmMessages->AddMessage(Kind, Text);
    };
    if (First)
        for (const QString& Problem : Problems)
            Log(mkWarning, Problem + '.');
    // From here on LabSettings holds the new values, which the Runs window's wiring and the
    // fetching of runs read; Before serves only the comparisons below.
    const TLabSettings Before = std::exchange(LabSettings, Settings);
    // What is let go may wait for its server a moment: it ends on a thread of its own.
    const auto Retire = [this](auto Owned) {
        // A null pointer starts no thread. Otherwise the thread takes sole ownership and runs the
        // destructor; CloseLab joins it.
        if (Owned)
            FLabRetiring.emplace_back([Gone = std::move(Owned)]() mutable { Gone.reset(); });
    };

    if (First || !SameBroker(Before, Settings)) {
        Retire(std::move(LabLive));
        // With the states forgotten, each charger's Since starts afresh at the next cycle of a new
        // publisher.
        FLabStates.clear();
        FLabSince.clear();
        if (Settings.MqttOn())
            LabLive = std::make_unique<TLabLive>(
                Settings,
                [Log](const QString& Level, const QString& Text) { Log(LabLogKind(Level), Text); });
        lblLab->setVisible(bool(LabLive));
        if (LabLive)
            lblLab->setText(LabLinkText(LabLive->State()));
        // The Lab window listens by the new settings.
        if (!First && frmLab) {
            auto* Sub = qobject_cast<QMdiSubWindow*>(frmLab->parentWidget());
            // Asked before the deletion, so that only a window that was showing is opened again.
            const bool Shown = Sub && Sub->isVisible();
            if (Sub)
                delete Sub; // and the window in it
            else
                delete frmLab.data();
            frmLab = nullptr;
            if (Shown)
                LabWindow1Click();
        }
    }

    const QString Folder = RunLogFolderOf(Options);
    // The uploader is given the station's name when it is made, so a new name needs a new uploader
    // even with the same archive.
    if (First || Before.Database != Settings.Database ||
        Before.StationName() != Settings.StationName()) {
        Retire(std::move(LabUploader));
        // Clearing the folder makes the comparison below hand it to the new uploader although the
        // folder itself has not changed.
        FLabFolder.clear();
        if (Settings.DatabaseOn())
            LabUploader =
                std::make_unique<TRunUploader>(Settings.Database.trimmed(), Settings.StationName());
    }
    // Options can move the run-log folder while the archive stays the same; the existing uploader
    // is then given the new folder. An unchanged folder is not resumed twice.
    if (LabUploader && Folder != FLabFolder) {
        // Runs that waited when the program last ended, and those a crash left unfinished.
        LabUploader->Resume(Folder);
        FLabFolder = Folder;
        // The exchange empties the list, so these files are queued once. While no archive is set
        // they stay listed for the first uploader made.
        for (const QString& File : std::exchange(FLabUnfinished, {}))
            LabUploader->Add(File,
                             RunFileCharger(File, Bench->Loaded() ? Bench->First().Name()
                                                                  : FirstChargerDefaultName),
                             RunFileCalibration(Bench->Settings(), File));
    }
    if (frmRuns)
        frmRuns->SetLabDatabase(Settings.Database.trimmed());
    // The Lab window comes back as it was when the program ended.
    if (First && LabWindowWasOpen())
        LabWindow1Click();
}

// Works on what the bench's last cycle left behind, so it has to run after that cycle and once for
// each, or samples and ended runs would be missed or sent twice.
void TfrmMain::LabCycle() {
    const std::vector<TBench::TChargerCycle>& Cycle = Bench->LastCycle();
    if (LabLive) {
        QStringList Names;
        for (const TBench::TChargerCycle& One : Cycle)
            Names << One.Charger->Name();
        LabLive->SetChargers(Names);
        const std::vector<TChargerStatus> Links = Bench->LookAtLinks();
        // One time for all chargers, so that changes seen in the same cycle carry the same Since.
        const QDateTime Now = QDateTime::currentDateTime();
        // Cycle and Links are matched by position; stopping at the shorter keeps both indexes in
        // range.
        for (std::size_t I = 0; I < Cycle.size() && I < Links.size(); ++I) {
            const TBench::TChargerCycle& One = Cycle[I];
            TCharger& Charger = *One.Charger;
            const TChargerStatus& Link = Links[I];
            TLabChargerState State;
            State.Name = Charger.Name();
            State.State = LabChargerStateName(Link.State == lsOpen, Link.State == lsReconnecting,
                                              Link.State == lsLineLost, Link.SilentMs);
            State.Port = Charger.Link()->Port().Port();
            State.RunFile = One.RunFile.isEmpty() ? QString() : QFileInfo(One.RunFile).fileName();
            // Keyed by number, so renaming a charger does not restart its Since. The first lookup
            // creates an empty entry.
            QString& Last = FLabStates[Charger.Number()];
            QDateTime& Since = FLabSince[Charger.Number()];
            // A state first seen in cycle 1 and unchanged in cycles 2 and 3 keeps the time of
            // cycle 1; a different name in cycle 4 takes that cycle's time. The validity test
            // gives a new charger a time whatever its state.
            if (State.State != Last || !Since.isValid()) {
                Last = State.State;
                Since = Now;
            }
            State.Since = Since;
            for (const TActiveAlarm& A : Charger.Alarms().Active())
                State.Alarms.push_back({A.Rule.Text(), AlarmText(A.Rule, A.Value, A.Outcome),
                                        A.Since, A.Acknowledged, A.Rule.Notice()});
            // Without a run being recorded, the charge is left at its default rather than showing
            // the last run's.
            if (!One.RunFile.isEmpty())
                State.ChargeAh = One.Run.ChargeIn;
            // The cycle's samples go out before the summaries of runs that ended in it. One cycle
            // may hold several ended runs.
            LabLive->PublishCharger(State, One.Samples);
            for (const auto& [File, Run] : One.Ended)
                LabLive->PublishRunEnded(
                    State.Name, SummaryJson(File.isEmpty() ? QString() : QFileInfo(File).fileName(),
                                            1, Run, State.Name, Charger.Settings().Calibration,
                                            File.isEmpty() ? TRunMeta() : RunMetaOf(File)));
        }
        LabLive->Cycle();
        lblLab->setText(LabLinkText(LabLive->State()));
    }
    // Independent of the broker: an archive alone still receives runs. A run without a file is
    // published above but has nothing to upload here.
    if (LabUploader) {
        for (const TBench::TChargerCycle& One : Cycle)
            for (const auto& [File, Run] : One.Ended)
                if (!File.isEmpty())
                    LabUploader->Add(File, One.Charger->Name(),
                                     One.Charger->Settings().Calibration);
        // The uploader's cycle runs even without an Output log; only the showing of its reports
        // depends on one.
        for (const TUploaderReport& Report : LabUploader->Cycle())
            if (frmMessages)
                frmMessages->AddMessage(Report.Error ? mkError : mkInfo, Report.Text);
    }
}

void TfrmMain::CloseLab() {
    // The runs being written end here rather than with the bench, so that they wait in their
    // folders' records and go up at the next start.
    if (LabUploader)
        for (const auto& Charger : Chargers)
            if (TRunLog* Log = Charger->RunLog()) {
                // Read before EndRun, so that it names the run being ended whatever the log
                // reports afterwards. An empty name leaves nothing to queue.
                const QString File = Log->FileName();
                Log->EndRun();
                if (!File.isEmpty())
                    LabUploader->Add(File, Charger->Name(), Charger->Settings().Calibration);
            }
    // Shown or minimized, it opens again at the next start; closed, it does not.
    if (!FirstShow)
        RememberLabWindow(frmLab && MdiArea->subWindowList().contains(frmLab->parentWidget()));
    if (frmLab) {
        auto* Sub = qobject_cast<QMdiSubWindow*>(frmLab->parentWidget());
        if (Sub)
            delete Sub;
        else
            delete frmLab.data();
    }
    LabUploader.reset();
    LabLive.reset(); // tells the broker the station is offline, 2 s at most
    // Destroying a thread that is still joinable ends the program, and a retired publisher's log
    // function refers to this window, so each is waited for here.
    for (std::thread& Retiring : FLabRetiring)
        Retiring.join();
    FLabRetiring.clear();
}

void TfrmMain::LabWindow1Click() {
    // A window closed but not deleted yet (its deletion waits for the event loop) is done with.
    if (frmLab && !MdiArea->subWindowList().contains(frmLab->parentWidget()))
        frmLab = nullptr;
    if (!frmLab) {
        // Reads the stored settings, so new ones must be stored before the window is made.
        frmLab = new TfrmLab(LoadLabSettings());
        frmLab->OnLog = [this](const QString& Level, const QString& Text) {
            if (frmMessages)
                frmMessages->AddMessage(LabLogKind(Level), Text);
        };
        if (!LoadLabSettings().MqttOn())
            frmLab->lblEmpty->setText(QString::fromUtf8(
                "No lab broker is set: choose one in Settings \u2192 Lab\u2026 to see the lab's "
                "stations here."));
        QMdiSubWindow* Sub = MdiArea->addSubWindow(frmLab);
        // Closing deletes the frame and the lab window in it, and the guarded pointer frmLab then
        // becomes null by itself.
        Sub->setAttribute(Qt::WA_DeleteOnClose);
        // At most the size of the frame's area: 800 by 600 gives 800 by 600, while 1600 by 900
        // gives 1000 by 640.
        Sub->resize(std::min(1000, MdiArea->width()), std::min(640, MdiArea->height()));
    }
    auto* Sub = qobject_cast<QMdiSubWindow*>(frmLab->parentWidget());
    // Also brings a minimized window back to its normal size.
    Sub->showNormal();
    MdiArea->setActiveSubWindow(Sub);
}

// frmRuns must exist. It gets the archive as last taken up; ApplyLabSettings passes on later
// changes.
void TfrmMain::WireRunsToLab() {
    frmRuns->OnOpenLab = [this](const TArchivedRun& Run) { OpenLabRun(Run); };
    frmRuns->OnCompareLab = [this](const TArchivedRun& Run, const QString& SeriesName) {
        CompareLabRun(Run, SeriesName);
    };
    frmRuns->SetLabDatabase(LabSettings.Database.trimmed());
}

// The fetching thread fills Charts and Last through references, so the caller must leave both
// alone until this returns. It is joined before any result or error is passed on.
qint64 TfrmMain::FetchLabRun(const TArchivedRun& Run, const char* Doing, TMonitorCharts& Charts,
                             TChargeSample& Last) {
    const QString Database = LabSettings.Database.trimmed();
    if (Database.isEmpty())
        throw std::runtime_error("No lab archive is set");
    // A summary counting 0 samples still gives a total of 1, so the progress never has a total of
    // zero.
    TFileWork Work(this, RefreshTimer,
                   QStringLiteral("%1 %2...").arg(QLatin1String(Doing), Run.File),
                   std::max<qint64>(Run.Summary.Samples, 1));
    std::atomic<qint64> Done{0};
    std::atomic<bool> Stop{false};
    std::exception_ptr Failure;
    qint64 Rows = 0;
    QEventLoop Loop;
    // An exception leaving a thread's function ends the program, so every one is caught and
    // carried over in Failure.
    std::thread Fetch([&] {
        try {
            // This callback runs on the fetching thread and is the only place that looks at Stop,
            // so a cancel takes effect at the next count reported.
            Rows = ReplayArchivedRun(Database, Run.Id, Charts, Last, [&](qint64 N) {
                if (Stop)
                    throw EWorkCancelled();
                Done = N;
            });
        } catch (...) {
            Failure = std::current_exception();
        }
        // Queued, so that a fetch finished before the loop starts is not lost: the quit waits as
        // an event until the loop runs.
        QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer Tick;
    Tick.setInterval(50);
    std::exception_ptr Cancelled;
    // Progress reports a cancel by throwing. Exceptions must not pass through Qt's event loop, so
    // it is kept until the loop has ended.
    connect(&Tick, &QTimer::timeout, &Loop, [&] {
        try {
            Work.Progress(Done);
        } catch (...) {
            Cancelled = std::current_exception();
            Stop = true;
        }
    });
    Tick.start();
    // User input is held back in this loop, so no other command starts from it midway. After a
    // cancel it keeps running until the fetching thread has finished.
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    Tick.stop();
    Fetch.join();
    // Looked at first, because a cancel normally leaves the thread's own EWorkCancelled in Failure
    // as well.
    if (Cancelled)
        std::rethrow_exception(Cancelled);
    if (Failure)
        std::rethrow_exception(Failure);
    return Rows;
}

void TfrmMain::OpenLabRun(const TArchivedRun& Run) {
    // Filled apart from the graphs, so a fetch that fails, is cancelled or finds no samples leaves
    // the curves shown untouched.
    TMonitorCharts Charts;
    TChargeSample Last{};
    if (FetchLabRun(Run, "Opening", Charts, Last) == 0)
        throw std::runtime_error(
            QStringLiteral("The archive holds no samples of %1").arg(Run.File).toStdString());
    // A run of this station's own is in degrees where the live curves are, as its file would be.
    const bool Ours = Run.Station == LabSettings.StationName();
    // Calibrations are looked up by file name, so another station's run gets none, even if a file
    // here has the same name.
    const TTemperatureCalibration Calibration =
        Ours ? RunFileCalibration(Bench->Settings(), Run.File) : TTemperatureCalibration();
    // Both are needed; otherwise the run stays in counts. The conversion comes before the swap,
    // while the curves are still only in Charts.
    if (BenchInCelsius() && Calibration.Calibrated()) {
        if (TSeries* Temperatures = Charts.Temperature.FindSeries(1))
            ConvertTemperatures(*Temperatures, nullptr, &Calibration);
        SetTemperatureTitle(Charts.Temperature, true);
    }
    const TGraphSet Fresh = Charts.Graphs();
    // Both sets are in file order, so one index pairs the same quantity. After the swap Charts
    // holds the old curves, which go when this method returns.
    for (int I = 0; I < 3; ++I) {
        NameOpenedCurves(*Fresh[I], QFileInfo(Run.File).completeBaseName());
        Graphs()[I]->SwapContents(*Fresh[I]);
    }
    for (TfrmGraph* G : {CurrentGraph, VoltageGraph, TemperatureGraph}) {
        G->PointsShown = false;
        G->SetPictureSource(ArchivedSourceText(Run));
    }
    GraphsReplaced();
    TellCurvesApart();
    ShowingFile(Run.File);
    ShowSample(Last);
}

void TfrmMain::CompareLabRun(const TArchivedRun& Run, const QString& SeriesName) {
    TMonitorCharts Charts;
    TChargeSample Last{};
    if (FetchLabRun(Run, "Comparing", Charts, Last) == 0)
        throw std::runtime_error(
            QStringLiteral("The archive holds no samples of %1").arg(Run.File).toStdString());
    // A graph in degrees takes the run in degrees, or not at all: one axis, one unit.
    const bool Celsius = ShowsCelsius(*TemperatureGraph->graph);
    const bool Ours = Run.Station == LabSettings.StationName();
    const TTemperatureCalibration Calibration =
        Ours ? RunFileCalibration(Bench->Settings(), Run.File) : TTemperatureCalibration();
    // Set before appending, since a failure midway may leave some curves in the graphs, and the
    // temperature unit must then stay too.
    FFileCurves = true;
    try {
        // A null calibration adds the temperatures in counts, for a graph in counts. A graph in
        // degrees passes the calibration even when it is not calibrated; the warning below covers
        // that case.
        AppendChartsSeries(Charts, Graphs(), SeriesName, Celsius ? &Calibration : nullptr);
    } catch (...) {
        TellCurvesApart(); // what was added before the failure too
        throw;
    }
    TellCurvesApart();
    if (Celsius && !Calibration.Calibrated())
        frmMessages->AddMessage(mkWarning,
                                QStringLiteral("The temperatures of %1 are not drawn: the graph "
                                               "shows \u00B0C, and the run's charger has no "
                                               "calibration here.")
                                    .arg(Run.File));
    // A graph without a source takes the series name alone; one that has a source gets, for a
    // series B, "compared with B" added.
    for (TfrmGraph* Form : {CurrentGraph, VoltageGraph, TemperatureGraph})
        Form->AddPictureSource(Form->PictureSource().isEmpty()
                                   ? SeriesName
                                   : QStringLiteral("compared with ") + SeriesName);
}
