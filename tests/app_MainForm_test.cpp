#include "testmainform.h"
#include "testpty.h"

#include "app/ToolbarImages.h"
#include "lab/labsettings.h"
#include "link/cconsts.h"
#include "runexport/runsamples.h"
#include "runlog/runlog.h"
#include "serial/datapacket.h"
#include "ui/AboutForm.h"
#include "ui/AlarmsForm.h"
#include "ui/CalibrationForm.h"
#include "ui/ChargersForm.h"
#include "ui/ExportForm.h"
#include "ui/LabSettingsForm.h"
#include "ui/OptionsForm.h"
#include "ui/PictureSizeForm.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

CM_TEST_APPLICATION(QApplication);

namespace {

using MainFormTest = MainWindowFixture;

QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

bool Overlap(const QList<QMdiSubWindow*>& subs) {
    for (int i = 0; i < subs.size(); ++i) {
        for (int j = i + 1; j < subs.size(); ++j) {
            if (subs[i]->geometry().intersects(subs[j]->geometry()))
                return true;
        }
    }
    return false;
}

} // namespace

TEST_F(MainFormTest, FrameMenusAndToolbarAsDesigned) {
    EXPECT_EQ(w->windowTitle(), "State Monitor");
    EXPECT_EQ(w->size(), QSize(784, 555));
    EXPECT_EQ(w->centralWidget(), w->MdiArea);

    EXPECT_EQ(w->File1->title().remove('&'), "File");
    EXPECT_EQ(MenuTexts(w->File1),
              QStringList({"Open Graphs Data", "Append Graph Data", "Open Run Log",
                           QString::fromUtf8("Runs\u2026"), "Save Graph Data",
                           "Export Graph Data as CSV", QString::fromUtf8("Export Run\u2026"),
                           QString::fromUtf8("Report\u2026"), "Recent", "-", "Exit"}));
    EXPECT_EQ(w->Port1->title().remove('&'), "Port");
    EXPECT_EQ(MenuTexts(w->Port1), QStringList({"Open"}));
    EXPECT_EQ(w->Settings1->title().remove('&'), "Settings");
    EXPECT_EQ(MenuTexts(w->Settings1),
              QStringList({"Serial Port Settings", QString::fromUtf8("Chargers\u2026"),
                           QString::fromUtf8("Alarms\u2026"), QString::fromUtf8("Lab\u2026"),
                           "Program Options"}));
    EXPECT_EQ(w->View1->title().remove('&'), "View");
    EXPECT_EQ(MenuTexts(w->View1), QStringList({"Link the time axes", "Time of day"}));
    EXPECT_TRUE(w->LinkTimeAxes1->isCheckable());
    EXPECT_TRUE(w->TimeOfDay1->isCheckable());
    EXPECT_EQ(w->Window1->title().remove('&'), "Window");
    EXPECT_EQ(MenuTexts(w->Window1), QStringList({"Tile", "Cascade", "-", "Bench", "Lab"}));
    EXPECT_EQ(w->Bench1->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(w->OpenGraphData1->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(w->SaveGraphData1->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(w->Exit1->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(w->PortOpenClose1->shortcut(), QKeySequence("Ctrl+Return"));
    EXPECT_TRUE(w->Serialport1->shortcut().isEmpty());
    QList<QMenu*> menus;
    for (QAction* a : w->menuBar()->actions())
        menus << a->menu();
    EXPECT_EQ(menus,
              QList<QMenu*>({w->File1, w->Port1, w->Settings1, w->View1, w->Window1, w->Help1}));

    struct {
        QToolButton* button;
        const char* caption;
        const char* hint;
        int image;
    } const buttons[] = {
        {w->btnOpenClose, "Open", "Open the serial port", 7},
        {w->btnReset, "Reset", "", 1},
    };
    QList<QWidget*> order;
    for (QAction* a : w->ToolBar->actions())
        order << w->ToolBar->widgetForAction(a);
    EXPECT_EQ(order, QList<QWidget*>({w->btnOpenClose, w->btnReset}));
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->toolTip(), b.hint);
        EXPECT_EQ(TfrmMain::ImageIndexOf(b.button), b.image);
        EXPECT_EQ(b.button->size(), QSize(43, 39));
        EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    EXPECT_FALSE(w->btnOpenClose->styleSheet().isEmpty()); // drawn marked

    ASSERT_EQ(w->ImageList.size(), ToolbarImageCount);
    for (int i = 0; i < ToolbarImageCount; ++i) {
        EXPECT_EQ(w->ImageList[i].size(), QSize(16, 16));
        for (int j = 0; j < i; ++j)
            EXPECT_NE(w->ImageList[i].toImage(), w->ImageList[j].toImage()) << i << " " << j;
    }

    EXPECT_EQ(w->StatusBar, w->statusBar());
    EXPECT_TRUE(w->RefreshTimer->isActive());
    EXPECT_EQ(w->RefreshTimer->interval(), 1000);
    EXPECT_FALSE(w->Communicator);
    EXPECT_TRUE(w->MdiArea->subWindowList().isEmpty());
}

TEST_F(MainFormTest, FileDialogsAsDesigned) {
    struct {
        QFileDialog* dialog;
        const char* suffix;
        const char* filter;
        QFileDialog::AcceptMode mode;
    } const dialogs[] = {
        {w->OpenGraphDialog, "dat", "Graph data (*.dat)", QFileDialog::AcceptOpen},
        {w->SaveGraphDialog, "dat", "Graph data (*.dat)", QFileDialog::AcceptSave},
    };
    for (const auto& d : dialogs) {
        EXPECT_EQ(d.dialog->defaultSuffix(), d.suffix);
        EXPECT_EQ(d.dialog->nameFilters(), QStringList(d.filter));
        EXPECT_EQ(d.dialog->acceptMode(), d.mode);
        EXPECT_EQ(QDir(d.dialog->directory()), QDir(QDir::currentPath()));
    }
    EXPECT_TRUE(w->SaveGraphDialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(w->OpenGraphDialog->fileMode(), QFileDialog::AnyFile); // a missing file is reported
}

// The status bar holds only its permanent fields: no action carries a text for it, so hovering
// over menu items and buttons writes no message there, nor do the commands.
TEST_F(MainFormTest, NoMessageIsWrittenToTheStatusBar) {
    Show();
    int messages = 0;
    QObject::connect(w->StatusBar, &QStatusBar::messageChanged, [&] { ++messages; });
    const QList<QAction*> actions = w->findChildren<QAction*>();
    ASSERT_GT(actions.size(), 10);
    for (QAction* a : actions) {
        EXPECT_TRUE(a->statusTip().isEmpty()) << a->text().toStdString();
        a->hover();
    }
    Put(3);
    w->RefreshDisplay();
    w->btnReset->click();
    w->SaveGraphData1->trigger(); // the file dialog is cancelled
    w->ile1->trigger();
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(w->StatusBar->currentMessage().isEmpty());
}

TEST_F(MainFormTest, FirstShowCreatesLinkAndWindowsInOrderLaterShowsNothing) {
    Show();
    const QList<QMdiSubWindow*> subs = w->MdiArea->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(subs[0]->widget(), w->frmMessages);
    EXPECT_EQ(subs[1]->widget(), w->CurrentGraph);
    EXPECT_EQ(subs[2]->widget(), w->VoltageGraph);
    EXPECT_EQ(subs[3]->widget(), w->TemperatureGraph);

    struct {
        TfrmGraph* form;
        const char* caption;
        const char* yTitle;
    } const graphs[] = {
        {w->CurrentGraph, "Battery current", "I, A"},
        {w->VoltageGraph, "Battery voltage", "U, V"},
        {w->TemperatureGraph, "Battery temperature, ADC counts", "T, counts"},
    };
    EXPECT_EQ(w->frmMessages->windowTitle(), "Messages");
    for (const auto& g : graphs) {
        EXPECT_EQ(g.form->windowTitle(), g.caption);
        EXPECT_EQ(g.form->graph->XAxis.Title(), "t, s");
        EXPECT_EQ(g.form->graph->YAxis.Title(), g.yTitle);
        EXPECT_TRUE(g.form->graph->Appearance.GraphTitle().isEmpty());
    }
    EXPECT_FALSE(Overlap(subs)); // tiled
    EXPECT_FALSE(w->Communicator->IsPortOpen());

    // The messages window is bound to the link.
    w->Communicator->Report(2, "bound");
    EXPECT_EQ(LogLines(), QStringList("[Error] bound"));

    TCommunicator* link = w->Communicator;
    w->showMinimized();
    w->showNormal();
    w->hide();
    w->show();
    EXPECT_EQ(w->Communicator, link);
    EXPECT_EQ(w->MdiArea->subWindowList(QMdiArea::CreationOrder), subs);
}

// The link loads the settings at start: a damaged settings file is set aside then, and the
// Output log tells so, once.
TEST_F(MainFormTest, DamagedSettingsFileIsToldOnceAtStart) {
    TakeRegistryNotice();
    const QString file = dir.filePath("registry.reg");
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort]\n"
                  "\"Port\"=\"/dev/ttyUSB7\"\n\x01\x02 garbage\n");
    damaged.close();
    Show();
    EXPECT_EQ(LogLines(),
              QStringList("[Error] The settings file \"" + file +
                          "\" was damaged and has been set aside as \"" + file + ".damaged\""));
    EXPECT_EQ(LastLineColour(), QColor(255, 0, 0));
    EXPECT_EQ(w->Communicator->Port().Port(), "/dev/ttyUSB7"); // what could be read is kept
    EXPECT_TRUE(QFile::exists(file + ".damaged"));
    w->Serialport1->trigger(); // the dialog is cancelled; the settings are stored again
    EXPECT_EQ(LogLines().size(), 1);
}

// A settings file damaged after start is found when it is next written: the Output log tells so
// at once, after the port setup dialog, the options dialog, or at the display cycle.
TEST_F(MainFormTest, SettingsFileDamagedAfterStartIsToldAtOnce) {
    const QString file = dir.filePath("registry.reg");
    struct {
        const char* name;
        std::function<void()> run;
    } const cases[] = {
        {"port setup", [&] { w->Serialport1->trigger(); }},
        {"options",
         [&] {
             w->RunOptionsDialog = [](TfrmOptions&) { return true; };
             w->ProgramOptions1->trigger();
         }},
        {"display cycle",
         [&] {
             TRegKey key;
             ASSERT_EQ(key.OpenWrite(TRegRoot::CurrentUser, "Software\\Other"), 0);
             w->RefreshDisplay();
         }},
    };
    Show();
    TakeRegistryNotice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file + ".damaged");
        w->frmMessages->ClearMessages1Click();
        ASSERT_TRUE(WriteFile(file, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"Cut\"=\""));
        c.run();
        EXPECT_EQ(LogLines(),
                  QStringList("[Error] The settings file \"" + file +
                              "\" was damaged and has been set aside as \"" + file + ".damaged\""));
        EXPECT_TRUE(errors.empty());
    }
}

