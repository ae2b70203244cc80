// The curves of the three graphs in the real main window, with one charger and with a bench:
// after Open, Append and Compare every curve is in the key under a name of its own and in a
// colour of its own; a charger's restart empties its live curve only, the opened and compared
// curves staying until Reset clears everything; a charger removed takes its curves along; the
// pictures name every curve.
#include "testmainform.h"

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "chart/curvekey.h"
#include "runs/runindex.h"
#include "testruns.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <set>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class CurvesTest : public MainWindowFixture {
protected:
    // Chargers stored before the program starts: 0 for one charger alone.
    void Start(int moreChargers) {
        for (int i = 0; i < moreChargers; ++i)
            AddCharger(LoadChargers());
        Show();
        w->Options.SetValue("RunLogFolder", Folder());
        w->ApplyOptions();
    }
    QString Folder() const { return dir.filePath("runs"); }
    std::array<TfrmGraph*, 3> Forms() const {
        return {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph};
    }
    // A sample of time t for each charger, one display cycle.
    void Plot(double t) {
        for (const auto& charger : w->Chargers) {
            const TChargeSample s{t, 10 + t / 100, 200 + t, 1 - t / 1000, t == 0 ? 8 : 6, 0};
            ASSERT_TRUE(charger->Link()->Samples.Put(&s));
        }
        w->RefreshDisplay();
    }
    void Plot(int from, int to) {
        for (int t = from; t <= to; ++t)
            Plot(t);
    }
    void Run(QAction* command, const QString& answer) {
        dialogAnswer = answer;
        command->trigger();
        ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    }
    // The Runs window's Compare on the run files given.
    void Compare(std::initializer_list<const char*> names) {
        w->Runs1->trigger();
        TfrmRuns* runs = w->frmRuns;
        ASSERT_TRUE(runs);
        runs->Refresh();
        ASSERT_TRUE(WaitUntil([&] { return runs->Index->Pending() == 0; }));
        QItemSelectionModel* selection = runs->Table->selectionModel();
        selection->clearSelection();
        for (const char* name : names)
            for (int row = 0; row < runs->RowCount(); ++row)
                if (runs->CellText(row, TfrmRuns::colFile) == name)
                    selection->select(runs->Table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(runs->SelectedFiles().size(), int(names.size()));
        runs->Compare1->trigger();
        ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    }
    // The colours no curve of a file or run may look like: every charger's.
    std::vector<TColor> ChargerColours() const {
        std::vector<TColor> colours;
        for (int n = 1; n <= MaxChargers; ++n)
            colours.push_back(TColor(ChargerDefaultColor(n)));
        for (const auto& charger : w->Chargers)
            colours.push_back(TColor(charger->Settings().Color));
        return colours;
    }
    bool IsChargersLiveCurve(const TSeries& s) const {
        for (const auto& charger : w->Chargers)
            if (s.SeriesName() == charger->Name() || s.SeriesName() == "Live")
                return true;
        return false;
    }
    // Every series of each graph in the key (shown, under a name no other series has), and no
    // two alike in colour; the curves of files and runs like no charger.
    void ExpectEveryCurveToldApart() const {
        for (TfrmGraph* form : Forms()) {
            SCOPED_TRACE(form->windowTitle().toStdString());
            const TxyGraph& g = *form->graph;
            EXPECT_TRUE(g.Legend.visible());
            std::set<QString> names;
            for (int i = 0; i < g.NumberOfSeries(); ++i) {
                const TSeries& s = g.SeriesAt(i);
                SCOPED_TRACE(s.SeriesName().toStdString());
                EXPECT_NE(s.ShowInLegend(), leNone);
                EXPECT_FALSE(s.SeriesName().trimmed().isEmpty());
                EXPECT_TRUE(names.insert(s.SeriesName()).second) << "named twice";
                EXPECT_EQ(s.PointColor(), s.LineColor());
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE(ColorsAlike(s.LineColor(), g.SeriesAt(j).LineColor()))
                        << "looks like " << g.SeriesAt(j).SeriesName().toStdString();
                if (!IsChargersLiveCurve(s)) {
                    for (TColor c : ChargerColours())
                        EXPECT_FALSE(ColorsAlike(s.LineColor(), c)) << "looks like a charger";
                }
            }
        }
    }
    static QStringList Names(const TxyGraph& g) {
        QStringList names;
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            names << g.SeriesAt(i).SeriesName();
        return names;
    }
    static QStringList Sorted(QStringList names) {
        names.sort();
        return names;
    }
    static const TSeries* Named(const TxyGraph& g, const QString& name) {
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            if (g.SeriesAt(i).SeriesName() == name)
                return &g.SeriesAt(i);
        return nullptr;
    }
    static int PointsOf(const TxyGraph& g, const QString& name) {
        const TSeries* s = Named(g, name);
        return s ? s->PointCount() : -1;
    }
    QString SvgOf(TfrmGraph* form, const char* name) {
        Run(form->SavePicture1, dir.filePath(name));
        return QString::fromUtf8(ReadFile(dir.filePath(name)));
    }

    const TTestRun runA{"run-20261214-060000.csv", 40, 2.0, 12.0, 300, 0};
    const TTestRun runB{"run-20261214-060037.csv", 30, 1.0, 13.0, 280, 0}; // the same minute
};

