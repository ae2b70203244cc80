// chargetool summary: one row per run of each file (of the files of one run given together),
// bad rows named with the good ones still summarised, a run file the monitor is writing, figures
// that overflow, and the JSON form.
#include "testlocks.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

namespace {

const QByteArray header = "time_s,voltage_V,current_A,temperature,state,error\n";
const QByteArray summaryHeader =
    "file,run,start,duration_s,samples,gaps,gap_s,charge_in_Ah,charge_out_Ah,energy_in_Wh,"
    "energy_out_Wh,v_min_V,v_max_V,v_end_V,i_max_A,t_min,t_max,outcome,outcome_s,charger,first_s,"
    "joined,cooldown_samples,cooldown_s,t_cooldown_end,t_max_C,battery,notes,alarms\n";

// Three runs. 180 A for 10 s is half an ampere-hour. Run 1: 2160 W, then 2160 W to 2250 W,
// 43650 W s in all, then a Sleep row of cool-down (one step of 10 s, and not in t_max). Run 2:
// steps of 10, 10 and 40 s; the last is a gap. Run 3: one sample.
const QByteArray threeRuns = header + "10,12,180,300,6,0\n20,12,180,301,6,0\n30,12.5,180,302,6,3\n"
                                      "0,13,0,305,8,0\n"
                                      "0,13,-90,310,3,0\n10,13,-90,311,3,0\n20,13,-90,312,3,0\n"
                                      "60,13,-90,313,3,0\n"
                                      "0,14,0,320,7,0\n";

// Every run of a file names the file's charger; without calibrations, no degrees.
QByteArray threeRunRows(const QString& file, const QByteArray& charger = "Charger 1") {
    const QByteArray f = file.toUtf8();
    return f +
           ",1,2026-12-14T07:14:33,30,4,0,0,1,0,12.125,0,12,12.5,12.5,180,300,302,"
           "Charge completed well,30," +
           charger + ",10,0,1,10,305,,,,0\n" + f +
           ",2,,60,4,1,40,0,0.5,0,6.5,13,13,13,90,310,313,No result,," + charger +
           ",0,0,0,0,0,,,,0\n" + f + ",3,,0,1,0,0,0,0,0,0,14,14,14,0,320,320,No result,," +
           charger + ",0,0,0,0,0,,,,0\n";
}

bool write(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray native(const QString& path) {
    return QDir::toNativeSeparators(path).toUtf8();
}

using SummaryTest = ToolTest;

TEST_F(SummaryTest, EachRunOfEachFileIsARow) {
    const QString runFile = path("run-20261214-071433.csv");
    const QString other = path("other.csv");
    ASSERT_TRUE(write(runFile, threeRuns));
    ASSERT_TRUE(write(other, threeRuns));
    const ToolResult r = runTool({"summary", runFile, other}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty());
    // A file not named as the run log names them has no start and no charger.
    QByteArray otherRows = threeRunRows(other, "");
    otherRows.replace("2026-12-14T07:14:33", "");
    EXPECT_EQ(r.out, summaryHeader + threeRunRows(runFile) + otherRows);
}

TEST_F(SummaryTest, BadRowsAndMissingFilesAreNamedAndTheRestIsSummarised) {
    const QString bad = path("bad.csv");
    const QString missing = path("missing.csv");
    const QString good = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(bad, header + "0,12,1800,300,6,0\n1,12\n1,12,1800,300,6,0\n"
                                    "2,12,1800,300,6,x\n2,12,1800,300,6,0\n"));
    ASSERT_TRUE(write(good, threeRuns));
    ASSERT_TRUE(QDir().mkdir(path("folder.csv")));
    const ToolResult r = runTool({"summary", bad, missing, path("folder.csv"), good}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summaryHeader + bad.toUtf8() +
                         ",1,,2,3,0,0,1,0,12,0,12,12,12,1800,300,300,No result,,,0,0,0,0,0,,,,0\n" +
                         threeRunRows(good));
    const QList<QByteArray> lines = r.err.split('\n');
    ASSERT_EQ(lines.size(), 4) << r.err.constData();
    EXPECT_EQ(lines[0], "chargetool summary: 2 lines of \"" + native(bad) +
                            "\" are not sample rows: lines 3, 5");
    EXPECT_TRUE(
        lines[1].startsWith("chargetool summary: Cannot open file \"" + native(missing) + "\". "))
        << lines[1].constData();
    EXPECT_TRUE(lines[2].startsWith("chargetool summary: Cannot open file \"" +
                                    native(path("folder.csv")) + "\". "))
        << lines[2].constData();
}

// The monitor marks the file it writes with a lock beside it; a mark left by a program that
// has ended (a crash) says nothing of the run, and stays for the monitor to find.
TEST_F(SummaryTest, ARunFileBeingWrittenIsRunning) {
    const QString file = path("run-20261214-071433.csv");
    const QString mark = file + ".lock";
    ASSERT_TRUE(write(file, header + "0,12,1,300,6,0\n1,12,1,300,6,0\n2,12,1,300,6,0\n"
                                     "0,12,1,300,7,0\n1,12,1,300,6,0\n"));
    const auto outcomes = [&]() {
        const ToolResult r = runTool({"summary", file}, registry());
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.status, 0) << r.err.constData();
        QList<QByteArray> found;
        for (const QByteArray& row : r.out.split('\n').mid(1, 2))
            found << row.split(',').value(17);
        return found;
    };
    EXPECT_EQ(outcomes(), (QList<QByteArray>{"No result", "No result"}));

