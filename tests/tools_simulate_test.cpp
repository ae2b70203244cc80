// chargetool simulate, run as a user runs it, read through its pseudo-terminal.
#include "testtools.h"

#include "link/Scale.h"
#include "link/decode.h"
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Starts the simulator as a child process, reads the pseudo-terminal named on its first output
// line, and checks the frames, the log, the final report and the exit status. Tests of the frames
// go through runAndRead, which repeats runOnce until no frame was dropped; scanFrames then splits
// the bytes and decode turns 16 digits into a sample. Tests that need the process while it runs,
// or expect drops or a failed log, drive Tool and DeviceReader themselves. The device line has to
// come first, since the reader opens what it names.
class SimulateTest : public ToolTest {
protected:
    // Runs the simulator with ARGS, reads its device to the end; the bytes and the log lines.
    // A reader starved by a loaded machine makes the simulator drop frames, as a real line would;
    // such a run shows nothing of what is tested, so it is run again.
    void runAndRead(const QStringList& args, QByteArray& bytes, QList<QByteArray>* log = nullptr) {
        for (int attempt = 1; attempt <= 5; ++attempt) {
            bytes.clear();
            const QByteArray report = runOnce(args, bytes, log);
            // The leading space matters: "10 dropped" contains "0 dropped" but not " 0 dropped". A
            // recorded failure ends the loop as well, because another run could not take it back.
            if (HasFailure() || report.contains(" 0 dropped"))
                return;
        }
        // This does not stop the caller, which goes on with the bytes of the fifth run.
        ADD_FAILURE() << "frames were dropped in every run";
    }
    // One run; what the simulator reported at its end.
    QByteArray runOnce(const QStringList& args, QByteArray& bytes, QList<QByteArray>* log) {
        Tool sim(registry());
        sim.start(QStringList{"simulate", "--log", path("frames.log")} + args);
        const QString device = sim.firstLine();
        DeviceReader reader;
        if (!device.startsWith("/dev/") || !reader.open(device)) {
            // GoogleTest's ASSERT macros need a void function, so the failure is recorded and an
            // empty report returned; HasFailure() in runAndRead then prevents a repeat.
            ADD_FAILURE() << "no device: " << sim.err().constData();
            return {};
        }
        // The line is drained before waiting for the exit: with nobody reading, the simulator
        // drops frames once the line is full.
        EXPECT_TRUE(reader.readToEnd(bytes));
        EXPECT_TRUE(sim.finish());
        EXPECT_EQ(sim.exitCode(), 0) << sim.err().constData();
        if (log) {
            QFile file(path("frames.log"));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            *log = file.readAll().split('\n');
            // The newline at the end of the file leaves an empty last piece; without it the size
            // of the list is the number of log lines.
            log->removeAll(QByteArray());
        }
        return sim.err();
    }
};

TChargeSample decode(const QByteArray& digits) {
    // The time base starts at 0 for each frame, so nothing carries over between calls; the tests
    // use only State, Error, Voltage and Current.
    double timeBase = 0;
    return DecodeFrame(digits.toStdString(), timeBase, 1.0);
}

TEST_F(SimulateTest, FramesFollowTheChargeCycle) {
    QByteArray bytes;
    runAndRead({"--frames", "300", "--rate", "2000"}, bytes);
    QByteArray trailing;
    const auto frames = scanFrames(bytes, &trailing);
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_TRUE(trailing.isEmpty());

    QList<TChargeSample> charge; // the current run of charging frames
    int completed = 0, sleeps = 0, cycles = 0;
    // No state has this value, so a first frame in state 7 counts as the start of a cycle.
    int previousState = -1;
    for (const ScannedFrame& f : frames) {
        ASSERT_TRUE(f.before.isEmpty());
        ASSERT_EQ(f.digits.size(), 16);
        const TChargeSample s = decode(f.digits);
        // Only the change to state 7 counts, so several such frames in a row are one cycle.
        if (s.State == 7 && previousState != 7) {
            ++cycles;
            charge.clear();
        }
        // The closing frames, state 6 with error 3, are kept out of the list, so they enter
        // neither the comparison of neighbours nor the count of 120.
        if (s.State == 6 && s.Error == 0)
            charge << s;
        else if (s.State == 6 && s.Error == 3)
            ++completed;
        else if (s.State == 8)
            ++sleeps;
        else
            ASSERT_TRUE(s.State == 7 && s.Error == 0) << f.digits.constData();
        if (charge.size() > 1) {
            EXPECT_GE(charge.last().Voltage, charge[charge.size() - 2].Voltage);
            EXPECT_LE(charge.last().Current, charge[charge.size() - 2].Current);
        }
        // Sleep frames do not clear the list, so each of them still sees the whole charge before
        // it.
        if (s.State == 8) {
            EXPECT_EQ(charge.size(), 120); // a full charge ran before the sleep
        }
        previousState = s.State;
    }
    EXPECT_EQ(decode(frames.front().digits).State, 7);
    // At 132 frames a cycle, 300 frames hold two whole cycles and 36 frames of a third.
    EXPECT_GE(cycles, 2);
    EXPECT_GT(completed, 0);
    EXPECT_GT(sleeps, 0);
}

