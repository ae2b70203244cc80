// The View menu of the real main window: the three graphs' time axes linked (zoom, pan, zoom-out
// and the cursor line of the readout common to the three, one picture drawn a graph per user
// action) or apart, and the time of day on the time axis of a run whose start is known.
#include "testmainform.h"

#include "chart/view/view.h"
#include "chart/view/viewlink.h"
#include "options/options.h"
#include "platform/registry.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

CM_TEST_APPLICATION(QApplication);

namespace {

// The samples MainWindowFixture::Put makes, at time t.
double Volts(double t) {
    return 10 + t / 100;
}
double Amperes(double t) {
    return 1 - t / 1000;
}
double Counts(double t) {
    return 200 + t;
}

class ViewMenuTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
        for (int t = 1; t <= 600; ++t)
            Put(t);
        w->RefreshDisplay();
        for (TxyGraphView* v : Views())
            ASSERT_TRUE(WaitUntil([&] { return v->isVisible() && v->width() > 100; }));
        SettleAll();
    }

    // Voltage, current, temperature.
    std::array<TxyGraphView*, 3> Views() const {
        return {w->VoltageGraph->View, w->CurrentGraph->View, w->TemperatureGraph->View};
    }
    // The pixel of time t, at the middle of the plot's height.
    static QPoint At(TxyGraphView* v, double t) {
        const TGraphLayout& l = v->Layout();
        return QPoint(int(std::lround(l.X.ToPixel(t))), l.Plot.center().y());
    }
    // Every view painted what it was asked to.
    void SettleAll() {
        for (TxyGraphView* v : Views()) {
            const long before = v->PaintCount();
            v->update();
            ASSERT_TRUE(WaitUntil([&] { return v->PaintCount() > before; }));
        }
    }
    std::array<long, 3> Renders() const {
        std::array<long, 3> r{};
        for (int i = 0; i < 3; ++i)
            r[i] = Views()[i]->RenderCount();
        return r;
    }
    // After settling, each view drew its chart exactly once more.
    void ExpectOneRenderEach(const std::array<long, 3>& before) {
        SettleAll();
        const std::array<long, 3> after = Renders();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(after[i], before[i] + 1) << "graph " << i;
    }
    static void Drag(TxyGraphView* v, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(v, Qt::LeftButton, keys, from);
        QTest::mouseMove(v, (from + to) / 2);
        QTest::mouseMove(v, to);
        QTest::mouseRelease(v, Qt::LeftButton, keys, to);
    }
    static void Wheel(TxyGraphView* v, QPoint at, int delta) {
        QWheelEvent e(QPointF(at), QPointF(v->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v, &e);
    }
    static void Hover(TxyGraphView* v, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(v->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &e);
    }
    // The time range each view shows.
    static TShownAxis TimeOf(TxyGraphView* v) { return v->Shown().X; }
    static void ExpectSameTime(TxyGraphView* a, TxyGraphView* b) {
        EXPECT_EQ(TimeOf(a).Min, TimeOf(b).Min);
        EXPECT_EQ(TimeOf(a).Max, TimeOf(b).Max);
    }
};

