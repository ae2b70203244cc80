// A bench of chargers in the real main window (offscreen).
//
// BenchLine/8/200/4000: eight `chargetool simulate --rate 200 --frames 4000` on pseudo-terminals,
// one a charger, the window's own display cycle running each second. Per charger: the frames the
// simulator sent (sent_N) and the samples its run files hold (taken_N: every sample the display
// cycle took is a row); lost counts the frames and samples the Output log reports lost, dropped
// the frames the simulators could not write to a full line.
//
// Soak/8/1600/600: eight simulators at 1,600 frames a second with every fault mixed in, for 600
// seconds, the window's own display cycle running. Besides the counts of BenchLine: the main
// thread's load (its CPU time over the wall time) and the resident memory in the first and the
// last minute, and when the Output log was first full (log_full_s).
//
// DisplayCycle/N: one display cycle with N chargers, each with a second of 200 samples waiting
// (plotted, recorded, shown) and the three graphs drawn. Run both sizes in one run and divide:
//
//   chargers_bench --benchmark_filter=DisplayCycle
#include "app/MainForm.h"
#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "link/commun.h"
#include "platform/registry.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "serial/comport.h"
#include "ui/GraphForm.h"
#include "ui/MsgForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void MakeApplication() {
    static int argc = 1;
    static char name[] = "chargers_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

