// "Settings → Program Options" in the real main window: OK stores, Cancel stores nothing, and a
// stored value of the wrong type is named once in the Output log.
#include "testmainform.h"

#include "chargers/charger.h"

#include "ui/OptionsForm.h"

#include "chart/view/view.h"
#include "ui/GraphForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);

namespace {

class OptionsDialogTest : public MainWindowFixture {
protected:
    // Runs the command; Edit sets the controls, and the dialog ends with OK when it returns true.
    void RunDialog(const std::function<bool(TfrmOptions&)>& Edit) {
        w->RunOptionsDialog = [&](TfrmOptions& Dialog) {
            ++Shown;
            return Edit(Dialog);
        };
        w->ProgramOptions1->trigger();
    }
    QByteArray Registry() const {
        QFile f(dir.filePath("registry.reg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int Shown = 0;
};

TEST_F(OptionsDialogTest, OkStoresWhatTheControlsShow) {
    Show();
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("RunLog"));
        auto* Folder = qobject_cast<QLineEdit*>(D.Control("RunLogFolder"));
        EXPECT_TRUE(Box && Box->isChecked());
        EXPECT_TRUE(Folder && Folder->text().isEmpty());
        EXPECT_EQ(Folder->placeholderText(), DefaultRunLogFolder());
        Box->setChecked(false);
        Folder->setText("/tmp/elsewhere");
        return true;
    });
    EXPECT_EQ(Shown, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(w->Options.Switch("RunLog"));
    EXPECT_EQ(w->Options.Text("RunLogFolder"), "/tmp/elsewhere");
    TProgramOptions Stored;
    Stored.Load();
    EXPECT_EQ(Stored, w->Options);

    // The dialog shows what was stored; Cancel keeps it.
    RunDialog([](TfrmOptions& D) {
        EXPECT_FALSE(qobject_cast<QCheckBox*>(D.Control("RunLog"))->isChecked());
        EXPECT_EQ(qobject_cast<QLineEdit*>(D.Control("RunLogFolder"))->text(), "/tmp/elsewhere");
        qobject_cast<QCheckBox*>(D.Control("RunLog"))->setChecked(true);
        return false;
    });
    EXPECT_FALSE(w->Options.Switch("RunLog"));
    TProgramOptions Again;
    Again.Load();
    EXPECT_FALSE(Again.Switch("RunLog"));
}

TEST_F(OptionsDialogTest, CancelWritesNothing) {
    Show();
    const QByteArray Before = Registry();
    RunDialog([](TfrmOptions& D) {
        qobject_cast<QCheckBox*>(D.Control("RunLog"))->setChecked(false);
        return false;
    });
    EXPECT_EQ(Registry(), Before);
    EXPECT_TRUE(w->Options.Switch("RunLog"));
}

TEST_F(OptionsDialogTest, BrowseFillsTheFolderAndCancelledBrowseKeepsIt) {
    Show();
    RunDialog([](TfrmOptions& D) {
        auto* Folder = qobject_cast<QLineEdit*>(D.Control("RunLogFolder"));
        auto* Browse = Folder->parentWidget()->findChild<QPushButton*>();
        QString Offered;
        D.ChooseFolder = [&](const QString& Start) {
            Offered = Start;
            return QString("/chosen/folder");
        };
        Browse->click();
        EXPECT_EQ(Offered, DefaultRunLogFolder());
        EXPECT_EQ(Folder->text(), "/chosen/folder");
        D.ChooseFolder = [](const QString&) { return QString(); };
        Browse->click();
        EXPECT_EQ(Folder->text(), "/chosen/folder");
        return true;
    });
    EXPECT_EQ(w->Options.Text("RunLogFolder"), "/chosen/folder");
}

TEST_F(OptionsDialogTest, AStoredValueOfTheWrongTypeIsReportedOnceAtStart) {
    w.reset();
    QFile f(dir.filePath("registry.reg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
            "\"RunLog\"=\"0\"\n");
    f.close();
    w = std::make_unique<TfrmMain>();
    Show();
    const QStringList Lines = LogLines();
    ASSERT_EQ(Lines.size(), 1) << Lines.join('\n').toStdString();
    EXPECT_TRUE(Lines[0].startsWith("[Error] ")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[0].contains("RunLog")) << Lines[0].toStdString();
    EXPECT_TRUE(w->Options.Switch("RunLog"));
}

// Reconnect: on unless stored off; the dialog's check box turns the link's reconnecting on and
// off at once.
TEST_F(OptionsDialogTest, ReconnectTurnsTheLinksReconnectingOnAndOff) {
    Show();
    EXPECT_TRUE(w->Communicator->Reconnect());
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("Reconnect"));
        EXPECT_TRUE(Box && Box->isChecked());
        Box->setChecked(false);
        return true;
    });
    EXPECT_FALSE(w->Communicator->Reconnect());
    EXPECT_TRUE(Registry().contains("\"Reconnect\"=dword:00000000")) << Registry().constData();

