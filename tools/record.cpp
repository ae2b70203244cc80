// chargetool record: the monitor without windows, samples as CSV, and its alarms on stderr.
#include "alarms/alarmcommand.h"
#include "alarms/alarmtell.h"
#include "alarms/chargeralarms.h"
#include "chargers/chargerstore.h"
#include "lab/labsettings.h"
#include "labmqtt/lablive.h"
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "platform/endrequests.h"
#include "platform/registry.h"
#include "runlog/samplecsv.h"
#include "runsummary/summaryjson.h"
#include "serial/comport.h"
#include "tools/common.h"
#include "tools/record_archive.h"
#include "tools/verbs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The figures in this text also stand in the code: 9600 in Options, 50 to 4000000 in parseOptions,
// the 20 ms in Recorder's timer, the once a second in tick(). A change to one of them needs both
// places changed.
const char Help[] =
    R"(usage: chargetool record DEVICE [--baud RATE] [--count N] [--seconds S] [--no-reconnect]
                        [--alarm RULE]... [--alarm-command PROGRAM [ARG...] --]
                        [--lab] [--mqtt URL] [--database CONNINFO] [--spool DIR]
                        [--station NAME] [--charger NAME]

The monitor without windows: opens DEVICE (a serial port such as /dev/ttyUSB0, or the device
printed by chargetool simulate) through the same link as the program and prints every sample
as CSV on stdout:

  time_s,voltage_V,current_A,temperature,state,error

The line runs at RATE baud (default 9600), 8 data bits, no parity, 1 stop bit, no flow
control, whatever the program has stored. The link's messages go to stderr as "[Info] ..."
and "[Error] ..." lines. The link queues frames and samples as the program does, and the
samples are taken every 20 ms, so a busy machine delays rows rather than losing them; should
a queue overflow all the same, a line such as "[Error] 3 samples were lost: the display fell
behind." says how many rows are missing.

When the line is lost (the device is unplugged, the other end goes away), the loss is told
once on stderr and DEVICE is opened again about once a second, silently, until it is back
("[Info] Com port was opened well.") and the rows go on, on the same time axis.

  --baud RATE       line speed in bits a second, 50 to 4000000
  --count N         stop after N samples
  --seconds S       stop after S seconds (fractions allowed)
  --no-reconnect    end the run when the line is lost, with exit status 1
  --alarm RULE      watch the charger by RULE, as the monitor does (several may be given, or
                    several rules in one, separated by ";"): voltage>V, voltage<V, current>A,
                    temperature>X (ADC counts), error, end, nodata>S, lost>S, duration>S. A
                    rule is raised after two samples past its limit and cleared after two past
                    a margin of 1%; each is told on stderr: "[Warning] Alarm: NAME: ...",
                    "[Info] Alarm cleared: NAME: ...", "[Info] Notice: NAME: ..." (NAME:
                    the --charger name, or DEVICE).
  --alarm-command PROGRAM [ARG...] --
                    runs PROGRAM with its arguments (no shell) for each alarm raised or
                    cleared and each notice, the alarm in its environment: CM_ALARM_CHARGER,
                    CM_ALARM_RULE, CM_ALARM_VALUE, CM_ALARM_TEXT, CM_ALARM_TIME,
                    CM_ALARM_EVENT (raised, cleared, notice); killed after 30 s, how it ended
                    told on stderr. The "--" ends its arguments.
  --lab             uses the lab settings stored by the monitor (Settings > Lab): with a
                    broker there, publishes to it as the monitor does (the station's status,
                    and the charger's (named DEVICE) status, samples once a second, latest
                    sample, alarms and the summary of each run that ends; the broker's
                    messages go to stderr; a broker away never holds up the rows); with a
                    database there, every run goes into the lab's archive, as --database does
  --mqtt URL        with --lab: the broker, mqtt://host:1883 or mqtts://host:8883, instead
                    of the stored one
  --database CONNINFO
                    also keeps each charge as a run file in the spool folder, as the
                    monitor's run log does, and uploads it into the lab's archive
                    (PostgreSQL) when it ends, as chargetool upload would; the archive's
                    lines go to stderr, such as "[Info] Archive: run-....csv: uploaded".
                    CONNINFO is a libpq connection string or a service name; passwords
                    come from libpq's own files (~/.pgpass, the service file) and are
                    never shown.
  --spool DIR       where the run files are kept (default: ~/.local/share/chargetool/spool).
                    Runs that cannot go up (the database away, the recorder stopped) wait
                    there and go up when it is back, or at the next start with that DIR.
  --station NAME    the station's name on the broker and in the archive, instead of the
                    stored one (or the host name)
  --charger NAME    the charger's name in the alarms' lines, on the broker, in the run
                    files' names and in the archive (default: DEVICE)