// A band in the voltage graph zooms the time of all three (their y axes fit their own data in
// view); the wheel in the current graph and a pan in the temperature graph go to all as well;
// a double click in any zooms all out. Each action draws each graph once.
TEST_F(ViewMenuTest, LinkedGraphsZoomPanAndZoomOutTogether) {
    const auto [voltage, current, temperature] = Views();
    ASSERT_TRUE(w->LinkTimeAxes1->isChecked()); // on by default
    ASSERT_EQ(voltage->TimeLink(), current->TimeLink());
    ASSERT_EQ(voltage->TimeLink(), temperature->TimeLink());
    ASSERT_TRUE(voltage->TimeLink()->On());

    std::array<long, 3> renders = Renders();
    const QRect plot = voltage->Layout().Plot;
    Drag(voltage, QPoint(At(voltage, 100).x(), plot.top() + 5),
         QPoint(At(voltage, 300).x(), plot.bottom() - 5));
    ASSERT_TRUE(voltage->Zoomed());
    EXPECT_NEAR(TimeOf(voltage).Min, 100, 5);
    EXPECT_NEAR(TimeOf(voltage).Max, 300, 5);
    for (TxyGraphView* v : {current, temperature}) {
        EXPECT_TRUE(v->Zoom().XZoomed);
        EXPECT_FALSE(v->Zoom().YZoomed); // each graph's y axes stay its own
        ExpectSameTime(v, voltage);
    }
    EXPECT_TRUE(voltage->Zoom().YZoomed);
    // The temperature's y axis fits the counts of 100 s to 300 s, not of the whole run.
    EXPECT_LT(temperature->Shown().Y.Max - temperature->Shown().Y.Min, 400);
    ExpectOneRenderEach(renders);

    renders = Renders();
    const TShownAxis before = TimeOf(current);
    Wheel(current, At(current, 200), 120); // closer about 200 s
    EXPECT_LT(TimeOf(current).Max - TimeOf(current).Min, before.Max - before.Min);
    ExpectSameTime(voltage, current);
    ExpectSameTime(temperature, current);
    ExpectOneRenderEach(renders);

    renders = Renders();
    const TShownAxis unpanned = TimeOf(temperature);
    const QPoint from = At(temperature, 200);
    QTest::mousePress(temperature, Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(temperature, from + QPoint(-20, 0));
    QTest::mouseMove(temperature, from + QPoint(-40, 0));
    QTest::mouseRelease(temperature, Qt::LeftButton, Qt::ControlModifier, from + QPoint(-40, 0));
    EXPECT_GT(TimeOf(temperature).Min, unpanned.Min); // later times in view
    ExpectSameTime(voltage, temperature);
    ExpectSameTime(current, temperature);
    SettleAll(); // a pan is a few moves: at most one picture for each that came before a paint
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(Renders()[i], renders[i] + 3) << i;

    renders = Renders();
    QTest::mouseDClick(current, Qt::LeftButton, {}, At(current, 250));
    for (TxyGraphView* v : Views())
        EXPECT_FALSE(v->Zoomed());
    ExpectOneRenderEach(renders);
    ExpectSameTime(voltage, current);
}

// View -> Link the time axes off: every graph zooms alone, as stored in the options (and the
// Program Options' row); on again, they zoom together.
TEST_F(ViewMenuTest, UnlinkedGraphsZoomAlone) {
    const auto [voltage, current, temperature] = Views();
    bool listed = false;
    for (const TOptionRow& row : ProgramOptionRows())
        listed |= QLatin1String(row.Name) == QLatin1String("LinkTimeAxes") &&
                  row.Default.toUInt() == 1 && row.Control == TOptionControl::CheckBox;
    EXPECT_TRUE(listed);

    w->LinkTimeAxes1->trigger();
    EXPECT_FALSE(w->LinkTimeAxes1->isChecked());
    EXPECT_FALSE(w->Options.Switch("LinkTimeAxes"));
    TProgramOptions stored;
    stored.Load();
    EXPECT_FALSE(stored.Switch("LinkTimeAxes"));
    EXPECT_FALSE(voltage->TimeLink()->On());

    const TShownAxis whole = TimeOf(current);
    std::array<long, 3> renders = Renders();
    const QRect plot = voltage->Layout().Plot;
    Drag(voltage, QPoint(At(voltage, 100).x(), plot.center().y()),
         QPoint(At(voltage, 300).x(), plot.center().y() + 1)); // time only
    EXPECT_TRUE(voltage->Zoomed());
    for (TxyGraphView* v : {current, temperature}) {
        EXPECT_FALSE(v->Zoomed());
        EXPECT_EQ(TimeOf(v).Min, whole.Min);
        EXPECT_EQ(TimeOf(v).Max, whole.Max);
    }
    SettleAll();
    EXPECT_EQ(Renders()[1], renders[1]); // the others not drawn again
    EXPECT_EQ(Renders()[2], renders[2]);
    Hover(voltage, At(voltage, 200));
    EXPECT_EQ(voltage->Readout().Rows.size(), 2u); // time and voltage only
    EXPECT_FALSE(current->Readout().Shown);
    QTest::mouseDClick(current, Qt::LeftButton, {}, At(current, 250));
    EXPECT_TRUE(voltage->Zoomed()); // zoomed out alone

    w->LinkTimeAxes1->trigger();
    EXPECT_TRUE(w->Options.Switch("LinkTimeAxes"));
    Wheel(current, At(current, 200), 120);
    ExpectSameTime(voltage, current);
    ExpectSameTime(temperature, current);
}

// Linked, the readout of one graph reads voltage, current and temperature of the moment under
// the mouse, and the other two show their cursor line there; the mouse moving draws no chart.
TEST_F(ViewMenuTest, ReadoutOfOneGraphTellsVoltageCurrentAndTemperature) {
    const auto [voltage, current, temperature] = Views();
    const std::array<long, 3> renders = Renders();
    const QPoint at = At(current, 250);
    Hover(current, at);
    const TReadout& r = current->Readout();
    ASSERT_TRUE(r.Shown);
    const double t = r.X;
    EXPECT_NEAR(t, 250, 3);
    EXPECT_EQ(t, std::round(t)); // a sample's time
    ASSERT_EQ(r.Rows.size(), 4u);
    EXPECT_EQ(r.Rows[1].Name, "U, V");
    EXPECT_EQ(r.Rows[2].Name, "I, A");
    EXPECT_EQ(r.Rows[3].Name, "T, counts");
    const QLocale locale;
    const double read[] = {locale.toDouble(r.Rows[1].Value), locale.toDouble(r.Rows[2].Value),
                           locale.toDouble(r.Rows[3].Value)};
    EXPECT_NEAR(read[0], Volts(t), 0.01) << r.Rows[1].Value.toStdString();
    EXPECT_NEAR(read[1], Amperes(t), 0.002) << r.Rows[2].Value.toStdString();
    EXPECT_NEAR(read[2], Counts(t), 0.5) << r.Rows[3].Value.toStdString();

    for (TxyGraphView* v : {voltage, temperature}) {
        ASSERT_TRUE(v->Readout().Shown);
        EXPECT_TRUE(v->ReadoutFollowed());
        EXPECT_EQ(v->Readout().X, t);
        EXPECT_NEAR(v->Readout().LineX, v->Layout().X.ToPixel(t), 1.0);
        EXPECT_TRUE(v->Readout().Rows.empty()); // the line, not a second box
        EXPECT_EQ(v->Readout().Dots.size(), 1u);
    }
    EXPECT_FALSE(current->ReadoutFollowed());
    SettleAll();
    EXPECT_EQ(Renders(), renders); // the line is drawn over the kept pictures

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(current, &leave);
    for (TxyGraphView* v : Views())
        EXPECT_FALSE(v->Readout().Shown);
}

// With several curves in a graph (a file appended), the linked readout reads each curve of each
// graph at that moment, named by its axis and its own name.
TEST_F(ViewMenuTest, LinkedReadoutNamesEachCurveOfEachGraph) {
    const QString dat = dir.filePath("earlier.dat");
    dialogAnswer = dat;
    w->SaveGraphData1->trigger();
    w->OpenGraphsAppended1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    const auto [voltage, current, temperature] = Views();
    ASSERT_EQ(CurveCount(temperature->Graph()), 2);
    Hover(temperature, At(temperature, 300));
    const TReadout& r = temperature->Readout();
    ASSERT_EQ(r.Rows.size(), 7u); // the time, two curves a graph
    const char* axes[] = {"U, V", "I, A", "T, counts"};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) {
            const TReadoutRow& row = r.Rows[1 + 2 * i + k];
            EXPECT_TRUE(row.Name.startsWith(QString(axes[i]) + " (")) << row.Name.toStdString();
            EXPECT_TRUE(row.Name.endsWith(")")) << row.Name.toStdString();
        }
    EXPECT_EQ(r.Rows[1].Name, "U, V (Live)");
    EXPECT_TRUE(r.Rows[2].Name.contains("earlier")) << r.Rows[2].Name.toStdString();
    EXPECT_EQ(temperature->Readout().Dots.size(), 2u);
    EXPECT_EQ(voltage->Readout().Dots.size(), 2u); // the line there, on both curves
}

