// The real main window with the simulated charger of chargetool on a pseudo-terminal.
#include "testmainform.h"
#include "testpty.h"
#include "testruns.h"

#include "link/cconsts.h"
#include "platform/instancelock.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"
#include "ui/OptionsForm.h"
#include "ui/RunsForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class EndToEndTest : public MainWindowFixture {
protected:
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(20000);
        }
        MainWindowFixture::TearDown();
    }
    // Starts the simulator and returns the path of its device.
    QString StartSimulator(const QStringList& args) {
        sim.start(CHARGETOOL_PATH, QStringList{"simulate"} + args);
        if (!sim.waitForStarted(20000))
            return {};
        WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; });
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    // Stops the simulator: killed, or asked to stop.
    void StopSimulator(bool kill) {
        kill ? sim.kill() : sim.terminate();
        ASSERT_TRUE(sim.waitForFinished(20000));
    }
    // Waits for N more points in the voltage graph.
    bool MorePoints(std::size_t N) {
        const std::size_t Before = Xs(w->VoltageGraph).size();
        return WaitUntil([&] { return Xs(w->VoltageGraph).size() >= Before + N; });
    }
    // The points of every frame received so far, drawn now.
    std::size_t PointsSoFar() {
        EXPECT_TRUE(WaitUntil([&] { return w->Communicator->Idle(); }));
        w->RefreshDisplay();
        return Xs(w->VoltageGraph).size();
    }
    // The run log's folder of the test.
    QString RunFolder() const { return dir.filePath("runs"); }
    // The window shown, its run log in RunFolder, its port opened on Device.
    void OpenOn(const QString& Device) {
        w->show();
        w->Options.SetValue("RunLogFolder", RunFolder());
        w->ApplyOptions();
        w->Communicator->Port().SetPort(Device);
        w->btnOpenClose->click();
    }
    bool AllGraphsHavePoints() const {
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
            if (Xs(g).empty())
                return false;
        }
        return true;
    }

    QProcess sim;
};

// State and error of the last frame the simulator logged ("<kind> S<hex>P").
bool LastLoggedFrame(const QString& logFile, int& state, int& error) {
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    const QByteArray frame = lines.last().mid(lines.last().indexOf('S') + 1);
    bool ok1 = false, ok2 = false;
    state = frame.mid(0, 2).toInt(&ok1, 16);
    error = frame.mid(2, 2).toInt(&ok2, 16);
    return ok1 && ok2;
}

} // namespace

TEST_F(EndToEndTest, LiveCurvesFromTheSimulatorThenReset) {
    const QString logFile = dir.filePath("frames.log");
    const QString device = StartSimulator({"--rate", "20", "--frames", "60", "--log", logFile});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();

    w->show(); // the refresh timer keeps running: real ticks
    w->Communicator->Port().SetPort(device);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen()) << LogLines().join('\n').toStdString();
    EXPECT_EQ(w->btnOpenClose->text(), "Close");

    EXPECT_TRUE(WaitUntil([&] { return AllGraphsHavePoints(); }));
    ASSERT_TRUE(WaitUntil([&] { return sim.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();

    int state = -1, error = -1;
    ASSERT_TRUE(LastLoggedFrame(logFile, state, error));
    EXPECT_TRUE(WaitUntil([&] {
        return w->frmMessages->ValueText(4) == FormatStateValue(state) &&
               w->frmMessages->ValueText(5) == FormatErrorValue(error);
    })) << state
        << " " << error << " shown " << w->frmMessages->ValueText(4).toStdString();
    for (int row = 0; row < 6; ++row)
        EXPECT_NE(w->frmMessages->ValueText(row), "-") << row;

    w->btnReset->click();
    EXPECT_TRUE(WaitUntil([&] {
        return Xs(w->CurrentGraph).empty() && Xs(w->VoltageGraph).empty() &&
               Xs(w->TemperatureGraph).empty() && w->frmMessages->ValueText(0) == "0:00:00.0";
    }));
    EXPECT_EQ(w->frmMessages->ValueText(4), "Sleep");

    w->btnOpenClose->click();
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.first(), "[Info] Com port was opened well.");
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "[Info] Com port was closed");
    EXPECT_TRUE(lines.last().startsWith("[Info] Run saved: ")) << lines.last().toStdString();
    EXPECT_TRUE(errors.empty());
}

