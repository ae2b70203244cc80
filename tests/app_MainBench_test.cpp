// A bench of chargers in the real main window: three chargers on simulators and pseudo-terminals,
// each sample in its own series and run file, a restart and an unplugged line that touch one
// charger only, a flood of damaged frames that costs another charger nothing, saved and opened
// graphs with every charger's curves, the Chargers dialog, the Port menu and the legend.
#include "testmainform.h"
#include "testpty.h"
#include "testruns.h"

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "link/cconsts.h"
#include "link/decode.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"
#include "ui/ChargersForm.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class BenchTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Chargers 2 and 3 stored before the program starts, as a user's bench would be.
        AddCharger(LoadChargers());
        AddCharger(LoadChargers());
        Show();
        w->Options.SetValue("RunLogFolder", Folder());
        w->ApplyOptions();
    }
    void TearDown() override {
        for (auto& sim : sims)
            if (sim->state() != QProcess::NotRunning) {
                sim->kill();
                sim->waitForFinished(20000);
            }
        MainWindowFixture::TearDown();
    }

    QString Folder() const { return dir.filePath("runs"); }
    TCharger& Charger(int i) const { return *w->Chargers[size_t(i)]; }
    TCommunicator& Link(int i) const { return *Charger(i).Link(); }
    std::array<TfrmGraph*, 3> Forms() const {
        return {w->VoltageGraph, w->CurrentGraph, w->TemperatureGraph};
    }

    // The live series of a charger in a graph: the last one named after it.
    static TSeries* SeriesOf(TfrmGraph* form, const QString& name) {
        TSeries* found = nullptr;
        for (int i = 0; i < form->graph->NumberOfSeries(); ++i)
            if (form->graph->SeriesAt(i).SeriesName() == name)
                found = &form->graph->SeriesAt(i);
        return found;
    }
    int Points(int i, TfrmGraph* form = nullptr) const {
        const TSeries* s = SeriesOf(form ? form : w->VoltageGraph, Charger(i).Name());
        return s ? s->PointCount() : -1;
    }
    std::vector<double> Ys(int i) const {
        std::vector<double> ys;
        if (const TSeries* s = SeriesOf(w->VoltageGraph, Charger(i).Name()))
            for (const TPoint& p : s->Points())
                ys.push_back(p.y);
        return ys;
    }
    double LastX(int i) const {
        const TSeries* s = SeriesOf(w->VoltageGraph, Charger(i).Name());
        return s && s->PointCount() > 0 ? s->Points().back().x : -1;
    }
    // Display cycles until Cond holds.
    template <typename Condition> bool CyclesUntil(Condition cond, int timeoutMs = 30000) {
        return WaitUntil(
            [&] {
                w->RefreshDisplay();
                return cond();
            },
            timeoutMs);
    }
    // The run files of charger i, by name.
    QStringList RunFilesOf(int i) const {
        const QString tag = i == 0 ? QString() : RunFileTag(Charger(i).Name());
        QStringList files;
        for (const QString& f : QDir(Folder()).entryList({"run-*.csv"}, QDir::Files, QDir::Name))
            if (ParseRunFileName(f).Start.isValid() && ParseRunFileName(f).Charger == tag)
                files << QDir(Folder()).filePath(f);
        return files;
    }
    static std::vector<double> RunFileVoltages(const QString& name) {
        return RunFileColumn(name, &TChargeSample::Voltage);
    }
    // Starts a simulator; returns its device path.
    QString StartSimulator(const QStringList& args) {
        sims.push_back(std::make_unique<QProcess>());
        QProcess& sim = *sims.back();
        sim.start(CHARGETOOL_PATH, QStringList{"simulate"} + args);
        if (!sim.waitForStarted(20000))
            return {};
        WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; });
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    // A frame of state 6 (or the state given) with the voltage counts v.
    static std::string Frame(int v, int state = 6) {
        char text[20];
        std::snprintf(text, sizeof text, "S%02X00%04X%04X%04XP", state, v & 0xFFFF, 100, 300);
        return text;
    }
    bool AllIdle() const {
        for (size_t i = 0; i < w->Chargers.size(); ++i)
            if (!Link(int(i)).Idle())
                return false;
        return true;
    }

    std::vector<std::unique_ptr<QProcess>> sims;
};

// The voltages of the frames a simulator logged, decoded as the link decodes them.
std::vector<double> LoggedVoltages(const QString& logFile) {
    std::vector<double> ys;
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return ys;
    for (const QByteArray& line : f.readAll().trimmed().split('\n')) {
        const QByteArray frame = line.mid(line.indexOf('S') + 1, 16);
        double base = 0;
        ys.push_back(DecodeFrame(frame.toStdString(), base, 1).Voltage);
    }
    return ys;
}

