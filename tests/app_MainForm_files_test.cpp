#include "testmainform.h"

#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "chart/view/view.h"
#include "graphfile/graphrecord.h"
#include "platform/endrequests.h"
#include "runlog/samplecsv.h"
#include "testimage.h"
#include "testmounts.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSvgRenderer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

CM_TEST_APPLICATION(QApplication);

namespace {

class FileCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
    }
    std::array<TfrmGraph*, 3> Forms() const {
        return {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph};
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
    void Plot(int from, int to) {
        for (int t = from; t <= to; ++t) {
            Put(t);
            if ((t - from) % 100 == 99) // a cycle a hundred samples
                w->RefreshDisplay();
        }
        w->RefreshDisplay();
    }
    void Run(QAction* command, const QString& answer) {
        dialogAnswer = answer;
        command->trigger();
    }
    // Every window zoomed with the wheel, time and then y, and drawn so.
    void ZoomAll() {
        for (TfrmGraph* form : Forms()) {
            QWidget* view = form->View;
            const QPointF at(view->width() / 2.0, view->height() / 2.0);
            for (Qt::KeyboardModifiers keys : {Qt::NoModifier, Qt::ShiftModifier}) {
                QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton,
                                  keys, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view, &wheel);
            }
            ASSERT_TRUE(form->View->Zoomed());
            form->View->Picture();
        }
    }
};

TEST_F(FileCommandsTest, SaveThenOpenGivesTheSameThreeGraphs) {
    Plot(1, 20);
    const auto saved = Snapshots();
    const auto savedApart = SnapshotsApartFromKey();

    Run(w->SaveGraphData1, dir.filePath("run")); // typed without extension
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    ASSERT_EQ(dialogsRun.back(), w->SaveGraphDialog);
    const QString file = dir.filePath("run.dat");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Snapshots(), saved); // saving changes no graph

    Plot(0, 3); // a restart and new points
    ASSERT_NE(Snapshots(), saved);
    Run(w->OpenGraphData1, file);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dialogsRun.back(), w->OpenGraphDialog);
    EXPECT_EQ(w->OpenGraphDialog->selectedFiles(), QStringList(file)); // offered next time
    // The file's graphs, their curve named after it in the key in a colour not the live curve's.
    EXPECT_EQ(SnapshotsApartFromKey(), savedApart);
    for (TfrmGraph* f : Forms()) {
        EXPECT_TRUE(f->graph->Plotting());
        const TSeries& opened = f->graph->SeriesAt(0);
        EXPECT_EQ(opened.SeriesName(), "run");
        EXPECT_EQ(opened.ShowInLegend(), leNameLine);
        EXPECT_FALSE(ColorsAlike(opened.LineColor(), 0x008000));
        EXPECT_TRUE(f->graph->Legend.visible());
    }

    // Saving over an existing file replaces it without a question; the live points that came
    // after the Open are a series of their own in it.
    Plot(21, 22);
    Run(w->SaveGraphData1, file);
    EXPECT_TRUE(errors.empty());
    Plot(0, 1);
    Run(w->OpenGraphData1, file);
    EXPECT_EQ(Xs(w->VoltageGraph).size(), 20u);
    ASSERT_EQ(w->VoltageGraph->graph->NumberOfSeries(), 2);
    // The name the first Open gave stays; the file's other curve is named after it too.
    EXPECT_EQ(w->VoltageGraph->graph->SeriesAt(0).SeriesName(), "run");
    EXPECT_EQ(w->VoltageGraph->graph->SeriesAt(1).SeriesName(), "run: Live");
    EXPECT_EQ(w->VoltageGraph->graph->SeriesAt(1).PointCount(), 2);
}

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
    Plot(1, 5);
    const auto before = Snapshots();
    for (QAction* command : {w->OpenGraphData1, w->OpenGraphsAppended1, w->SaveGraphData1})
        Run(command, QString());
    EXPECT_EQ(dialogRuns, 3);
    EXPECT_EQ(Snapshots(), before);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.dat"}).isEmpty());
}

