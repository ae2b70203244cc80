// The run log in the real main window: run files as the display cycle takes samples, Open Run
// Log and import giving the live graphs back point for point, safe Open, Export, a wait cursor
// with the display cycle held during file work.
#include "testmainform.h"
#include "testpty.h"
#include "testruns.h"

#include "app/FileWork.h"
#include "graphfile/graphrecord.h"
#include "runexport/runmeta.h"
#include "runlog/replay.h"
#include "runlog/runlog.h"
#include "runsummary/runsummary.h"
#include "runsummary/summarytext.h"
#include "ui/MsgForm.h"
#include "ui/OptionsForm.h"
#include "ui/RunMetaEditor.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class RunLogWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
        w->Options.SetValue("RunLogFolder", Folder());
        w->ApplyOptions();
    }
    QString Folder() const { return dir.filePath("runs"); }
    QStringList RunFiles() const { return QDir(Folder()).entryList({"run-*.csv"}, QDir::Files); }
    std::array<TfrmGraph*, 3> Forms() const {
        return {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph};
    }
    TGraphSet Graphs() const {
        return {w->CurrentGraph->graph, w->VoltageGraph->graph, w->TemperatureGraph->graph};
    }
    std::array<QByteArray, 3> Snapshots() const {
        std::array<QByteArray, 3> s;
        for (int i = 0; i < 3; ++i)
            s[i] = Snapshot(*Forms()[i]->graph);
        return s;
    }
    std::array<QByteArray, 3> SnapshotsApartFromKey() const {
        std::array<QByteArray, 3> s;
        for (int i = 0; i < 3; ++i)
            s[i] = SnapshotApartFromKey(*Forms()[i]->graph);
        return s;
    }
    // Samples at the given times, a display cycle after every 40 of them and at the end.
    void Plot(const std::vector<double>& times) {
        int n = 0;
        for (double t : times) {
            Put(t, t == 0 ? 8 : 6);
            if (++n % 40 == 0)
                w->RefreshDisplay();
        }
        w->RefreshDisplay();
    }
    static std::vector<double> Range(double from, double to, double step = 1) {
        std::vector<double> v;
        for (double t = from; t <= to; t += step)
            v.push_back(t);
        return v;
    }
    void Run(QAction* command, const QString& answer) {
        dialogAnswer = answer;
        command->trigger();
    }
};

TEST_F(RunLogWindowTest, EverySampleShownIsInTheRunFileAndResetWritesNoneOfItsOwn) {
    Plot(Range(1, 100));
    ASSERT_EQ(RunFiles().size(), 1u);
    const QString first = QDir(Folder()).filePath(RunFiles()[0]);
    EXPECT_EQ(w->RunLog->FileName(), first);
    const auto times = [&] { return RunFileColumn(first, &TChargeSample::Time); };
    EXPECT_EQ(times(), Range(1, 100));

    // Reset clears the graphs; its made-up frame is no sample of the charge, and ends no run.
    w->btnReset->click();
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return w->frmMessages->ValueText(4) == "Sleep";
    }));
    EXPECT_TRUE(Xs(w->VoltageGraph).empty());
    EXPECT_EQ(RunFiles().size(), 1u);
    EXPECT_EQ(w->RunLog->FileName(), first);
    Plot(Range(101, 110));
    EXPECT_EQ(times(), Range(1, 110));
    EXPECT_EQ(RunFiles().size(), 1u);
    EXPECT_TRUE(LogLines().filter("Run log").isEmpty());
    EXPECT_TRUE(LogLines().filter("Run saved").isEmpty());
}