    QByteArray stale;
    {
        QLockFile held(mark);
        held.setStaleLockTime(0);
        ASSERT_TRUE(held.tryLock(0));
        EXPECT_EQ(outcomes(), (QList<QByteArray>{"No result", "Running"}));
        stale = read(mark);
    }
    // The same mark with the number of a process that cannot exist.
    ASSERT_TRUE(stale.indexOf('\n') > 0);
    stale.replace(0, stale.indexOf('\n'), "1073741824");
    ASSERT_TRUE(write(mark, stale));
    EXPECT_EQ(outcomes(), (QList<QByteArray>{"No result", "No result"}));
    EXPECT_EQ(read(mark), stale);
}

class SummaryMarkTest : public SummaryTest, public ::testing::WithParamInterface<TLockCase> {};

// "Running" only while the program the mark names runs: never for an empty, garbled or dead
// owner's mark, nor for what is no file (neither waited on nor read to its end); the mark is only
// looked at, never taken over.
TEST_P(SummaryMarkTest, RunningOnlyWhileTheMarksOwnerRuns) {
    const QString file = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(file, header + "0,12,1,300,6,0\n1,12,1,300,6,0\n"));
    ASSERT_TRUE(GetParam().Make(file + ".lock"));
    const QByteArray before = LockSnapshot(file + ".lock");
    const ToolResult r = runTool({"summary", file}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out.split('\n').value(1).split(',').value(17),
              GetParam().State == TLockState::Live ? "Running" : "No result");
    EXPECT_EQ(LockSnapshot(file + ".lock"), before);
}

INSTANTIATE_TEST_SUITE_P(Marks, SummaryMarkTest, ::testing::ValuesIn(LockCases()), LockCaseName);

