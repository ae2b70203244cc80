// The Runs window in the real main window: every run of the run-log folder newest first, sorted
// by value in each column, listed from the index the second time, a changed run read again, the
// run being recorded as "Running" (also another monitor's), a run in several files as one row,
// figures that overflowed, and Open, Compare, Export Summary, Delete and Show in Folder on the
// selected rows; the run's metadata kept beside it and going with it when renamed, Export.
#include "testmainform.h"

#include "runexport/runmeta.h"
#include "runlog/runlog.h"
#include "runs/runcommands.h"
#include "runs/runindex.h"
#include "testruns.h"
#include "ui/AlarmsForm.h"
#include "ui/ExportForm.h"
#include "ui/RunMetaEditor.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

CM_TEST_APPLICATION(QApplication);

namespace {

class RunsWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
        w->Options.SetValue("RunLogFolder", Folder());
        w->ApplyOptions();
        for (const TTestRun& r : {a, b, c})
            ASSERT_TRUE(WriteTestRun(Folder(), r));
    }
    QString Folder() const { return dir.filePath("runs"); }
    QString Path(const TTestRun& r) const { return QDir(Folder()).filePath(r.Name); }
    TfrmRuns* Runs() const { return w->frmRuns; }

    // Opens the window and waits for every row.
    void OpenRuns(int rows = 3) {
        w->Runs1->trigger();
        ASSERT_TRUE(Runs());
        ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
        ASSERT_EQ(Runs()->RowCount(), rows);
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < Runs()->RowCount(); ++row)
            texts << Runs()->CellText(row, column);
        return texts;
    }
    QStringList Files() const { return Column(TfrmRuns::colFile); }
    int RowOf(const TTestRun& r) const { return int(Files().indexOf(r.Name)); }
    void Select(std::initializer_list<const TTestRun*> runs) {
        QItemSelectionModel* s = Runs()->Table->selectionModel();
        s->clearSelection();
        for (const TTestRun* r : runs)
            s->select(Runs()->Table->model()->index(RowOf(*r), 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList SeriesNames(TxyGraph& g) const {
        QStringList names;
        for (int i = 0; i < g.NumberOfSeries(); ++i)
            names << g.SeriesAt(i).SeriesName();
        return names;
    }
    void CloseRuns() {
        qobject_cast<QMdiSubWindow*>(Runs()->parentWidget())->close();
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !Runs();
        }));
    }

    // Charge and duration put text and number order apart: 6 < 10 < 21 Ah, but "10" < "21" < "6".
    TTestRun a{"run-20261214-060000.csv", 7200, 3.0, 12.0, 300, 1};    // 2:00:00, 6 Ah, 72 Wh
    TTestRun b{"run-20261213-080000.csv", 36000, 1.0, 12.0, 280, 0};   // 10:00:00, 10 Ah, 120 Wh
    TTestRun c{"run-20261214-073000-2.csv", 1800, 42.0, 12.0, 320, 2}; // 0:30:00, 21 Ah, 252 Wh
};

TEST_F(RunsWindowTest, EveryRunNewestFirstAndEachColumnSortedByValue) {
    const QList<QAction*> file = w->File1->actions();
    ASSERT_EQ(file.indexOf(w->Runs1), file.indexOf(w->OpenRunLog1) + 1);
    EXPECT_EQ(w->Runs1->shortcut(), QKeySequence("Ctrl+R"));

    w->Runs1->trigger();
    ASSERT_TRUE(Runs());
    // Nothing read yet on this thread: the rows come as the summaries do.
    EXPECT_EQ(Runs()->RowCount(), 0);
    EXPECT_EQ(Runs()->Hint->text(), QString::fromUtf8("Reading 1 of 3 runs\u2026"));
    EXPECT_TRUE(w->MdiArea->subWindowList().contains(Runs()->parentWidget()));
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Runs()->Hint->text(), "3 runs");

    EXPECT_EQ(Files(), (QStringList{c.Name, a.Name, b.Name}));
    const int row = RowOf(a);
    const QStringList expected{"2026-12-14 06:00:00",
                               "Charger 1",
                               "2:00:00",
                               "6.000",
                               "72.00",
                               "300.0",
                               Runs()->ShownSummary(a.Name).OutcomeText(),
                               "", // no alarms
                               a.Name};
    for (int col = 0; col < TfrmRuns::ColumnCount; ++col)
        EXPECT_EQ(Runs()->CellText(row, col), expected[col]) << col;
    EXPECT_EQ(Runs()->ShownSummary(a.Name).Outcome, 1);

    // Outcomes sort by their text, whatever it is.
    std::vector<const TTestRun*> byOutcome{&a, &b, &c};
    std::stable_sort(byOutcome.begin(), byOutcome.end(), [&](auto* x, auto* y) {
        return Runs()->ShownSummary(x->Name).OutcomeText() <
               Runs()->ShownSummary(y->Name).OutcomeText();
    });
    const struct {
        int column;
        QStringList ascending;
    } sorts[] = {
        {TfrmRuns::colStart, {b.Name, a.Name, c.Name}},
        {TfrmRuns::colDuration, {c.Name, a.Name, b.Name}},
        {TfrmRuns::colCharge, {a.Name, b.Name, c.Name}},
        {TfrmRuns::colEnergy, {a.Name, b.Name, c.Name}},
        {TfrmRuns::colTemperature, {b.Name, a.Name, c.Name}},
        {TfrmRuns::colOutcome, {byOutcome[0]->Name, byOutcome[1]->Name, byOutcome[2]->Name}},
        {TfrmRuns::colFile, {b.Name, a.Name, c.Name}},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(s.column);
        Runs()->Table->sortByColumn(s.column, Qt::AscendingOrder);
        EXPECT_EQ(Files(), s.ascending);
        Runs()->Table->sortByColumn(s.column, Qt::DescendingOrder);
        QStringList descending = s.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(Files(), descending);
    }
}

