// Zoom, pan, readout and pictures of a graph window, driven with the mouse and keys as a user
// would, against the ranges the view shows and the graph it leaves alone.
#include "testimage.h"

#include "chart/axisfit.h"
#include "chart/view/view.h"
#include "chart/xygraph.h"
#include "graphfile/graphfiles.h"
#include "ui/GraphForm.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One sample a second, a slow rise: 1 V at 0 s to 11 V at 1000 s.
double Volts(double T) {
    return 1.0 + T / 100.0;
}

class ZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(640, 420);
        form.RunPictureSizeDialog = [](TfrmPictureSize&) { return true; }; // as offered
        form.graph->XAxis.SetTitle("t, s");
        form.graph->YAxis.SetTitle("U, V");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        Plot(0, 1000);
    }

    void Plot(int From, int To) {
        form.SetPlotting(false);
        for (int t = From; t <= To; ++t)
            form.AddPoint(t, Volts(t));
        form.SetPlotting(true);
    }

    TxyGraphView* View() { return form.View; }
    const TGraphLayout& Layout() { return View()->Layout(); }
    // The pixel of a value pair in the view as shown now.
    QPoint At(double X, double Y) {
        return QPoint(int(std::lround(Layout().X.ToPixel(X))),
                      int(std::lround(Layout().Y.ToPixel(Y))));
    }
    // Value per pixel along x and y as shown now.
    double XPerPixel() { return PerPixel(Layout().X); }
    double YPerPixel() { return PerPixel(Layout().Y); }
    static double PerPixel(const TAxisScale& S) { return (S.Max - S.Min) / std::fabs(S.P1 - S.P0); }

    void Drag(QPoint From, QPoint To, Qt::MouseButton Button = Qt::LeftButton,
              Qt::KeyboardModifiers Keys = {}) {
        QTest::mousePress(View(), Button, Keys, From);
        QTest::mouseMove(View(), (From + To) / 2);
        QTest::mouseMove(View(), To);
        QTest::mouseRelease(View(), Button, Keys, To);
    }
    void Wheel(QPoint At, int Delta, Qt::KeyboardModifiers Keys = {}) {
        QWheelEvent e(QPointF(At), QPointF(View()->mapToGlobal(At)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &e);
    }
    // The mouse resting over the chart without a button.
    void Hover(QPoint At) {
        QMouseEvent e(QEvent::MouseMove, QPointF(At), QPointF(View()->mapToGlobal(At)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    // Lets the view paint what it was asked to.
    void Settle() {
        long before = View()->PaintCount();
        View()->update();
        ASSERT_TRUE(WaitUntil([&] { return View()->PaintCount() > before; }));
    }
    // The graph's own fitted axes are what the view shows when not zoomed.
    void ExpectFitted() {
        TShownRanges s = View()->Shown();
        EXPECT_EQ(s.X.Min, form.graph->XAxis.Min());
        EXPECT_EQ(s.X.Max, form.graph->XAxis.Max());
        EXPECT_EQ(s.Y.Min, form.graph->YAxis.Min());
        EXPECT_EQ(s.Y.Max, form.graph->YAxis.Max());
    }

    // The window's commands put their errors here in place of a message.
    std::vector<std::string>& CollectErrors() {
        form.RunCommand = [this](const std::function<void()>& Command) {
            try {
                Command();
            } catch (const std::exception& e) {
                Errors.push_back(e.what());
            }
        };
        return Errors;
    }

    TfrmGraph form;
    std::vector<std::string> Errors;
};

// A step of the fitted axes' kind: 1, 2 or 5 times a power of ten, cutting the range into a
// number of steps that fitting would choose.
void ExpectFittingStep(const TShownAxis& A, int MinSteps) {
    double steps = (A.Max - A.Min) / A.Step;
    EXPECT_GE(steps, MinSteps);
    EXPECT_LE(steps, 10.0 * MinSteps + 1);
    double mantissa = A.Step / std::pow(10.0, std::floor(std::log10(A.Step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                std::fabs(mantissa - 5) < 1e-6)
        << A.Step;
}

TEST_F(ZoomTest, BandZoomsBothAxesAndLeavesTheGraphAlone) {
    TxyGraph& g = *form.graph;
    const double xMin = g.XAxis.Min(), xMax = g.XAxis.Max(), yMin = g.YAxis.Min();
    const double yMax = g.YAxis.Max(), xStep = g.XAxis.StepSize();
    const double dx = XPerPixel(), dy = YPerPixel();

    Drag(At(200, 3), At(400, 5));

    ASSERT_TRUE(View()->Zoomed());
    TShownRanges s = View()->Shown();
    EXPECT_NEAR(s.X.Min, 200, 1.5 * dx);
    EXPECT_NEAR(s.X.Max, 400, 1.5 * dx);
    EXPECT_NEAR(s.Y.Min, 3, 1.5 * dy);
    EXPECT_NEAR(s.Y.Max, 5, 1.5 * dy);
    ExpectFittingStep(s.X, g.Appearance.MinSteps());
    ExpectFittingStep(s.Y, g.Appearance.MinSteps());
    // The model keeps fitting itself to all the data.
    Settle();
    EXPECT_EQ(g.XAxis.Min(), xMin);
    EXPECT_EQ(g.XAxis.Max(), xMax);
    EXPECT_EQ(g.XAxis.StepSize(), xStep);
    EXPECT_EQ(g.YAxis.Min(), yMin);
    EXPECT_EQ(g.YAxis.Max(), yMax);
    EXPECT_TRUE(g.XAxis.AutoSizing() && g.YAxis.AutoSizing());
}

TEST_F(ZoomTest, DragSizeDecidesWhichAxesZoom) {
    struct Case {
        int Dx, Dy;
        bool X, Y;
    };
    for (Case c : {Case{2, 2, false, false}, Case{0, 0, false, false}, Case{150, 2, true, false},
                   Case{2, 120, false, true}, Case{150, 120, true, true}}) {
        View()->ZoomOut();
        QPoint from = At(300, 4);
        Drag(from, from + QPoint(c.Dx, c.Dy));
        EXPECT_EQ(View()->Zoom().XZoomed, c.X) << c.Dx << "x" << c.Dy;
        EXPECT_EQ(View()->Zoom().YZoomed, c.Y) << c.Dx << "x" << c.Dy;
    }
}

TEST_F(ZoomTest, WheelZoomsTimeAboutTheCursorAndYFitsTheDataInView) {
    const TShownRanges before = View()->Shown();
    const QPoint cursor = At(500, 6);
    const double under = Layout().X.FromPixel(cursor.x());

    Wheel(cursor, 120);

    TShownRanges s = View()->Shown();
    EXPECT_TRUE(View()->Zoom().XZoomed);
    EXPECT_FALSE(View()->Zoom().YZoomed);
    EXPECT_NEAR(s.X.Max - s.X.Min, (before.X.Max - before.X.Min) / TxyGraphView::WheelFactor,
                1e-9 * before.X.Max);
    EXPECT_NEAR(Layout().X.FromPixel(cursor.x()), under, 1e-9 * before.X.Max);

    for (int i = 0; i < 9; ++i)
        Wheel(cursor, 120);
    s = View()->Shown();
    // The y axis fits what is in view: all of it, and much tighter than the whole run.
    EXPECT_LE(s.Y.Min, Volts(s.X.Min));
    EXPECT_GE(s.Y.Max, Volts(s.X.Max));
    EXPECT_LT(s.Y.Max - s.Y.Min, (before.Y.Max - before.Y.Min) / 3);
    ExpectFittingStep(s.Y, form.graph->Appearance.MinSteps());

    // Turned the other way it zooms out again, beyond the fitted range too.
    for (int i = 0; i < 12; ++i)
        Wheel(cursor, -120);
    s = View()->Shown();
    EXPECT_GT(s.X.Max - s.X.Min, before.X.Max - before.X.Min);
}

TEST_F(ZoomTest, ShiftWheelZoomsTheYAxisOnly) {
    const TShownRanges before = View()->Shown();
    Wheel(At(500, 6), 240, Qt::ShiftModifier);
    TShownRanges s = View()->Shown();
    EXPECT_FALSE(View()->Zoom().XZoomed);
    EXPECT_TRUE(View()->Zoom().YZoomed);
    EXPECT_EQ(s.X.Min, before.X.Min);
    EXPECT_EQ(s.X.Max, before.X.Max);
    double factor = TxyGraphView::WheelFactor * TxyGraphView::WheelFactor;
    EXPECT_NEAR(s.Y.Max - s.Y.Min, (before.Y.Max - before.Y.Min) / factor, 1e-9);
}

// The wheel zooms out to a million times the span of the data and no further, on either axis;
// without a span of data the fitted axis stands in for it.
TEST_F(ZoomTest, WheelOutStopsAtAMillionTimesTheDataSpan) {
    struct Case {
        const char* Name;
        bool YAxes;
        bool OnePoint;
    };
    for (Case c :
         {Case{"time", false, false}, Case{"volts", true, false},
          Case{"time of one point", false, true}, Case{"volts of one point", true, true}}) {
        SCOPED_TRACE(c.Name);
        form.ClearGraph();
        c.OnePoint ? Plot(500, 500) : Plot(0, 1000);
        View()->ZoomOut();
        const auto shownAxis = [&] { return c.YAxes ? View()->Shown().Y : View()->Shown().X; };
        const TShownAxis fitted = shownAxis();
        const double base = c.OnePoint ? fitted.Max - fitted.Min
                            : c.YAxes  ? Volts(1000) - Volts(0)
                                       : 1000.0;
        const QPoint cursor = At(500, 6);
        const Qt::KeyboardModifiers keys = c.YAxes ? Qt::ShiftModifier : Qt::NoModifier;
        for (int i = 0; i < 200; ++i)
            Wheel(cursor, -120, keys);
        const TShownAxis widest = shownAxis();
        EXPECT_NEAR(widest.Max - widest.Min, TxyGraphView::MaxZoomOut * base,
                    1e-9 * TxyGraphView::MaxZoomOut * base);
        Wheel(cursor, -360, keys);
        EXPECT_NEAR(shownAxis().Max - shownAxis().Min, widest.Max - widest.Min,
                    1e-9 * (widest.Max - widest.Min));
        // A notch in is a notch in again.
        Wheel(cursor, 120, keys);
        EXPECT_NEAR(shownAxis().Max - shownAxis().Min,
                    (widest.Max - widest.Min) / TxyGraphView::WheelFactor,
                    1e-9 * (widest.Max - widest.Min));
    }
}

// The wheel zooms in no closer than the tick labels tell apart, as the labels are written: six
// decimals at most when they choose their own, the fixed number otherwise, a time of day to the
// second.
TEST_F(ZoomTest, WheelInStopsWhereTheTickLabelsStillDiffer) {
    struct Case {
        const char* Name;
        bool YAxes;
        int Decimals; // below 0: their own
        const char* TimeFormat;
        double LastStep; // 0: not worked out here
    };
    for (Case c : {Case{"time, own decimals", false, -1, nullptr, 1e-6},
                   Case{"time, one decimal", false, 1, nullptr, 0.1},
                   Case{"time of day", false, -1, "hh:nn:ss", 0},
                   Case{"volts, own decimals", true, -1, nullptr, 1e-6},
                   Case{"volts, three decimals", true, 3, nullptr, 1e-3}}) {
        SCOPED_TRACE(c.Name);
        View()->ZoomOut();
        TAxis& axis = c.YAxes ? form.graph->YAxis : form.graph->XAxis;
        axis.SetAutoLabelDecimals(c.Decimals < 0);
        axis.SetLabelDecimals(std::max(c.Decimals, 0));
        axis.SetShowAsTime(c.TimeFormat != nullptr);
        axis.SetDateTimeFormat(c.TimeFormat ? c.TimeFormat : "");
        const QPoint cursor = At(500, 6);
        const Qt::KeyboardModifiers keys = c.YAxes ? Qt::ShiftModifier : Qt::NoModifier;
        for (int i = 0; i < 300; ++i)
            Wheel(cursor, 120, keys);

        const TShownAxis shown = c.YAxes ? View()->Shown().Y : View()->Shown().X;
        const TAxisScale scale = c.YAxes ? Layout().Y : Layout().X;
        const TLabelStyle style = LabelStyleOf(axis);
        std::vector<TTick> ticks = AxisTicks(scale, shown.Step, style);
        ASSERT_GE(ticks.size(), 2u);
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NE(ticks[i].Label, ticks[i - 1].Label) << i;
        if (c.LastStep > 0) {
            EXPECT_DOUBLE_EQ(shown.Step, c.LastStep);
        }
        // One notch closer the labels would repeat, long before doubles run out of digits.
        const TRange closer =
            ZoomedAbout(scale, c.YAxes ? cursor.y() : cursor.x(), TxyGraphView::WheelFactor);
        const TAxisScale closerScale{closer.Min, closer.Max, false, 0.0, 1.0};
        EXPECT_FALSE(LabelsDistinct(
            closerScale, ChooseStep(closer.Max - closer.Min, form.graph->Appearance.MinSteps()),
            style));
        EXPECT_TRUE(Showable(closer, false));
        const TViewZoom stopped = View()->Zoom();
        Wheel(cursor, 120, keys);
        EXPECT_EQ(View()->Zoom().X.Min, stopped.X.Min);
        EXPECT_EQ(View()->Zoom().X.Max, stopped.X.Max);
        EXPECT_EQ(View()->Zoom().Y.Min, stopped.Y.Min);
        EXPECT_EQ(View()->Zoom().Y.Max, stopped.Y.Max);
    }
}

TEST_F(ZoomTest, PanMovesTimeWithTheMouseAndYOnlyOnceZoomedByHand) {
    struct Way {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Keys;
    };
    for (Way way : {Way{Qt::MiddleButton, {}}, Way{Qt::LeftButton, Qt::ControlModifier}}) {
        View()->ZoomOut();
        Wheel(At(500, 6), 360); // time only
        TShownRanges before = View()->Shown();
        double dx = XPerPixel();
        QPoint from = At(500, 6);
        Drag(from, from + QPoint(60, 40), way.Button, way.Keys);
        TShownRanges s = View()->Shown();
        EXPECT_NEAR(s.X.Min, before.X.Min - 60 * dx, 1e-6 * dx) << way.Button;
        EXPECT_NEAR(s.X.Max, before.X.Max - 60 * dx, 1e-6 * dx) << way.Button;
        EXPECT_FALSE(View()->Zoom().YZoomed);
        EXPECT_LE(s.Y.Min, Volts(s.X.Min)); // still fitted to the data in view
        EXPECT_GE(s.Y.Max, Volts(s.X.Max));

        Wheel(At(500, 6), 120, Qt::ShiftModifier);
        before = View()->Shown();
        double dy = YPerPixel();
        Drag(from, from + QPoint(0, 50), way.Button, way.Keys);
        s = View()->Shown();
        EXPECT_NEAR(s.Y.Min, before.Y.Min + 50 * dy, 1e-6 * dy);
        EXPECT_NEAR(s.X.Min, before.X.Min, 1e-6 * dx);
    }
}

TEST_F(ZoomTest, DoubleClickEscapeAndTheMenuZoomOut) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"double click",
         [&] {
             QTest::mouseClick(View(), Qt::LeftButton, {}, At(500, 5));
             QTest::mouseDClick(View(), Qt::LeftButton, {}, At(500, 5));
             QTest::mouseRelease(View(), Qt::LeftButton, {}, At(500, 5));
         }},
        {"Escape", [&] { QTest::keyClick(View(), Qt::Key_Escape); }},
        {"menu",
         [&] {
             form.GraphPopUpPopup();
             ASSERT_TRUE(form.ZoomOut1->isVisible());
             form.ZoomOut1->trigger();
         }},
    };
    form.GraphPopUpPopup();
    EXPECT_FALSE(form.ZoomOut1->isVisible());
    EXPECT_EQ(form.ZoomOut1->text(), "Zoom out");
    for (const auto& [name, way] : ways) {
        Drag(At(200, 3), At(400, 5));
        ASSERT_TRUE(View()->Zoomed()) << name;
        way();
        EXPECT_FALSE(View()->Zoomed()) << name;
        ExpectFitted();
        form.GraphPopUpPopup();
        EXPECT_FALSE(form.ZoomOut1->isVisible()) << name;
    }
}

TEST_F(ZoomTest, EscapeOrTheContextMenuDuringADragGivesItUp) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Escape", [&] { QTest::keyClick(View(), Qt::Key_Escape); }},
        {"context menu",
         [&] {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, At(400, 5),
                                    View()->mapToGlobal(At(400, 5)));
             QApplication::sendEvent(View(), &menu);
             EXPECT_TRUE(form.GraphPopUp->isVisible());
             form.GraphPopUp->hide();
         }},
    };
    for (const auto& [name, way] : ways) {
        QTest::mousePress(View(), Qt::LeftButton, {}, At(200, 3));
        QTest::mouseMove(View(), At(400, 5));
        way();
        QTest::mouseRelease(View(), Qt::LeftButton, {}, At(400, 5));
        EXPECT_FALSE(View()->Zoomed()) << name;
    }
}

