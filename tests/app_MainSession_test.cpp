// What the main window keeps between runs and does at start, on the real window: the layout
// stored and restored (and moved back onto the screen), opening the port at start with the
// simulator there and not yet there, resuming after an unexpected end, the autostart entry,
// File -> Recent, the first start's hint, Help -> About and files named on the command line.
#include "testmainform.h"
#include "testpty.h"

#include "app/commandline.h"
#include "link/cconsts.h"
#include "options/options.h"
#include "platform/version.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "session/autostart.h"
#include "ui/AboutForm.h"
#include "ui/OptionsForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

// Plays successive runs of the program inside one process: a main window is destroyed and built
// again on the same settings, and what one window stored is judged by what the next one does. A
// typical SessionTest test writes the port, options or layout first, then calls Restart and Show,
// and reads the outcome from the widgets, the log lines and the collected errors. Settings have to
// be written before Restart, because the new window works from what it finds stored. The charger's
// end of the line is a simulator process or a pseudo terminal. The CommandLine tests need no
// window: they call the parser and run the built program.
CM_TEST_APPLICATION(QApplication);

namespace {

// Converted from UTF-8 because the text holds an arrow, U+2192, which the hint's own test spells
// out. The "[Info] " in front is how the line reads in the log.
const QString FirstStartLine = QString("[Info] ") + QString::fromUtf8(FirstStartText);
const QString OpenedLine = "[Info] Com port was opened well.";

// Adds restarts, stored settings and a simulator process to the main window fixture. The window w,
// the folder dir, the list errors and dialogAnswer are inherited and outlive a Restart, except
// that w then points to a new window.
class SessionTest : public MainWindowFixture {
protected:
    void TearDown() override {
        // Anything but NotRunning counts, so a simulator still starting is ended too. It is asked
        // to terminate and given up to 20 seconds; a QProcess destroyed while its program runs
        // would kill it instead.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(20000);
        }
        MainWindowFixture::TearDown();
    }
    // The next start of the program: a new main window on the same settings file.
    void Restart() {
        // The old window has to be gone before the new one is built. With the assignment below
        // alone, the new window would be constructed first and both would be alive on the same
        // settings for a while.
        w.reset();
        w = std::make_unique<TfrmMain>();
        // The hooks belong to the window object and vanish with it, so each restart installs them
        // again. Errors are gathered instead of shown, file dialogs answer with dialogAnswer, and
        // the options dialog counts as cancelled until a test replaces its hook. The errors list
        // itself is not emptied here.
        w->ShowError = [this](const QString& c, const QString& t) { errors.push_back({c, t}); };
        w->RunFileDialog = [this](QFileDialog&) { return dialogAnswer; };
        w->RunOptionsDialog = [](TfrmOptions&) { return false; };
    }
    // The window's place as move() and resize() set it: the frame's corner, the inside's size.
    QRect Place() const { return QRect(w->pos(), w->size()); }
    // A form sits inside an MDI subwindow, and it is the subwindow that has the place, the
    // minimized and the maximized state. The cast gives null if the form's parent is something
    // else.
    QMdiSubWindow* SubOf(QWidget* form) const {
        return qobject_cast<QMdiSubWindow*>(form->parentWidget());
    }
    // Writes the port under the program's own settings key through a temporary TComPort that is
    // not opened here. The window already running does not take part, so a Restart has to follow.
    static void StorePort(const QString& device) {
        TComPort port;
        port.SetPort(device);
        port.StorePortSettings(PortSettingsKey);
    }
    // Puts the run logs into the test's own folder as well, which is where the tests place their
    // unfinished runs. Like StorePort, it writes past the running window and takes effect with the
    // next Restart.
    void StoreOptions(bool openAtStart) {
        TProgramOptions options;
        options.SetValue("OpenPortAtStart", uint32_t(openAtStart));
        options.SetValue("RunLogFolder", dir.filePath("runs"));
        options.Store();
    }
    // Starts the simulator with its device also reachable as linkPath.
    bool StartSimulator(const QString& linkPath) {
        sim.start(CHARGETOOL_PATH, {"simulate", "--rate", "20", "--link", linkPath});
        // True means only that the process has started. The link may appear later, so a test that
        // needs the device at once has to wait for the link too.
        return sim.waitForStarted(20000);
    }
    // A run left as a crash leaves it: rows, and the mark of a writer that is gone.
    void LeaveUnfinishedRun(const QString& run) {
        // The assertions return from this helper only, not from the test. Callers therefore wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(run).path()));
        ASSERT_TRUE(WriteFile(run, QByteArray(SampleCsvHeader) + "\n1,12,0.5,25,6,0\n"));
        // A child that ends at once supplies a process number that really existed and is now gone.
        // It leaves with _exit, so it neither runs the parent's exit handlers nor flushes its
        // copied buffers.
        const pid_t dead = fork();
        if (dead == 0)
            _exit(0);
        ASSERT_GT(dead, 0);
        // Until it is waited for, an ended child stays in the process table and its number would
        // still look alive.
        waitpid(dead, nullptr, 0);
        // The mark holds three lines: process number, program name and host name. The host has to
        // be this one, as a process number says nothing about another machine.
        ASSERT_TRUE(WriteFile(run + ".lock", QByteArray::number(dead) + "\ncharge-monitor\n" +
                                                 QSysInfo::machineHostName().toUtf8() + "\n"));
    }
    // Each round refreshes the display by hand before looking, so the check does not depend on the
    // window's own timing. One point in the voltage graph is enough.
    bool PointsCome() {
        return WaitUntil([&] {
            w->RefreshDisplay();
            return !Xs(w->VoltageGraph).empty();
        });
    }
    // Brings the menu up to date first, then collects paths in menu order. Entries without the
    // recentFile property, such as the Clear item, are passed over.
    QStringList RecentMenuFiles() {
        w->UpdateRecentMenu();
        QStringList files;
        for (QAction* a : w->Recent1->actions())
            if (a->property("recentFile").isValid())
                files << a->property("recentFile").toString();
        return files;
    }

