// Loading and storing the port settings and listing the ports, with the registry file beside a
// growing number of other keys (the file is read whole for every value and rewritten per store).
#include "link/cconsts.h"
#include "platform/registry.h"
#include "serial/comport.h"
#include "serial/portlist.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A registry file with Keys other keys of eight values each, and the stored settings.
struct TRegistryFixture {
    explicit TRegistryFixture(int Keys) {
        SetRegistryFile(Dir.filePath("registry.reg"));
        QByteArray Text = "REGEDIT4\n";
        for (int K = 0; K < Keys; ++K) {
            Text += "\n[HKEY_CURRENT_USER\\Software\\Other\\Key" + QByteArray::number(K) + "]\n";
            for (int V = 0; V < 8; ++V)
                Text += "\"Value" + QByteArray::number(V) + "\"=\"some text\"\n";
        }
        QFile File(Dir.filePath("registry.reg"));
        File.open(QIODevice::WriteOnly);
        File.write(Text);
        File.close();
        TComPort Port;
        Port.SetPort("COM3");
        Port.StorePortSettings(PortSettingsKey);
    }
    ~TRegistryFixture() { SetRegistryFile(QString()); }
    QTemporaryDir Dir;
};

void BM_LoadPortSettings(benchmark::State& State) {
    TRegistryFixture Fixture(int(State.range(0)));
    TComPort Port;
    for (auto _ : State)
        Port.LoadPortSettings(PortSettingsKey);
}
BENCHMARK(BM_LoadPortSettings)->Arg(0)->Arg(100)->Arg(1000);

void BM_StorePortSettings(benchmark::State& State) {
    TRegistryFixture Fixture(int(State.range(0)));
    TComPort Port;
    for (auto _ : State)
        Port.StorePortSettings(PortSettingsKey);
}
BENCHMARK(BM_StorePortSettings)->Arg(0)->Arg(100)->Arg(1000);

void BM_ListSerialPorts(benchmark::State& State) {
    TRegistryFixture Fixture(int(State.range(0)));
    QStringList List;
    for (auto _ : State)
        ListSerialPorts(List);
}
BENCHMARK(BM_ListSerialPorts)->Arg(0)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