TEST_F(ZoomTest, ZoomedViewKeepsStillWhileLivePointsArriveAndSaysSo) {
    int t = 1000;
    for (bool band : {true, false}) {
        View()->ZoomOut();
        if (band)
            Drag(At(200, 3), At(400, 5));
        else
            Wheel(At(300, 4), 480); // time only: y fits the data in view
        Settle();
        const TShownRanges zoomed = View()->Shown();
        const double fittedMax = form.graph->XAxis.Max();
        for (int tick = 0; tick < 3; ++tick, t += 100) {
            Plot(t + 1, t + 100);
            Settle();
            TShownRanges s = View()->Shown();
            EXPECT_EQ(s.X.Min, zoomed.X.Min) << band;
            EXPECT_EQ(s.X.Max, zoomed.X.Max) << band;
            EXPECT_EQ(s.Y.Min, zoomed.Y.Min) << band;
            EXPECT_EQ(s.Y.Max, zoomed.Y.Max) << band;
        }
        EXPECT_GT(form.graph->XAxis.Max(), fittedMax); // the graph itself follows the run
    }
    // The window shows that it is zoomed; the picture of the graph does not carry that mark.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    EXPECT_GT(CountDifferences(View()->grab().toImage(), View()->Picture()), 0);
    View()->ZoomOut();
    ExpectFitted();
    EXPECT_EQ(CountDifferences(View()->grab().toImage(), View()->Picture()), 0);
}