Stops after N samples, S seconds, or on SIGINT or SIGTERM, with exit status 0. Exit status
1: the port cannot be opened at the start, or the line is lost with --no-reconnect.
)";

// Filled by parseOptions and then only read. Recorder keeps a reference to it, so it has to
// outlive the run; runRecord holds it on its stack for that long.
struct Options {
    QString device;
    QString charger; // the charger's name; DEVICE unless --charger gives one
    int32_t baud = 9600;
    uint64_t count = 0; // 0: no limit
    double seconds = 0; // 0: no limit
    bool reconnect = true;
    TAlarmRules alarms;
    QString alarmProgram;
    QStringList alarmArguments;
    bool lab = false;
    QString mqtt, station;
    // Held by pointer so that record() and Recorder, which see the options as const, can still
    // start, feed and finish the archive. It is there even when no archive is wanted; its take()
    // and finish() then return at once.
    std::shared_ptr<RecordArchive> archive = std::make_shared<RecordArchive>();
};

// Takes "--alarm-command PROGRAM [ARG...] --" out of the arguments; false with a message when
// it has no program or no end.
bool takeAlarmCommand(QStringList& args, Options& o, QString& error) {
    // With DEVICE --alarm-command beep -n 2 -- --count 5, at is 1 and end is 5: the program is
    // args[2], its arguments are the 5 - 1 - 2 = 2 entries from index 3, and the erase leaves
    // DEVICE --count 5.
    const qsizetype at = args.indexOf(QStringLiteral("--alarm-command"));
    if (at < 0)
        return true;
    // The first "--" after the option ends the command, so an argument of the program can be
    // anything but "--" itself.
    const qsizetype end = args.indexOf(QStringLiteral("--"), at + 1);
    if (end < 0) {
        error = "--alarm-command wants its PROGRAM and arguments ended by \"--\"";
        return false;
    }
    // When "--" follows at once, args[at + 1] is that "--", which must not be taken for the
    // program.
    if (end == at + 1 || args[at + 1].isEmpty()) {
        error = "--alarm-command wants a PROGRAM";
        return false;
    }
    o.alarmProgram = args[at + 1];
    o.alarmArguments = args.mid(at + 2, end - at - 2);
    // Takes out the option, the command and the closing "--", so the parser sees none of them.
    args.erase(args.begin() + at, args.begin() + end + 1);
    return true;
}