    QProcess sim;
};

// ---- the layout ----

TEST_F(SessionTest, TheFirstStartIsAsAlwaysAndALayoutComesBackAtTheNextStart) {
    Show();
    EXPECT_EQ(Place(), QRect(163, 328, 784, 555)) << "first start";
    w->resize(700, 520);
    w->move(40, 30);
    RunEvents(20);
    const QRect frame = w->MdiArea->viewport()->rect();
    // The lowest of the four places below ends at 170 + 150 = 320, so a frame of 330 holds them
    // all and no child has a reason to be moved when the layout is restored.
    ASSERT_GE(frame.height(), 330);
    const QRect messages(5, 5, 320, 150), voltage(330, 5, 300, 160), current(5, 170, 300, 150),
        temperature(330, 170, 280, 140);
    SubOf(w->frmMessages)->setGeometry(messages);
    SubOf(w->VoltageGraph)->setGeometry(voltage);
    SubOf(w->CurrentGraph)->setGeometry(current);
    SubOf(w->TemperatureGraph)->setGeometry(temperature);
    // Minimized after its geometry is set, so the stored layout has to carry both the state and
    // the normal place. The showNormal after the restart checks the second part.
    SubOf(w->TemperatureGraph)->showMinimized();
    w->frmMessages->PageControl->setCurrentIndex(2);
    ASSERT_TRUE(w->close());

    Restart();
    // Only the constructor has run at this point, so the stored place must be applied there.
    // Checking again after Show catches a window that jumps when it appears.
    EXPECT_EQ(Place(), QRect(40, 30, 700, 520)) << "before the show";
    Show();
    EXPECT_EQ(Place(), QRect(40, 30, 700, 520));
    EXPECT_EQ(SubOf(w->frmMessages)->geometry(), messages);
    EXPECT_EQ(SubOf(w->VoltageGraph)->geometry(), voltage);
    EXPECT_EQ(SubOf(w->CurrentGraph)->geometry(), current);
    EXPECT_TRUE(SubOf(w->TemperatureGraph)->isMinimized());
    EXPECT_FALSE(SubOf(w->VoltageGraph)->isMinimized());
    EXPECT_EQ(w->frmMessages->PageControl->currentIndex(), 2);
    SubOf(w->TemperatureGraph)->showNormal();
    EXPECT_EQ(SubOf(w->TemperatureGraph)->geometry(), temperature);

    // Maximized, the window and a child keep their normal places for later.
    SubOf(w->CurrentGraph)->showMaximized();
    w->showMaximized();
    RunEvents(20);
    ASSERT_TRUE(w->close());
    Restart();
    Show();
    EXPECT_TRUE(w->isMaximized());
    EXPECT_TRUE(SubOf(w->CurrentGraph)->isMaximized());
    w->showNormal();
    SubOf(w->CurrentGraph)->showNormal();
    // Going back from maximized is settled through events, so they are run before the places are
    // compared.
    RunEvents(20);
    EXPECT_EQ(Place(), QRect(40, 30, 700, 520));
    EXPECT_EQ(SubOf(w->CurrentGraph)->geometry(), current);
}

