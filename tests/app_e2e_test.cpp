// The real main window with the simulated charger of chargetool on a pseudo-terminal.
#include "app_fixture.h"

#include <QFile>
#include <QProcess>
#include <QToolButton>

#include <gtest/gtest.h>

// Runs the main window against a simulated charger in a child process, from opening the port to
// closing it. The fixture starts the simulator, takes the device path from its first output line
// and gives that path to the window's port. The simulator's own frame log then says what the
// message panel must show at the end. The order matters: the log is read once the simulator has
// exited, and only then are the graphs reset.
CM_QT_TEST_ENVIRONMENT;

namespace {

class EndToEndTest : public MainWindowFixture {
protected:
    void TearDown() override {
        // Reached with the process still running when an assertion ended the test early; it gets
        // up to 20 s to exit before the window's fixture is torn down.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(20000);
        }
        MainWindowFixture::TearDown();
    }
    // Starts the simulator and returns the path of its device.
    QString StartSimulator(const QStringList& args) {
        sim.start(CHARGETOOL_PATH, QStringList{"simulate"} + args);
        if (!sim.waitForStarted(20000))
            return {};
        // An exit also ends the wait, so a simulator that fails at once gives an empty path, as a
        // failed start does; the caller checks for that.
        WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; });
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    bool AllGraphsHavePoints() const {
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
            if (Xs(g).empty())
                return false;
        }
        return true;
    }

    QProcess sim;
};

// State and error of the last frame the simulator logged ("<kind> S<hex>P").
bool LastLoggedFrame(const QString& logFile, int& state, int& error) {
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // The first two hex digits after S are the state, the next two the error: "S0A01...P" gives 10
    // and 1. An empty log still splits into one empty line, whose conversion fails, so the result
    // is false.
    const QByteArray frame = lines.last().mid(lines.last().indexOf('S') + 1);
    bool ok1 = false, ok2 = false;
    state = frame.mid(0, 2).toInt(&ok1, 16);
    error = frame.mid(2, 2).toInt(&ok2, 16);
    return ok1 && ok2;
}

} // namespace

TEST_F(EndToEndTest, LiveCurvesFromTheSimulatorThenReset) {
    const QString logFile = dir.filePath("frames.log");
    const QString device = StartSimulator({"--rate", "20", "--frames", "60", "--log", logFile});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().toStdString();

    w->show(); // the refresh timer keeps running: real ticks
    w->Communicator->Port().SetPort(device);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen()) << LogLines().join('\n').toStdString();
    EXPECT_EQ(w->btnOpenClose->text(), "Close");

    EXPECT_TRUE(WaitUntil([&] { return AllGraphsHavePoints(); }));
    ASSERT_TRUE(WaitUntil([&] { return sim.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();

    int state = -1, error = -1;
    ASSERT_TRUE(LastLoggedFrame(logFile, state, error));
    // The panel may lag behind the last frame, so both texts are polled rather than compared once.
    EXPECT_TRUE(WaitUntil([&] {
        return w->frmMessages->ValueText(4) == FormatStateValue(state) &&
               w->frmMessages->ValueText(5) == FormatErrorValue(error);
    })) << state
        << " " << error << " shown " << w->frmMessages->ValueText(4).toStdString();
    for (int row = 0; row < 6; ++row)
        EXPECT_NE(w->frmMessages->ValueText(row), "-") << row;

    // With the simulator gone, no new frame can refill the graphs after the reset.
    w->btnReset->click();
    EXPECT_TRUE(WaitUntil([&] {
        return Xs(w->CurrentGraph).empty() && Xs(w->VoltageGraph).empty() &&
               Xs(w->TemperatureGraph).empty() && w->frmMessages->ValueText(0) == "0:0.0";
    }));
    EXPECT_EQ(w->frmMessages->ValueText(4), "Sleep");

    w->btnOpenClose->click();
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    EXPECT_EQ(LogLines().first(), "[Info] Com port was opened well.");
    EXPECT_EQ(LogLines().last(), "[Info] Com port was closed");
    EXPECT_TRUE(errors.empty());
}