TEST_F(BenchTest, ThreeSimulatorsEachSampleInItsOwnSeriesAndItsOwnRunFile) {
    ASSERT_EQ(w->Chargers.size(), 3u);
    QStringList logs;
    for (int i = 0; i < 3; ++i) {
        logs << dir.filePath(QString("frames%1.log").arg(i));
        // Different points of the charge, so that the chargers' curves differ; no restart.
        const QString device = StartSimulator({"--rate", "50", "--frames", "100", "--cycle-start",
                                               QString::number(2 + 10 * i), "--log", logs.back()});
        ASSERT_FALSE(device.isEmpty());
        Link(i).Port().SetPort(device);
    }
    w->btnOpenClose->click(); // every charger
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Link(i).IsPortOpen()) << i << LogLines().join('\n').toStdString();
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    EXPECT_EQ(w->btnOpenClose->toolTip(), "Close the port of every charger");
    EXPECT_EQ(w->PortOpenClose1->text(), "Close All");
    for (auto& sim : sims) {
        ASSERT_TRUE(WaitUntil([&] { return sim->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(sim->exitCode(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return AllIdle(); }));
    ASSERT_TRUE(CyclesUntil([&] {
        return Points(0) == 100 && Points(1) == 100 && Points(2) == 100;
    })) << Points(0)
        << " " << Points(1) << " " << Points(2);

    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(0), "Variable");
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> sent = LoggedVoltages(logs[i]);
        ASSERT_EQ(sent.size(), 100u);
        EXPECT_EQ(Ys(i), sent) << i;
        for (TfrmGraph* form : Forms()) {
            const TSeries* s = SeriesOf(form, Charger(i).Name());
            ASSERT_TRUE(s);
            EXPECT_EQ(s->PointCount(), 100);
            EXPECT_EQ(uint32_t(s->LineColor()), Charger(i).Settings().Color);
            EXPECT_EQ(s->ShowInLegend(), leNameLine);
        }
        const QStringList files = RunFilesOf(i);
        ASSERT_EQ(files.size(), 1) << i;
        EXPECT_EQ(RunFileVoltages(files[0]), sent) << files[0].toStdString();
        EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(1 + i), Charger(i).Name());
        EXPECT_EQ(w->frmMessages->ValueText(vrVoltage, i),
                  FormatGeneralValue(sent.back(), QLocale().decimalPoint()));
        EXPECT_EQ(w->frmMessages->RunRows(i).at(3), qMakePair(QString("Samples"), QString("100")));
    }
    EXPECT_TRUE(QFileInfo(RunFilesOf(0)[0]).fileName().startsWith("run-2"));
    EXPECT_TRUE(QFileInfo(RunFilesOf(2)[0]).fileName().startsWith("run-Charger 3-"));
    // Charger 1's lines as they always were, the others' named.
    const QStringList lines = LogLines();
    for (const char* line :
         {"[Info] Com port was opened well.", "[Info] Charger 2: Com port was opened well.",
          "[Info] Charger 3: Com port was opened well."})
        EXPECT_TRUE(lines.contains(line)) << line;

    w->btnOpenClose->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Link(i).IsPortOpen());
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    EXPECT_EQ(w->btnOpenClose->toolTip(), "Open the port of every charger");
    EXPECT_EQ(w->PortOpenClose1->text(), "Open All");
    EXPECT_TRUE(errors.empty());
}