TEST_F(SessionTest, ALayoutOffTheScreensIsMovedBackAndDamagedValuesAreIgnored) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TRegKey key;
    QString subKey;
    const TRegRoot root = SplitRegistryPath(ProgramOptionsKey, subKey);
    ASSERT_EQ(key.OpenWrite(root, subKey), 0);
    // A monitor to the right that is gone, and a child far outside the frame.
    ASSERT_EQ(key.Write({{"LayoutMain", RegSz,
                          RegTextData(QString("%1,40,500,400,0").arg(screen.right() + 900))},
                         {"LayoutVoltageGraph", RegSz, RegTextData("4000,3000,200,120,0")}}),
              0);
    Restart();
    Show();
    EXPECT_TRUE(screen.contains(Place())) << Place().x();
    // The window is moved, not shrunk: 500 by 400 is kept, and likewise 200 by 120 for the child.
    EXPECT_EQ(w->size(), QSize(500, 400));
    const QRect child = SubOf(w->VoltageGraph)->geometry();
    EXPECT_TRUE(w->MdiArea->viewport()->rect().contains(child));
    EXPECT_EQ(child.size(), QSize(200, 120));
    ASSERT_TRUE(w->close());

    // Damaged values: the window starts as at the first start, the page too.
    ASSERT_EQ(key.Write({{"LayoutMain", RegSz, RegTextData("40,30,-700,520,0")},
                         {"LayoutMessages", RegDword, RegDwordData(3)},
                         {"LayoutCurrentGraph", RegSz, RegTextData("x")},
                         {"LayoutMessagesPage", RegDword, RegDwordData(57)}}),
              0);
    Restart();
    Show();
    EXPECT_EQ(Place(), QRect(163, 328, 784, 555));
    EXPECT_EQ(w->frmMessages->PageControl->currentIndex(), 0);
    // Bad layout values are passed over silently; the user gets defaults, not a message.
    EXPECT_TRUE(errors.empty());
}

// Maximized at start, the frame reaches its size only after the children are placed: they are
// fitted onto the frame it is going to have, not left where no screen shows them.
TEST_F(SessionTest, ChildrenOffTheScreenComeBackWhenTheWindowStartsMaximized) {
    TRegKey key;
    QString subKey;
    const TRegRoot root = SplitRegistryPath(ProgramOptionsKey, subKey);
    ASSERT_EQ(key.OpenWrite(root, subKey), 0);
    // State 2 starts the window maximized, while 500 by 400 stays its normal size. The messages
    // window spans x from 560 to 760, outside a frame 500 wide but inside the maximized one.
    // Fitting it to the normal size would move it without need.
    ASSERT_EQ(key.Write({{"LayoutMain", RegSz, RegTextData("40,30,500,400,2")},
                         {"LayoutVoltageGraph", RegSz, RegTextData("4000,3000,200,120,0")},
                         {"LayoutCurrentGraph", RegSz, RegTextData("-3000,20,300,150,0")},
                         // Beyond the normal window's frame, within the maximized one's.
                         {"LayoutMessages", RegSz, RegTextData("560,300,200,100,0")}}),
              0);
    Restart();
    Show();
    // The window system may grant the maximized state some time after Show, so it is waited for
    // before any frame is measured.
    ASSERT_TRUE(WaitUntil([&] { return w->isMaximized(); }));
    RunEvents(20);
    const QRect screen = w->screen()->availableGeometry();
    const QRect frame = w->MdiArea->viewport()->rect();
    ASSERT_GT(frame.width(), 500) << "maximized";
    for (QWidget* form : {(QWidget*)w->VoltageGraph, (QWidget*)w->CurrentGraph}) {
        const QRect child = SubOf(form)->geometry();
        EXPECT_TRUE(frame.contains(child)) << child.x() << "," << child.y();
        // Child geometry counts from the viewport's corner and the screen's from the desktop's, so
        // the corner is mapped before the two are compared.
        const QRect onScreen(w->MdiArea->viewport()->mapToGlobal(child.topLeft()), child.size());
        EXPECT_TRUE(screen.contains(onScreen)) << onScreen.x() << "," << onScreen.y();
    }
    EXPECT_EQ(SubOf(w->VoltageGraph)->size(), QSize(200, 120));
    ASSERT_TRUE(frame.contains(QRect(560, 300, 200, 100)))
        << frame.width() << "x" << frame.height();
    EXPECT_EQ(SubOf(w->frmMessages)->geometry(), QRect(560, 300, 200, 100)) << "left as it was";
    w->showNormal();
    RunEvents(20);
    EXPECT_EQ(Place(), QRect(40, 30, 500, 400));
}

