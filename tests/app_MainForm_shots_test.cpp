// The pictures of the README, from the real window with simulated chargers: written only when
// CM_APP_SHOTS names a folder (under a display server: Xvfb with QT_QPA_PLATFORM=xcb gives the
// fonts of a desktop). They take the time the charges take.
#include "testmainform.h"

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "link/cconsts.h"
#include "runlog/samplecsv.h"
#include "ui/AlarmBar.h"
#include "ui/BenchForm.h"
#include "ui/ChargerTile.h"
#include "ui/RunsForm.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class ShotsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("CM_APP_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "set CM_APP_SHOTS to a folder to get the pictures";
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        for (auto& sim : sims) {
            sim->terminate();
            sim->waitForFinished(20000);
        }
        if (w)
            MainWindowFixture::TearDown();
    }
    QString Runs() const { return dir.filePath("runs"); }
    void Begin(int width, int height) {
        Show();
        w->RefreshTimer->start(); // the display cycle as a user sees it
        w->Options.SetValue("RunLogFolder", Runs());
        w->ApplyOptions();
        w->move(0, 0);
        w->resize(width, height);
        w->WindowTileClick();
    }
    QString Simulator(const QStringList& args) {
        sims.push_back(std::make_unique<QProcess>());
        sims.back()->start(CHARGETOOL_PATH, QStringList{"simulate"} + args);
        sims.back()->waitForStarted(20000);
        WaitUntil([&] { return sims.back()->canReadLine(); });
        return QString::fromLocal8Bit(sims.back()->readLine()).trimmed();
    }
    void Shoot(const QString& name) {
        RunEvents(200);
        w->grab().save(folder + '/' + name);
    }

    QString folder;
    std::vector<std::unique_ptr<QProcess>> sims;
};

// A charge of the kind the simulator makes, over hours: "Just powered", charging, the outcome,
// and its cool-down.
QByteArray DayRun(double hours, double firstS, int error, double hottest, int sleeps) {
    QByteArray run = QByteArray(SampleCsvHeader) + '\n';
    if (firstS == 0)
        AppendSampleRow(run, {0, 12.2, 290, 0, 7, 0});
    for (double t = std::max(firstS, 5.0); t <= hours * 3600; t += 5) {
        const double h = t / 3600, share = h / hours;
        const double u = 12.0 + 2.4 * (1 - std::exp(-h * 1.2));
        const double a = h < hours / 2 ? 2.0 : 2.0 * std::exp(-(h - hours / 2) * 2.2);
        AppendSampleRow(
            run, {t, u, 290 + (hottest - 290) * share, a, 6, t + 5 > hours * 3600 ? error : 0});
    }
    for (int k = 0; k < sleeps; ++k)
        AppendSampleRow(run, {0, 13.2, hottest - 2 - k, 0, 8, 0});
    return run;
}

TEST_F(ShotsTest, TheMainWindowTheRunsWindowAndABench) {
    // One charger, 16 s into a charge, the Values table on show.
    Begin(784, 555);
    w->Communicator->Port().SetPort(Simulator({"--rate", "8", "--cycle-start", "2"}));
    w->btnOpenClose->click();
    ASSERT_TRUE(WaitUntil([&] { return Xs(w->VoltageGraph).size() >= 110; }, 120000))
        << AllLogLines().join('\n').toStdString() << " " << Xs(w->VoltageGraph).size();
    w->frmMessages->PageControl->setCurrentIndex(1);
    Shoot("screenshot.png");

    // A day of charges in the Runs window, the one being recorded on top.
    const struct {
        const char* name;
        double hours, firstS, hottest;
        int sleeps;
    } day[] = {
        {"run-20261213-060012.csv", 2.6, 0, 344, 6},    {"run-20261213-090544.csv", 2.1, 0, 341, 6},
        {"run-20261213-113020.csv", 1.2, 0, 334, 0},    {"run-20261213-124501.csv", 2.4, 0, 343, 6},
        {"run-20261213-154210.csv", 0.8, 0, 327, 0},    {"run-20261213-163355.csv", 2.8, 0, 344, 6},
        {"run-20261213-192830.csv", 1.5, 1800, 337, 0},
    };
    const int errors[] = {3, 3, 2, 3, 1, 3, 0};
    QDir().mkpath(Runs());
    for (std::size_t i = 0; i < std::size(day); ++i)
        ASSERT_TRUE(WriteFile(
            QDir(Runs()).filePath(day[i].name),
            DayRun(day[i].hours, day[i].firstS, errors[i], day[i].hottest, day[i].sleeps)));
    ASSERT_TRUE(WriteFile(QDir(Runs()).filePath("run-20261213-230105.csv"),
                          QByteArray(SampleCsvHeader) + "\n0,13.2,301,0,8,0\n0,13.2,300,0,8,0\n"));
    w->resize(1400, 900);
    w->WindowTileClick();
    w->ShowRuns();
    ASSERT_TRUE(WaitUntil([&] { return w->frmRuns->RowCount() >= 9; }, 60000));
    Shoot("runs.png");
}