TEST_F(BenchTest, ARestartClearsOnlyItsChargersCurvesAndResetClearsThemAll) {
    TPseudoTerminal pty[3];
    for (int i = 0; i < 3; ++i)
        Link(i).Port().SetPort(pty[i].Name);
    w->btnOpenClose->click();
    for (int v = 1; v <= 5; ++v)
        for (int i = 0; i < 3; ++i)
            pty[i].Write(Frame(1000 * (i + 1) + v));
    ASSERT_TRUE(CyclesUntil([&] { return Points(0) == 5 && Points(1) == 5 && Points(2) == 5; }));

    pty[1].Write(Frame(2000, 7) + Frame(2100) + Frame(2101)); // charger 2 powered anew
    pty[0].Write(Frame(1006));
    ASSERT_TRUE(CyclesUntil([&] { return Points(1) == 2 && Points(0) == 6; }))
        << Points(0) << " " << Points(1);
    for (TfrmGraph* form : Forms()) {
        EXPECT_EQ(Points(0, form), 6);
        EXPECT_EQ(Points(1, form), 2);
        EXPECT_EQ(Points(2, form), 5);
    }
    EXPECT_EQ(Ys(1), (std::vector<double>{Ys(1)[0], Ys(1)[1]}));
    EXPECT_EQ(RunFilesOf(1).size(), 2) << "the restart began charger 2's next run";
    EXPECT_EQ(RunFilesOf(0).size(), 1);
    EXPECT_EQ(RunFilesOf(2).size(), 1);

    // Charger 3 is closed: its run ends, and Reset gives it nothing to record.
    w->SwitchCharger(Charger(2).Number());
    ASSERT_FALSE(Link(2).PortWanted());
    const QStringList before = QDir(Folder()).entryList({"run-*.csv"}, QDir::Files, QDir::Name);
    w->btnReset->click();
    for (TfrmGraph* form : Forms())
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(SeriesOf(form, Charger(i).Name())) << "the legend keeps every charger";
            EXPECT_EQ(Points(i, form), 0);
        }
    // The link threads decode the reset frames when they come to them.
    EXPECT_TRUE(CyclesUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (w->frmMessages->ValueText(vrTime, i) != "0:00:00.0")
                return false;
        return true;
    })) << "every charger's time axis restarts";
    // No run file has a row of the reset's, none came or went, and the charges go on in theirs.
    EXPECT_EQ(QDir(Folder()).entryList({"run-*.csv"}, QDir::Files, QDir::Name), before);
    for (const QString& file : before)
        EXPECT_FALSE(ReadFile(QDir(Folder()).filePath(file)).contains(",8,0\n"))
            << file.toStdString();
    EXPECT_TRUE(Charger(2).RunLog()->FileName().isEmpty());
    pty[0].Write(Frame(1007));
    ASSERT_TRUE(CyclesUntil([&] { return Points(0) == 1; }));
    EXPECT_EQ(RunFilesOf(0).size(), 1);
    EXPECT_EQ(RunFileVoltages(RunFilesOf(0)[0]).size(), 7u);
}

TEST_F(BenchTest, AnUnpluggedChargerReconnectsAloneWhileTheOthersCurvesGoOn) {
    QStringList links;
    for (int i = 0; i < 3; ++i) {
        links << dir.filePath(QString("charger%1").arg(i + 1));
        ASSERT_FALSE(
            StartSimulator({"--link", links[i], "--rate", "10", "--cycle-start", "2"}).isEmpty());
        Link(i).Port().SetPort(links[i]);
    }
    w->btnOpenClose->click();
    ASSERT_TRUE(CyclesUntil([&] { return Points(0) > 1 && Points(1) > 1 && Points(2) > 1; }));

    sims[1]->kill();
    ASSERT_TRUE(sims[1]->waitForFinished(20000));
    const QString waiting = "[Info] Charger 2: Waiting for " + links[1] + " to come back.";
    ASSERT_TRUE(WaitUntil([&] { return LogLines().contains(waiting); }))
        << LogLines().join('\n').toStdString();
    EXPECT_TRUE(
        LogLines().contains("[Error] Charger 2: ReadFile function failed (win error code: 5)"));
    EXPECT_TRUE(Link(1).Reconnecting());
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    const QString dot = QString::fromUtf8(" \u00B7 ");
    const QStringList details = w->lblLink->toolTip().split('\n');
    ASSERT_EQ(details.size(), 3) << w->lblLink->toolTip().toStdString();
    EXPECT_TRUE(details[0].startsWith("Charger 1: " + links[0] + dot) &&
                details[0].contains(dot + "Open" + dot))
        << details[0].toStdString();
    EXPECT_TRUE(details[1].contains(dot + "Reconnecting since ")) << details[1].toStdString();
    EXPECT_TRUE(w->lblLink->text().contains("Charger 2: Reconnecting since"))
        << w->lblLink->text().toStdString();
    // The others go on meanwhile: new points on their curves, none on charger 2's.
    for (int round = 0; round < 2; ++round) {
        const double first = LastX(0), third = LastX(2);
        ASSERT_TRUE(CyclesUntil([&] { return LastX(0) != first && LastX(2) != third; }));
    }
    EXPECT_TRUE(Link(1).Reconnecting());
    EXPECT_TRUE(Link(0).IsPortOpen() && !Link(0).Reconnecting());
    EXPECT_TRUE(Link(2).IsPortOpen() && !Link(2).Reconnecting());

    const int before = Points(1);
    ASSERT_FALSE(
        StartSimulator({"--link", links[1], "--rate", "10", "--cycle-start", "30"}).isEmpty());
    ASSERT_TRUE(CyclesUntil([&] { return Link(1).IsPortOpen() && Points(1) > before; }))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(LogLines().count("[Info] Charger 2: Com port was opened well."), 2);
    EXPECT_FALSE(w->lblLink->text().contains("Reconnecting")) << w->lblLink->text().toStdString();
    for (const QString& line : LogLines())
        EXPECT_FALSE(line.contains("Waiting") && !line.startsWith("[Info] Charger 2: "))
            << line.toStdString();
    EXPECT_TRUE(errors.empty());
}