// ---- open at start ----

TEST_F(SessionTest, OpenAtStartOpensTheSimulatorsPortAsTheOpenButtonDoes) {
    const QString link = dir.filePath("charger");
    ASSERT_TRUE(StartSimulator(link));
    // Without this wait the window could start before the device exists and take the reconnecting
    // path, which the next test covers.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(link); }));
    StorePort(link);
    StoreOptions(true);
    Restart();
    Show();
    EXPECT_TRUE(w->Communicator->IsPortOpen());
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    EXPECT_TRUE(PointsCome());
    EXPECT_EQ(AllLogLines().first(), OpenedLine) << AllLogLines().join('\n').toStdString();
    EXPECT_FALSE(AllLogLines().contains(FirstStartLine));
}

TEST_F(SessionTest, OpenAtStartWaitsForAMissingDeviceAndConnectsWhenItAppears) {
    const QString link = dir.filePath("charger");
    StorePort(link);
    StoreOptions(true);
    Restart();
    Show();
    EXPECT_FALSE(w->Communicator->IsPortOpen());
    // A missing device leaves the port wanted but not open. The button already reads "Close",
    // since a click would now end the waiting.
    EXPECT_TRUE(w->Communicator->Reconnecting());
    EXPECT_EQ(w->btnOpenClose->text(), "Close");
    ASSERT_TRUE(StartSimulator(link));
    ASSERT_TRUE(WaitUntil([&] { return w->Communicator->IsPortOpen(); }, 60000));
    EXPECT_TRUE(PointsCome());
    // The failed attempts while waiting must not add lines of their own about an opened port: one
    // connection, one line.
    EXPECT_EQ(AllLogLines().filter("opened well").size(), 1);
}

TEST_F(SessionTest, WithTheOptionOffTheStoredPortStaysClosed) {
    TPseudoTerminal line;
    StorePort(line.Name);
    StoreOptions(false);
    const QString run = dir.filePath("runs/run-20240101-000000.csv");
    ASSERT_NO_FATAL_FAILURE(LeaveUnfinishedRun(run));
    Restart();
    Show();
    RunEvents(50);
    EXPECT_FALSE(w->Communicator->PortWanted());
    EXPECT_EQ(w->btnOpenClose->text(), "Open");
    // "esum" without its first letter matches "Resuming" as well as "resumes". With the option off
    // the unfinished run is still reported, once, but nothing is resumed.
    EXPECT_TRUE(AllLogLines().filter("esum").isEmpty()) << AllLogLines().join('\n').toStdString();
    EXPECT_EQ(AllLogLines().filter("unfinished").size(), 1);
}

