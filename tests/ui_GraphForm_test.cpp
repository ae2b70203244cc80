// The graph window: its chart settings, ClearGraph, AddPoint, the context menu, its captions and
// its pictures.
#include "testimage.h"

#include "chart/view/view.h"
#include "chart/view/viewstyle.h"
#include "chart/xygraph.h"
#include "graphfile/graphfiles.h"
#include "ui/GraphForm.h"
#include "ui/PictureSizeForm.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

// A caption goes after the last mark, so that it is drawn over the older ones, in a colour that
// reads on the plot's background; at the largest ID the lowest free one is taken.
TEST(GraphForm, ACaptionIsAFreshMarkThatReadsOnThePlot) {
    struct {
        const char* name;
        std::vector<std::int32_t> ids;
        TColor background;
        std::int32_t id;
        TColor color;
    } const cases[] = {
        {"first", {}, 0xFFFFFF, 1, 0x000000},
        {"after the last", {3, 7}, 0xFFFFFF, 8, 0x000000},
        {"after the largest",
         {1, 2, 4, std::numeric_limits<std::int32_t>::max()},
         0x202020,
         3,
         0xFFFFFF},
    };
    for (const auto& c : cases) {
        TfrmGraph form;
        TxyGraph& g = *form.graph;
        for (std::int32_t id : c.ids)
            g.AddMark(id, 0xFF, false, mkVerticalLine, "old", 1, 0, 0, 0);
        g.Appearance.SetBackgroundColor(c.background);
        EXPECT_FALSE(g.Appearance.ShowMarks());
        EXPECT_EQ(form.AddCaption(2.5, -1, "here"), c.id) << c.name;
        EXPECT_TRUE(g.Appearance.ShowMarks()) << c.name;
        ASSERT_EQ(g.NumberOfMarks(), int(c.ids.size()) + 1) << c.name;
        const auto m = std::find_if(g.Marks().begin(), g.Marks().end(),
                                    [&](const tMark& m) { return m.ID == c.id; });
        ASSERT_NE(m, g.Marks().end()) << c.name;
        EXPECT_EQ(m->Caption, "here");
        EXPECT_EQ(m->Kind, mkLine); // from the point to itself: the caption beside the point
        EXPECT_EQ(QPointF(m->X1, m->Y1), QPointF(2.5, -1));
        EXPECT_EQ(QPointF(m->X2, m->Y2), QPointF(2.5, -1));
        EXPECT_TRUE(m->WhenDrawn);
        EXPECT_EQ(m->Color, c.color) << c.name;
    }
}