// Frames on a real line while another program removes the run file: the Output log says so once
// and the run goes on in a new file that holds every later row.
TEST_F(RunLogWindowTest, ARunFileRemovedDuringARunGoesOnInANewFile) {
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    w->Communicator->Port().SetPort(line.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    const auto send = [&](int from, int to) {
        std::string bytes;
        for (int tag = from; tag <= to; ++tag) {
            char frame[24];
            std::snprintf(frame, sizeof frame, "S060004000064%04XP", unsigned(tag));
            bytes += frame;
        }
        line.Write(bytes);
    };
    // The temperatures (the frames' tags) in a run file.
    const auto tags = [](const QString& file) {
        std::vector<int> t;
        QFile f(file);
        if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
            return t;
        TSampleCsvReader reader(f);
        TChargeSample s{};
        while (reader.Next(s))
            t.push_back(int(s.Temperature));
        return t;
    };
    const auto range = [](int from, int to) {
        std::vector<int> t;
        for (int i = from; i <= to; ++i)
            t.push_back(i);
        return t;
    };
    send(1, 30);
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return tags(w->RunLog->FileName()).size() == 30;
    }));
    const QString old = w->RunLog->FileName();
    ASSERT_TRUE(QFile::remove(old));
    send(31, 60);
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return tags(w->RunLog->FileName()).size() == 30 && w->RunLog->FileName() != old;
    }));
    const QString now = w->RunLog->FileName();
    EXPECT_EQ(QFileInfo(now).fileName(), QFileInfo(old).completeBaseName() + "-2.csv");
    EXPECT_EQ(tags(now), range(31, 60));
    EXPECT_TRUE(ReadFile(now).startsWith(QByteArray(SampleCsvHeader) + '\n'));
    EXPECT_EQ(LogLines().filter("Run log"),
              QStringList("[Error] Run log: " + QDir::toNativeSeparators(old) +
                          " was removed or changed by another program; the run goes on in " +
                          QDir::toNativeSeparators(now) + "."));
    w->btnOpenClose->click();
}

TEST_F(RunLogWindowTest, OpenRunLogAndImportGiveTheLiveGraphsPointForPoint) {
    // A run, a restart of the charger, and a second run: the graphs show the second.
    std::vector<double> times = Range(0.5, 60, 0.5);
    times.push_back(0);
    for (double t : Range(0.5, 90.25, 0.25))
        times.push_back(t);
    Plot(times);
    const auto live = SnapshotsApartFromKey();
    const QString values = w->frmMessages->ValueText(0);
    const QString run = w->RunLog->FileName();
    const QString saved = dir.filePath("live.dat");
    SaveGraphs(saved, Graphs());

    // The whole recording, as chargetool record writes it, and the last run file alone.
    ASSERT_EQ(RunFiles().size(), 2u);
    QString earlier = QDir(Folder()).filePath(RunFiles()[0]);
    if (earlier == run)
        earlier = QDir(Folder()).filePath(RunFiles()[1]);
    const QByteArray second = ReadFile(run);
    const QByteArray all = ReadFile(earlier) + second.mid(second.indexOf('\n') + 1);
    const QString recorded = dir.filePath("recorded.csv");
    ASSERT_TRUE(WriteFile(recorded, all));
    const QString last = dir.filePath("last.csv"); // the run file goes on with what comes next
    ASSERT_TRUE(WriteFile(last, second));
    const QString marked = dir.filePath("marked.csv"); // as a spreadsheet saves it
    ASSERT_TRUE(WriteFile(marked, "\xEF\xBB\xBF" + QByteArray(all).replace("\n", "\r\n")));

    for (const QString& file : {last, recorded, marked}) {
        SCOPED_TRACE(file.toStdString());
        Plot(Range(100, 120)); // something else on screen
        Run(w->OpenRunLog1, file);
        ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
        EXPECT_EQ(SnapshotsApartFromKey(), live); // the run's curve is named after its file
        EXPECT_EQ(w->VoltageGraph->graph->SeriesAt(0).SeriesName(),
                  QFileInfo(file).completeBaseName());
        EXPECT_EQ(w->frmMessages->ValueText(0), values);

        const QString imported = dir.filePath("imported.dat");
        ImportRun(file, imported);
        EXPECT_EQ(ReadFile(imported), ReadFile(saved));
    }
}

TEST_F(RunLogWindowTest, OpenRunLogReportsBadLinesAfterTheGoodRowsAndNothingWithoutThem) {
    Plot(Range(1, 10));
    const auto before = Snapshots();
    const QString junk = dir.filePath("junk.csv");
    ASSERT_TRUE(WriteFile(junk, "a,b,c\n1,2\n"));
    Run(w->OpenRunLog1, junk);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              QString("2 lines of \"%1\" are not sample rows: lines 1, 2.").arg(junk));
    EXPECT_EQ(Snapshots(), before);

    errors.clear();
    Run(w->OpenRunLog1, dir.filePath("missing.csv"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("Cannot open file \"")) << errors[0].text.toStdString();
    EXPECT_EQ(Snapshots(), before);

    errors.clear();
    const QString some = dir.filePath("some.csv");
    ASSERT_TRUE(WriteFile(some, QByteArray(SampleCsvHeader) + "\n5,1,2,3,6,0\nbad\n7,1,2,3,6,0\n"));
    Run(w->OpenRunLog1, some);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QString("Line 3 of \"%1\" is not a sample row.").arg(some));
    EXPECT_EQ(Xs(w->VoltageGraph), (std::vector<double>{5, 7}));
    EXPECT_EQ(w->frmMessages->ValueText(0), "0:00:07.0");
}

