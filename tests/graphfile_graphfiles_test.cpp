// The three-graph file operations on real files, and chargetool dump and export on them.
#include "testgraphfile.h"

#include "graphfile/graphfiles.h"
#include "graphfile/pointcsv.h"
#include "graphfile/progressdevice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace gft;

namespace {

struct Graphs {
    TxyGraph current, voltage, temperature;
    TGraphSet set() { return {&current, &voltage, &temperature}; }
};

// Live windows: one series each with a few points, its line on and symbols off.
void fillLive(Graphs& g, double scale = 1.0) {
    TxyGraph* all[] = {&g.current, &g.voltage, &g.temperature};
    for (int i = 0; i < 3; ++i) {
        all[i]->XAxis.SetTitle("t, s");
        TSeries& s = all[i]->GetSeries(1);
        s.SetShowPoints(false);
        for (int t = 0; t < 5; ++t)
            s.InsertPoint(t, scale * (i + 1) * t);
    }
}

QString errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EGraphFileError& e) {
        return e.Message();
    }
    return QString();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class GraphFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A file of three records saved from live windows.
    QString liveFile() {
        Graphs live;
        fillLive(live);
        const QString p = path("live.dat");
        SaveGraphs(p, live.set());
        return p;
    }
};

TEST_F(GraphFiles, SaveThenOpenGivesTheSameGraphs) {
    Graphs live;
    fillLive(live);
    live.voltage.AddMark(1, 0xFF, true, mkBox, "peak", 1, 2, 3, 4);
    const QString p = path("run.dat");
    SaveGraphs(p, live.set());
    SaveGraphs(p, live.set()); // replaces without asking
    Graphs opened;
    ASSERT_EQ(errorOf([&] { LoadGraphs(p, opened.set()); }), QString());
    const QByteArray again = [&] {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        SaveGraphs(&b, opened.set());
        return b.data();
    }();
    EXPECT_EQ(again.toHex(), readAll(p).toHex());
    EXPECT_EQ(opened.voltage.NumberOfMarks(), 1);
    EXPECT_EQ(opened.temperature.SeriesAt(0).Points()[4].y, 12);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{"run.dat"});
}

// Open places big point blocks side by side, each read from its own place in the file; what it
// loads, and how it fails, is what reading the records in turn gives: also when a block holds
// values in another form than the one guessed (a foreign writer's integers), points out of
// order, or ends early.
TEST_F(GraphFiles, BigBlocksOpenAsTheRecordsReadInTurn) {
    const int count = 70000; // above the size a block gets a thread of its own
    Graphs big;
    TxyGraph* all[] = {&big.current, &big.voltage, &big.temperature};
    for (int g = 0; g < 3; ++g) {
        TSeries& s = all[g]->GetSeries(1);
        s.SetPointLimit(0);
        for (int i = 0; i < count; ++i)
            s.InsertPoint(i * (g + 1.0), i * 0.25 + 0.125 + g);
    }
    all[1]->AddMark(1, 0xFF, true, mkBox, "peak", 1, 2, 3, 4);
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    SaveGraphs(&saved, big.set());
    const QByteArray bytes = saved.data();
    const int second = int(bytes.indexOf("xygg03.01", 20)),
              third = int(bytes.lastIndexOf("xygg03.01"));
    auto replacedIn = [&](int from, double x, const QByteArray& by) {
        QByteArray changed = bytes;
        const int at = int(changed.indexOf(real(x), from));
        return changed.replace(at, real(x).size(), by);
    };
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"as saved", bytes},
        {"integers among the reals", replacedIn(second, 2000.0, integer(2000))},
        {"a point out of order", replacedIn(third, 3000.0, real(-5.0))},
        {"ends within a block", bytes.left(third + 200000)},
        {"ends within the first block", bytes.left(second / 2)},
    };
    for (const auto& c : cases) {
        const QString file = path("big.dat");
        QFile::remove(file);
        writeFile(file, c.file);
        Graphs inTurn;
        const QString error = errorOf([&] { LoadGraphs(file, inTurn.set()); });
        QByteArray expected;
        if (error.isEmpty()) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            SaveGraphs(&b, inTurn.set());
            expected = b.data();
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<qint64> told;
        TProgressDevice progress(f, [&](qint64 at) { told.push_back(at); });
        QBuffer memory;
        memory.setData(c.file);
        memory.open(QIODevice::ReadOnly);
        for (QIODevice* stream :
             {static_cast<QIODevice*>(&progress), static_cast<QIODevice*>(&memory)}) {
            Graphs opened;
            fillLive(opened, 7.0);
            EXPECT_EQ(errorOf([&] { LoadGraphsSafely(stream, opened.set()); }), error) << c.name;
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            SaveGraphs(&b, opened.set());
            if (error.isEmpty()) {
                EXPECT_TRUE(b.data() == expected) << c.name;
                EXPECT_EQ(stream->pos(), stream->size()) << c.name;
            } else {
                EXPECT_EQ(opened.voltage.SeriesAt(0).Points()[4].y, 7.0 * 2 * 4) << c.name;
            }
        }
        EXPECT_TRUE(!error.isEmpty() || !told.empty()) << c.name;
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << c.name;
        EXPECT_LE(told.empty() ? 0 : told.back(), qint64(c.file.size())) << c.name;
    }
}