TEST_F(BenchTest, OneChargersFloodOfDamagedFramesCostsAnotherNoFrame) {
    TPseudoTerminal pty[2];
    for (int i = 0; i < 2; ++i)
        Link(i).Port().SetPort(pty[i].Name);
    w->btnOpenClose->click(); // charger 3 has no port: its open fails alone
    ASSERT_TRUE(Link(0).IsPortOpen() && Link(1).IsPortOpen());
    const std::string damaged = "S06ZZ0B0B0B0B0B0BP";
    int good = 0;
    uint64_t got0 = 0, got1 = 0;
    for (int round = 0; round < 25; ++round) {
        std::string flood;
        for (int k = 0; k < 50; ++k)
            flood += damaged;
        std::string frames;
        for (int k = 0; k < 20; ++k)
            frames += Frame(100 + ++good);
        pty[1].Write(flood);
        pty[0].Write(frames);
        // Each round read before the next, so that no write waits for room on the line.
        ASSERT_TRUE(WaitUntil([&] {
            got0 += Link(0).TakeFramesReceived();
            got1 += Link(1).TakeFramesReceived();
            return got0 == uint64_t(good) && got1 == uint64_t(50 * (round + 1)) && AllIdle();
        })) << got0
            << " " << got1;
        if (round % 5 == 4)
            w->RefreshDisplay();
    }
    ASSERT_TRUE(CyclesUntil([&] { return Points(0) == good; })) << Points(0);
    std::vector<double> want;
    for (int v = 101; v <= 100 + good; ++v) {
        double base = 0;
        want.push_back(DecodeFrame(Frame(v).substr(1, 16), base, 1).Voltage);
    }
    EXPECT_EQ(Ys(0), want);
    EXPECT_EQ(RunFileVoltages(RunFilesOf(0).value(0)), want);
    EXPECT_EQ(Points(1), 0);
    const QStringList lines = LogLines();
    int secondsErrors = 0;
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("lost")) << line.toStdString();
        EXPECT_TRUE(!line.startsWith("[Error] ") || line.startsWith("[Error] Charger 2: ") ||
                    line.startsWith("[Error] Charger 3: "))
            << "charger 1 has no error: " << line.toStdString();
        secondsErrors += line.startsWith("[Error] Charger 2: ");
    }
    EXPECT_GE(secondsErrors, 200);
    EXPECT_FALSE(lines
                     .filter(QRegularExpression(QString::fromUtf8(
                         "^\\[Error\\] Charger 2: \u2026 and \\d+ more decoding errors\\.$")))
                     .isEmpty())
        << lines.mid(lines.size() - 5).join('\n').toStdString();
}

TEST_F(BenchTest, SavedGraphsHoldEveryChargersCurvesAndOpenBringsThemBack) {
    for (int t = 1; t <= 20; ++t)
        for (int i = 0; i < 3; ++i) {
            const TChargeSample s{double(t), 10.0 + i + t / 100.0, 1, 20, 6, 0};
            ASSERT_TRUE(Link(i).Samples.Put(&s));
        }
    w->RefreshDisplay();
    const QString file = dir.filePath("bench.dat");
    dialogAnswer = file;
    w->SaveGraphData1->trigger();
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();

    w->btnReset->click();
    dialogAnswer = file;
    w->OpenGraphData1->trigger();
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    // Each charger's curve of the file under the file's name and its own, in a colour of its own
    // that no charger's live curve has.
    for (TfrmGraph* form : Forms()) {
        ASSERT_EQ(form->graph->NumberOfSeries(), 3);
        for (int i = 0; i < 3; ++i) {
            const TSeries& s = form->graph->SeriesAt(i);
            EXPECT_EQ(s.SeriesName(), "bench: " + Charger(i).Name());
            EXPECT_EQ(s.PointCount(), 20);
            for (int c = 0; c < 3; ++c)
                EXPECT_FALSE(ColorsAlike(s.LineColor(), TColor(Charger(c).Settings().Color)));
        }
    }
    // Live samples now go beside the file's curves, each charger's into a series of its own.
    for (int i = 0; i < 3; ++i) {
        const TChargeSample s{21, 12, 1, 20, 6, 0};
        ASSERT_TRUE(Link(i).Samples.Put(&s));
    }
    w->RefreshDisplay();
    for (TfrmGraph* form : Forms()) {
        ASSERT_EQ(form->graph->NumberOfSeries(), 6);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(form->graph->SeriesAt(i).PointCount(), 20);
            EXPECT_EQ(form->graph->SeriesAt(3 + i).SeriesName(), Charger(i).Name());
            EXPECT_EQ(form->graph->SeriesAt(3 + i).PointCount(), 1);
        }
    }
}