TEST_F(FileCommandsTest, AppendingTwiceAddsTwoCurvesEachNamedAndColouredApart) {
    Plot(1, 5);
    const QString file = dir.filePath("live.dat");
    Run(w->SaveGraphData1, file);
    Run(w->OpenGraphsAppended1, file);
    Run(w->OpenGraphsAppended1, file);
    ASSERT_TRUE(errors.empty());

    for (TfrmGraph* f : Forms()) {
        TxyGraph& g = *f->graph;
        ASSERT_EQ(g.NumberOfSeries(), 3);
        EXPECT_TRUE(g.Plotting());
        // The base curve is the live one: named so in the key, in its own green.
        EXPECT_EQ(g.FindSeries(1)->SeriesName(), "Live");
        EXPECT_EQ(g.FindSeries(1)->ShowInLegend(), leNameLine);
        EXPECT_EQ(g.FindSeries(1)->LineColor(), 0x008000);
        for (int number : {2, 3}) {
            const TSeries& s = *g.FindSeries(number);
            EXPECT_TRUE(s.ShowLine());
            EXPECT_FALSE(s.ShowPoints());
            EXPECT_EQ(s.LineStyle(), 0);
            // Named after the file, the second time apart from the first.
            EXPECT_EQ(s.SeriesName(), number == 2 ? "live" : "live (2)");
            EXPECT_EQ(s.ShowInLegend(), leNameLine);
            for (int charger = 1; charger <= MaxChargers; ++charger)
                EXPECT_FALSE(ColorsAlike(s.LineColor(), TColor(ChargerDefaultColor(charger))))
                    << number << " looks like charger " << charger;
            EXPECT_EQ(s.PointColor(), s.LineColor());
            ASSERT_EQ(s.PointCount(), 5);
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(s.Point(i).x, g.FindSeries(1)->Point(i).x);
                EXPECT_EQ(s.Point(i).y, g.FindSeries(1)->Point(i).y);
            }
        }
        EXPECT_FALSE(ColorsAlike(g.FindSeries(2)->LineColor(), g.FindSeries(3)->LineColor()));
    }
    Plot(6, 6); // the live curve goes on in series 1
    EXPECT_EQ(w->CurrentGraph->graph->NumberOfSeries(), 3);
    EXPECT_EQ(w->CurrentGraph->graph->FindSeries(1)->PointCount(), 6);
    EXPECT_EQ(w->CurrentGraph->graph->FindSeries(2)->PointCount(), 5);
    Plot(0, 0); // a restart empties the live curve; the appended ones stay until Reset
    for (TfrmGraph* f : Forms()) {
        ASSERT_EQ(f->graph->NumberOfSeries(), 3);
        EXPECT_EQ(f->graph->FindSeries(1)->PointCount(), 0);
        EXPECT_EQ(f->graph->FindSeries(3)->PointCount(), 5);
    }
}