// The status bar tells the port and its line settings, the link's state, the frames a second
// over the last 10 s (since the port opened, before that), the run being recorded and the file
// the graphs show, each field in a label of its own; the link's clock is the test's, so that
// silence takes no waiting.
TEST_F(MainFormTest, StatusBarTellsPortLinkRateRunAndFileShown) {
    const auto field = [&](const char* name) {
        const QLabel* label = w->StatusBar->findChild<QLabel*>(name);
        return label ? label->text() : QString("(no %1)").arg(name);
    };
    TPseudoTerminal pty;
    Show();
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    w->ApplyOptions();
    std::atomic<int64_t> now{5000000}; // read by the port's reader thread too
    w->Communicator->ClockMs = [&now] { return now.load(); };
    w->RefreshDisplay(); // a cycle on the test's clock begins
    TComPort& port = w->Communicator->Port();
    port.SetPort(pty.Name);
    port.SetBaudRate(br19200);
    port.SetDataBits(dbSeven);
    port.SetParityBits(prEven);
    port.SetStopBits(sbTwoStopBits);
    now += 1000;
    w->RefreshDisplay();
    EXPECT_EQ(field("lblPort"), pty.Name + QString::fromUtf8(" \u00B7 19200 7E2"));
    EXPECT_EQ(field("lblLink"), "Closed");
    EXPECT_EQ(field("lblFrameRate"), "0.0 frames/s");
    EXPECT_EQ(field("lblRun"), "");
    EXPECT_EQ(field("lblShownFile"), "");

    // A pseudo-terminal refuses some settings: one it takes.
    port.SetDataBits(dbEight);
    port.SetParityBits(prNone);
    port.SetStopBits(sbOneStopBit);
    w->btnOpenClose->click(); // the state is shown at once
    ASSERT_TRUE(w->Communicator->IsPortOpen()) << LogLines().join('\n').toStdString();
    EXPECT_EQ(field("lblLink"), "Open");
    EXPECT_EQ(field("lblPort"), pty.Name + QString::fromUtf8(" \u00B7 19200 8N1"));
    pty.Write("S0600040000640001PS0600040000640002PS0600040000640003P");
    int received = 0; // their samples are taken here: the cycle below plots one of its own
    ASSERT_TRUE(WaitUntil([&] {
        TChargeSample s{};
        while (w->Communicator->Samples.Get(&s))
            ++received;
        return received == 3;
    }));
    Put(3725.4);
    now += 2000;
    w->RefreshDisplay();
    EXPECT_EQ(field("lblFrameRate"), "1.5 frames/s");
    ASSERT_FALSE(w->RunLog->FileName().isEmpty());
    EXPECT_EQ(field("lblRun"), "Recording " + QFileInfo(w->RunLog->FileName()).fileName() +
                                   QString::fromUtf8(" \u00B7 1:02:05"));
    EXPECT_EQ(field("lblLink"), "Open"); // two seconds since the bytes

    now += 3001;
    w->RefreshDisplay();
    EXPECT_EQ(field("lblLink"), "No data for 5 s");
    EXPECT_EQ(field("lblFrameRate"), "0.6 frames/s"); // the three over the 5 s it has been open
    now += 7000;
    w->RefreshDisplay();
    EXPECT_EQ(field("lblLink"), "No data for 12 s");
    EXPECT_EQ(field("lblFrameRate"), "0.0 frames/s"); // they came more than 10 s ago
    pty.Write("S06");
    ASSERT_TRUE(WaitUntil([&] { return !w->Communicator->Packet().Pending().empty(); }));
    w->RefreshDisplay();
    EXPECT_EQ(field("lblLink"), "Open"); // bytes, if no frame yet

    // The line is lost: reconnecting (on at first) is shown as it begins, without a cycle.
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return w->Communicator->Reconnecting(); }));
    EXPECT_EQ(field("lblLink"),
              "Reconnecting since " + w->Communicator->ReconnectingSince().toString("HH:mm:ss"));
    EXPECT_LE(std::abs(w->Communicator->ReconnectingSince().secsTo(QDateTime::currentDateTime())),
              60);
    w->Options.SetValue("Reconnect", 0u);
    w->ApplyOptions();
    EXPECT_EQ(field("lblLink"), "Closed");

    // A file opened into the graphs is shown, a restart of the time axis leaving its curves, until
    // Reset clears them (below).
    dialogAnswer = dir.filePath("kept.dat");
    w->SaveGraphData1->trigger();
    w->OpenGraphData1->trigger();
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(field("lblShownFile"), "Showing kept.dat");
    Put(10);
    w->RefreshDisplay();
    EXPECT_EQ(field("lblShownFile"), "Showing kept.dat");
    Put(0, 8);
    Put(1);
    w->RefreshDisplay();
    EXPECT_EQ(field("lblShownFile"), "Showing kept.dat");

    // So does a run log opened (as the Runs window opens one).
    const QString runFile = w->RunLog->LastFileName();
    ASSERT_FALSE(runFile.isEmpty());
    dialogAnswer = runFile;
    w->OpenRunLog1->trigger();
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    EXPECT_EQ(field("lblShownFile"), "Showing " + QFileInfo(runFile).fileName());
    w->btnReset->click();
    EXPECT_EQ(field("lblShownFile"), "");
}