// The simulated charger finishes a charge and goes to sleep: with KeepFinishedCharge on the
// graphs keep the charge; off, the sleep clears them, and so does the next run's first sample
// a kept charge.
TEST_F(EndToEndTest, AChargeThatEndsInSleepStaysInViewOnlyWhenKept) {
    w->show();
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        w->Options.SetValue("KeepFinishedCharge", uint32_t(keep));
        w->ApplyOptions();
        w->frmMessages->ShowValue(vrTemperature, 0); // no frame of this run shown yet
        // The last 22 frames of the charge, 4 of "Charge completed well", 4 of sleep.
        const QString device =
            StartSimulator({"--rate", "50", "--frames", "30", "--cycle-start", "100"});
        ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();
        w->Communicator->Port().SetPort(device);
        w->btnOpenClose->click();
        ASSERT_TRUE(w->Communicator->IsPortOpen());
        ASSERT_TRUE(WaitUntil([&] { return sim.state() == QProcess::NotRunning; }, 60000));
        ASSERT_TRUE(WaitUntil([&] {
            return w->frmMessages->ValueText(vrTemperature).trimmed() == "322"; // the last frame
        })) << w->frmMessages->ValueText(vrTemperature).toStdString();
        w->btnOpenClose->click();
        EXPECT_EQ(w->frmMessages->ValueText(vrState), "Sleep");
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph})
            EXPECT_EQ(Xs(g).size(), keep ? 26u : 0u);
    }
    EXPECT_TRUE(errors.empty());
}

namespace {

const QString OpenedLine = "[Info] Com port was opened well.";
const QString ClosedLine = "[Info] Com port was closed";
const QString LostLine = "[Error] ReadFile function failed (win error code: 5)";
QString WaitingLine(const QString& link) {
    return "[Info] Waiting for " + link + " to come back.";
}

// Frames of charging only, so that nothing restarts the time axis, on a path that stays.
QStringList ChargingOn(const QString& link) {
    return {"--link", link, "--rate", "20", "--cycle-start", "10"};
}

} // namespace

// The simulator killed, then stopped, and each time started again on the same path: the curves
// go on by themselves on the same time axis, each gap told by one error line and a line that
// the port is waited for, and ended by one more "opened well" line, and the run log goes on in the
// same run file.
TEST_F(EndToEndTest, CurvesGoOnAcrossRestartsOfTheSimulator) {
    const QString link = dir.filePath("charger");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    const QString runs = RunFolder();
    OpenOn(link);
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    QStringList want{OpenedLine};
    for (int gap = 1; gap <= 2; ++gap) {
        ASSERT_TRUE(MorePoints(3));
        const std::vector<double> before = Xs(w->VoltageGraph);
        ASSERT_NO_FATAL_FAILURE(StopSimulator(gap == 1));
        want << LostLine << WaitingLine(link);
        ASSERT_TRUE(WaitUntil([&] { return LogLines() == want; }))
            << LogLines().join('\n').toStdString();
        EXPECT_TRUE(w->Communicator->Reconnecting());
        EXPECT_EQ(w->btnOpenClose->text(), "Close");

        ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
        want << OpenedLine;
        ASSERT_TRUE(MorePoints(3));
        const std::vector<double> after = Xs(w->VoltageGraph);
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()))
            << "the curves before the gap changed";
        EXPECT_GT(after.back(), before.back());
        EXPECT_EQ(LogLines(), want);
        EXPECT_EQ(w->btnOpenClose->text(), "Close");
    }
    w->btnOpenClose->click(); // the run ends with it
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.mid(0, lines.size() - 1), want << ClosedLine);
    EXPECT_TRUE(lines.back().startsWith("[Info] Run saved: ")) << lines.back().toStdString();
    EXPECT_TRUE(errors.empty());

    PointsSoFar();
    const QStringList files = QDir(runs).entryList({"run-*.csv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_EQ(w->RunLog->LastFileName(), QDir(runs).filePath(files[0]));
    QFile run(QDir(runs).filePath(files[0]));
    ASSERT_TRUE(run.open(QIODevice::ReadOnly));
    TSampleCsvReader reader(run);
    TMonitorCharts charts;
    TChargeSample last{};
    charts.Replay(reader, last);
    std::vector<double> logged;
    for (const TPoint& p : charts.Voltage.FindSeries(1)->Points())
        logged.push_back(p.x);
    EXPECT_EQ(logged, Xs(w->VoltageGraph));
}

TEST_F(EndToEndTest, OpenBeforeTheSimulatorExistsConnectsWhenItAppears) {
    const QString link = dir.filePath("charger");
    w->show();
    w->Communicator->Port().SetPort(link);
    w->btnOpenClose->click();
    const QStringList missing{"[Error] Unable to open com port (win error code: 2)",
                              WaitingLine(link)};
    EXPECT_EQ(LogLines(), missing);
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return AllGraphsHavePoints(); }));
    EXPECT_EQ(LogLines(), missing + QStringList{OpenedLine});
}

