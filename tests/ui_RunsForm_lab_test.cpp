// The Runs window's Lab source against a real PostgreSQL, under the offscreen platform: no
// source to choose without an archive; the archive's runs of every station newest first, by
// station, charger, dates, outcome and alarms, a page at a time; Open and Compare handing over
// the run whose samples come back into the graphs as Open Run Log and Compare draw its file; an
// archive that cannot be reached said in the hint.
#include "testapp.h"
#include "testpostgres.h"
#include "testruns.h"

#include "labarchive/archivelist.h"
#include "labarchive/archivelister.h"
#include "labarchive/archiveschema.h"
#include "labarchive/archiveupload.h"
#include "labarchive/pgconnection.h"
#include "runexport/runmeta.h"
#include "runlog/replay.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);
CM_TEST_POSTGRES;

namespace {

// Runs of two stations: a, b, c of bench-1 (c with an alarm), d and e of bench-2; a and d end
// with error 1 (over voltage), c completed well, e timed out, b has no result.
const TTestRun a{"run-20261210-060000.csv", 60, 1.5, 4.2, 380, 1};
const TTestRun b{"run-20261212-060000.csv", 90, 1.0, 4.1, 390, 0};
const TTestRun c{"run-Charger 2-20261214-060000.csv", 30, 2.0, 4.0, 300, 3};
const TTestRun d{"run-20261211-080000.csv", 45, 1.2, 4.2, 350, 1};
const TTestRun e{"run-Charger 2-20261213-080000.csv", 75, 0.8, 4.1, 330, 2};

class LabSourceTest : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TPgConnection>(database);
        PrepareArchiveSchema(*connection);
        for (const TTestRun* r : {&a, &b, &c})
            upload(*r, "bench-1");
        for (const TTestRun* r : {&d, &e})
            upload(*r, "bench-2");
        w = std::make_unique<TfrmRuns>();
        w->resize(1100, 400);
        w->show();
    }
    void TearDown() override {
        w.reset();
        connection.reset();
    }
    void upload(const TTestRun& r, const QString& station) {
        ASSERT_TRUE(WriteTestRun(dir.filePath(station), r));
        const QString file = QDir(dir.filePath(station)).filePath(r.Name);
        if (&r == &c) {
            ASSERT_TRUE(WriteAlarm(file));
            WriteRunMeta(file, TRunMeta{"LFP 12 V 7 Ah", "Cart 2", "Ann", "warm room"});
        }
        const TUpload u =
            UploadRun(*connection, station, {file}, RunFileCharger(r.Name, "Charger 1"));
        ASSERT_EQ(u.Result, TUploadResult::Uploaded) << u.Reason.toStdString();
    }
    static bool WriteAlarm(const QString& file) {
        QFile f(file + ".events.csv");
        return f.open(QIODevice::WriteOnly) &&
               f.write("time_s,local_time,charger,event,rule,value,text\n"
                       "20,2026-12-14T06:00:20,Charger 2,raised,voltage>3.9,4,Voltage high\n") > 0;
    }
    // Shows the archive and waits for its listing.
    void showLab() {
        w->SetLabDatabase(database);
        ASSERT_FALSE(w->Source->isHidden());
        w->Source->setCurrentIndex(w->Source->findData(int(TfrmRuns::srcLab)));
        ASSERT_EQ(w->ShownSource(), TfrmRuns::srcLab);
        waitListed();
    }
    void waitListed() {
        ASSERT_TRUE(WaitUntil([&] { return !w->Lab->Busy(); }));
    }
    QStringList column(int col) const {
        QStringList texts;
        for (int row = 0; row < w->RowCount(); ++row)
            texts << w->CellText(row, col);
        return texts;
    }
    void choose(QComboBox* box, const QString& text) {
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
        waitListed();
    }
    void select(int row) {
        w->Table->selectionModel()->select(w->Table->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    }

    QTemporaryDir dir;
    std::unique_ptr<TPgConnection> connection;
    std::unique_ptr<TfrmRuns> w;
};

TEST_F(LabSourceTest, WithoutAnArchiveThereIsNoSourceToChoose) {
    EXPECT_TRUE(w->Source->isHidden());
    EXPECT_TRUE(w->LabFilters->isHidden());
    w->SetSource(TfrmRuns::srcLab);
    EXPECT_EQ(w->ShownSource(), TfrmRuns::srcFolder);
    EXPECT_EQ(w->Table->model()->columnCount(), int(TfrmRuns::ColumnCount));
    // Set, then taken away again: back to the folder.
    w->SetLabDatabase(database);
    w->SetSource(TfrmRuns::srcLab);
    EXPECT_EQ(w->ShownSource(), TfrmRuns::srcLab);
    w->SetLabDatabase(QString());
    EXPECT_EQ(w->ShownSource(), TfrmRuns::srcFolder);
    EXPECT_TRUE(w->Source->isHidden());
    EXPECT_TRUE(w->LabFilters->isHidden());
}

