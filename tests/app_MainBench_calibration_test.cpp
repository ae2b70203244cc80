// Temperatures in the real main window: the charger's counts shown as counts until its
// calibration is set in the Chargers dialog (stored at once), then degrees on the graph's axis,
// in the Values table, on the Run page and in the Runs window; the live curve redrawn when the
// calibration changes; a bench of both kinds drawn in counts with the unit in each value; run
// files keep the counts, saved graphs what the graph shows; a bad stored calibration named once.
#include "testmainform.h"
#include "testruns.h"

#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "link/cconsts.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "runs/runindex.h"
#include "ui/CalibrationForm.h"
#include "ui/ChargersForm.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

TTemperatureCalibration Ntc10k() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Ntc; // beta 3950, 10 kOhm at 25 degrees and in series, 1023
    return c;
}

TTemperatureCalibration Scale(double gain) {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Linear;
    c.Gain = gain;
    c.Offset = 0;
    return c;
}

// Readings of the 10k thermistor: 25 and 50 degrees.
constexpr double At25 = 511.5;
constexpr double At50 = 270.13;

class CalibrationTest : public MainWindowFixture {
protected:
    void Start() {
        Show();
        w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
        w->ApplyOptions();
    }
    // A sample of the given temperature on charger i's link.
    void PutCounts(double t, double counts, size_t i = 0) {
        const TChargeSample s{t, 12, counts, 1, 6, 0};
        ASSERT_TRUE(w->Chargers[i]->Link()->Samples.Put(&s));
    }
    // The user sets charger Number's calibration in the Chargers dialog; Check sees the
    // calibration dialog before it is confirmed.
    void Calibrate(int number, const TTemperatureCalibration& c,
                   const std::function<void(TfrmCalibration&)>& check = {}) {
        w->RunChargersDialog = [&](TfrmChargers& d) {
            d.Select(number);
            d.RunCalibrationDialog = [&](TfrmCalibration& f) {
                f.cbKind->setCurrentIndex(c.Kind == TCalibrationKind::Linear ? f.kiLinear
                                          : c.Kind == TCalibrationKind::Ntc  ? f.kiNtc
                                                                             : f.kiNone);
                const auto put = [](QLineEdit* e, double v) { e->setText(QString::number(v)); };
                put(f.edGain, c.Gain);
                put(f.edOffset, c.Offset);
                put(f.edBeta, c.Beta);
                put(f.edNominal, c.NominalOhms);
                put(f.edSeries, c.SeriesOhms);
                put(f.edFullScale, c.FullScale);
                if (check)
                    check(f);
                return true;
            };
            d.CalibrationClick();
        };
        w->Chargers1->trigger();
    }
    QString YTitle() const { return w->TemperatureGraph->graph->YAxis.Title(); }
    QString RowName() const {
        return w->frmMessages->ListView->topLevelItem(vrTemperature)->text(0);
    }
    // The y values of a temperature series: the one named after charger i on a bench, else
    // the live one.
    std::vector<double> Ys(int charger = -1) const {
        std::vector<double> ys;
        TxyGraph& g = *w->TemperatureGraph->graph;
        const TSeries* found = nullptr;
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            if (charger < 0 ? g.SeriesAt(i).SeriesNumber() == w->TemperatureGraph->LiveSeries
                            : g.SeriesAt(i).SeriesName() == w->Chargers[size_t(charger)]->Name())
                found = &g.SeriesAt(i);
        if (found)
            for (const TPoint& p : found->Points())
                ys.push_back(p.y);
        return ys;
    }
    QString RunRow(const QString& name, int charger = 0) const {
        for (const auto& row : w->frmMessages->RunRows(charger))
            if (row.first == name)
                return row.second;
        return "missing";
    }
    // The Runs window's temperature cell of the run file being written.
    QString RunsCell() const {
        TfrmRuns* runs = w->frmRuns;
        const QString name = QFileInfo(w->RunLog->FileName()).fileName();
        for (int row = 0; runs && row < runs->RowCount(); ++row)
            if (runs->CellText(row, TfrmRuns::colFile) == name)
                return runs->CellText(row, TfrmRuns::colTemperature);
        return "missing";
    }
    QString RunsTitle() const {
        return w->frmRuns->Model->horizontalHeaderItem(TfrmRuns::colTemperature)->text();
    }
    static std::vector<double> FileTemperatures(const QString& name) {
        return RunFileColumn(name, &TChargeSample::Temperature);
    }
};

