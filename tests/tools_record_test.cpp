// chargetool record on a simulated charger, and on lines it cannot use.
#include "testtools.h"

#include "testpty.h"

#include "link/Scale.h"
#include "link/decode.h"
#include "serial/comport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using RecordTest = ToolTest;

const QByteArray Header = "time_s,voltage_V,current_A,temperature,state,error";

QList<QList<QByteArray>> rowsOf(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), Header);
    QList<QList<QByteArray>> rows;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            rows << line.split(',');
    return rows;
}

// Every frame sent comes out as its row, in order, with the program's scaled values: none lost,
// however late the reader runs, and no loss reported.
TEST_F(RecordTest, EverySimulatedFrameBecomesItsRow) {
    Tool sim(registry());
    sim.start({"simulate", "--frames", "500", "--rate", "200", "--log", path("frames.log")});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    Tool rec(registry());
    rec.start({"record", device, "--count", "500"});
    ASSERT_TRUE(rec.finish(120000));
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.err().contains("500 frames sent, 0 dropped")) << sim.err().constData();
    EXPECT_EQ(rec.exitCode(), 0) << rec.err().constData();
    EXPECT_TRUE(rec.err().startsWith("[Info] Com port was opened well.\n"))
        << rec.err().constData();
    EXPECT_FALSE(rec.err().contains("were lost")) << rec.err().constData();

    QFile log(path("frames.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<QByteArray> frames = log.readAll().split('\n');
    frames.removeAll(QByteArray());
    ASSERT_EQ(frames.size(), 500);
    const auto rows = rowsOf(rec.out());
    ASSERT_EQ(rows.size(), 500);
    double lastTime = 0;
    for (int i = 0; i < 500; ++i) {
        const QByteArray text = frames[i].mid(frames[i].indexOf(' ') + 2).chopped(1);
        double timeBase = 0;
        const TChargeSample want = DecodeFrame(text.toStdString(), timeBase, 1.0);
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[1].toDouble(), want.Voltage) << "row " << i;
        EXPECT_EQ(row[2].toDouble(), want.Current) << "row " << i;
        EXPECT_EQ(row[3].toDouble(), want.Temperature) << "row " << i;
        EXPECT_EQ(row[4].toInt(), want.State) << "row " << i;
        EXPECT_EQ(row[5].toInt(), want.Error) << "row " << i;
        const double time = row[0].toDouble();
        if (want.State == 7 || want.State == 8) {
            EXPECT_EQ(time, 0.0) << "row " << i;
        } else {
            EXPECT_GE(time, lastTime) << "row " << i;
        }
        lastTime = time;
    }
}

TEST_F(RecordTest, MissingDeviceFailsWithThePortError) {
    const ToolResult r = runTool({"record", path("no-such-device")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith("[Error] Unable to open com port (win error code: "))
        << r.err.constData();
}

// Two programs on one line: a port this program holds refuses chargetool record with its busy
// error, under its name and under another name of the device, and a port record holds refuses
// this program in the same way.
TEST_F(RecordTest, APortHeldByAnotherProgramIsBusy) {
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    const QString link = path("charger");
    ASSERT_TRUE(QFile::link(line.Name, link));
    const QByteArray busy = "[Error] Unable to open com port (win error code: 16)\n";
    {
        TComPort held;
        held.SetPort(line.Name);
        held.Open();
        for (const QString& name : {line.Name, link}) {
            const ToolResult r = runTool({"record", name, "--no-reconnect"}, registry());
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.startsWith(busy)) << r.err.constData();
        }
    }
    Tool rec(registry());
    rec.start({"record", link, "--no-reconnect"});
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().startsWith(Header); })) << rec.err().constData();
    for (const QString& name : {line.Name, link}) {
        TComPort port;
        port.SetPort(name);
        try {
            port.Open();
            ADD_FAILURE() << "opened " << name.toStdString();
        } catch (const EComPort& error) {
            EXPECT_EQ(QByteArray(error.what()) + '\n', busy.mid(8));
        }
    }
    rec.terminate();
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 0) << rec.err().constData();
}