TEST_F(GraphFiles, OpenFailuresLeaveTheStatesOfTheCommand) {
    const QString live = liveFile();
    const QByteArray bytes = readAll(live);
    writeFile(path("one.dat"), bytes.left(bytes.indexOf("xygg03.01", 20) - 2));
    writeFile(path("text.dat"), "just some text\n");
    writeFile(path("empty.dat"), "");
    ASSERT_EQ(::mkfifo(path("fifo.dat").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("fifo.dat"), path("fifo-link.dat")));
    const auto notRegular = [](const QString& file) {
        return QString("Cannot open file \"%1\". Not a regular file")
            .arg(QDir::toNativeSeparators(file));
    };
    struct {
        const char* name;
        QString file;
        QString error;
        int loaded;  // graphs that hold the file's record
        int emptied; // the failing graph, emptied and reset (-1: none)
    } const cases[] = {
        {"not a graph file", path("text.dat"), "Invalid property value", 0, 0},
        {"empty file", path("empty.dat"), "Stream read error", 0, 0},
        {"one record", path("one.dat"), "Stream read error", 1, 1},
        {"missing file", path("missing.dat"),
         QString("Cannot open file \"%1\". No such file or directory")
             .arg(QDir::toNativeSeparators(path("missing.dat"))),
         0, -1},
        {"a folder", dir.path(),
         QString("Cannot open file \"%1\". Is a directory")
             .arg(QDir::toNativeSeparators(dir.path())),
         0, -1},
        // Nothing waits for a writer that never comes, or reads a device.
        {"a FIFO", path("fifo.dat"), notRegular(path("fifo.dat")), 0, -1},
        {"a link to a FIFO", path("fifo-link.dat"), notRegular(path("fifo-link.dat")), 0, -1},
        {"a device", "/dev/zero", notRegular("/dev/zero"), 0, -1},
    };
    for (const auto& c : cases) {
        Graphs g;
        fillLive(g, 7.0);
        g.current.Legend.SetVisible(true);
        EXPECT_EQ(errorOf([&] { LoadGraphs(c.file, g.set()); }), c.error) << c.name;
        TxyGraph* all[] = {&g.current, &g.voltage, &g.temperature};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(all[i]->Plotting()) << c.name;
            if (i < c.loaded) {
                EXPECT_EQ(all[i]->SeriesAt(0).Points()[4].y, (i + 1) * 4) << c.name;
            } else if (i == c.emptied) {
                EXPECT_EQ(all[i]->NumberOfSeries(), 0) << c.name;
                EXPECT_EQ(all[i]->XAxis.Title(), "X axis") << c.name;
                EXPECT_FALSE(all[i]->Legend.visible()) << c.name;
            } else {
                EXPECT_EQ(all[i]->SeriesAt(0).Points()[4].y, 7.0 * (i + 1) * 4) << c.name;
            }
        }
    }
    Graphs g;
    EXPECT_EQ(errorOf([&] { LoadGraphs(path("text.dat"), g.set()); }), "Invalid property value");
    writeFile(path("magic.dat"), str("XYGG03.01") + bytes);
    EXPECT_EQ(errorOf([&] { LoadGraphs(path("magic.dat"), g.set()); }), "Not a valid graph file");
}