TEST_F(SummaryTest, JsonHasTheRowsWithStatesAndErrors) {
    const QString file = path("a.csv");
    ASSERT_TRUE(write(file, header + "0,12,1800,300,6,0\n1,12,1800,300,3,0\n2,12,1800,301,3,1\n"));
    const ToolResult r = runTool({"summary", "--json", file}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out.toStdString(),
              ("{\"runs\": [\n{\"file\": \"" + file.toUtf8() +
               "\", \"run\": 1, \"start\": null, \"duration_s\": 2, \"samples\": 3, "
               "\"gaps\": 0, \"gap_s\": 0, \"charge_in_Ah\": 1, \"charge_out_Ah\": 0, "
               "\"energy_in_Wh\": 12, \"energy_out_Wh\": 0, \"v_min_V\": 12, \"v_max_V\": 12, "
               "\"v_end_V\": 12, \"i_max_A\": 1800, \"t_min\": 300, \"t_max\": 301, "
               "\"outcome\": \"Over voltage error\", \"outcome_s\": 2, \"charger\": null, "
               "\"first_s\": 0, \"joined\": false, \"cooldown_samples\": 0, \"cooldown_s\": 0, "
               "\"t_cooldown_end\": 0, \"states\": "
               "[{\"state\": 3, \"name\": \"Motor on from line\", \"seconds\": 1}, "
               "{\"state\": 6, \"name\": \"Battery charge\", \"seconds\": 1}], \"errors\": "
               "[{\"error\": 0, \"name\": \"No error\", \"samples\": 2}, "
               "{\"error\": 1, \"name\": \"Over voltage error\", \"samples\": 1}], "
               "\"t_max_C\": null, \"battery\": null, \"dut\": null, \"operator\": null, "
               "\"notes\": null, \"alarms\": 0}\n]}\n")
                  .toStdString());
}

// Every field of the CSV row is in the JSON, with the same text for numbers.
TEST_F(SummaryTest, JsonAndCsvAgree) {
    const QString runFile = path("run-20261214-071433.csv");
    const QString other = path("b,\"c\".csv");
    ASSERT_TRUE(write(runFile, threeRuns));
    ASSERT_TRUE(write(other, header + "0,12.1,0.3,300,6,0\n0.7,12.2,-0.1,300,6,0\n"
                                      "1.3,12.3,0.2,300,6,3\n"));
    const ToolResult csv = runTool({"summary", runFile, other}, registry());
    const ToolResult json = runTool({"summary", "--json", runFile, other}, registry());
    ASSERT_TRUE(csv.finished && json.finished);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.constData();
    const QJsonArray runs = doc.object().value("runs").toArray();
    const QList<QByteArray> rows = csv.out.trimmed().split('\n');
    ASSERT_EQ(runs.size(), 4);
    ASSERT_EQ(rows.size(), 5);
    const QList<QByteArray> names = rows[0].split(',');
    for (int i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject run = runs[i].toObject();
        // The file name is quoted in the CSV where it holds a comma or a quote.
        const QByteArray file =
            i < 3 ? runFile.toUtf8() : '"' + other.toUtf8().replace("\"", "\"\"") + '"';
        ASSERT_TRUE(rows[i + 1].startsWith(file + ',')) << rows[i + 1].constData();
        const QList<QByteArray> fields = rows[i + 1].mid(file.size() + 1).split(',');
        ASSERT_EQ(fields.size(), names.size() - 1);
        EXPECT_EQ(run.value("file").toString(), i < 3 ? runFile : other);
        for (int f = 1; f < names.size(); ++f) {
            const QJsonValue v = run.value(QString::fromUtf8(names[f]));
            const QByteArray& text = fields[f - 1];
            ASSERT_FALSE(v.isUndefined()) << names[f].constData();
            if (v.isNull())
                EXPECT_TRUE(text.isEmpty()) << names[f].constData();
            else if (v.isBool())
                EXPECT_EQ(text, v.toBool() ? "1" : "0") << names[f].constData();
            else if (v.isString())
                EXPECT_EQ(v.toString().toUtf8(), text) << names[f].constData();
            else
                EXPECT_EQ(v.toDouble(), text.toDouble()) << names[f].constData();
        }
        EXPECT_TRUE(run.value("states").isArray());
        EXPECT_TRUE(run.value("errors").isArray());
    }
}