// Close while the port is being reopened: the simulator that comes back is left alone.
TEST_F(EndToEndTest, CloseWhileReconnectingStopsIt) {
    const QString link = dir.filePath("charger");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    w->show();
    w->Communicator->Port().SetPort(link);
    w->btnOpenClose->click();
    ASSERT_TRUE(MorePoints(1));
    ASSERT_NO_FATAL_FAILURE(StopSimulator(true));
    ASSERT_TRUE(WaitUntil([&] { return w->Communicator->Reconnecting(); }));
    w->btnOpenClose->click();
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    const std::size_t points = PointsSoFar();
    RunEvents(2 * ReconnectIntervalMs); // more than two attempts' time, for any late attempt
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    EXPECT_EQ(Xs(w->VoltageGraph).size(), points);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.mid(0, 4), QStringList({OpenedLine, LostLine, WaitingLine(link), ClosedLine}));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[4].startsWith("[Info] Run saved: ")); // its run ended with the Close
}

// With Reconnect off in Program Options, as before: the lost line is told once and stays lost until
// Close and Open, also when the simulator is back.
TEST_F(EndToEndTest, WithoutReconnectingALostLineWaitsForCloseAndOpen) {
    const QString link = dir.filePath("charger");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    w->show();
    w->RunOptionsDialog = [](TfrmOptions& Dialog) { // Program Options: Reconnect off, OK
        qobject_cast<QCheckBox*>(Dialog.Control("Reconnect"))->setChecked(false);
        return true;
    };
    w->ProgramOptions1->trigger();
    ASSERT_FALSE(w->Communicator->Reconnect());
    w->Communicator->Port().SetPort(link);
    w->btnOpenClose->click();
    ASSERT_TRUE(MorePoints(1));
    ASSERT_NO_FATAL_FAILURE(StopSimulator(true));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    const std::size_t points = PointsSoFar();
    RunEvents(2 * ReconnectIntervalMs);
    EXPECT_EQ(Xs(w->VoltageGraph).size(), points);
    EXPECT_EQ(LogLines(), QStringList({OpenedLine, LostLine}));
    EXPECT_EQ(w->btnOpenClose->text(), "Close");

    w->btnOpenClose->click();
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    w->btnOpenClose->click();
    EXPECT_TRUE(MorePoints(3));
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 3), QStringList({OpenedLine, LostLine, ClosedLine}));
    EXPECT_TRUE(lines[3].startsWith("[Info] Run saved: ")); // the Close ended the run
    EXPECT_EQ(lines[4], OpenedLine);
}