// A start after a crash or a power cut: one line says so, and recording goes on in a new file.
TEST_F(SessionTest, AfterAnUnexpectedEndTheRecordingResumesInANewRunFile) {
    TPseudoTerminal line;
    StorePort(line.Name);
    StoreOptions(true);
    const QString run = dir.filePath("runs/run-20240101-000000.csv");
    ASSERT_NO_FATAL_FAILURE(LeaveUnfinishedRun(run));
    Restart();
    Show();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    ASSERT_TRUE(WaitUntil([&] { return AllLogLines().contains(OpenedLine); }));
    const QStringList lines = AllLogLines();
    // The order matters to a reader of the log: what was found, what is done about it, then the
    // result.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("unfinished run was found")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "[Info] Resuming after an unexpected end: the port is opened and "
                        "recording goes on in a new run file.");
    EXPECT_EQ(lines[2], OpenedLine);
    int tag = 0;
    ASSERT_TRUE(WaitUntil([&] {
        char frame[24];
        // The tag rises by one per round and fills four hex digits, so the first frame is
        // S0600040000640001P. That is 18 characters and the closing zero, within the 24 bytes.
        // Frames are repeated until one has led to a run file being named.
        std::snprintf(frame, sizeof frame, "S060004000064%04XP", unsigned(++tag));
        line.Write(frame);
        w->RefreshDisplay();
        return !w->RunLog->FileName().isEmpty();
    }));
    EXPECT_NE(QFileInfo(w->RunLog->FileName()).absoluteFilePath(),
              QFileInfo(run).absoluteFilePath());
    // The old run must stay byte for byte as the crash left it; resuming may not append to it.
    EXPECT_EQ(ReadFile(run), QByteArray(SampleCsvHeader) + "\n1,12,0.5,25,6,0\n");
}

// ---- the first start's hint ----

TEST_F(SessionTest, TheFirstStartsHintComesOnceAndOnlyWhileNoPortIsStored) {
    Show();
    EXPECT_FALSE(w->Options.Switch("OpenPortAtStart")); // both new options are off at first
    EXPECT_FALSE(w->Options.Switch("Autostart"));
    EXPECT_FALSE(w->Communicator->PortWanted());
    w->btnOpenCloseClick(); // no port: refused
    w->RefreshDisplay();
    // A second refused click, with a refresh in between, gives the hint a chance to repeat itself.
    // The count below must still be one.
    w->btnOpenCloseClick();
    RunEvents(20);
    EXPECT_EQ(AllLogLines().count(FirstStartLine), 1) << AllLogLines().join('\n').toStdString();
    EXPECT_EQ(AllLogLines().first(), FirstStartLine);
    EXPECT_EQ(FirstStartLine, QString::fromUtf8("[Info] Choose the charger's port in Settings "
                                                "\u2192 Serial Port Settings, then click Open."));
    // A stored name is enough to silence the hint. Opening at start is off here, so the device
    // does not have to exist.
    StorePort("/dev/ttyUSB7");
    Restart();
    Show();
    EXPECT_FALSE(AllLogLines().contains(FirstStartLine));
}

// ---- autostart ----

TEST_F(SessionTest, TheAutostartOptionWritesAndRemovesTheEntry) {
    // Stops the test before anything is deleted, as the lines below remove and overwrite this
    // file.
    ASSERT_TRUE(AutostartFile().startsWith(QDir::tempPath())) << "never the user's own folder";
    Show();
    const auto choose = [&](bool on) {
        // The hook ticks the box and returns true, as if OK were pressed. It captures the value by
        // copy because it stays in the window after choose has returned.
        w->RunOptionsDialog = [on](TfrmOptions& d) {
            qobject_cast<QCheckBox*>(d.Control("Autostart"))->setChecked(on);
            return true;
        };
        w->ProgramOptions1Click();
    };
    QFile::remove(AutostartFile());
    choose(true);
    EXPECT_TRUE(errors.empty());
    const QByteArray entry = ReadFile(AutostartFile());
    // The line breaks on both sides make this a match of the whole Exec line, not of a part of it.
    EXPECT_TRUE(entry.contains(
        ("\nExec=" + AutostartExec(QCoreApplication::applicationFilePath()) + "\n").toUtf8()))
        << entry.toStdString();
    choose(false);
    EXPECT_FALSE(QFile::exists(AutostartFile()));
    // An entry the program did not make is left alone while the option stays off.
    ASSERT_TRUE(WriteFile(AutostartFile(), "[Desktop Entry]\n"));
    choose(false);
    EXPECT_TRUE(QFile::exists(AutostartFile()));
    QFile::remove(AutostartFile());
    EXPECT_TRUE(errors.empty());
}