// A main window with the given number of chargers, its run log in Dir, its timer stopped
// unless Live.
std::unique_ptr<TfrmMain> MakeWindow(const QTemporaryDir& dir, int chargers, bool live) {
    SetRegistryFile(dir.filePath("registry.reg"));
    for (int n = 2; n <= chargers; ++n)
        AddCharger(LoadChargers());
    TComPort::SetSetupDialog([](TComPort&) {});
    auto w = std::make_unique<TfrmMain>();
    w->ShowError = [](const QString&, const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    w->show();
    if (!live)
        w->RefreshTimer->stop();
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    w->ApplyOptions();
    return w;
}

template <typename Condition> bool Await(Condition cond, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

uint64_t RowsOfRuns(const QString& folder, const QString& tag) {
    uint64_t rows = 0;
    for (const QString& f : QDir(folder).entryList({"run-*.csv"}, QDir::Files)) {
        if (ParseRunFileName(f).Charger != tag)
            continue;
        QFile file(QDir(folder).filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        TSampleCsvReader reader(file);
        TChargeSample s{};
        while (reader.Next(s))
            ++rows;
    }
    return rows;
}

void BenchLine(benchmark::State& state) {
    MakeApplication();
    const int chargers = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        auto w = MakeWindow(dir, chargers, true);
        std::vector<std::unique_ptr<QProcess>> sims;
        for (int i = 0; i < chargers; ++i) {
            sims.push_back(std::make_unique<QProcess>());
            sims.back()->start(CHARGETOOL_PATH,
                               {"simulate", "--rate", QString::number(state.range(1)), "--frames",
                                QString::number(state.range(2))});
            sims.back()->waitForReadyRead(20000);
            w->Chargers[size_t(i)]->Link()->Port().SetPort(
                QString::fromLocal8Bit(sims.back()->readLine()).trimmed());
        }
        w->btnOpenCloseClick();
        Await(
            [&] {
                for (auto& sim : sims)
                    if (sim->state() != QProcess::NotRunning)
                        return false;
                return true;
            },
            600000);
        Await(
            [&] {
                for (auto& c : w->Chargers)
                    if (!c->Link()->Idle())
                        return false;
                return true;
            },
            60000);
        w->RefreshDisplay();
        w->btnOpenCloseClick();
        w->frmMessages->Flush(); // the lines of this turn too
        const QString log = w->frmMessages->messages->toPlainText();
        double lost = 0;
        const QRegularExpression loss("(\\d+) (frames|samples) were lost: ");
        for (auto m = loss.globalMatch(log); m.hasNext();)
            lost += m.next().captured(1).toDouble();
        double sentAll = 0, takenAll = 0, droppedAll = 0;
        std::vector<QString> tags;
        for (auto& c : w->Chargers)
            tags.push_back(c->Number() == 1 ? QString() : RunFileTag(c->Name()));
        w.reset(); // every run ends, its rows on disk
        for (int i = 0; i < chargers; ++i) {
            unsigned long long sent = 0, dropped = 0;
            std::sscanf(sims[size_t(i)]->readAllStandardError().constData(),
                        "chargetool simulate: %llu frames sent, %llu dropped", &sent, &dropped);
            const double taken = double(RowsOfRuns(dir.filePath("runs"), tags[size_t(i)]));
            state.counters["sent_" + std::to_string(i + 1)] = double(sent);
            state.counters["taken_" + std::to_string(i + 1)] = taken;
            sentAll += double(sent);
            takenAll += taken;
            droppedAll += double(dropped);
        }
        state.counters["sent"] = sentAll;
        state.counters["taken"] = takenAll;
        state.counters["lost"] = lost;
        // Frames a simulator could not write because the line was full: the monitor fell behind.
        state.counters["dropped"] = droppedAll;
        SetRegistryFile(QString());
    }
}

// Chargers, frames a second each, frames each.
BENCHMARK(BenchLine)->Args({8, 200, 4000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// CPU seconds of the calling thread.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> kb)
            return kb / 1024;
    return 0;
}

void Soak(benchmark::State& state) {
    MakeApplication();
    const int chargers = int(state.range(0));
    const int seconds = int(state.range(2));
    for (auto _ : state) {
        QTemporaryDir dir;
        auto w = MakeWindow(dir, chargers, true);
        std::vector<std::unique_ptr<QProcess>> sims;
        for (int i = 0; i < chargers; ++i) {
            sims.push_back(std::make_unique<QProcess>());
            sims.back()->start(CHARGETOOL_PATH,
                               {"simulate", "--rate", QString::number(state.range(1)), "--frames",
                                QString::number(state.range(1) * seconds), "--faults", "all",
                                "--seed", QString::number(i + 1)});
            sims.back()->waitForReadyRead(20000);
            w->Chargers[size_t(i)]->Link()->Port().SetPort(
                QString::fromLocal8Bit(sims.back()->readLine()).trimmed());
        }
        w->btnOpenCloseClick();
        QElapsedTimer wall;
        wall.start();
        struct TMinute {
            double cpu = 0, wall = 0, rss = 0, points = 0;
        } first, last;
        // The points the three graphs hold: what the resident memory grows by, 16 bytes each.
        const auto points = [&] {
            double all = 0;
            for (TfrmGraph* g : {w->VoltageGraph, w->CurrentGraph, w->TemperatureGraph})
                for (int i = 0; i < g->graph->NumberOfSeries(); ++i)
                    all += double(g->graph->SeriesAt(i).PointCount());
            return all;
        };
        // Wakes the loop below, which otherwise sleeps until there is work: the main thread's
        // load is the window's work, not a spinning loop's.
        QTimer wake;
        wake.start(100);
        double minuteCpu = ThreadCpuSeconds(), minuteWall = 0, logFull = -1;
        const auto running = [&] {
            for (auto& sim : sims)
                if (sim->state() != QProcess::NotRunning)
                    return true;
            return false;
        };
        while (running()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const double now = double(wall.elapsed()) / 1000;
            if (logFull < 0 &&
                w->frmMessages->messages->document()->blockCount() >= TfrmMessages::MaxLogLines)
                logFull = now;
            if (now - minuteWall >= 60) {
                const double cpu = ThreadCpuSeconds();
                TMinute m{cpu - minuteCpu, now - minuteWall, ResidentMegabytes(), points()};
                if (first.wall == 0)
                    first = m;
                last = m;
                minuteCpu = cpu;
                minuteWall = now;
            }
        }
        Await(
            [&] {
                for (auto& c : w->Chargers)
                    if (!c->Link()->Idle())
                        return false;
                return true;
            },
            60000);
        w->RefreshDisplay();
        w->btnOpenCloseClick();
        w->frmMessages->Flush();
        const QString log = w->frmMessages->messages->toPlainText();
        double lost = 0;
        const QRegularExpression loss("(\\d+) (frames|samples|bytes) were lost: ");
        for (auto m = loss.globalMatch(log); m.hasNext();)
            lost += m.next().captured(1).toDouble();
        double sentAll = 0, droppedAll = 0;
        for (auto& sim : sims) {
            unsigned long long sent = 0, dropped = 0;
            std::sscanf(sim->readAllStandardError().constData(),
                        "chargetool simulate: %llu frames sent, %llu dropped", &sent, &dropped);
            sentAll += double(sent);
            droppedAll += double(dropped);
        }
        w.reset();
        state.counters["sent"] = sentAll;
        state.counters["dropped"] = droppedAll;
        state.counters["lost"] = lost; // the lines of the Output log that count losses
        state.counters["log_full_s"] = logFull;
        state.counters["main_load_first_min"] = first.wall > 0 ? first.cpu / first.wall : -1;
        state.counters["main_load_last_min"] = last.wall > 0 ? last.cpu / last.wall : -1;
        state.counters["rss_first_min_MB"] = first.rss;
        state.counters["rss_last_min_MB"] = last.rss;
        state.counters["points_first_min_M"] = first.points / 1e6;
        state.counters["points_last_min_M"] = last.points / 1e6;
        // What the memory grew by beyond the points the graphs took on meanwhile.
        state.counters["rss_growth_per_point_B"] =
            last.points > first.points
                ? (last.rss - first.rss) * 1024 * 1024 / (last.points - first.points)
                : 0;
        SetRegistryFile(QString());
    }
}

// Chargers, frames a second each, seconds.
BENCHMARK(Soak)
    ->Args({8, 1600, 30})
    ->Args({8, 1600, 600})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Eight rules none of which the samples raise: the cost of watching, not of telling.
const char EightRules[] = "voltage>20;voltage<1;current>5;temperature>1000;error;end;nodata>30;"
                          "duration>86400";

void DisplayCycle(benchmark::State& state) {
    MakeApplication();
    const int chargers = int(state.range(0));
    QTemporaryDir dir;
    auto w = MakeWindow(dir, chargers, false);
    if (state.range(1) != 0)
        for (auto& c : w->Chargers)
            w->SetChargerAlarms(c->Number(), EightRules);
    double t = 0;
    long paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 200; ++k) {
            t += 0.005;
            for (auto& c : w->Chargers) {
                const TChargeSample s{t, 12 + t / 1000, 1 - t / 10000, 300, 6, 0};
                c->Link()->Samples.Put(&s);
            }
        }
        state.ResumeTiming();
        w->RefreshDisplay();
        for (TfrmGraph* g : {w->VoltageGraph, w->CurrentGraph, w->TemperatureGraph}) {
            const long before = g->View->RenderCount();
            g->View->grab(); // the paint the screen would get, exposed or not
            paints += g->View->RenderCount() - before;
        }
    }
    state.counters["chargers"] = chargers;
    state.counters["rules"] = state.range(1) != 0 ? 8 : 0;
    // Pictures of the graphs drawn anew each cycle: three when every cycle draws them all.
    state.counters["renders_per_cycle"] = double(paints) / double(state.iterations());
    w.reset();
    SetRegistryFile(QString());
}

BENCHMARK(DisplayCycle)->Args({1, 0})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