TEST_F(RunsWindowTest, TheNextListingComesFromTheIndexAndAChangedRunIsReadAgain) {
    OpenRuns();
    EXPECT_EQ(Runs()->Index->SummariesMade(), 3);
    CloseRuns();

    w->Runs1->trigger(); // every row at once, nothing read
    EXPECT_EQ(Runs()->RowCount(), 3);
    EXPECT_EQ(Runs()->Index->Pending(), 0);
    EXPECT_EQ(Runs()->Index->SummariesMade(), 0);
    EXPECT_EQ(Runs()->Hint->text(), "3 runs");
    const QStringList before[] = {Column(TfrmRuns::colDuration), Column(TfrmRuns::colCharge)};

    ASSERT_TRUE(ExtendTestRun(Folder(), a, 3600));
    Runs()->Refresh1->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Runs()->Index->SummariesMade(), 1);
    const int row = RowOf(a);
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "3:00:00");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colCharge), "9.000");
    for (const TTestRun* r : {&b, &c}) {
        const int i = int(Files().indexOf(r->Name));
        EXPECT_EQ(Runs()->CellText(i, TfrmRuns::colDuration), before[0][i]);
        EXPECT_EQ(Runs()->CellText(i, TfrmRuns::colCharge), before[1][i]);
    }
}

TEST_F(RunsWindowTest, ADamagedIndexIsReadNoMore) {
    OpenRuns();
    CloseRuns();
    ASSERT_TRUE(WriteFile(QDir(Folder()).filePath(RunIndexFileName), "\x01\x02 not an index\n"));
    OpenRuns();
    EXPECT_EQ(Runs()->Index->SummariesMade(), 3);
    EXPECT_EQ(Files(), (QStringList{c.Name, a.Name, b.Name}));
}

TEST_F(RunsWindowTest, OpenShowsTheRunAndCompareAddsEachSelectedRunAsANamedSeries) {
    OpenRuns();
    EXPECT_FALSE(Runs()->Open1->isEnabled());
    Select({&a});
    EXPECT_TRUE(Runs()->Open1->isEnabled());
    Runs()->Open1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(Xs(w->CurrentGraph).size(), std::size_t(a.Seconds));
    EXPECT_EQ(Xs(w->CurrentGraph).back(), a.Seconds);

    // Enter opens, as a double click does.
    Select({&c});
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Runs()->Table->setFocus();
    QTest::keyClick(Runs()->Table, Qt::Key_Return);
    EXPECT_EQ(Xs(w->CurrentGraph).back(), c.Seconds);

    Select({&a, &b});
    EXPECT_FALSE(Runs()->Open1->isEnabled());
    Runs()->Compare1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
        // The run opened is named after its file.
        EXPECT_EQ(
            SeriesNames(*g->graph),
            (QStringList{"run-20261214-073000-2", "run 2026-12-14 06:00", "run 2026-12-13 08:00"}));
        EXPECT_EQ(g->graph->SeriesAt(1).PointCount(), a.Seconds);
        EXPECT_EQ(g->graph->SeriesAt(2).PointCount(), b.Seconds);
        EXPECT_EQ(g->graph->SeriesAt(2).ShowInLegend(), leNameLine);
        // Pictures name the run opened and those compared with it.
        EXPECT_EQ(g->PictureSource(), "run-20261214-073000-2.csv, 2026-12-14 07:30; compared with "
                                      "run 2026-12-14 06:00; compared with run 2026-12-13 08:00");
    }
    EXPECT_TRUE(Runs()->RunsPopUp->actions().contains(Runs()->Compare1));

    // Live samples now go into a series of their own after the runs, which keep their points.
    Put(1);
    Put(2);
    w->RefreshDisplay();
    for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
        EXPECT_EQ(SeriesNames(*g->graph),
                  (QStringList{"run-20261214-073000-2", "run 2026-12-14 06:00",
                               "run 2026-12-13 08:00", "Live"}));
        EXPECT_EQ(g->graph->SeriesAt(0).PointCount(), c.Seconds);
        EXPECT_EQ(g->graph->SeriesAt(3).PointCount(), 2);
    }
}

TEST_F(RunsWindowTest, TheRunBeingRecordedShowsRunningAndFollowsEachCycle) {
    OpenRuns();
    for (int t = 1; t <= 30; ++t)
        Put(t);
    w->RefreshDisplay();
    const QString live = QFileInfo(w->RunLog->FileName()).fileName();
    ASSERT_FALSE(live.isEmpty());
    ASSERT_EQ(Runs()->RowCount(), 4);
    EXPECT_EQ(Runs()->Hint->text(), "4 runs");
    int row = int(Files().indexOf(live));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "0:00:30");
    for (int t = 31; t <= 95; ++t)
        Put(t);
    w->RefreshDisplay();
    row = int(Files().indexOf(live));
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "0:01:35");
    EXPECT_EQ(Runs()->Index->SummariesMade(), 3); // the live run is never read from its file

    // The window takes whatever the display cycle hands it.
    TRunSummary s;
    s.Duration = 3725;
    s.ChargeIn = 1.5;
    Runs()->ShowLiveRun(w->RunLog->FileName(), s);
    row = int(Files().indexOf(live));
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "1:02:05");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colCharge), "1.500");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(Runs()->RowCount(), 4);

    // It cannot be deleted while it is written.
    Select({});
    Runs()->SelectRun(w->RunLog->FileName());
    bool asked = false;
    Runs()->Ask = [&](const QString&) { return asked = true; };
    Runs()->Delete1->trigger();
    EXPECT_FALSE(asked);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.indexOf("being recorded"), -1);
    EXPECT_TRUE(QFileInfo::exists(w->RunLog->FileName()));
    errors.clear();

    // Ended, it is read from its file like any other run.
    w->RunLog->EndRun();
    w->RefreshDisplay();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    row = int(Files().indexOf(live));
    EXPECT_NE(Runs()->CellText(row, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "0:01:35");
    EXPECT_EQ(Runs()->Index->SummariesMade(), 4);
}

