// The gap of a reconnect: `chargetool simulate --link PATH` killed and started again on the same
// path while the link, reconnecting, has PATH as its port. Each iteration is one gap, timed from
// the moment PATH leads to a device again to the first sample from it; the counters split that
// into the wait for the next attempt to open (back_to_open_ms) and the first frame's way from
// the opened port to the sample queue (open_to_sample_ms).
//
//   reconnect_bench                     the link at rest between frames of 50 a second
#include "link/Scale.h"
#include "link/commun.h"
#include "serial/comport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void StartSimulator(QProcess& sim, const QString& path) {
    sim.start(CHARGETOOL_PATH, {"simulate", "--link", path, "--rate", "50", "--cycle-start", "10"});
    sim.waitForReadyRead(20000);
    sim.readLine();
}

// Runs events until Cond holds; false after 20 s.
template <typename Condition> bool Await(Condition Cond) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Cond()) {
        if (Clock.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return true;
}

void ReconnectGap(benchmark::State& state) {
    int argc = 1;
    char name[] = "reconnect_bench";
    char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    QTemporaryDir dir;
    qputenv("CHARGE_MONITOR_REGISTRY", dir.filePath("registry.reg").toLocal8Bit());
    CreateScales();
    const QString path = dir.filePath("charger");

    QProcess sim;
    StartSimulator(sim, path);
    TCommunicator link;
    link.Port().SetPort(path);
    link.SetReconnect(true);
    link.SwitchPort(true);
    double backToOpen = 0, openToSample = 0, worst = 0;
    for (auto _ : state) {
        TChargeSample sample;
        if (!Await([&] { return link.Samples.Get(&sample); })) {
            state.SkipWithError("no sample before the gap");
            break;
        }
        sim.kill();
        sim.waitForFinished(20000);
        if (!Await([&] { return link.Reconnecting(); })) {
            state.SkipWithError("the loss was not seen");
            break;
        }
        while (link.Samples.Get(&sample)) {
        }
        StartSimulator(sim, path);
        QElapsedTimer gap;
        Await([&] { return QFileInfo::exists(path); }); // made before the device is printed
        gap.start();
        Await([&] { return link.IsPortOpen(); });
        const double opened = double(gap.nsecsElapsed()) / 1e9;
        if (!Await([&] { return link.Samples.Get(&sample); })) {
            state.SkipWithError("no sample after the gap");
            break;
        }
        const double seconds = double(gap.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        backToOpen += opened;
        openToSample += seconds - opened;
        worst = std::max(worst, seconds);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["back_to_open_ms"] = 1000 * backToOpen / n;
    state.counters["open_to_sample_ms"] = 1000 * openToSample / n;
    state.counters["worst_gap_ms"] = 1000 * worst;
    link.SwitchPort(false);
    sim.terminate();
    sim.waitForFinished(20000);
}

BENCHMARK(ReconnectGap)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
