/*
 * Lets the user choose the format, span, thinning and file name for a run's export, then writes
 * it. Changes to these choices lead to Update, which counts the rows again and from that sets the
 * warning, the suggested name and whether Export can be pressed. The dialog itself writes nothing:
 * ExportRunWithDialog reads the run, shows the dialog and hands its answers to ExportRun.
 */
#include "ui/ExportForm.h"

#include "runexport/runmeta.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Groups digits the English way whatever the user's locale, as 1,048,576, to suit the English
// texts around it.
QString Count(qint64 N) {
    return QLocale(QLocale::English).toString(N);
}

} // namespace

TfrmExport::TfrmExport(const TRunData& Run, const QString& Folder, QWidget* Parent)
    : QDialog(Parent), FRun(Run), FFolder(Folder) {
    setObjectName("frmExport");
    setWindowTitle("Export Run");
    RunFileDialog = RunDialogModally;

    const auto Radio = [this](const char* Name, const QString& Text) {
        auto* B = new QRadioButton(Text, this);
        B->setObjectName(Name);
        return B;
    };
    rbWide = Radio("rbWide", "Spreadsheet (CSV, a column per value)");
    rbBdf = Radio("rbBdf", "Battery Data Format (CSV)");
    rbAll = Radio("rbAll", "The whole run");
    rbZoomed = Radio("rbZoomed", "The zoomed span");
    // The four radio buttons share one parent and would exclude each other as a single set; two
    // groups keep format and span independent.
    auto* Formats = new QButtonGroup(this);
    Formats->addButton(rbWide);
    Formats->addButton(rbBdf);
    auto* Spans = new QButtonGroup(this);
    Spans->addButton(rbAll);
    Spans->addButton(rbZoomed);
    rbWide->setChecked(true);
    rbAll->setChecked(true);
    // There is no span to offer until SetZoomedSpan gives one.
    rbZoomed->setEnabled(false);

    cbEvery = new QCheckBox("Write only every", this);
    cbEvery->setObjectName("cbEvery");
    seEvery = new QSpinBox(this);
    seEvery->setObjectName("seEvery");
    seEvery->setAccessibleName("Every how many samples");
    // Starts at 2 because writing every sample is what the unticked box means.
    seEvery->setRange(2, std::numeric_limits<int>::max());
    seEvery->setSuffix(" samples");
    seEvery->setValue(2);
    lblRows = new QLabel(this);
    lblRows->setObjectName("lblRows");
    lblWarning = new QLabel(this);
    lblWarning->setObjectName("lblWarning");
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet("color: #b00000");

    edFile = new QLineEdit(this);
    edFile->setObjectName("edFile");
    edFile->setAccessibleName("File");
    btnBrowse = new QPushButton("Browse\u2026", this);
    btnBrowse->setObjectName("btnBrowse");
    FileDialog = NewSaveDialog(this, "ExportFileDialog", "csv", "CSV files (*.csv)");

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName("Buttons");
    Buttons->button(QDialogButtonBox::Ok)->setText("Export");
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Every = new QHBoxLayout;
    Every->addWidget(cbEvery);
    Every->addWidget(seEvery);
    Every->addStretch();
    auto* File = new QHBoxLayout;
    File->addWidget(edFile, 1);
    File->addWidget(btnBrowse);
    auto* Form = new QFormLayout;
    auto* FormatBox = new QVBoxLayout;
    FormatBox->addWidget(rbWide);
    FormatBox->addWidget(rbBdf);
    auto* SpanBox = new QVBoxLayout;
    SpanBox->addWidget(rbAll);
    SpanBox->addWidget(rbZoomed);
    Form->addRow("Format:", FormatBox);
    Form->addRow("Samples:", SpanBox);
    Form->addRow(QString(), Every);
    Form->addRow(QString(), lblRows);
    Form->addRow(QString(), lblWarning);
    Form->addRow("File:", File);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);

    // Connected only now, so that the settings above did not run Update on a half-built dialog;
    // the call at the end fills in the first state. A change toggles two buttons, and only the one
    // switched on is followed.
    for (QRadioButton* B : {rbWide, rbBdf, rbAll, rbZoomed})
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                Update();
        });
    connect(cbEvery, &QCheckBox::toggled, this, [this] { Update(); });
    connect(seEvery, &QSpinBox::valueChanged, this, [this] { Update(); });
    // textEdited comes from the user's typing and not from setText, so the name Update suggests
    // does not count as typed.
    connect(edFile, &QLineEdit::textEdited, this, [this] {
        FNameTyped = true;
        Update();
    });
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmExport::Browse);
    Update();
}

// The span is stored before the button is checked, since checking it may run Update at once. The
// last call covers a button that was already checked, which sends no signal.
void TfrmExport::SetZoomedSpan(double From, double To) {
    FFrom = From;
    FTo = To;
    rbZoomed->setEnabled(true);
    rbZoomed->setText(QStringLiteral("The zoomed span, %1 s to %2 s")
                          .arg(QString::number(From, 'f', 1), QString::number(To, 'f', 1)));
    rbZoomed->setChecked(true);
    Update();
}

TExportFormat TfrmExport::Format() const {
    return rbBdf->isChecked() ? TExportFormat::Bdf : TExportFormat::Wide;
}

