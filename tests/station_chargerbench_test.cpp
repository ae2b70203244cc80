// The bench without a window: every charger's samples through one cycle, each into its own run
// file, the runs that ended and the alarms they raised, chargers added and removed between
// cycles, and each line as the status bar tells it.
#include "testapp.h"
#include "testpty.h"
#include "testregistry.h"

#include "options/options.h"
#include "runsummary/runsummary.h"
#include "serial/comport.h"
#include "station/chargerbench.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

CM_TEST_APPLICATION(QCoreApplication);

namespace {

class BenchObjectTest : public ::testing::Test, protected TTestRegistry {
protected:
    void SetUp() override {
        AddCharger(LoadChargers()); // charger 2
        Bench.Load();
        Options.SetValue("RunLogFolder", Runs.path());
        Bench.ApplyOptions(Options);
        Bench.StartRunLogs();
    }
    // Samples as the link would decode them, for charger Index, through an opening of its port
    // that has closed since.
    void Put(std::size_t Index, std::vector<TChargeSample> Samples) {
        for (TChargeSample& S : Samples) {
            S.Opening = 1;
            ASSERT_TRUE(Bench.List()[Index]->Link()->Samples.Put(&S));
        }
    }

    QTemporaryDir Runs;
    TProgramOptions Options;
    QStringList Log;
    TBench Bench{[this](uint8_t, const QString& Text) { Log << Text; }};
};

TEST_F(BenchObjectTest, ACycleTakesEveryChargersSamplesIntoItsOwnRunAndTellsTheEndedRuns) {
    ASSERT_EQ(Bench.List().size(), 2u);
    EXPECT_TRUE(Bench.Several());
    EXPECT_EQ(Bench.First().Number(), 1);
    Put(0, {{1, 12.0, 300, 1.5, 6, 0}, {2, 12.1, 301, 1.5, 6, 0}});
    Put(1, {{5, 3.0, 200, 0.5, 6, 0}});
    std::vector<std::pair<int, double>> Plotted;
    const auto& Taken = Bench.Cycle([&](TCharger& Charger, const TChargeSample& S) {
        Plotted.emplace_back(Charger.Number(), S.Voltage);
    });
    const std::vector<std::pair<int, double>> Expected = {{1, 12.0}, {1, 12.1}, {2, 3.0}};
    EXPECT_EQ(Plotted, Expected);
    ASSERT_EQ(Taken.size(), 2u);
    EXPECT_EQ(Taken[0].Samples.size(), 2u);
    EXPECT_EQ(Bench.First().LastSample.Voltage, 12.1);
    EXPECT_TRUE(Bench.List()[1]->HasSample);

    // The port is closed: each run ends in the cycle that took it, in a file of its own.
    for (const auto& One : Taken) {
        ASSERT_EQ(One.Ended.size(), 1u) << One.Charger->Number();
        const auto& [File, Run] = One.Ended.front();
        EXPECT_TRUE(QFileInfo::exists(File));
        EXPECT_EQ(Run.Samples, qint64(One.Samples.size()));
        EXPECT_EQ(One.LastRunFile, File);
        EXPECT_TRUE(One.RunFile.isEmpty());
    }
    EXPECT_TRUE(ParseRunFileName(Taken[0].LastRunFile).Charger.isEmpty());
    EXPECT_EQ(ParseRunFileName(Taken[1].LastRunFile).Charger, RunFileTag(Bench.List()[1]->Name()));
    EXPECT_EQ(Bench.LiveRuns().size(), 2u);

    // A cycle without samples ends nothing more.
    for (const auto& One : Bench.Cycle({}))
        EXPECT_TRUE(One.Ended.empty());
}

TEST_F(BenchObjectTest, AlarmsAreJudgedOnTheSamplesAndOnTheRunsThatEnd) {
    Bench.SetAlarms(2, "voltage>13; end");
    EXPECT_EQ(LoadChargers()[1].Alarms, "voltage>13; end");
    const QDateTime Now = QDateTime::currentDateTime();
    Put(1, {{1, 13.5, 300, 1, 6, 0}, {2, 13.6, 300, 1, 6, 0}});
    Put(0, {{1, 13.5, 300, 1, 6, 0}, {2, 13.6, 300, 1, 6, 0}});
    const auto& Taken = Bench.Cycle({}, Now);
    EXPECT_TRUE(Taken[0].AlarmEvents.empty()) << "charger 1 has no rules";
    ASSERT_EQ(Taken[1].AlarmEvents.size(), 2u);
    EXPECT_EQ(Taken[1].AlarmEvents[0].What, TAlarmEvent::Raised);
    EXPECT_EQ(Taken[1].AlarmEvents[0].Rule.Kind, TAlarmKind::VoltageAbove);
    EXPECT_EQ(Taken[1].AlarmEvents[1].What, TAlarmEvent::Noticed);
    EXPECT_EQ(Taken[1].AlarmEvents[1].Rule.Kind, TAlarmKind::End);
    EXPECT_TRUE(Bench.List()[1]->Alarms().Unacknowledged());
}

TEST_F(BenchObjectTest, ChargersAddedAndRemovedBetweenCycles) {
    TCharger& Added = Bench.Add();
    EXPECT_EQ(Added.Number(), 3);
    ASSERT_EQ(Bench.List().size(), 3u);
    ASSERT_TRUE(Added.RunLog()) << "its run log starts with it";
    Put(2, {{1, 7.0, 100, 1, 6, 0}});
    Bench.Cycle({});
    EXPECT_TRUE(QFileInfo(Bench.LastCycle()[2].LastRunFile).absolutePath() ==
                QFileInfo(Runs.path()).absoluteFilePath())
        << "it takes the options of the bench";

    Bench.Remove(2);
    EXPECT_EQ(Bench.List().size(), 2u);
    EXPECT_FALSE(Bench.Find(2));
    ASSERT_EQ(Bench.LastCycle().size(), 2u);
    for (const auto& One : Bench.LastCycle())
        EXPECT_NE(One.Charger->Number(), 2);
    EXPECT_EQ(Bench.LiveRuns().size(), 2u);
    EXPECT_EQ(LoadChargers().size(), 2u);
}

TEST_F(BenchObjectTest, EachLineAsTheStatusBarTellsIt) {
    Bench.Rename(2, "Rack B");
    std::vector<TChargerStatus> States = Bench.LookAtLinks();
    ASSERT_EQ(States.size(), 2u);
    EXPECT_EQ(States[0].Name, "Charger 1");
    EXPECT_EQ(States[1].Name, "Rack B");
    EXPECT_EQ(States[1].State, lsClosed);
    // An open asked for and refused (no port chosen) reads as a failure, one charger only.
    bool Opened = false;
    ASSERT_TRUE(Bench.Switch(2, Opened));
    EXPECT_TRUE(Opened);
    States = Bench.LookAtLinks();
    EXPECT_EQ(States[0].State, lsClosed);
    EXPECT_EQ(States[1].State, lsOpenFailed);
    EXPECT_FALSE(Bench.Switch(7, Opened));
    EXPECT_FALSE(Bench.AnyPortStored());
}

TEST_F(BenchObjectTest, APortAnotherChargerHasOpenIsRefusedWithALineThatSaysWhose) {
    TPseudoTerminal Line;
    ASSERT_FALSE(Line.Name.isEmpty());
    Bench.Rename(2, "Rack B");
    for (const auto& Charger : Bench.List())
        Charger->Link()->Port().SetPort(Line.Name);
    EXPECT_EQ(Bench.PortsUsedBesides(2), (QMap<QString, QString>{{Line.Name, "Charger 1"}}));

    Bench.SwitchAll(true);
    EXPECT_TRUE(Bench.First().Link()->IsPortOpen());
    EXPECT_FALSE(Bench.List()[1]->Link()->IsPortOpen());
    EXPECT_EQ(Log.filter("is the port of").size(), 1) << Log.join('\n').toStdString();
    EXPECT_EQ(Log.filter("is the port of").value(0),
              QStringLiteral("Rack B: The port %1 is the port of Charger 1; it is not opened "
                             "twice.")
                  .arg(Line.Name));
    EXPECT_EQ(Bench.LookAtLinks()[1].State, lsOpenFailed);

    // Once the first lets it go, the second may have it.
    bool Opened = true;
    ASSERT_TRUE(Bench.Switch(1, Opened));
    EXPECT_FALSE(Opened);
    ASSERT_TRUE(Bench.Switch(2, Opened));
    EXPECT_TRUE(Opened);
    EXPECT_TRUE(Bench.List()[1]->Link()->IsPortOpen());
    Bench.SwitchAll(false);
}

} // namespace