TEST_F(RunsWindowTest, ExportSummaryWritesTheSelectedRowsAsChargetoolSummaryDoes) {
    OpenRuns();
    Select({&a, &c});
    dialogAnswer = "";
    Runs()->ExportSummary1->trigger();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.csv"}).isEmpty());

    dialogAnswer = dir.filePath("summary");
    Runs()->ExportSummary1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    QByteArray expected = SummaryCsvHeader;
    for (const TTestRun* r : {&c, &a}) // as shown
        expected += SummaryCsvRow(QDir::toNativeSeparators(Path(*r)), 1,
                                  Runs()->ShownSummary(r->Name), "Charger 1");
    EXPECT_EQ(ReadFile(dir.filePath("summary.csv")), expected);
    EXPECT_EQ(expected.count('\n'), 3);
}

// A run with alarms stands out: its count red and bold with a red mark, the tooltip listing the
// first 20 (time, rule, text) and how many more; Export Summary writes the count; a run without
// alarms shows none. An alarm added to the events file shows at the next listing.
TEST_F(RunsWindowTest, ARunWithAlarmsShowsTheirCountAndItsTooltipListsThem) {
    const QString events = Path(a) + ".events.csv";
    QByteArray rows = "time_s,local_time,charger,event,rule,value,text\n";
    for (int i = 1; i <= 23; ++i)
        rows += QByteArray::number(i * 10) +
                ",2026-12-14T06:" + QByteArray::number(i * 10 / 60).rightJustified(2, '0') + ':' +
                QByteArray::number(i * 10 % 60).rightJustified(2, '0') +
                ",Charger 1,raised,temperature>250," + QByteArray::number(250 + i) +
                ",temperature " + QByteArray::number(250 + i) + " counts above 250\n" +
                ",2026-12-14T06:59:00,Charger 1,acknowledged,,,\n";
    ASSERT_TRUE(WriteFile(events, rows));
    OpenRuns();
    EXPECT_EQ(Column(TfrmRuns::colAlarms), (QStringList{"", "23", ""})); // c, a, b
    EXPECT_EQ(Runs()->ShownAlarms(a.Name), 23);
    const QAbstractItemModel* m = Runs()->Table->model();
    const QModelIndex cell = m->index(RowOf(a), TfrmRuns::colAlarms);
    const QStringList tip = cell.data(Qt::ToolTipRole).toString().split('\n');
    ASSERT_EQ(tip.size(), 22);
    EXPECT_EQ(tip[0], "23 alarms:");
    EXPECT_EQ(tip[1], "2026-12-14 06:00:10  temperature>250  temperature 251 counts above 250");
    EXPECT_EQ(tip[20], "2026-12-14 06:03:20  temperature>250  temperature 270 counts above 250");
    EXPECT_EQ(tip[21], "and 3 more");
    EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color().red(), 0xc0);
    EXPECT_FALSE(cell.data(Qt::DecorationRole).value<QIcon>().isNull());
    const QModelIndex plain = m->index(RowOf(b), TfrmRuns::colAlarms);
    EXPECT_TRUE(plain.data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_FALSE(plain.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(plain.data(Qt::DecorationRole).value<QIcon>().isNull());

    // The tooltip as the table shows it, over the cell.
    Runs()->Table->scrollTo(cell);
    const QRect at = Runs()->Table->visualRect(cell);
    ASSERT_TRUE(at.isValid());
    QHelpEvent help(QEvent::ToolTip, at.center(),
                    Runs()->Table->viewport()->mapToGlobal(at.center()));
    QCoreApplication::sendEvent(Runs()->Table->viewport(), &help);
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_TRUE(QToolTip::text().startsWith("23 alarms:\n2026-12-14 06:00:10"))
        << QToolTip::text().toStdString();
    QToolTip::hideText();

    // Sorted by their count; exported with it.
    Runs()->Table->sortByColumn(TfrmRuns::colAlarms, Qt::DescendingOrder);
    EXPECT_EQ(Files().front(), a.Name);
    Select({&a, &b});
    dialogAnswer = dir.filePath("summary.csv");
    Runs()->ExportSummary1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    const QList<QByteArray> lines = ReadFile(dir.filePath("summary.csv")).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(",alarms"));
    EXPECT_TRUE(lines[1].endsWith(",23")) << lines[1].constData();
    EXPECT_TRUE(lines[2].endsWith(",0")) << lines[2].constData();

    // A notice and an alarm after the run ended: read again though the run file is the same.
    QFile more(events);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write(",2026-12-14T08:00:00,Charger 1,raised,nodata>30,31,no data for 31 s\n");
    more.close();
    Runs()->Refresh1->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->ShownAlarms(a.Name) == 24; }));
    EXPECT_EQ(Runs()->CellText(RowOf(a), TfrmRuns::colAlarms), "24");
    EXPECT_EQ(Runs()->RowCount(), 3); // the events file is no run
}

// The run being recorded shows its alarms as they come, from the events file the monitor writes
// beside it, counted off the main thread; ended, it shows them from its files.
TEST_F(RunsWindowTest, TheRunBeingRecordedShowsItsAlarmsAsTheyCome) {
    w->Beep = [] {};
    w->RunAlarmsDialog = [](TfrmAlarms& dialog) {
        dialog.edtRules->setText("temperature>240");
        return dialog.btnOk->isEnabled();
    };
    w->Alarms1->trigger();
    OpenRuns();
    for (int t = 1; t <= 30; ++t)
        Put(t);
    w->RefreshDisplay();
    const QString live = QFileInfo(w->RunLog->FileName()).fileName();
    ASSERT_FALSE(live.isEmpty());
    const auto alarms = [&] {
        return Runs()->CellText(int(Files().indexOf(live)), TfrmRuns::colAlarms);
    };
    EXPECT_EQ(alarms(), "");
    for (int t = 31; t <= 60; ++t) // 241 counts at 41 s, 242 at 42 s: raised
        Put(t);
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return alarms() == "1";
    })) << alarms().toStdString();
    const QModelIndex cell =
        Runs()->Table->model()->index(int(Files().indexOf(live)), TfrmRuns::colAlarms);
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains("temperature>240"))
        << cell.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_EQ(Runs()->CellText(int(Files().indexOf(live)), TfrmRuns::colOutcome), "Running");

    w->RunLog->EndRun();
    w->RefreshDisplay();
    ASSERT_TRUE(WaitUntil(
        [&] { return Runs()->Index->Pending() == 0 && Runs()->Index->Entries().contains(live); }));
    EXPECT_EQ(Runs()->Index->Entries()[live].Alarms, 1);
    EXPECT_EQ(alarms(), "1");
}