TEST_F(LabSourceTest, TheArchivesRunsOfEveryStationNewestFirstByTheirFilters) {
    showLab();
    EXPECT_FALSE(w->LabFilters->isHidden());
    EXPECT_EQ(w->Hint->text(), QString::fromUtf8("Runs 1\u20135 of 5"));
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({c.Name, e.Name, b.Name, d.Name, a.Name}));
    EXPECT_EQ(column(TfrmRuns::colStation),
              QStringList({"bench-1", "bench-2", "bench-1", "bench-2", "bench-1"}));
    EXPECT_EQ(w->CellText(0, TfrmRuns::colStart), "2026-12-14 06:00:00");
    EXPECT_EQ(w->CellText(0, TfrmRuns::colCharger), "Charger 2");
    EXPECT_EQ(w->CellText(0, TfrmRuns::colDuration), "0:00:30");
    EXPECT_EQ(w->CellText(0, TfrmRuns::colTemperature), "300.0 counts");
    EXPECT_EQ(w->CellText(0, TfrmRuns::colOutcome), "Charge completed well, 1 alarm");
    // The battery the user gave, in a column of the archive's own; the rest in its tooltip.
    ASSERT_EQ(w->Table->model()->columnCount(), int(TfrmRuns::LabColumnCount));
    EXPECT_EQ(w->Table->model()->headerData(TfrmRuns::colBattery, Qt::Horizontal), "Battery");
    EXPECT_EQ(column(TfrmRuns::colBattery), QStringList({"LFP 12 V 7 Ah", "", "", "", ""}));
    EXPECT_EQ(w->Table->model()->index(0, TfrmRuns::colBattery).data(Qt::ToolTipRole),
              "Battery: LFP 12 V 7 Ah\nDevice under test: Cart 2\nOperator: Ann\nNotes: warm room");
    EXPECT_EQ(column(TfrmRuns::colAlarms), QStringList({"1", "", "", "", ""}));
    EXPECT_EQ(w->Table->model()->index(0, TfrmRuns::colAlarms).data(Qt::ToolTipRole).toString(),
              "1 alarm");
    // Every control of the filters is named for the tests and for a screen reader.
    for (QWidget* control : std::initializer_list<QWidget*>{
             w->Source, w->StationFilter, w->ChargerFilter, w->FromFilter, w->ToFilter,
             w->OutcomeFilter, w->AlarmsFilter}) {
        EXPECT_FALSE(control->objectName().isEmpty());
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    // What the filters offer comes from the archive.
    QStringList stations;
    for (int i = 0; i < w->StationFilter->count(); ++i)
        stations << w->StationFilter->itemText(i);
    EXPECT_EQ(stations, QStringList({"All stations", "bench-1", "bench-2"}));

    choose(w->StationFilter, "bench-2");
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({e.Name, d.Name}));
    choose(w->ChargerFilter, "Charger 2");
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({e.Name}));
    choose(w->StationFilter, "All stations");
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({c.Name, e.Name}));
    choose(w->ChargerFilter, "All chargers");

    w->FromFilter->setDate(QDate(2026, 12, 11));
    w->ToFilter->setDate(QDate(2026, 12, 13));
    waitListed();
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({e.Name, b.Name, d.Name}));
    w->FromFilter->setDate(w->FromFilter->minimumDate()); // any day again
    w->ToFilter->setDate(w->ToFilter->minimumDate());
    waitListed();
    EXPECT_EQ(w->RowCount(), 5);

    choose(w->OutcomeFilter, "Over voltage error");
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({d.Name, a.Name}));
    choose(w->OutcomeFilter, "Any outcome");
    choose(w->AlarmsFilter, "With alarms");
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({c.Name}));
    choose(w->AlarmsFilter, "Without alarms");
    EXPECT_EQ(w->RowCount(), 4);
    choose(w->OutcomeFilter, "Charge completed well");
    EXPECT_EQ(w->RowCount(), 0);
    EXPECT_EQ(w->Hint->text(), "No runs of these filters");

    // Back to the folder: its own rows, the archive's columns gone.
    w->Source->setCurrentIndex(w->Source->findData(int(TfrmRuns::srcFolder)));
    EXPECT_EQ(w->RowCount(), 0);
    EXPECT_TRUE(w->LabFilters->isHidden());
}