// Marks, captions among them, go with the curves they were set on.
TEST(GraphForm, ClearGraphLeavesOneEmptySeriesAndNoMarks) {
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
    EXPECT_EQ(g.NumberOfMarks(), 0);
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
        form.RunPictureSizeDialog = [](TfrmPictureSize&) { return true; }; // as offered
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

// Add graph caption through a right-click on the plot: the caption stands where the menu was
// opened, stays through the next live point, goes into the graph file and comes back from it,
// and is drawn in the pictures.
TEST_F(PictureTest, ACaptionAddedThroughTheMenuIsSavedOpenedAndDrawn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage before = Copied();
    const QRect plot = form.View->Layout().Plot;
    const QPoint at(plot.left() + plot.width() / 4, plot.top() + plot.height() / 3);
    const double x = form.View->Layout().X.FromPixel(at.x());
    const double y = form.View->Layout().Y.FromPixel(at.y());
    int asked = 0;
    form.AskCaption = [&] {
        ++asked;
        return QString("  charger on ");
    };
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, form.View->mapToGlobal(at));
    QApplication::sendEvent(form.View, &click);
    ASSERT_TRUE(form.GraphPopUp->isVisible());
    EXPECT_TRUE(form.Addgraphcaption1->isEnabled());
    form.Addgraphcaption1->trigger();
    form.GraphPopUp->hide();
    EXPECT_EQ(asked, 1);
    TxyGraph& g = *form.graph;
    ASSERT_EQ(g.NumberOfMarks(), 1);
    const tMark mark = g.Marks()[0];
    EXPECT_EQ(mark.Caption, "charger on");
    EXPECT_DOUBLE_EQ(mark.X1, x);
    EXPECT_DOUBLE_EQ(mark.Y1, y);

    // Drawn to the right of the point, at its height; nothing else of the picture changes.
    const QImage after = Copied();
    ASSERT_EQ(after.size(), before.size());
    const int band = after.height() - form.View->height();
    QRect changed;
    for (int py = 0; py < after.height(); ++py)
        for (int px = 0; px < after.width(); ++px)
            if (after.pixel(px, py) != before.pixel(px, py))
                changed |= QRect(px, py - band, 1, 1);
    EXPECT_GT(CountDifferences(after, before), 20);
    EXPECT_GE(changed.left(), at.x() - 1);
    EXPECT_LE(changed.left(), at.x() + 6);
    EXPECT_GT(changed.width(), 20); // a word's width
    EXPECT_LE(changed.top(), at.y());
    EXPECT_GE(changed.bottom(), at.y());
    EXPECT_LT(changed.height(), 20); // one line of text
    form.AddPoint(41, 14.1);
    EXPECT_EQ(g.NumberOfMarks(), 1);

    // The vector picture writes it as text.
    QString answer = dir.filePath("caption.svg");
    form.RunFileDialog = [&](QFileDialog&) { return answer; };
    form.SavePicture1->trigger();
    QFile svg(answer);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(svg.readAll()).contains("charger on"));

    // Save Graph Data and Open into fresh windows.
    TfrmGraph current, temperature;
    const QString file = dir.filePath("caption.dat");
    SaveGraphs(file, {current.graph, form.graph, temperature.graph});
    TfrmGraph opened[3];
    LoadGraphs(file, {opened[0].graph, opened[1].graph, opened[2].graph});
    TfrmGraph& voltage = opened[1];
    ASSERT_EQ(voltage.graph->NumberOfMarks(), 1);
    const tMark loaded = voltage.graph->Marks()[0];
    EXPECT_EQ(loaded.ID, mark.ID);
    EXPECT_EQ(loaded.Caption, "charger on");
    EXPECT_EQ(QPointF(loaded.X1, loaded.Y1), QPointF(x, y));
    EXPECT_EQ(loaded.Kind, mark.Kind);
    EXPECT_EQ(loaded.Color, mark.Color);
    EXPECT_TRUE(loaded.WhenDrawn);
    EXPECT_TRUE(voltage.graph->Appearance.ShowMarks());
    EXPECT_EQ(opened[0].graph->NumberOfMarks(), 0);
    voltage.setWindowTitle(form.windowTitle());
    voltage.resize(form.size());
    voltage.show();
    EXPECT_EQ(CountDifferences(voltage.View->Picture(), form.View->Picture()), 0);

    // A restart clears the graph, and the caption with it.
    form.ClearGraph();
    EXPECT_EQ(g.NumberOfMarks(), 0);
}