TEST_F(GraphFiles, AppendAddsStoredSeriesAfterTheLiveOnes) {
    const QString live = liveFile();
    Graphs g;
    fillLive(g, 10.0);
    AppendGraphs(live, g.set());
    AppendGraphs(live, g.set());
    TxyGraph* all[] = {&g.current, &g.voltage, &g.temperature};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(all[i]->NumberOfSeries(), 3);
        EXPECT_TRUE(all[i]->Plotting());
        const TSeries& two = all[i]->SeriesAt(1);
        EXPECT_EQ(two.SeriesNumber(), 2);
        EXPECT_EQ(two.PointColor(), 0xFF0000); // the colour of its new number
        EXPECT_FALSE(two.ShowPoints());        // stored ShowPoints, ShowLine, LineStyle
        EXPECT_TRUE(two.ShowLine());
        EXPECT_EQ(two.LineStyle(), psSolid);
        EXPECT_EQ(two.PointCount(), 5);
        EXPECT_EQ(two.Points()[4].y, (i + 1) * 4);
        EXPECT_EQ(all[i]->SeriesAt(2).PointColor(), 0x0000FF);
        EXPECT_EQ(all[i]->XAxis.Title(), "t, s"); // the stored settings are dropped
        // Named after the file and shown in the legend; the live series as it was.
        EXPECT_EQ(two.SeriesName(), "live");
        EXPECT_EQ(two.ShowInLegend(), leNameLine);
        EXPECT_EQ(all[i]->SeriesAt(0).SeriesName(), "Series 1");
        EXPECT_EQ(all[i]->SeriesAt(0).ShowInLegend(), leNone);
    }
}

// Each curve of a file is named after it in the key: a series without a name of its own (the
// default name, or a blank) by the file's name alone, one with a name by both; one already named
// after the file keeps its name, its own legend entry stays, and no two curves are named alike.
// Open names the curves it loaded so; Append names them so beside the graph's own.
TEST_F(GraphFiles, OpenAndAppendNameEachCurveAfterItsFileAndApartFromTheOthers) {
    const struct {
        const char* stored; // nullptr: never named
        int legend;
        QString name;
        int shownInLegend;
    } cases[] = {
        {nullptr, leNone, "run.2 of may", leNameLine},
        {"Series 7", leNone, "run.2 of may (2)", leNameLine}, // a default name, of another number
        {" ", leNone, "run.2 of may (3)", leNameLine},
        {"Charger A", leNone, "run.2 of may: Charger A", leNameLine},
        {"Charger B", leNameLineSymbol, "run.2 of may: Charger B", leNameLineSymbol},
        {"Series 1 of charger C", leName, "run.2 of may: Series 1 of charger C", leName},
        {"run.2 of may: Live", leNameLine, "run.2 of may: Live", leNameLine}, // opened before
        {"Charger A", leNone, "run.2 of may: Charger A (2)", leNameLine},
    };
    Graphs stored;
    int number = 0;
    for (const auto& c : cases) {
        TSeries& s = stored.voltage.GetSeries(++number);
        if (c.stored)
            s.SetSeriesName(c.stored);
        s.SetShowInLegend(c.legend);
        s.InsertPoint(number, number);
    }
    const QString file = path("run.2 of may.dat");
    SaveGraphs(file, stored.set());

    Graphs opened;
    LoadGraphs(file, opened.set());
    opened.voltage.Legend.SetVisible(false);
    NameOpenedCurves(opened.voltage, "run.2 of may");
    EXPECT_TRUE(opened.voltage.Legend.visible());

    Graphs g;
    fillLive(g);
    g.voltage.GetSeries(1).SetSeriesName("run.2 of may"); // a curve of that name is shown
    AppendGraphs(file, g.set());
    ASSERT_EQ(opened.voltage.NumberOfSeries(), int(std::size(cases)));
    ASSERT_EQ(g.voltage.NumberOfSeries(), 1 + int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (const TSeries* s :
             {&opened.voltage.SeriesAt(int(i)), &g.voltage.SeriesAt(int(i) + 1)}) {
            EXPECT_EQ(s->ShowInLegend(), cases[i].shownInLegend);
            ASSERT_EQ(s->PointCount(), 1);
            EXPECT_EQ(s->Point(0).x, double(i + 1));
        }
        EXPECT_EQ(opened.voltage.SeriesAt(int(i)).SeriesName(), cases[i].name);
    }
    // Beside the graph's own "run.2 of may" every appended name of the file moves on by one.
    EXPECT_EQ(g.voltage.SeriesAt(1).SeriesName(), "run.2 of may (2)");
    EXPECT_EQ(g.voltage.SeriesAt(3).SeriesName(), "run.2 of may (4)");
    EXPECT_EQ(g.voltage.SeriesAt(4).SeriesName(), "run.2 of may: Charger A");
}