TEST_F(BenchTest, TheChargersDialogAddsRenamesRemovesAndSetsUpEachPort) {
    std::function<void(TfrmChargers&)> script;
    w->RunChargersDialog = [&](TfrmChargers& d) { script(d); };
    auto run = [&](std::function<void(TfrmChargers&)> s) {
        script = std::move(s);
        w->Chargers1->trigger();
    };

    // Remove asks first, naming the charger; No removes nothing.
    QStringList questions;
    run([&](TfrmChargers& d) {
        d.Ask = [&](const QString& question) {
            questions << question;
            return false;
        };
        d.Select(2);
        d.RemoveClick();
        EXPECT_EQ(d.List->topLevelItemCount(), 3);
        EXPECT_EQ(d.Selected(), 2);
    });
    EXPECT_EQ(questions,
              QStringList("Remove Charger 2? Its run files stay in the run log folder."));
    ASSERT_EQ(w->Chargers.size(), 3u);
    EXPECT_EQ(Charger(1).Number(), 2);
    EXPECT_EQ(LoadChargers().size(), 3u);
    EXPECT_EQ(w->ChargerPortItems.size(), 3);
    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(2), "Charger 2");

    // Yes removes charger 2: its key, column, Port menu item and link go; the others stay.
    run([&](TfrmChargers& d) {
        EXPECT_EQ(d.List->topLevelItemCount(), 3);
        d.Ask = [&](const QString& question) {
            questions << question;
            return true;
        };
        d.Select(2);
        d.RemoveClick();
        EXPECT_EQ(d.List->topLevelItemCount(), 2);
    });
    EXPECT_EQ(questions.size(), 2);
    ASSERT_EQ(w->Chargers.size(), 2u);
    EXPECT_EQ(Charger(1).Number(), 3);
    EXPECT_EQ(LoadChargers().size(), 2u);
    EXPECT_EQ(w->ChargerPortItems.size(), 2);
    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(2), "Charger 3");

    // Charger 1 cannot go nor be renamed; a same name is refused with the reason.
    run([&](TfrmChargers& d) {
        d.Select(1);
        EXPECT_FALSE(d.btnRemove->isEnabled());
        EXPECT_FALSE(d.btnRename->isEnabled());
        d.AddClick();
        EXPECT_EQ(d.Selected(), 2);
        d.AskName = [](const QString&) { return QString("charger 3"); };
        d.RenameClick();
        d.AskName = [](const QString& current) {
            EXPECT_EQ(current, "Charger 2");
            return QString("Rack A");
        };
        d.RenameClick();
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains("Charger 3")) << errors[0].text.toStdString();
    ASSERT_EQ(w->Chargers.size(), 3u);
    EXPECT_EQ(Charger(1).Name(), "Rack A");
    EXPECT_EQ(LoadChargers()[1].Name, "Rack A");
    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(2), "Rack A");
    const TChargeSample s{1, 12, 1, 20, 6, 0};
    ASSERT_TRUE(Link(1).Samples.Put(&s));
    w->RefreshDisplay();
    for (TfrmGraph* form : Forms())
        EXPECT_EQ(Points(1, form), 1);
    EXPECT_EQ(RunFilesOf(1).size(), 1);
    EXPECT_TRUE(QFileInfo(RunFilesOf(1).value(0)).fileName().startsWith("run-Rack A-"));

    // Port Settings: the setup dialog gets that charger's port, stored under its key.
    QString edited;
    const QString firstPort = Link(0).Port().Port();
    TComPort::SetSetupDialog([&](TComPort& port) {
        edited = port.Name();
        port.SetPort("/dev/ttyS7");
    });
    run([&](TfrmChargers& d) {
        d.Select(3);
        d.PortSettingsClick();
        EXPECT_TRUE(d.List->topLevelItem(2)->text(1).contains("/dev/ttyS7"));
    });
    EXPECT_EQ(edited, "ComPort3");
    EXPECT_EQ(Link(2).Port().Port(), "/dev/ttyS7");
    EXPECT_EQ(Link(0).Port().Port(), firstPort);
    TComPort stored;
    stored.SetName("ComPort3");
    stored.LoadPortSettings(ChargerSettingsPath(3));
    EXPECT_EQ(stored.Port(), "/dev/ttyS7");

    // The Port menu switches one charger; its lines carry its new name.
    TPseudoTerminal pty;
    Link(1).Port().SetPort(pty.Name);
    ASSERT_EQ(w->ChargerPortItems.size(), 3);
    EXPECT_EQ(w->ChargerPortItems[1]->text(), "Rack A: Open");
    w->ChargerPortItems[1]->trigger();
    EXPECT_TRUE(Link(1).IsPortOpen());
    EXPECT_FALSE(Link(0).PortWanted());
    EXPECT_FALSE(Link(2).PortWanted());
    EXPECT_EQ(w->ChargerPortItems[1]->text(), "Rack A: Close");
    EXPECT_EQ(w->PortOpenClose1->text(), "Close All");
    EXPECT_EQ(LogLines().last(), "[Info] Rack A: Com port was opened well.");
}

