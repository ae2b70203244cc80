// File -> Export Run... and Report... in the real main window: the run the graphs show (charger
// 1's recording, or a run log opened), its zoomed span offered, a graph data file refused.
#include "testmainform.h"

#include "chart/view/view.h"
#include "runlog/runlog.h"
#include "ui/ExportForm.h"
#include "ui/GraphForm.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

// Triggers menu actions on a live main window and checks the files and errors that come out. The
// fixture records twenty samples, at T = 1 to 20, into a run log under the test's own directory
// and keeps that log's name in Run. The tests answer the dialogs in advance, through
// RunExportDialog or dialogAnswer, then trigger an action and look at errors before they read the
// output.
CM_TEST_APPLICATION(QApplication);

namespace {

class ExportRunTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Show();
        // Set and applied before the first Put, so that the samples are recorded under dir, where
        // the export is looked for later.
        w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
        w->ApplyOptions();
        for (int T = 1; T <= 20; ++T)
            Put(T);
        w->RefreshDisplay();
        Run = w->RunLog->LastFileName();
    }
    QStringList Lines(const QString& File) const {
        // Skipping empty parts drops the one after the final newline, so the size is the header
        // plus the rows.
        return QString::fromUtf8(ReadFile(File)).split('\n', Qt::SkipEmptyParts);
    }
    QString Run;
};

TEST_F(ExportRunTest, TheRunBeingRecordedGoesOutWholeOrAsTheGraphsAreZoomed) {
    ASSERT_FALSE(Run.isEmpty());
    int Shown = 0;
    w->RunExportDialog = [&](TfrmExport& Dialog) {
        ++Shown;
        EXPECT_FALSE(Dialog.rbZoomed->isEnabled()) << "nothing zoomed";
        EXPECT_EQ(Dialog.Rows(), 20);
        Dialog.rbWide->setChecked(true);
        return true;
    };
    w->ExportRun1->trigger();
    // errors[0] is evaluated only if the assertion fails, when there is an entry to read.
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(Shown, 1);
    const QString Wide =
        QDir(dir.filePath("runs")).filePath(ExportFileName(Run, TExportFormat::Wide));
    ASSERT_EQ(Lines(Wide).size(), 21) << Wide.toStdString();
    EXPECT_TRUE(Lines(Wide)[0].startsWith("time_s,local_time,voltage_V,current_A"));

    // A band dragged across the middle of the voltage graph zooms its time axis only.
    TxyGraphView* View = w->VoltageGraph->View;
    const QRect Area = View->rect();
    // Nearly level: 30% to 70% of the width but 2 pixels down. In a view 400 wide, x goes from 120
    // to 280.
    const QPoint From(Area.width() * 3 / 10, Area.height() / 2);
    const QPoint To(Area.width() * 7 / 10, Area.height() / 2 + 2);
    QTest::mousePress(View, Qt::LeftButton, {}, From);
    QTest::mouseMove(View, (From + To) / 2);
    QTest::mouseMove(View, To);
    QTest::mouseRelease(View, Qt::LeftButton, {}, To);
    ASSERT_TRUE(View->Zoom().XZoomed);
    const double Min = View->Zoom().X.Min, Max = View->Zoom().X.Max;
    qint64 Rows = 0;
    w->RunExportDialog = [&](TfrmExport& Dialog) {
        EXPECT_TRUE(Dialog.rbZoomed->isEnabled());
        EXPECT_TRUE(Dialog.rbZoomed->isChecked());
        Rows = Dialog.Rows();
        return true;
    };
    std::remove(Wide.toLocal8Bit().constData());
    w->ExportRun1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    qint64 Inside = 0;
    // Both ends count: a zoom from 6.5 to 14.2 would hold 7 to 14, eight samples. The bounds come
    // from pixels, so the number is worked out here.
    for (int T = 1; T <= 20; ++T)
        Inside += T >= Min && T <= Max;
    EXPECT_EQ(Rows, Inside);
    // With the next check, rules out a match on no rows or on the whole run.
    EXPECT_GT(Inside, 0);
    EXPECT_LT(Inside, 20);
}

TEST_F(ExportRunTest, TheReportOfTheRunShownIsAPdfWithItsName) {
    dialogAnswer = dir.filePath("report");
    w->Report1->trigger();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    const QString Pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(ReadFile(Pdf).startsWith("%PDF-"));
    const QString PdfToText = QStandardPaths::findExecutable("pdftotext");
    // The skip leaves the test here, after the signature has been checked.
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QProcess Text;
    Text.start(PdfToText, {Pdf, "-"});
    ASSERT_TRUE(Text.waitForFinished(60000));
    EXPECT_TRUE(
        QString::fromUtf8(Text.readAllStandardOutput()).contains(QFileInfo(Run).fileName()));
}

TEST_F(ExportRunTest, AGraphDataFileShownIsNoRun) {
    const QString Dat = dir.filePath("graphs.dat");
    dialogAnswer = Dat;
    w->SaveGraphData1->trigger();
    w->OpenEitherFile(Dat);
    // Proves that saving and opening raised nothing, so the one error below comes from the export.
    ASSERT_TRUE(errors.empty());
    w->ExportRun1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "The graphs show a graph data file, not a run.");
}

} // namespace