namespace {

QByteArray Contents(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray RunTool(const QStringList& args) {
    QProcess tool;
    tool.start(CHARGETOOL_PATH, args);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return "(failed) " + tool.readAllStandardError();
    return tool.readAllStandardOutput();
}

} // namespace

// A live run from the simulator comes back from its run file through chargetool import, Open
// Run Log and Export exactly as the monitor showed and saved it.
TEST_F(EndToEndTest, ARunComesBackFromItsRunFilePointForPoint) {
    const QString device = StartSimulator({"--rate", "50", "--frames", "150"});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();
    const QString runs = RunFolder();
    OpenOn(device);
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    ASSERT_TRUE(WaitUntil([&] { return sim.state() == QProcess::NotRunning; }, 60000));
    w->btnOpenClose->click();
    w->RefreshTimer->stop();
    w->RefreshDisplay();
    ASSERT_TRUE(AllGraphsHavePoints());

    const QString run = w->RunLog->LastFileName(); // the second charge, ended by the Close
    ASSERT_FALSE(run.isEmpty());
    EXPECT_TRUE(w->RunLog->FileName().isEmpty());
    const QString saved = dir.filePath("live.dat");
    SaveGraphs(saved, {w->CurrentGraph->graph, w->VoltageGraph->graph, w->TemperatureGraph->graph});
    const QString imported = dir.filePath("imported.dat");
    EXPECT_EQ(RunTool({"import", run, imported}), "");
    EXPECT_EQ(Contents(imported), Contents(saved));

    dialogAnswer = dir.filePath("exported.csv");
    w->ExportGraphData1->trigger();
    EXPECT_EQ(Contents(dir.filePath("exported.csv")), RunTool({"export", saved}));

    dialogAnswer = run;
    w->OpenRunLog1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    // The same graphs, but for the run's curve named after its file in the key.
    TMonitorCharts live;
    LoadGraphs(saved, live.Graphs());
    const TGraphSet reopened = {w->CurrentGraph->graph, w->VoltageGraph->graph,
                                w->TemperatureGraph->graph};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SnapshotApartFromKey(*reopened[i]), SnapshotApartFromKey(*live.Graphs()[i]));
        EXPECT_EQ(reopened[i]->SeriesAt(0).SeriesName(), QFileInfo(run).completeBaseName());
    }
}

// A monitor killed in the middle of a run leaves every sample it showed in its run file, and the
// next start names the file.
TEST_F(EndToEndTest, AKilledMonitorLeavesItsRunAndTheNextStartNamesIt) {
    const QString device = StartSimulator({"--rate", "50"});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();
    const QString runs = dir.filePath("runs");
    QProcess monitor;
    monitor.start(RUNLOG_CHILD_PATH, {device, runs});
    ASSERT_TRUE(monitor.waitForStarted(20000));
    QByteArray out;
    const auto shown = [&] {
        out += monitor.readAllStandardOutput();
        return out.count('\n') >= 20 && !out.split('\n').at(out.count('\n') - 1).startsWith("0 ");
    };
    ASSERT_TRUE(WaitUntil(shown, 60000)) << out.toStdString();
    ::kill(pid_t(monitor.processId()), SIGKILL);
    ASSERT_TRUE(monitor.waitForFinished(20000));
    out += monitor.readAllStandardOutput();
    // The last cycle the monitor reported in full: its point count and last time.
    const QList<QByteArray> lines = out.split('\n');
    const QList<QByteArray> last = lines.at(lines.size() - 2).split(' ');
    const int count = last.at(0).toInt();
    const double lastTime = last.at(1).toDouble();
    ASSERT_GT(count, 0);

    // The run file that holds the curve shown, up to the last reported cycle at least.
    QString run;
    for (const QString& name : QDir(runs).entryList({"run-*.csv"}, QDir::Files)) {
        QFile f(QDir(runs).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TSampleCsvReader reader(f);
        TMonitorCharts charts;
        TChargeSample lastRow{};
        charts.Replay(reader, lastRow);
        const TSeries* voltage = charts.Voltage.FindSeries(1);
        if (voltage && voltage->PointCount() >= count && voltage->Point(count - 1).x == lastTime)
            run = f.fileName();
    }
    ASSERT_FALSE(run.isEmpty()) << count << " points up to " << lastTime;

    w.reset();
    TProgramOptions options;
    options.SetValue("RunLogFolder", runs);
    options.Store();
    w = std::make_unique<TfrmMain>();
    w->show();
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("[Info] An unfinished run was found: %1. The Runs window shows it.")
            .arg(run)))
        << LogLines().join('\n').toStdString();
    // The Runs window is open on it, the run selected once the listing holds it.
    ASSERT_NE(w->frmRuns, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return w->frmRuns->SelectedFiles() == QStringList{QFileInfo(run).fileName()} ||
               w->frmRuns->SelectedFiles() == QStringList{run};
    })) << w->frmRuns->SelectedFiles().join(',').toStdString();
}