// Runs of other chargers are listed, ordered, compared and exported as the first charger's are,
// each named by its charger; the first charger's by the name its owner gives the window.
TEST_F(RunsWindowTest, TheRunsOfEveryChargerNameTheirCharger) {
    const TTestRun d{"run-Charger 2-20261214-060000-2.csv", 600, 2.0, 12.0, 290, 0};
    const TTestRun e{"run-Bay 3-20261214-070000.csv", 900, 1.0, 12.0, 310, 1};
    for (const TTestRun& r : {d, e})
        ASSERT_TRUE(WriteTestRun(Folder(), r));
    OpenRuns(5);
    EXPECT_EQ(Files(), (QStringList{c.Name, e.Name, d.Name, a.Name, b.Name}));
    EXPECT_EQ(Column(TfrmRuns::colCharger),
              (QStringList{"Charger 1", "Bay 3", "Charger 2", "Charger 1", "Charger 1"}));
    EXPECT_EQ(Runs()->CellText(RowOf(d), TfrmRuns::colStart), "2026-12-14 06:00:00");
    EXPECT_EQ(Runs()->CellText(RowOf(d), TfrmRuns::colDuration), "0:10:00");
    Runs()->Table->sortByColumn(TfrmRuns::colCharger, Qt::AscendingOrder);
    EXPECT_EQ(Column(TfrmRuns::colCharger).mid(0, 2), (QStringList{"Bay 3", "Charger 1"}));
    EXPECT_EQ(Column(TfrmRuns::colCharger).back(), "Charger 2");
    Runs()->Table->sortByColumn(TfrmRuns::colStart, Qt::DescendingOrder);

    Runs()->SetFirstChargerName("Left bench");
    EXPECT_EQ(Column(TfrmRuns::colCharger),
              (QStringList{"Left bench", "Bay 3", "Charger 2", "Left bench", "Left bench"}));

    // A run of a charger and one of the first charger that began in the same minute.
    Select({&a, &d});
    Runs()->Compare1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    // The live curve beside them is named so.
    EXPECT_EQ(SeriesNames(*w->CurrentGraph->graph),
              (QStringList{"Live", "run 2026-12-14 06:00 (Charger 2)", "run 2026-12-14 06:00"}));
    EXPECT_EQ(w->CurrentGraph->graph->SeriesAt(1).PointCount(), d.Seconds);

    Select({&e, &a});
    dialogAnswer = dir.filePath("summary.csv");
    Runs()->ExportSummary1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath("summary.csv")),
              SummaryCsvHeader +
                  SummaryCsvRow(QDir::toNativeSeparators(Path(e)), 1, Runs()->ShownSummary(e.Name),
                                "Bay 3") +
                  SummaryCsvRow(QDir::toNativeSeparators(Path(a)), 1, Runs()->ShownSummary(a.Name),
                                "Left bench"));
}