// An entry that cannot be written or removed: the error says why, and the option stays what the
// entry does, in the window and stored.
TEST_F(SessionTest, TheAutostartOptionKeepsItsValueWhenTheEntryCannotBeChanged) {
    ASSERT_TRUE(AutostartFile().startsWith(QDir::tempPath())) << "never the user's own folder";
    Show();
    const auto choose = [&](bool on) {
        w->RunOptionsDialog = [on](TfrmOptions& d) {
            qobject_cast<QCheckBox*>(d.Control("Autostart"))->setChecked(on);
            return true;
        };
        w->ProgramOptions1Click();
    };
    // Reads the settings afresh with a separate object, so a value changed only in the window's
    // memory is not taken for a stored one.
    const auto stored = [] {
        TProgramOptions read;
        read.Load();
        return read.Switch("Autostart");
    };
    const QString folder = QFileInfo(AutostartFile()).absolutePath();
    QFile::remove(AutostartFile());
    // rmdir takes away an empty folder only. A plain file then takes its place, which makes
    // creating the folder fail whatever rights the user has.
    QDir().rmdir(folder);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(WriteFile(folder, "a file where the folder would be"));
    choose(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("Cannot create file \"" + AutostartFile() + "\"."))
        << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.endsWith(". The program is not started at login."))
        << errors[0].text.toStdString();
    EXPECT_FALSE(w->Options.Switch("Autostart"));
    EXPECT_FALSE(stored());
    errors.clear();

    // Written once the folder can be made; a removal refused keeps the option on.
    ASSERT_TRUE(QFile::remove(folder));
    choose(true);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(stored());
    // The entry is swapped for a folder of the same name with something inside, so removing it as
    // a file fails.
    ASSERT_TRUE(QFile::remove(AutostartFile()));
    ASSERT_TRUE(QDir().mkpath(AutostartFile() + "/busy")); // a folder cannot go as a file does
    choose(false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith("Cannot remove file \"" + AutostartFile() + "\"."))
        << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.endsWith(". The program is still started at login."))
        << errors[0].text.toStdString();
    EXPECT_TRUE(w->Options.Switch("Autostart"));
    EXPECT_TRUE(stored());
    ASSERT_TRUE(QDir(AutostartFile()).removeRecursively());
    errors.clear();
    // The entry is already gone here. Turning the option off then succeeds without an error, and
    // the off value is stored.
    choose(false);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(stored());
}

// ---- File -> Recent ----

TEST_F(SessionTest, RecentFilesNewestFirstAtMostEightStoredAndCleared) {
    Show();
    Put(1);
    Put(2);
    w->RefreshDisplay();
    QStringList saved;
    for (int n = 1; n <= 10; ++n) {
        dialogAnswer = dir.filePath(QString("g%1.dat").arg(n));
        w->SaveGraphData1Click();
        // Mirrors the expected order by hand. After ten saves it runs from g10 down to g1; opening
        // g4 puts that in front, so the menu should show g4, g10, g9, g8, g7, g6, g5 and g3, with
        // g2 and g1 dropped.
        saved.prepend(dialogAnswer);
    }
    dialogAnswer = dir.filePath("g4.dat"); // opened again: back to the top, not twice
    w->OpenGraphData1Click();
    saved.removeAll(dialogAnswer);
    saved.prepend(dialogAnswer);
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    EXPECT_EQ(RecentMenuFiles(), saved.mid(0, 8));
    EXPECT_TRUE(w->Recent1->actions().first()->text().startsWith("&1 "));
    EXPECT_EQ(w->Recent1->actions().last(), w->ClearRecent1);
    EXPECT_TRUE(w->ClearRecent1->isEnabled());

    Restart(); // kept in the options
    Show();
    EXPECT_EQ(RecentMenuFiles(), saved.mid(0, 8));

    w->ClearRecent1->trigger();
    EXPECT_TRUE(RecentMenuFiles().isEmpty());
    EXPECT_FALSE(w->ClearRecent1->isEnabled());
    Restart();
    EXPECT_TRUE(RecentMenuFiles().isEmpty());
}