TExportChoice TfrmExport::Choice() const {
    TExportChoice C;
    if (rbZoomed->isChecked() && rbZoomed->isEnabled()) {
        C.Ranged = true;
        C.From = FFrom;
        C.To = FTo;
    }
    // 1 stands for no thinning, whatever number the disabled box still shows.
    C.Every = cbEvery->isChecked() ? seEvery->value() : 1;
    return C;
}

// A bare name lands in the run's folder, while a full path from Browse is kept. Blank text gives
// an empty string, which ExportRunWithDialog treats as a cancel.
QString TfrmExport::FileName() const {
    const QString Name = edFile->text().trimmed();
    return Name.isEmpty() ? QString() : QDir(FFolder).absoluteFilePath(Name);
}

// Relies on the count from the last Update. Exactly the limit still fits.
bool TfrmExport::OverLimit() const {
    return Format() == TExportFormat::Wide && FRows > SpreadsheetRowLimit;
}

// Counts the samples without thinning first, because the offer and the warning depend on the full
// number, and works out the thinned rows from that.
void TfrmExport::Update() {
    TExportChoice All = Choice();
    All.Every = 1;
    const qint64 Every = cbEvery->isChecked() ? seEvery->value() : 1;
    const qint64 Samples = qint64(ExportRows(FRun, Format(), All).size());
    // Rounds up, as a last incomplete group still gives a row: 10 samples at every 3 make (10 + 2)
    // / 3 = 4 rows.
    FRows = Every > 1 ? (Samples + Every - 1) / Every : Samples;
    // Past the limit the smallest k that fits is offered, once: the user may take it back.
    if (Format() == TExportFormat::Wide && Samples > SpreadsheetRowLimit && !FEveryOffered) {
        // Set before the nested call, which therefore skips this branch and ends. Later changes by
        // the user are not overruled.
        FEveryOffered = true;
        // Blocked so that setting the two widgets does not start an Update each; the single call
        // below does the work for both.
        const QSignalBlocker A(cbEvery), B(seEvery);
        cbEvery->setChecked(true);
        seEvery->setValue(
            int(std::min<qint64>(EveryForSpreadsheet(Samples), std::numeric_limits<int>::max())));
        Update();
        return;
    }
    seEvery->setEnabled(cbEvery->isChecked());
    lblRows->setText(FRows == 1 ? QStringLiteral("1 row")
                                : QStringLiteral("%1 rows").arg(Count(FRows)));
    // Tests the full count, so the text stays once thinning makes the rows fit, and then tells
    // which samples are written instead of what would be cut off.
    if (Format() == TExportFormat::Wide && Samples > SpreadsheetRowLimit)
        lblWarning->setText(
            QStringLiteral("%1 samples are more rows than a spreadsheet opens (%2)%3")
                .arg(Count(Samples), Count(SpreadsheetRowLimit),
                     OverLimit() ? QStringLiteral(": it will show only the first %1.")
                                       .arg(Count(SpreadsheetRowLimit))
                                 : QStringLiteral(": every %1 is written.").arg(Ordinal(Every))));
    else
        lblWarning->clear();
    lblWarning->setVisible(!lblWarning->text().isEmpty());
    // The suggestion follows the format and the thinning until the user types or browses for a
    // name.
    if (!FNameTyped)
        edFile->setText(ExportFileName(FRun.Files.value(0), Format(), Every));
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(FRows > 0 && !edFile->text().trimmed().isEmpty());
}

void TfrmExport::Browse() {
    FileDialog->setDirectory(QFileInfo(FileName()).absolutePath());
    FileDialog->selectFile(QFileInfo(FileName()).fileName());
    const QString Chosen = ChooseFileName(*FileDialog, RunFileDialog);
    if (Chosen.isEmpty())
        return;
    // setText sends no textEdited, so the name is marked as the user's own here and Update is
    // called by hand.
    FNameTyped = true;
    edFile->setText(QDir::toNativeSeparators(Chosen));
    Update();
}

QString ExportRunWithDialog(const TExportRequest& Request,
                            const std::function<bool(TfrmExport& Dialog)>& RunDialog,
                            const TFileDialogRunner& RunFileDialog, QWidget* Parent) {
    // Declared before the dialog, which keeps a reference to it, and so destroyed after it.
    const TRunData Run = ReadRun(Request.Files, Request.FirstCharger);
    TfrmExport Dialog(Run, Request.Folder, Parent);
    // An empty runner leaves the dialog's modal default in place; RunDialog has no such fallback
    // and must be set.
    if (RunFileDialog)
        Dialog.RunFileDialog = RunFileDialog;
    if (Request.HasSpan)
        Dialog.SetZoomedSpan(Request.From, Request.To);
    if (!RunDialog(Dialog) || Dialog.FileName().isEmpty())
        return QString();
    TRunMeta Meta;
    QString Why;
    ReadRunMeta(Run.Files.value(0), Meta, Why); // the export goes on without it
    // Takes the choices from the closed dialog, which is still alive here, so the file matches the
    // rows last counted. An exception leaves before the name is returned.
    ExportRun(Run, Dialog.Format(), Dialog.Choice(), Request.Calibration, Meta, Dialog.FileName());
    return Dialog.FileName();
}
