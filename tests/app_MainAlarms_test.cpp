// Alarms in the real main window: Settings -> Alarms..., the bar with its red and amber lines and
// Acknowledge, the Output log's lines, the sound until acknowledged, the events file beside the
// run file, the user's program, and rules that are no rules.
#include "testmainform.h"

#include "alarms/alarmevents.h"
#include "chargers/charger.h"
#include "chargers/chargerstore.h"
#include "station/chargerbench.h"
#include "ui/AlarmBar.h"
#include "ui/AlarmsForm.h"
#include "ui/BenchForm.h"
#include "ui/ChargerTile.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);

namespace {

class AlarmWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        w->Beep = [this] { ++Beeps; };
        BeforeShow();
        Show();
        w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
        w->ApplyOptions();
    }
    virtual void BeforeShow() {}
    // Sets charger 1's rules as a user would, in Settings -> Alarms....
    void SetRules(const QString& Rules) {
        w->RunAlarmsDialog = [Rules](TfrmAlarms& Dialog) {
            Dialog.edtRules->setText(Rules);
            return Dialog.btnOk->isEnabled();
        };
        w->Alarms1->trigger();
    }
    void Voltages(std::initializer_list<double> Values) {
        for (const double V : Values) {
            TChargeSample S{T += 1, V, 300, 1, 6, 0};
            ASSERT_TRUE(w->Communicator->Samples.Put(&S));
        }
        w->RefreshDisplay();
    }
    QStringList EventRows() const {
        QFile File(AlarmEventsFileOf(w->RunLog->FileName()));
        return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()).split('\n')
                                              : QStringList();
    }

    int Beeps = 0;
    double T = 0;
};

TEST_F(AlarmWindowTest, AnAlarmShowsInTheBarTheLogAndTheEventsFileUntilItClears) {
    EXPECT_FALSE(w->AlarmToolBar->isVisibleTo(w.get()));
    SetRules("voltage>13; end");
    EXPECT_EQ(LoadChargers()[0].Alarms, "voltage>13; end");

    Voltages({12.5, 13.4}); // held for one sample only
    EXPECT_FALSE(w->AlarmToolBar->isVisibleTo(w.get()));
    Voltages({13.6});
    ASSERT_TRUE(w->AlarmToolBar->isVisibleTo(w.get()));
    ASSERT_EQ(w->AlarmBar->Texts().size(), 1);
    EXPECT_TRUE(w->AlarmBar->Texts()[0].startsWith("Charger 1: voltage 13.6 V above 13 since "))
        << w->AlarmBar->Texts()[0].toStdString();
    EXPECT_TRUE(LogLines().contains("[Warning] Alarm: Charger 1: voltage 13.6 V above 13."))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(Beeps, 1);
    Voltages({13.7});
    EXPECT_EQ(Beeps, 2) << "the sound goes on until acknowledged";

    EXPECT_TRUE(w->AlarmBar->btnAcknowledge->isEnabled());
    w->AlarmBar->btnAcknowledge->click();
    EXPECT_FALSE(w->AlarmBar->btnAcknowledge->isEnabled());
    EXPECT_EQ(w->AlarmBar->Texts().size(), 1) << "still active";
    Voltages({13.5});
    EXPECT_EQ(Beeps, 2);

    // Below the limit but within its margin: still raised; past it for two samples: cleared.
    Voltages({12.95, 12.95, 12.8});
    EXPECT_EQ(w->AlarmBar->Texts().size(), 1);
    Voltages({12.8});
    EXPECT_FALSE(w->AlarmToolBar->isVisibleTo(w.get()));
    EXPECT_TRUE(LogLines().contains("[Info] Alarm cleared: Charger 1: voltage back at 12.8 V "
                                    "(limit 13)."))
        << LogLines().join('\n').toStdString();

    const QStringList Rows = EventRows();
    ASSERT_GE(Rows.size(), 4) << Rows.join('\n').toStdString();
    EXPECT_EQ(Rows[0], AlarmEventsHeader);
    EXPECT_TRUE(Rows[1].contains(",Charger 1,raised,voltage>13,13.6,")) << Rows[1].toStdString();
    EXPECT_TRUE(Rows[2].contains(",acknowledged,")) << Rows[2].toStdString();
    EXPECT_TRUE(Rows[3].contains(",cleared,voltage>13,12.8,")) << Rows[3].toStdString();
}

TEST(AlarmsDialog, RulesThatAreNoRulesAreRefused) {
    TfrmAlarms Dialog("Charger 1", "voltage>13; volts>3");
    EXPECT_EQ(Dialog.windowTitle(), QString::fromUtf8("Alarms \u2014 Charger 1"));
    EXPECT_FALSE(Dialog.btnOk->isEnabled());
    EXPECT_TRUE(Dialog.lblProblem->text().contains("volts>3"));
    Dialog.edtRules->setText("voltage>13; nodata>30");
    EXPECT_TRUE(Dialog.btnOk->isEnabled());
    EXPECT_EQ(Dialog.Rules(), "voltage>13; nodata>30");
}