TEST_F(SessionTest, RecentItemsOpenByContentAndAMissingFileIsGreyedAndSaysSo) {
    Show();
    const QString graph = dir.filePath("g.dat"), gone = dir.filePath("gone.dat"),
                  runLog = dir.filePath("run.csv");
    ASSERT_TRUE(
        WriteFile(runLog, QByteArray(SampleCsvHeader) + "\n1,12,0.5,25,6,0\n2,12.1,0.5,25,6,0\n"));
    Put(1);
    w->RefreshDisplay();
    for (const QString& name : {graph, gone}) {
        dialogAnswer = name;
        w->SaveGraphData1Click();
    }
    dialogAnswer = runLog;
    w->OpenRunLog1Click();
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    // Deleted after it was saved, so the list still names it. The entry keeps its place in the
    // menu and is only disabled.
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_EQ(RecentMenuFiles(), QStringList({runLog, gone, graph}));
    const QList<QAction*> items = w->Recent1->actions();
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());

    items[2]->trigger(); // the graph data file, by its contents
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>({1}));
    items[0]->trigger(); // the run log
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>({1, 2}));
    EXPECT_TRUE(errors.empty());

    // The greyed item clicked in the open menu.
    w->Recent1->popup(w->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(WaitUntil([&] { return w->Recent1->isVisible(); }));
    QAction* goneItem = nullptr;
    // Found by its path and not by its position, as the two openings above may have changed the
    // order.
    for (QAction* a : w->Recent1->actions())
        if (a->property("recentFile").toString() == gone)
            goneItem = a;
    ASSERT_TRUE(goneItem);
    ASSERT_FALSE(goneItem->isEnabled());
    const QPoint at = w->Recent1->actionGeometry(goneItem).center();
    // Triggering a disabled action does nothing, so the click is sent to the menu itself as a
    // mouse release at the item's centre. No button is listed as held, because the release has
    // just let go of it.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->Recent1->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Recent1, &release);
    EXPECT_FALSE(w->Recent1->isVisible());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QString("Cannot open file \"%1\". No such file or directory.")
                                  .arg(QDir::toNativeSeparators(gone)));
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>({1, 2})) << "the graphs stay";
}

// ---- Help -> About ----

TEST_F(SessionTest, AboutTellsTheVersionsAndLinksTheFolders) {
    Show();
    EXPECT_EQ(w->menuBar()->actions().last(), w->Help1->menuAction());
    EXPECT_EQ(w->Help1->actions(), QList<QAction*>{w->About1});
    EXPECT_EQ(w->About1->text(), "About Charge Monitor");
    QStringList opened;
    w->OpenFolder = [&](const QString& folder) { opened << folder; };
    int runs = 0;
    // Stands in for showing the dialog and checks it from inside. The counter proves that the hook
    // ran; otherwise these checks could be skipped unnoticed.
    w->RunAboutDialog = [&](TfrmAbout& d) {
        ++runs;
        EXPECT_EQ(d.windowTitle(), "About Charge Monitor");
        EXPECT_EQ(d.lblVersion->text(), "Version " + ProgramVersion());
        EXPECT_EQ(d.lblQtVersion->text(), QString("Qt ") + qVersion());
        EXPECT_TRUE(d.lblSettingsFile->text().contains(QDir::toNativeSeparators(RegistryFile())));
        EXPECT_TRUE(d.lblRunLogFolder->text().contains(
            QDir::toNativeSeparators(RunLogFolderOf(w->Options))));
        for (QLabel* link : {d.lblSettingsFile, d.lblRunLogFolder}) {
            const QRegularExpressionMatch href =
                QRegularExpression("href=\"([^\"]+)\"").match(link->text());
            ASSERT_TRUE(href.hasMatch()) << link->text().toStdString();
            // Emits what a click on the link would, with the address taken from the label's own
            // text, so a wrong address in the label shows up in the folders opened.
            emit link->linkActivated(href.captured(1));
        }
    };
    w->About1->trigger();
    EXPECT_EQ(runs, 1);
    // The settings link opens the folder that holds the file, while the run log link opens its
    // folder directly.
    EXPECT_EQ(opened,
              QStringList({QFileInfo(RegistryFile()).absolutePath(), RunLogFolderOf(w->Options)}));
}

// ---- the command line ----

