// chargetool's verbs: --help, one clear line with status 2 for arguments they cannot use, and
// status 1 with the reason for output that cannot be written.
#include "testtools.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Arguments chargetool cannot use: status 2, nothing on stdout, one line on stderr.
void ExpectOneErrorLine(const QStringList& args, const QByteArray& start) {
    // This helper runs inside loops over many argument lists, so the trace names the list that
    // failed.
    SCOPED_TRACE(args.join(' ').toStdString());
    const ToolResult r = runTool(args);
    // An ASSERT in a helper returns from the helper alone: after a process that did not end, the
    // caller's loop still goes on to its next arguments.
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    // Exactly one line break means that the message is ended and that no usage text follows it.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    EXPECT_TRUE(r.err.startsWith(start)) << r.err.constData();
}

TEST(ToolArgs, HelpPrintsUsage) {
    for (const QString verb :
         {"simulate", "record", "import", "dump", "export", "summary", "convert"}) {
        const ToolResult r = runTool({verb, "--help"});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 0);
        // The verb is part of the expected start, so a general usage text printed for dump --help
        // would not pass.
        EXPECT_TRUE(r.out.startsWith("usage: chargetool " + verb.toLatin1())) << r.out.constData();
        EXPECT_TRUE(r.err.isEmpty());
    }
}

TEST(ToolArgs, BadArgumentsGiveOneLineAndStatus2) {
    // The test creates none of the files named here. A missing input is status 1 in the convert
    // tests, so status 2 also shows that the arguments are judged before a file is opened. Some
    // values parse as numbers and are still refused, such as a rate of 1e9 or nan, or a span from
    // 9 to 1. Others are wrong only in company: --every goes with --to wide but not with --to run.
    const QList<QStringList> cases = {
        {"import"},
        {"import", "run.csv"},
        {"import", "run.csv", "out.dat", "more"},
        {"dump"},
        {"dump", "a.dat", "b.dat"},
        {"export", "a.dat", "--graph", "power"},
        {"export", "a.dat", "--graph"},
        {"summary"},
        {"summary", "--json"},
        {"summary", "--bogus", "run.csv"},
        {"summary", "--json=yes", "run.csv"},
        {"convert"},
        {"convert", "run.csv"},
        {"convert", "run.csv", "--to", "xlsx"},
        {"convert", "run.csv", "--to", "wide", "--every", "0"},
        {"convert", "run.csv", "--to", "wide", "--every", "2.5"},
        {"convert", "run.csv", "--to", "wide", "--from", "soon"},
        {"convert", "run.csv", "--to", "wide", "--from", "9", "--to-time", "1"},
        {"convert", "run.csv", "--to", "wide", "--to-time", "nan"},
        {"convert", "a.bdf.csv", "--to", "run", "--every", "2"},
        {"convert", "a.bdf.csv", "b.bdf.csv", "--to", "run"},
        {"convert", "run-20261214-060000.csv", "run-20261215-060000.csv", "--to", "bdf"},
        {"convert", "run.csv", "--to", "wide", "-o"},
        {"simulate", "--rate", "0"},
        {"simulate", "--rate", "fast"},
        {"simulate", "--rate", "1e9"},
        {"simulate", "--rate", "nan"},
        {"simulate", "--frames", "-1"},
        {"simulate", "--frames", "0"},
        {"simulate", "--frames", "1.5"},
        {"simulate", "--frames", "99999999999999999999999"},
        {"simulate", "--faults", "noise,gremlins"},
        {"simulate", "--seed", "x"},
        {"simulate", "--seed"},
        {"simulate", "--link", ""},
        {"simulate", "--cycle-start", "132"},
        {"simulate", "--cycle-start", "-1"},
        {"simulate", "--bogus"},
        {"simulate", "-bogus"},
        {"simulate", "--help=yes"},
        {"simulate", "extra"},
        {"simulate", "--rate", "2", "--rate", "3"},
        {"record"},
        {"record", ""},
        {"record", "/dev/null", "/dev/zero"},
        {"record", "/dev/null", "--baud", "fast"},
        {"record", "/dev/null", "--baud", "10"},
        {"record", "/dev/null", "--count", "0"},
        {"record", "/dev/null", "--count", "-3"},
        {"record", "/dev/null", "--seconds", "-1"},
        {"record", "/dev/null", "--seconds", "inf"},
        {"record", "/dev/null", "--seconds"},
        {"record", "/dev/null", "--frames", "3"},
        {"record", "/dev/null", "--no-reconnect=yes"},
    };
    // Every list begins with its verb, so args[0] exists and gives the prefix: {"dump"} must be
    // answered with "chargetool dump: ".
    for (const QStringList& args : cases)
        ExpectOneErrorLine(args, "chargetool " + args[0].toLatin1() + ": ");
}

TEST(ToolArgs, UnknownVerbOrOptionGivesOneLineAndStatus2) {
    // No verb has been accepted in these, so the prefix names none, even for -x followed by the
    // valid verb simulate.
    for (const QStringList& args : QList<QStringList>{{"nope"}, {"--bogus"}, {"-x", "simulate"}})
        ExpectOneErrorLine(args, "chargetool: ");
}

// Output lost on the way (a full disk here) is a failure: status 1 and one line with the reason,
// never a 0 that a script would take for a written file.
TEST_F(ToolTest, OutputThatCannotBeWrittenFailsWithTheReason) {
    // This device opens normally and fails each write with "no space left", which stands in for a
    // full disk; a system without it cannot run the test.
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    QFile csv(path("run.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("time_s,voltage_V,current_A,temperature,state,error\n");
    // A row takes 19 to 22 bytes, about 43 KB in all, so a verb that prints every row can fail
    // midway, while a text as short as --help may fail only when its buffer is flushed at the end.
    for (int i = 0; i < 2000; ++i)
        csv.write(QByteArray::number(i) + ",12.5,0.5,300,6,0\n");
    // QFile buffers its writes, so the file must be closed before another process reads it whole.
    csv.close();
    // The dump and export cases below read the run.dat made here, so without it they would fail
    // for another reason than the output.
    const ToolResult imported = runTool({"import", path("run.csv"), path("run.dat")}, registry());
    ASSERT_EQ(imported.status, 0) << imported.err.constData();
    const QList<QStringList> cases = {
        {"--help"},
        {"--version"},
        {"dump", "--help"},
        {"dump", path("run.dat")},
        {"export", path("run.dat")},
        {"export", path("run.dat"), "--graph", "voltage"},
        {"summary", path("run.csv")},
        {"summary", "--json", path("run.csv")},
        {"convert", path("run.csv"), "--to", "wide"},
        {"convert", path("run.csv"), "--to", "bdf"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolResult r = runTool(args, registry(), "/dev/full");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 1);
        // The space belongs to the verb: "dump" gives "chargetool dump: cannot write", while a
        // leading --help or --version gives "chargetool: cannot write".
        const QByteArray verb = args[0].startsWith("--") ? "" : " " + args[0].toLatin1();
        EXPECT_EQ(r.err,
                  "chargetool" + verb + ": cannot write to stdout: No space left on device\n");
    }
    // The same verbs into a file that takes their output end well.
    for (const QStringList& args : cases) {
        // This rules out that the status 1 above came from the arguments or the input files.
        const ToolResult r = runTool(args, registry(), path("out.txt"));
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << r.err.constData();
    }
}

} // namespace