// Every charger's run being recorded shows "Running" at once and is never read from its file;
// each that ends is read like any other. A window of its own: the main window's display cycle
// hands its one run to its own window.
TEST_F(RunsWindowTest, TheRunsOfSeveralChargersBeingRecordedAllShowRunning) {
    TfrmRuns runs;
    runs.SetFolder(Folder());
    ASSERT_TRUE(WaitUntil([&] { return runs.Index->Pending() == 0; }));
    const QString first = QDir(Folder()).filePath("run-20261215-060000.csv");
    const QString second = QDir(Folder()).filePath("run-Charger 2-20261215-060000.csv");
    const TTestRun run{"", 30, 1.0, 12.0, 250, 0};
    for (const QString& f : {first, second})
        ASSERT_TRUE(WriteFile(f, TestRunCsv(run)));
    const auto cell = [&runs](const QString& file, int column) {
        for (int row = 0; row < runs.RowCount(); ++row)
            if (runs.CellText(row, TfrmRuns::colFile) == QFileInfo(file).fileName())
                return runs.CellText(row, column);
        return QString("no row");
    };
    TRunSummary s1, s2;
    s1.Duration = 65;
    s2.Duration = 125;
    runs.ShowLiveRuns({{first, s1}, {second, s2}, {dir.filePath("elsewhere/run-x.csv"), s2}});
    ASSERT_TRUE(WaitUntil([&] { return runs.Index->Pending() == 0; }));
    ASSERT_EQ(runs.RowCount(), 5);
    EXPECT_EQ(cell(first, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(cell(first, TfrmRuns::colDuration), "0:01:05");
    EXPECT_EQ(cell(second, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(cell(second, TfrmRuns::colDuration), "0:02:05");
    EXPECT_EQ(cell(second, TfrmRuns::colCharger), "Charger 2");
    EXPECT_EQ(runs.Index->SummariesMade(), 3);

    // The second charger's run ends: read from its file; the first's goes on.
    s1.Duration = 70;
    runs.ShowLiveRuns({{first, s1}});
    ASSERT_TRUE(WaitUntil([&] { return runs.Index->Pending() == 0; }));
    EXPECT_EQ(cell(second, TfrmRuns::colDuration), "0:00:30");
    EXPECT_NE(cell(second, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(cell(first, TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(cell(first, TfrmRuns::colDuration), "0:01:10");
    EXPECT_EQ(runs.Index->SummariesMade(), 4);
}

// Two monitors on one folder: each one's Runs window shows the other's run being recorded as
// "Running", and Delete refuses it, until that run has ended.
TEST_F(RunsWindowTest, TheRunAnotherMonitorRecordsIsRunningAndCannotBeDeleted) {
    QStringList theirMessages;
    auto other = std::make_unique<TRunLog>([&](uint8_t, const QString& t) { theirMessages << t; });
    other->SetFolder(Folder());
    other->Clock = [] { return Local(2026, 12, 15, 6, 0, 0); };
    std::vector<TChargeSample> samples;
    for (int t = 0; t <= 20; ++t)
        samples.push_back({double(t), 12, 250, 1, 6, 0});
    other->Append(samples);
    const QString theirs = QFileInfo(other->FileName()).fileName();
    ASSERT_EQ(theirs, "run-20261215-060000.csv");
    OpenRuns(4);
    EXPECT_EQ(Runs()->CellText(int(Files().indexOf(theirs)), TfrmRuns::colOutcome), "Running");
    EXPECT_EQ(Runs()->CellText(RowOf(a), TfrmRuns::colOutcome), "Over voltage error");

    // And ours, as their window sees it.
    for (int t = 1; t <= 30; ++t)
        Put(t);
    w->RefreshDisplay();
    const QString ours = QFileInfo(w->RunLog->FileName()).fileName();
    ASSERT_FALSE(ours.isEmpty());
    TfrmRuns theirWindow;
    QStringList theirErrors;
    theirWindow.RunCommand = [&](const std::function<void()>& command) {
        try {
            command();
        } catch (const std::exception& e) {
            theirErrors << QString::fromUtf8(e.what());
        }
    };
    bool theyAsked = false;
    theirWindow.Ask = [&](const QString&) { return theyAsked = true; };
    theirWindow.SetFolder(Folder());
    ASSERT_TRUE(WaitUntil([&] { return theirWindow.Index->Pending() == 0; }));
    ASSERT_EQ(theirWindow.RowCount(), 5);
    int row = -1;
    for (int r = 0; r < theirWindow.RowCount(); ++r)
        if (theirWindow.CellText(r, TfrmRuns::colFile) == ours)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(theirWindow.CellText(row, TfrmRuns::colOutcome), "Running");
    theirWindow.SelectRun(ours);
    theirWindow.Delete1->trigger();
    EXPECT_FALSE(theyAsked);
    ASSERT_EQ(theirErrors.size(), 1);
    EXPECT_EQ(theirErrors[0], ours + " is being recorded and cannot be deleted");
    EXPECT_TRUE(QFileInfo::exists(w->RunLog->FileName()));

    // Ours refuses theirs alike, whatever else is selected with it.
    bool asked = false;
    Runs()->Ask = [&](const QString&) { return asked = true; };
    Select({&a});
    Runs()->Table->selectionModel()->select(
        Runs()->Table->model()->index(int(Files().indexOf(theirs)), 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Runs()->Delete1->trigger();
    EXPECT_FALSE(asked);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.indexOf(theirs + " is being recorded and cannot be deleted"), -1)
        << errors[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath(theirs)));
    EXPECT_TRUE(QFileInfo::exists(Path(a)));
    errors.clear();

    // Their run ended: it is a run like any other.
    other.reset();
    Runs()->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Runs()->CellText(int(Files().indexOf(theirs)), TfrmRuns::colOutcome), "No result");
    EXPECT_EQ(Runs()->CellText(int(Files().indexOf(theirs)), TfrmRuns::colDuration), "0:00:20");
    Runs()->SelectRun(QDir(Folder()).filePath(theirs));
    Runs()->Delete1->trigger();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(errors.empty());
}

// A run that went on in files of its own is one row, named by its first file: its summary is
// that of its files read one after another, Export Summary writes one row for it, Delete moves
// every one of its files, and the row follows the run while its last file is being recorded.
TEST_F(RunsWindowTest, ARunInSeveralFilesIsOneRow) {
    const TTestRun whole{"run-20261215-060000.csv", 1200, 3.0, 12.0, 330, 3};
    const QByteArray header = SampleCsvHeader + QByteArray("\n");
    const QByteArray rows = TestRunRows(whole);
    const int cut = int(rows.indexOf("\n601,")) + 1;
    const QString first = QDir(Folder()).filePath(whole.Name);
    const QString second = QDir(Folder()).filePath("run-20261215-060000-2.csv");
    ASSERT_TRUE(WriteFile(first, header + rows.left(cut)));
    ASSERT_TRUE(WriteFile(second, header + rows.mid(cut)));
    OpenRuns(4);
    const int row = int(Files().indexOf("run-20261215-060000.csv (2 files)"));
    ASSERT_GE(row, 0) << Files().join(", ").toStdString();
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "0:20:00");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colCharge), "1.000");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colOutcome), "Charge completed well");
    EXPECT_EQ(Runs()->Table->model()->index(row, TfrmRuns::colFile).data(Qt::ToolTipRole),
              QString("run-20261215-060000.csv\nrun-20261215-060000-2.csv"));
    EXPECT_EQ(Runs()->ShownSummary(whole.Name).Samples, 1201);
    EXPECT_EQ(Runs()->Hint->text(), "4 runs");

    Select({});
    Runs()->SelectRun(second); // a file of the run selects its row
    EXPECT_EQ(Runs()->SelectedFiles(), QStringList{first});
    dialogAnswer = dir.filePath("summary.csv");
    Runs()->ExportSummary1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath("summary.csv")),
              SummaryCsvHeader + SummaryCsvRow(QDir::toNativeSeparators(first), 1,
                                               Runs()->ShownSummary(whole.Name), "Charger 1"));

    // Being recorded in its second file, as the main window hands it in.
    {
        TfrmRuns runs;
        runs.SetFolder(Folder());
        ASSERT_TRUE(WaitUntil([&] { return runs.Index->Pending() == 0; }));
        TRunSummary live;
        live.Duration = 1500;
        live.ChargeIn = 1.25;
        runs.ShowLiveRuns({{second, live}});
        ASSERT_EQ(runs.RowCount(), 4);
        int liveRow = -1;
        for (int r = 0; r < runs.RowCount(); ++r)
            if (runs.CellText(r, TfrmRuns::colFile).startsWith(whole.Name))
                liveRow = r;
        ASSERT_GE(liveRow, 0);
        EXPECT_EQ(runs.CellText(liveRow, TfrmRuns::colOutcome), "Running");
        EXPECT_EQ(runs.CellText(liveRow, TfrmRuns::colDuration), "0:25:00");
        EXPECT_EQ(runs.CellText(liveRow, TfrmRuns::colCharge), "1.250");
    }

    QStringList trashed;
    Runs()->MoveToTrash = [&](const QString& file, QString&) {
        trashed << file;
        return QFile::remove(file);
    };
    Runs()->Ask = [](const QString&) { return true; };
    Runs()->Delete1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(trashed, (QStringList{first, second}));
    EXPECT_EQ(Runs()->RowCount(), 3);
}

