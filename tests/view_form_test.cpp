// The graph window: its chart settings, ClearGraph, AddPoint and the context menu.
#include "testimage.h"

#include "chart/view/view.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"
#include "ui/GraphForm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>

#include <cmath>

namespace {

TEST(GraphForm, StartsWithAnEmptyLiveSeries) {
    TfrmGraph form;
    EXPECT_EQ(form.windowTitle(), "frmGraph");
    TxyGraph& g = *form.graph;
    ASSERT_EQ(g.NumberOfSeries(), 1);
    TSeries& s = g.SeriesAt(0);
    EXPECT_EQ(s.SeriesNumber(), 1);
    EXPECT_EQ(s.PointCount(), 0);
    EXPECT_TRUE(s.ShowLine());
    EXPECT_FALSE(s.ShowPoints());
    EXPECT_EQ(s.LineStyle(), psSolid);
    EXPECT_EQ(s.LineColor(), 0x008000);
    EXPECT_FALSE(form.PointsShown);
    EXPECT_TRUE(g.XAxis.AutoSizing() && g.YAxis.AutoSizing());
    EXPECT_TRUE(g.XAxis.AutoStepping() && g.YAxis.AutoStepping());
    EXPECT_EQ(g.NumberOfMarks(), 0);
    EXPECT_TRUE(g.Plotting());
    // The form's own chart settings.
    EXPECT_EQ(g.Dimensions.YAxisTitleOffset(), 12);
    EXPECT_EQ(g.Appearance.BackgroundColor(), 0xFFFFFF);
    EXPECT_EQ(g.Appearance.MarginColor(), 0xFFFFFF);
    EXPECT_FALSE(g.Appearance.PrintBkgndColor());
    EXPECT_TRUE(g.Legend.visible());
    EXPECT_EQ(g.Legend.width(), 180);
    for (const TFont* f : {&g.Appearance.TitleFont(), &g.Appearance.CaptionFont(),
                           &g.Appearance.LabelFont(), &g.Legend.font()}) {
        EXPECT_EQ(f->Name, "Arial");
        EXPECT_EQ(f->Color, 0);
        EXPECT_FALSE(f->Bold || f->Italic || f->Underline || f->StrikeOut);
        EXPECT_EQ(ChartFont(*f).pixelSize(), 8);
    }
    // At start both axes show 0 to 1 in steps of 0.2.
    g.FitAxes();
    EXPECT_EQ(g.XAxis.Min(), 0.0);
    EXPECT_EQ(g.XAxis.Max(), 1.0);
    EXPECT_DOUBLE_EQ(g.YAxis.StepSize(), 0.2);
}

TEST(GraphForm, MenuShowsAndHidesThePointsOfEverySeries) {
    TfrmGraph form;
    form.AddPoint(1.0, 2.0);
    form.graph->GetSeries(2).SetShowPoints(false);
    form.graph->GetSeries(3).SetShowPoints(false);
    struct Step {
        const char* Offered;
        bool ShownAfter;
    };
    for (Step step :
         {Step{"Show points", true}, Step{"Hide points", false}, Step{"Show points", true}}) {
        QMenu* menu = form.GraphPopUpPopup();
        ASSERT_EQ(menu, form.GraphPopUp);
        EXPECT_EQ(form.ShowHidegraphpoints->text(), step.Offered);
        form.ShowHidegraphpoints->trigger();
        EXPECT_EQ(form.PointsShown, step.ShownAfter);
        for (int i = 0; i < form.graph->NumberOfSeries(); ++i)
            EXPECT_EQ(form.graph->SeriesAt(i).ShowPoints(), step.ShownAfter) << i;
    }
    // Symbols of series 1 to 3: square, circle, diamond in green, blue and red.
    const TSeries* s[3] = {&form.graph->SeriesAt(0), &form.graph->SeriesAt(1),
                           &form.graph->SeriesAt(2)};
    EXPECT_EQ(s[0]->PointShape(), shSquare);
    EXPECT_EQ(s[1]->PointShape(), shCircle);
    EXPECT_EQ(s[2]->PointShape(), shDiamond);
    EXPECT_EQ(s[0]->PointColor(), 0x008000);
    EXPECT_EQ(s[1]->PointColor(), 0xFF0000);
    EXPECT_EQ(s[2]->PointColor(), 0x0000FF);
}

TEST(GraphForm, RightClickOnTheChartOpensTheMenuWithoutWaiting) {
    TfrmGraph form;
    form.show();
    form.ShowHidegraphpoints->trigger();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50),
                            form.View->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(form.View, &click);
    EXPECT_TRUE(form.GraphPopUp->isVisible());
    EXPECT_EQ(form.ShowHidegraphpoints->text(), "Hide points");
    form.GraphPopUp->hide();
}