// -1 when the options are good; else the exit status (help printed, or a bad argument).
int parseOptions(QStringList args, Options& o) {
    VerbArgs a("record", Help,
               QStringList{"baud", "count", "seconds", "mqtt", "charger"} +
                   RecordArchive::valuedOptions(),
               QStringList{"no-reconnect"} + RecordArchive::flagOptions(), {"alarm"});
    QString commandError;
    // Has to come before a.parse(): the program's own arguments may look like options of record,
    // and would be read as such if they were still in the list.
    const bool commandTaken = takeAlarmCommand(args, o, commandError);
    if (const int status = a.parse(args); status >= 0)
        return status;
    // Told only after the parser has had its turn, so the parser's own status goes first.
    if (!commandTaken)
        return a.error(commandError);
    // One --alarm may hold several rules, so each text gives a list. A rule that is already there
    // is skipped, so giving it twice does not have it watched and told twice. The first problem
    // found ends the run before anything is opened.
    for (const QString& text : a.values("alarm")) {
        const TAlarmRules rules = TAlarmRules::Parse(text);
        if (!rules.Problems.isEmpty())
            return a.error("--alarm " + rules.Problems.front());
        for (const TAlarmRule& rule : rules.Rules)
            if (std::find(o.alarms.Rules.begin(), o.alarms.Rules.end(), rule) ==
                o.alarms.Rules.end())
                o.alarms.Rules.push_back(rule);
    }
    const QStringList devices = a.positional();
    if (devices.isEmpty())
        return a.error("no DEVICE given");
    if (devices.size() > 1)
        return a.error(QString("unexpected argument '%1'").arg(devices[1]));
    if (devices[0].isEmpty())
        return a.error("DEVICE is empty");
    // 0 stands for "not given", which cannot clash with a real rate, as parseCount is asked for at
    // least 50. Options keeps its default of 9600 in that case.
    uint64_t baud = 0;
    if (a.has("baud") && !parseCount(a.value("baud"), 50, 4000000, baud))
        return a.error(QString("--baud wants bits a second from 50 to 4000000, not '%1'")
                           .arg(a.value("baud")));
    if (a.has("count") && !parseCount(a.value("count"), 1, UINT64_MAX / 2, o.count))
        return a.error(
            QString("--count wants a whole number above 0, not '%1'").arg(a.value("count")));
    if (a.has("seconds") && !parsePositive(a.value("seconds"), 1e9, o.seconds))
        return a.error(
            QString("--seconds wants a number above 0, not '%1'").arg(a.value("seconds")));
    o.lab = a.has("lab");
    // An option that would have no effect is refused rather than ignored: a broker needs --lab, a
    // station's name needs --lab or --database.
    if (a.has("mqtt") && !o.lab)
        return a.error("--mqtt is for --lab");
    if (a.has("station") && !o.lab && !a.has("database"))
        return a.error("--station is for --lab or --database");
    o.mqtt = a.value("mqtt");
    o.station = a.value("station");
    QString archiveError;
    if (!o.archive->configure(a, archiveError))
        return a.error(archiveError);
    o.device = devices[0];
    // Named as a charger of the monitor would be: nothing that breaks a line or a file's name.
    o.charger = CleanChargerName(a.has("charger") ? a.value("charger") : o.device);
    // Also reached without --charger, when nothing of DEVICE is left after the cleaning.
    if (o.charger.isEmpty())
        return a.error("--charger wants a name");
    o.reconnect = !a.has("no-reconnect");
    if (baud)
        o.baud = int32_t(baud);
    return -1;
}