TEST_F(FileCommandsTest, FailuresShowTheirMessageAndLeaveTheGraphsAsDocumented) {
    // One stored graph, unlike anything the windows hold.
    TxyGraph stored;
    for (int i = 1; i <= 3; ++i)
        stored.GetSeries(1).InsertPoint(i * 100, -i);
    const QByteArray oneRecord = Snapshot(stored);
    const QString oneRecordFile = dir.filePath("one.dat");
    const QString garbageFile = dir.filePath("garbage.dat");
    const QString textFile = dir.filePath("text.dat");
    const QString missingFile = dir.filePath("missing.dat");
    ASSERT_TRUE(WriteFile(oneRecordFile, oneRecord));
    // A record that starts with a text of another program, then the text file nobody can read.
    ASSERT_TRUE(WriteFile(garbageFile, QByteArray("\x06\x09xyzw03.01", 11) + oneRecord.mid(11)));
    ASSERT_TRUE(WriteFile(textFile, "this is no graph file at all, just some text\n"));
    const QString cannotOpen = QString("Cannot open file \"%1\". ").arg(missingFile);
    const QString fifo = dir.filePath("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString notRegular = QString("Cannot open file \"%1\". Not a regular file.").arg(fifo);

    // A failed open leaves every graph as it was: the file is loaded into fresh charts first.
    enum State { Unchanged, Appended };
    const struct {
        const char* name;
        QAction* command;
        QString file;
        QString message; // a prefix when it ends with a space
        std::array<State, 3> states;
    } cases[] = {
        {"open garbage",
         w->OpenGraphData1,
         garbageFile,
         "Not a valid graph file.",
         {Unchanged, Unchanged, Unchanged}},
        {"append garbage",
         w->OpenGraphsAppended1,
         garbageFile,
         "Not a valid graph file.",
         {Unchanged, Unchanged, Unchanged}},
        {"open text",
         w->OpenGraphData1,
         textFile,
         "Invalid property value.",
         {Unchanged, Unchanged, Unchanged}},
        {"open one record",
         w->OpenGraphData1,
         oneRecordFile,
         "Stream read error.",
         {Unchanged, Unchanged, Unchanged}},
        {"append one record",
         w->OpenGraphsAppended1,
         oneRecordFile,
         "Stream read error.",
         {Appended, Unchanged, Unchanged}},
        {"open missing",
         w->OpenGraphData1,
         missingFile,
         cannotOpen,
         {Unchanged, Unchanged, Unchanged}},
        {"append missing",
         w->OpenGraphsAppended1,
         missingFile,
         cannotOpen,
         {Unchanged, Unchanged, Unchanged}},
        // The window never waits for a writer to a FIFO.
        {"open FIFO", w->OpenGraphData1, fifo, notRegular, {Unchanged, Unchanged, Unchanged}},
        {"append FIFO",
         w->OpenGraphsAppended1,
         fifo,
         notRegular,
         {Unchanged, Unchanged, Unchanged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plot(0, 4);
        errors.clear();
        const auto before = Snapshots();

        Run(c.command, c.file);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, "Charge monitor program");
        if (c.message.endsWith(' ')) {
            EXPECT_TRUE(errors[0].text.startsWith(c.message)) << errors[0].text.toStdString();
        } else {
            EXPECT_EQ(errors[0].text, c.message);
        }

        const bool append = c.command == w->OpenGraphsAppended1;
        for (int i = 0; i < 3; ++i) {
            TxyGraph& g = *Forms()[i]->graph;
            switch (c.states[i]) {
            case Unchanged:
                EXPECT_EQ(Snapshot(g), before[i]) << i;
                break;
            case Appended:
                EXPECT_EQ(g.NumberOfSeries(), 2) << i;
                EXPECT_EQ(g.FindSeries(2)->PointCount(), 3);
                break;
            }
            if (!append) {
                EXPECT_TRUE(g.Plotting()) << i;
            }
        }
        w->RefreshDisplay(); // the next tick switches drawing back on after a failed append
        for (TfrmGraph* f : Forms())
            EXPECT_TRUE(f->graph->Plotting());
    }
}

// A save that fails leaves the file it would replace exactly as it was, and no debris.
TEST_F(FileCommandsTest, FailedSaveLeavesTheExistingFileIntact) {
    Plot(1, 3);
    const QString folder = dir.filePath("keep");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/keep.dat";
    Run(w->SaveGraphData1, file);
    ASSERT_TRUE(errors.empty());
    const QByteArray original = ReadFile(file);
    ASSERT_FALSE(original.isEmpty());
    Plot(4, 20000); // much more to write than before

    const struct {
        const char* name;
        bool asRootToo;
        QString message;
        std::function<void()> spoil, mend;
    } causes[] = {
        {"read-only folder and file", false, QString("Cannot create file \"%1\". ").arg(file),
         [&] {
             QFile::setPermissions(file, QFile::ReadOwner);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         [&] {
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
         }},
        {"full device", true, "Stream write error.",
         [&] { // the file size limit fails writes as a full disk does, also for root
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit lim{};
             getrlimit(RLIMIT_FSIZE, &lim);
             lim.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &lim);
         },
         [&] {
             rlimit lim{};
             getrlimit(RLIMIT_FSIZE, &lim);
             lim.rlim_cur = lim.rlim_max;
             setrlimit(RLIMIT_FSIZE, &lim);
         }},
    };
    for (const auto& c : causes) {
        SCOPED_TRACE(c.name);
        if (!c.asRootToo && geteuid() == 0)
            continue; // root writes into read-only folders
        errors.clear();
        c.spoil();
        Run(w->SaveGraphData1, file);
        c.mend();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.startsWith(c.message)) << errors[0].text.toStdString();
        EXPECT_EQ(ReadFile(file), original);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList("keep.dat"));
    }
}

