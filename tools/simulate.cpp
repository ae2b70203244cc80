// chargetool simulate: a charger on a pseudo-terminal.
#include "tools/common.h"
#include "tools/simulate_frames.h"
#include "tools/simulate_line.h"
#include "tools/simulate_port.h"
#include "tools/verbs.h"

#include <QFile>

#include <cstdio>
#include <ctime>
#include <random>

namespace {

const char Help[] =
    R"(usage: chargetool simulate [--link PATH] [--rate HZ] [--frames N] [--faults LIST] [--seed N]
                          [--cycle-start K] [--log FILE]

A simulated charger on a pseudo-terminal. Prints the path of the device on the first line of
stdout, then writes telemetry frames that follow a charge cycle: "Just powered", charging with
rising voltage and falling current, "Charge completed well", sleep; and again.

Frames go out only while a program has the device open: the simulator waits for a reader (and
for it to clear its input) before it starts or goes on, so no stale frames pile up. When the
reader does not keep up and the line's buffer is full, frames are dropped, never held.

  --link PATH     also make PATH a symbolic link to the device, listed as a serial port
  --rate HZ       frames a second (default 2; fractions allowed, at most 100000)
  --frames N      stop after N frames (default: run until stopped)
  --faults LIST   mix faults into the stream, a comma list of: noise, nonhex, short, long,
                  burst, unknown; or all
  --seed N        seed of the faults, to repeat a stream exactly (default: random)
  --cycle-start K start at frame K (0 to 131) of the charge cycle, not at its first,
                  "Just powered": a charger that went on charging while its line was away
  --log FILE      write every frame sent to FILE, one a line after its kind; a write that
                  fails ends the run with exit status 1

Stops on SIGINT or SIGTERM with exit status 0 and prints the number of frames sent on stderr.
)";

struct Options {
    QString link;
    double rate = 2;
    uint64_t frames = 0; // 0: no limit
    unsigned faults = 0;
    uint64_t seed = 0;
    int cycleStart = 0;
    QString log;
};

// -1 when the options are good; else the exit status (help printed, or a bad argument).
int parseOptions(const QStringList& args, Options& o) {
    VerbArgs a("simulate", Help,
               {"link", "rate", "frames", "faults", "seed", "cycle-start", "log"});
    if (const int status = a.parse(args); status >= 0)
        return status;
    if (!a.positional().isEmpty())
        return a.error(QString("unexpected argument '%1'").arg(a.positional().first()));
    if (a.has("rate") && !parsePositive(a.value("rate"), 1e5, o.rate))
        return a.error(QString("--rate wants frames a second above 0 and at most 100000, not '%1'")
                           .arg(a.value("rate")));
    if (a.has("frames") && !parseCount(a.value("frames"), 1, UINT64_MAX / 2, o.frames))
        return a.error(
            QString("--frames wants a whole number above 0, not '%1'").arg(a.value("frames")));
    QString error;
    if (a.has("faults") && !parseFaults(a.value("faults"), o.faults, error))
        return a.error(error);
    if (a.has("seed") && !parseCount(a.value("seed"), 0, UINT64_MAX, o.seed))
        return a.error(QString("--seed wants a whole number, not '%1'").arg(a.value("seed")));
    uint64_t cycleStart = 0;
    if (a.has("cycle-start") &&
        !parseCount(a.value("cycle-start"), 0, ChargeCycle::Length - 1, cycleStart))
        return a.error(QString("--cycle-start wants a frame of the cycle from 0 to %1, not '%2'")
                           .arg(ChargeCycle::Length - 1)
                           .arg(a.value("cycle-start")));
    for (const char* path : {"link", "log"})
        if (a.has(path) && a.value(path).isEmpty())
            return a.error(QString("--%1 wants a path").arg(path));
    if (!a.has("seed"))
        o.seed = (uint64_t(std::random_device()()) << 32) | std::random_device()();
    o.cycleStart = int(cycleStart);
    o.link = a.value("link");
    o.log = a.value("log");
    return -1;
}