// The member for a standard rate, else brCustom with the rate as CustomBaudRate.
void setLine(TComPort& port, const Options& o) {
    // The settings are made between BeginUpdate and EndUpdate as one change. Each one that matters
    // is set here, because the port may hold other values from the stored settings.
    port.BeginUpdate();
    port.SetPort(o.device);
    // Stays brCustom unless a member's rate equals the wanted one. The loop counts through the
    // enum, so it relies on the standard rates lying without gaps from br110 to br256000.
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

// Serves as the link's OnMessage and the archive's report as well, so link, archive, alarms and
// lab all write to stderr in one form. Flushed for each line, so that messages appear at once.
void printMessage(uint8_t kind, const QString& text) {
    std::fprintf(stderr, "%s%s\n", MessagePrefixes[ShownMessageKind(kind)], qPrintable(text));
    std::fflush(stderr);
}

// With an item size of 1 fwrite returns the bytes taken, so a short count means a row cut off, and
// errno is read straight after it. A row that only fits the buffer can still fail later, which is
// why tick() checks stdout again after the drain.
void printSample(const TChargeSample& s) {
    QByteArray row;
    AppendSampleRow(row, s);
    if (std::fwrite(row.constData(), 1, size_t(row.size()), stdout) != size_t(row.size()))
        stdoutFailed(QString::fromLocal8Bit(std::strerror(errno)));
}

// Takes the samples out of the link's queue as they come, as the program's display cycle does
// but every 20 ms, and reports what the link lost after each drain.
class Recorder {
public:
    // The link, the options and the lab are borrowed, not owned, and have to live as long as the
    // recorder. A null lab means that nothing is published.
    Recorder(TCommunicator& link, const Options& o, TEndRequests& ends, TLabLive* lab)
        : FLink(link), FOptions(o), FLab(lab) {
        FAlarms.SetRules(o.alarms);
        FCommand.SetCommand(o.alarmProgram, o.alarmArguments);
        FCommand.OnEnded = [](const TAlarmCall&, const QString& how, bool ok) {
            printMessage(ok ? mkInfo : mkError, "Alarm program: " + how + '.');
        };
        // The time runs from here, not from the first sample, and is cut to whole milliseconds:
        // --seconds 1.5 gives 1500.
        if (o.seconds > 0)
            FDeadline.setRemainingTime(qint64(o.seconds * 1000));
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { tick(); });
        QObject::connect(&ends, &TEndRequests::Requested, [this] {
            // Only the first request sets the 5 s limit. A second Ctrl+C does not push it further
            // out.
            if (!FStopping)
                FStopDeadline.setRemainingTime(5000);
            FStopping = true;
        });
    }

    // Blocks in the event loop until tick() quits it, then settles what is still open: alarm
    // programs first, then the lab. Returns the exit status that tick() left.
    int run() {
        FTimer.start();
        QCoreApplication::exec();
        // An alarm told at the end still reaches the user's program.
        QDeadlineTimer programs(35000);
        // An alarm program may run for 30 s before it is killed, so the 35 s let one that has just
        // started end and be told. Events must go on being handled here, as the end of a program
        // is reported through them.
        while ((FCommand.Running() > 0 || FCommand.Waiting() > 0) && !programs.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // The closed state goes out before runEnded(), because publish() reads the charge from
        // FRun and runEnded() empties it. A recording without samples has no run to tell.
        if (FLab) {
            // The recording's end ends its run.
            publish(true);
            if (FRun.Samples() > 0)
                runEnded();
        }
        return FStatus;
    }

private:
    // One cycle: drain the queue to stdout, hand the same samples to the archive, the alarms and
    // the lab, then decide whether the run is over. The ending is decided last, so the samples of
    // the final cycle reach all of them.
    void tick() {
        // A lost line that is not reconnected (the error is already on stderr) ends the run once
        // its last frames are out.
        const bool lost = FLink.LineLost() && FLink.Idle();
        // Asked to stop: the frames already received become rows first (unless the link hangs).
        const bool stop = FStopping && (FLink.Idle() || FStopDeadline.hasExpired());
        bool wrote = false;
        TChargeSample sample;
        std::vector<TChargeSample> taken;
        // Stops at the wanted count even when the queue holds more: with --count 3 and five
        // samples waiting, three become rows and two stay behind. lost and stop were read before
        // this loop, so samples queued by then are still taken.
        while (!done() && FLink.Samples.Get(&sample)) {
            printSample(sample);
            ++FTaken;
            wrote = true;
            taken.push_back(sample);
        }
        // Rows that cannot be written end the run: a reader gone, a full disk.
        const bool unwritten = wrote && !stdoutWritten("record");
        // Called on empty drains too, since the archive uses the call to tell how its uploads are
        // going.
        FOptions.archive->take(taken);
        FLink.ReportLosses();
        // FRun is kept only in here, so without rules and without a lab no summary is built up.
        if (FAlarms.Any() || FLab)
            watch(taken);
        if (FLab) {
            FLabCycle.insert(FLabCycle.end(), taken.begin(), taken.end());
            // The timer is not valid before the first publish, so the first cycle publishes at
            // once. After that the samples of about 50 cycles gather in FLabCycle for one message.
            if (!FLabTimer.isValid() || FLabTimer.elapsed() >= 1000)
                publish(false);
        }
        // A line lost after the last wanted sample is no failure, as the run has all its rows.
        // Rows that could not be written are one even then.
        if ((lost && !done()) || unwritten)
            FStatus = 1;
        // The timer has to stop as well as the loop: run() goes on handling events while it waits
        // for alarm programs, and a tick there would record more samples.
        if (done() || lost || stop || unwritten || FDeadline.hasExpired()) {
            FTimer.stop();
            QCoreApplication::quit();
        }
    }
    bool done() const { return FOptions.count && FTaken >= FOptions.count; }

    // The rules on the samples and on the line; a charge that ends is told to "end".
    void watch(const std::vector<TChargeSample>& taken) {
        // All samples of one drain share this time and line state, as they were taken together.
        const QDateTime now = QDateTime::currentDateTime();
        TLineState line;
        line.Away = FLink.Reconnecting() || FLink.LineLost();
        line.Open = FLink.IsPortOpen() && !line.Away;
        line.SilentMs = FLink.SilentForMs();
        for (const TChargeSample& s : taken) {
            // The sample that begins a new charge closes the old one before it is added, so it
            // counts for the new run only. The very first sample finds FRun empty and ends
            // nothing.
            if (FRule.Begins(s) && FRun.Samples() > 0) {
                // The order matters: RunEnded() makes the "end" events, tellEvents() counts what
                // was raised, and runEnded() sends that count and then sets it to zero.
                FAlarms.RunEnded(FRun.Summary(), now);
                tellEvents(); // the alarms of the run that ended are counted in its summary
                runEnded();
            }
            if (FRun.Samples() == 0)
                FRun.SetStart(now);
            FRun.Add(s);
            // The rules see one sample at a time, so a drain that holds the end of one charge and
            // the start of the next keeps the alarms of each in its own run.
            if (FAlarms.Any())
                FAlarms.Cycle({s}, line, now);
        }
        // Rules on time, such as nodata and lost, have to go on when no samples come, which is
        // just when they matter.
        if (taken.empty() && FAlarms.Any())
            FAlarms.Cycle({}, line, now);
        tellEvents();
    }

    void tellEvents() {
        for (const TAlarmEvent& e : FAlarms.TakeEvents()) {
            // Counted before tell(), so an alarm that is not told still counts in the run's
            // summary. Cleared alarms and notices add nothing.
            FRaised += e.What == TAlarmEvent::Raised ? 1 : 0;
            tell(e);
        }
    }

    // An event that TellAlarm does not want told gives neither a line on stderr nor a call of the
    // user's program.
    void tell(const TAlarmEvent& e) {
        const TAlarmTelling told = TellAlarm(e, FOptions.charger);
        if (!told.Told)
            return;
        printMessage(told.Kind, told.Line);
        FCommand.Run(AlarmCallOf(e, FOptions.charger, told.Text));
    }

    // The lab's message of the cycle: the line's state, the alarms, the samples since the last.
    void publish(bool closed) {
        TLabChargerState state;
        state.Name = FOptions.charger;
        state.Port = FOptions.device;
        state.State = closed ? QStringLiteral("closed")
                             : LabChargerStateName(FLink.IsPortOpen(), FLink.Reconnecting(),
                                                   FLink.LineLost(), FLink.SilentForMs());
        // Since moves only when the state's name changes: a state published ten times in a row
        // keeps the time of the first.
        if (state.State != FLabState)
            FLabSince = QDateTime::currentDateTime();
        FLabState = state.State;
        state.Since = FLabSince;
        for (const TActiveAlarm& a : FAlarms.Active())
            state.Alarms.push_back({a.Rule.Text(), AlarmText(a.Rule, a.Value, a.Outcome), a.Since,
                                    a.Acknowledged, a.Rule.Notice()});
        if (FRun.Samples() > 0)
            state.ChargeAh = FRun.Summary().ChargeIn;
        FLab->PublishCharger(state, FLabCycle);
        // Emptied after sending, so each sample is published once. The second is then counted from
        // this publish, not from a fixed beat.
        FLabCycle.clear();
        FLabTimer.start();
    }
    // Closes the run's count with or without a lab. The run's number goes up only when a summary
    // is sent, starting from 1.
    void runEnded() {
        if (FLab)
            FLab->PublishRunEnded(FOptions.charger, SummaryJson(QString(), ++FRuns, FRun.Summary(),
                                                                FOptions.charger, {}, {}, FRaised));
        FRun = TRunSummer();
        FRaised = 0;
    }

    TCommunicator& FLink;
    const Options& FOptions;
    TLabLive* FLab;
    std::vector<TChargeSample> FLabCycle;
    QElapsedTimer FLabTimer;
    QString FLabState;
    QDateTime FLabSince;
    int FRuns = 0;
    int FRaised = 0; // alarms raised in the run under way
    QTimer FTimer;
    QDeadlineTimer FDeadline{QDeadlineTimer::Forever};
    bool FStopping = false;
    // Expired from the start, as a QDeadlineTimer is by default, so it means something only once
    // FStopping is set.
    QDeadlineTimer FStopDeadline;
    uint64_t FTaken = 0;
    int FStatus = 0;
    TChargerAlarms FAlarms;
    TAlarmCommand FCommand;
    TRunRule FRule;
    TRunSummer FRun; // of the charge under way, for "end" and the lab
};

// The lab's publisher from the stored settings and the options; none, with the reason on
// stderr, when it cannot start.
std::unique_ptr<TLabLive> startLab(const Options& o) {
    QStringList problems;
    TLabSettings settings = LoadLabSettings(&problems);
    for (const QString& problem : problems)
        printMessage(mkWarning, problem + '.');
    // The options replace the stored values for this run only; nothing is written back to the
    // settings.
    if (!o.mqtt.isEmpty())
        settings.Mqtt = o.mqtt;
    if (!o.station.isEmpty())
        settings.Station = o.station;
    auto lab = std::make_unique<TLabLive>(settings, [](const QString& level, const QString& text) {
        printMessage(level == "Error" ? mkError : level == "Warning" ? mkWarning : mkInfo, text);
    });
    if (lab->State().Kind == TLabLinkState::Off)
        return nullptr;
    lab->SetChargers({o.charger});
    return lab;
}

// Sets things up in the order in which they can fail: the lab's settings, the port, the archive,
// stdout. The CSV header comes after the first three, so a failed start leaves stdout empty.
int record(const Options& o) {
    std::signal(SIGPIPE, SIG_IGN); // a reader gone shows as a failed write
    TEndRequests ends; // SIGINT, SIGTERM, SIGHUP: caught from the start, handled in the run
    CreateScales();
    TCommunicator link;
    const QString notice = TakeRegistryNotice(); // the link has loaded the stored settings
    if (!notice.isEmpty())
        printMessage(mkError, notice);
    setLine(link.Port(), o);
    std::unique_ptr<TLabLive> lab;
    // With --lab, a broker or an archive will do.
    const bool broker = o.lab && (!o.mqtt.isEmpty() || LoadLabSettings().MqttOn());
    if (o.lab && !broker && !o.archive->on()) {
        printMessage(mkError, "No lab broker or archive is set: give --mqtt URL or --database "
                              "CONNINFO, or set them in the monitor's lab settings.");
        return 1;
    }
    if (broker && !(lab = startLab(o)))
        return 1;
    // Set before the port is opened, so that the reason for a failed open reaches stderr.
    link.OnMessage = printMessage;
    link.SwitchPort(true); // a missing device at the start fails, so that scripts notice
    if (!link.IsPortOpen())
        return 1;
    // Comes after the check above: reconnecting is for a line that has worked once, not for a
    // device missing at the start.
    link.SetReconnect(o.reconnect);
    QString archiveError;
    // Started only once the port is open, so a wrong DEVICE neither makes a spool folder nor
    // starts uploads.
    if (o.archive->on() && !o.archive->start(o.charger, printMessage, archiveError)) {
        printMessage(mkError, "Archive: " + archiveError + '.');
        return 1;
    }
    std::printf("%s\n", SampleCsvHeader);
    // The recorder is gone at the end of this statement, before the archive is finished and the
    // port closed. If the header cannot be written there is no run at all, and the status is 1.
    const int status = stdoutWritten("record") ? Recorder(link, o, ends, lab.get()).run() : 1;
    o.archive->finish(30000);
    if (link.PortWanted())
        link.SwitchPort(false);
    return status;
}

} // namespace

int runRecord(const QStringList& args) {
    Options o;
    // A status of 0, as after the help, also ends here; only -1 goes on to record.
    const int status = parseOptions(args, o);
    return status >= 0 ? status : record(o);
}