// alarms counts the raised rows of the events files beside a run's files: of a file of several
// runs, each run its own (by the charge's clock, by local time for the line's rules); the parts
// of one run together; none without an events file; the good rows of a damaged one.
TEST_F(SummaryTest, TheAlarmsOfEachRunComeFromItsEventsFiles) {
    const QByteArray events = "time_s,local_time,charger,event,rule,value,text\n";
    // threeRuns from 07:14:33: run 1 lasts 20 s and 10 s of cool-down, run 2 60 s from 07:15:03,
    // run 3 begins at 07:16:03.
    const QString three = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(three, threeRuns));
    ASSERT_TRUE(write(three + ".events.csv",
                      events + "20,2026-12-14T07:14:53,Charger 1,raised,voltage>11,12,v\n"
                               "10,2026-12-14T07:15:13,Charger 1,raised,current>80,90,i\n"
                               "10,2026-12-14T07:15:14,Charger 1,notice,end,,ended\n"
                               "20,2026-12-14T07:15:23,Charger 1,cleared,current>80,0,back\n"
                               ",2026-12-14T07:15:40,Charger 1,raised,nodata>5,6,silent\n"
                               ",2026-12-14T07:15:41,Charger 1,acknowledged,,,\n"
                               ",2026-12-14T07:30:00,Charger 1,raised,lost>10,11,lost\n"));
    const QString first = path("run-20261214-080000.csv"),
                  second = path("run-20261214-080000-2.csv");
    ASSERT_TRUE(write(first, header + "0,12,1,300,6,0\n1,12,1,300,6,0\n"));
    ASSERT_TRUE(write(second, header + "2,12,1,300,6,0\n3,12,1,300,6,0\n"));
    ASSERT_TRUE(write(first + ".events.csv",
                      events + "1,2026-12-14T08:00:01,Charger 1,raised,voltage>11,12,v\n"));
    ASSERT_TRUE(write(second + ".events.csv",
                      events + "3,2026-12-14T08:00:03,Charger 1,raised,current>0.5,1,i\n"
                               ",2026-12-14T08:00:09,Charger 1,raised,nodata>5,6,silent\n"));
    const QString none = path("run-20261214-090000.csv");
    ASSERT_TRUE(write(none, header + "0,12,1,300,6,0\n"));
    const QString damaged = path("run-20261214-100000.csv");
    ASSERT_TRUE(write(damaged, header + "0,12,1,300,6,0\n"));
    ASSERT_TRUE(write(damaged + ".events.csv",
                      events + "0,2026-12-14T10:00:00,Charger 1,raised,error,1,e\n" +
                          QByteArray("\xff\xfe\0garbage\n", 11) + "0,2026-12-14T10:0\n" +
                          "0,2026-12-14T10:00:01,Charger 1,raised,error,2,e\n" +
                          "0,2026-12-14T10:00:02,Charger 1,rai"));

    const QStringList args{"summary", three, first, second, none, damaged};
    const ToolResult csv = runTool(args, registry());
    const ToolResult json = runTool(QStringList(args) << "--json", registry());
    ASSERT_TRUE(csv.finished && json.finished);
    EXPECT_EQ(csv.status, 0) << csv.err.constData();
    EXPECT_TRUE(csv.err.isEmpty()) << csv.err.constData();
    const QList<QByteArray> rows = csv.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 7) << csv.out.constData();
    QStringList alarms;
    for (const QByteArray& row : rows.mid(1))
        alarms << QString::fromUtf8(row.split(',').last());
    EXPECT_EQ(alarms, QStringList({"1", "2", "1", "3", "0", "2"}));
    const QJsonArray runs = QJsonDocument::fromJson(json.out).object().value("runs").toArray();
    ASSERT_EQ(runs.size(), 6) << json.out.constData();
    for (int i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].toObject().value("alarms").toInt(-1), alarms[i].toInt()) << i;
}

