/*
 * Runs the command line tool as a child process, reads a terminal device until its other end
 * closes, and cuts received bytes into frames. runTool() is the whole path for a tool that ends by
 * itself: start, finish, then exit code and both streams. A test that acts on a running tool holds
 * a Tool, waits for firstLine() and may then signal() it.
 */
#include "testtools.h"

#include "link/Scale.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

Tool::Tool(const QString& registryFile) {
    // The child gets the test's own environment plus this variable; it has to be set before
    // start() to reach the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CHARGE_MONITOR_REGISTRY", registryFile);
    FProcess.setProcessEnvironment(env);
}

Tool::~Tool() {
    // A failed assertion can leave a test with the tool still running; it is killed and reaped
    // here.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(20000);
    }
}

void Tool::signal(int sig) const {
    // The id is 0 when nothing runs, and kill() with 0 would signal the test's own process group.
    if (FProcess.processId() > 0)
        ::kill(pid_t(FProcess.processId()), sig);
}

void Tool::start(const QStringList& args) {
    FProcess.start(CHARGETOOL_PATH, args);
}

QString Tool::firstLine(int timeoutMs) {
    // An exit of the tool also ends the wait. Output without a line end gives an empty string, not
    // a partial line.
    waitFor([this] { return pollOut().contains('\n') || FProcess.state() == QProcess::NotRunning; },
            timeoutMs);
    const int end = FOut.indexOf('\n');
    return end < 0 ? QString() : QString::fromLocal8Bit(FOut.left(end));
}

bool Tool::finish(int timeoutMs) {
    if (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(timeoutMs)) {
        FProcess.kill();
        FProcess.waitForFinished(20000);
        return false;
    }
    out();
    err();
    return true;
}

ToolResult runTool(const QStringList& args, const QString& registryFile, const QString& outFile) {
    Tool tool(registryFile.isEmpty() ? QString("/nonexistent/registry.reg") : registryFile);
    if (!outFile.isEmpty())
        tool.sendOutTo(outFile);
    tool.start(args);
    ToolResult result;
    result.finished = tool.finish();
    // After a timeout this belongs to a killed process, so look at finished first.
    result.status = tool.exitCode();
    result.out = tool.out();
    result.err = tool.err();
    return result;
}

DeviceReader::~DeviceReader() {
    close();
}

bool DeviceReader::open(const QString& path) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal; O_NONBLOCK lets
    // read() return when there is nothing.
    FFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0)
        return false;
    termios tio = {};
    tcgetattr(FFd, &tio);
    // Otherwise the terminal could hold bytes back until a line end, echo them or translate them.
    cfmakeraw(&tio);
    tcsetattr(FFd, TCSANOW, &tio);
    tcflush(FFd, TCIOFLUSH);
    return true;
}

bool DeviceReader::readToEnd(QByteArray& data, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
    while (!deadline.hasExpired()) {
        pollfd p = {FFd, POLLIN, 0};
        // The result is not needed: read() tells data, end and nothing yet (EAGAIN) apart. The 50
        // ms let the deadline be checked regularly.
        poll(&p, 1, 50);
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, int(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return true; // EIO: the simulator closed its end
    }
    return false;
}

void DeviceReader::close() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// For "xS12PyS3" there is one frame, "12" with "x" before it, and trailing gets "yS3", whose frame
// has no end yet.
std::vector<ScannedFrame> scanFrames(const QByteArray& data, QByteArray* trailing) {
    std::vector<ScannedFrame> frames;
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = data.indexOf('S', at);
        const qsizetype stop = start < 0 ? -1 : data.indexOf('P', start);
        if (stop < 0)
            break;
        frames.push_back({data.mid(at, start - at), data.mid(start + 1, stop - start - 1)});
        at = stop + 1;
    }
    if (trailing)
        *trailing = data.mid(at);
    return frames;
}

// True for empty input. The cast matters because isxdigit() is undefined for negative char values.
bool isHex(const QByteArray& digits) {
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void ToolTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    CreateScales();
}