// Finite rows of huge values overflow the run's sums: those figures show "-", sort below every
// other, and the run is read once, not at every listing.
TEST_F(RunsWindowTest, ARunWhoseFiguresOverflowShowsNoneAndIsReadOnce) {
    QByteArray huge = SampleCsvHeader + QByteArray("\n");
    for (int t = 0; t <= 60; ++t)
        AppendSampleRow(huge, {double(t), 1e300, 300, t % 2 ? -1e300 : 1e300, 6, 0});
    const QString name = "run-20261215-060000.csv";
    ASSERT_TRUE(WriteFile(QDir(Folder()).filePath(name), huge));
    OpenRuns(4);
    const int row = int(Files().indexOf(name));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colCharge), "-");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colEnergy), "-");
    EXPECT_EQ(Runs()->CellText(row, TfrmRuns::colDuration), "0:01:00");
    Runs()->Table->sortByColumn(TfrmRuns::colEnergy, Qt::AscendingOrder);
    EXPECT_EQ(Files().front(), name);
    Runs()->Table->sortByColumn(TfrmRuns::colEnergy, Qt::DescendingOrder);
    EXPECT_EQ(Files().back(), name);

    TfrmRuns again;
    again.SetFolder(Folder());
    ASSERT_TRUE(WaitUntil([&] { return again.Index->Pending() == 0 && again.RowCount() == 4; }));
    EXPECT_EQ(again.Index->SummariesMade(), 0);
    EXPECT_FALSE(again.Index->IndexDamaged());
}

TEST_F(RunsWindowTest, DeleteMovesToTheTrashOnlyWhenTheAnswerIsYes) {
    OpenRuns();
    QStringList questions;
    bool answer = false;
    Runs()->Ask = [&](const QString& q) {
        questions << q;
        return answer;
    };
    QStringList trashed;
    Runs()->MoveToTrash = [&](const QString& file, QString& why) {
        trashed << file;
        return MoveRunToTrash(file, why);
    };
    Select({&b});
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Runs()->Table->setFocus();
    QTest::keyClick(Runs()->Table, Qt::Key_Delete); // asks first
    ASSERT_EQ(questions.size(), 1);
    EXPECT_NE(questions[0].indexOf(b.Name), -1);
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path(b)));
    EXPECT_EQ(Runs()->RowCount(), 3);

    // Whether the trash can be used here or not, the files go nowhere else.
    QString why;
    const QString probe = QDir(Folder()).filePath("probe");
    ASSERT_TRUE(WriteFile(probe, "x"));
    const bool trashWorks = MoveRunToTrash(probe, why);
    EXPECT_NE(QFileInfo::exists(probe), trashWorks);
    answer = true;
    Select({&b, &c});
    Runs()->Delete1->trigger();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_NE(questions[1].indexOf("2"), -1);
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{Path(b), Path(c)}));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("files")));
    if (trashWorks) {
        ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
        for (const TTestRun* r : {&b, &c}) {
            EXPECT_FALSE(QFileInfo::exists(Path(*r)));
            EXPECT_TRUE(QFileInfo::exists(trash + r->Name)) << trash.toStdString() << r->Name;
        }
        EXPECT_EQ(Files(), QStringList{a.Name});
        EXPECT_EQ(Runs()->Hint->text(), "1 run");
    } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(
            errors[0].text.indexOf("Cannot move " + QString(c.Name) + " to the trash. " + why), -1)
            << errors[0].text.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Path(b)));
        EXPECT_EQ(Runs()->RowCount(), 3);
        errors.clear();
    }

    // A yes that the trash refuses says so, and the run stays.
    Runs()->MoveToTrash = [](const QString&, QString& w) {
        w = "No trash";
        return false;
    };
    Select({&a});
    Runs()->Delete1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.indexOf("Cannot move " + QString(a.Name) + " to the trash. No trash"),
              -1);
    EXPECT_TRUE(QFileInfo::exists(Path(a)));
}

// A run deleted or moved by someone else after it was listed: Delete says so plainly, not that a
// trash is missing, and its row goes; the other run chosen with it goes to the trash as ever.
TEST_F(RunsWindowTest, DeletingARunThatIsGoneAlreadySaysSoAndDropsItsRow) {
    OpenRuns();
    Runs()->Ask = [](const QString&) { return true; };
    QStringList trashed;
    Runs()->MoveToTrash = [&](const QString& file, QString& why) {
        if (!MoveRunToTrash(file, why))
            return false;
        trashed << file;
        return true;
    };
    ASSERT_TRUE(QFile::remove(Path(a)));
    Select({&a});
    Runs()->Delete1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.indexOf(QString(a.Name) + " is gone already"), -1)
        << errors[0].text.toStdString();
    EXPECT_EQ(errors[0].text.indexOf("trash"), -1) << errors[0].text.toStdString();
    EXPECT_EQ(Files().indexOf(a.Name), -1);
    EXPECT_EQ(Runs()->RowCount(), 2);
    EXPECT_TRUE(trashed.isEmpty());
}