TEST_F(CurvesTest, WithOneChargerOpenAppendAndCompareNameAndColourEveryCurveAndStayUntilReset) {
    Start(0);
    Plot(1, 20);
    const QString file = dir.filePath("charge.dat");
    Run(w->SaveGraphData1, file);
    ASSERT_TRUE(WriteTestRun(Folder(), runA));
    ASSERT_TRUE(WriteTestRun(Folder(), runB));

    Run(w->OpenGraphData1, file);
    ExpectEveryCurveToldApart();
    Plot(21, 22); // live samples beside the file's curve
    ExpectEveryCurveToldApart();
    Run(w->OpenGraphsAppended1, file);
    ExpectEveryCurveToldApart();
    Compare({runA.Name, runB.Name}); // two runs of one minute: named to the second
    ExpectEveryCurveToldApart();
    const QStringList all = {"charge", "Live", "charge (2)", "run 2026-12-14 06:00:00",
                             "run 2026-12-14 06:00:37"};
    for (TfrmGraph* form : Forms())
        EXPECT_EQ(Sorted(Names(*form->graph)), Sorted(all));
    EXPECT_EQ(w->VoltageGraph->graph->SeriesAt(1).LineColor(), 0x008000); // the live green

    // The picture's key names every curve.
    const QString svg = SvgOf(w->VoltageGraph, "all.svg");
    for (const QString& name : all)
        EXPECT_TRUE(svg.contains(">" + name + "<")) << name.toStdString();

    // The charger restarts its time axis: its live curve begins again, the others stay.
    Plot(0);
    Plot(1);
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        EXPECT_EQ(Sorted(Names(g)), Sorted(all));
        EXPECT_EQ(PointsOf(g, "charge"), 20);
        EXPECT_EQ(PointsOf(g, "charge (2)"), 20);
        EXPECT_EQ(PointsOf(g, "Live"), 1);
        EXPECT_EQ(PointsOf(g, "run 2026-12-14 06:00:00"), runA.Seconds);
        EXPECT_EQ(PointsOf(g, "run 2026-12-14 06:00:37"), runB.Seconds);
        EXPECT_FALSE(form->PictureSource().isEmpty());
    }
    ExpectEveryCurveToldApart();

    // Reset clears everything at once, before the link comes to its reset frame.
    w->Communicator->HoldLink(true);
    w->btnReset->click();
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        ASSERT_EQ(g.NumberOfSeries(), 1);
        EXPECT_EQ(g.SeriesAt(0).PointCount(), 0);
        EXPECT_EQ(g.SeriesAt(0).ShowInLegend(), leNone);
        EXPECT_TRUE(form->PictureSource().isEmpty());
    }
    w->Communicator->HoldLink(false);
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return w->frmMessages->ValueText(vrTime) == "0:00:00.0";
    }));
    Plot(1, 2); // the live curve alone again: series 1, no key, no picture key
    for (TfrmGraph* form : Forms()) {
        ASSERT_EQ(form->graph->NumberOfSeries(), 1);
        EXPECT_EQ(form->graph->SeriesAt(0).PointCount(), 2);
        EXPECT_FALSE(form->PictureExtras().EveryCurveInKey);
    }
}