    w.reset(); // stored off, the next start leaves it off
    w = std::make_unique<TfrmMain>();
    Show();
    EXPECT_FALSE(w->Communicator->Reconnect());
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("Reconnect"));
        EXPECT_FALSE(Box->isChecked());
        Box->setChecked(true);
        return true;
    });
    EXPECT_TRUE(w->Communicator->Reconnect());
}

// Time of day in the Output log: off at first; the dialog's check box turns it on for the lines
// that follow, and a start with it stored on times the log from its first line.
TEST_F(OptionsDialogTest, LogTimesPutTheTimeIntoTheOutputLogFromTheNextLine) {
    Show();
    w->frmMessages->Clock = [] { return QTime(14, 2, 31); };
    w->frmMessages->AddMessage(mkInfo, "before");
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("LogTimes"));
        EXPECT_TRUE(Box && !Box->isChecked());
        Box->setChecked(true);
        return true;
    });
    w->frmMessages->AddMessage(mkError, "after");
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{"[Info] before", "[Error] 14:02:31 after"}));
    EXPECT_TRUE(Registry().contains("\"LogTimes\"=dword:00000001")) << Registry().constData();

    w.reset(); // stored on: on from the start
    w = std::make_unique<TfrmMain>();
    Show();
    EXPECT_TRUE(w->frmMessages->LogTimes());
}

// The time axis in h:mm:ss: off unless stored on; the dialog's check box switches the three
// graphs' views at once, and a later start keeps what was stored.
TEST_F(OptionsDialogTest, TimeAxisHmsSwitchesTheThreeGraphs) {
    Show();
    auto views = [this] {
        return std::vector<TxyGraphView*>{w->VoltageGraph->View, w->CurrentGraph->View,
                                          w->TemperatureGraph->View};
    };
    for (TxyGraphView* View : views())
        EXPECT_FALSE(View->TimeAxisHms());
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("TimeAxisHms"));
        EXPECT_TRUE(Box && !Box->isChecked());
        if (Box)
            Box->setChecked(true);
        return true;
    });
    for (TxyGraphView* View : views())
        EXPECT_TRUE(View->TimeAxisHms());
    EXPECT_TRUE(Registry().contains("\"TimeAxisHms\"=dword:00000001")) << Registry().constData();

    w.reset();
    w = std::make_unique<TfrmMain>();
    Show();
    for (TxyGraphView* View : views())
        EXPECT_TRUE(View->TimeAxisHms());
}

// KeepFinishedCharge: off unless chosen; the dialog's check box reaches the display cycle at
// once and is there at the next start.
TEST_F(OptionsDialogTest, KeepFinishedChargeReachesTheDisplayCycle) {
    Show();
    EXPECT_FALSE(w->Chargers.front()->Restarts().KeepFinishedCharge);
    RunDialog([](TfrmOptions& D) {
        auto* Box = qobject_cast<QCheckBox*>(D.Control("KeepFinishedCharge"));
        EXPECT_TRUE(Box && !Box->isChecked());
        EXPECT_EQ(Box->text(), "Keep a finished charge on the graphs while the charger sleeps");
        Box->setChecked(true);
        return true;
    });
    EXPECT_TRUE(w->Chargers.front()->Restarts().KeepFinishedCharge);
    EXPECT_TRUE(Registry().contains("\"KeepFinishedCharge\"=dword:00000001"))
        << Registry().constData();

    w.reset();
    w = std::make_unique<TfrmMain>();
    Show();
    EXPECT_TRUE(w->Chargers.front()->Restarts().KeepFinishedCharge);
}

} // namespace