// Once the system asks the program to end, a file command stops at its next step, without an
// error box: a save leaves the old file as it was, an open leaves the graphs.
TEST_F(FileCommandsTest, AskedToEndAFileCommandStopsAndChangesNothing) {
    Plot(1, 3);
    const QString file = dir.filePath("keep.dat");
    Run(w->SaveGraphData1, file);
    const QByteArray original = ReadFile(file);
    ASSERT_FALSE(original.isEmpty());
    Plot(4, 20000); // steps enough to be told
    const QString run = dir.filePath("run.csv");
    QByteArray rows(SampleCsvHeader);
    rows += '\n';
    for (int i = 1; i <= 100000; ++i)
        rows += QByteArray::number(i) + ",12,1,300,6,0\n";
    ASSERT_TRUE(WriteFile(run, rows));
    const auto graphs = Snapshots();
    {
        TEndRequests ends;
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(TEndRequests::Asked());
        Run(w->SaveGraphData1, file);
        EXPECT_EQ(ReadFile(file), original);
        EXPECT_EQ(QDir(dir.path()).entryList({"keep*"}, QDir::Files | QDir::Hidden),
                  QStringList("keep.dat"));
        Run(w->ExportGraphData1, dir.filePath("points.csv"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("points.csv")));
        Run(w->OpenRunLog1, run);
        EXPECT_EQ(Snapshots(), graphs);
        EXPECT_TRUE(errors.empty()) << errors[0].text.toStdString();
    }
    EXPECT_FALSE(TEndRequests::Asked()); // no longer caught: the next command runs
    Run(w->OpenRunLog1, run);
    EXPECT_NE(Snapshots(), graphs);
    EXPECT_TRUE(errors.empty());
}

// A zoom is the window's own state: the graph file is the same byte for byte.
TEST_F(FileCommandsTest, ZoomingChangesNoByteOfASavedFile) {
    Plot(1, 300);
    Run(w->SaveGraphData1, dir.filePath("plain.dat"));
    ZoomAll();
    Run(w->SaveGraphData1, dir.filePath("zoomed.dat"));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath("zoomed.dat")), ReadFile(dir.filePath("plain.dat")));
}

// The title line of the pictures names the window and the file its curves come from, with the
// file's date (a run's start); appended files add to it, a restart of the time axis keeps it and
// Reset clears it.
TEST_F(FileCommandsTest, PicturesNameTheOpenedFileAndItsDate) {
    Plot(1, 50);
    const auto svgText = [&](TfrmGraph* form, const QString& name) {
        Run(form->SavePicture1, dir.filePath(name));
        EXPECT_TRUE(errors.empty()) << errors[0].text.toStdString();
        return QString::fromUtf8(ReadFile(dir.filePath(name)));
    };
    QString live = svgText(w->VoltageGraph, "live.svg");
    EXPECT_TRUE(live.contains("Battery voltage")) << live.toStdString();
    EXPECT_FALSE(live.contains("Series 1")); // one curve: no key

    const QString data = dir.filePath("charge.dat");
    Run(w->SaveGraphData1, data);
    const QString written =
        QFileInfo(data).lastModified().toString("yyyy-MM-dd HH:mm"); // its date, not today's
    Run(w->OpenGraphData1, data);
    for (TfrmGraph* form : Forms()) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        const QString text = svgText(form, "opened.svg");
        EXPECT_TRUE(text.contains(form->windowTitle()));
        EXPECT_TRUE(text.contains("charge.dat, " + written)) << text.toStdString();
        // The PNG is taller than the window by the title line, and that line is drawn.
        Run(form->SavePicture1, dir.filePath("opened.png"));
        const QImage png(dir.filePath("opened.png"));
        const int band = png.height() - form->View->height();
        ASSERT_GT(band, 0);
        const QImage title = png.copy(0, 0, png.width(), band);
        EXPECT_GT(title.width() * title.height() - CountColor(title, Qt::white), 20);
    }

    // Appended: both named, and both curves in the key.
    Run(w->OpenGraphsAppended1, data);
    const QString both = svgText(w->CurrentGraph, "appended.svg");
    EXPECT_TRUE(both.contains("charge.dat, " + written + "; with charge.dat, " + written))
        << both.toStdString();
    // Each curve is named after its file, the appended one apart from the opened one.
    EXPECT_TRUE(both.contains(">charge<") && both.contains(">charge (2)<")) << both.toStdString();
    EXPECT_FALSE(both.contains("Series 1")) << both.toStdString();

    // A run log names the run's start, whatever the file's own date.
    QByteArray run = QByteArray(SampleCsvHeader) + '\n';
    for (int t = 1; t <= 20; ++t)
        AppendSampleRow(run, {double(t), 12.0, 300, 1.0, 3, 0});
    const QString runFile = dir.filePath("run-20261213-080000.csv");
    ASSERT_TRUE(WriteFile(runFile, run));
    Run(w->OpenRunLog1, runFile);
    EXPECT_EQ(w->TemperatureGraph->PictureSource(), "run-20261213-080000.csv, 2026-12-13 08:00");

    Plot(0, 3); // the charger restarts its time axis: the run opened stays, and its name
    const QString kept = svgText(w->VoltageGraph, "restarted.svg");
    EXPECT_TRUE(kept.contains("run-20261213-080000.csv, 2026-12-13 08:00")) << kept.toStdString();
    EXPECT_TRUE(kept.contains(">run-20261213-080000<") && kept.contains(">Live<"))
        << kept.toStdString();

    w->btnReset->click(); // the user clears the graphs
    for (TfrmGraph* form : Forms())
        EXPECT_TRUE(form->PictureSource().isEmpty());
    live = svgText(w->VoltageGraph, "reset.svg");
    EXPECT_FALSE(live.contains("run-2026")) << live.toStdString();
}