// A later start of the cycle gives the same frames as a run from its start gives there.
TEST_F(SimulateTest, CycleStartBeginsWithinTheCycle) {
    QByteArray full, late;
    runAndRead({"--frames", "15", "--rate", "2000"}, full);
    runAndRead({"--frames", "5", "--rate", "2000", "--cycle-start", "10"}, late);
    const auto frames = scanFrames(full);
    ASSERT_EQ(frames.size(), 15u);
    // Frames 10 to 14 with their S and P put back; comparing whole byte strings also rules out
    // stray bytes between them.
    QByteArray want;
    for (std::size_t i = 10; i < 15; ++i)
        want += "S" + frames[i].digits + "P";
    EXPECT_EQ(late, want);
    // Frame 0 is in state 7, so a state of 6 here shows that the late run really began further on.
    EXPECT_EQ(decode(frames[10].digits).State, 6);
}

TEST_F(SimulateTest, SameSeedGivesTheSameBytes) {
    QByteArray first, again, other;
    const QStringList args{"--frames", "200", "--rate", "5000", "--faults", "all"};
    runAndRead(args + QStringList{"--seed", "42"}, first);
    runAndRead(args + QStringList{"--seed", "42"}, again);
    runAndRead(args + QStringList{"--seed", "43"}, other);
    // A plain frame is 18 bytes, S, 16 digits and P, so 200 of them are 3600; more than that shows
    // that faults added bytes.
    EXPECT_GT(first.size(), 200 * 18);
    EXPECT_EQ(first, again);
    // Without this, a simulator that ignored --seed would pass.
    EXPECT_NE(first, other);
}

// What each fault leaves on the line, seen from the reader's side.
bool showsOnTheLine(const QString& fault, const std::vector<ScannedFrame>& frames) {
    for (const ScannedFrame& f : frames) {
        const bool hex = isHex(f.digits);
        if (fault == "noise" && !f.before.isEmpty())
            return true;
        if (fault == "nonhex" && !hex)
            return true;
        // Asking for hex digits keeps a damaged frame of the nonhex kind from passing as a short
        // one.
        if (fault == "short" && hex && f.digits.size() < 16)
            return true;
        if (fault == "long" && hex && f.digits.size() > 98)
            return true;
        if (fault == "unknown" && hex && f.digits.size() == 16) {
            const TChargeSample s = decode(f.digits);
            // The frame is well formed, so only its values give it away: state 9 or error 4
            // counts, state 8 with error 3 does not.
            if (s.State > 8 || s.Error > 3)
                return true;
        }
    }
    // For burst this is always true, so the callers' checks of the log are what prove it.
    return fault == "burst"; // one write or several: the line does not tell
}

TEST_F(SimulateTest, EachFaultAppearsAndNothingElse) {
    for (const QString fault : {"noise", "nonhex", "short", "long", "burst", "unknown"}) {
        SCOPED_TRACE(fault.toStdString());
        QByteArray bytes;
        QList<QByteArray> log;
        runAndRead({"--frames", "150", "--rate", "5000", "--faults", fault, "--seed", "9"}, bytes,
                   &log);
        QSet<QByteArray> kinds;
        for (const QByteArray& line : log)
            kinds << line.left(line.indexOf(' '));
        // Equal sets demand both kinds: a run of faults alone fails, as does one with a third
        // kind.
        EXPECT_EQ(kinds, (QSet<QByteArray>{"plain", fault.toLatin1()}));
        EXPECT_EQ(log.size(), 150);
        EXPECT_TRUE(showsOnTheLine(fault, scanFrames(bytes)));
    }
}