namespace {

std::vector<std::pair<double, double>> PointsOf(const TSeries& s) {
    std::vector<std::pair<double, double>> points;
    for (const TPoint& p : s.Points())
        points.emplace_back(p.x, p.y);
    return points;
}

// The series of a graph, each as its points.
std::vector<std::vector<std::pair<double, double>>> AllPoints(const TxyGraph& g) {
    std::vector<std::vector<std::pair<double, double>>> all;
    for (int i = 0; i < g.NumberOfSeries(); ++i)
        all.push_back(PointsOf(g.SeriesAt(i)));
    return all;
}

// The live curve beside an opened file's: named, in the legend, drawn as series 1 is.
void ExpectLiveSeries(const TSeries& s, const std::vector<double>& times) {
    EXPECT_EQ(s.SeriesName(), "Live");
    EXPECT_EQ(s.ShowInLegend(), leNameLine);
    EXPECT_EQ(s.LineColor(), 0x008000);
    EXPECT_TRUE(s.ShowLine());
    EXPECT_FALSE(s.ShowPoints());
    EXPECT_EQ(s.LineStyle(), psSolid);
    std::vector<double> xs;
    for (const TPoint& p : s.Points())
        xs.push_back(p.x);
    EXPECT_EQ(xs, times);
}

} // namespace

// Samples that arrive after Open Run Log or Open Graphs Data are a series of their own: the
// opened curves keep exactly the file's points, Save stores both apart, a restart empties the
// live series only.
TEST_F(RunLogWindowTest, LiveSamplesAfterAnOpenedFileAreASeriesOfTheirOwn) {
    QByteArray csv = QByteArray(SampleCsvHeader) + '\n';
    for (double t : Range(0.5, 30, 0.5))
        AppendSampleRow(csv, {t, 12 + t / 10, 300 - t, 2 - t / 20, 6, 0});
    const QString runFile = dir.filePath("run.csv");
    ASSERT_TRUE(WriteFile(runFile, csv));
    Plot(Range(1, 25));
    const QString graphFile = dir.filePath("graphs.dat");
    SaveGraphs(graphFile, Graphs());

    const struct {
        QAction* command;
        QString file;
    } cases[] = {{w->OpenRunLog1, runFile}, {w->OpenGraphData1, graphFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Plot(Range(1, 10)); // live curves before the file
        Run(c.command, c.file);
        ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
        std::array<std::vector<std::pair<double, double>>, 3> opened;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Graphs()[i]->NumberOfSeries(), 1);
            opened[i] = PointsOf(Graphs()[i]->SeriesAt(0));
            ASSERT_FALSE(opened[i].empty());
        }

        const std::vector<double> live = Range(100, 180);
        Plot(live); // two display cycles
        for (int i = 0; i < 3; ++i) {
            const TxyGraph& g = *Graphs()[i];
            ASSERT_EQ(g.NumberOfSeries(), 2);
            EXPECT_EQ(PointsOf(g.SeriesAt(0)), opened[i]);
            EXPECT_EQ(g.SeriesAt(1).SeriesNumber(), 2);
            ExpectLiveSeries(g.SeriesAt(1), live);
        }
        EXPECT_EQ(w->frmMessages->ValueText(0), "0:03:00.0");

        const QString saved = dir.filePath("both.dat");
        Run(w->SaveGraphData1, saved);
        ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
        TMonitorCharts loaded;
        LoadGraphs(saved, loaded.Graphs());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(AllPoints(*loaded.Graphs()[i]), AllPoints(*Graphs()[i]));
            ASSERT_EQ(loaded.Graphs()[i]->NumberOfSeries(), 2);
            ExpectLiveSeries(loaded.Graphs()[i]->SeriesAt(1), live);
        }

        Plot({0, 1, 2}); // a restart: the live series begins again, the opened curve stays
        for (int i = 0; i < 3; ++i) {
            const TxyGraph& g = *Graphs()[i];
            ASSERT_EQ(g.NumberOfSeries(), 2);
            EXPECT_EQ(PointsOf(g.SeriesAt(0)), opened[i]);
            ExpectLiveSeries(g.SeriesAt(1), {1, 2});
        }
    }
}

