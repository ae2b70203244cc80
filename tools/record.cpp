// chargetool record: the monitor without windows, samples as CSV.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "serial/comport.h"
#include "serial/datapacket.h"
#include "tools/common.h"
#include "tools/verbs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

namespace {

const char Help[] = R"(usage: chargetool record DEVICE [--baud RATE] [--count N] [--seconds S]

The monitor without windows: opens DEVICE (a serial port such as /dev/ttyUSB0, or the device
printed by chargetool simulate) through the same link as the program and prints every sample
as CSV on stdout:

  time_s,voltage_V,current_A,temperature,state,error

The line runs at RATE baud (default 9600), 8 data bits, no parity, 1 stop bit, no flow
control, whatever the program has stored. The link's messages go to stderr as "[Info] ..."
and "[Error] ..." lines. Frames are handed to the link one at a time and the samples taken
within milliseconds, so a busy machine delays rows rather than losing them (except that a
reader late by several frames finds them run together, and the link takes at most 100
characters of those as one frame).

  --baud RATE     line speed in bits a second, 50 to 4000000
  --count N       stop after N samples
  --seconds S     stop after S seconds (fractions allowed)

Stops after N samples, S seconds, or on SIGINT or SIGTERM, with exit status 0. Exit status
1: the port cannot be opened, or the line is lost (the other end went away).
)";

struct Options {
    QString device;
    int32_t baud = 9600;
    uint64_t count = 0; // 0: no limit
    double seconds = 0; // 0: no limit
};

