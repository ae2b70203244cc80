/*
 * Draws one charger's values as a framed tile of labels with a button. SetValues does the work: it
 * returns at once when nothing differs from the values last shown, otherwise it rewrites the
 * texts, hides the lines that are empty, and renews the style sheets only where a colour changes.
 * FShown, FValues and FSwatch remember what is on screen for those tests. The constructor ends
 * with a first SetValues, so a tile is complete before its owner gives it anything.
 */
#include "ui/ChargerTile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString Unknown = QStringLiteral("\u2014");

// A value that is NaN or infinite becomes the dash alone, without its unit; 12.346 with two
// decimals and "V" becomes "12.35 V".
QString Figure(double Value, int Decimals, const QString& Unit) {
    if (!std::isfinite(Value))
        return Unknown;
    const QString Text = QString::number(Value, 'f', Decimals);
    return Unit.isEmpty() ? Text : Text + ' ' + Unit;
}

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Accessible) {
    auto* Label = new QLabel(Parent);
    Label->setObjectName(QLatin1String(Name));
    Label->setAccessibleName(Accessible);
    return Label;
}

// NaN compares unequal to itself. Without the second test a tile with a missing reading would
// differ from itself and be redrawn at each SetValues.
bool Same(double A, double B) {
    return A == B || (std::isnan(A) && std::isnan(B));
}

} // namespace

// SetValues skips the redraw when this holds, so a new field that the tile shows must be compared
// here too, or its changes may stay unseen.
bool TChargerTileValues::operator==(const TChargerTileValues& O) const {
    return Charger == O.Charger && Station == O.Station && State == O.State &&
           Same(Voltage, O.Voltage) && Same(Current, O.Current) &&
           Same(Temperature, O.Temperature) && TemperatureUnit == O.TemperatureUnit &&
           Same(ChargeTime, O.ChargeTime) && Same(AmpHours, O.AmpHours) && Look == O.Look &&
           AlarmText == O.AlarmText && OfflineSince == O.OfflineSince && Color == O.Color &&
           Health == O.Health && Outcome == O.Outcome;
}

