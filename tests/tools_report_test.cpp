// chargetool report as a process: a PDF of a run and of runs compared, without a display, and
// its failures with their message and status.
#include "testtools.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs chargetool report as a child process and judges it only by what a caller sees: exit status,
// standard error and the PDF on disk. The tests write their CSV inputs into the fixture's own
// folder before the tool starts. The tool is pointed at the fixture's registry file, through
// runTool or by hand in the environment.
const QByteArray charge = "time_s,voltage_V,current_A,temperature,state,error\n"
                          "0,12.2,0,290,7,0\n0.5,12.3,4.5,291,6,0\n1,12.4,4.4,292,6,0\n"
                          "1.5,12.5,-1,293,6,3\n";

class ReportToolTest : public ToolTest {
protected:
    // The file is closed, and so flushed, when f leaves scope, before the tool is started on it.
    bool write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

TEST_F(ReportToolTest, APdfOfARunOrOfRunsComparedWithoutADisplay) {
    const QString a = path("run-20261214-060000.csv"), b = path("run-20261215-060000.csv");
    ASSERT_TRUE(write(a, charge) && write(b, charge));
    ToolResult r = runTool({"report", a, b, "-o", path("both.pdf")}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    QFile pdf(path("both.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF begins with these five bytes, so an empty output file fails here too.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");

    // Without -o: the first run's name in the working folder.
    QProcess p;
    // The default output name is relative, so it lands in the test's folder, where the last check
    // looks for it.
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("DISPLAY");
    e.remove("WAYLAND_DISPLAY");
    // A platform preset here, such as offscreen, would let the run pass through the environment
    // and not by the tool's own choice.
    e.remove("QT_QPA_PLATFORM");
    e.insert("CHARGE_MONITOR_REGISTRY", registry());
    p.setProcessEnvironment(e);
    p.start(CHARGETOOL_PATH, {"report", a});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(path("run-20261214-060000.pdf")));
}

TEST_F(ReportToolTest, FailuresAreNamedWithStatus1) {
    ASSERT_TRUE(write(path("bad.csv"), "time_s,voltage_V,current_A,temperature,state,error\nx\n"));
    ASSERT_TRUE(write(path("run.csv"), charge));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"report", path("gone.csv")}, "Cannot open file"},
        {{"report", path("bad.csv"), "-o", path("bad.pdf")}, "Line 2 of"},
        {{"report", path("run.csv"), "-o", dir.path()}, "Cannot create file"},
        {{"report", path("run.csv"), "-o", path("run.csv")}, "It is the file being read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolResult r = runTool(c.args, registry());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith("chargetool report: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    }
    // Input that cannot be parsed must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(path("bad.pdf")));
    // Wrong usage has a status of its own, 2: no run named here, and -o without its value below.
    EXPECT_EQ(runTool({"report"}, registry()).status, 2);
    EXPECT_EQ(runTool({"report", path("run.csv"), "-o"}, registry()).status, 2);
}

} // namespace