TEST_F(FileCommandsTest, PictureCommandsUseTheMainWindowsDialogsAndErrorDisplay) {
    Plot(1, 50);
    TfrmGraph* form = w->VoltageGraph;
    Run(form->SavePicture1, dir.filePath("voltage"));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(dialogsRun.back(), form->SavePictureDialog);
    const QSize size = form->View->PictureSize(form->PictureExtras()); // with the title line
    EXPECT_EQ(QImage(dir.filePath("voltage.png")).size(), size);

    Run(form->SavePicture1, dir.filePath("voltage.svg"));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(QSvgRenderer(dir.filePath("voltage.svg")).viewBox(), QRect(QPoint(0, 0), size));

    for (const char* name : {"missing/voltage.png", "missing/voltage.svg"}) {
        SCOPED_TRACE(name);
        errors.clear();
        Run(form->SavePicture1, dir.filePath(name));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, ApplicationTitle);
        EXPECT_TRUE(errors[0].text.startsWith("Cannot create file \""))
            << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.contains(name)) << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.endsWith('.'));
    }
}

// Whatever replaces the graphs' contents zooms the windows out, for the zoomed range means nothing
// in the new contents; a file appended to them, or one that could not be read, keeps the zoom.
TEST_F(FileCommandsTest, ReplacedGraphsZoomOutAppendedOrFailedOnesKeepTheZoom) {
    Plot(1, 300);
    const QString file = dir.filePath("run.dat");
    Run(w->SaveGraphData1, file);
    const QString damaged = dir.filePath("damaged.dat");
    ASSERT_TRUE(WriteFile(damaged, ReadFile(file).left(200)));
    const QString runLog = dir.filePath("run.csv");
    ASSERT_TRUE(WriteFile(runLog, QByteArray(SampleCsvHeader) + "\n5,1,2,3,6,0\n7,1,2,3,6,0\n"));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();

    const struct {
        const char* name;
        std::function<void()> command;
        bool keepsZoom;
        bool fails = false;
    } cases[] = {
        {"Open Graphs Data", [&] { Run(w->OpenGraphData1, file); }, false},
        {"Open Run Log", [&] { Run(w->OpenRunLog1, runLog); }, false},
        {"a restart of the time axis", [&] { Plot(0, 5); }, true}, // the file's curves stay
        {"Reset",
         [&] {
             w->btnReset->click(); // the link thread decodes the reset frame
             ASSERT_TRUE(WaitUntil([&] {
                 w->RefreshDisplay();
                 return Xs(w->VoltageGraph).empty();
             }));
         },
         false},
        {"Append Graph Data", [&] { Run(w->OpenGraphsAppended1, file); }, true},
        {"live points", [&] { Plot(301, 320); }, true},
        {"Open of a missing file", [&] { Run(w->OpenGraphData1, dir.filePath("none.dat")); }, true,
         true},
        {"Open of a damaged file", [&] { Run(w->OpenGraphData1, damaged); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(w->OpenGraphData1, file);
        ZoomAll();
        std::array<double, 3> shownMin;
        for (int i = 0; i < 3; ++i)
            shownMin[i] = Forms()[i]->View->Shown().X.Min;
        errors.clear();
        c.command();
        EXPECT_EQ(errors.size(), c.fails ? 1u : 0u);
        for (int i = 0; i < 3; ++i) {
            TfrmGraph* form = Forms()[i];
            form->View->Picture(); // drawn
            EXPECT_EQ(form->View->Zoomed(), c.keepsZoom) << i;
            if (c.keepsZoom)
                EXPECT_EQ(form->View->Shown().X.Min, shownMin[i]) << i;
            else
                EXPECT_EQ(form->View->Shown().X.Min, form->graph->XAxis.Min()) << i;
        }
    }
}

// Every command that writes a file whole, onto a full device over a file it saved before: one
// message, the old file byte for byte, nothing left beside it. The main window is made in a child
// with a small file system of its own (no thread may run while the child is forked).
TEST(FullDeviceCommands, EachSaveSaysSoAndKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const auto inDisk = [&](const char* name) { return QDir(disk).filePath(name); };
    const testmounts::ChildResult r = testmounts::WithTmpfs(disk, "size=1m", [&] {
        SetRegistryFile(dir.filePath("registry.reg"));
        TComPort::SetSetupDialog([](TComPort&) {}); // the user cancels
        QStringList errors;
        QString answer;
        TfrmMain w;
        w.ShowError = [&](const QString&, const QString& text) { errors << text; };
        w.RunFileDialog = [&](QFileDialog&) { return answer; };
        w.RunOptionsDialog = [](TfrmOptions&) { return false; };
        w.RunPictureSizeDialog = [](TfrmPictureSize&) { return true; };
        w.show();
        w.RefreshTimer->stop();
        const auto plot = [&](int from, int to) {
            for (int t = from; t <= to; ++t) {
                const TChargeSample s{double(t), 10 + t / 100.0, 200.0 + t, 1 - t / 1000.0, 6, 0};
                w.Communicator->Samples.Put(&s);
                if (t % 100 == 0)
                    w.RefreshDisplay();
            }
            w.RefreshDisplay();
        };
        const struct {
            const char* name;
            QAction* command;
        } commands[] = {
            {"graphs.dat", w.SaveGraphData1},
            {"points.csv", w.ExportGraphData1},
            {"voltage.png", w.VoltageGraph->SavePicture1},
            {"voltage.svg", w.VoltageGraph->SavePicture1},
        };
        plot(1, 20);
        for (const auto& c : commands) {
            answer = inDisk(c.name);
            c.command->trigger();
        }
        if (!errors.isEmpty())
            return QStringList{"the first saves failed: " + errors.join(' ')};
        plot(21, 2000); // something else to write
        if (!testmounts::FillDevice(disk))
            return QStringList{"the device did not fill"};
        const QString listed = QDir(disk).entryList(QDir::Files | QDir::Hidden).join(',');
        QStringList lines;
        for (const auto& c : commands) {
            const QByteArray before = ReadFile(inDisk(c.name));
            errors.clear();
            answer = inDisk(c.name);
            c.command->trigger();
            lines << QString("%1: %2 | %3 | %4")
                         .arg(c.name, errors.join(" / "),
                              ReadFile(inDisk(c.name)) == before ? "intact" : "changed",
                              QDir(disk).entryList(QDir::Files | QDir::Hidden).join(',') == listed
                                  ? "clean"
                                  : "debris");
        }
        return lines;
    });
    if (r.Status == testmounts::NotPermitted)
        GTEST_SKIP() << r.Lines.join(' ').toStdString();
    ASSERT_EQ(r.Status, 0) << r.Lines.join('\n').toStdString();
    ASSERT_EQ(r.Lines.size(), 4) << r.Lines.join('\n').toStdString();
    const QString noSpace = "\". No space left on device. | intact | clean";
    EXPECT_EQ(r.Lines[0], "graphs.dat: Stream write error. | intact | clean");
    EXPECT_EQ(r.Lines[1], "points.csv: Stream write error. | intact | clean");
    EXPECT_EQ(r.Lines[2], "voltage.png: Cannot create file \"" + inDisk("voltage.png") + noSpace);
    EXPECT_EQ(r.Lines[3], "voltage.svg: Cannot create file \"" + inDisk("voltage.svg") + noSpace);
}

} // namespace