// The monitor of app_monitor_child, its port the line and its run log folder Runs as it finds them
// in the settings; the fixture's window is gone, so that the monitor holds the instance lock.
class MonitorChild {
public:
    MonitorChild(const QString& runs, const QStringList& args) : runs(runs) {
        if (line.Name.isEmpty())
            return;
        TComPort port; // the port the program opens, as its setup dialog stores it
        port.SetPort(line.Name);
        port.StorePortSettings(PortSettingsKey);
        TProgramOptions options;
        options.SetValue("RunLogFolder", runs);
        options.Store();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CHARGE_MONITOR_REGISTRY", RegistryFile());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(MONITOR_CHILD_PATH, args);
    }
    // Its port open: the line is raw.
    bool PortOpen() {
        return process.waitForStarted(20000) &&
               WaitUntil([&] { return !(line.Attr().c_lflag & ICANON); }, 60000);
    }
    QString RunFile() const {
        const QStringList names = QDir(runs).entryList({"run-*.csv"}, QDir::Files);
        return names.isEmpty() ? QString() : QDir(runs).filePath(names[0]);
    }
    // The next frame, its temperature the count of frames sent.
    void Send() {
        char frame[24];
        std::snprintf(frame, sizeof frame, "S060004000064%04XP", unsigned(++tag));
        line.Write(frame);
    }
    // Frames until the run file shows up (the first ones may be cleared away as the port opens).
    bool SendUntilRunFile() {
        return WaitUntil(
                   [&] {
                       Send();
                       QThread::msleep(20);
                       return !RunFile().isEmpty() || process.state() == QProcess::NotRunning;
                   },
                   60000) &&
               !RunFile().isEmpty();
    }
    // The temperatures of the run file's rows: the tags of their frames.
    std::vector<int> Tags() const {
        std::vector<int> t;
        QFile f(RunFile());
        if (f.open(QIODevice::ReadOnly)) {
            TSampleCsvReader reader(f);
            TChargeSample s{};
            while (reader.Next(s))
                t.push_back(int(s.Temperature));
        }
        return t;
    }
    // Until the line of stdout Text has come.
    bool Says(const QByteArray& text) {
        return WaitUntil(
                   [&] {
                       out += process.readAllStandardOutput();
                       return out.split('\n').contains(text) ||
                              process.state() == QProcess::NotRunning;
                   },
                   60000) &&
               out.split('\n').contains(text);
    }
    // Asked to end by Signal: ends by itself with status 0.
    void AskToEnd(int sig, bool thenGo = false) {
        ::kill(pid_t(process.processId()), sig);
        if (thenGo)
            process.write("\n");
        ASSERT_TRUE(process.waitForFinished(60000)) << "still running after the signal";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    TPseudoTerminal line;
    QString runs;
    QProcess process;
    QByteArray out;
    int tag = 0;
};

// The program asked to end by the system (kill, Ctrl+C in its terminal, logout) in the middle of a
// run ends as closing its window does: the run file is whole and finished, so the next start
// names no unfinished run.
TEST_F(EndToEndTest, AMonitorAskedToEndFinishesItsRun) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        w.reset();
        MonitorChild monitor(dir.filePath(QString("runs-%1").arg(sig)), {});
        ASSERT_FALSE(monitor.line.Name.isEmpty());
        ASSERT_TRUE(monitor.PortOpen()) << monitor.process.readAllStandardError().toStdString();
        ASSERT_TRUE(monitor.SendUntilRunFile())
            << monitor.process.readAllStandardError().toStdString();
        // 20 more.
        const int last = monitor.tag + 20;
        while (monitor.tag < last)
            monitor.Send();
        ASSERT_TRUE(WaitUntil(
            [&] { return !monitor.Tags().empty() && monitor.Tags().back() == last; }, 60000));
        EXPECT_TRUE(QFile::exists(monitor.RunFile() + ".lock"));

        ASSERT_NO_FATAL_FAILURE(monitor.AskToEnd(sig));