// A file opened alone names its one curve in the picture's key too.
TEST_F(CurvesTest, APictureOfOneOpenedCurveNamesItInTheKey) {
    Start(0);
    Plot(1, 5);
    EXPECT_FALSE(w->VoltageGraph->PictureExtras().EveryCurveInKey);
    const QString file = dir.filePath("alone.dat");
    Run(w->SaveGraphData1, file);
    Run(w->OpenGraphData1, file);
    EXPECT_TRUE(w->VoltageGraph->PictureExtras().EveryCurveInKey);
    EXPECT_TRUE(SvgOf(w->VoltageGraph, "alone.svg").contains(">alone<"));
}

TEST_F(CurvesTest, OnABenchOpenAppendAndCompareKeepClearOfTheChargersAndARemovedChargersCurvesGo) {
    Start(2);
    ASSERT_EQ(w->Chargers.size(), 3u);
    Plot(1, 10);
    ExpectEveryCurveToldApart();
    const QString file = dir.filePath("bench.dat");
    Run(w->SaveGraphData1, file);
    ASSERT_TRUE(WriteTestRun(Folder(), runA));

    Run(w->OpenGraphData1, file);
    ExpectEveryCurveToldApart();
    Plot(11, 12);
    ExpectEveryCurveToldApart();
    Run(w->OpenGraphsAppended1, file);
    ExpectEveryCurveToldApart();
    Compare({runA.Name});
    ExpectEveryCurveToldApart();
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        ASSERT_EQ(g.NumberOfSeries(), 10);
        for (int i = 0; i < 3; ++i) {
            const QString charger = w->Chargers[std::size_t(i)]->Name();
            EXPECT_EQ(PointsOf(g, "bench: " + charger), 10);
            EXPECT_EQ(PointsOf(g, "bench: " + charger + " (2)"), 10);
            EXPECT_EQ(PointsOf(g, charger), 2);
            EXPECT_EQ(uint32_t(Named(g, charger)->LineColor()),
                      w->Chargers[std::size_t(i)]->Settings().Color);
        }
        EXPECT_EQ(PointsOf(g, "run 2026-12-14 06:00"), runA.Seconds);
    }

    // Charger 2 restarts its time axis: its live curve only begins again.
    const TChargeSample restart{0, 0, 0, 0, 8, 0};
    ASSERT_TRUE(w->Chargers[1]->Link()->Samples.Put(&restart));
    w->RefreshDisplay();
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        EXPECT_EQ(g.NumberOfSeries(), 10);
        EXPECT_EQ(PointsOf(g, "Charger 2"), 0);
        EXPECT_EQ(PointsOf(g, "Charger 1"), 2);
        EXPECT_EQ(PointsOf(g, "bench: Charger 2"), 10);
        EXPECT_EQ(PointsOf(g, "run 2026-12-14 06:00"), runA.Seconds);
    }

    // Charger 3 goes: its live curve and its entry in the key with it; the file's curves stay.
    w->RemoveCharger(3);
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        EXPECT_EQ(g.NumberOfSeries(), 9);
        EXPECT_FALSE(Named(g, "Charger 3"));
        EXPECT_EQ(PointsOf(g, "bench: Charger 3"), 10);
    }
    ExpectEveryCurveToldApart();
    Plot(13); // the others go on
    EXPECT_EQ(PointsOf(*w->VoltageGraph->graph, "Charger 1"), 3);

    // Reset: every curve goes at once, the chargers' own begin again, named in the key.
    w->btnReset->click();
    // Each link's own reset sample taken before the next points, wherever its thread was.
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(w->Chargers.begin(), w->Chargers.end(),
                           [](const auto& c) { return c->Link()->Idle(); });
    }));
    w->RefreshDisplay();
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        EXPECT_EQ(Names(g), (QStringList{"Charger 1", "Charger 2"}));
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            EXPECT_EQ(g.SeriesAt(i).PointCount(), 0);
    }

    // Back to one charger: the other's curve goes, the first's is the live curve again.
    Plot(1);
    w->RemoveCharger(2);
    Plot(2);
    for (TfrmGraph* form : Forms()) {
        const TxyGraph& g = *form->graph;
        ASSERT_EQ(g.NumberOfSeries(), 1);
        EXPECT_EQ(g.SeriesAt(0).PointCount(), 2);
    }
}

} // namespace