// Time of day on the time axis, in the real main window.
class TimeOfDayTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
    }
    // A run file of the first charger with a sample every 10 s from From to To seconds.
    QString WriteRun(const QString& name, int from, int to) {
        QByteArray bytes = QByteArray(SampleCsvHeader) + '\n';
        for (int t = from; t <= to; t += 10)
            AppendSampleRow(bytes, TChargeSample{double(t), 12 + t / 1e4, 300, 2, 6, 0});
        const QString file = dir.filePath(name);
        EXPECT_TRUE(WriteFile(file, bytes));
        return file;
    }
    void Open(QAction* command, const QString& file) {
        dialogAnswer = file;
        command->trigger();
        ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    }
    // The labels of the time axis as the voltage graph draws them now.
    QStringList TimeLabels() {
        TxyGraphView* v = w->VoltageGraph->View;
        const TGraphLayout& l = v->Layout();
        QStringList labels;
        for (const TTick& tick : AxisTicks(l.X, l.Shown.X.Step, XLabelStyleOf(v->Graph().XAxis, l)))
            if (!tick.Label.isEmpty())
                labels << tick.Label;
        return labels;
    }
    std::array<TxyGraphView*, 3> Views() const {
        return {w->VoltageGraph->View, w->CurrentGraph->View, w->TemperatureGraph->View};
    }
};