int64_t monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepUntil(int64_t ns) {
    timespec t = {time_t(ns / 1000000000), long(ns % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr); // EINTR: a stop request
}

// Frame k is due at start + k / rate: late frames go out at once, so the average rate holds.
class Pacer {
public:
    explicit Pacer(double rate) : FPeriodNs(1e9 / rate) {}
    void restart() {
        FStartNs = monotonicNs();
        FDone = 0;
    }
    void waitNext() const { sleepUntil(FStartNs + int64_t(double(FDone) * FPeriodNs)); }
    void advance(uint64_t frames) { FDone += frames; }

private:
    double FPeriodNs;
    int64_t FStartNs = 0;
    uint64_t FDone = 0;
};

// Until a reader has the device open and has cleared its input (what the monitor does right
// after opening), or has kept it open a second without doing so. False on a stop request.
bool waitForReader(PtyLine& line) {
    line.takeFlush();
    while (!line.readerPresent()) {
        if (stopRequested())
            return false;
        line.takeFlush();
        sleepUntil(monotonicNs() + 20000000);
    }
    const int64_t giveUp = monotonicNs() + 1000000000;
    while (!line.takeFlush() && monotonicNs() < giveUp) {
        if (stopRequested() || !line.readerPresent())
            return false;
        sleepUntil(monotonicNs() + 2000000);
    }
    return true;
}

// Closing the master hangs the line up, which throws away what the reader has not read yet. So
// wait while a reader is still taking the last frames: until it closes or has read everything,
// or, when it stops making progress (or that cannot be told), for three seconds at most. Written
// bytes reach the reader's side a moment later, through a kernel worker that a loaded machine
// may delay: only a tenth of a second read out counts as read out.
void linger(PtyLine& line) {
    int64_t giveUp = monotonicNs() + 3000000000;
    int last = line.unread();
    int readOut = 0;
    while (!stopRequested() && line.readerPresent() && monotonicNs() < giveUp) {
        sleepUntil(monotonicNs() + 10000000);
        const int unread = line.unread();
        readOut = unread == 0 ? readOut + 1 : 0;
        if (readOut == 10)
            return; // nothing is on its way any more
        if (unread >= 0 && (unread < last || last < 0))
            giveUp = monotonicNs() + 3000000000;
        last = unread;
    }
}

int simulate(const Options& o) {
    installStopSignals();
    PtyLine line;
    PortAlias alias;
    QString error;
    if (!line.open(error) ||
        (!o.link.isEmpty() && !alias.create(o.link, line.devicePath(), error))) {
        std::fprintf(stderr, "chargetool simulate: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(line.devicePath()));
    std::fflush(stdout);

    QFile log(o.log);
    if (!o.log.isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "chargetool simulate: cannot write %s: %s\n", qPrintable(o.log),
                     qPrintable(log.errorString()));
        return 1;
    }
    static_assert(ChargeCycle::Length == 132, "the help tells the frames of the cycle");
    FrameSource source(o.faults, o.seed, o.cycleStart);
    Pacer pacer(o.rate);
    uint64_t sent = 0, dropped = 0;
    bool connected = false;
    bool logFailed = false;
    int status = 0;
    while (!stopRequested() && (o.frames == 0 || sent + dropped < o.frames)) {
        if (!connected || !line.readerPresent()) {
            connected = waitForReader(line);
            pacer.restart();
            continue;
        }
        pacer.waitNext();
        if (stopRequested())
            break;
        const Chunk chunk = source.next(o.frames ? o.frames - sent - dropped : UINT64_MAX);
        const PtyLine::Result result = line.write(chunk.bytes);
        pacer.advance(chunk.frames.size());
        if (result == PtyLine::Result::Failed) {
            std::fprintf(stderr, "chargetool simulate: writing to the device failed\n");
            status = 1;
            break;
        }
        if (result == PtyLine::Result::Dropped) {
            dropped += chunk.frames.size();
            continue;
        }
        sent += chunk.frames.size();
        if (!log.isOpen())
            continue;
        for (int i = 0; i < chunk.frames.size() && !logFailed; ++i)
            logFailed = log.write(QByteArray(chunk.kinds[i]) + ' ' + chunk.frames[i] + '\n') < 0;
        // Flushed with each chunk, so that a failing log is noticed while the run goes on.
        if (logFailed || !log.flush()) {
            logFailed = true;
            break; // a log that misses frames would tell a wrong story
        }
    }
    if (logFailed) {
        std::fprintf(stderr, "chargetool simulate: cannot write %s: %s\n", qPrintable(o.log),
                     qPrintable(log.errorString()));
        status = 1;
    }
    log.close();
    if (status == 0 && connected)
        linger(line);
    std::fprintf(stderr, "chargetool simulate: %llu frames sent, %llu dropped (seed %llu)\n",
                 (unsigned long long)sent, (unsigned long long)dropped, (unsigned long long)o.seed);
    return status;
}

} // namespace

int runSimulate(const QStringList& args) {
    Options o;
    const int status = parseOptions(args, o);
    return status >= 0 ? status : simulate(o);
}