// A charger sending a frame every 2 s reads 0.5 frames a second in every display cycle, not 0.0
// and 1.0 by turns; with one charger the bar names none.
TEST_F(MainFormTest, AFrameEveryTwoSecondsReadsHalfAFrameASecond) {
    TPseudoTerminal pty;
    Show();
    std::atomic<int64_t> now{3000000}; // read by the port's reader thread too
    w->Communicator->ClockMs = [&now] { return now.load(); };
    w->Communicator->Port().SetPort(pty.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    size_t sent = 0;
    for (int k = 1; k <= 30; ++k) {
        now += 1000;
        if (k % 2 == 0) {
            pty.Write("S0600040000640001P");
            ++sent;
        }
        ASSERT_TRUE(WaitUntil([&] {
            w->RefreshDisplay();
            return Xs(w->VoltageGraph).size() == sent;
        }));
        if (k >= 10) {
            EXPECT_EQ(w->lblFrameRate->text(), "0.5 frames/s") << k;
        }
    }
    EXPECT_EQ(w->lblLink->text(), "Open");
    EXPECT_TRUE(w->lblLink->toolTip().isEmpty());
    EXPECT_EQ(w->lblLink->accessibleName(), "Link state");
    EXPECT_FALSE(w->lblPort->isHidden());
    EXPECT_FALSE(w->lblFrameRate->isHidden());
}

// With reconnecting off, a lost line leaves the port open but deaf: the status bar says so.
TEST_F(MainFormTest, StatusBarTellsALostLineWithReconnectingOff) {
    TPseudoTerminal pty;
    Show();
    w->Options.SetValue("Reconnect", 0u);
    w->ApplyOptions();
    w->Communicator->Port().SetPort(pty.Name);
    w->btnOpenClose->click();
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return w->Communicator->LineLost(); }));
    EXPECT_EQ(w->lblLink->text(), "Line lost");
    EXPECT_EQ(LogLines().last(), "[Error] ReadFile function failed (win error code: 5)");
}

