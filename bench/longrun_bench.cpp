// The link on a long run: `chargetool simulate --rate HZ --frames N` on a pseudo-terminal, the
// link reading it, and a display cycle that drains the sample queue every D ms into three chart
// models and reports the link's losses, as the program does. Counts frames sent, samples taken,
// losses reported and the peak memory of this process at start and end.
//
//   longrun_bench                                           every run below
//   longrun_bench --benchmark_filter=LongRun/1600/100000    the fastest line, drained each second
//   longrun_bench --benchmark_filter=LongRun/1000/20000     the quick one
#include "chart/series.h"
#include "chart/xygraph.h"
#include "link/Scale.h"
#include "link/commun.h"
#include "serial/comport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Peak resident memory of this process in KiB (VmHWM).
double peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

// What the display cycle does with each drain, on the chart models instead of windows.
struct Display {
    TxyGraph voltage, current, temperature;
    uint64_t taken = 0;

    void drain(TFifo& samples) {
        for (TxyGraph* g : {&voltage, &current, &temperature})
            g->SetPlotting(false);
        TChargeSample s;
        while (samples.Get(&s)) {
            ++taken;
            if (s.Time != 0) {
                voltage.GetSeries(1).InsertPoint(s.Time, s.Voltage);
                current.GetSeries(1).InsertPoint(s.Time, s.Current);
                temperature.GetSeries(1).InsertPoint(s.Time, s.Temperature);
            } else {
                for (TxyGraph* g : {&voltage, &current, &temperature})
                    g->DeleteAllSeries();
            }
        }
        for (TxyGraph* g : {&voltage, &current, &temperature})
            g->SetPlotting(true);
    }
};

void LongRun(benchmark::State& state) {
    int argc = 1;
    char name[] = "longrun_bench";
    char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    QTemporaryDir dir;
    qputenv("CHARGE_MONITOR_REGISTRY", dir.filePath("registry.reg").toLocal8Bit());
    CreateScales();

    for (auto _ : state) {
        const double memoryAtStart = peakMemoryKiB();
        QProcess sim;
        sim.start(CHARGETOOL_PATH, {"simulate", "--rate", QString::number(state.range(0)),
                                    "--frames", QString::number(state.range(1))});
        sim.waitForReadyRead(20000);
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

        TCommunicator link;
        uint64_t errors = 0, lostReported = 0;
        // Frames that did not decode, and losses; the port error at the end (the simulator gone)
        // is neither.
        link.OnMessage = [&](uint8_t kind, const QString& text) {
            if (text.contains(" were lost: "))
                lostReported += text.section(' ', 0, 0).toULongLong();
            else
                errors += kind == 2 && !text.contains("win error code");
        };
        link.Port().SetPort(device);
        link.SwitchPort(true);
        Display display;
        QTimer tick;
        tick.setInterval(int(state.range(2)));
        QObject::connect(&tick, &QTimer::timeout, [&] {
            display.drain(link.Samples);
            link.ReportLosses();
        });
        QObject::connect(&sim, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                         [] { QCoreApplication::quit(); });
        tick.start();
        QCoreApplication::exec();
        display.drain(link.Samples);
        link.ReportLosses();

        unsigned long long sent = 0, dropped = 0;
        std::sscanf(sim.readAllStandardError().constData(),
                    "chargetool simulate: %llu frames sent, %llu dropped", &sent, &dropped);
        state.counters["frames_sent"] = double(sent);
        state.counters["frames_dropped_by_simulator"] = double(dropped);
        state.counters["samples_taken"] = double(display.taken);
        state.counters["frames_lost"] = double(sent) - double(display.taken) - double(errors);
        state.counters["losses_reported"] = double(lostReported);
        state.counters["peak_KiB_start"] = memoryAtStart;
        state.counters["peak_KiB_end"] = peakMemoryKiB();
    }
}

// Frames a second, frames, display cycle in ms.
BENCHMARK(LongRun)
    ->Args({1600, 100000, 1000})
    ->Args({1000, 100000, 100})
    ->Args({1000, 20000, 100})
    ->Args({1000, 1000000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
