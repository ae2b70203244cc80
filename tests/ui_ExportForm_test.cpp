// The Export dialog under offscreen: the rows a choice writes, the warning past a spreadsheet's
// rows with every k-th sample offered and chosen at first, the name following the choice until
// the user gives one, the zoomed span a caller offers.
#include "testapp.h"

#include "ui/ExportForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);

namespace {

TRunData Samples(int count) {
    TRunData run;
    run.Files = {"/runs/run-20261214-060000.csv"};
    run.Start = QDateTime(QDate(2026, 12, 14), QTime(6, 0));
    run.Samples.reserve(std::size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        run.Samples.push_back({i * 0.5, 12, 300, 1, 6, 0});
    run.Samples.push_back({0, 13, 300, 0, 8, 0}); // a Sleep row: in a wide CSV, not in a BDF
    return run;
}

TEST(ExportDialog, PastASpreadsheetsRowsEveryKthSampleIsOfferedAndChosen) {
    const TRunData run = Samples(2100000);
    TfrmExport dialog(run, "/out");
    EXPECT_TRUE(dialog.rbWide->isChecked());
    EXPECT_TRUE(dialog.cbEvery->isChecked());
    EXPECT_EQ(dialog.seEvery->value(), 3); // 2,100,001 rows: a third fits
    EXPECT_EQ(dialog.Rows(), 700001);
    EXPECT_FALSE(dialog.OverLimit());
    EXPECT_FALSE(dialog.lblWarning->isHidden());
    EXPECT_EQ(dialog.lblWarning->text(), "2,100,001 samples are more rows than a spreadsheet opens "
                                         "(1,048,575): every 3rd is written.");
    EXPECT_EQ(dialog.edFile->text(), "20261214-060000-every-3rd.wide.csv");
    EXPECT_EQ(dialog.FileName(),
              QDir("/out").absoluteFilePath("20261214-060000-every-3rd.wide.csv"));
    EXPECT_EQ(dialog.Choice().Every, 3);

    // Taken back: the warning says what a spreadsheet will do.
    dialog.cbEvery->setChecked(false);
    EXPECT_TRUE(dialog.OverLimit());
    EXPECT_EQ(dialog.Rows(), 2100001);
    EXPECT_TRUE(dialog.lblWarning->text().endsWith("it will show only the first 1,048,575."))
        << dialog.lblWarning->text().toStdString();
    EXPECT_EQ(dialog.edFile->text(), "20261214-060000.wide.csv");
    EXPECT_TRUE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());

    // A BDF is no spreadsheet: no warning, the charge's rows only.
    dialog.rbBdf->setChecked(true);
    EXPECT_TRUE(dialog.lblWarning->isHidden());
    EXPECT_EQ(dialog.Rows(), 2100000);
    EXPECT_EQ(dialog.edFile->text(), "20261214-060000.bdf.csv");
}

TEST(ExportDialog, WithinTheRowsNothingIsWarnedAndTheSpanIsOffered) {
    const TRunData run = Samples(1000);
    TfrmExport dialog(run, "/out");
    EXPECT_TRUE(dialog.lblWarning->isHidden());
    EXPECT_FALSE(dialog.cbEvery->isChecked());
    EXPECT_FALSE(dialog.seEvery->isEnabled());
    EXPECT_FALSE(dialog.rbZoomed->isEnabled());
    EXPECT_EQ(dialog.Rows(), 1001);
    EXPECT_EQ(dialog.lblRows->text(), "1,001 rows");

    dialog.SetZoomedSpan(10, 20);
    EXPECT_TRUE(dialog.rbZoomed->isChecked());
    EXPECT_EQ(dialog.rbZoomed->text(), "The zoomed span, 10.0 s to 20.0 s");
    EXPECT_EQ(dialog.Rows(), 21); // 10 s to 20 s in steps of 0.5 s, the Sleep row not
    EXPECT_TRUE(dialog.Choice().Ranged);
    dialog.cbEvery->setChecked(true);
    dialog.seEvery->setValue(10);
    EXPECT_EQ(dialog.Rows(), 3);
    EXPECT_EQ(dialog.edFile->text(), "20261214-060000-every-10th.wide.csv");

    // A name the user gives stays; an empty one exports nothing.
    dialog.edFile->setText("mine.csv");
    emit dialog.edFile->textEdited("mine.csv");
    dialog.rbBdf->setChecked(true);
    EXPECT_EQ(dialog.edFile->text(), "mine.csv");
    dialog.edFile->clear();
    emit dialog.edFile->textEdited(QString());
    EXPECT_FALSE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());

    // Browse takes the file dialog's choice.
    dialog.RunFileDialog = [](QFileDialog&) { return QString("/else/where.csv"); };
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.FileName(), "/else/where.csv");
    EXPECT_TRUE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

} // namespace