// Bytes the line's driver lost (as a source of the test's counts them) are logged once a display
// cycle with their count, and their sum since the port opened follows the frame rate.
TEST_F(MainFormTest, BytesTheLineLostAreLoggedAndFollowTheRate) {
    TPseudoTerminal pty;
    Show();
    // Shared with the port's reader, which may read them until the window goes.
    const auto count = std::make_shared<std::atomic<uint64_t>>(100);
    const auto reads = std::make_shared<std::atomic<int>>(0);
    w->Communicator->Port().SetBytesLostSource([count, reads](const QSerialPort&) {
        ++*reads;
        return std::optional<uint64_t>(count->load());
    });
    const auto counted = [&](uint64_t next) {
        *count = next;
        const int before = *reads;
        return WaitUntil([&] { return *reads >= before + 2; });
    };
    w->Communicator->Port().SetPort(pty.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    ASSERT_TRUE(counted(137));
    w->RefreshDisplay();
    const QString overran = "the system's buffer of the line overran.";
    EXPECT_EQ(LogLines().last(), "[Error] 37 bytes were lost: " + overran);
    EXPECT_TRUE(w->lblFrameRate->text().endsWith(QString::fromUtf8(" \u00B7 37 bytes lost")))
        << w->lblFrameRate->text().toStdString();
    const int lines = LogLines().size();
    w->RefreshDisplay();
    EXPECT_EQ(LogLines().size(), lines); // told once
    ASSERT_TRUE(counted(138));
    w->RefreshDisplay();
    EXPECT_EQ(LogLines().last(), "[Error] 1 byte was lost: " + overran);
    EXPECT_TRUE(w->lblFrameRate->text().endsWith(QString::fromUtf8(" \u00B7 38 bytes lost")))
        << w->lblFrameRate->text().toStdString();

    w->btnOpenClose->click();
    w->btnOpenClose->click(); // a new recording
    w->RefreshDisplay();
    EXPECT_FALSE(w->lblFrameRate->text().contains("lost")) << w->lblFrameRate->text().toStdString();
}

// The program has no battery settings: no button, separator or dialog is left for them, nor the
// picture dialog that nothing ran.
TEST_F(MainFormTest, NoControlIsLeftForBatterySettings) {
    Show();
    for (const char* name : {"btnOpenSettings", "btnSaveSettings", "ToolButton5",
                             "OpenBatteryDialog", "SaveBatteryDialog", "OpenPictureDialog1"})
        EXPECT_EQ(w->findChild<QObject*>(name), nullptr) << name;
}

TEST_F(MainFormTest, ClosingAChildMinimizesItAndPlottingGoesOn) {
    Show();
    for (QMdiSubWindow* sub : w->MdiArea->subWindowList()) {
        sub->close();
        EXPECT_TRUE(sub->isMinimized());
    }
    EXPECT_EQ(w->MdiArea->subWindowList().size(), 4);
    Put(5);
    w->RefreshDisplay();
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>{5});
    EXPECT_EQ(w->frmMessages->ValueText(0), "0:00:05.0");
}

TEST_F(MainFormTest, TileAndCascadeFromTheWindowMenu) {
    Show();
    const QList<QMdiSubWindow*> subs = w->MdiArea->subWindowList();
    w->Cascade1->trigger();
    EXPECT_TRUE(Overlap(subs));
    w->ile1->trigger();
    EXPECT_FALSE(Overlap(subs));
}

TEST_F(MainFormTest, OpenCloseButtonThroughARealPseudoTerminal) {
    TPseudoTerminal pty;
    ASSERT_FALSE(pty.Name.isEmpty());
    Show();
    w->Communicator->Port().SetPort(pty.Name);

    w->btnOpenClose->click();
    EXPECT_TRUE(w->Communicator->IsPortOpen());
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    EXPECT_EQ(w->btnOpenClose->toolTip(), "Close the serial port");
    EXPECT_EQ(TfrmMain::ImageIndexOf(w->btnOpenClose), 6);
    EXPECT_EQ(LogLines(), QStringList("[Info] Com port was opened well."));
    EXPECT_EQ(LastLineColour(), QColor(Qt::black));

    w->btnOpenClose->click();
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    EXPECT_EQ(w->btnOpenClose->toolTip(), "Open the serial port");
    EXPECT_EQ(TfrmMain::ImageIndexOf(w->btnOpenClose), 7);
    EXPECT_EQ(LogLines().last(), "[Info] Com port was closed");
    EXPECT_TRUE(errors.empty());
}

// Bytes of the line reach the Output log printable, and a lost line gives the system's cause.
TEST_F(MainFormTest, LineBytesAreShownPrintableAndALostLineTellsItsCause) {
    TPseudoTerminal pty;
    ASSERT_FALSE(pty.Name.isEmpty());
    Show();
    w->Communicator->Port().SetPort(pty.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    pty.Write(std::string("S0\0"
                          "0204P",
                          8));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
    pty.Write("S\x1b]0;owned\x07P");
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 3; }));
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 5; }));
    EXPECT_EQ(LogLines().mid(1),
              QStringList({"[Error] '$0\\x00' is not a valid integer value",
                           "[Error] '$\\x1B]' is not a valid integer value",
                           "[Error] ReadFile function failed (win error code: 5)",
                           "[Info] Waiting for " + pty.Name + " to come back."}));
}