// Bad frames become "[Error] " lines; the good ones still become rows; a lost line ends the run
// when it is not to be reconnected.
TEST_F(RecordTest, BadFramesAreReportedAndALostLineEndsTheRun) {
    Tool sim(registry());
    sim.start({"simulate", "--frames", "300", "--rate", "300", "--faults", "nonhex,short", "--seed",
               "4", "--log", path("frames.log")});
    const QString device = sim.firstLine();
    Tool rec(registry());
    rec.start({"record", device, "--no-reconnect"});
    ASSERT_TRUE(sim.finish());
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 1);
    const QByteArray err = rec.err();
    EXPECT_TRUE(err.contains("[Error] The string lenght less then index\n")) << err.constData();
    EXPECT_TRUE(err.contains("is not a valid integer value\n")) << err.constData();
    for (const QByteArray& line : err.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("[Info] ") || line.startsWith("[Error] "))
            << line.constData();
    // Nothing is lost: each plain frame sent is a row, in order, and each damaged one an error.
    QFile log(path("frames.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<TChargeSample> plain;
    int damaged = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith("plain ")) {
            double timeBase = 0;
            plain << DecodeFrame(line.mid(7).chopped(1).toStdString(), timeBase, 1.0);
        } else if (!line.isEmpty()) {
            ++damaged;
        }
    }
    ASSERT_EQ(plain.size() + damaged, 300);
    EXPECT_EQ(err.count("[Error] The string lenght less then index\n") +
                  err.count(" is not a valid integer value\n"),
              damaged);
    const auto rows = rowsOf(rec.out());
    ASSERT_EQ(rows.size(), plain.size());
    for (int i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6);
        EXPECT_EQ(rows[i][3].toDouble(), plain[i].Temperature) << "row " << i;
        EXPECT_EQ(rows[i][4].toInt(), plain[i].State) << "row " << i;
    }
}

// A hostile line: frame bytes reach stderr printable, never as control bytes for the terminal,
// and the lost line is told with the system's cause (EIO for a pseudo-terminal whose other end
// went away).
TEST_F(RecordTest, LineBytesArePrintedPrintableAndALostLineTellsItsCause) {
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    Tool rec(registry());
    rec.start({"record", line.Name, "--no-reconnect"});
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().startsWith(Header); })); // the port is open
    line.Write(std::string("S\0"
                           "1020400FF9C0123P",
                           18));
    line.Write("S\x1b[2J\x1b[31m0400FF9C0123P");
    line.Write("S\xC3\xA9"
               "020400FF9C0123\nP");
    line.Write("S01020400FF9C0123P");
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().count('\n') >= 2; })) << rec.err().constData();
    line.CloseMaster();
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 1);
    EXPECT_EQ(rec.err(), "[Info] Com port was opened well.\n"
                         "[Error] '$\\x001' is not a valid integer value\n"
                         "[Error] '$\\x1B[' is not a valid integer value\n"
                         "[Error] '$\\xC3\\xA9' is not a valid integer value\n"
                         "[Error] ReadFile function failed (win error code: 5)\n"
                         "[Info] Com port was closed\n");
    EXPECT_EQ(rowsOf(rec.out()).size(), 1);
}

// The rows printed so far, complete lines only.
QList<QList<QByteArray>> completeRows(const QByteArray& out) {
    return out.contains('\n') ? rowsOf(out.left(out.lastIndexOf('\n') + 1))
                              : QList<QList<QByteArray>>();
}

// The simulator killed (and once stopped) and started again on the same path: the rows go on
// by themselves, each gap told by one error line and a line that the port is waited for, and
// ended by one more "opened well" line, on one time axis.
TEST_F(RecordTest, ALostLineIsOpenedAgainAndTheRowsGoOn) {
    const QString link = path("charger");
    // Frames of charging only, so that nothing restarts the time axis.
    const QStringList simulate{"simulate", "--link", link, "--rate", "20", "--cycle-start", "10"};
    auto sim = std::make_unique<Tool>(registry());
    sim->start(simulate);
    ASSERT_FALSE(sim->firstLine().isEmpty()) << sim->err().constData();
    Tool rec(registry());
    rec.start({"record", link});
    const auto rows = [&] { return completeRows(rec.pollOut()); };
    QByteArray want = "[Info] Com port was opened well.\n";
    for (int gap = 1; gap <= 2; ++gap) {
        const auto before = rows().size();
        ASSERT_TRUE(waitFor([&] { return rows().size() >= before + 3; })) << rec.err().constData();
        if (gap == 1)
            sim->kill();
        else
            sim->terminate();
        ASSERT_TRUE(sim->finish());
        want += "[Error] ReadFile function failed (win error code: 5)\n";
        want += "[Info] Waiting for " + link.toUtf8() + " to come back.\n";
        ASSERT_TRUE(waitFor([&] {
            rec.pollOut();
            return rec.err() == want;
        })) << rec.err().constData();

        sim = std::make_unique<Tool>(registry());
        sim->start(simulate);
        ASSERT_FALSE(sim->firstLine().isEmpty()) << sim->err().constData();
        want += "[Info] Com port was opened well.\n";
        const auto lost = rows().size();
        ASSERT_TRUE(waitFor([&] { return rows().size() >= lost + 3; })) << rec.err().constData();
        EXPECT_EQ(rec.err(), want);
    }
    rec.terminate();
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 0);
    EXPECT_EQ(rec.err(), want + "[Info] Com port was closed\n");
    double last = -1;
    for (const auto& row : rowsOf(rec.out())) {
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[4], "6");
        EXPECT_GT(row[0].toDouble(), last) << "the time axis went back";
        last = row[0].toDouble();
    }
}