// Frames on a real line before and after Open Run Log: the opened run keeps exactly its rows,
// the frames that follow are the "Live" series, Save keeps the two apart, and the charger's
// sleep empties the live series only; with KeepFinishedCharge on, the sleep keeps the charge in
// view and "Just powered" empties it.
TEST_F(RunLogWindowTest, FramesOnALineAroundOpenRunLogAndTheChargersSleep) {
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    w->Communicator->Port().SetPort(line.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    // Frames of a state, their temperatures (in counts) from..to.
    const auto send = [&](int state, int from, int to) {
        std::string bytes;
        for (int tag = from; tag <= to; ++tag) {
            char frame[24];
            std::snprintf(frame, sizeof frame, "S%02X0040000064%04XP", unsigned(state),
                          unsigned(tag));
            bytes += frame;
        }
        line.Write(bytes);
    };
    // The temperatures of series number of the temperature graph, once the display cycle has
    // shown the one of the last frame sent.
    const auto temperatures = [&](int number) {
        std::vector<double> ys;
        if (const TSeries* s = w->TemperatureGraph->graph->FindSeries(number))
            for (const TPoint& p : s->Points())
                ys.push_back(p.y);
        return ys;
    };
    // Waits until the Values table shows the frame of that temperature.
    const auto shown = [&](int lastTag) {
        return WaitUntil([&] {
            w->RefreshDisplay();
            return w->frmMessages->ValueText(vrTemperature).trimmed().toDouble() == lastTag;
        });
    };

    send(6, 1, 30);
    ASSERT_TRUE(shown(30));
    QByteArray csv = QByteArray(SampleCsvHeader) + '\n';
    for (double t : Range(1, 40))
        AppendSampleRow(csv, {t, 12 + t / 10, 500 + t, 2 - t / 20, 6, 0});
    const QString file = dir.filePath("earlier.csv");
    ASSERT_TRUE(WriteFile(file, csv));
    Run(w->OpenRunLog1, file);
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    std::array<std::vector<std::pair<double, double>>, 3> opened;
    for (int i = 0; i < 3; ++i)
        opened[i] = PointsOf(Graphs()[i]->SeriesAt(0));

    send(6, 31, 60);
    ASSERT_TRUE(shown(60));
    EXPECT_EQ(temperatures(1), Range(501, 540));
    const std::vector<double> live = temperatures(2);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back(), 60);
    EXPECT_TRUE(std::all_of(live.begin(), live.end(), [](double y) { return y > 30; }));
    for (int i = 0; i < 3; ++i) {
        const TxyGraph& g = *Graphs()[i];
        ASSERT_EQ(g.NumberOfSeries(), 2);
        EXPECT_EQ(PointsOf(g.SeriesAt(0)), opened[i]);
        EXPECT_EQ(g.SeriesAt(1).SeriesName(), "Live");
        EXPECT_EQ(g.SeriesAt(1).ShowInLegend(), leNameLine);
    }
    const QString saved = dir.filePath("saved.dat");
    Run(w->SaveGraphData1, saved);
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    TMonitorCharts loaded;
    LoadGraphs(saved, loaded.Graphs());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AllPoints(*loaded.Graphs()[i]), AllPoints(*Graphs()[i]));

    send(8, 61, 62); // the charger sleeps: its live curve goes, the opened run stays
    ASSERT_TRUE(shown(62));
    for (int i = 0; i < 3; ++i) {
        const TxyGraph& g = *Graphs()[i];
        ASSERT_EQ(g.NumberOfSeries(), 2);
        EXPECT_EQ(PointsOf(g.SeriesAt(0)), opened[i]);
        EXPECT_EQ(g.SeriesAt(1).PointCount(), 0);
    }
    send(6, 63, 70);
    ASSERT_TRUE(shown(70));
    EXPECT_EQ(temperatures(2).back(), 70);
    EXPECT_EQ(temperatures(1), Range(501, 540));

    w->Options.SetValue("KeepFinishedCharge", 1u);
    w->ApplyOptions();
    const std::vector<double> finished = temperatures(2);
    send(8, 71, 75);
    ASSERT_TRUE(shown(75));
    EXPECT_EQ(temperatures(2), finished);
    send(7, 76, 76);
    ASSERT_TRUE(shown(76));
    EXPECT_TRUE(temperatures(2).empty());
    EXPECT_EQ(temperatures(1), Range(501, 540));
    w->btnOpenClose->click();
}