// Contents cleared or replaced take the zoom with them, whichever command did it; series added to
// the contents (runs compared) keep it.
TEST_F(ZoomTest, ReplacedContentsZoomOutAddedSeriesKeepTheZoom) {
    TxyGraph& g = *form.graph;
    const struct {
        const char* Name;
        std::function<void()> Change;
        bool KeepsZoom;
    } cases[] = {
        {"cleared", [&] { form.ClearGraph(); }, false},
        {"cleared and refilled while not plotting, as a display cycle does",
         [&] {
             form.SetPlotting(false);
             form.ClearGraph();
             for (int t = 1; t <= 50; ++t)
                 form.AddPoint(t, 2.0);
             form.SetPlotting(true);
         },
         false},
        {"swapped for another graph's",
         [&] {
             TxyGraph other;
             other.CopySettings(g); // as a file opened into fresh graphs
             for (int t = 0; t <= 2000; ++t)
                 other.GetSeries(1).InsertPoint(t, Volts(t) / 2);
             g.SwapContents(other);
         },
         false},
        {"a series added",
         [&] {
             for (int t = 0; t <= 1000; ++t)
                 g.GetSeries(2).InsertPoint(t, Volts(t) + 20);
         },
         true},
        {"live points added", [&] { Plot(1001, 1100); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g.DeleteAllSeries();
        Plot(0, 1000);
        Drag(At(200, 3), At(400, 5));
        ASSERT_TRUE(View()->Zoomed());
        const TShownRanges zoomed = View()->Shown();
        c.Change();
        Settle();
        EXPECT_EQ(View()->Zoomed(), c.KeepsZoom);
        if (c.KeepsZoom) {
            EXPECT_EQ(View()->Shown().X.Min, zoomed.X.Min);
            EXPECT_EQ(View()->Shown().X.Max, zoomed.X.Max);
        } else {
            ExpectFitted();
            form.GraphPopUpPopup();
            EXPECT_FALSE(form.ZoomOut1->isVisible());
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(View(), &leave);
            // no "zoomed" tag left on the screen
            EXPECT_EQ(CountDifferences(View()->grab().toImage(), View()->Picture()), 0);
        }
    }
}

// Values read to one decimal more than the axis labels show.
TEST_F(ZoomTest, ReadoutShowsTheNearestPoint) {
    struct Case {
        double X;
        const char* Time;
        const char* Value;
    };
    // 250 s is 0 h 4 min 10 s; 3725 s is 1 h 2 min 5 s.
    Plot(3700, 3750);
    Drag(At(200, 3), At(300, 5)); // labels of one decimal on the y axis
    for (Case c : {Case{250.3, "0:04:10", "3.50"}, Case{249.6, "0:04:10", "3.50"},
                   Case{201.2, "0:03:21", "3.01"}}) {
        Hover(QPoint(int(std::lround(Layout().X.ToPixel(c.X))), Layout().Plot.center().y()));
        const TReadout& r = View()->Readout();
        ASSERT_TRUE(r.Shown) << c.X;
        ASSERT_EQ(r.Rows.size(), 2u) << c.X;
        EXPECT_EQ(r.Rows[0].Name, "Time, h:mm:ss");
        EXPECT_EQ(r.Rows[0].Value, c.Time) << c.X;
        EXPECT_EQ(r.Rows[1].Name, "U, V"); // one curve: named by its axis
        EXPECT_EQ(r.Rows[1].Value, c.Value) << c.X;
    }
    View()->ZoomOut();
    Drag(At(3650, 5), At(3800, 5)); // pixels finer than the samples: time only
    Hover(QPoint(int(std::lround(Layout().X.ToPixel(3725.2))), Layout().Plot.center().y()));
    ASSERT_EQ(View()->Readout().Rows.size(), 2u);
    EXPECT_EQ(View()->Readout().Rows[0].Value, "1:02:05");
    EXPECT_EQ(View()->Readout().Rows[1].Value, "38.25");
}

// The readout resolves what the axes in view resolve: time in whole seconds over hours, in
// hundredths over a few seconds (tenths where the time axis steps by whole seconds), and values
// to one decimal more than the y axis labels.
TEST_F(ZoomTest, ReadoutDigitsFollowTheZoom) {
    // Points far apart but one, so that the mouse finds it at every zoom.
    form.ClearGraph();
    form.SetPlotting(false);
    for (double t : {0.0, 1800.0, 3600.0})
        form.AddPoint(t, 12.0 + t / 7200);
    form.AddPoint(3723.456, 12.3456);
    for (double t : {5400.0, 7200.0})
        form.AddPoint(t, 12.0 + t / 7200);
    form.SetPlotting(true);
    const auto YLabelDecimals = [this] {
        const std::vector<TTick> ticks =
            AxisTicks(Layout().Y, Layout().Shown.Y.Step, LabelStyleOf(form.graph->YAxis));
        const QString label = ticks.at(1).Label;
        return label.contains('.') ? int(label.size() - label.indexOf('.') - 1) : 0;
    };
    struct Level {
        const char* Name;
        std::function<void()> Zoom;
        int LabelDecimals; // of the y axis
        const char* Time;
        const char* Value;
    };
    const Level levels[] = {
        {"two hours", [] {}, 1, "1:02:03", "12.35"},
        {"three seconds",
         [&] {
             Drag(At(3600, 12.0), At(3900, 12.6));
             Drag(At(3722, 12.30), At(3725, 12.40));
         },
         2, "1:02:03.46", "12.346"},
        {"three seconds, time axis in h:mm:ss", [&] { form.SetTimeAxisHms(true); }, 2, "1:02:03.5",
         "12.346"},
    };
    for (const Level& level : levels) {
        level.Zoom();
        Settle();
        Hover(At(3723.456, 12.3456));
        const TReadout& r = View()->Readout();
        ASSERT_TRUE(r.Shown) << level.Name;
        ASSERT_EQ(r.Rows.size(), 2u) << level.Name;
        EXPECT_EQ(r.X, 3723.456) << level.Name;
        EXPECT_EQ(r.Rows[0].Value, level.Time) << level.Name;
        EXPECT_EQ(YLabelDecimals(), level.LabelDecimals) << level.Name;
        EXPECT_EQ(r.Rows[1].Value, level.Value) << level.Name;
    }
    form.SetTimeAxisHms(false);
}

// How finely a value is read, from the axis it is read on.
TEST(ReadoutDigits, OneDecimalMoreThanTheLabelsAndTimeToATenthOfTheStep) {
    const double nan = std::nan("");
    struct Case {
        const char* Name;
        TAxisScale Scale;
        double Step;
        TLabelStyle Style;
        double Value;
        int Decimals, SecondsDecimals;
    };
    const TLabelStyle plain;
    TLabelStyle three = plain;
    three.AutoDecimals = false;
    three.Decimals = 3;
    TLabelStyle hms = plain;
    hms.Hms = true;
    TLabelStyle dates = plain;
    dates.ShowAsTime = true;
    const Case cases[] = {
        {"ticks 12.2, 12.4", {12, 13}, 0.2, plain, 12.37, 2, 2},
        {"ticks 12.25, 12.50", {12, 13}, 0.25, plain, 12.37, 3, 2},
        {"ticks 0, 500, 1000", {0, 1000}, 500, plain, 123, 1, 0},
        {"ticks 0, 2000 s", {0, 7200}, 2000, plain, 123, 1, 0},
        {"ticks 1 s apart", {0, 5}, 1, plain, 3, 1, 1},
        {"ticks 5 s apart", {0, 30}, 5, plain, 3, 1, 1},
        {"ticks 10 s apart", {0, 60}, 10, plain, 3, 1, 0},
        {"ticks 0.05 s apart", {0, 0.3}, 0.05, plain, 0.1, 3, 3},
        {"ticks 1 ms apart: the clock's finest", {0, 0.01}, 0.001, plain, 0.005, 4, 3},
        {"three decimals set", {0, 1}, 0.2, three, 0.5, 4, 2},
        {"no step: a tenth of the range", {0, 10}, nan, plain, 5, 1, 1},
        {"a step of too many ticks", {0, 10}, 1e-3, plain, 5, 1, 1},
        {"labels with an exponent", {0, 1e-6}, 1e-7, plain, 5e-7, -1, 3},
        {"a value of an exponent", {0, 1e10}, 2e9, plain, 5e9, -1, 0},
        {"h:mm:ss", {0, 120}, 15, hms, 50, -1, 0},
        {"dates", {0, 10}, 2, dates, 5, -1, 1},
        {"logarithmic", {1, 1000, true}, 0, plain, 0.5, -1, 2},
        {"logarithmic, seconds", {1, 1000, true}, 0, plain, 345, -1, 0},
    };
    for (const Case& c : cases) {
        TAxisScale scale = c.Scale;
        scale.P1 = 500;
        const TReadoutDigits d = ReadoutDigits(scale, c.Step, c.Style, c.Value);
        EXPECT_EQ(d.Decimals, c.Decimals) << c.Name;
        EXPECT_EQ(d.SecondsDecimals, c.SecondsDecimals) << c.Name;
    }

    const struct {
        double Value;
        int Decimals;
        const char* Text;
    } numbers[] = {
        {12.3456, 2, "12.35"}, {3.5, 2, "3.50"},         {-0.001, 2, "0.00"},  {-0.006, 2, "-0.01"},
        {7, 0, "7"},           {12.3456, -1, "12.3456"}, {1e300, 2, "1e+300"}, {nan, 2, "nan"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(ReadoutNumber(n.Value, n.Decimals), n.Text) << n.Value;
}

// Times that hours:minutes:seconds cannot hold read in seconds, on the graph as in the table.
TEST_F(ZoomTest, ReadoutWritesEveryTimeSanely) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double Seconds;
        const char* Text;
        int Decimals = 0;
    };
    for (Case c : {Case{0, "0:00:00"},
                   Case{123, "0:02:03"},
                   Case{3725.4, "1:02:05"},
                   Case{2.5, "0:00:02"},
                   Case{90000, "25:00:00"},
                   Case{100000, "27:46:40"},
                   Case{1e9, "277777:46:40"},
                   Case{2147483647.0, "596523:14:07"},
                   Case{2147483648.0, "2.14748e+09 s"},
                   Case{-5, "-0:00:05"},
                   Case{-3725, "-1:02:05"},
                   Case{-0.4, "0:00:00"},
                   Case{1e300, "1e+300 s"},
                   Case{-1e300, "-1e+300 s"},
                   Case{std::nan(""), "nan s"},
                   Case{inf, "inf s"},
                   Case{-inf, "-inf s"},
                   Case{123.456, "0:02:03.5", 1},
                   Case{123.456, "0:02:03.46", 2},
                   Case{123.4567, "0:02:03.457", 3},
                   Case{123.4567, "0:02:03.457", 9},
                   Case{123.4567, "0:02:03", -1},
                   Case{59.999, "0:01:00.00", 2},
                   Case{-0.004, "0:00:00.00", 2},
                   Case{-3725.25, "-1:02:05.2", 1},
                   Case{2147483647.04, "596523:14:07.0", 1},
                   Case{2147483647.4, "2.14748e+09 s", 1},
                   Case{inf, "inf s", 2}})
        EXPECT_EQ(HoursMinutesSeconds(c.Seconds, c.Decimals), c.Text)
            << c.Seconds << " " << c.Decimals;

    // A time axis of a few seconds reads to tenths.
    for (Case c : {Case{-5, "-0:00:05.0"}, Case{1e9, "277777:46:40"}, Case{1e12, "1e+12 s"}}) {
        form.ClearGraph();
        form.SetPlotting(false);
        form.AddPoint(c.Seconds, 1);
        form.AddPoint(c.Seconds + std::fabs(c.Seconds), 2);
        form.SetPlotting(true);
        Hover(QPoint(int(std::lround(Layout().X.ToPixel(c.Seconds))), Layout().Plot.center().y()));
        ASSERT_TRUE(View()->Readout().Shown) << c.Seconds;
        EXPECT_EQ(View()->Readout().Rows[0].Value, c.Text) << c.Seconds;
    }
}

TEST_F(ZoomTest, ReadoutNamesSeveralCurvesAndSkipsThoseWithoutAPointThere) {
    TxyGraph& g = *form.graph;
    for (int t = 0; t <= 300; ++t)
        g.GetSeries(2).InsertPoint(t, 2 * Volts(t));
    Drag(At(200, 5), At(400, 5)); // time only, finer than the samples
    Hover(At(250, 5));
    const TReadout& r = View()->Readout();
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.Rows[1].Name, "Series 1");
    EXPECT_EQ(r.Rows[1].Value, "3.5");
    EXPECT_EQ(r.Rows[2].Name, "Series 2");
    EXPECT_EQ(r.Rows[2].Value, "7.0");
    EXPECT_EQ(r.Dots.size(), 2u);
    Hover(At(350, 5)); // series 2 ends at 300
    ASSERT_EQ(View()->Readout().Rows.size(), 2u);
    EXPECT_EQ(View()->Readout().Rows[1].Value, "4.5");
}

TEST_F(ZoomTest, ReadoutIsDrawnOverTheKeptPictureAndLeavesWithTheMouse) {
    Settle();
    const long renders = View()->RenderCount();
    const long paints = View()->PaintCount();
    for (int i = 0; i < 20; ++i) {
        Hover(At(300 + 10 * i, 5));
        ASSERT_TRUE(View()->Readout().Shown);
        QApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil([&] { return View()->PaintCount() > paints; }));
    EXPECT_EQ(View()->RenderCount(), renders); // no curve drawn again for a mouse move
    // The readout is on the screen, not in the picture.
    EXPECT_GT(CountDifferences(View()->grab().toImage(), View()->Picture()), 0);

    Hover(QPoint(2, 2)); // in the margin
    EXPECT_FALSE(View()->Readout().Shown);
    Hover(At(300, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    EXPECT_FALSE(View()->Readout().Shown);
    EXPECT_EQ(CountDifferences(View()->grab().toImage(), View()->Picture()), 0);
}

TEST_F(ZoomTest, PicturesAreOfTheGraphAsShown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage whole = View()->Picture();
    EXPECT_EQ(whole.size(), View()->size());
    Drag(At(200, 3), At(400, 5));
    const QImage zoomed = View()->Picture();
    EXPECT_GT(CountDifferences(whole, zoomed), 1000);

    // Copied and saved below their title line.
    form.CopyPicture1->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), View()->PictureSize(form.PictureExtras()));
    EXPECT_EQ(CountDifferences(ChartPart(copied, View()->size()), zoomed), 0);

    std::vector<std::string>& errors = CollectErrors();
    QString answer;
    std::vector<QFileDialog*> asked;
    form.RunFileDialog = [&](QFileDialog& D) {
        asked.push_back(&D);
        return answer;
    };
    answer = dir.filePath("run"); // typed without a suffix
    form.SavePicture1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(asked.back(), form.SavePictureDialog);
    EXPECT_EQ(asked.back()->acceptMode(), QFileDialog::AcceptSave);
    QImage saved(dir.filePath("run.png"));
    EXPECT_EQ(saved.size(), View()->PictureSize(form.PictureExtras()));
    EXPECT_EQ(CountDifferences(ChartPart(saved, View()->size()), zoomed), 0);

    answer = QString(); // cancelled
    form.SavePicture1->trigger();
    EXPECT_TRUE(errors.empty());

    answer = dir.filePath("missing/run.png");
    form.SavePicture1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create file \"", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("missing"), std::string::npos) << errors[0];
}

