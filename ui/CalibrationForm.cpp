/*
 * Edits one calibration through a list of kinds, a page of number fields for each, and a live
 * preview. A change to a field, the kind or the reading runs UpdatePreview, which asks Problem and
 * then Calibration; both go through Read, the one place where the fields become a
 * TTemperatureCalibration. The list, the pages and TKindItem share one order, so an index from one
 * serves in the others. The constructor builds the widgets first and chooses the kind last,
 * because that choice already runs the preview.
 */
#include "ui/CalibrationForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The highest reading a frame carries: the temperature is an unsigned 16-bit count.
constexpr int MostCounts = 65535;

// A number as the user's locale writes it, or as C does: a pasted "0.125" is read too.
bool ReadNumber(const QLineEdit* Edit, double& Value) {
    bool Ok = false;
    const QString Text = Edit->text().trimmed();
    Value = QLocale().toDouble(Text, &Ok);
    if (!Ok)
        Value = Text.toDouble(&Ok);
    return Ok;
}

// The fewest digits that read back as the same double, so that a value shown and confirmed
// untouched is not rounded: 0.1 is written with one decimal, not seventeen.
QString NumberText(double Value) {
    return QLocale().toString(Value, 'g', QLocale::FloatingPointShortest);
}

// A row of a form: its label, named and bound to the field it names.
void AddRow(QFormLayout* Form, const char* Name, const QString& Text, QWidget* Field) {
    auto* Label = new QLabel(Text);
    Label->setObjectName(QLatin1String(Name));
    Label->setBuddy(Field);
    Form->addRow(Label, Field);
}

// The first letter of a reason made upper case, for a text that stands alone.
QString Sentence(const QString& Text) {
    // The empty text is tested first because front() needs at least one character.
    return Text.isEmpty() ? Text : Text.front().toUpper() + Text.mid(1);
}

} // namespace

TfrmCalibration::TfrmCalibration(const QString& Charger, const TTemperatureCalibration& Current,
                                 int PreviewCounts, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("frmCalibration"));
    setWindowTitle(QStringLiteral("Temperature Calibration \u2014 ") + Charger);

    cbKind = new QComboBox;
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->setAccessibleName(QStringLiteral("Kind of calibration"));
    // In the order of TKindItem: Read compares the row's index with kiLinear and kiNtc, and the
    // same index picks the page.
    cbKind->addItems(
        {QStringLiteral("None: the counts as they come"),
         QStringLiteral("Linear: \u00B0C = gain \u00D7 counts + offset"),
         QStringLiteral("NTC thermistor to ground, series resistor to the reference")});

    // The text is set before the signal is connected. UpdatePreview uses btnOk, edCounts and
    // lblPreview, which do not exist yet while the fields are being made, so it must not run from
    // here.
    const auto MakeEdit = [this](const char* Name, const QString& Accessible, double Value) {
        auto* Edit = new QLineEdit(NumberText(Value));
        Edit->setObjectName(QLatin1String(Name));
        Edit->setAccessibleName(Accessible);
        connect(Edit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
        return Edit;
    };
    // Fills the fields of the kinds that are not in use: with a linear calibration, gain and
    // offset come from Current and the four thermistor fields from here.
    const TTemperatureCalibration Defaults;
    const bool Linear = Current.Kind == TCalibrationKind::Linear;
    const bool Ntc = Current.Kind == TCalibrationKind::Ntc;
    edGain = MakeEdit("edGain", QStringLiteral("Gain, \u00B0C per count"),
                      (Linear ? Current : Defaults).Gain);
    edOffset = MakeEdit("edOffset", QStringLiteral("Offset, \u00B0C at 0 counts"),
                        (Linear ? Current : Defaults).Offset);
    edBeta = MakeEdit("edBeta", QStringLiteral("Beta, K"), (Ntc ? Current : Defaults).Beta);
    edNominal = MakeEdit("edNominal", QStringLiteral("Resistance at 25 \u00B0C, ohms"),
                         (Ntc ? Current : Defaults).NominalOhms);
    edSeries = MakeEdit("edSeries", QStringLiteral("Series resistor, ohms"),
                        (Ntc ? Current : Defaults).SeriesOhms);
    edFullScale = MakeEdit("edFullScale", QStringLiteral("ADC full scale, counts"),
                           (Ntc ? Current : Defaults).FullScale);

    auto* NonePage =
        new QLabel(QStringLiteral("The temperature is shown in the charger's ADC counts."));
    NonePage->setObjectName(QStringLiteral("NonePage"));
    NonePage->setWordWrap(true);
    auto* LinearPage = new QWidget;
    LinearPage->setObjectName(QStringLiteral("LinearPage"));
    auto* LinearForm = new QFormLayout(LinearPage);
    AddRow(LinearForm, "lblGain", QStringLiteral("Gain, \u00B0C per count:"), edGain);
    AddRow(LinearForm, "lblOffset", QStringLiteral("Offset, \u00B0C:"), edOffset);
    auto* NtcPage = new QWidget;
    NtcPage->setObjectName(QStringLiteral("NtcPage"));
    auto* NtcForm = new QFormLayout(NtcPage);
    AddRow(NtcForm, "lblBeta", QStringLiteral("Beta, K:"), edBeta);
    AddRow(NtcForm, "lblNominal", QStringLiteral("Resistance at 25 \u00B0C, \u03A9:"), edNominal);
    AddRow(NtcForm, "lblSeries", QStringLiteral("Series resistor, \u03A9:"), edSeries);
    AddRow(NtcForm, "lblFullScale", QStringLiteral("ADC full scale, counts:"), edFullScale);
    // Pages are added in the order of TKindItem, since the list's index is passed on as the page's
    // index.
    Pages = new QStackedWidget;
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addWidget(NonePage);
    Pages->addWidget(LinearPage);
    Pages->addWidget(NtcPage);

    edCounts = new QSpinBox;
    edCounts->setObjectName(QStringLiteral("edCounts"));
    edCounts->setAccessibleName(QStringLiteral("Counts to preview"));
    // The range goes first: a spin box starts with a maximum of 99 and would cut a reading of 512
    // down to that.
    edCounts->setRange(0, MostCounts);
    edCounts->setValue(PreviewCounts);
    connect(edCounts, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    lblPreview = new QLabel;
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setWordWrap(true);
    auto* PreviewForm = new QFormLayout;
    AddRow(PreviewForm, "lblCounts", QStringLiteral("Reading:"), edCounts);
    AddRow(PreviewForm, "lblGives", QStringLiteral("Gives:"), lblPreview);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // Checks once more before closing, so that accepting does not rest on the button's state
    // alone.
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Problem().isEmpty())
            accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(cbKind);
    Layout->addWidget(Pages);
    Layout->addLayout(PreviewForm);
    Layout->addStretch();
    Layout->addWidget(Buttons);

    // Connected once the pages, the preview and OK exist, as the choice of kind just below can set
    // it off.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this](int Index) {
        Pages->setCurrentIndex(Index);
        UpdatePreview();
    });
    cbKind->setCurrentIndex(Linear ? kiLinear : Ntc ? kiNtc : kiNone);
    // The list already stands at its first row after addItems, so choosing kiNone sends no signal.
    // Page and preview are therefore set by hand, which for the other kinds merely repeats what
    // the signal did.
    Pages->setCurrentIndex(cbKind->currentIndex());
    UpdatePreview();
}

