/*
 * Turns a list of alarm lines into a column of coloured labels beside one button. SetLines first
 * cuts a long list down with Shown, then fits the number of labels to what is left and writes text
 * and colours into them, so labels live on from one call to the next. A click goes straight to
 * OnAcknowledge and leaves the lines as they are until the next SetLines.
 */
#include "ui/AlarmBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Strong enough to be seen across a room, with black or white text that stays readable.
QString LineStyle(const TAlarmBarLine& Line) {
    const char* Back = Line.Notice ? (Line.Acknowledged ? "#fde9b6" : "#f6c343")
                                   : (Line.Acknowledged ? "#f4b6b6" : "#d32f2f");
    // White goes with the strong red alone; amber and both pale shades take black.
    const char* Text = !Line.Notice && !Line.Acknowledged ? "white" : "black";
    return QStringLiteral("QLabel { background: %1; color: %2; padding: 3px 6px; "
                          "font-weight: bold; }")
        .arg(QLatin1String(Back), QLatin1String(Text));
}

} // namespace

TAlarmBar::TAlarmBar(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("AlarmBar"));
    setAccessibleName(QStringLiteral("Alarms"));
    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(2, 2, 2, 2);
    FLines = new QVBoxLayout;
    FLines->setSpacing(1);
    Row->addLayout(FLines, 1);
    btnAcknowledge = new QPushButton(QStringLiteral("&Acknowledge"));
    btnAcknowledge->setObjectName(QStringLiteral("btnAcknowledge"));
    btnAcknowledge->setToolTip(QStringLiteral("Every alarm is seen: the sound stops, the alarms "
                                              "still active stay in the bar"));
    Row->addWidget(btnAcknowledge, 0, Qt::AlignTop);
    connect(btnAcknowledge, &QPushButton::clicked, this, [this] {
        if (OnAcknowledge)
            OnAcknowledge();
    });
}

namespace {

// A bench of eight with several rules each could fill the window: past this, one line tells the
// rest (the Bench window and the Output log have every one).
constexpr std::size_t MostLines = 4;

// Up to four lines pass unchanged. Past that the first three stay and a fourth stands for the
// rest: five lines give three and "and 2 more", so the count told is at least 2.
std::vector<TAlarmBarLine> Shown(const std::vector<TAlarmBarLine>& Lines) {
    if (Lines.size() <= MostLines)
        return Lines;
    std::vector<TAlarmBarLine> Few(Lines.begin(), Lines.begin() + (MostLines - 1));
    // Both flags start true and are and-ed with each hidden line: one alarm among them makes this
    // line red, one unacknowledged entry keeps it strong.
    TAlarmBarLine Rest{QString(), true, true};
    for (std::size_t I = MostLines - 1; I < Lines.size(); ++I) {
        Rest.Notice = Rest.Notice && Lines[I].Notice;
        Rest.Acknowledged = Rest.Acknowledged && Lines[I].Acknowledged;
    }
    const std::size_t More = Lines.size() - Few.size();
    Rest.Text = QStringLiteral("and %1 more (Window \u2192 Bench shows every charger)").arg(More);
    Few.push_back(Rest);
    return Few;
}

} // namespace

void TAlarmBar::SetLines(const std::vector<TAlarmBarLine>& All) {
    const std::vector<TAlarmBarLine> Lines = Shown(All);
    while (FLabels.size() > Lines.size()) {
        delete FLabels.back();
        FLabels.pop_back();
    }
    while (FLabels.size() < Lines.size()) {
        auto* Label = new QLabel;
        Label->setObjectName(QStringLiteral("AlarmLine%1").arg(FLabels.size() + 1));
        // Plain text, so that a line with markup characters in it is shown as written.
        Label->setTextFormat(Qt::PlainText);
        Label->setWordWrap(true);
        FLines->addWidget(Label);
        FLabels.push_back(Label);
    }
    bool Unacknowledged = false;
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        FLabels[I]->setText(Lines[I].Text);
        FLabels[I]->setAccessibleName(Lines[I].Text);
        FLabels[I]->setStyleSheet(LineStyle(Lines[I]));
        // The summary line carries the flag of the lines it hides, so an unacknowledged one past
        // the limit still enables the button.
        Unacknowledged = Unacknowledged || !Lines[I].Acknowledged;
    }
    btnAcknowledge->setEnabled(Unacknowledged);
}

QStringList TAlarmBar::Texts() const {
    QStringList All;
    for (const QLabel* Label : FLabels)
        All << Label->text();
    return All;
}