// A second Open while the live series grows starts it anew after the new file's curves, and an
// appended file's curves come between; the live series once begun takes the points.
TEST_F(RunLogWindowTest, OpenAndAppendAfterLiveSamplesKeepTheLiveSeriesApart) {
    Plot(Range(1, 5));
    const QString file = dir.filePath("five.dat");
    SaveGraphs(file, Graphs());
    Run(w->OpenGraphData1, file);
    Run(w->OpenGraphsAppended1, file);
    Plot(Range(10, 12));
    Run(w->OpenGraphsAppended1, file);
    Plot(Range(13, 14));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    for (TfrmGraph* f : Forms()) {
        const TxyGraph& g = *f->graph;
        ASSERT_EQ(g.NumberOfSeries(), 4);
        // Each of the file's curves named after it, one apart from the other.
        EXPECT_EQ(g.SeriesAt(0).SeriesName(), "five");
        EXPECT_EQ(g.SeriesAt(1).SeriesName(), "five (2)");
        ExpectLiveSeries(g.SeriesAt(2), {10, 11, 12, 13, 14});
        EXPECT_EQ(g.SeriesAt(3).SeriesName(), "five (3)");
        EXPECT_EQ(g.SeriesAt(3).PointCount(), 5);
    }
    Run(w->OpenGraphData1, file);
    Plot(Range(20, 21));
    for (TfrmGraph* f : Forms()) {
        ASSERT_EQ(f->graph->NumberOfSeries(), 2);
        ExpectLiveSeries(f->graph->SeriesAt(1), {20, 21});
    }
}

// A file that is empty or holds only the header is no run: Open Run Log says so and leaves the
// graphs, the run and the live curve as they were.
TEST_F(RunLogWindowTest, OpenRunLogOfAFileWithoutSampleRowsFailsAndChangesNothing) {
    Plot(Range(1, 10));
    const auto before = Snapshots();
    const QString run = w->RunLog->FileName();
    const QString values = w->frmMessages->ValueText(0);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.csv", ""},
        {"header.csv", QByteArray(SampleCsvHeader) + '\n'},
        {"saved by a spreadsheet.csv", "\xEF\xBB\xBF" + QByteArray(SampleCsvHeader) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(c.name);
        ASSERT_TRUE(WriteFile(file, c.bytes));
        errors.clear();
        Run(w->OpenRunLog1, file);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text,
                  QString("No sample rows in \"%1\"").arg(QDir::toNativeSeparators(file)));
        EXPECT_EQ(Snapshots(), before);
        EXPECT_EQ(w->RunLog->FileName(), run);
        EXPECT_EQ(w->frmMessages->ValueText(0), values);
    }
    Plot(Range(11, 12)); // the live curve goes on in series 1
    EXPECT_EQ(Xs(w->VoltageGraph), Range(1, 12));
    EXPECT_EQ(w->VoltageGraph->graph->NumberOfSeries(), 1);
    EXPECT_EQ(RunFiles().size(), 1u);
}

// With the option on, the sleep after a charge leaves it on the graphs until the next run begins:
// with "Just powered", or with a first sample after the sleep. Off, the sleep clears them. The
// run log splits the runs alike either way.
TEST_F(RunLogWindowTest, AFinishedChargeStaysWhileTheChargerSleepsWhenTheOptionSaysSo) {
    EXPECT_FALSE(w->Options.Switch("KeepFinishedCharge")); // off unless chosen
    const struct {
        bool keep;
        bool justPowered; // the next run begins with "Just powered", or without it
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << ", Just powered " << c.justPowered);
        w->Options.SetValue("KeepFinishedCharge", uint32_t(c.keep));
        w->ApplyOptions();
        Plot({0});
        const int filesBefore = int(RunFiles().size());
        Plot(Range(1, 50));
        for (int cycle = 0; cycle < 3; ++cycle) { // the charger sleeps for a while
            Put(0, 8);
            Put(0, 8);
            w->RefreshDisplay();
        }
        EXPECT_EQ(Xs(w->VoltageGraph), c.keep ? Range(1, 50) : std::vector<double>{});
        EXPECT_EQ(Xs(w->TemperatureGraph).size(), c.keep ? 50u : 0u);
        EXPECT_EQ(w->frmMessages->ValueText(4), "Sleep");
        EXPECT_EQ(int(RunFiles().size()), filesBefore + 1); // the sleep is the charge's cool-down

        if (c.justPowered) {
            Put(0, 7);
            w->RefreshDisplay();
            EXPECT_TRUE(Xs(w->VoltageGraph).empty());
        }
        Plot(Range(0.5, 3, 0.5));
        EXPECT_EQ(Xs(w->VoltageGraph), Range(0.5, 3, 0.5));
        EXPECT_EQ(Xs(w->CurrentGraph).size(), 6u);
        EXPECT_EQ(w->VoltageGraph->graph->NumberOfSeries(), 1);
    }
}