int parseOptions(const QStringList& args, Options& o) {
    ParsedArgs a;
    QString error = parseArgs(args, {"--baud", "--count", "--seconds"}, {}, a);
    uint64_t baud = 0;
    if (error.isEmpty() && a.flags.contains("--help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (error.isEmpty() && a.positional.size() != 1)
        error = a.positional.isEmpty()
                    ? QString("no DEVICE given")
                    : QString("unexpected argument '%1'").arg(a.positional.at(1));
    if (error.isEmpty() && a.positional.first().isEmpty())
        error = "DEVICE is empty";
    if (error.isEmpty() && a.has("--baud") && !parseCount(a.options["--baud"], 50, 4000000, baud))
        error = QString("--baud wants bits a second from 50 to 4000000, not '%1'")
                    .arg(a.options["--baud"]);
    if (error.isEmpty() && a.has("--count") &&
        !parseCount(a.options["--count"], 1, UINT64_MAX / 2, o.count))
        error = QString("--count wants a whole number above 0, not '%1'").arg(a.options["--count"]);
    if (error.isEmpty() && a.has("--seconds") &&
        !parsePositive(a.options["--seconds"], 1e9, o.seconds))
        error = QString("--seconds wants a number above 0, not '%1'").arg(a.options["--seconds"]);
    if (!error.isEmpty())
        return usageError("record", error);
    o.device = a.positional.first();
    if (baud)
        o.baud = int32_t(baud);
    return -1;
}

// The member for a standard rate, else brCustom with the rate as CustomBaudRate.
void setLine(TComPort& port, const Options& o) {
    port.BeginUpdate();
    port.SetPort(o.device);
    TBaudRate rate = brCustom;
    for (int m = br110; m <= br256000; ++m)
        if (BaudRateValue(TBaudRate(m)) == o.baud)
            rate = TBaudRate(m);
    port.SetBaudRate(rate);
    if (rate == brCustom)
        port.SetCustomBaudRate(o.baud);
    port.SetDataBits(dbEight);
    port.SetParityBits(prNone);
    port.SetStopBits(sbOneStopBit);
    port.SetFlowControlSummary(fcNone);
    port.EndUpdate();
}

void printMessage(uint8_t kind, const QString& text) {
    std::fprintf(stderr, "%s%s\n", MessagePrefixes[kind < 3 ? kind : 2], qPrintable(text));
    std::fflush(stderr);
}

void printSample(const TChargeSample& s) {
    std::printf("%.17g,%.17g,%.17g,%.17g,%d,%d\n", s.Time, s.Voltage, s.Current, s.Temperature,
                int(s.State), int(s.Error));
}

// Hands the splitter's frames to the link one at a time: the next only when the link thread has
// turned the last into a sample or an error. The link keeps a single frame waiting, so when a busy
// machine delays the main thread and two frames arrive in one chunk, the first would be lost.
class FrameFeeder {
public:
    explicit FrameFeeder(TCommunicator& link) : link_(link), original_(link.Packet().OnPacket) {
        link.Packet().OnPacket = [this](TComDataPacket& sender, std::string_view text) {
            sender_ = &sender;
            if (pending_.size() >= MaxPending)
                pending_.pop_front(); // the link has stalled: keep memory bounded
            pending_.emplace_back(text);
            pump();
        };
    }
    ~FrameFeeder() { link_.Packet().OnPacket = original_; }
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    // The frame handed over last has come out of the link.
    void consumed() {
        inFlight_ = false;
        pump();
    }
    bool idle() const { return !inFlight_ && pending_.empty(); }
    bool backlog() const { return !pending_.empty(); }
    // A frame that yields neither sample nor error should not happen; never wait on it forever.
    void unstick() {
        if (inFlight_ && handedOver_.hasExpired())
            consumed();
    }

private:
    static constexpr size_t MaxPending = 100000;

    void pump() {
        if (inFlight_ || pending_.empty())
            return;
        inFlight_ = true;
        handedOver_.setRemainingTime(2000);
        const std::string text = std::move(pending_.front());
        pending_.pop_front();
        link_.PacketReceived(*sender_, text);
    }

    TCommunicator& link_;
    const TComDataPacket::TPacketEvent original_;
    TComDataPacket* sender_ = nullptr;
    std::deque<std::string> pending_;
    bool inFlight_ = false;
    QDeadlineTimer handedOver_;
};

// Takes the samples out of the link's queue as soon as they come: every 2 ms, every 1 ms while
// frames wait for the link.
class Recorder {
public:
    Recorder(TCommunicator& link, const Options& o) : link_(link), options_(o), feeder_(link) {
        if (o.seconds > 0)
            deadline_.setRemainingTime(qint64(o.seconds * 1000));
        // Messages of the main thread (port switching, receive errors) come while mainReport_
        // is set; any other comes from the link thread: a frame that did not decode.
        link.OnMessage = [this](uint8_t kind, const QString& text) {
            printMessage(kind, text);
            if (!mainReport_)
                feeder_.consumed();
        };
        receiveError_ = link.Port().OnReceiveError;
        link.Port().OnReceiveError = [this](const EComPort& error) {
            mainReport_ = true;
            receiveError_(error);
            mainReport_ = false;
        };
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    ~Recorder() {
        link_.Port().OnReceiveError = receiveError_;
        link_.OnMessage = printMessage;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    int run() {
        timer_.start();
        QCoreApplication::exec();
        return status_;
    }
    void switchPort(bool open) {
        mainReport_ = true;
        link_.SwitchPort(open);
        mainReport_ = false;
    }

private:
    void tick() {
        bool wrote = false;
        TChargeSample sample;
        while (!done() && link_.Samples.Get(&sample)) {
            feeder_.consumed();
            printSample(sample);
            ++taken_;
            wrote = true;
        }
        if (wrote)
            std::fflush(stdout);
        feeder_.unstick();
        timer_.setInterval(feeder_.backlog() ? 1 : 2);
        // A lost line (the error is already on stderr) ends the run once the last samples are out.
        const bool lost =
            link_.Port().ReceiveStopped() && feeder_.idle() && !wrote && lostSeen_++ > 10;
        if (lost)
            status_ = 1;
        if (done() || lost || stopRequested() || deadline_.hasExpired()) {
            timer_.stop();
            QCoreApplication::quit();
        }
    }
    bool done() const { return options_.count && taken_ >= options_.count; }

    TCommunicator& link_;
    const Options& options_;
    FrameFeeder feeder_;
    QTimer timer_;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    std::function<void(const EComPort&)> receiveError_;
    bool mainReport_ = false;
    uint64_t taken_ = 0;
    int lostSeen_ = 0;
    int status_ = 0;
};

int record(const Options& o) {
    installStopSignals();
    CreateScales();
    TCommunicator link;
    setLine(link.Port(), o);
    Recorder recorder(link, o);
    recorder.switchPort(true);
    if (!link.IsPortOpen())
        return 1;
    std::printf("time_s,voltage_V,current_A,temperature,state,error\n");
    std::fflush(stdout);
    const int status = recorder.run();
    if (link.IsPortOpen())
        recorder.switchPort(false);
    return status;
}

} // namespace

int runRecord(const QStringList& args) {
    Options o;
    const int status = parseOptions(args, o);
    return status >= 0 ? status : record(o);
}