TEST_F(RecordTest, StopsOnSignalAndAfterItsTime) {
    Tool sim(registry());
    sim.start({"simulate", "--rate", "50"});
    const QString device = sim.firstLine();

    Tool timed(registry());
    timed.start({"record", device, "--seconds", "0.3"});
    ASSERT_TRUE(timed.finish());
    EXPECT_EQ(timed.exitCode(), 0) << timed.err().constData();
    EXPECT_TRUE(timed.out().startsWith(Header));

    Tool rec(registry());
    rec.start({"record", device, "--baud", "115200"});
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().count('\n') >= 4; }));
    rec.terminate();
    ASSERT_TRUE(rec.finish());
    EXPECT_FALSE(rec.crashed());
    EXPECT_EQ(rec.exitCode(), 0);
    EXPECT_TRUE(rec.err().endsWith("[Info] Com port was closed\n")) << rec.err().constData();

    sim.terminate();
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 0);
}

// SIGTERM and SIGINT end the recording with status 0 once every frame taken off the line is a row
// on stdout.
TEST_F(RecordTest, AStopSignalLeavesEveryRowReceivedSoFar) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TPseudoTerminal line;
        ASSERT_FALSE(line.Name.isEmpty());
        Tool rec(registry());
        rec.start({"record", line.Name});
        ASSERT_EQ(rec.firstLine(), QString(Header)) << rec.err().constData(); // the port is open
        const int frames = 150;
        std::string bytes;
        for (int tag = 1; tag <= frames; ++tag) {
            char frame[24];
            std::snprintf(frame, sizeof frame, "S060004000064%04XP", unsigned(tag));
            bytes += frame;
        }
        line.Write(bytes);
        const auto unread = [&] {
            int n = -1;
            ::ioctl(line.Slave, FIONREAD, &n);
            return n;
        };
        ASSERT_TRUE(waitFor([&] { return unread() == 0; })); // all taken off the line
        rec.signal(sig);
        ASSERT_TRUE(rec.finish());
        EXPECT_FALSE(rec.crashed());
        EXPECT_EQ(rec.exitCode(), 0) << rec.err().constData();
        const auto rows = rowsOf(rec.out());
        ASSERT_EQ(rows.size(), frames) << rec.err().constData();
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(rows[i].value(3).toDouble(), i + 1) << "row " << i;
    }
}