TEST_F(BenchTest, OneClickOnTheLegendOrTheListHidesAChargersCurves) {
    for (int i = 0; i < 3; ++i) {
        const TChargeSample s{1, 12.0 + i, 1, 20, 6, 0};
        ASSERT_TRUE(Link(i).Samples.Put(&s));
    }
    w->RefreshDisplay();
    TxyGraphView* view = w->CurrentGraph->View;
    ASSERT_TRUE(WaitUntil([&] { return view->PaintCount() > 0; }));
    const int32_t second = SeriesOf(w->CurrentGraph, "Charger 2")->SeriesNumber();
    QPoint entry(-1, -1);
    for (int y = 0; y < view->height() && entry.x() < 0; ++y)
        for (int x = 0; x < view->width() && entry.x() < 0; ++x)
            if (LegendSeriesAt(view->Graph(), QPoint(x, y)) == second)
                entry = QPoint(x, y);
    ASSERT_GE(entry.x(), 0) << "the legend names charger 2";
    const auto shown = [&](int i) {
        bool all = true, none = true;
        for (TfrmGraph* form : Forms()) {
            const bool s = SeriesOf(form, Charger(i).Name())->ShowSeries();
            all = all && s;
            none = none && !s;
        }
        return all ? 1 : none ? 0 : -1;
    };
    QTest::mouseClick(view, Qt::LeftButton, {}, entry);
    EXPECT_EQ(shown(1), 0);
    EXPECT_EQ(shown(0), 1);
    EXPECT_FALSE(view->Zoomed());
    QTest::mouseClick(view, Qt::LeftButton, {}, entry);
    EXPECT_EQ(shown(1), 1);

    // The dialog's tick does the same.
    w->RunChargersDialog = [&](TfrmChargers& d) {
        EXPECT_EQ(d.List->topLevelItem(2)->checkState(0), Qt::Checked);
        d.List->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    };
    w->Chargers1->trigger();
    EXPECT_EQ(shown(2), 0);
    EXPECT_FALSE(Charger(2).Shown);
}