// The values, each within Tolerance of the one wanted.
auto Near(const std::vector<double>& want, double tolerance) {
    return testing::Pointwise(testing::DoubleNear(tolerance), want);
}

TEST_F(CalibrationTest, WithoutACalibrationTheCountsAreShownAsCounts) {
    Start();
    PutCounts(1, 330);
    w->RefreshDisplay();
    EXPECT_EQ(YTitle(), "T, counts");
    EXPECT_EQ(Ys(), std::vector<double>{330});
    EXPECT_EQ(RowName(), "Temperature, counts");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "330");
    EXPECT_EQ(RunRow("Temperature max, counts"), "330");
    EXPECT_EQ(RunRow("Temperature max, \u00B0C"), "missing");
    w->ShowRuns();
    w->RefreshDisplay();
    EXPECT_EQ(RunsTitle(), "Max temperature, counts");
    EXPECT_EQ(RunsCell(), "330.0");
    w->RunChargersDialog = [](TfrmChargers& d) {
        EXPECT_EQ(d.List->topLevelItem(0)->text(2), "counts");
        EXPECT_TRUE(d.btnCalibration->isEnabled()); // charger 1 too
    };
    w->Chargers1->trigger();
}

TEST_F(CalibrationTest, ACalibrationSetInTheDialogIsStoredAndShownEverywhere) {
    Start();
    PutCounts(1, At25);
    PutCounts(2, At50);
    w->RefreshDisplay();
    w->ShowRuns();

    Calibrate(1, Ntc10k(), [](TfrmCalibration& f) {
        // The preview follows the fields; numbers that are no calibration cannot be confirmed.
        f.edCounts->setValue(512);
        EXPECT_EQ(f.PreviewText(), "512 counts = 25.0 \u00B0C");
        f.edCounts->setValue(1023);
        EXPECT_EQ(f.PreviewText(), "1023 counts give no temperature (a sensor open or shorted)");
        f.edBeta->setText("-3950");
        EXPECT_FALSE(f.btnOk->isEnabled());
        EXPECT_EQ(f.PreviewText(), "The beta must be above 0");
        f.edBeta->setText("x");
        EXPECT_EQ(f.PreviewText(), "Beta, K: not a number");
        f.edBeta->setText("3950");
        EXPECT_TRUE(f.btnOk->isEnabled());
    });
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(LoadChargers()[0].Calibration, Ntc10k());

    // The curve drawn so far in degrees, and what comes after it.
    EXPECT_EQ(YTitle(), "T, \u00B0C");
    EXPECT_THAT(Ys(), Near(std::vector<double>{25, 50}, 0.01));
    PutCounts(3, At25);
    w->RefreshDisplay();
    EXPECT_THAT(Ys(), Near(std::vector<double>{25, 50, 25}, 0.01));
    EXPECT_EQ(RowName(), "Temperature, \u00B0C");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "25.0");
    EXPECT_EQ(RunRow("Temperature max, \u00B0C"), "50.0");
    EXPECT_EQ(RunRow("Temperature min, \u00B0C"), "25.0");
    EXPECT_EQ(RunRow("Temperature max, counts"), "511.5");
    EXPECT_EQ(RunsTitle(), "Max temperature, \u00B0C");
    EXPECT_EQ(RunsCell(), "50.0");
    w->RunChargersDialog = [](TfrmChargers& d) {
        EXPECT_EQ(d.List->topLevelItem(0)->text(2), "\u00B0C, NTC");
    };
    w->Chargers1->trigger();

    // The run file keeps what the charger sent.
    const QString run = w->RunLog->FileName();
    EXPECT_EQ(FileTemperatures(run), (std::vector<double>{At25, At50, At25}));

    // Saved graphs hold what the graph shows, with its title: opened again, they are degrees,
    // and the live curve after them too.
    dialogAnswer = dir.filePath("degrees.dat");
    w->SaveGraphData1->trigger();
    dialogAnswer = dir.filePath("degrees.dat");
    w->OpenGraphData1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(YTitle(), "T, \u00B0C");
    TSeries* saved = w->TemperatureGraph->graph->FindSeries(1);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->PointCount(), 3);
    EXPECT_NEAR(saved->Points()[1].y, 50, 0.01);
    PutCounts(4, At50);
    w->RefreshDisplay();
    EXPECT_THAT(Ys(), Near(std::vector<double>{50}, 0.01));

    // A run opened from its file is shown in degrees as its charger's calibration gives them;
    // the file went on with the sample after the Open, as the run did.
    dialogAnswer = run;
    w->OpenRunLog1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(YTitle(), "T, \u00B0C");
    TSeries* opened = w->TemperatureGraph->graph->FindSeries(1);
    ASSERT_TRUE(opened);
    std::vector<double> ys;
    for (const TPoint& p : opened->Points())
        ys.push_back(p.y);
    EXPECT_THAT(ys, Near(std::vector<double>{25, 50, 25, 50}, 0.01));
}