// A run log opened through File -> Open Run Log: its start known from its name, the time axis
// in local time (hh:mm, the date at the first label and where the day changes) and the readout
// too; off by default, as stored. A graph data file opened: no start, the item disabled and the
// axis in seconds.
TEST_F(TimeOfDayTest, LocalTimeForARunLogAndNoneForAGraphFile) {
    bool listed = false;
    for (const TOptionRow& row : ProgramOptionRows())
        listed |= QLatin1String(row.Name) == QLatin1String("TimeOfDay") &&
                  row.Default.toUInt() == 0 && row.Control == TOptionControl::CheckBox;
    EXPECT_TRUE(listed);

    // 22:30:00 on the 4th at its first row, 100 s of the charge's clock; three hours on.
    const QString run = WriteRun("run-20270104-223000.csv", 100, 100 + 3 * 3600);
    Open(w->OpenRunLog1, run);
    EXPECT_TRUE(w->TimeOfDay1->isEnabled());
    EXPECT_FALSE(w->TimeOfDay1->isChecked());
    for (TxyGraphView* v : Views())
        EXPECT_FALSE(v->TimeOfDay());
    const QStringList seconds = TimeLabels();

    w->TimeOfDay1->trigger();
    EXPECT_TRUE(w->TimeOfDay1->isChecked());
    TProgramOptions stored;
    stored.Load();
    EXPECT_TRUE(stored.Switch("TimeOfDay"));
    const QDateTime start(QDate(2027, 1, 4), QTime(22, 30, 0));
    for (TxyGraphView* v : Views()) {
        EXPECT_TRUE(v->TimeOfDay());
        EXPECT_EQ(v->TimeOrigin(), start.addSecs(-100).toMSecsSinceEpoch());
    }
    const QStringList labels = TimeLabels();
    ASSERT_GE(labels.size(), 3) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.front().startsWith("4 Jan ")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("5 Jan 00:00")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("23:00")) << labels.join(" | ").toStdString();
    EXPECT_NE(labels, seconds);

    // The readout tells the date and time of the sample under the mouse.
    TxyGraphView* v = w->VoltageGraph->View;
    const double t = 100 + 1800; // 23:00:00
    QMouseEvent move(
        QEvent::MouseMove, QPointF(v->Layout().X.ToPixel(t), v->Layout().Plot.center().y()),
        QPointF(v->mapToGlobal(QPoint(0, 0))), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &move);
    ASSERT_TRUE(v->Readout().Shown);
    ASSERT_FALSE(v->Readout().Rows.empty());
    EXPECT_EQ(v->Readout().Rows[0].Name, "Time of day");
    EXPECT_EQ(v->Readout().Rows[0].Value, TimeOfDayText(v->TimeOrigin(), v->Readout().X, 0));
    EXPECT_NEAR(v->Readout().X, t, 10); // a sample's, one step apart at most
    EXPECT_TRUE(v->Readout().Rows[0].Value.startsWith("2027-01-04 2"))
        << v->Readout().Rows[0].Value.toStdString();

    // A later file of the run goes on with the run's clock.
    WriteRun("run-20270104-223000-2.csv", 20000, 21000);
    Open(w->OpenRunLog1, dir.filePath("run-20270104-223000-2.csv"));
    EXPECT_EQ(v->TimeOrigin(), start.addSecs(-100).toMSecsSinceEpoch());

    // A graph data file knows no start.
    const QString dat = dir.filePath("graphs.dat");
    Open(w->SaveGraphData1, dat);
    Open(w->OpenGraphData1, dat);
    EXPECT_FALSE(w->TimeOfDay1->isEnabled());
    EXPECT_TRUE(w->TimeOfDay1->isChecked()); // the option stays, for the next run
    for (TxyGraphView* view : Views())
        EXPECT_FALSE(view->TimeOfDay());
    EXPECT_FALSE(TimeLabels().join(' ').contains(':'));

    // The run log again: its clock again.
    Open(w->OpenRunLog1, run);
    EXPECT_TRUE(w->TimeOfDay1->isEnabled());
    EXPECT_TRUE(v->TimeOfDay());
}