TEST(CommandLine, ArgumentsVersionAndUsage) {
    // The arguments come without the program's name. A version or usage request drops a file given
    // with it, "--" turns what follows into a file name, and a lone "-" is a file name too. Two
    // files are refused.
    const struct {
        QStringList args;
        TCommandLine::TAction action;
        QString file;
    } cases[] = {
        {{}, TCommandLine::Run, {}},
        {{"run.csv"}, TCommandLine::Run, "run.csv"},
        {{"--version"}, TCommandLine::PrintVersion, {}},
        {{"x.dat", "--version"}, TCommandLine::PrintVersion, {}},
        {{"--help"}, TCommandLine::PrintUsage, {}},
        {{"-h", "--version"}, TCommandLine::PrintUsage, {}},
        {{"--", "--version"}, TCommandLine::Run, "--version"},
        {{"-"}, TCommandLine::Run, "-"},
        {{"--bogus"}, TCommandLine::Fail, {}},
        {{"a.dat", "b.dat"}, TCommandLine::Fail, {}},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.Action, c.action) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.File, c.file) << c.args.join(' ').toStdString();
        // An error text is present exactly when the action is Fail.
        EXPECT_EQ(line.Error.isEmpty(), c.action != TCommandLine::Fail);
    }
    EXPECT_EQ(VersionText(),
              QString("charge-monitor %1 (Qt %2)").arg(ProgramVersion(), qVersion()));
    EXPECT_TRUE(UsageText().startsWith("usage: charge-monitor [FILE]\n"));
}

TEST(CommandLine, TheProgramPrintsItsVersionAndUsageWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display named and no platform chosen, a GUI start has nothing to connect to. Exit
    // status 0 and the exact text show that these answers do not need one.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const struct {
        QStringList args;
        int status;
        QString out;
    } cases[] = {
        {{"--version"}, 0, VersionText() + "\n"},
        {{"--help"}, 0, UsageText()},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(CHARGE_MONITOR_PATH, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()), c.out);
    }
    QProcess p;
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(CHARGE_MONITOR_PATH, {"--bogus"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    // Only the end of the error output is compared, so other messages may come before it.
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError())
                    .endsWith("charge-monitor: unknown option '--bogus'\n"
                              "Try 'charge-monitor --help'.\n"));
}

TEST_F(SessionTest, AFileNamedAtStartOpensAsWhatItsContentsSay) {
    Show();
    Put(1);
    Put(2);
    Put(3);
    w->RefreshDisplay();
    const QString graph = dir.filePath("saved.csv"); // a graph file, whatever its name says
    dialogAnswer = graph;
    w->SaveGraphData1Click();
    const QByteArray current = SnapshotApartFromKey(*w->CurrentGraph->graph);
    const QString runLog = dir.filePath("run.dat");
    ASSERT_TRUE(
        WriteFile(runLog, QByteArray(SampleCsvHeader) + "\n5,12,0.5,25,6,0\n6,12,0.5,25,6,0\n"));
    const QString bad = dir.filePath("bad.dat");
    // The length is given by hand: 1 control byte, 22 characters, a line break and 2 closing bytes
    // make 26. The last two are not valid UTF-8, so the file does not read as clean text either.
    ASSERT_TRUE(WriteFile(bad, QByteArray("\x07not a graph, not a run\n\xff\xfe", 26)));
    ASSERT_TRUE(errors.empty());

    Restart();
    Show();
    w->OpenFromCommandLine(graph);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(SnapshotApartFromKey(*w->CurrentGraph->graph), current);
    // The loaded series is named after the file without its extension: saved.csv gives "saved".
    EXPECT_EQ(w->CurrentGraph->graph->SeriesAt(0).SeriesName(), "saved");
    EXPECT_EQ(w->lblShownFile->text().contains("saved.csv"), true)
        << w->lblShownFile->text().toStdString();

    Restart();
    Show();
    w->OpenFromCommandLine(runLog);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Xs(w->VoltageGraph), std::vector<double>({5, 6}));

    for (const QString& name : {bad, dir.filePath("missing.dat")}) {
        SCOPED_TRACE(name.toStdString());
        Restart();
        Show();
        // Restart keeps the errors of the round before, so they are cleared to count this file's
        // error alone.
        errors.clear();
        w->OpenFromCommandLine(name);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, ApplicationTitle);
        EXPECT_TRUE(errors[0].text.contains(QDir::toNativeSeparators(name)))
            << errors[0].text.toStdString();
        for (TfrmGraph* g : {w->CurrentGraph, w->VoltageGraph, w->TemperatureGraph})
            EXPECT_TRUE(Xs(g).empty());
    }
    // Relies on the missing file being last in the loop, since errors still holds that round's
    // message.
    EXPECT_EQ(errors[0].text, QString("Cannot open file \"%1\". No such file or directory.")
                                  .arg(QDir::toNativeSeparators(dir.filePath("missing.dat"))));
}

} // namespace