// The view keeps the frame it drew and draws it again only when it changes: its picture is the
// graph drawn anew after every kind of change, settings, points inside the axes and beyond them,
// a zoom, a resize, the h:mm:ss axis, settings copied and contents swapped.
TEST_F(ZoomTest, KeptFrameIsTheFrameOfTheGraphAsShown) {
    TxyGraph& g = *form.graph;
    TxyGraph other; // the view's settings but the grid's colour, and a curve of its own
    other.GetSeries(1).InsertPoint(5, 5);
    TViewOptions hms;
    hms.TimeAxisHms = true;
    bool hmsShown = false;
    struct Step {
        const char* Name;
        std::function<void()> Change;
    };
    const std::vector<Step> steps = {
        {"as it opened", [] {}},
        {"a point inside the axes", [&] { form.AddPoint(1000.5, Volts(1000)); }},
        {"points beyond them", [&] { Plot(1001, 1400); }},
        {"grid colour", [&] { g.Appearance.SetGridColor(0x000000FF); }},
        {"axis title", [&] { g.YAxis.SetTitle("U, mV"); }},
        {"zoomed", [&] { Drag(At(200, 3), At(400, 5)); }},
        {"label font",
         [&] {
             TFont big;
             big.Size = 11;
             g.Appearance.SetLabelFont(big);
         }},
        {"zoomed out", [&] { View()->ZoomOut(); }},
        {"resized", [&] { form.resize(700, 380); }},
        {"h:mm:ss",
         [&] {
             View()->SetTimeAxisHms(true);
             hmsShown = true;
         }},
        {"settings copied, then a redraw",
         [&] {
             other.CopySettings(g);
             other.Appearance.SetGridColor(0x0000FF00);
             g.CopySettings(other);
             g.SetPlotting(true);
         }},
        {"contents swapped", [&] { g.SwapContents(other); }},
    };
    for (const Step& step : steps) {
        step.Change();
        QApplication::processEvents();
        const QImage shown = View()->Picture();
        const QImage drawn =
            RenderGraph(g, View()->size(), View()->Zoomed() ? &View()->Zoom() : nullptr,
                        hmsShown ? hms : TViewOptions());
        EXPECT_EQ(CountDifferences(shown, drawn), 0) << step.Name;
    }
}