// Reset is the user's own restart: it clears a finished charge kept in view.
TEST_F(RunLogWindowTest, ResetClearsAFinishedChargeKeptInView) {
    w->Options.SetValue("KeepFinishedCharge", 1u);
    w->ApplyOptions();
    Plot(Range(1, 20));
    Plot({0});
    ASSERT_EQ(Xs(w->VoltageGraph).size(), 20u);
    w->btnReset->click();
    EXPECT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return Xs(w->VoltageGraph).empty();
    }));
}

// Looking never cuts a recording: opening, appending, opening a run log and comparing a run
// leave the run in its file, every sample of it, none twice.
TEST_F(RunLogWindowTest, LookingAtFilesLeavesTheRunBeingRecordedAsItIs) {
    Plot(Range(1, 10));
    const QString saved = dir.filePath("saved.dat");
    SaveGraphs(saved, Graphs());
    const QString other = dir.filePath("other.csv");
    QByteArray rows = QByteArray(SampleCsvHeader) + '\n';
    for (int t = 1; t <= 5; ++t)
        AppendSampleRow(rows, {double(t), 12, 300, 1, 6, 0});
    ASSERT_TRUE(WriteFile(other, rows));
    const QString run = w->RunLog->FileName();

    Run(w->OpenGraphData1, dir.filePath("missing.dat"));
    Plot(Range(11, 12));
    Run(w->OpenGraphData1, saved);
    Plot(Range(13, 14));
    Run(w->OpenGraphsAppended1, saved);
    Plot(Range(15, 16));
    Run(w->OpenRunLog1, other);
    Plot(Range(17, 18));
    w->ShowRuns();
    ASSERT_TRUE(w->frmRuns);
    w->frmRuns->OnCompare(other, "run other");
    Plot(Range(19, 20));
    errors.erase(errors.begin()); // the missing file's
    EXPECT_TRUE(errors.empty()) << errors[0].text.toStdString();

    EXPECT_EQ(w->RunLog->FileName(), run);
    EXPECT_EQ(RunFiles().size(), 1u);
    EXPECT_EQ(RunFileColumn(run, &TChargeSample::Time), Range(1, 20));
    EXPECT_TRUE(LogLines().filter("Run saved").isEmpty());
}

TEST_F(RunLogWindowTest, SwitchedOffNoRunFileIsWritten) {
    w->Options.SetValue("RunLog", 0u);
    w->ApplyOptions();
    Plot(Range(1, 10));
    EXPECT_TRUE(RunFiles().isEmpty());
}

TEST_F(RunLogWindowTest, ExportWritesThePointsOfEveryGraph) {
    Plot(Range(1, 3));
    Run(w->ExportGraphData1, dir.filePath("points"));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath("points.csv")),
              "graph,series,x,y\n"
              "current,1,1,0.999\ncurrent,1,2,0.998\ncurrent,1,3,0.997\n"
              "voltage,1,1,10.01\nvoltage,1,2,10.02\nvoltage,1,3,10.03\n"
              "temperature,1,1,201\ntemperature,1,2,202\ntemperature,1,3,203\n");
}

TEST_F(RunLogWindowTest, FileWorkShowsAWaitCursorAndHoldsTheDisplayCycle) {
    w->RefreshTimer->start();
    {
        TFileWork work(w.get(), w->RefreshTimer, "Saving", 100);
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_FALSE(w->RefreshTimer->isActive());
        work.Progress(50);
    }
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_TRUE(w->RefreshTimer->isActive());
    w->RefreshTimer->stop();
}

} // namespace