// Four chargers at different points of their charge, each in its colour, named in the key and
// in the status bar.
TEST_F(ShotsTest, ABench) {
    for (int i = 0; i < 3; ++i)
        AddCharger(LoadChargers());
    Begin(1280, 860);
    for (int i = 0; i < 4; ++i)
        w->Chargers[std::size_t(i)]->Link()->Port().SetPort(
            Simulator({"--rate", "3", "--cycle-start", QString::number(2 + 6 * i)}));
    w->btnOpenClose->click();
    const auto points = [&] {
        const TxyGraph& g = *w->VoltageGraph->graph;
        int least = 1 << 30;
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            least = std::min(least, g.SeriesAt(i).PointCount());
        return least;
    };
    ASSERT_TRUE(WaitUntil([&] { return points() >= 90; }, 120000));
    Shoot("bench.png");

    // Their runs beside those of the day before, in one list, each charger by name.
    QDir().mkpath(Runs());
    const char* const before[] = {"run-20261213-060012.csv", "run-Charger 2-20261213-060014.csv",
                                  "run-Charger 3-20261213-060015.csv",
                                  "run-Charger 2-20261213-091030.csv"};
    for (std::size_t i = 0; i < std::size(before); ++i)
        ASSERT_TRUE(WriteFile(QDir(Runs()).filePath(before[i]),
                              DayRun(2.2 + 0.2 * double(i), 0, 3, 340 + double(i), 6)));
    w->ShowRuns();
    ASSERT_TRUE(WaitUntil([&] { return w->frmRuns->RowCount() >= 8; }, 60000));
    Shoot("runs-chargers.png");
}

// Three chargers, the second over its temperature limit: the alarm bar red across the top and,
// in Window -> Bench, its tile red beside the others.
TEST_F(ShotsTest, TheBenchWithAnAlarm) {
    for (int i = 0; i < 2; ++i)
        AddCharger(LoadChargers());
    StoreChargerAlarms(2, "temperature>315; nodata>30");
    Begin(1400, 900);
    w->Beep = [] {};
    const int starts[] = {2, 40, 14};
    for (int i = 0; i < 3; ++i)
        w->Chargers[std::size_t(i)]->Link()->Port().SetPort(
            Simulator({"--rate", "3", "--cycle-start", QString::number(starts[i])}));
    w->btnOpenClose->click();
    const auto points = [&] {
        const TxyGraph& g = *w->VoltageGraph->graph;
        int least = 1 << 30;
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            least = std::min(least, g.SeriesAt(i).PointCount());
        return least;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return points() >= 60 && !w->AlarmBar->Texts().isEmpty(); }, 120000))
        << AllLogLines().join('\n').toStdString();
    w->Bench1->trigger();
    ASSERT_TRUE(w->frmBench);
    // The three graphs side by side above, the bench below them.
    const QRect area = w->MdiArea->viewport()->rect();
    const int top = area.height() * 11 / 20;
    TfrmGraph* const graphs[] = {w->VoltageGraph, w->CurrentGraph, w->TemperatureGraph};
    for (int i = 0; i < 3; ++i) {
        auto* sub = qobject_cast<QMdiSubWindow*>(graphs[i]->parentWidget());
        sub->showNormal();
        sub->setGeometry(area.width() * i / 3, 0, area.width() / 3, top);
        sub->raise();
    }
    auto* bench = qobject_cast<QMdiSubWindow*>(w->frmBench->parentWidget());
    bench->setGeometry(0, top, area.width(), area.height() - top);
    bench->raise();
    ASSERT_TRUE(WaitUntil([&] {
        return w->frmBench->Tiles().size() == 3 &&
               w->frmBench->Tiles()[1]->Values().Look == TChargerTileValues::tlRaised;
    }));
    Shoot("bench-alarm.png");
}

} // namespace