// The charger comes from the file name: the tag of a charger after the first, "Charger 1" for
// the first charger's files, none for a file the run log did not name.
TEST_F(SummaryTest, EachRunNamesTheChargerOfItsFile) {
    const struct {
        const char* name;
        const char* charger; // nullptr: not known
    } cases[] = {
        {"run-20261214-071433-2.csv", "Charger 1"},
        {"run-Charger 3-20261214-071433.csv", "Charger 3"},
        {"run-Bay_4_ left_-20261214-071433-2.csv", "Bay_4_ left_"},
        {"run-20261214-071433-20261214-071433.csv", "20261214-071433"},
        {"bench.csv", nullptr},
    };
    QStringList args = {"summary"};
    for (const auto& c : cases) {
        args << path(c.name);
        ASSERT_TRUE(write(args.back(), threeRuns));
    }
    const ToolResult csv = runTool(args, registry());
    args.insert(1, "--json");
    const ToolResult json = runTool(args, registry());
    ASSERT_TRUE(csv.finished && json.finished);
    EXPECT_EQ(csv.status, 0) << csv.err.constData();
    const QList<QByteArray> rows = csv.out.trimmed().split('\n');
    const QJsonArray runs = QJsonDocument::fromJson(json.out).object().value("runs").toArray();
    ASSERT_EQ(rows.size(), 1 + 3 * int(std::size(cases)));
    ASSERT_EQ(runs.size(), 3 * int(std::size(cases)));
    // After the ones an older reader knows.
    const int column = int(rows[0].split(',').indexOf("charger"));
    ASSERT_EQ(column, 19);
    for (int i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i / 3];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows[i + 1].split(',').value(column), QByteArray(c.charger ? c.charger : ""));
        const QJsonValue charger = runs[i].toObject().value("charger");
        if (c.charger)
            EXPECT_EQ(charger.toString(), QString::fromUtf8(c.charger));
        else
            EXPECT_TRUE(charger.isNull());
    }
}

// Finite rows of huge values overflow the sums: those figures are empty, null in --json, never
// "inf" or "nan".
TEST_F(SummaryTest, FiguresThatOverflowAreEmpty) {
    const QString file = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(file, header + "0,1e300,1e300,300,6,0\n1,1e300,-1e300,300,6,0\n"
                                     "2,1e300,1e300,300,6,0\n"));
    const ToolResult csv = runTool({"summary", file}, registry());
    const ToolResult json = runTool({"summary", "--json", file}, registry());
    ASSERT_TRUE(csv.finished && json.finished);
    EXPECT_EQ(csv.status, 0) << csv.err.constData();
    for (const QByteArray& out : {csv.out, json.out}) {
        EXPECT_FALSE(out.contains("inf")) << out.constData();
        EXPECT_FALSE(out.contains("nan")) << out.constData();
    }
    const QList<QByteArray> rows = csv.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2);
    const QList<QByteArray> names = rows[0].split(','), fields = rows[1].split(',');
    ASSERT_EQ(fields.size(), names.size());
    const QJsonObject run =
        QJsonDocument::fromJson(json.out).object().value("runs").toArray().at(0).toObject();
    for (const char* figure : {"charge_in_Ah", "charge_out_Ah", "energy_in_Wh", "energy_out_Wh"}) {
        SCOPED_TRACE(figure);
        EXPECT_EQ(fields[int(names.indexOf(figure))], "");
        EXPECT_TRUE(run.value(figure).isNull());
    }
    EXPECT_EQ(fields[int(names.indexOf("v_max_V"))], "1e+300");
    EXPECT_EQ(run.value("v_max_V").toDouble(), 1e300);
    EXPECT_EQ(run.value("samples").toInt(), 3);
}