namespace {

// Pictures of the options dialog and of a run brought back with Open Run Log, taken from the
// screen (run under a display server, e.g. Xvfb with QT_QPA_PLATFORM=xcb).
TEST_F(RunLogWindowTest, Screenshots) {
    const QString folder = qEnvironmentVariable("CM_APP_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CM_APP_SHOTS to a folder to get the pictures";
    const auto shoot = [&](const QString& name) {
        RunEvents(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + '/' + name);
    };
    w->move(0, 0);
    w->resize(1280, 820);
    w->WindowTileClick();
    {
        TfrmOptions options(w->Options, w.get());
        options.show();
        options.move(380, 300);
        shoot("shot-10-options.png");
    }
    // Three hours of a charge: voltage rising, current falling after the constant-current phase.
    QByteArray run = QByteArray(SampleCsvHeader) + '\n';
    for (int i = 1; i <= 2160; ++i) {
        const double t = i * 5.0, h = t / 3600;
        const double u = 12.0 + 2.4 * (1 - std::exp(-h * 1.2));
        const double a = h < 1.5 ? 2.0 : 2.0 * std::exp(-(h - 1.5) * 2.2);
        AppendSampleRow(run, {t, u, 310 + 40 * (1 - std::exp(-h)), a, h < 2.8 ? 3 : 5, 0});
    }
    const QString file = dir.filePath("run-20241104-213005.csv");
    ASSERT_TRUE(WriteFile(file, run));
    Run(w->OpenRunLog1, file);
    ASSERT_TRUE(errors.empty());
    w->frmMessages->AddMessage(mkInfo, "An unfinished run was found: " + file +
                                           ". The Runs window shows it.");
    shoot("shot-10-openrunlog.png");
}

} // namespace

// The Run page follows the run as it is recorded; at its end it reads as the summary of the
// run file does, and the Output log says where the run went.
TEST_F(RunLogWindowTest, RunPageIsTheSummaryOfTheRunFileAndTheEndOfARunIsLogged) {
    Plot(Range(1, 50));
    const QString run = w->RunLog->FileName();
    const auto rowValue = [this](const QString& name) {
        for (const auto& row : w->frmMessages->RunRows())
            if (row.first == name)
                return row.second;
        return QString();
    };
    EXPECT_EQ(rowValue("File"), QDir::toNativeSeparators(run));
    EXPECT_EQ(rowValue("Samples"), "50");
    EXPECT_EQ(rowValue("Outcome"), "Running");
    for (double t : Range(51, 60))
        Put(t, 6, t == 55 ? 3 : 0);
    w->RefreshDisplay();
    EXPECT_EQ(rowValue("Outcome"), "Charge completed well");
    EXPECT_EQ(rowValue("Outcome at, h:mm:ss"), "0:00:55.0"); // as the Values table writes times

    w->RunLog->EndRun(); // as closing the port does
    w->RefreshDisplay();
    QFile file(run);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TSampleCsvReader reader(file);
    const auto runs =
        SummarizeRuns([&](TChargeSample& s) { return reader.Next(s); }, RunStartFromFileName(run));
    ASSERT_EQ(runs.size(), 1u);
    TfrmMessages fromFile;
    fromFile.ShowRun(QDir::toNativeSeparators(run), runs[0]);
    EXPECT_EQ(w->frmMessages->RunRows(), fromFile.RunRows());

    const QStringList saved = LogLines().filter("Run saved");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], QStringLiteral("[Info] Run saved: %1 (0:01:00, %2 Ah, Charge completed "
                                       "well).")
                            .arg(QFileInfo(run).fileName(), FormatRunAmount(runs[0].ChargeIn)));
}

// The port opened on a charge under way, at 107 s of its clock: the Run page and the Runs window
// say where it was joined, and that its charge counts from there; its cool-down comes apart.
TEST_F(RunLogWindowTest, AJoinedChargeSaysSoAndItsCoolDownComesApart) {
    Plot(Range(107, 171));
    const auto rows = [this] {
        QHash<QString, QString> found;
        for (const auto& row : w->frmMessages->RunRows())
            found.insert(row.first, row.second);
        return found;
    };
    EXPECT_EQ(rows().value("Duration, h:mm:ss"), "0:02:51 (joined at 0:01:47)");
    EXPECT_TRUE(rows().contains("Charge in, Ah (recorded part)"));
    EXPECT_FALSE(rows().contains("Charge in, Ah"));
    EXPECT_FALSE(rows().contains("Cool-down, h:mm:ss"));

    for (int i = 0; i < 3; ++i)
        Put(0, 8);
    w->RefreshDisplay();
    EXPECT_EQ(rows().value("Cool-down, h:mm:ss"), "0:00:03 (3 samples)");
    EXPECT_EQ(rows().value("Duration, h:mm:ss"), "0:02:51 (joined at 0:01:47)"); // unchanged
    EXPECT_EQ(rows().value("Samples"), "68");

    const QString run = w->RunLog->FileName();
    w->ShowRuns(run);
    ASSERT_TRUE(WaitUntil([&] { return w->frmRuns->RowCount() == 1; }));
    EXPECT_EQ(w->frmRuns->CellText(0, TfrmRuns::colDuration), "0:02:51, joined at 0:01:47");
    w->RunLog->EndRun();
    w->RefreshDisplay(); // the run ended: the window reads it from its file
    ASSERT_TRUE(
        WaitUntil([&] { return !w->frmRuns->ShownSummary(QFileInfo(run).fileName()).Running; }));
    EXPECT_EQ(w->frmRuns->CellText(0, TfrmRuns::colDuration), "0:02:51, joined at 0:01:47");
}