TEST_F(LabSourceTest, TheArchiveIsListedAPageAtATime) {
    w->LabPageRows = 2;
    showLab();
    EXPECT_EQ(w->Hint->text(), QString::fromUtf8("Runs 1\u20132 of 5"));
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({c.Name, e.Name}));
    EXPECT_FALSE(w->PreviousPage1->isEnabled());
    ASSERT_TRUE(w->NextPage1->isEnabled());
    w->NextPage1->trigger();
    waitListed();
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({b.Name, d.Name}));
    w->NextPage1->trigger();
    waitListed();
    EXPECT_EQ(w->Hint->text(), QString::fromUtf8("Runs 5\u20135 of 5"));
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({a.Name}));
    EXPECT_FALSE(w->NextPage1->isEnabled());
    EXPECT_TRUE(w->PreviousPage1->isEnabled());
    // A filter starts at its first page.
    choose(w->StationFilter, "bench-1");
    EXPECT_EQ(w->Hint->text(), QString::fromUtf8("Runs 1\u20132 of 3"));
    w->PreviousPage1->trigger(); // nothing before the first
    waitListed();
    EXPECT_EQ(column(TfrmRuns::colFile), QStringList({c.Name, b.Name}));
}

TEST_F(LabSourceTest, OpenAndCompareBringTheRunsSamplesIntoTheGraphs) {
    std::vector<TArchivedRun> opened;
    TMonitorCharts shown; // the graphs Open replaces
    w->OnOpenLab = [&](const TArchivedRun& run) {
        opened.push_back(run);
        TChargeSample last{};
        qint64 reported = 0;
        ReplayArchivedRun(*connection, run.Id, shown, last, [&](qint64 n) { reported = n; });
        EXPECT_EQ(reported, run.Summary.Samples);
    };
    TMonitorCharts graphs; // the graphs Compare adds to
    QStringList series;
    w->OnCompareLab = [&](const TArchivedRun& run, const QString& name) {
        series << name;
        AppendArchivedRunSeries(database, run.Id, graphs.Graphs(), name);
    };
    showLab();
    // No file of this machine's: the folder's commands are off.
    select(0);
    EXPECT_TRUE(w->Open1->isEnabled());
    EXPECT_TRUE(w->Compare1->isEnabled());
    EXPECT_FALSE(w->Delete1->isEnabled());
    EXPECT_FALSE(w->ShowInFolder1->isEnabled());
    EXPECT_FALSE(w->ExportSummary1->isEnabled());
    EXPECT_TRUE(w->SelectedFiles().isEmpty());

    select(2); // b
    w->Open1->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].File, b.Name);
    EXPECT_EQ(opened[0].Station, "bench-1");
    // The same points as Open Run Log of its file.
    QFile file(QDir(dir.filePath("bench-1")).filePath(b.Name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TSampleCsvReader reader(file);
    TMonitorCharts fromFile;
    TChargeSample last{};
    fromFile.Replay(reader, last);
    const TGraphSet got = shown.Graphs(), want = fromFile.Graphs();
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        ASSERT_TRUE(got[g]->FindSeries(1));
        const TSeries& from = *got[g]->FindSeries(1);
        const TSeries& as = *want[g]->FindSeries(1);
        ASSERT_EQ(from.PointCount(), b.Seconds); // time 0 is no point
        ASSERT_EQ(from.PointCount(), as.PointCount());
        for (int i = 0; i < from.PointCount(); ++i) {
            EXPECT_EQ(from.Points()[i].x, as.Points()[i].x);
            EXPECT_EQ(from.Points()[i].y, as.Points()[i].y);
        }
    }

    // Two runs compared, named as compared runs are.
    QItemSelectionModel* s = w->Table->selectionModel();
    s->clearSelection();
    for (int row : {0, 4})
        s->select(w->Table->model()->index(row, 0),
                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->Compare1->trigger();
    EXPECT_EQ(series, QStringList({"run 2026-12-14 06:00 (Charger 2)", "run 2026-12-10 06:00"}));
    ASSERT_EQ(graphs.Voltage.NumberOfSeries(), 3);
    EXPECT_EQ(graphs.Voltage.SeriesAt(1).SeriesName(), series[0]);
    EXPECT_EQ(graphs.Voltage.SeriesAt(1).PointCount(), c.Seconds);
    EXPECT_EQ(graphs.Voltage.SeriesAt(2).PointCount(), a.Seconds);
}

TEST_F(LabSourceTest, AnArchiveThatCannotBeReachedIsSaidInTheHint) {
    w->SetLabDatabase(QString("host=127.0.0.1 port=%1 user=x dbname=x").arg(server->port() + 1));
    w->SetSource(TfrmRuns::srcLab);
    ASSERT_TRUE(WaitUntil([&] { return !w->Lab->Busy(); }));
    EXPECT_TRUE(w->Hint->text().startsWith(
        "The lab's archive cannot be listed: Cannot connect to the archive: "))
        << w->Hint->text().toStdString();
    EXPECT_EQ(w->RowCount(), 0);
    // Pointed at the real one, it lists.
    w->SetLabDatabase(database);
    waitListed();
    EXPECT_EQ(w->RowCount(), 5);
}

} // namespace