// Hours, minutes and seconds, with the fraction cut off: 3725.9 becomes 3725 and then "1:02:05".
// Hours are neither padded nor wrapped into days, so 100 hours read "100:00:00". NaN, negative
// times and those above 1e9 seconds give the dash, which also keeps the conversion to an integer
// within range.
QString ChargeTimeText(double Seconds) {
    if (!std::isfinite(Seconds) || Seconds < 0 || Seconds > 1e9)
        return Unknown;
    const qint64 Whole = qint64(Seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(Whole / 3600)
        .arg(Whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Whole % 60, 2, 10, QLatin1Char('0'));
}

// No default case, so that a compiler which checks switches can point out a look that has been
// added but not handled. tlNormal leaves the switch for the colour after it.
QColor TChargerTile::BorderColor(TChargerTileValues::TLook Look) {
    switch (Look) {
    case TChargerTileValues::tlRaised:
        return QColor(0xC6, 0x28, 0x28);
    case TChargerTileValues::tlAcknowledged:
        return QColor(0xFF, 0x8F, 0x00);
    case TChargerTileValues::tlOffline:
        return QColor(0x9E, 0x9E, 0x9E);
    case TChargerTileValues::tlNormal:
        break;
    }
    return QColor(0x60, 0x7D, 0x8B);
}

// The light partner of BorderColor for the same look; a new look needs a case in both.
QColor TChargerTile::BackgroundColor(TChargerTileValues::TLook Look) {
    switch (Look) {
    case TChargerTileValues::tlRaised:
        return QColor(0xFF, 0xCD, 0xD2);
    case TChargerTileValues::tlAcknowledged:
        return QColor(0xFF, 0xE0, 0xB2);
    case TChargerTileValues::tlOffline:
        return QColor(0xE0, 0xE0, 0xE0);
    case TChargerTileValues::tlNormal:
        break;
    }
    return QColor(0xFA, 0xFA, 0xFA);
}

TChargerTile::TChargerTile(QWidget* Parent) : QFrame(Parent) {
    // The style sheet in SetValues selects the frame and its labels by this name; change one and
    // the other must follow.
    setObjectName(QStringLiteral("ChargerTile"));
    // Tiles alike in size, however few a station has.
    setFixedWidth(260);
    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(10, 8, 10, 8);
    lblCharger = NewLabel(this, "lblCharger", QStringLiteral("Charger"));
    QFont Bold = lblCharger->font();
    Bold.setBold(true);
    lblCharger->setFont(Bold);
    lblStation = NewLabel(this, "lblStation", QStringLiteral("Station"));
    lblState = NewLabel(this, "lblState", QStringLiteral("State"));
    lblVoltage = NewLabel(this, "lblVoltage", QStringLiteral("Voltage"));
    lblCurrent = NewLabel(this, "lblCurrent", QStringLiteral("Current"));
    lblTemperature = NewLabel(this, "lblTemperature", QStringLiteral("Temperature"));
    lblTime = NewLabel(this, "lblTime", QStringLiteral("Time in charge"));
    lblCharge = NewLabel(this, "lblCharge", QStringLiteral("Charge so far"));
    lblAlarm = NewLabel(this, "lblAlarm", QStringLiteral("Alarms"));
    // A tile's width is fixed, so a long alarm text has to grow downwards.
    lblAlarm->setWordWrap(true);
    lblColor = NewLabel(this, "lblColor", QStringLiteral("Colour"));
    lblColor->setFixedSize(14, 14);
    lblHealth = NewLabel(this, "lblHealth", QStringLiteral("Line health"));
    lblOutcome = NewLabel(this, "lblOutcome", QStringLiteral("Outcome"));
    btnWatch = new QPushButton(QStringLiteral("Watch"), this);
    btnWatch->setObjectName(QStringLiteral("btnWatch"));
    btnWatch->setToolTip(QStringLiteral("Plots this charger's samples as they come"));
    connect(btnWatch, &QPushButton::clicked, this, [this] {
        if (OnWatch)
            OnWatch();
    });
    auto* Name = new QHBoxLayout;
    Name->setSpacing(6);
    Name->addWidget(lblColor);
    Name->addWidget(lblCharger, 1);
    Grid->addLayout(Name, 0, 0);
    Grid->addWidget(lblStation, 0, 1, Qt::AlignRight);
    Grid->addWidget(lblState, 1, 0, 1, 2);
    Grid->addWidget(lblVoltage, 2, 0);
    Grid->addWidget(lblCurrent, 2, 1);
    Grid->addWidget(lblTemperature, 3, 0);
    Grid->addWidget(lblTime, 3, 1);
    Grid->addWidget(lblCharge, 4, 0);
    Grid->addWidget(btnWatch, 4, 1, Qt::AlignRight);
    Grid->addWidget(lblOutcome, 5, 0, 1, 2);
    Grid->addWidget(lblHealth, 6, 0, 1, 2);
    Grid->addWidget(lblAlarm, 7, 0, 1, 2);
    // Comes last because it writes to the labels made above. FShown is still false, so the empty
    // values are drawn although they equal the ones held.
    SetValues(TChargerTileValues());
}

// The tile's own font is read but not changed, so a second call gives the same sizes: 9 points
// become 13.5 each time. Fonts are set on the labels one by one, which leaves the button at its
// normal size.
void TChargerTile::SetLarge() {
    setFixedWidth(380);
    QFont Big = font();
    Big.setPointSizeF(Big.pointSizeF() * 1.5);
    for (QLabel* Label : findChildren<QLabel*>()) {
        QFont F = Big;
        F.setBold(Label == lblCharger || Label == lblVoltage || Label == lblCurrent ||
                  Label == lblTemperature);
        Label->setFont(F);
    }
    lblColor->setFixedSize(20, 20);
}

void TChargerTile::SetValues(const TChargerTileValues& V) {
    if (FShown && V == FValues)
        return;
    // A new style sheet polishes every child again: only when the look changes.
    const bool NewLook = !FShown || V.Look != FValues.Look;
    // Set after the comparison above, which needs to know whether anything was shown before and
    // with which look.
    FShown = true;
    FValues = V;
    lblCharger->setText(V.Charger);
    lblStation->setText(V.Station);
    if (V.Look == TChargerTileValues::tlOffline) {
        // A time alone is enough for today; an earlier day needs its date, and gives up the
        // seconds for it.
        const bool Today = V.OfflineSince.date() == QDate::currentDate();
        lblState->setText(V.OfflineSince.isValid()
                              ? "offline since " +
                                    V.OfflineSince.toString(Today ? "HH:mm:ss" : "yyyy-MM-dd HH:mm")
                              : QStringLiteral("offline"));
    } else {
        lblState->setText(V.State);
    }
    lblVoltage->setText(Figure(V.Voltage, 2, QStringLiteral("V")));
    lblCurrent->setText(Figure(V.Current, 2, QStringLiteral("A")));
    // Uncalibrated, the charger's ADC counts, said so: a bare 330 reads as degrees.
    lblTemperature->setText(
        "T " + Figure(V.Temperature, V.TemperatureUnit.isEmpty() ? 0 : 1,
                      V.TemperatureUnit.isEmpty() ? QStringLiteral("counts") : V.TemperatureUnit));
    lblTime->setText(ChargeTimeText(V.ChargeTime));
    lblCharge->setText(Figure(V.AmpHours, 3, QStringLiteral("Ah")));
    lblAlarm->setText(V.AlarmText);
    lblAlarm->setVisible(!V.AlarmText.isEmpty());
    lblOutcome->setText(V.Outcome);
    lblOutcome->setVisible(!V.Outcome.isEmpty());
    lblHealth->setText(V.Health);
    lblHealth->setVisible(!V.Health.isEmpty());
    lblColor->setVisible(V.Color.isValid());
    // The swatch has its own memory, apart from the look: a charger's colour seldom changes while
    // its figures do. A colour that goes away and comes back the same needs no new style sheet.
    if (V.Color.isValid() && V.Color != FSwatch) {
        FSwatch = V.Color;
        lblColor->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid #424242;").arg(V.Color.name()));
    }
    if (NewLook) {
        const QColor Border = BorderColor(V.Look);
        const QColor Back = BackgroundColor(V.Look);
        // Greyer text for an offline tile, near black for the other looks.
        const QColor Text = V.Look == TChargerTileValues::tlOffline ? QColor(0x61, 0x61, 0x61)
                                                                    : QColor(0x21, 0x21, 0x21);
        setStyleSheet(QStringLiteral("#ChargerTile { border: 3px solid %1; border-radius: 4px; "
                                     "background-color: %2; } #ChargerTile QLabel { color: %3; }")
                          .arg(Border.name(), Back.name(), Text.name()));
    }
    setAccessibleName(V.Charger + " at " + V.Station);
    // Taken from the label, so it must follow the state text set above; a screen reader then hears
    // "offline since" with its time, and the alarms after it.
    setAccessibleDescription(lblState->text() +
                             (V.AlarmText.isEmpty() ? QString() : ". " + V.AlarmText));
}