// The status bar names each charger: every one's state while they fit, else the worst, and in
// the tooltip each one's port, state and frames a second over the last 10 s of its link's clock
// (the test's clock: one display cycle a second, no waiting on time).
TEST_F(BenchTest, TheStatusBarTellsEachChargerByNameAndItsOwnRate) {
    const QString dot = QString::fromUtf8(" \u00B7 ");
    std::atomic<int64_t> now{7000000}; // read by the port's reader thread too
    for (int i = 0; i < 3; ++i)
        Link(i).ClockMs = [&now] { return now.load(); };
    const auto resize = [&](int width) {
        w->resize(width, 700);
        return WaitUntil([&] { return w->StatusBar->width() == w->width(); });
    };
    const auto details = [&](int i) { return w->lblLink->toolTip().split('\n').value(i); };
    ASSERT_TRUE(resize(2400));
    for (const char* name : {"lblPort", "lblLink", "lblFrameRate", "lblRun", "lblShownFile"}) {
        const QLabel* label = w->StatusBar->findChild<QLabel*>(name);
        ASSERT_TRUE(label) << name;
        EXPECT_FALSE(label->accessibleName().isEmpty()) << name;
    }
    EXPECT_TRUE(w->lblPort->isHidden()) << "the ports are each charger's, in the tooltip";
    EXPECT_TRUE(w->lblFrameRate->isHidden());
    EXPECT_EQ(w->lblLink->text(),
              "Charger 1: Closed" + dot + "Charger 2: Closed" + dot + "Charger 3: Closed");
    EXPECT_EQ(w->lblLink->accessibleDescription(), w->lblLink->toolTip());

    // Charger 3 has no port (none is chosen for a new charger): its open is refused, against the
    // user's wish.
    TPseudoTerminal pty[3];
    for (int i = 0; i < 2; ++i)
        Link(i).Port().SetPort(pty[i].Name);
    EXPECT_EQ(Link(2).Port().Port(), "");
    w->btnOpenClose->click();
    EXPECT_EQ(w->lblLink->text(),
              "Charger 1: Open" + dot + "Charger 2: Open" + dot + "Charger 3: Open failed");
    EXPECT_EQ(details(2), "Charger 3: No port chosen" + dot + "9600 8N1" + dot + "Open failed");
    Link(2).Port().SetPort(pty[2].Name);
    w->ChargerPortItems[2]->trigger();
    ASSERT_TRUE(Link(2).IsPortOpen());

    // A cycle a second: chargers 1 and 3 send a frame in each, charger 2 in every other.
    int sent[3] = {};
    const auto cycle = [&](std::array<bool, 3> sends) {
        now += 1000;
        for (int i = 0; i < 3; ++i)
            if (sends[size_t(i)]) {
                pty[i].Write(Frame(100 + ++sent[i]));
            }
        return CyclesUntil(
            [&] { return Points(0) == sent[0] && Points(1) == sent[1] && Points(2) == sent[2]; });
    };
    for (int k = 1; k <= 12; ++k)
        ASSERT_TRUE(cycle({true, k % 2 == 1, true})) << k;
    EXPECT_EQ(w->lblLink->text(),
              "Charger 1: Open" + dot + "Charger 2: Open" + dot + "Charger 3: Open");
    const QString lineSettings = dot + "9600 8N1" + dot;
    EXPECT_EQ(details(0),
              "Charger 1: " + pty[0].Name + lineSettings + "Open" + dot + "1.0 frames/s");
    EXPECT_EQ(details(1),
              "Charger 2: " + pty[1].Name + lineSettings + "Open" + dot + "0.5 frames/s");
    EXPECT_EQ(details(2),
              "Charger 3: " + pty[2].Name + lineSettings + "Open" + dot + "1.0 frames/s");
    ASSERT_TRUE(cycle({true, true, true}));
    EXPECT_TRUE(details(1).endsWith("0.5 frames/s")) << "not 0.0 and 1.0 by turns";

    // Charger 3 closed by the user is no fault; too narrow a bar tells how many are open.
    w->ChargerPortItems[2]->trigger();
    const QString all = "Charger 1: Open" + dot + "Charger 2: Open" + dot + "Charger 3: Closed";
    EXPECT_EQ(w->lblLink->text(), all);
    ASSERT_TRUE(resize(300));
    ASSERT_LT(w->StatusBar->width(), w->lblLink->fontMetrics().horizontalAdvance(all));
    EXPECT_EQ(w->lblLink->text(), "2 of 3 chargers open");

    // Charger 2 falls silent: the worst state is its, and its rate falls to nothing.
    for (int k = 0; k < 12; ++k)
        ASSERT_TRUE(cycle({true, false, false})) << k;
    EXPECT_EQ(w->lblLink->text(), "Charger 2: No data for 12 s");
    EXPECT_EQ(details(1), "Charger 2: " + pty[1].Name + lineSettings + "No data for 12 s" + dot +
                              "0.0 frames/s");
    EXPECT_TRUE(details(0).endsWith("Open" + dot + "1.0 frames/s")) << details(0).toStdString();
    ASSERT_TRUE(resize(2400));
    EXPECT_EQ(w->lblLink->text(),
              "Charger 1: Open" + dot + "Charger 2: No data for 12 s" + dot + "Charger 3: Closed");

    // Charger 1's line is lost: away is worse than silent.
    ASSERT_TRUE(resize(300));
    pty[0].CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Link(0).Reconnecting(); }));
    EXPECT_EQ(w->lblLink->text(), "Charger 1: Reconnecting since " +
                                      Link(0).ReconnectingSince().toString("HH:mm:ss") +
                                      " (+1 more)");
}