        // Whole rows, the last one shown among them, in order; nothing marks it unfinished.
        const std::vector<int> kept = monitor.Tags();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), last);
        for (std::size_t i = 1; i < kept.size(); ++i)
            EXPECT_EQ(kept[i], kept[i - 1] + 1) << "row " << i;
        EXPECT_TRUE(ReadFile(monitor.RunFile()).endsWith('\n'));
        EXPECT_EQ(QDir(monitor.runs).entryList(QDir::Files),
                  QStringList(QFileInfo(monitor.RunFile()).fileName()));

        w = std::make_unique<TfrmMain>(); // the next start
        w->show();
        EXPECT_TRUE(LogLines().filter("unfinished").isEmpty())
            << LogLines().join('\n').toStdString();
    }
}

// Asked to end while a loop of its own runs, a progress dialog or an error box, in the main loop
// (a file opened as Open Run Log does) or before it (`charge-monitor FILE`), the program ends all
// the same: the open is cancelled, the run file whole, the locks removed, the exit status 0.
TEST_F(EndToEndTest, AMonitorAskedToEndInADialogEnds) {
    // A run of many steps, so that its open goes on after the dialog shows; a file of no run.
    const QString big = dir.filePath("big.csv");
    QByteArray rows = "time_s,voltage_V,current_A,temperature,state,error\n";
    for (int i = 1; i <= 200000; ++i)
        rows += QByteArray::number(i) + ",12,1,300,6,0\n";
    ASSERT_TRUE(WriteFile(big, rows));
    const QString none = dir.filePath("none.csv");
    ASSERT_TRUE(WriteFile(none, "time_s,voltage_V,current_A,temperature,state,error\n"));
    struct Case {
        const char* name;
        bool atStart; // given on the command line, or opened from the main loop
        QString file;
        QByteArray shown;
        int sig;
    };
    const Case cases[] = {
        {"progress dialog in the main loop", false, big, "shown QProgressDialog", SIGTERM},
        {"error box in the main loop", false, none, "shown QMessageBox", SIGINT},
        {"progress dialog before the main loop", true, big, "shown QProgressDialog", SIGHUP},
        {"error box before the main loop", true, none, "shown QMessageBox", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        MonitorChild monitor(dir.filePath(QString("runs-%1").arg(&c - cases)),
                             c.atStart ? QStringList{c.file} : QStringList{});
        ASSERT_FALSE(monitor.line.Name.isEmpty());
        ASSERT_TRUE(monitor.PortOpen()) << monitor.process.readAllStandardError().toStdString();
        if (!c.atStart) {
            ASSERT_TRUE(monitor.SendUntilRunFile());
            monitor.process.write("open " + QFile::encodeName(c.file) + "\n");
        }
        ASSERT_TRUE(monitor.Says(c.shown)) << monitor.process.readAllStandardError().toStdString();
        const bool progress = c.shown.endsWith("QProgressDialog");
        if (!progress) { // an error box: the port is read and the run recorded behind it
            ASSERT_TRUE(monitor.SendUntilRunFile());
        }
        ASSERT_NO_FATAL_FAILURE(monitor.AskToEnd(c.sig, progress));

        // The open stopped where it was: the graphs never took the run's points.
        monitor.out += monitor.process.readAllStandardOutput();
        QByteArrayList opened;
        for (const QByteArray& said : monitor.out.split('\n')) {
            if (said.startsWith("opened "))
                opened << said;
        }
        ASSERT_EQ(opened.size(), 1) << monitor.out.constData();
        EXPECT_LT(opened[0].mid(7).toInt(), 200000) << opened[0].constData();
        EXPECT_FALSE(QFileInfo::exists(InstanceLockFile()));
        EXPECT_TRUE(QDir(monitor.runs)
                        .entryList({"*.lock"}, QDir::Files | QDir::Hidden | QDir::System)
                        .isEmpty());
        if (!monitor.RunFile().isEmpty()) {
            EXPECT_TRUE(ReadFile(monitor.RunFile()).endsWith('\n'));
        }
        w = std::make_unique<TfrmMain>(); // the next start
        w->show();
        EXPECT_TRUE(LogLines().filter("unfinished").isEmpty())
            << LogLines().join('\n').toStdString();
    }
}

// Two whole cycles of the simulated charger: two runs, each from its "Just powered" rows to the
// Sleep rows of its cool-down, each a charge completed well.
TEST_F(EndToEndTest, EachSimulatedCycleIsARunFromJustPoweredToItsSleep) {
    const QString device = StartSimulator({"--rate", "200", "--frames", "264"});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();
    const QString runs = RunFolder();
    OpenOn(device);
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    ASSERT_TRUE(WaitUntil([&] { return sim.state() == QProcess::NotRunning; }, 60000));
    PointsSoFar();
    w->btnOpenClose->click();

    QStringList files = QDir(runs).entryList({"run-*.csv"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<TChargeSample> rows = RunFileRows(QDir(runs).filePath(name));
        ASSERT_EQ(rows.size(), 132u);
        EXPECT_EQ(rows.front().State, 7);
        EXPECT_EQ(rows.front().Time, 0);
        for (std::size_t i = rows.size() - 6; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].State, 8) << i;
        EXPECT_NE(rows[rows.size() - 7].State, 8);
    }
    const QStringList saved = LogLines().filter("Run saved");
    ASSERT_EQ(saved.size(), 2);
    for (const QString& line : saved)
        EXPECT_TRUE(line.endsWith(", Charge completed well).")) << line.toStdString();
}

// Reset in the middle of a charge: the graphs begin again, the run goes on in its file by the
// charge's own clock, and no row of the reset's own is in it.
TEST_F(EndToEndTest, AResetDuringARecordingWritesNothingAndTheRunGoesOn) {
    const QString link = dir.filePath("charger");
    ASSERT_FALSE(StartSimulator(ChargingOn(link)).isEmpty());
    const QString runs = RunFolder();
    OpenOn(link);
    ASSERT_TRUE(MorePoints(10));
    const double before = Xs(w->VoltageGraph).back();
    w->btnReset->click();
    ASSERT_TRUE(MorePoints(10));
    EXPECT_LT(Xs(w->VoltageGraph).front(), before); // the graphs' time axis began again
    w->btnOpenClose->click();
    StopSimulator(false);

    const QStringList files = QDir(runs).entryList({"run-*.csv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const std::vector<TChargeSample> rows = RunFileRows(QDir(runs).filePath(files[0]));
    ASSERT_GE(rows.size(), 20u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].State, 8) << i; // the reset's frame is of the Sleep state
        EXPECT_GT(rows[i].Voltage, 1) << i;
        if (i > 0) {
            EXPECT_GT(rows[i].Time, rows[i - 1].Time) << i;
        }
    }
    // The graphs begin again at the reset: the rows go on past where the curve now starts.
    EXPECT_GT(rows.back().Time, Xs(w->VoltageGraph).back());
}

// The port closed in the middle of a charge and opened again seconds later: the run from then on
// says where it joined the charge, and counts its charge from there.
TEST_F(EndToEndTest, AChargeJoinedUnderWaySaysWhereItWasJoined) {
    const QString link = dir.filePath("charger");
    ASSERT_FALSE(StartSimulator({"--link", link, "--rate", "20"}).isEmpty());
    const QString runs = RunFolder();
    OpenOn(link);
    // Three seconds of the charge, by its clock from its "Just powered".
    ASSERT_TRUE(WaitUntil([&] { return w->RunLog->Summary().Duration > 3; }, 60000));
    w->btnOpenClose->click();
    ASSERT_TRUE(w->RunLog->FileName().isEmpty());
    EXPECT_FALSE(w->RunLog->Summary().Joined);
    const QString first = w->RunLog->LastFileName();
    w->btnOpenClose->click();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !w->RunLog->FileName().isEmpty() && w->RunLog->FileName() != first &&
                   w->RunLog->Summary().Samples >= 3;
        },
        60000));
    const TRunSummary joined = w->RunLog->Summary();
    EXPECT_TRUE(joined.Joined);
    EXPECT_GT(joined.FirstTime, 3);
    QString shown;
    for (const auto& row : w->frmMessages->RunRows()) {
        if (row.first == "Duration, h:mm:ss")
            shown = row.second;
    }
    EXPECT_TRUE(shown.contains(" (joined at 0:00:0")) << shown.toStdString();
    EXPECT_EQ(QDir(runs).entryList({"run-*.csv"}, QDir::Files).size(), 2);
}