TEST_F(CalibrationTest, ChangingTheCalibrationRedrawsTheLiveCurve) {
    StoreChargerCalibration(1, Scale(0.1)); // stored before the program starts
    Start();
    EXPECT_EQ(YTitle(), "T, \u00B0C");
    PutCounts(1, 452);
    PutCounts(2, 300);
    w->RefreshDisplay();
    EXPECT_THAT(Ys(), Near(std::vector<double>{45.2, 30}, 1e-9));
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "30.0");

    // The dialog starts from the stored numbers and the last reading; cancelled, it changes
    // nothing.
    w->RunChargersDialog = [](TfrmChargers& d) {
        d.Select(1);
        d.RunCalibrationDialog = [](TfrmCalibration& f) {
            EXPECT_EQ(f.cbKind->currentIndex(), f.kiLinear);
            EXPECT_EQ(f.edGain->text(), "0.1");
            EXPECT_EQ(f.edOffset->text(), "0");
            EXPECT_EQ(f.edCounts->value(), 300);
            EXPECT_EQ(f.PreviewText(), "300 counts = 30.0 \u00B0C");
            f.edGain->setText("7");
            return false;
        };
        d.CalibrationClick();
    };
    w->Chargers1->trigger();
    EXPECT_EQ(LoadChargers()[0].Calibration, Scale(0.1));
    EXPECT_THAT(Ys(), Near(std::vector<double>{45.2, 30}, 1e-9));

    Calibrate(1, Scale(0.2));
    EXPECT_THAT(Ys(), Near(std::vector<double>{90.4, 60}, 1e-9));
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "60.0");

    Calibrate(1, TTemperatureCalibration());
    EXPECT_EQ(YTitle(), "T, counts");
    EXPECT_THAT(Ys(), Near(std::vector<double>{452, 300}, 1e-9));
    EXPECT_EQ(RowName(), "Temperature, counts");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "300");
    EXPECT_FALSE(LoadChargers()[0].Calibration.Calibrated());

    // Readings that give no temperature leave a gap in the degrees, never a point.
    Calibrate(1, Ntc10k());
    PutCounts(3, 1023);
    PutCounts(4, At25);
    w->RefreshDisplay();
    EXPECT_EQ(Ys().size(), 3u); // the two before in degrees, none for 1023, then 25 degrees
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "25.0");
}

// One axis, one unit: counts until every charger is calibrated.
TEST_F(CalibrationTest, ABenchOfBothKindsStaysInCountsWithTheUnitInEachValue) {
    AddCharger(LoadChargers());
    StoreChargerCalibration(1, Ntc10k());
    Start();
    ASSERT_EQ(w->Chargers.size(), 2u);
    PutCounts(1, At25, 0);
    PutCounts(1, 341, 1);
    w->RefreshDisplay();
    EXPECT_EQ(YTitle(), "T, counts");
    EXPECT_EQ(Ys(0), std::vector<double>{At25});
    EXPECT_EQ(Ys(1), std::vector<double>{341});
    EXPECT_EQ(RowName(), "Temperature");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature, 0), "25.0 \u00B0C");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature, 1), "341 counts");
    EXPECT_EQ(RunRow("Temperature max, \u00B0C", 0), "25.0");
    EXPECT_EQ(RunRow("Temperature max, \u00B0C", 1), "-");
    w->ShowRuns();
    w->RefreshDisplay();
    EXPECT_EQ(RunsTitle(), "Max temperature");
    EXPECT_EQ(RunsCell(), "25.0 \u00B0C");

    Calibrate(2, Scale(0.1));
    EXPECT_EQ(LoadChargers()[1].Calibration, Scale(0.1));
    EXPECT_EQ(YTitle(), "T, \u00B0C");
    EXPECT_THAT(Ys(0), Near(std::vector<double>{25}, 1e-9));
    EXPECT_THAT(Ys(1), Near(std::vector<double>{34.1}, 1e-9));
    EXPECT_EQ(RowName(), "Temperature, \u00B0C");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature, 0), "25.0");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature, 1), "34.1");
    EXPECT_EQ(RunsTitle(), "Max temperature, \u00B0C");
    EXPECT_EQ(RunsCell(), "25.0");

    // A charger added uncalibrated: back to counts, the curves with it.
    w->AddCharger();
    EXPECT_EQ(YTitle(), "T, counts");
    EXPECT_THAT(Ys(0), Near(std::vector<double>{At25}, 1e-9));
    EXPECT_THAT(Ys(1), Near(std::vector<double>{341}, 1e-9));
    EXPECT_EQ(RowName(), "Temperature");
}