// A graph whose series were taken out one by one has gaps in their numbers: appended series come
// after the last, never into one of the graph's own.
TEST_F(GraphFiles, AppendNumbersAfterTheLastSeries) {
    const QString live = liveFile();
    Graphs g;
    for (TxyGraph* graph : g.set()) {
        graph->GetSeries(1).InsertPoint(0, 1);
        graph->GetSeries(3).InsertPoint(0, 3);
    }
    AppendGraphs(live, g.set());
    for (TxyGraph* graph : g.set()) {
        ASSERT_EQ(graph->NumberOfSeries(), 3);
        EXPECT_EQ(graph->FindSeries(3)->PointCount(), 1);
        ASSERT_TRUE(graph->FindSeries(4));
        EXPECT_EQ(graph->FindSeries(4)->PointCount(), 5);
    }
}

TEST_F(GraphFiles, AppendFailuresLeaveTheStatesOfTheCommand) {
    const QByteArray bytes = readAll(liveFile());
    writeFile(path("one.dat"), bytes.left(bytes.indexOf("xygg03.01", 20) - 2));
    Graphs g;
    fillLive(g);
    EXPECT_EQ(errorOf([&] { AppendGraphs(path("one.dat"), g.set()); }), "Stream read error");
    EXPECT_EQ(g.current.NumberOfSeries(), 2);
    EXPECT_TRUE(g.current.Plotting());
    EXPECT_EQ(g.voltage.NumberOfSeries(), 1);
    EXPECT_FALSE(g.voltage.Plotting()); // until the next display tick
    EXPECT_EQ(g.temperature.NumberOfSeries(), 1);
    EXPECT_TRUE(g.temperature.Plotting());
    const QString missing = path("nothing.dat");
    EXPECT_EQ(errorOf([&] { AppendGraphs(missing, g.set()); }),
              QString("Cannot open file \"%1\". No such file or directory")
                  .arg(QDir::toNativeSeparators(missing)));
    const QString fifo = path("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(
        errorOf([&] { AppendGraphs(fifo, g.set()); }),
        QString("Cannot open file \"%1\". Not a regular file").arg(QDir::toNativeSeparators(fifo)));
    EXPECT_EQ(g.current.NumberOfSeries(), 2);
}

TEST_F(GraphFiles, ALinkToAGraphFileOpensLikeTheFile) {
    const QString live = liveFile();
    ASSERT_TRUE(QFile::link(live, path("link.dat")));
    Graphs g;
    EXPECT_EQ(errorOf([&] { LoadGraphs(path("link.dat"), g.set()); }), QString());
    EXPECT_EQ(g.temperature.SeriesAt(0).Points()[4].y, 12);
}