// The button and the menu item name what the next click does. A failed open leaves them on
// "Open" without reconnecting; with it they read "Close" while the attempts go on, which the
// log says. An open that cannot succeed by waiting (no port chosen) is not retried.
TEST_F(MainFormTest, FailedOpenLeavesTheButtonOnOpenOrOnCloseWhileReconnecting) {
    const QString missing = dir.filePath("no-such-port");
    const QString failed = "[Error] Unable to open com port (win error code: 2)";
    struct {
        QString port;
        bool reconnect;
        const char* caption;
        int image;
        QStringList lines;
    } const cases[] = {
        {missing, false, "Open", 7, {failed}},
        {"", true, "Open", 7, {failed}},
        {missing, true, "Close", 6, {failed, "[Info] Waiting for " + missing + " to come back."}},
    };
    Show();
    for (const auto& c : cases) {
        w->Communicator->Port().SetPort(c.port);
        w->Options.SetValue("Reconnect", uint32_t(c.reconnect));
        w->ApplyOptions();
        w->frmMessages->ClearMessages1Click();
        w->btnOpenClose->click();
        EXPECT_FALSE(w->Communicator->IsPortOpen());
        EXPECT_EQ(w->Communicator->Reconnecting(), c.caption == QString("Close"));
        EXPECT_EQ(w->btnOpenClose->text(), c.caption);
        EXPECT_EQ(w->PortOpenClose1->text(), c.caption);
        EXPECT_EQ(w->btnOpenClose->toolTip(), c.caption + QString(" the serial port"));
        EXPECT_EQ(TfrmMain::ImageIndexOf(w->btnOpenClose), c.image);
        EXPECT_EQ(LogLines(), c.lines);
    }
    // Close while reconnecting: the attempts end, the log says the port is closed.
    w->PortOpenClose1->trigger();
    EXPECT_FALSE(w->Communicator->Reconnecting());
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    EXPECT_EQ(LogLines().last(), "[Info] Com port was closed");
    EXPECT_TRUE(errors.empty()); // port errors go to the log, not to the error display
}

// A FIFO at the instance lock's name and a link to /dev/zero as a run's mark neither hang the
// start nor are taken: the Output log says so, and the program goes on without them.
TEST_F(MainFormTest, LocksThatAreNoFilesAreNamedAndLeftAlone) {
    const QString lock = dir.filePath("registry.reg.running");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock), 0600), 0);
    QDir().mkpath(dir.filePath("runs"));
    const QString mark = dir.filePath("runs/run-20240101-000000.csv.lock");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(mark)), 0);
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    Show();
    const QString fifo = QDir::toNativeSeparators(lock);
    const QString link = QDir::toNativeSeparators(mark);
    EXPECT_EQ(LogLines(),
              (QStringList{"[Warning] Not taking the lock \"" + fifo +
                               "\": it is a FIFO, not a regular file. This program runs without "
                               "it: another Charge Monitor on the same settings goes unnoticed.",
                           "[Warning] Run log: Not taking the lock \"" + link +
                               "\": it is a symbolic link, not a regular file."}));
    EXPECT_TRUE(QFileInfo(lock).exists());
    EXPECT_TRUE(QFileInfo(mark).isSymLink());
}

// A second program on the same settings (its ports, its run-log folder) says so at start; the
// port the first holds refuses it with its busy error, and runs that both begin in the same
// second go to files of their own.
TEST_F(MainFormTest, ASecondMonitorSaysSoOpensNoPortOfTheFirstAndWritesItsOwnRunFiles) {
    const QString warning =
        "[Warning] Another Charge Monitor is running; its chargers' ports are in use.";
    TPseudoTerminal pty;
    ASSERT_FALSE(pty.Name.isEmpty());
    Show();
    EXPECT_FALSE(LogLines().contains(warning));
    w->Communicator->Port().SetPort(pty.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());

    TfrmMain second;
    std::vector<TShownError> secondErrors;
    second.ShowError = [&](const QString& c, const QString& t) { secondErrors.push_back({c, t}); };
    second.RunFileDialog = [](QFileDialog&) { return QString(); };
    second.show();
    second.RefreshTimer->stop();
    const auto secondLines = [&second] {
        QStringList lines;
        second.frmMessages->Flush();
        const QTextDocument* doc = second.frmMessages->messages->document();
        for (QTextBlock b = doc->begin(); b.isValid() && !doc->isEmpty(); b = b.next())
            lines << b.text();
        return lines;
    };
    ASSERT_FALSE(secondLines().isEmpty());
    EXPECT_EQ(secondLines().front(), warning);

    second.Options.SetValue("Reconnect", uint32_t(0));
    second.ApplyOptions();
    second.Communicator->Port().SetPort(pty.Name);
    second.btnOpenClose->click();
    EXPECT_FALSE(second.Communicator->IsPortOpen());
    EXPECT_EQ(secondLines().back(), "[Error] Unable to open com port (win error code: 16)");
    EXPECT_TRUE(w->Communicator->IsPortOpen());
    EXPECT_FALSE(LogLines().contains(warning));

    const QDateTime now = QDateTime::currentDateTime();
    for (TfrmMain* m : {w.get(), &second}) {
        m->RunLog->Clock = [now] { return now; };
        for (int t = 1; t <= 3; ++t) {
            TChargeSample s{double(t), 12, 300, 1, 6, 0};
            s.Opening = m->Communicator->Openings();
            ASSERT_TRUE(m->Communicator->Samples.Put(&s));
        }
        m->RefreshDisplay();
    }
    const QString first = w->RunLog->FileName();
    ASSERT_FALSE(first.isEmpty());
    // The second's port stayed closed: its run ended with the cycle.
    ASSERT_FALSE(second.RunLog->LastFileName().isEmpty());
    EXPECT_NE(second.RunLog->LastFileName(), first);
    EXPECT_EQ(QFileInfo(second.RunLog->LastFileName()).absolutePath(),
              QFileInfo(first).absolutePath());
    EXPECT_TRUE(secondErrors.empty());
}