// What an SVG picture holds: how many elements of each name, its text, and the corners of its
// lines and rectangles by colour (the stroke, or the fill of what has none), where they are drawn
// in the picture.
struct TSvgContents {
    bool WellFormed = false;
    std::map<QString, int> Elements;
    QString Text;
    std::map<QString, std::vector<QPointF>> Points;
    QString Width, Height; // of the whole picture

    std::vector<QPointF> PointsOf(TColor Color) const {
        const QString name = QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF).name();
        return Points.count(name) ? Points.at(name) : std::vector<QPointF>();
    }
};

TSvgContents ReadSvg(const QByteArray& Svg) {
    TSvgContents svg;
    QXmlStreamReader xml(Svg);
    std::vector<QString> colours{QString()}; // of the groups the reader is in
    std::vector<QPointF> shifts{QPointF()};  // their translations, added up
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            ++svg.Elements[name];
            const QXmlStreamAttributes a = xml.attributes();
            const auto number = [&](const char* Name) { return a.value(Name).toDouble(); };
            std::vector<QPointF>& points = svg.Points[colours.back()];
            const QPointF shift = shifts.back();
            if (name == "svg") {
                svg.Width = a.value("width").toString();
                svg.Height = a.value("height").toString();
            } else if (name == "g") {
                const QString stroke = a.value("stroke").toString();
                colours.push_back(!stroke.isEmpty() && stroke != "none" ? stroke
                                  : a.hasAttribute("fill")              ? a.value("fill").toString()
                                                                        : colours.back());
                // Qt writes only translations here: "matrix(1,0,0,1,dx,dy)".
                QString matrix = a.value("transform").toString().section('(', 1);
                matrix.chop(1); // the ")"; a group without a transform has none
                const QStringList m = matrix.split(',');
                shifts.push_back(shift + (m.size() == 6 ? QPointF(m[4].toDouble(), m[5].toDouble())
                                                        : QPointF()));
            } else if (name == "rect") {
                points.push_back(shift + QPointF(number("x"), number("y")));
                points.push_back(
                    shift + QPointF(number("x") + number("width"), number("y") + number("height")));
            }
            for (const QString& pair :
                 a.value("points").toString().split(' ', Qt::SkipEmptyParts)) {
                const QStringList xy = pair.split(',');
                points.push_back(shift + QPointF(xy.value(0).toDouble(), xy.value(1).toDouble()));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            colours.pop_back();
            shifts.pop_back();
        } else if (xml.isCharacters()) {
            svg.Text += xml.text().toString() + QLatin1Char('\n');
        }
    }
    svg.WellFormed = !xml.hasError();
    return svg;
}