// The files of one run given together, in whatever order, are one run: its rows those of the
// run read from one file, but for the file they name, the first.
TEST_F(SummaryTest, TheFilesOfOneRunGivenTogetherAreOneRun) {
    ASSERT_TRUE(QDir(path("")).mkpath("parts") && QDir(path("")).mkpath("whole"));
    const QByteArray rows[] = {"0,12,180,300,6,0\n10,12,180,301,6,0\n",
                               "20,12,180,302,6,0\n30,12.5,180,303,6,3\n",
                               "0,13,0,305,8,0\n0,13,-90,310,3,0\n10,13,-90,311,3,0\n"};
    const QString first = path("parts/run-20261214-071433.csv");
    const QString parts[] = {first, path("parts/run-20261214-071433-2.csv"),
                             path("parts/run-20261214-071433-3.csv")};
    const QString whole = path("whole/run-20261214-071433.csv");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(write(parts[i], header + rows[i]));
    ASSERT_TRUE(write(whole, header + rows[0] + rows[1] + rows[2]));
    // A file of another run, given between them, stays apart.
    const QString other = path("parts/run-20261214-080000.csv");
    ASSERT_TRUE(write(other, header + rows[0]));

    const ToolResult one = runTool({"summary", whole}, registry());
    const ToolResult r = runTool({"summary", parts[1], other, parts[2], parts[0]}, registry());
    const ToolResult apart = runTool({"summary", other}, registry());
    ASSERT_TRUE(one.finished && r.finished && apart.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    QByteArray expected = one.out;
    expected.replace(whole.toUtf8(), first.toUtf8());
    expected += apart.out.mid(summaryHeader.size());
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(expected.count('\n'), 4); // the header, two runs of the parts, the other file

    // Given alone, each file is a run of its own, as before.
    const ToolResult alone = runTool({"summary", parts[1]}, registry());
    EXPECT_EQ(alone.out.count('\n'), 2);
}

TEST_F(SummaryTest, AFileWithoutSamplesIsOneEmptyRun) {
    const QString file = path("empty.csv");
    ASSERT_TRUE(write(file, header));
    const ToolResult r = runTool({"summary", file}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summaryHeader + file.toUtf8() +
                         ",1,,0,0,0,0,0,0,0,0,0,0,0,0,0,0,No result,,,0,0,0,0,0,,,,0\n");
}

// The simulated charger's cycles as chargetool record keeps them: each charge is its row, from
// "Just powered" to its Sleep rows, and none reads a voltage of 0 from the sleep.
TEST_F(SummaryTest, ARecordedSessionOfSeveralCyclesIsOneRowPerCharge) {
    constexpr int cycle = 132, cycles = 3; // the simulator's cycle, in frames
    Tool sim(registry());
    sim.start({"simulate", "--frames", QString::number(cycle * cycles), "--rate", "400"});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    Tool rec(registry());
    rec.start({"record", device, "--count", QString::number(cycle * cycles)});
    ASSERT_TRUE(rec.finish(120000));
    ASSERT_TRUE(sim.finish());
    ASSERT_EQ(rec.exitCode(), 0) << rec.err().constData();
    const QString recorded = path("session.csv");
    ASSERT_TRUE(write(recorded, rec.out()));

    const ToolResult r = runTool({"summary", "--json", recorded}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QJsonArray runs = QJsonDocument::fromJson(r.out).object().value("runs").toArray();
    ASSERT_EQ(runs.size(), cycles) << r.out.constData();
    for (const QJsonValue& v : runs) {
        const QJsonObject run = v.toObject();
        SCOPED_TRACE(run.value("run").toInt());
        EXPECT_EQ(run.value("outcome").toString(), "Charge completed well");
        EXPECT_EQ(run.value("samples").toInt(), cycle);
        EXPECT_EQ(run.value("cooldown_samples").toInt(), 6);
        EXPECT_GT(run.value("v_min_V").toDouble(), 12);
        EXPECT_EQ(run.value("first_s").toDouble(), 0);
        EXPECT_FALSE(run.value("joined").toBool());
        EXPECT_GT(run.value("charge_in_Ah").toDouble(), 0);
    }
}

// t_max_C comes from the calibration the monitor keeps for the file's charger: charger 1's under
// the options key, the others' beside their names; t_max stays the counts.
TEST_F(SummaryTest, TheHighestTemperatureInDegreesComesFromTheChargersCalibration) {
    ASSERT_TRUE(write(registry(),
                      "REGEDIT4\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
                      "\"Calibration\"=\"linear gain=0.5 offset=-20\"\n\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort2]\n"
                      "\"Name\"=\"Bay 4\"\n"
                      "\"Calibration\"=\"ntc beta=3950 r25=10000 series=10000 fullscale=1023\"\n\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort3]\n"
                      "\"Name\"=\"Bay 5\"\n"));
    const struct {
        const char* name;
        double tMaxC[3]; // NaN: not known
    } cases[] = {
        {"run-20261214-071433.csv", {131, 136.5, 140}}, // 0.5 x the highest count - 20
        // A thermistor is hottest at the run's lowest count: 300 counts are 4149.4 Ohm,
        // 319.354 K; 310 counts 4347.8 Ohm, 318.152 K; 320 counts 4551.9 Ohm, 316.981 K.
        {"run-Bay 4-20261214-071433.csv", {46.20, 45.00, 43.83}},
        {"run-bay 4-20261214-071434.csv", {46.20, 45.00, 43.83}},
        {"run-Bay 5-20261214-071433.csv", {NAN, NAN, NAN}},
        {"other.csv", {NAN, NAN, NAN}},
    };
    QStringList args = {"summary"};
    for (const auto& c : cases) {
        args << path(c.name);
        ASSERT_TRUE(write(args.back(), threeRuns));
    }
    const ToolResult csv = runTool(args, registry());
    args.insert(1, "--json");
    const ToolResult json = runTool(args, registry());
    ASSERT_TRUE(csv.finished && json.finished);
    EXPECT_EQ(csv.status, 0) << csv.err.constData();
    EXPECT_TRUE(csv.err.isEmpty()) << csv.err.constData();
    const QList<QByteArray> rows = csv.out.trimmed().split('\n');
    const QJsonArray runs = QJsonDocument::fromJson(json.out).object().value("runs").toArray();
    ASSERT_EQ(rows.size(), 1 + 3 * int(std::size(cases)));
    ASSERT_EQ(runs.size(), 3 * int(std::size(cases)));
    EXPECT_TRUE(rows[0].endsWith(",t_cooldown_end,t_max_C,battery,notes,alarms"));
    for (int i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i / 3];
        const double want = c.tMaxC[i % 3];
        SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(i % 3 + 1));
        const QList<QByteArray> fields = rows[i + 1].split(',');
        ASSERT_EQ(fields.size(), 29);
        EXPECT_EQ(fields[16].toDouble(), i % 3 == 0 ? 302 : i % 3 == 1 ? 313 : 320); // t_max
        const QJsonValue degrees = runs[i].toObject().value("t_max_C");
        if (std::isnan(want)) {
            EXPECT_TRUE(fields[25].isEmpty()) << fields[25].constData();
            EXPECT_TRUE(degrees.isNull());
        } else {
            EXPECT_NEAR(fields[25].toDouble(), want, 0.01);
            EXPECT_EQ(degrees.toDouble(), fields[25].toDouble()); // the same number in both
        }
    }
}

// A stored calibration that cannot be read is named; the summary goes on without it.
TEST_F(SummaryTest, ABadStoredCalibrationIsNamedAndGivesNoDegrees) {
    ASSERT_TRUE(write(registry(), "REGEDIT4\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
                                  "\"Calibration\"=\"linear gain=0 offset=-20\"\n"));
    const QString file = path("run-20261214-071433.csv");
    ASSERT_TRUE(write(file, threeRuns));
    const ToolResult r = runTool({"summary", file}, registry());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summaryHeader + threeRunRows(file));
    EXPECT_EQ(r.err, "chargetool summary: The temperature calibration of Charger 1 is refused (the "
                     "gain must not be 0: every reading would give one temperature): its "
                     "temperatures are shown in counts.\n");
}

} // namespace