// Cancelled, an empty text or a menu opened off the plot adds nothing.
TEST_F(PictureTest, NoCaptionWithoutTextOrOffThePlot) {
    const QRect plot = form.View->Layout().Plot;
    struct {
        const char* name;
        QPoint at;
        QString answer;
        bool enabled;
    } const cases[] = {
        {"cancelled", plot.center(), QString(), true},
        {"blank", plot.center(), "   ", true},
        {"on the axis labels", QPoint(plot.left() - 5, plot.center().y()), "text", false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        form.AskCaption = [&] {
            ++asked;
            return c.answer;
        };
        const long redraws = form.graph->RedrawCount();
        form.GraphPopUpPopup(c.at);
        EXPECT_EQ(form.Addgraphcaption1->isEnabled(), c.enabled) << c.name;
        form.Addgraphcaption1Click();
        EXPECT_EQ(asked, c.enabled ? 1 : 0) << c.name;
        EXPECT_EQ(form.graph->NumberOfMarks(), 0) << c.name;
        EXPECT_EQ(form.graph->RedrawCount(), redraws) << c.name;
    }
    form.GraphPopUpPopup(); // opened without a point
    EXPECT_FALSE(form.Addgraphcaption1->isEnabled());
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

namespace {

// Pixels of a row band of the picture that are not its background (the colour at its left end).
int InkIn(const QImage& picture, int top, int height) {
    const QImage band = picture.copy(0, top, picture.width(), height);
    return band.width() * band.height() - CountColor(band, band.pixelColor(0, 0));
}

// What an SVG file says of itself: its <title> and its width.
struct SvgHead {
    QString title;
    QString width;
};

SvgHead ReadSvgHead(const QString& fileName) {
    SvgHead head;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return head;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("svg"))
            head.width = xml.attributes().value("width").toString();
        else if (xml.name() == QLatin1String("title") && head.title.isEmpty())
            head.title = xml.readElementText();
    }
    return head;
}

QString ReadText(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Save Picture asks the size. At 1600 x 900 the picture is that size, the chart drawn anew at it
// (not the window's picture scaled), a title too long for one line wrapped onto a second, whole;
// narrower, the second line ends at a word with an ellipsis and the SVG keeps the whole title in
// its <title>. The choice is offered again; cancelled, nothing is written.
TEST_F(PictureTest, SavedAtTheChosenSizeWithTheWholeTitle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString answer;
    form.RunFileDialog = [&](QFileDialog&) { return answer; };
    form.SetPictureSource(
        "run-20270105-061500.csv, 2027-01-05 06:15; compared with run-20270104-080000.csv of the "
        "second charger on the bench; compared with run-20270103-093000.csv of the third charger "
        "on the bench, the one with the new thermistor and the longer leads");
    const QString title = form.PictureExtras().Title;
    QFont bold = form.View->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    ASSERT_GT(metrics.horizontalAdvance(title), 1600); // too wide for one line
    ASSERT_LT(metrics.horizontalAdvance(title), 2 * 1500);

    std::vector<TPictureSize> offered;
    std::vector<bool> dpiOffered;
    QSize size(1600, 900);
    int dpi = 0;
    bool accept = true;
    form.RunPictureSizeDialog = [&](TfrmPictureSize& d) {
        offered.push_back(d.Choice());
        dpiOffered.push_back(!d.seDpi->isHidden());
        EXPECT_TRUE(d.rbWindow->text().contains(
            QString("%1 \u00D7 %2")
                .arg(form.View->width())
                .arg(form.View->PictureSize(form.PictureExtras()).height())))
            << d.rbWindow->text().toStdString();
        d.rbPixels->setChecked(true);
        d.seWidth->setValue(size.width());
        d.seHeight->setValue(size.height());
        if (dpi > 0)
            d.seDpi->setValue(dpi);
        return accept;
    };

    answer = dir.filePath("wide.png");
    form.SavePicture1->trigger();
    const QImage wide(answer);
    ASSERT_EQ(wide.size(), QSize(1600, 900));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].WindowSize); // the window's size at first
    EXPECT_FALSE(dpiOffered[0]);        // no resolution for a PNG
    const QStringList lines = PictureTitleLines(title, metrics, 1600 - 12);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(' '), title.simplified()); // whole
    const int band = 2 * metrics.height() + 8;
    EXPECT_GT(InkIn(wide, 4, metrics.height()), 50);                    // the first line
    EXPECT_GT(InkIn(wide, 4 + metrics.height(), metrics.height()), 50); // and the second
    // Below the title, the chart as drawn at the rest of the size.
    EXPECT_EQ(CountDifferences(wide.copy(0, band, 1600, 900 - band),
                               RenderGraph(*form.graph, QSize(1600, 900 - band))),
              0);

    // Narrow, as SVG at 300 dpi: the title shortened at a word in the picture, whole in <title>.
    size = QSize(400, 300);
    dpi = 300;
    answer = dir.filePath("narrow.svg");
    form.SavePicture1->trigger();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_FALSE(offered[1].WindowSize); // what was chosen last
    EXPECT_EQ(offered[1].Pixels, QSize(1600, 900));
    EXPECT_TRUE(dpiOffered[1]);
    EXPECT_EQ(QSvgRenderer(answer).viewBox(), QRect(0, 0, 400, 300));
    const SvgHead head = ReadSvgHead(answer);
    EXPECT_EQ(head.title, title);
    ASSERT_TRUE(head.width.endsWith("mm")) << head.width.toStdString();
    EXPECT_NEAR(head.width.chopped(2).toDouble(), 400 * 25.4 / 300, 0.01); // at its resolution
    const QStringList cut = PictureTitleLines(title, metrics, 400 - 12);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QString::fromUtf8("\u2026")));
    EXPECT_TRUE(title.contains(cut[1].chopped(1) + ' ')); // ends at a word
    const QString svg = ReadText(answer);
    EXPECT_TRUE(svg.contains(">" + cut[0] + "<")) << svg.left(2000).toStdString(); // as text

    // The next offers the last choice, its resolution too; cancelled, no file.
    size = QSize(800, 600);
    accept = false;
    answer = dir.filePath("cancelled.svg");
    form.SavePicture1->trigger();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2].Pixels, QSize(400, 300));
    EXPECT_EQ(offered[2].Dpi, 300);
    EXPECT_FALSE(QFile::exists(answer));
}
