// The main window's wiring of the alarms: the bar, the sound, Settings -> Alarms... and the
// chargers' rules.
#include "app/MainForm.h"

#include "chargers/charger.h"
#include "station/benchalarms.h"
#include "station/chargerbench.h"
#include "ui/AlarmBar.h"
#include "ui/AlarmsForm.h"
#include "ui/MsgForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>

// Settings1 and ProgramOptions1 must exist by now, as the menu item goes in before the latter. The
// callback looks at frmMessages at each message, so a message that comes without that window is
// dropped.
void TfrmMain::BuildAlarms() {
    Alarms = std::make_unique<TBenchAlarms>([this](uint8_t Kind, const QString& Text) {
        if (frmMessages)
            frmMessages->AddMessage(Kind, Text);
    });
    addToolBarBreak();
    AlarmToolBar = addToolBar(QStringLiteral("Alarms"));
    AlarmToolBar->setObjectName(QStringLiteral("AlarmToolBar"));
    AlarmToolBar->setMovable(false);
    AlarmToolBar->setFloatable(false);
    AlarmToolBar->toggleViewAction()->setVisible(false); // shown while an alarm is
    AlarmBar = new TAlarmBar;
    AlarmBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AlarmBar->OnAcknowledge = [this] { AcknowledgeAlarms(); };
    AlarmToolBar->addWidget(AlarmBar);
    AlarmToolBar->hide();

    Alarms1 = new QAction(QString::fromUtf8("Alarms\u2026"), this);
    Alarms1->setObjectName("Alarms1");
    Settings1->insertAction(ProgramOptions1, Alarms1);
    connect(Alarms1, &QAction::triggered, this, [this] { Alarms1Click(); });
    // Alarms1Click and the Chargers dialog both run the rules dialog through this member; in
    // Alarms1Click false leaves the rules as they were.
    RunAlarmsDialog = [](TfrmAlarms& Dialog) { return Dialog.exec() == QDialog::Accepted; };
    Beep = [] { QApplication::beep(); };
}

// Builds the bar anew from the bench. Each call beeps while the option is on and an alarm is
// unacknowledged, so an extra call is an extra beep.
void TfrmMain::ShowAlarms() {
    std::vector<TAlarmBarLine> Lines;
    for (const TShownAlarm& Shown : TBenchAlarms::Active(*Bench))
        Lines.push_back({Shown.Text, Shown.Notice, Shown.Acknowledged});
    AlarmBar->SetLines(Lines);
    AlarmToolBar->setVisible(!Lines.empty());
    if (Options.Switch(QStringLiteral("AlarmSound")) && TBenchAlarms::Unacknowledged(*Bench))
        Beep();
}

// The bench is told first, because ShowAlarms reads from it what is still unacknowledged.
void TfrmMain::AcknowledgeAlarms() {
    TBenchAlarms::Acknowledge(*Bench);
    ShowAlarms();
}

// Edits the first charger's rules only. Rules with a problem are dropped even when the dialog was
// accepted.
void TfrmMain::Alarms1Click() {
    RunCommand([this] {
        if (!Bench->Loaded())
            return;
        const TCharger& First = Bench->First();
        TfrmAlarms Dialog(First.Name(), First.Settings().Alarms, this);
        if (!RunAlarmsDialog(Dialog) || !Dialog.Problem().isEmpty())
            return;
        SetChargerAlarms(First.Number(), Dialog.Rules());
    });
}

// Also the Chargers dialog's way to set rules. The bench takes them first, since both calls after
// it read the bench.
void TfrmMain::SetChargerAlarms(int Number, const QString& Rules) {
    Bench->SetAlarms(Number, Rules);
    Alarms->TellProblems(*Bench);
    ShowAlarms();
}