// What the user tells of the run being recorded, given on the Run page: saved beside its run
// file, read back as the Runs window shows it, kept while the run goes on, and a new charge
// begins with empty fields; a save that fails is shown by the main window.
TEST_F(RunLogWindowTest, TheRunPagesMetadataIsSavedBesideTheRunBeingRecorded) {
    TRunMetaEditor* editor = w->frmMessages->RunMeta;
    EXPECT_TRUE(w->frmMessages->RunMetaFile().isEmpty());
    EXPECT_FALSE(editor->edBattery->isEnabled()); // no run file yet
    EXPECT_FALSE(editor->btnSaveMeta->isEnabled());

    // Charges begun in one second would be the files of one run by their names.
    w->RunLog->Clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(6, 0)); };
    Plot(Range(1, 30));
    const QString run = w->RunLog->FileName();
    ASSERT_FALSE(run.isEmpty());
    EXPECT_EQ(w->frmMessages->RunMetaFile(), run);
    ASSERT_TRUE(editor->edBattery->isEnabled());
    EXPECT_TRUE(editor->edBattery->text().isEmpty());
    editor->edBattery->setText("  LFP 12 V 7 Ah ");
    editor->edDevice->setText("Cart 2");
    editor->edOperator->setText("Ann");
    editor->edNotes->setPlainText("warm room");
    Plot(Range(31, 40)); // the cycles leave what is being typed alone
    EXPECT_EQ(editor->edDevice->text(), "Cart 2");
    ASSERT_TRUE(editor->btnSaveMeta->isEnabled());
    editor->btnSaveMeta->click();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_FALSE(editor->btnSaveMeta->isEnabled());
    const TRunMeta saved{"LFP 12 V 7 Ah", "Cart 2", "Ann", "warm room"};
    EXPECT_EQ(RunMetaOf(run), saved);

    // Read back: by another Run page, and by the Runs window, whose save the Run page follows.
    TfrmMessages again;
    again.ShowRun(QDir::toNativeSeparators(run), w->RunLog->Summary());
    EXPECT_EQ(again.RunMeta->Edited(), saved);
    w->ShowRuns(run);
    ASSERT_TRUE(WaitUntil([&] { return w->frmRuns->MetaRun() == QFileInfo(run).fileName(); }));
    EXPECT_EQ(w->frmRuns->MetaEditor->edBattery->text(), "LFP 12 V 7 Ah");
    w->frmRuns->MetaEditor->edNotes->setPlainText("warm room, fan on");
    w->frmRuns->MetaEditor->btnSaveMeta->click();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(editor->edNotes->toPlainText(), "warm room, fan on");
    editor->edOperator->setText("Bob");
    editor->btnSaveMeta->click();
    EXPECT_EQ(w->frmRuns->MetaEditor->edOperator->text(), "Bob");
    EXPECT_EQ(RunMetaOf(run).Notes, "warm room, fan on");

    // A new charge: a run file of its own, and fields of its own.
    w->RunLog->EndRun();
    w->RunLog->Clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); };
    Plot(Range(1, 10));
    const QString next = w->RunLog->FileName();
    ASSERT_FALSE(next.isEmpty());
    ASSERT_NE(next, run);
    EXPECT_EQ(w->frmMessages->RunMetaFile(), next);
    EXPECT_TRUE(editor->edBattery->text().isEmpty());
    EXPECT_TRUE(editor->edNotes->toPlainText().isEmpty());
    EXPECT_EQ(RunMetaOf(run).Operator, "Bob");
    EXPECT_FALSE(QFileInfo::exists(RunMetaFileOf(next)));

    // A side file that cannot be written: the main window says why, and nothing is taken as saved.
    ASSERT_TRUE(QDir().mkdir(RunMetaFileOf(next)));
    editor->edBattery->setText("NiMH");
    editor->btnSaveMeta->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QFileInfo(RunMetaFileOf(next)).fileName()))
        << errors[0].text.toStdString();
    EXPECT_TRUE(editor->btnSaveMeta->isEnabled());
}