QByteArray ReadAll(const QString& FileName) {
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A vector picture has no clip: what lies beyond the plot of a zoomed view is cut away by the
// chart itself, as the clip of the screen cuts it.
TEST_F(ZoomTest, VectorPictureCutsCurvesSymbolsAndMarksToThePlot) {
    TxyGraph& g = *form.graph;
    TSeries& s = g.GetSeries(1);
    s.SetLineColor(0x000080);
    s.SetShowPoints(true);
    s.SetPointColor(0x800000);
    s.SetPointSize(6);
    g.Appearance.SetShowMarks(true);
    g.AddMark(1, 0x008000, true, mkLine, "kept", 250, 2, 350, 4.5);     // from below into the plot
    g.AddMark(2, 0x808000, true, mkVerticalLine, "gone", 100, 0, 0, 0); // left of the plot
    Drag(At(200, 3), At(400, 5));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(View()->size());
    QPainter painter(&generator);
    View()->PaintShown(painter);
    painter.end();
    const TSvgContents svg = ReadSvg(buffer.data());
    ASSERT_TRUE(svg.WellFormed);

    const QRectF plot = QRectF(Layout().Plot).adjusted(-0.5, -0.5, 0.5, 0.5);
    const struct {
        const char* What;
        TColor Color;
        double Reach; // beyond the plot
        size_t AtLeast;
    } parts[] = {
        {"curve", 0x000080, 0, 10}, {"symbols", 0x800000, 3, 100}, {"line mark", 0x008000, 0, 2}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.What);
        const std::vector<QPointF> points = svg.PointsOf(part.Color);
        EXPECT_GE(points.size(), part.AtLeast);
        const QRectF allowed = plot.adjusted(-part.Reach, -part.Reach, part.Reach, part.Reach);
        for (const QPointF& p : points)
            ASSERT_TRUE(allowed.contains(p)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(svg.PointsOf(0x808000).empty()); // the mark outside
    EXPECT_TRUE(svg.Text.contains("kept"));
    EXPECT_FALSE(svg.Text.contains("gone"));
}

// Save Picture writes SVG when the suffix typed or the filter chosen says so: the graph as shown,
// drawn as paths and text at the window's size, without the readout and the "zoomed" tag.
TEST_F(ZoomTest, SavePictureWritesSvgAsVectorDrawingWhenTypedOrChosen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::string>& errors = CollectErrors();
    const QString png = QStringLiteral("PNG image (*.png)"),
                  svg = QStringLiteral("SVG image (*.svg)");
    QString answer, filter;
    form.RunFileDialog = [&](QFileDialog& D) {
        if (!filter.isEmpty() && D.selectedNameFilter() != filter) {
            D.selectNameFilter(filter);
            emit D.filterSelected(filter); // as the dialog tells a filter the user picks
        }
        return answer;
    };
    Drag(At(200, 3), At(400, 5));
    Hover(At(300, 4));
    ASSERT_TRUE(View()->Readout().Shown);
    const QImage zoomed = View()->Picture();
    const TColor line = form.graph->GetSeries(1).LineColor(); // 0x00BBGGRR

    const struct {
        const char* Typed;
        QString Filter;
        const char* Saved;
        bool Svg;
    } cases[] = {
        {"typed.svg", png, "typed.svg", true},   {"TYPED.SVG", png, "TYPED.SVG", true},
        {"chosen", svg, "chosen.svg", true},     {"suffix-wins.png", svg, "suffix-wins.png", false},
        {"unknown.v2", svg, "unknown.v2", true}, {"back", png, "back.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        answer = dir.filePath(c.Typed);
        filter = c.Filter;
        form.SavePicture1->trigger();
        ASSERT_TRUE(errors.empty()) << errors[0];
        const QString saved = dir.filePath(c.Saved);
        ASSERT_TRUE(QFileInfo::exists(saved));
        if (!c.Svg) {
            EXPECT_EQ(CountDifferences(ChartPart(QImage(saved, "png"), View()->size()), zoomed), 0);
            continue;
        }
        const TSvgContents contents = ReadSvg(ReadAll(saved));
        ASSERT_TRUE(contents.WellFormed);
        EXPECT_EQ(contents.Elements.count("image"), 0u); // no bitmap inside
        EXPECT_GT(contents.Elements.count("path") + contents.Elements.count("polyline"), 0u);
        EXPECT_TRUE(contents.Text.contains("U, V")); // labels are text
        EXPECT_FALSE(contents.Text.contains("zoomed"));
        EXPECT_FALSE(contents.Text.contains("Time, h:mm:ss")); // no readout
        // At the window's size and the title line's: its pixels as the view box, its physical
        // size at its resolution. The chart lies below the title line.
        const QSize size = View()->PictureSize(form.PictureExtras());
        const int band = size.height() - View()->height();
        EXPECT_GT(band, 0);
        // The curve is cut to the plot, as the clip of the screen cuts it.
        const std::vector<QPointF> curve = contents.PointsOf(line);
        ASSERT_GT(curve.size(), 10u);
        const QRectF plot =
            QRectF(Layout().Plot).adjusted(-0.5, -0.5, 0.5, 0.5).translated(0, band);
        for (const QPointF& p : curve)
            ASSERT_TRUE(plot.contains(p)) << p.x() << "," << p.y();

        EXPECT_EQ(QSvgRenderer(saved).viewBox(), QRect(QPoint(0, 0), size));
        const double mmPerPixel = 25.4 / View()->logicalDpiX();
        ASSERT_TRUE(contents.Width.endsWith("mm") && contents.Height.endsWith("mm"));
        EXPECT_NEAR(contents.Width.chopped(2).toDouble(), size.width() * mmPerPixel, 0.01);
        EXPECT_NEAR(contents.Height.chopped(2).toDouble(), size.height() * mmPerPixel, 0.01);
        // Drawn as shown: every point of the curve lies where the zoomed view puts the data.
        for (const QPointF& p : curve) {
            const double row = band + Layout().Y.ToPixel(Volts(Layout().X.FromPixel(p.x())));
            ASSERT_NEAR(p.y(), row, 1.5) << p.x();
        }
    }

    answer = dir.filePath("missing/run.svg");
    form.SavePicture1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create file \"", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("run.svg"), std::string::npos) << errors[0];
}

// A zoomed graph with the readout, for a person to look at (see CM_VIEW_SHOTS).
TEST_F(ZoomTest, Screenshot) {
    QString folder = qEnvironmentVariable("CM_VIEW_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CM_VIEW_SHOTS to a folder to get the picture";
    for (int t = 0; t <= 1000; ++t)
        form.graph->GetSeries(2).InsertPoint(t, Volts(t) + 0.3 * std::sin(t / 20.0));
    Drag(At(420, 4), At(520, 7));
    Hover(At(470, 6));
    form.View->grab().save(folder + "/zoom_readout.png");
}

TEST(ZoomRanges, MouseGesturesMapPixelsToValues) {
    TAxisScale s{100.0, 200.0, false, 0.0, 500.0};
    TRange band = RangeBetween(s, 400, 100);
    EXPECT_DOUBLE_EQ(band.Min, 120);
    EXPECT_DOUBLE_EQ(band.Max, 180);
    TRange zoomed = ZoomedAbout(s, 100, 2.0); // the value at pixel 100 stays there
    EXPECT_DOUBLE_EQ(zoomed.Min, 110);
    EXPECT_DOUBLE_EQ(zoomed.Max, 160);
    TRange panned = Panned(s, 50);
    EXPECT_DOUBLE_EQ(panned.Min, 90);
    EXPECT_DOUBLE_EQ(panned.Max, 190);
    TAxisScale log{1.0, 1000.0, true, 0.0, 300.0};
    TRange decade = ZoomedAbout(log, 100, 3.0);
    EXPECT_NEAR(decade.Min, std::pow(10.0, 2.0 / 3.0), 1e-9);
    EXPECT_NEAR(decade.Max, std::pow(10.0, 5.0 / 3.0), 1e-9);
}

TEST(ZoomRanges, OnlyRangesThatCanBeDrawnAreShowable) {
    struct Case {
        double Min, Max;
        bool Log, Want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (Case c :
         {Case{0, 1, false, true}, Case{1, 0, false, false}, Case{1, 1, false, false},
          Case{0, std::nan(""), false, false}, Case{-inf, 0, false, false},
          Case{-1e308, 1e308, false, false}, Case{1e6, 1e6 + 1e-4, false, false},
          Case{1e6, 1e6 + 1e-2, false, true}, Case{0, 10, true, false}, Case{1e-3, 10, true, true}})
        EXPECT_EQ(Showable({c.Min, c.Max}, c.Log), c.Want) << c.Min << ".." << c.Max;
}

} // namespace

// The time axis in h:mm:ss is the view's own: labels in whole minutes here, the title
// "t, h:mm:ss", and nothing of it in the graph's settings or in a saved graph file.
TEST_F(ZoomTest, TimeAxisInHoursMinutesSecondsIsTheViewsOwn) {
    TxyGraph voltage, temperature;
    auto saved = [&] {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        SaveGraphs(&file, {form.graph, &voltage, &temperature});
        return file.data();
    };
    auto drawnText = [&] {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(View()->size());
        QPainter painter(&svg);
        View()->PaintShown(painter);
        painter.end();
        return ReadSvg(file.data()).Text;
    };
    const QByteArray before = saved();
    const QImage plain = View()->Picture();
    EXPECT_FALSE(Layout().XHms);
    EXPECT_TRUE(drawnText().contains("t, s"));

    form.SetTimeAxisHms(true);
    EXPECT_TRUE(View()->TimeAxisHms());
    ASSERT_TRUE(Layout().XHms);
    const double step = View()->Shown().X.Step;
    EXPECT_EQ(step, TimeStep(Layout().X.Max - Layout().X.Min, form.graph->Appearance.MinSteps()));
    EXPECT_EQ(std::fmod(step, 60), 0) << step; // 0..1000 s: whole minutes
    TLabelStyle style = LabelStyleOf(form.graph->XAxis);
    style.Hms = true;
    const std::vector<TTick> ticks = AxisTicks(Layout().X, step, style);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[1].Label, HoursMinutesSeconds(ticks[1].Value));
    EXPECT_TRUE(ticks[1].Label.endsWith(":00")) << ticks[1].Label.toStdString();
    const QString text = drawnText();
    EXPECT_TRUE(text.contains("t, h:mm:ss")) << text.toStdString();
    EXPECT_FALSE(text.contains("t, s"));
    EXPECT_TRUE(text.contains(ticks[1].Label));
    EXPECT_TRUE(text.contains("U, V")); // the y axis as it was

    // Only what lies outside the plot changes; the graph and its file stay as they were.
    const QImage hms = View()->Picture();
    const QRect below(0, Layout().Plot.bottom() + 1, hms.width(),
                      hms.height() - Layout().Plot.bottom() - 1);
    EXPECT_GT(CountDifferences(hms.copy(below), plain.copy(below)), 50);
    EXPECT_EQ(form.graph->XAxis.Title(), "t, s");
    EXPECT_EQ(saved(), before);
    form.SetTimeAxisHms(false);
    EXPECT_EQ(CountDifferences(View()->Picture(), plain), 0);
}

// On a time axis in h:mm:ss the wheel zooms in no closer than two labelled ticks a second apart.
TEST_F(ZoomTest, WheelInOnATimeAxisInHmsStopsAtWholeSeconds) {
    form.SetTimeAxisHms(true);
    const QPoint cursor = At(500.3, 6);
    for (int i = 0; i < 300; ++i)
        Wheel(cursor, 120);
    const TShownAxis shown = View()->Shown().X;
    EXPECT_EQ(shown.Step, 1);
    TLabelStyle style = LabelStyleOf(form.graph->XAxis);
    style.Hms = true;
    const std::vector<TTick> ticks = AxisTicks(Layout().X, shown.Step, style);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[1].Value - ticks[0].Value, 1);
    EXPECT_NE(ticks[0].Label, ticks[1].Label);
    EXPECT_LT(shown.Max - shown.Min, 2 * TxyGraphView::WheelFactor);
    const TViewZoom stopped = View()->Zoom();
    Wheel(cursor, 120);
    EXPECT_EQ(View()->Zoom().X.Min, stopped.X.Min);
    EXPECT_EQ(View()->Zoom().X.Max, stopped.X.Max);
}