// Builds a calibration from the chosen kind's fields and reports through Why, which ends up empty
// when the numbers are good. Check Why before using the result: on failure it still comes back,
// partly filled.
TTemperatureCalibration TfrmCalibration::Read(QString& Why) const {
    // Ties each field to its kind and to the member it fills. A new number needs a row here as
    // well as its field, or it is shown but not read.
    const struct {
        int Kind;
        const QLineEdit* Edit;
        double TTemperatureCalibration::*Member;
    } Fields[] = {
        {kiLinear, edGain, &TTemperatureCalibration::Gain},
        {kiLinear, edOffset, &TTemperatureCalibration::Offset},
        {kiNtc, edBeta, &TTemperatureCalibration::Beta},
        {kiNtc, edNominal, &TTemperatureCalibration::NominalOhms},
        {kiNtc, edSeries, &TTemperatureCalibration::SeriesOhms},
        {kiNtc, edFullScale, &TTemperatureCalibration::FullScale},
    };
    const int Kind = cbKind->currentIndex();
    TTemperatureCalibration Entered;
    Entered.Kind = Kind == kiLinear ? TCalibrationKind::Linear
                   : Kind == kiNtc  ? TCalibrationKind::Ntc
                                    : TCalibrationKind::None;
    for (const auto& F : Fields) {
        // Fields of other kinds are passed over, so a half-typed beta does not block a linear
        // calibration.
        if (F.Kind != Kind)
            continue;
        double Value = 0;
        if (!ReadNumber(F.Edit, Value)) {
            // Stops at the first field that cannot be read and names it by its accessible name, as
            // in "Beta, K: not a number".
            Why = QStringLiteral("%1: not a number").arg(F.Edit->accessibleName());
            return Entered;
        }
        Entered.*(F.Member) = Value;
    }
    // Each number can be read by now; whether they make sense together is for the calibration
    // itself to say. An empty answer stays empty and means success.
    Why = Sentence(Entered.Problem());
    return Entered;
}

// Gives a default-constructed calibration when the fields do not make one. That looks like any
// other result, so ask Problem to tell the two apart.
TTemperatureCalibration TfrmCalibration::Calibration() const {
    QString Why;
    const TTemperatureCalibration Entered = Read(Why);
    return Why.isEmpty() ? Entered : TTemperatureCalibration();
}

QString TfrmCalibration::Problem() const {
    QString Why;
    Read(Why);
    return Why;
}

QString TfrmCalibration::PreviewText() const {
    return lblPreview->text();
}

void TfrmCalibration::UpdatePreview() {
    // The local name hides the method, hence this->. The one text decides both whether OK is
    // enabled and what stands in place of the preview.
    const QString Problem = this->Problem();
    btnOk->setEnabled(Problem.isEmpty());
    if (!Problem.isEmpty()) {
        lblPreview->setText(Problem);
        return;
    }
    const int Counts = edCounts->value();
    const TTemperatureCalibration Entered = Calibration();
    // Kind none ends here: a reading of 512 gives "512 counts, shown as counts".
    if (!Entered.Calibrated()) {
        lblPreview->setText(QStringLiteral("%1 counts, shown as counts").arg(Counts));
        return;
    }
    const double Celsius = Entered.Celsius(Counts);
    // NaN is how Celsius says that a reading has no temperature. It is told in words and does not
    // disable OK, because the fault lies in the reading and not in the numbers entered.
    lblPreview->setText(
        std::isnan(Celsius)
            ? QStringLiteral("%1 counts give no temperature (a sensor open or shorted)").arg(Counts)
            : QStringLiteral("%1 counts = %2 \u00B0C")
                  .arg(Counts)
                  .arg(CelsiusText(Celsius, QLocale().decimalPoint().front())));
}