// A graph in degrees takes a compared run in the degrees of its charger, or without its
// temperature curve when its charger has no calibration: never counts on an axis of degrees.
TEST_F(CalibrationTest, ComparedRunsJoinTheGraphInItsUnit) {
    StoreChargerCalibration(1, Scale(0.5));
    Start();
    const QString folder = dir.filePath("runs");
    const TTestRun own{"run-20261214-060000.csv", 10, 2.0, 12.0, 300, 0};
    const TTestRun stranger{"run-Bay 9-20261214-070000.csv", 10, 2.0, 12.0, 300, 0};
    ASSERT_TRUE(WriteTestRun(folder, own));
    ASSERT_TRUE(WriteTestRun(folder, stranger));
    w->ShowRuns();
    TfrmRuns* runs = w->frmRuns;
    ASSERT_TRUE(runs);
    ASSERT_TRUE(WaitUntil([&] { return runs->Index->Pending() == 0 && runs->RowCount() == 2; }));
    const auto compare = [&](const TTestRun& r) {
        for (int row = 0; row < runs->RowCount(); ++row)
            if (runs->CellText(row, TfrmRuns::colFile) == r.Name)
                runs->Table->selectionModel()->select(runs->Table->model()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        runs->Compare1->trigger();
    };
    // The runs' own cells: degrees for charger 1's, the counts of the stranger's, said so.
    QStringList cells;
    for (int row = 0; row < runs->RowCount(); ++row)
        cells << runs->CellText(row, TfrmRuns::colTemperature);
    cells.sort();
    EXPECT_EQ(cells, QStringList({"150.0", "300.0 counts"}));

    compare(own);
    TxyGraph& t = *w->TemperatureGraph->graph;
    ASSERT_EQ(t.NumberOfSeries(), 2);
    // The samples after the first (time 0): 210 to 300 counts.
    ASSERT_EQ(t.SeriesAt(1).PointCount(), 10);
    EXPECT_EQ(t.SeriesAt(1).Points()[0].y, 105);
    EXPECT_EQ(t.SeriesAt(1).Points()[9].y, 150);

    compare(stranger);
    EXPECT_EQ(w->VoltageGraph->graph->NumberOfSeries(), 3);
    EXPECT_EQ(t.NumberOfSeries(), 2);
    EXPECT_EQ(LogLines().filter("Bay 9").size(), 1);
    EXPECT_TRUE(LogLines().contains("[Warning] The temperatures of run-Bay 9-20261214-070000.csv "
                                    "are not drawn: the graph shows \u00B0C, and the run's "
                                    "charger has no calibration."))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(YTitle(), "T, \u00B0C");
}

TEST_F(CalibrationTest, ABadStoredCalibrationIsNamedOnceAndReadsAsCounts) {
    TRegKey key;
    ASSERT_EQ(key.OpenWrite(TRegRoot::CurrentUser, "Software\\Ostrel\\Pelmarin\\ChargeMonitor"), 0);
    ASSERT_EQ(key.Write("Calibration", RegSz,
                        RegTextData("ntc beta=0 r25=10000 series=10000 fullscale=1023")),
              0);
    key.Close();
    Start();
    PutCounts(1, 330);
    w->RefreshDisplay();
    w->RefreshDisplay();
    const QString line = "[Error] The temperature calibration of Charger 1 is refused (the beta "
                         "must be above 0): its temperatures are shown in counts.";
    EXPECT_EQ(LogLines().count(line), 1) << LogLines().join('\n').toStdString();
    EXPECT_EQ(YTitle(), "T, counts");
    EXPECT_EQ(w->frmMessages->ValueText(vrTemperature), "330");
}

} // namespace