// Names written into the keys by hand: a line break would start a forged line of the Output log,
// a direction mark would turn the line around, and a charger named as the first would have its
// runs taken for the first one's. Each is shown mended, with one warning naming its key.
TEST_F(MainWindowFixture, ChargerNamesThatWouldForgeLinesOrPassForAnotherAreShownMended) {
    const QString forged = "Rack\n[Info] Charger 1: Com port was opened well.";
    for (const auto& [number, name] : {std::pair{2, forged}, std::pair{3, QString("Charger 1")},
                                       std::pair{4, QString::fromUtf16(u"\u202Ekcar")}}) {
        TRegKey key;
        ASSERT_EQ(key.OpenWrite(TRegRoot::LocalMachine,
                                "Software\\Ostrel\\Pelmarin\\" + ChargerPortName(number)),
                  0);
        ASSERT_EQ(key.Write("Name", RegSz, RegTextData(name)), 0);
    }
    Show();
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    w->ApplyOptions();
    ASSERT_EQ(w->Chargers.size(), 4u);
    const QString key = "HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort";
    EXPECT_EQ(LogLines().filter("[Warning]"),
              QStringList({"[Warning] Charger 2 is named \"Rack\\u000A[Info] Charger 1: Com port "
                           "was opened well.\" in " +
                               key +
                               "2, which holds control or direction characters; shown as "
                               "\"Rack[Info] Charger 1: Com port was opened well.\".",
                           "[Warning] Charger 3 is named \"Charger 1\" in " + key +
                               "3, which is too like the name of Charger 1; shown as \"Charger 1 "
                               "(3)\".",
                           "[Warning] Charger 4 is named \"\\u202Ekcar\" in " + key +
                               "4, which holds control or direction characters; shown as "
                               "\"kcar\"."}))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(w->ChargerPortItems[2]->text(), "Charger 1 (3): Open");
    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(3), "Charger 1 (3)");

    // Each charger's lines are one line each, begun by its name as shown.
    for (int i = 1; i < 4; ++i)
        w->SwitchCharger(w->Chargers[size_t(i)]->Number()); // no port chosen: refused
    RunEvents(20);
    const QStringList lines = AllLogLines();
    EXPECT_EQ(lines.filter("opened well").size(), 2) << "the warning and the prefix only";
    for (const QString& line : lines) {
        EXPECT_TRUE(QRegularExpression(R"(^\[(Info|Warning|Error)\] )").match(line).hasMatch())
            << line.toStdString();
        EXPECT_EQ(CleanChargerName(line), line.trimmed()) << line.toStdString();
    }
    EXPECT_EQ(lines.filter(QRegularExpression("^\\[Error\\] kcar: ")).size(), 1)
        << lines.join('\n').toStdString();

    // Charger 3's runs are its own: named with its tag, never read as the first charger's.
    const TChargeSample s{1, 12, 1, 20, 6, 0};
    ASSERT_TRUE(w->Chargers[2]->Link()->Samples.Put(&s));
    w->RefreshDisplay();
    const QString run = w->Chargers[2]->RunLog()->LastFileName();
    EXPECT_TRUE(QFileInfo(run).fileName().startsWith("run-Charger 1 _3_-")) << run.toStdString();
    EXPECT_EQ(RunFileCharger(run, "Charger 1"), "Charger 1 _3_");

    // The keys keep what they hold until the user renames the charger.
    TRegKey stored;
    QList<TRegValue> values;
    ASSERT_EQ(stored.OpenRead(TRegRoot::LocalMachine, "Software\\Ostrel\\Pelmarin\\ComPort3"), 0);
    ASSERT_EQ(stored.Values(values), 0);
    ASSERT_TRUE(FindRegValue(values, "Name"));
    EXPECT_EQ(RegDataText(FindRegValue(values, "Name")->Data), "Charger 1");
    w->RenameCharger(3, "Bay 3");
    QStringList warnings;
    EXPECT_EQ(LoadChargers(nullptr, &warnings)[2].Name, "Bay 3");
    EXPECT_EQ(warnings.size(), 2);
}

// Without stored chargers the window is the single charger's, as it always was.
TEST_F(MainWindowFixture, OneChargerKeepsTheWindowAsItWas) {
    Show();
    ASSERT_EQ(w->Chargers.size(), 1u);
    EXPECT_EQ(w->Chargers[0]->Link(), w->Communicator);
    EXPECT_TRUE(w->ChargerPortItems.isEmpty());
    EXPECT_FALSE(w->N2);
    EXPECT_EQ(w->PortOpenClose1->text(), "Open");
    EXPECT_EQ(w->btnOpenClose->toolTip(), "Open the serial port");
    EXPECT_EQ(w->frmMessages->ListView->columnCount(), 2);
    EXPECT_EQ(w->frmMessages->ListView->headerItem()->text(1), "Value");
    Put(1);
    w->RefreshDisplay();
    const TSeries* live = w->VoltageGraph->graph->FindSeries(1);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->SeriesName(), "Series 1");
    EXPECT_EQ(w->VoltageGraph->graph->NumberOfSeries(), 1);
}

} // namespace