TEST_F(SimulateTest, AllFaultsTogether) {
    QByteArray bytes;
    QList<QByteArray> log;
    runAndRead({"--frames", "400", "--rate", "5000", "--faults", "all", "--seed", "1"}, bytes,
               &log);
    const auto frames = scanFrames(bytes);
    for (const QString fault : {"noise", "nonhex", "short", "long", "burst", "unknown"}) {
        EXPECT_TRUE(showsOnTheLine(fault, frames)) << fault.toStdString();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QByteArray& l) {
            return l.startsWith(fault.toLatin1());
        })) << fault.toStdString();
    }
}

TEST_F(SimulateTest, LinkAndPortListingLastWhileItRuns) {
    const QString link = path("charger");
    const QString name = "\\Device\\chargetool:" + QFileInfo(link).absoluteFilePath();
    // This process must read the same registry file as the simulator writes; the setting outlives
    // the test, so it is undone at the end.
    SetRegistryFile(registry());
    auto listed = [&] {
        // The key is opened anew at each call, as the entry comes and goes while the test runs.
        TRegKey key;
        TRegValue value;
        return key.OpenRead(TRegRoot::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM") == 0 &&
               key.Read(name, value) == 0 &&
               RegDataText(value.Data) == QFileInfo(link).absoluteFilePath();
    };

    ASSERT_TRUE(QFile::link("/nonexistent/pts/99", link)); // left by a run that was killed
    Tool sim(registry());
    sim.start({"simulate", "--link", link});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), device);
    EXPECT_TRUE(listed());

    // Without --frames the simulator does not end by itself; a normal exit with status 0 shows
    // that it handled the request and could clean up.
    sim.terminate();
    ASSERT_TRUE(sim.finish());
    EXPECT_FALSE(sim.crashed());
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_TRUE(sim.err().contains("0 frames sent")) << sim.err().constData();
    // exists() follows the link and is false for a dangling one, so isSymLink() is needed to see a
    // link left behind.
    EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
    EXPECT_FALSE(listed());
    SetRegistryFile(QString());
}

TEST_F(SimulateTest, LinkNeverReplacesAFile) {
    const QString file = path("precious");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // One frame bounds the run, should the simulator accept the path after all.
    const ToolResult r = runTool({"simulate", "--link", file, "--frames", "1"}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("not a symbolic link")) << r.err.constData();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
}

// A reader that opens the line and never reads: frames are dropped, the simulator goes on.
TEST_F(SimulateTest, NeverBlocksOnAReaderThatDoesNotRead) {
    Tool sim(registry());
    // 5000 frames of 18 bytes are 90000 bytes, far more than a pseudo-terminal holds unread.
    sim.start({"simulate", "--frames", "5000", "--rate", "100000"});
    const QString device = sim.firstLine();
    DeviceReader reader;
    ASSERT_TRUE(reader.open(device));
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 0);
    const QByteArray err = sim.err();
    unsigned long long sent = 0, dropped = 0;
    ASSERT_EQ(std::sscanf(err.constData(), "chargetool simulate: %llu frames sent, %llu dropped",
                          &sent, &dropped),
              2)
        << err.constData();
    // Each frame is counted once, as sent or as dropped; the next check shows that the line really
    // filled up.
    EXPECT_EQ(sent + dropped, 5000u);
    EXPECT_GT(dropped, 0u);
}

// A log that cannot be written (a full disk here) ends the run: status 1 and the reason, not a
// log short of frames with a 0.
TEST_F(SimulateTest, ALogThatCannotBeWrittenEndsTheRunWithTheReason) {
    // On Linux every write to this device fails with "No space left on device", so no disk has to
    // be filled.
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Tool sim(registry());
    sim.start({"simulate", "--rate", "50", "--log", "/dev/full"}); // no end of its own
    const QString device = sim.firstLine();
    DeviceReader reader;
    ASSERT_TRUE(reader.open(device)) << sim.err().constData();
    QByteArray bytes;
    // With no --frames given, reading reaches the end only because the failed log stops the run.
    EXPECT_TRUE(reader.readToEnd(bytes));
    ASSERT_TRUE(sim.finish());
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.err().startsWith(
        "chargetool simulate: cannot write /dev/full: No space left on device\n"))
        << sim.err().constData();
}

} // namespace