// Delete takes a run's side files (metadata, events) to the trash with its files, those of each
// of its parts too, so that none is left for a new run of the same name; a run file the trash
// refuses keeps its side files, and a side file the trash refuses is named as the one that stayed.
TEST_F(RunsWindowTest, DeleteTakesTheSideFilesAlong) {
    const QString second = QDir(Folder()).filePath("run-20261214-060000-2.csv");
    ASSERT_TRUE(WriteFile(second, SampleCsvHeader + QByteArray("\n") + TestRunRows(a, 7201)));
    const QStringList sides = {Path(a) + ".meta.json", Path(a) + ".events.csv",
                               second + ".events.csv"};
    for (const QString& side : sides)
        ASSERT_TRUE(WriteFile(side, "x"));
    ASSERT_TRUE(WriteFile(Path(b) + ".meta.json", "{}"));
    ASSERT_TRUE(WriteFile(Path(c) + ".events.csv", "x"));
    OpenRuns();
    Runs()->Ask = [](const QString&) { return true; };

    // The trash refuses the run file: it stays, and so do its side files.
    QStringList tried;
    Runs()->MoveToTrash = [&](const QString& file, QString& why) {
        tried << file;
        why = "No trash";
        return false;
    };
    Select({&b});
    Runs()->Delete1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cannot move " + QString(b.Name) + " to the trash. No trash.");
    EXPECT_EQ(tried, QStringList{Path(b)});
    EXPECT_TRUE(QFileInfo::exists(Path(b) + ".meta.json"));
    errors.clear();

    // The trash refuses a side file: the run goes, the side file is named as the one that stayed.
    tried.clear();
    Runs()->MoveToTrash = [&](const QString& file, QString& why) {
        tried << file;
        if (file.endsWith(".events.csv")) {
            why = "No room";
            return false;
        }
        return QFile::remove(file);
    };
    Select({&c});
    Runs()->Delete1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QString(c.Name) + ".events.csv stayed: cannot move it to the "
                                                "trash. No room.");
    EXPECT_EQ(tried, (QStringList{Path(c), Path(c) + ".events.csv"}));
    EXPECT_FALSE(QFileInfo::exists(Path(c)));
    EXPECT_TRUE(QFileInfo::exists(Path(c) + ".events.csv"));
    errors.clear();

    // The real trash: every file of the run and every side file there is goes into it.
    QString why;
    const QString probe = QDir(Folder()).filePath("probe");
    ASSERT_TRUE(WriteFile(probe, "x"));
    if (!MoveRunToTrash(probe, why))
        GTEST_SKIP() << "no trash here: " << why.toStdString();
    tried.clear();
    Runs()->MoveToTrash = [&](const QString& file, QString& why) {
        tried << file;
        return MoveRunToTrash(file, why);
    };
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0 && RowOf(a) < 0; }));
    Select({});
    Runs()->SelectRun(Path(a));
    ASSERT_EQ(Runs()->SelectedFiles(), QStringList{Path(a)});
    Runs()->Delete1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(tried, (QStringList{Path(a), sides[0], sides[1], second, sides[2]}));
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
    for (const QString& file : QStringList{Path(a), second} + sides) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(trash + QFileInfo(file).fileName())) << file.toStdString();
    }
    EXPECT_EQ(QDir(Folder()).entryList({"run-20261214-060000*"}, QDir::Files), QStringList());
}

TEST_F(RunsWindowTest, ShowInFolderAndShowRunsWithARunSelected) {
    OpenRuns();
    QList<QUrl> opened;
    Runs()->OpenUrl = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    Runs()->ShowInFolder1->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QDir(Folder()).absolutePath())});
    Runs()->OpenUrl = [](const QUrl&) { return false; };
    Runs()->ShowInFolder1->trigger();
    EXPECT_EQ(errors.size(), 1u);
    errors.clear();

    // Another folder in the options: the window lists that one.
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(WriteTestRun(elsewhere, a));
    w->Options.SetValue("RunLogFolder", elsewhere);
    w->ApplyOptions();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Files(), QStringList{a.Name});
    w->Options.SetValue("RunLogFolder", Folder());
    w->ApplyOptions();
    EXPECT_EQ(Runs()->RowCount(), 3); // from the index

    CloseRuns();
    w->ShowRuns(Path(b));
    EXPECT_EQ(Runs()->SelectedFiles(), QStringList{Path(b)});
    // A run that is not listed yet is selected once it is.
    const TTestRun d{"run-20261215-060000.csv", 60, 1.0, 12.0, 250, 0};
    ASSERT_TRUE(WriteTestRun(Folder(), d));
    w->ShowRuns(Path(d)); // lists again
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Runs()->RowCount(), 4);
    EXPECT_EQ(Runs()->SelectedFiles(), QStringList{Path(d)});
}