// Serial Port Settings never stops a recording by surprise: looking at it, cancelled or
// confirmed unchanged, leaves the line as it was; a change reopens the port at once with it,
// in one line of the Output log, and the frames from then on are a run of their own.
TEST_F(MainFormTest, TheSetupDialogReopensThePortOnlyForAChange) {
    TPseudoTerminal pty;
    Show();
    w->Options.SetValue("RunLogFolder", dir.filePath("runs"));
    w->ApplyOptions();
    w->Communicator->Port().SetPort(pty.Name);
    w->PortOpenClose1->trigger();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    const auto rows = [&](const QString& file) {
        return ReadFile(file).count('\n') - 1; // the header
    };
    pty.Write("S0600040000640121PS0600040000640122PS0600040000640123P");
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return !w->RunLog->FileName().isEmpty() && rows(w->RunLog->FileName()) == 3;
    }));
    const QString run = w->RunLog->FileName();
    const int linesBefore = int(LogLines().size());

    QString shownDuringDialog;
    bool openDuringDialog = false;
    const struct {
        const char* what;
        std::function<void(TComPort&)> dialog;
    } looks[] = {
        {"cancelled", [](TComPort&) {}},
        {"OK with nothing changed", [](TComPort& p) { p.SetBaudRate(p.BaudRate()); }},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.what);
        TComPort::SetSetupDialog([&](TComPort& p) {
            shownDuringDialog = w->btnOpenClose->text();
            openDuringDialog = w->Communicator->IsPortOpen();
            look.dialog(p);
        });
        w->Serialport1->trigger();
        EXPECT_EQ(shownDuringDialog, "Close");
        EXPECT_TRUE(openDuringDialog);
        EXPECT_TRUE(w->Communicator->IsPortOpen());
        EXPECT_EQ(w->btnOpenClose->text(), "Close");
        EXPECT_EQ(int(LogLines().size()), linesBefore);
    }
    pty.Write("S0600040000640124P");
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return rows(run) == 4;
    }));
    EXPECT_EQ(w->RunLog->FileName(), run); // still recording

    TComPort::SetSetupDialog([](TComPort& p) { p.SetBaudRate(br19200); });
    w->Serialport1->trigger();
    EXPECT_TRUE(w->Communicator->IsPortOpen());
    EXPECT_EQ(w->Communicator->Port().BaudRate(), br19200);
    const termios line = pty.Attr();
    EXPECT_EQ(cfgetispeed(&line), speed_t(B19200)); // the line itself
    EXPECT_EQ(
        LogLines().mid(linesBefore),
        QStringList("[Info] Port settings changed: the port was opened again with 19200 8N1."));
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    // The registry holds the change, and the next frames begin a run of their own.
    TComPort stored;
    stored.LoadPortSettings(QString::fromLatin1(PortSettingsKey));
    EXPECT_EQ(stored.BaudRate(), br19200);
    pty.Write("S0600040000640125P");
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return !w->RunLog->FileName().isEmpty() && w->RunLog->FileName() != run;
    }));
    EXPECT_EQ(rows(run), 4);
    EXPECT_EQ(LogLines().filter("Run saved").size(), 1);

    // Another port: the recording goes on there, in a run of its own.
    const QString second = w->RunLog->FileName();
    TPseudoTerminal other;
    TComPort::SetSetupDialog([&](TComPort& p) { p.SetPort(other.Name); });
    w->Serialport1->trigger();
    EXPECT_TRUE(w->Communicator->IsPortOpen());
    EXPECT_EQ(LogLines().filter("Port settings changed").back(),
              "[Info] Port settings changed: " + other.Name + " was opened with 19200 8N1.");
    other.Write("S0600040000640126P");
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return !w->RunLog->FileName().isEmpty() && w->RunLog->FileName() != second;
    }));
    EXPECT_EQ(rows(second), 1);
    EXPECT_EQ(rows(w->RunLog->FileName()), 1);

    // A closed port takes the change without being opened.
    w->btnOpenClose->click();
    ASSERT_FALSE(w->Communicator->IsPortOpen());
    TComPort::SetSetupDialog([](TComPort& p) { p.SetBaudRate(br9600); });
    w->Serialport1->trigger();
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    EXPECT_EQ(LogLines().filter("Port settings changed").size(), 2);
}

// No shortcut of the main window is one that users press by habit for something else (print,
// refresh), and none clashes with another, nor with one of the graph windows.
TEST_F(MainFormTest, ShortcutsAreDistinctAndNoneIsAHabitKey) {
    Show();
    QList<QKeySequence> own;
    for (QAction* a : w->menuBar()->actions()) {
        for (QAction* item : a->menu()->actions())
            own += item->shortcuts();
    }
    QList<QKeySequence> graphs;
    for (QAction* a : w->CurrentGraph->findChildren<QAction*>())
        graphs += a->shortcuts();
    ASSERT_TRUE(graphs.contains(QKeySequence(QKeySequence::Copy)));
    QList<QKeySequence> habits;
    for (auto key : {QKeySequence::Print, QKeySequence::Refresh, QKeySequence::Undo,
                     QKeySequence::Find, QKeySequence::HelpContents})
        habits += QKeySequence::keyBindings(key);
    for (int i = 0; i < own.size(); ++i) {
        EXPECT_FALSE(own[i].isEmpty());
        EXPECT_EQ(own.count(own[i]), 1) << own[i].toString().toStdString();
        EXPECT_FALSE(graphs.contains(own[i])) << own[i].toString().toStdString();
        EXPECT_FALSE(habits.contains(own[i])) << own[i].toString().toStdString();
    }
    EXPECT_TRUE(own.contains(QKeySequence("Ctrl+Return")));
    EXPECT_TRUE(own.contains(QKeySequence("Ctrl+Enter"))); // the keypad's Enter
    EXPECT_FALSE(own.contains(QKeySequence("Ctrl+P")));
}

TEST_F(MainFormTest, ResetWithThePortClosedClearsGraphsAndShowsTheRestart) {
    Show();
    Put(1);
    Put(2);
    w->RefreshDisplay();
    ASSERT_EQ(Xs(w->CurrentGraph).size(), 2u);

    w->btnReset->click(); // the link thread may decode the reset frame after the first refresh
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return w->frmMessages->ValueText(0) == "0:00:00.0";
    }));
    for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
        EXPECT_EQ(g->graph->NumberOfSeries(), 1);
        EXPECT_TRUE(Xs(g).empty());
    }
    const QStringList want = {"0:00:00.0", "  0", "  0", "  0", "Sleep", "No error"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(w->frmMessages->ValueText(row), want[row]) << row;
}