TEST(GraphForm, FirstChoiceAfterLoadingNoSeriesSwitchesSymbolsOff) {
    TfrmGraph form;
    form.graph->DeleteAllSeries(); // what a graph record without series leaves
    form.GraphPopUpPopup();
    EXPECT_EQ(form.ShowHidegraphpoints->text(), "Show points");
    form.ShowHidegraphpoints->trigger();
    ASSERT_EQ(form.graph->NumberOfSeries(), 1);
    EXPECT_EQ(form.graph->SeriesAt(0).PointCount(), 0);
    EXPECT_FALSE(form.graph->SeriesAt(0).ShowPoints());
    EXPECT_FALSE(form.PointsShown);
    form.GraphPopUpPopup();
    EXPECT_EQ(form.ShowHidegraphpoints->text(), "Show points");
}

TEST(GraphForm, AddPointWithoutSeriesCreatesSeriesOneWithSymbols) {
    TfrmGraph form;
    form.graph->DeleteAllSeries();
    form.AddPoint(3.0, 4.0);
    ASSERT_EQ(form.graph->NumberOfSeries(), 1);
    EXPECT_EQ(form.graph->SeriesAt(0).PointCount(), 1);
    EXPECT_TRUE(form.graph->SeriesAt(0).ShowPoints());
}

TEST(GraphForm, AddGraphCaptionDoesNothing) {
    TfrmGraph form;
    form.AddPoint(1.0, 1.0);
    long redraws = form.graph->RedrawCount();
    form.GraphPopUpPopup();
    form.Addgraphcaption1->trigger();
    EXPECT_EQ(form.graph->RedrawCount(), redraws);
    EXPECT_FALSE(form.PointsShown);
    EXPECT_FALSE(form.graph->SeriesAt(0).ShowPoints());
    EXPECT_EQ(form.Addgraphcaption1->text(), "Add graph caption");
    EXPECT_TRUE(form.N1->isSeparator());
}

TEST(GraphForm, ClearGraphLeavesOneEmptySeriesAndKeepsMarks) {
    TfrmGraph form;
    TxyGraph& g = *form.graph;
    for (int n = 1; n <= 3; ++n)
        g.GetSeries(n).InsertPoint(n, n);
    g.GetSeries(1).SetShowPoints(true);
    g.GetSeries(1).SetLineStyle(psDot);
    g.AddMark(7, 0xFF, true, mkBox, "m", 1, 1, 3, 0);
    g.XAxis.SetTitle("t, s");
    g.XAxis.SetAutoSizing(false);
    form.PointsShown = true;
    form.ClearGraph();
    ASSERT_EQ(g.NumberOfSeries(), 1);
    EXPECT_EQ(g.SeriesAt(0).SeriesNumber(), 1);
    EXPECT_EQ(g.SeriesAt(0).PointCount(), 0);
    EXPECT_FALSE(g.SeriesAt(0).ShowPoints());
    EXPECT_EQ(g.SeriesAt(0).LineStyle(), psSolid);
    EXPECT_EQ(g.NumberOfMarks(), 1);
    EXPECT_EQ(g.XAxis.Title(), "t, s");
    EXPECT_TRUE(g.XAxis.AutoSizing());
    EXPECT_FALSE(form.PointsShown);
}

TEST(GraphForm, PlottingBracketsABatchWithOneRedraw) {
    TfrmGraph form;
    long redraws = form.graph->RedrawCount();
    form.SetPlotting(false);
    for (int i = 0; i < 10; ++i)
        form.AddPoint(i, i * i);
    EXPECT_FALSE(form.graph->Plotting());
    form.SetPlotting(true);
    EXPECT_EQ(form.graph->RedrawCount() - redraws, 2); // once off, once on
    EXPECT_EQ(form.graph->SeriesAt(0).PointCount(), 10);
}

// The window as the main window sets it up, for a person to look at (see CM_VIEW_SHOTS).
TEST(GraphForm, Screenshot) {
    QString folder = qEnvironmentVariable("CM_VIEW_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CM_VIEW_SHOTS to a folder to get the picture";
    TfrmGraph form;
    form.resize(460, 300);
    form.graph->XAxis.SetTitle("t, s");
    form.graph->YAxis.SetTitle("I, A");
    form.graph->Appearance.SetGraphTitle(QString());
    form.View->grab().save(folder + "/form_start.png");
    form.SetPlotting(false);
    for (int t = 1; t <= 40; ++t)
        form.AddPoint(t, 1.5 - 0.02 * t + 0.05 * std::sin(t / 3.0));
    form.SetPlotting(true);
    form.ShowHidegraphpoints->trigger();
    form.View->grab().save(folder + "/form_points.png");
}

TEST(GraphForm, ViewRepaintsWhenTheGraphChanges) {
    TfrmGraph form;
    form.show();
    long before = form.View->PaintCount();
    form.AddPoint(1.0, 1.0);
    for (int i = 0; i < 1000 && form.View->PaintCount() == before; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(form.View->PaintCount(), before);
}

} // namespace