// What the user tells of a run is kept beside it, shown again when the run is chosen, carried into
// Export Summary, and goes with the run's files (and its events) when it is renamed.
TEST_F(RunsWindowTest, TheMetadataOfARunIsKeptBesideItAndGoesWithItsRename) {
    OpenRuns();
    EXPECT_FALSE(Runs()->MetaEditor->edBattery->isEnabled()); // no run chosen
    Select({&a});
    ASSERT_EQ(Runs()->MetaRun(), a.Name);
    EXPECT_FALSE(Runs()->MetaEditor->btnSaveMeta->isEnabled());
    Runs()->MetaEditor->edBattery->setText("LFP 12 V 7 Ah");
    Runs()->MetaEditor->edDevice->setText("Cart 2");
    Runs()->MetaEditor->edOperator->setText("Ann");
    Runs()->MetaEditor->edNotes->setPlainText("warm room, second try");
    ASSERT_TRUE(Runs()->MetaEditor->btnSaveMeta->isEnabled());
    Runs()->MetaEditor->btnSaveMeta->click();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_FALSE(Runs()->MetaEditor->btnSaveMeta->isEnabled());
    const TRunMeta saved = RunMetaOf(Path(a));
    EXPECT_EQ(saved.Battery, "LFP 12 V 7 Ah");
    EXPECT_EQ(saved.Notes, "warm room, second try");

    Select({&b});
    EXPECT_TRUE(Runs()->MetaEditor->edBattery->text().isEmpty());
    Select({&a});
    EXPECT_EQ(Runs()->MetaEditor->edDevice->text(), "Cart 2");

    // Export Summary: battery and notes at the end of the row.
    dialogAnswer = dir.filePath("summary.csv");
    Runs()->ExportSummary1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_TRUE(ReadFile(dir.filePath("summary.csv"))
                    .endsWith(",LFP 12 V 7 Ah,\"warm room, second try\",0\n"));

    // Renamed: the files and the side files go together.
    QFile events(Path(a) + ".events.csv");
    ASSERT_TRUE(events.open(QIODevice::WriteOnly));
    events.write("time_s,local_time,charger,event,rule,value,text\n");
    events.close();
    const QString renamed = "run-Cart 2-20261214-060000.csv";
    QString offered;
    Runs()->AskName = [&](const QString& current) {
        offered = current;
        return renamed;
    };
    Runs()->Rename1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(offered, a.Name);
    const QString moved = QDir(Folder()).filePath(renamed);
    EXPECT_FALSE(QFile::exists(Path(a)));
    EXPECT_FALSE(QFile::exists(Path(a) + ".meta.json"));
    EXPECT_FALSE(QFile::exists(Path(a) + ".events.csv"));
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_TRUE(QFile::exists(moved + ".events.csv"));
    EXPECT_EQ(RunMetaOf(moved), saved);
    ASSERT_TRUE(
        WaitUntil([&] { return Files().contains(renamed) && Runs()->MetaRun() == renamed; }));
    EXPECT_EQ(Runs()->CellText(RowOf(TTestRun{renamed.toUtf8().constData(), 0, 0, 0, 0, 0}),
                               TfrmRuns::colCharger),
              "Cart 2");
    EXPECT_EQ(Runs()->MetaEditor->edBattery->text(), "LFP 12 V 7 Ah");
    EXPECT_FALSE(Files().contains(a.Name));
}

// A name the list would not show, or one taken, is refused with the reason; nothing moves.
TEST_F(RunsWindowTest, ARenameThatCannotBeIsRefusedWhole) {
    OpenRuns();
    ASSERT_TRUE(QFile(Path(b) + ".meta.json").open(QIODevice::WriteOnly));
    const struct {
        QString name;
        const char* why;
    } cases[] = {
        {"charge.csv", "A run's name begins with \"run-\" and ends in \".csv\""},
        {"../run-x.csv", "without a folder"},
        {QString::fromUtf8(b.Name), "is there already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        errors.clear();
        Select({&a});
        Runs()->AskName = [&](const QString&) { return c.name; };
        Runs()->Rename1->trigger();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.contains(c.why)) << errors[0].text.toStdString();
        EXPECT_TRUE(QFile::exists(Path(a)));
    }
    // The side file of a run taken as the target's counts too.
    ASSERT_TRUE(
        QFile(QDir(Folder()).filePath("run-free.csv.meta.json")).open(QIODevice::WriteOnly));
    errors.clear();
    Select({&a});
    Runs()->AskName = [&](const QString&) { return QString("run-free.csv"); };
    Runs()->Rename1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains("run-free.csv.meta.json is there already"))
        << errors[0].text.toStdString();
    EXPECT_TRUE(QFile::exists(Path(a)));
}

// Export writes the run chosen in the format the dialog says, beside the runs under a name the
// list does not take for a run.
TEST_F(RunsWindowTest, ExportWritesTheChosenRunAsTheDialogSays) {
    OpenRuns();
    Select({&a});
    int shown = 0;
    Runs()->RunExportDialog = [&](TfrmExport& dialog) {
        ++shown;
        EXPECT_FALSE(dialog.rbZoomed->isEnabled()); // no span from the Runs window
        EXPECT_EQ(dialog.Rows(), a.Seconds + 1);
        dialog.rbBdf->setChecked(true);
        EXPECT_EQ(dialog.edFile->text(), "20261214-060000.bdf.csv");
        return true;
    };
    Runs()->Export1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(shown, 1);
    const QByteArray bdf = ReadFile(QDir(Folder()).filePath("20261214-060000.bdf.csv"));
    EXPECT_TRUE(bdf.startsWith("Test Time / s,Voltage / V,Current / A,"))
        << bdf.left(100).constData();
    EXPECT_EQ(bdf.count('\n'), a.Seconds + 2);
    Runs()->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return Runs()->Index->Pending() == 0; }));
    EXPECT_EQ(Runs()->RowCount(), 3);

    // Cancelled: nothing written.
    Runs()->RunExportDialog = [&](TfrmExport& dialog) {
        dialog.rbWide->setChecked(true);
        return false;
    };
    Runs()->Export1->trigger();
    EXPECT_FALSE(QFile::exists(QDir(Folder()).filePath("20261214-060000.wide.csv")));
}

// Report makes the PDF of the runs chosen, compared, to the file the dialog gives.
TEST_F(RunsWindowTest, ReportWritesThePdfOfTheChosenRuns) {
    OpenRuns();
    Select({&a, &b});
    EXPECT_TRUE(Runs()->Report1->isEnabled());
    dialogAnswer = dir.filePath("both");
    Runs()->Report1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    const QByteArray pdf = ReadFile(dir.filePath("both.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/Title")) << "a PDF with a title";
    Select({});
    EXPECT_FALSE(Runs()->Report1->isEnabled());
}

} // namespace
