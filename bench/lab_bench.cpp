// The lab's live side at the size of a lab, on a Mosquitto of the bench's own.
//
// LabBroker/20/8/10 (and /60): 20 stations (a TLabLive each) of 8 chargers at 2 frames a second,
// one display cycle a second, for 10 (or 60) seconds into one broker; every 10 s each charger's
// alarm comes or goes (its status and alarm, QoS 1) and every 20 s a run of it ends (QoS 1). A
// plain subscriber counts what arrives: qos1_arrived of qos1_sent (each must arrive) and
// samples_arrived_pct of the samples messages (at least 99.9%). The Lab window (offscreen, its
// own listener) refreshes once a second; lab_main_core is its main thread's CPU time in the
// refreshes and the event handling over the wall time: the fraction of a core it keeps busy.
// process_core is the whole process's (publishers, their threads, the listener's thread).
//
//   lab_bench --benchmark_filter=LabBroker/20/8/60
#include "labmqtt/lablive.h"
#include "ui/LabForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <mosquitto.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Counts what the lab's topics carry as it comes (not what the broker retained): samples
// messages, and the QoS 1 ones of the chargers (status, alarm, run).
class Counter {
public:
    explicit Counter(int port) {
        mosquitto_lib_init();
        mosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(
            mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* c = static_cast<Counter*>(self);
                const QByteArray topic(m->topic);
                if (topic.endsWith("/samples")) {
                    ++c->samples;
                    return;
                }
                if (m->retain || !(topic.endsWith("/run") || topic.endsWith("/alarm") ||
                                   (topic.endsWith("/status") && topic.count('/') == 3)))
                    return;
                ++c->qos1;
            });
        mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Counter*>(self)->subscribed = true;
        });
        mosquitto_connect(mosq, "127.0.0.1", port, 30);
        mosquitto_subscribe(mosq, nullptr, "chargemonitor/#", 1);
        mosquitto_loop_start(mosq);
    }
    ~Counter() {
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, true);
        mosquitto_destroy(mosq);
        mosquitto_lib_cleanup();
    }
    long qos1Count() const { return qos1; }

    mosquitto* mosq = nullptr;
    std::atomic<long> samples{0};
    std::atomic<bool> subscribed{false};
    std::atomic<long> qos1{0};
};

void LabBroker(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "lab_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own statics may be gone by then.
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
    const int stations = int(state.range(0));
    const int chargers = int(state.range(1));
    const int seconds = int(state.range(2));

    QTemporaryDir dir;
    const int port = freePort();
    QFile conf(dir.filePath("mosquitto.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QString("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n%2")
                   .arg(port)
                   .arg(::geteuid() == 0 ? "user root\n" : "")
                   .toUtf8());
    conf.close();
    QProcess broker;
    broker.start("/usr/sbin/mosquitto", {"-c", conf.fileName()});
    for (int k = 0; k < 1000 && !accepts(port); ++k)
        QThread::msleep(10);
    if (!accepts(port)) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    TLabSettings settings;
    settings.Mqtt = QString("mqtt://127.0.0.1:%1").arg(port);

    for (auto _ : state) {
        Counter counter(port);
        TfrmLab window(settings);
        window.RefreshTimer->stop(); // refreshed below, and measured
        window.show();
        for (int k = 0; k < 1000 && !(counter.subscribed && window.Listener().Listening()); ++k)
            QThread::msleep(10);

        std::vector<std::unique_ptr<TLabLive>> live;
        std::vector<QStringList> names(stations);
        for (int s = 0; s < stations; ++s) {
            settings.Station = QString("Station %1").arg(s);
            live.push_back(std::make_unique<TLabLive>(settings, TLabLog()));
            for (int c = 0; c < chargers; ++c)
                names[s] << QString("Charger %1").arg(c);
            live.back()->SetChargers(names[s]);
        }
        for (int k = 0; k < 1000; ++k) {
            bool all = true;
            for (auto& l : live)
                all = all && l->State().Kind == TLabLinkState::Connected;
            if (all)
                break;
            QThread::msleep(10);
        }
        window.WatchCharger("Station 0", "Charger 0");

        long qos1Sent = 0, samplesSent = 0;
        double mainCpu = 0;
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        const QDateTime since = QDateTime::currentDateTime();
        for (int second = 0; second < seconds; ++second) {
            for (int s = 0; s < stations; ++s)
                for (int c = 0; c < chargers; ++c) {
                    TLabChargerState st{names[s][c], "open", "/dev/ttyUSB0", "run.csv",
                                        since,       {},     0.01 * second};
                    if (second / 10 % 2 == 1)
                        st.Alarms = {{"voltage>14", "Voltage above 14 V", since, false, false}};
                    // A change of the alarms: the status (its count) and the alarm list.
                    if (second == 0 || second % 10 == 0)
                        qos1Sent += 2;
                    std::vector<TChargeSample> cycle(2);
                    for (int f = 0; f < 2; ++f)
                        cycle[f] = {second + 0.5 * f, 12 + 0.001 * second, 2, 300, 6, 0};
                    live[s]->PublishCharger(st, cycle);
                    ++samplesSent;
                    if (second % 20 == 19) {
                        live[s]->PublishRunEnded(names[s][c],
                                                 QString(R"({"file": "run-%1-%2-%3.csv"})")
                                                     .arg(s)
                                                     .arg(c)
                                                     .arg(second)
                                                     .toUtf8());
                        ++qos1Sent;
                    }
                }
            const auto next = start + std::chrono::seconds(second + 1);
            while (std::chrono::steady_clock::now() < next) {
                const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                mainCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
                QThread::msleep(5);
            }
            const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            window.Refresh();
            mainCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        // What is still on its way.
        for (int k = 0;
             k < 1000 && (counter.qos1Count() < qos1Sent || counter.samples < samplesSent); ++k)
            QThread::msleep(10);
        long dropped = 0;
        for (auto& l : live)
            dropped += long(l->Dropped());
        window.Refresh();
        long tiles = 0;
        for (int s = 0; s < stations; ++s)
            for (int c = 0; c < chargers; ++c)
                tiles += window.Tile(QString("Station %1").arg(s), QString("Charger %1").arg(c)) !=
                         nullptr;
        live.clear();

        state.counters["qos1_sent"] = double(qos1Sent);
        state.counters["qos1_arrived"] = double(counter.qos1Count());
        state.counters["samples_sent"] = double(samplesSent);
        state.counters["samples_arrived"] = double(counter.samples);
        state.counters["samples_arrived_pct"] =
            100.0 * double(counter.samples) / double(samplesSent);
        state.counters["dropped"] = double(dropped);
        state.counters["tiles"] = double(tiles);
        state.counters["lab_main_core"] = mainCpu / wall;
        state.counters["process_core"] = processCpu / wall;
    }
    broker.kill();
    broker.waitForFinished(10000);
}

// Stations, chargers each, seconds.
BENCHMARK(LabBroker)
    ->Args({20, 8, 10})
    ->Args({20, 8, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