// Rows that cannot be written end the recording with status 1 and the reason: a full disk before
// the first row, or a reader that went away in the middle (stdout a pipe nobody reads).
TEST_F(RecordTest, RowsThatCannotBeWrittenEndTheRecordingWithTheReason) {
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    if (QFileInfo::exists("/dev/full")) {
        Tool full(registry());
        full.sendOutTo("/dev/full");
        full.start({"record", line.Name});
        ASSERT_TRUE(full.finish());
        EXPECT_EQ(full.exitCode(), 1);
        EXPECT_TRUE(full.err().contains("chargetool record: cannot write to stdout: No space left "
                                        "on device\n"))
            << full.err().constData();
    }

    // stdout a pipe (a named one, so the test holds its reading end) whose reader goes away.
    const QByteArray fifo = QFile::encodeName(path("rows"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Tool rec(registry());
    rec.sendOutTo(path("rows"));
    rec.start({"record", line.Name});
    QByteArray header;
    ASSERT_TRUE(waitFor([&] {
        char bytes[256];
        const ssize_t n = ::read(reader, bytes, sizeof bytes);
        if (n > 0)
            header.append(bytes, n);
        return header.contains('\n') || rec.ended(0);
    }));
    EXPECT_EQ(header, Header + "\n") << rec.err().constData();
    ::close(reader);
    int tag = 0;
    ASSERT_TRUE(waitFor([&] {
        char frame[24];
        std::snprintf(frame, sizeof frame, "S060004000064%04XP", unsigned(++tag & 0xFFFF));
        line.Write(frame);
        return rec.ended(20);
    }));
    ASSERT_TRUE(rec.finish());
    EXPECT_FALSE(rec.crashed());
    EXPECT_EQ(rec.exitCode(), 1);
    EXPECT_TRUE(rec.err().contains("chargetool record: cannot write to stdout: Broken pipe\n"))
        << rec.err().constData();
}

} // namespace

namespace {

// record's alarms on a real line: a voltage over its limit, a line gone silent and a line lost,
// each raised and cleared on stderr and given to the user's program.
TEST_F(RecordTest, AlarmsAreToldOnStderrAndGivenToTheUsersProgram) {
    const QString script = path("alarm.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\necho \"$CM_ALARM_EVENT $CM_ALARM_RULE $1\" >> \"$(dirname \"$0\")/got\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto line = std::make_unique<TPseudoTerminal>();
    const QString link = path("charger");
    ASSERT_TRUE(QFile::link(line->Name, link));
    Tool rec(registry());
    rec.start({"record", link, "--alarm", "voltage>3;nodata>1", "--alarm", "lost>1",
               "--alarm-command", script, "first arg", "--"});
    ASSERT_TRUE(waitFor([&] { return rec.pollOut().startsWith(Header); }));
    const QString got = path("got");
    const auto seen = [&](const QByteArray& what) {
        return waitFor([&] {
            rec.pollOut();
            return rec.err().contains(what);
        });
    };
    line->Write("S0600040000640123PS0600040000640123P"); // 3.077 V, twice
    ASSERT_TRUE(seen("[Warning] Alarm: " + link.toUtf8() + ": voltage 3.077 V above 3.\n"))
        << rec.err().constData();
    // Silent for more than a second: no data.
    ASSERT_TRUE(seen("[Warning] Alarm: " + link.toUtf8() + ": no data for 1 s.\n"));
    line->Write("S0600020000640123PS0600020000640123P"); // 1.54 V, twice: below the margin
    ASSERT_TRUE(seen("[Info] Alarm cleared: " + link.toUtf8() + ": data again.\n"));
    ASSERT_TRUE(
        seen("[Info] Alarm cleared: " + link.toUtf8() + ": voltage back at 1.538 V (limit 3).\n"));
    // The line goes: away for more than a second while it is opened again.
    line->CloseMaster();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(seen("[Warning] Alarm: " + link.toUtf8() + ": line away for 1 s.\n"));
    rec.terminate();
    ASSERT_TRUE(rec.finish());
    EXPECT_EQ(rec.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return QFile(got).size() > 0 && rec.err().contains("program"); }));
    QFile f(got);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The programs run side by side: the order they write in is theirs.
    QList<QByteArray> calls = f.readAll().trimmed().split('\n');
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<QByteArray>{"cleared nodata>1 first arg", "cleared voltage>3 first arg",
                                        "raised lost>1 first arg", "raised nodata>1 first arg",
                                        "raised voltage>3 first arg"}));
    EXPECT_TRUE(rec.err().contains("[Info] Alarm program: exit status 0.\n"));
}

TEST_F(RecordTest, ABadAlarmOrACommandWithoutItsEndIsRefused) {
    for (const QStringList& args : {QStringList{"record", "dev", "--alarm", "volts>3"},
                                    QStringList{"record", "dev", "--alarm-command", "prog", "arg"},
                                    QStringList{"record", "dev", "--alarm-command", "--"}}) {
        const ToolResult r = runTool(args, registry());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("chargetool record: ")) << r.err.constData();
    }
    const ToolResult bad = runTool({"record", "dev", "--alarm", "volts>3"}, registry());
    EXPECT_TRUE(bad.err.contains("--alarm 'volts>3': no such rule")) << bad.err.constData();
}

} // namespace