// Reset is never dropped: with the link's frame queue full, the restart waits for room and
// still clears the graphs at a following display cycle.
TEST_F(MainFormTest, ResetWithTheFrameQueueFullStillClearsTheGraphs) {
    Show();
    TCommunicator& link = *w->Communicator;
    link.HoldLink(true);
    while (link.PutFrame("0600040000640001")) {
    }
    w->btnReset->click();
    EXPECT_TRUE(link.ResetPending());
    link.HoldLink(false);
    ASSERT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return !link.ResetPending() && link.Idle() && w->frmMessages->ValueText(0) == "0:00:00.0";
    }));
    w->RefreshDisplay();
    for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph})
        EXPECT_TRUE(Xs(g).empty());
    EXPECT_EQ(LogLines().first(), "[Error] 1 frames were lost: the link fell behind.");
}

// Reset refreshes the display at once: the click shows what was queued (or the restart, when
// the link thread has already decoded the reset frame) without waiting for the next tick.
TEST_F(MainFormTest, ResetRefreshesTheDisplayAtOnce) {
    Show();
    Put(7);
    ASSERT_NE(w->frmMessages->ValueText(0), "0:00:07.0");
    w->btnReset->click();
    const QString shown = w->frmMessages->ValueText(0);
    EXPECT_TRUE(shown == "0:00:07.0" || shown == "0:00:00.0") << shown.toStdString();
}

// Drawing is suspended for the whole drain: each graph is drawn once as drawing stops and once as
// it resumes, however many samples the cycle takes (a restart among them included).
TEST_F(MainFormTest, ADisplayCycleRedrawsEachGraphTwiceWhateverItTakes) {
    Show();
    for (int samples : {1, 60}) {
        for (int i = 1; i <= samples; ++i)
            Put(i == samples / 2 ? 0 : i, i == samples / 2 ? 8 : 6);
        std::vector<long> before;
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph})
            before.push_back(g->graph->RedrawCount());
        w->RefreshDisplay();
        int k = 0;
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
            EXPECT_EQ(g->graph->RedrawCount() - before[k++], 2) << samples << " samples";
            EXPECT_EQ(Xs(g).size(), std::size_t(samples - samples / 2));
        }
    }
}

TEST_F(MainFormTest, DisplayCycleDrainsTheQueueIntoGraphsAndValues) {
    Show();
    struct {
        std::vector<double> times;
        std::vector<double> plotted; // x of every graph's series 1 afterwards
        const char* shownTime;       // Values row 0 afterwards
    } const steps[] = {
        {{10, 0, 1}, {1}, "0:00:01.0"},         // the restart in the middle clears the graphs
        {{}, {1}, "0:00:01.0"},                 // an empty tick changes nothing
        {{2, 3, 4}, {1, 2, 3, 4}, "0:00:04.0"}, // three samples: three points, the third shown
        {{7, 0}, {}, "0:00:00.0"},              // a drain that ends on the restart
    };
    for (const auto& step : steps) {
        for (double t : step.times)
            Put(t, t == 0 ? 8 : 6, t == 0 ? 0 : 3);
        w->RefreshDisplay();
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph}) {
            EXPECT_EQ(Xs(g), step.plotted);
            EXPECT_TRUE(g->graph->Plotting());
        }
        EXPECT_EQ(w->frmMessages->ValueText(0), step.shownTime);
        TChargeSample rest;
        EXPECT_FALSE(w->Communicator->Samples.Get(&rest)); // drained whole
    }
    // Each graph gets its own value, and the Values table the last sample's.
    Put(30, 3, 2);
    w->RefreshDisplay();
    EXPECT_EQ(w->VoltageGraph->graph->FindSeries(1)->Point(0).y, 10.3);
    EXPECT_EQ(w->CurrentGraph->graph->FindSeries(1)->Point(0).y, 0.97);
    EXPECT_EQ(w->TemperatureGraph->graph->FindSeries(1)->Point(0).y, 230);
    const QStringList want = {"0:00:30.0",          "10.3",         "0.97", "230",
                              "Motor on from line", "Timeout error"};
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(w->frmMessages->ValueText(row), want[row]) << row;
}

// More samples than the queue holds before a cycle: the display gets what it held, and the cycle
// says once, in red, how many were lost.
TEST_F(MainFormTest, ACycleAfterTheQueueOverflowedReportsTheLossOnce) {
    Show();
    const auto feed = [this](int from, int to) { // frames with the temperature from..to
        for (int t = from; t <= to; ++t) {
            char frame[17];
            std::snprintf(frame, sizeof frame, "060004000064%04X", unsigned(t));
            w->Communicator->PutFrame(frame);
            if (t % 1000 == 0) { // a frame queue's worth at most at a time
                ASSERT_TRUE(WaitUntil([&] { return w->Communicator->Idle(); }));
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return w->Communicator->Idle(); }));
    };
    ASSERT_NO_FATAL_FAILURE(feed(1, SampleQueueDepth + 3));
    const int linesBefore = LogLines().size();
    w->RefreshDisplay();
    // The newest went: the last sample shown is the last one the queue held.
    EXPECT_EQ(w->frmMessages->ValueText(3).trimmed(), QString::number(SampleQueueDepth));
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), linesBefore + 1);
    EXPECT_EQ(lines.last(), "[Error] 3 samples were lost: the display fell behind.");
    EXPECT_EQ(LastLineColour(), QColor(255, 0, 0));

    ASSERT_NO_FATAL_FAILURE(feed(1, 1));
    w->RefreshDisplay();
    EXPECT_EQ(w->frmMessages->ValueText(3).trimmed(), "1");
    EXPECT_EQ(LogLines().size(), linesBefore + 1); // nothing lost since
}

