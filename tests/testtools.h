// Running chargetool in tests: processes, the device end of its pseudo-terminal, frame scanning.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Polls until the condition holds or the time-out passes; true as soon as it holds.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// chargetool with a registry file of its own, so no test touches the user's settings.
class Tool {
public:
    explicit Tool(const QString& registryFile);
    ~Tool();
    void start(const QStringList& args);
    // Before start: stdout goes to the file (such as /dev/full) instead of the test.
    void sendOutTo(const QString& file) { FProcess.setStandardOutputFile(file); }
    // The first line of stdout (the simulator's device), empty on time-out.
    QString firstLine(int timeoutMs = 20000);
    // Waits for the end; false on time-out (the process is then killed).
    bool finish(int timeoutMs = 60000);
    // Whether it has ended, waiting up to waitMs for it; it goes on otherwise.
    bool ended(int waitMs) {
        return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(waitMs);
    }
    void terminate() { FProcess.terminate(); }
    void kill() { FProcess.kill(); }
    // Sends a signal of the caller's choice.
    void signal(int sig) const;
    int exitCode() const { return FProcess.exitCode(); }
    bool crashed() const { return FProcess.exitStatus() != QProcess::NormalExit; }
    QByteArray out() { return FOut += FProcess.readAllStandardOutput(); }
    // What arrived on stdout so far, waiting a moment for more.
    QByteArray pollOut() {
        FProcess.waitForReadyRead(10);
        return out();
    }
    QByteArray err() { return FErr += FProcess.readAllStandardError(); }

private:
    QProcess FProcess;
    QByteArray FOut;
    QByteArray FErr;
};

// What chargetool did, run to its end.
struct ToolResult {
    bool finished = false;
    int status = -1;
    QByteArray out;
    QByteArray err;
};
// Runs chargetool to its end; its stdout goes to outFile when one is named.
ToolResult runTool(const QStringList& args, const QString& registryFile = QString(),
                   const QString& outFile = QString());

// The end of the line a monitor opens: raw mode, its input cleared right after opening.
class DeviceReader {
public:
    ~DeviceReader();
    bool open(const QString& path);
    // Everything until the other end goes away (hang-up); false on time-out.
    bool readToEnd(QByteArray& data, int timeoutMs = 30000);
    void close();

private:
    int FFd = -1;
};

// A run of bytes cut at "S" ... "P": the bytes before each frame, then the frame's digits.
struct ScannedFrame {
    QByteArray before;
    QByteArray digits;
};
std::vector<ScannedFrame> scanFrames(const QByteArray& data, QByteArray* trailing = nullptr);
bool isHex(const QByteArray& digits);

// A test of the tool in a folder of its own, with the program's scales at hand.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString registry() const { return path("registry.reg"); }

    QTemporaryDir dir;
};