TEST_F(GraphFiles, SaveIntoAMissingFolderFails) {
    const QString old = liveFile();
    const QByteArray before = readAll(old);
    Graphs other;
    const QString noFolder = path("no/such/folder/x.dat");
    EXPECT_TRUE(
        errorOf([&] { SaveGraphs(noFolder, other.set()); })
            .startsWith(
                QString("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(noFolder))));
    EXPECT_FALSE(QFile::exists(noFolder));
    EXPECT_EQ(readAll(old), before);
}

TEST_F(GraphFiles, SaveIntoAReadOnlyFolderLeavesTheOldFile) {
    const QString old = liveFile();
    const QByteArray before = readAll(old);
    Graphs other;
    QFile::setPermissions(old, QFile::ReadOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool mayWrite = ::access(dir.path().toLocal8Bit().constData(), W_OK) == 0;
    if (!mayWrite) {
        EXPECT_TRUE(
            errorOf([&] { SaveGraphs(old, other.set()); })
                .startsWith(
                    QString("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(old))));
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(old), before);
    if (mayWrite)
        GTEST_SKIP() << "permissions do not bind this user (root): read-only folder not tested";
}

TEST(GraphFileStreams, WriteFailureIsReported) {
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    Graphs g;
    fillLive(g);
    EXPECT_EQ(errorOf([&] { SaveGraphs(&readOnly, g.set()); }), "Stream write error");
}

// --- chargetool dump and export -------------------------------------------------------------

struct ToolRun {
    int status;
    QByteArray out, err;
};

ToolRun chargetool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CHARGETOOL_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

double realOf(const QJsonValue& v) {
    if (v.isString()) {
        const QString s = v.toString();
        return s == "NaN" ? std::nan("") : s == "Infinity" ? HUGE_VAL : -HUGE_VAL;
    }
    return v.toDouble();
}

TEST_F(GraphFiles, DumpShowsExactlyWhatWasSaved) {
    Graphs g;
    fillLive(g);
    g.voltage.Appearance.SetGraphTitle(QString::fromUtf8("\"U\" \xC3\xA9\n"));
    g.voltage.YAxis.SetMax(0.1 + 0.2);
    g.voltage.GetSeries(2).SetFirstAxis(false);
    g.voltage.GetSeries(2).InsertPoint(1e-310, -HUGE_VAL);
    g.voltage.GetSeries(2).InsertPoint(2, std::nan(""));
    g.temperature.AddMark(3, 0xFF, true, mkLine, "m", 1.5, 2, 3, 4);
    const QString p = path("dump.dat");
    SaveGraphs(p, g.set());

    const ToolRun run = chargetool({"dump", p});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QJsonParseError parse;
    const QJsonObject doc = QJsonDocument::fromJson(run.out, &parse).object();
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << run.out.left(200).constData();
    EXPECT_FALSE(doc.contains("error"));
    const QJsonArray graphs = doc["graphs"].toArray();
    ASSERT_EQ(graphs.size(), 3);
    const QJsonObject v = graphs[1].toObject();
    EXPECT_EQ(v["Appearance"]["GraphTitle"].toString(), g.voltage.Appearance.GraphTitle());
    EXPECT_EQ(v["YAxis"]["Max"].toDouble(), 0.1 + 0.2);
    EXPECT_EQ(v["Appearance"]["TitleFont"]["name"].toString(), "Arial");
    EXPECT_EQ(v["Legend"]["width"].toInt(), 676);
    EXPECT_EQ(v["Dimensions"]["TickLength"].toInt(), 4);
    const QJsonArray series = v["series"].toArray();
    ASSERT_EQ(series.size(), 2);
    const QJsonObject two = series[1].toObject();
    EXPECT_EQ(two["SeriesNumber"].toInt(), 2);
    EXPECT_EQ(two["Axis"].toString(), "YAxis_Second");
    EXPECT_EQ(two["SeriesName"].toString(), "Series 2");
    EXPECT_EQ(two["TextSeparators"].toString(), "\t");
    const QJsonArray points = two["points"].toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(realOf(points[0][0]), 1e-310);
    EXPECT_EQ(realOf(points[0][1]), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(realOf(points[1][1])));
    const QJsonObject mark = graphs[2]["marks"][0].toObject();
    EXPECT_EQ(mark["ID"].toInt(), 3);
    EXPECT_EQ(mark["X1"].toDouble(), 1.5);
    EXPECT_EQ(mark["Kind"].toInt(), mkLine);
    EXPECT_TRUE(mark["WhenDrawn"].toBool());
}

TEST_F(GraphFiles, DumpOfADamagedFileShowsTheMessageAndWhatWasLoaded) {
    const QByteArray bytes = readAll(liveFile());
    writeFile(path("one.dat"), bytes.left(bytes.indexOf("xygg03.01", 20) - 2));
    const ToolRun run = chargetool({"dump", path("one.dat")});
    EXPECT_EQ(run.status, 1);
    const QJsonObject doc = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(doc["error"].toString(), "Stream read error");
    EXPECT_EQ(doc["graphs"][0]["series"][0]["points"].toArray().size(), 5);
    EXPECT_EQ(doc["graphs"][1]["series"].toArray().size(), 0);
}

TEST_F(GraphFiles, ExportPrintsThePointsAsCsv) {
    const QString live = liveFile();
    ToolRun run = chargetool({"export", live, "--graph", "voltage"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "graph,series,x,y\nvoltage,1,0,0\nvoltage,1,1,2\nvoltage,1,2,4\n"
                       "voltage,1,3,6\nvoltage,1,4,8\n");
    run = chargetool({"export", live});
    EXPECT_EQ(run.out.count('\n'), 16);
}

// Points enough for blocks made on several threads: the rows come in the order of the points,
// as one row after the other would make them, the values that are no numbers by name.
TEST_F(GraphFiles, ExportOfManyPointsIsEveryPointInOrder) {
    TxyGraph graphs[3];
    std::vector<TPoint> many;
    for (int i = 0; i < 200000; ++i)
        many.push_back({i * 0.001 + 1e-7, std::sin(i * 0.01) * 1e3});
    many[70000].y = std::nan("");
    many[140000].y = HUGE_VAL;
    many[199999].y = -HUGE_VAL;
    graphs[1].GetSeries(1).InsertPoints(many.data(), many.data() + many.size());
    graphs[2].GetSeries(3).InsertPoint(1, 2.5);
    QByteArray expected = "graph,series,x,y\n";
    for (const TPoint& p : many)
        expected += "voltage,1," + realText(p.x) + ',' + realText(p.y) + '\n';
    expected += "temperature,3,1,2.5\n";
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    qint64 written = 0;
    ASSERT_TRUE(WritePointsCsv(out, {&graphs[0], &graphs[1], &graphs[2]}, -1,
                               [&](qint64 n) { written = n; }));
    EXPECT_TRUE(out.data() == expected);
    EXPECT_EQ(written, qint64(many.size()) + 1);
    EXPECT_TRUE(out.data().contains(",NaN\n") && out.data().contains(",-Infinity\n"));
}

TEST_F(GraphFiles, DumpAndExportRefuseAFifoAtOnce) {
    const QString fifo = path("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString message =
        QString("Cannot open file \"%1\". Not a regular file").arg(QDir::toNativeSeparators(fifo));
    const ToolRun dump = chargetool({"dump", fifo});
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(QJsonDocument::fromJson(dump.out).object()["error"].toString(), message);
    const ToolRun csv = chargetool({"export", fifo});
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.out, "graph,series,x,y\n");
    EXPECT_EQ(csv.err, "chargetool export: " + message.toUtf8() + "\n");
}

// --- many empty series ------------------------------------------------------------------------

// A file of three graphs of `count` series each, every series with nothing but its section ends
// and an empty point block: 29 bytes a series.
QByteArray emptySeriesFile(int count) {
    QByteArray series = end() + end() + I(1, 0) + I(2, 2) + str("D");
    Record r;
    r.seriesCount = count;
    r.series = series.repeated(count);
    return r.bytes().repeated(3);
}

// Under the sanitizers an allocation costs their bookkeeping as well.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// chargetool in a child whose heap may not grow beyond `limit` bytes, its output thrown away:
// the exit status, or -1 when it did not end by itself (out of memory, it aborts).
int statusWithHeapLimit(const QStringList& args, rlim_t limit) {
    QList<QByteArray> texts = {CHARGETOOL_PATH};
    for (const QString& a : args)
        texts << QFile::encodeName(a);
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) { // only calls that are safe between fork and exec
        const rlimit heap{limit, limit};
        const int null = ::open("/dev/null", O_WRONLY);
        if (::setrlimit(RLIMIT_DATA, &heap) != 0 || null < 0 || ::dup2(null, 1) < 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A series without points costs under 400 bytes of the loaded graphs, and a dump of them
// streams its text: it runs in the heap of the loaded graphs and a bounded buffer, whatever it
// prints (holding the text whole took some 2.6 KB a series, a hundred megabytes here).
TEST_F(GraphFiles, ManyEmptySeriesCostLittleLoadedAndDumped) {
    if (Sanitized)
        GTEST_SKIP() << "the sanitizers' own bookkeeping hides what an allocation costs";
    const int count = 12000;
    writeFile(path("many.dat"), emptySeriesFile(count));
    EXPECT_EQ(statusWithHeapLimit({"dump", path("many.dat")}, 24 << 20), 0);

    const size_t before = mallinfo2().uordblks;
    Graphs g;
    ASSERT_EQ(errorOf([&] { LoadGraphs(path("many.dat"), g.set()); }), QString());
    ASSERT_EQ(g.temperature.NumberOfSeries(), count);
    const double perSeries = double(mallinfo2().uordblks - before) / (3 * count);
    // The per-series histogram of steps and index of gaps are empty containers here.
    EXPECT_LT(perSeries, 400) << "bytes a series";
}

TEST(ChargetoolGraphVerbs, ArgumentsAreChecked) {
    struct {
        QStringList args;
        int status;
    } const cases[] = {
        {{"dump", "--help"}, 0},
        {{"export", "--help"}, 0},
        {{"dump"}, 2},
        {{"dump", "a.dat", "b.dat"}, 2},
        {{"dump", "--bogus", "a.dat"}, 2},
        {{"export", "a.dat", "--graph", "power"}, 2},
        {{"export", "a.dat", "--graph"}, 2},
        {{"dump", "/no/such/file.dat"}, 1},
    };
    for (const auto& c : cases) {
        const ToolRun run = chargetool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
        if (c.status == 2) {
            EXPECT_EQ(run.err.count('\n'), 1) << c.args.join(' ').toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
        if (c.status == 0) {
            EXPECT_TRUE(run.out.startsWith("usage: chargetool"));
        }
    }
}

} // namespace