// A text stored by another program, or by hand: its good rules work, the bad part is told once.
TEST_F(MainWindowFixture, StoredRulesThatAreNoRulesAreNamedOnceAndTheOthersWork) {
    StoreChargerAlarms(1, "volts>3; voltage>13");
    w->Beep = [] {};
    Show();
    const QStringList Told = LogLines().filter("alarm rule");
    ASSERT_EQ(Told.size(), 1) << LogLines().join('\n').toStdString();
    EXPECT_EQ(Told[0], "[Warning] Charger 1: alarm rule 'volts>3': no such rule. The other "
                       "rules work.");
    for (double T : {1.0, 2.0}) {
        TChargeSample S{T, 13.5, 300, 1, 6, 0};
        ASSERT_TRUE(w->Communicator->Samples.Put(&S));
    }
    w->RefreshDisplay();
    w->RefreshDisplay();
    EXPECT_EQ(w->AlarmBar->Texts().size(), 1);
    EXPECT_EQ(LogLines().filter("alarm rule").size(), 1);
}

TEST_F(AlarmWindowTest, TheUsersProgramGetsTheAlarmInItsEnvironmentWithoutAShell) {
    const QString Out = dir.filePath("alarm.txt");
    const QString Script = dir.filePath("alarm.sh");
    ASSERT_TRUE(WriteFile(Script, "printf '%s|%s|%s\\n' \"$CM_ALARM_CHARGER\" \"$CM_ALARM_RULE\" "
                                  "\"$1\" >> \"$2\"\n"));
    w->Options.SetValue(
        "AlarmProgram",
        QStringLiteral("/bin/sh \"%1\" \"$(touch gone);\" \"%2\"").arg(Script, Out));
    w->ApplyOptions();
    SetRules("voltage>13");
    Voltages({13.5, 13.5});
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Out); }, 30000));
    EXPECT_EQ(ReadFile(Out), "Charger 1|voltage>13|$(touch gone);\n");
    EXPECT_FALSE(QFile::exists("gone"));
}

// A bench of many alarms keeps the bar to four lines: the fourth tells how many more, as red as
// the worst of them.
TEST(AlarmBarTest, PastFourLinesOneTellsTheRest) {
    TAlarmBar Bar;
    std::vector<TAlarmBarLine> Lines;
    for (int I = 1; I <= 7; ++I)
        Lines.push_back({QStringLiteral("Charger %1: voltage above 14").arg(I), I > 5, I < 5});
    Bar.SetLines(Lines);
    const QStringList Texts = Bar.Texts();
    ASSERT_EQ(Texts.size(), 4);
    EXPECT_EQ(Texts[2], "Charger 3: voltage above 14");
    EXPECT_EQ(Texts[3], QString::fromUtf8("and 4 more (Window \u2192 Bench shows every charger)"));
    EXPECT_TRUE(Bar.btnAcknowledge->isEnabled()) << "charger 5's alarm waits, among the rest";
    Lines.resize(4);
    Bar.SetLines(Lines);
    EXPECT_EQ(Bar.Texts().size(), 4);
    EXPECT_EQ(Bar.Texts()[3], "Charger 4: voltage above 14");
}

// Window -> Bench: a tile per charger with its readings, red while an alarm of its charger waits,
// amber once acknowledged; a tile's Show Curves brings that charger's curves forward.
class BenchWindowTest : public AlarmWindowTest {
protected:
    void BeforeShow() override { AddCharger(LoadChargers()); } // charger 2, stored
    TChargerTile& Tile(std::size_t I) const { return *w->frmBench->Tiles().at(I); }
};

TEST_F(BenchWindowTest, ATilePerChargerRedWhileItsAlarmWaits) {
    ASSERT_EQ(w->Chargers.size(), 2u);
    SetRules("voltage>13");
    w->Bench1->trigger();
    ASSERT_TRUE(w->frmBench);
    EXPECT_EQ(w->MdiArea->activeSubWindow(), w->frmBench->parentWidget());
    ASSERT_EQ(w->frmBench->Tiles().size(), 2u);
    EXPECT_EQ(Tile(0).lblCharger->text(), "Charger 1");
    EXPECT_EQ(Tile(1).lblCharger->text(), "Charger 2");
    const uint32_t Bgr = w->Chargers[1]->Settings().Color;
    EXPECT_EQ(Tile(1).Values().Color,
              QColor(int(Bgr & 0xFF), int(Bgr >> 8 & 0xFF), int(Bgr >> 16 & 0xFF)));

    Voltages({12.5});
    EXPECT_EQ(Tile(0).lblVoltage->text(), "12.50 V");
    EXPECT_EQ(Tile(0).lblOutcome->text(), "Running");
    EXPECT_FALSE(Tile(0).lblState->text().isEmpty());
    EXPECT_EQ(Tile(0).Values().Look, TChargerTileValues::tlNormal);
    Voltages({13.6, 13.7});
    EXPECT_EQ(Tile(0).Values().Look, TChargerTileValues::tlRaised);
    EXPECT_TRUE(Tile(0).lblAlarm->text().contains("voltage 13.7 V above 13"))
        << Tile(0).lblAlarm->text().toStdString();
    EXPECT_EQ(Tile(1).Values().Look, TChargerTileValues::tlNormal) << "charger 2 has no alarm";
    w->AlarmBar->btnAcknowledge->click();
    w->RefreshDisplay();
    EXPECT_EQ(Tile(0).Values().Look, TChargerTileValues::tlAcknowledged);

    w->ShowChargerCurves(w->Chargers[1]->Number(), false);
    Tile(1).btnWatch->click();
    EXPECT_TRUE(w->Chargers[1]->Shown);
    EXPECT_EQ(w->MdiArea->activeSubWindow(), w->VoltageGraph->parentWidget());

    // Closed and opened again: a window of its own, as up to date.
    w->frmBench->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->frmBench);
    w->Bench1->trigger();
    ASSERT_TRUE(w->frmBench);
    EXPECT_EQ(Tile(0).lblVoltage->text(), "13.70 V");
}

} // namespace