TEST_F(MainFormTest, ValuesRowsAreWrittenInTheirFixedOrder) {
    Show();
    std::vector<int> rows;
    QObject::connect(
        w->frmMessages->ListView->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { rows.push_back(from.row()); });
    Put(3);
    Put(4);
    w->RefreshDisplay();
    EXPECT_EQ(rows, (std::vector<int>{0, 5, 4, 1, 3, 2}));
}

TEST_F(MainFormTest, ErrorDisplayTextAddsTheFullStopByItsRule) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Failed to store settings", "Failed to store settings."},
        {"Stream read error.", "Stream read error."},
        {"code 7", "code 7."},
        {"(win error code: 2)", "(win error code: 2)"}, // ')' comes before '.'
        {"ends in a dash -", "ends in a dash -"},
        {"ends in a slash /", "ends in a slash /."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorDisplayText(c.message), c.shown) << c.message;
}

TEST_F(MainFormTest, AnEscapingErrorIsShownOnceAndTheProgramGoesOn) {
    Show();
    w->RunCommand([] { throw std::runtime_error("Something broke"); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "Charge monitor program");
    EXPECT_EQ(errors[0].text, "Something broke.");

    // A real command whose error escapes: storing the port settings cannot succeed.
    SetRegistryFile(dir.filePath("missing-folder/registry.reg/x"));
    QFile blocker(dir.filePath("missing-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where a folder should be
    blocker.close();
    w->Serialport1->trigger();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].text, "Failed to store settings\nThe settings file \"" +
                                  dir.filePath("missing-folder/registry.reg/x") +
                                  "\" cannot be written: Not a directory.");

    Put(9);
    w->btnReset->click();
    EXPECT_TRUE(WaitUntil([&] {
        w->RefreshDisplay();
        return w->frmMessages->ValueText(4) == "Sleep";
    }));
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(MainFormTest, ExitClosesTheMainWindow) {
    Show();
    w->Exit1->trigger();
    EXPECT_FALSE(w->isVisible());
}

// Leaving while the port is being reopened ends the attempts: the device that then appears is
// never opened.
TEST_F(MainFormTest, ExitEndsTheAttemptsToReopenThePort) {
    const QString path = dir.filePath("charger");
    Show();
    w->Communicator->Port().SetPort(path);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->Reconnecting());
    w->Exit1->trigger();
    EXPECT_FALSE(w->Communicator->Reconnecting());
    TPseudoTerminal pty;
    ASSERT_TRUE(QFile::link(pty.Name, path));
    RunEvents(2 * ReconnectIntervalMs); // more than two attempts' time, for any late attempt
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    EXPECT_EQ(LogLines().last(), "[Info] Com port was closed");
}

namespace {

// The controls of Root that a screen reader or a GUI test could not tell by name: no object
// name, or neither a text of their own nor an accessible name.
QStringList UnnamedControls(const QWidget& Root) {
    QStringList Unnamed;
    for (const QWidget* W : Root.findChildren<QWidget*>()) {
        const bool Control =
            qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QLineEdit*>(W) ||
            qobject_cast<const QComboBox*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
            qobject_cast<const QPlainTextEdit*>(W) || qobject_cast<const QAbstractItemView*>(W);
        // Qt's own parts of a composite (a spin box's editor, a combo box's list) are named by
        // their owner.
        const QWidget* Parent = W->parentWidget();
        if (!Control || !Parent || W->objectName().startsWith("qt_") ||
            qobject_cast<const QAbstractSpinBox*>(Parent) ||
            qobject_cast<const QComboBox*>(Parent) || qobject_cast<const QHeaderView*>(W) ||
            QByteArray(W->metaObject()->className()).startsWith("QComboBoxListView") ||
            QByteArray(W->metaObject()->className()) == "QTableCornerButton")
            continue;
        // Qt's file dialogs are Qt's; a dialog's standard buttons are found by their text.
        bool InFileDialog = false;
        for (const QWidget* Up = Parent; Up && !InFileDialog; Up = Up->parentWidget())
            InFileDialog = qobject_cast<const QFileDialog*>(Up) != nullptr;
        if (InFileDialog)
            continue;
        const bool Standard = qobject_cast<const QDialogButtonBox*>(Parent) != nullptr;
        const auto* Button = qobject_cast<const QAbstractButton*>(W);
        const bool Told = !W->accessibleName().isEmpty() || (Button && !Button->text().isEmpty());
        if ((W->objectName().isEmpty() && !Standard) || !Told)
            Unnamed << QStringLiteral("%1 '%2' (%3) in %4")
                           .arg(QLatin1String(W->metaObject()->className()), W->objectName(),
                                Button ? Button->text() : QString(), Parent->objectName());
    }
    return Unnamed;
}

} // namespace

// Every control of the windows and dialogs has a name a screen reader and a GUI test find it by.
TEST_F(MainFormTest, EveryControlHasAName) {
    w->Runs1->trigger();
    w->Bench1->trigger();
    w->LabWindow1->trigger();
    EXPECT_EQ(UnnamedControls(*w), QStringList());
    TfrmLabSettings Lab(TLabSettings{});
    EXPECT_EQ(UnnamedControls(Lab), QStringList());
    TfrmPictureSize Picture(QSize(400, 300), 96, true, TPictureSize{});
    EXPECT_EQ(UnnamedControls(Picture), QStringList());
    TfrmAlarms Alarms("Charger 1", "voltage>14");
    EXPECT_EQ(UnnamedControls(Alarms), QStringList());
    TfrmOptions Options(w->Options);
    EXPECT_EQ(UnnamedControls(Options), QStringList());
    TfrmChargers Chargers;
    EXPECT_EQ(UnnamedControls(Chargers), QStringList());
    TfrmCalibration Calibration("Charger 1", TTemperatureCalibration{}, 300);
    EXPECT_EQ(UnnamedControls(Calibration), QStringList());
    TfrmAbout About("registry.reg", "runs");
    EXPECT_EQ(UnnamedControls(About), QStringList());
    const TRunData Run;
    TfrmExport Export(Run, dir.path());
    EXPECT_EQ(UnnamedControls(Export), QStringList());
}