// The live run: its start as the run log recorded it; Reset after a graph data file brings the
// live run's clock back.
TEST_F(TimeOfDayTest, LiveRunFromItsStart) {
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    w->Options.SetValue("TimeOfDay", 1u);
    w->ApplyOptions();
    ASSERT_TRUE(w->RunLog);
    const QDateTime start(QDate(2027, 1, 5), QTime(9, 0, 0));
    w->RunLog->Clock = [start] { return start; };
    EXPECT_FALSE(w->TimeOfDay1->isEnabled()); // nothing recorded yet
    for (int t = 5; t <= 600; ++t)
        Put(t);
    w->RefreshDisplay();
    ASSERT_TRUE(w->RunLog->Summary().Start.isValid());
    EXPECT_TRUE(w->TimeOfDay1->isEnabled());
    for (TxyGraphView* v : Views()) {
        EXPECT_TRUE(v->TimeOfDay());
        EXPECT_EQ(v->TimeOrigin(), start.addSecs(-5).toMSecsSinceEpoch()); // its first sample
    }
    EXPECT_TRUE(TimeLabels().join(' ').contains("09:0")) << TimeLabels().join(" | ").toStdString();

    const QString dat = dir.filePath("live.dat");
    Open(w->SaveGraphData1, dat);
    Open(w->OpenGraphData1, dat);
    EXPECT_FALSE(w->TimeOfDay1->isEnabled());
    w->btnReset->click();
    EXPECT_TRUE(w->TimeOfDay1->isEnabled());
}

} // namespace
