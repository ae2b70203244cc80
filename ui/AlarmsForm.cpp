/*
 * A dialog around one line of text that is parsed again at each change. Check asks Problem, which
 * hands the trimmed text to TAlarmRules::Parse, and from the answer sets the message and whether
 * OK can be pressed. Nothing is stored here: Rules gives the text to whoever opened the dialog.
 */
#include "ui/AlarmsForm.h"

#include "alarms/alarmrules.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds a degree sign, so the constructor decodes it with fromUtf8; read as Latin-1 it would show
// a stray character.
const char RulesHelp[] =
    "Rules separated by \";\", each one of:\n"
    "  voltage>V   voltage<V   current>A   temperature>counts   temperature_C>\u00B0C\n"
    "  error   end   nodata>seconds   lost>seconds   duration>seconds\n"
    "An alarm is raised when its rule holds for two samples in a row (nodata and lost: for the "
    "seconds given), and cleared when it has not held for two samples past 1% of its limit. "
    "\"end\" is a notice when a charge ends. The monitor only listens: an alarm tells you, it "
    "never stops the charger.";

} // namespace

TfrmAlarms::TfrmAlarms(const QString& Charger, const QString& Rules, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("Alarms \u2014 %1").arg(Charger));
    edtRules = new QLineEdit(Rules);
    edtRules->setObjectName(QStringLiteral("edtRules"));
    edtRules->setAccessibleName(QStringLiteral("Alarm rules"));
    edtRules->setPlaceholderText(QStringLiteral("temperature>330; nodata>30; error; end"));
    auto* Help = new QLabel(QString::fromUtf8(RulesHelp));
    Help->setObjectName(QStringLiteral("lblHelp"));
    Help->setWordWrap(true);
    lblProblem = new QLabel;
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = Buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    auto* Label = new QLabel(QStringLiteral("&Rules:"));
    Label->setBuddy(edtRules);
    Layout->addWidget(Label);
    Layout->addWidget(edtRules);
    Layout->addWidget(lblProblem);
    Layout->addWidget(Help);
    Layout->addWidget(Buttons);
    connect(edtRules, &QLineEdit::textChanged, this, [this] { Check(); });
    // The field was filled before textChanged was connected, so the first check is made by hand.
    // It goes before the resize because a hidden message takes no room in the size hint.
    Check();
    resize(560, sizeHint().height());
}

QString TfrmAlarms::Rules() const {
    return edtRules->text().trimmed();
}

// Parses afresh on each call and joins several problems into one line.
QString TfrmAlarms::Problem() const {
    return TAlarmRules::Parse(Rules()).Problems.join(QStringLiteral("; "));
}

void TfrmAlarms::Check() {
    const QString Why = Problem();
    lblProblem->setText(Why.isEmpty() ? QString() : QStringLiteral("Not a rule: ") + Why);
    // Hidden rather than left blank, so that the layout gives its room back while there is nothing
    // to tell.
    lblProblem->setVisible(!Why.isEmpty());
    btnOk->setEnabled(Why.isEmpty());
}
