// The graph window: its chart settings, ClearGraph, AddPoint, the context menu and its pictures.
#include "testimage.h"

#include "chart/view/view.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"
#include "ui/GraphForm.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTemporaryDir>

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

// A window with a curve, as the main window sets one up.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.setWindowTitle("Battery voltage");
        form.resize(460, 300);
        form.show();
        form.SetPlotting(false);
        for (int t = 1; t <= 40; ++t)
            form.AddPoint(t, 12 + 0.05 * t);
        form.SetPlotting(true);
    }
    // The second curve, as Compare adds it.
    void AddCurve() {
        TSeries& s = form.graph->GetSeries(2);
        s.SetSeriesName("run 2026-12-14 06:00");
        for (int t = 1; t <= 30; ++t)
            s.InsertPoint(t, 12.5 - 0.01 * t);
    }
    QImage Copied() {
        QApplication::clipboard()->clear();
        form.CopyPicture1->trigger();
        return QApplication::clipboard()->image();
    }
    TfrmGraph form;
};

// The picture is the chart as shown, below a line naming the window and where its curves come
// from: taller by that line, the chart in it pixel for pixel the view's.
TEST_F(PictureTest, TitleLineAboveTheChartAsShown) {
    EXPECT_EQ(form.PictureExtras().Title, "Battery voltage");
    form.SetPictureSource("charge.dat, 2026-12-14 06:00");
    const TPictureExtras extras = form.PictureExtras();
    EXPECT_EQ(extras.Title, "Battery voltage \u2014 charge.dat, 2026-12-14 06:00");
    EXPECT_FALSE(extras.EveryCurveInKey);

    const QImage chart = form.View->Picture();
    const QImage picture = Copied();
    ASSERT_EQ(picture.width(), chart.width());
    const int band = picture.height() - chart.height();
    EXPECT_GE(band, 10);
    EXPECT_EQ(picture.size(), form.View->PictureSize(extras));
    EXPECT_EQ(CountDifferences(picture.copy(0, band, chart.width(), chart.height()), chart), 0);
    const auto ink = [](const QImage& image) { // pixels not of the white background
        return image.width() * image.height() - CountColor(image, Qt::white);
    };
    const QImage title = picture.copy(0, 0, picture.width(), band);
    EXPECT_GT(ink(title), 20); // text drawn
    // Without a source the line is the caption's alone: a shorter text.
    form.SetPictureSource(QString());
    const QImage captionOnly =
        form.View->Picture(form.PictureExtras()).copy(0, 0, picture.width(), band);
    EXPECT_GT(ink(captionOnly), 20);
    EXPECT_LT(ink(captionOnly), ink(title));

    // The view on the screen has no title line.
    EXPECT_EQ(CountDifferences(form.View->grab().toImage(), chart), 0);

    // Sources add up until the graph is cleared for a new run.
    form.SetPictureSource("charge.dat, 2026-12-14 06:00");
    form.AddPictureSource("compared with run 2026-12-13 08:00");
    EXPECT_EQ(form.PictureSource(),
              "charge.dat, 2026-12-14 06:00; compared with run 2026-12-13 08:00");
    form.ClearGraph();
    EXPECT_TRUE(form.PictureSource().isEmpty());
    EXPECT_EQ(form.PictureExtras().Title, "Battery voltage");
}

// The key names the curves in the picture when there is more than one, though the graph's own
// legend is off; the graph, its legend setting and the view stay as they were.
TEST_F(PictureTest, KeyOfTheCurvesWhenThereIsMoreThanOne) {
    TxyGraph& g = *form.graph;
    g.Legend.SetVisible(false);
    const QColor first = ChartColor(g.GetSeries(1).LineColor());
    const auto keyArea = [&](const QImage& picture) { // the legend's place, below the title
        const int band = picture.height() - form.View->height();
        return picture.copy(g.Legend.left(), band + g.Legend.top(), g.Legend.width(), 40);
    };
    const QImage one = Copied();
    EXPECT_FALSE(form.PictureExtras().EveryCurveInKey);
    EXPECT_EQ(CountColor(keyArea(one), first), 0);

    // An empty or hidden series is no curve.
    g.GetSeries(3).SetSeriesName("empty");
    TSeries& hidden = g.GetSeries(4);
    hidden.InsertPoint(1, 12);
    hidden.SetShowSeries(false);
    EXPECT_EQ(CurveCount(g), 1);
    EXPECT_FALSE(form.PictureExtras().EveryCurveInKey);

    AddCurve();
    EXPECT_EQ(CurveCount(g), 2);
    ASSERT_TRUE(form.PictureExtras().EveryCurveInKey);
    const long redraws = g.RedrawCount();
    const QImage screen = form.View->Picture();
    const QImage two = Copied();
    const QImage key = keyArea(two);
    EXPECT_GT(CountColor(key, first), 5);                                  // series 1's line
    EXPECT_GT(CountColor(key, ChartColor(g.GetSeries(2).LineColor())), 5); // the compared run's
    EXPECT_GT(CountDifferences(keyArea(screen), key), 50);                 // and their names
    EXPECT_EQ(CountColor(keyArea(screen), first), 0);                      // the view shows no key
    EXPECT_FALSE(g.Legend.visible());
    EXPECT_EQ(g.RedrawCount(), redraws);
    EXPECT_EQ(CountDifferences(form.View->Picture(), screen), 0);
}

// The vector picture holds the title and the key as text, at the taller size.
TEST_F(PictureTest, SvgPictureHoldsTheTitleAndTheKeyAsText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString answer;
    form.RunFileDialog = [&](QFileDialog&) { return answer; };
    form.SetPictureSource("charge.dat, 2026-12-14 06:00");
    const auto save = [&](const QString& name) {
        answer = dir.filePath(name);
        form.SavePicture1->trigger();
        QFile f(answer);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString one = save("one.svg");
    ASSERT_FALSE(one.isEmpty());
    EXPECT_TRUE(one.contains("Battery voltage")) << one.toStdString();
    EXPECT_TRUE(one.contains("charge.dat, 2026-12-14 06:00"));
    EXPECT_FALSE(one.contains("Series 1")); // one curve: no key
    EXPECT_EQ(QSvgRenderer(answer).viewBox(),
              QRect(QPoint(0, 0), form.View->PictureSize(form.PictureExtras())));
    EXPECT_GT(QSvgRenderer(answer).viewBox().height(), form.View->height());

    AddCurve();
    const QString two = save("two.svg");
    EXPECT_TRUE(two.contains("Battery voltage"));
    EXPECT_TRUE(two.contains("Series 1"));
    EXPECT_TRUE(two.contains("run 2026-12-14 06:00"));

    answer = dir.filePath("two.png");
    form.SavePicture1->trigger();
    EXPECT_EQ(QImage(answer).size(), form.View->PictureSize(form.PictureExtras()));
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
