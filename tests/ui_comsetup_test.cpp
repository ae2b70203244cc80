// The port setup dialog through its real widgets, and the link's configure command around it.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "platform/registry.h"
#include "serial/comport.h"
#include "serial/portlist.h"
#include "ui/comsetup.h"

#include "testapp.h"
#include "testregistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "testpty.h"
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Drives the real setup dialog without a person at it. A runner function handed to
// SetPortSetupRunner stands where a modal run would be: it gets the built form, sets its lists,
// closes it and returns its result, which decides whether the port takes the choices. Port list
// and stored settings both come from one registry text file that the tests rewrite. The first
// group of tests calls the port or the form directly, while the ConfigurePort tests go through
// TCommunicator, which loads when created and stores after the dialog. So the file must be written
// before the link is made, and the runner set before the dialog is asked for.
CM_TEST_APPLICATION(QApplication);

const QByteArray Header = "REGEDIT4\n\n";
// COM2 stands first in the file, yet the dialog is expected to list COM10 first: as text, '1'
// sorts before '2'.
const QByteArray Ports = "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
                         "\"A\"=\"COM2\"\n\"B\"=\"COM10\"\n\n";
// Used both to write the group and to find it again in StoredGroup, so it has to match the header
// the link writes to, character for character.
const QByteArray SettingsSection = "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort]\n";

// One choice in a list, by entry text.
struct TChoice {
    TComProperty Property;
    // Only the pointer is copied into the runner, so the text must live until the dialog has run.
    // Literals do; a built string needs a variable that outlasts the call.
    const char* Text;
};

class SetupDialogTest : public ::testing::Test, protected TTestRegistry {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        WriteFile(Header + Ports);
        InstallPortSetupDialog();
    }
    // The runner holds pointers and references to the fixture and to locals of the test, so it
    // must not remain set after the test ends.
    void TearDown() override { SetPortSetupRunner(nullptr); }

    // The dialog shows, the choices are made in its lists, then Close ends it.
    void RunWith(std::vector<TChoice> Choices, std::function<void(TComSetupFrm&)> Close) {
        // Counts start anew with each runner, so a test that sets several can expect 1 after each
        // dialog.
        Runs = 0;
        // Captured by value because the dialog runs long after RunWith has returned; only the
        // fixture itself, for Runs, is reached through a pointer.
        SetPortSetupRunner([=](TComSetupFrm& Form) {
            ++Runs;
            Form.show();
            for (const TChoice& C : Choices) {
                TComComboBox* Combo = Form.Combo(C.Property);
                const int Index = Combo->findText(C.Text);
                // An unknown text gives -1 and is reported here, but the run goes on: the ASSERT
                // form returns no value and cannot be used in a lambda that returns the result.
                EXPECT_GE(Index, 0) << C.Text;
                Combo->setCurrentIndex(Index);
            }
            Close(Form);
            // Read only after Close, since accept and reject are what set it.
            return Form.result();
        });
    }
    // Goes through the button's click, so its connection to the form is tested too. If no button
    // has this text nothing is clicked and the result stays that of a rejected dialog.
    static void PressOk(TComSetupFrm& Form) {
        for (QPushButton* Button : Form.findChildren<QPushButton*>())
            if (Button->text() == "OK")
                Button->click();
    }

    int Runs = 0;
};

// Six lists, each showing the port's setting; only the port's takes a typed path besides.
TEST_F(SetupDialogTest, ShowsSixListsWithTheCurrentSettings) {
    TComPort Port;
    // Given in lower case but expected below as COM10, so the spelling set is not simply echoed.
    Port.SetPort("com10");
    Port.SetBaudRate(br115200);
    Port.SetDataBits(dbSeven);
    Port.SetStopBits(sbTwoStopBits);
    Port.SetParityBits(prMark);
    Port.SetFlowControlSummary(fcSoftware);
    TComSetupFrm Form(Port);

    EXPECT_EQ(Form.windowTitle(), "Setup");
    const auto Groups = Form.findChildren<QGroupBox*>();
    ASSERT_EQ(Groups.size(), 1);
    EXPECT_EQ(Groups[0]->title(), " Settings ");
    struct Row {
        TComProperty Property;
        const char* Label;
        // -1 skips the count check for the ports, whose number is not fixed here as the other
        // lists' are.
        int Count;
        const char* Shown;
    } Rows[] = {
        {cpPort, "Port", -1, "COM10"},     {cpBaudRate, "Baud rate", 16, "115200"},
        {cpDataBits, "Data bits", 4, "7"}, {cpStopBits, "Stop bits", 3, "2"},
        {cpParity, "Parity", 5, "Mark"},   {cpFlowControl, "Flow control", 4, "Software"},
    };
    // Labels come in the order the form created them, and are matched to Rows by index. Reordering
    // the form's lines means reordering Rows.
    const auto Labels = Form.findChildren<QLabel*>();
    ASSERT_EQ(Labels.size(), 6);
    for (int I = 0; I < 6; ++I) {
        TComComboBox* Combo = Form.Combo(Rows[I].Property);
        ASSERT_NE(Combo, nullptr);
        EXPECT_EQ(Labels[I]->text(), Rows[I].Label);
        EXPECT_EQ(Labels[I]->buddy(), Combo);
        EXPECT_EQ(Combo->isEditable(), Rows[I].Property == cpPort);
        if (Rows[I].Count > 0) {
            EXPECT_EQ(Combo->count(), Rows[I].Count);
        }
        EXPECT_EQ(Combo->currentText(), Rows[I].Shown);
        EXPECT_EQ(Combo->PendingText(), Rows[I].Shown);
    }
    EXPECT_LT(Form.Combo(cpPort)->findText("COM10"), Form.Combo(cpPort)->findText("COM2"));
    for (QPushButton* Button : Form.findChildren<QPushButton*>())
        EXPECT_EQ(Button->isDefault(), Button->text() == "OK") << qPrintable(Button->text());
}

// A port the system has a stable name for is offered (and kept) by that name, so that the
// charger follows its adapter to another socket; the title names the charger; a port another
// charger uses says so; a path not listed can be typed.
TEST_F(SetupDialogTest, PortsByTheirStableNamesMarkedWhenAnotherChargerUsesThem) {
    TPseudoTerminal Adapter, Other;
    QTemporaryDir ById;
    const QString Stable = ById.filePath("usb-FTDI_FT232R_USB_UART_A10KJ3F2-if00-port0");
    // The link plays the part of the system's by-id entry: a lasting name that leads to whatever
    // device the adapter has now.
    ASSERT_TRUE(QFile::link(Adapter.Name, Stable));
    EXPECT_EQ(StablePortName(Adapter.Name, ById.path()), Stable);
    EXPECT_EQ(StablePortName(Other.Name, ById.path()), QString());
    // Two different texts count as one port when they lead to the same device. Names with no file
    // behind them compare as text, and an empty name matches nothing, not even another empty one.
    EXPECT_TRUE(SamePort(Stable, Adapter.Name));
    EXPECT_FALSE(SamePort(Stable, Other.Name));
    EXPECT_TRUE(SamePort("COM7", "COM7"));
    EXPECT_FALSE(SamePort("", ""));
    // The pseudo-terminals stand in for adapters the system lists.
    WriteFile(Header + "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"A\"=\"" +
              Adapter.Name.toLocal8Bit() + "\"\n\"B\"=\"" + Other.Name.toLocal8Bit() + "\"\n\n");

    TComPort Port;
    Port.SetPort(Adapter.Name); // stored by its device, before stable names were offered
    // Has to come before the form is built, as the constructor takes the title, the users of the
    // ports and the by-id folder from it.
    SetPortSetupContext({"Charger 2", {{Other.Name, "Charger 1"}}, ById.path()});
    TComSetupFrm Form(Port);
    EXPECT_EQ(Form.windowTitle(), QString::fromUtf8("Setup \u2014 Charger 2"));
    TComComboBox* Combo = Form.Combo(cpPort);
    EXPECT_EQ(Combo->currentText(), Stable + " (" + Adapter.Name + ")");
    // The shown text carries the device in brackets for the reader; PendingText is the bare name
    // that would be applied. The same holds below for the "[used by ...]" note.
    EXPECT_EQ(Combo->PendingText(), Stable); // OK keeps the adapter by its stable name
    const int Used = Combo->findText(Other.Name + " [used by Charger 1]");
    EXPECT_GE(Used, 0);
    Combo->setCurrentIndex(Used);
    EXPECT_EQ(Combo->PendingText(), Other.Name);
    Combo->setEditText("/tmp/my-charger");
    EXPECT_EQ(Combo->PendingText(), "/tmp/my-charger");
    Form.ApplySettings();
    EXPECT_EQ(Port.Port(), "/tmp/my-charger");

    TComSetupFrm Plain(Port); // the context was for one dialog
    EXPECT_EQ(Plain.windowTitle(), "Setup");
}

TEST_F(SetupDialogTest, OkAppliesTheChoicesWhileCancelAndClosingApplyNothing) {
    // Each value differs from a new port's default, so a setting that was wrongly applied or left
    // out shows up in its own check.
    const std::vector<TChoice> Choices = {{cpPort, "COM2"},    {cpBaudRate, "19200"},
                                          {cpDataBits, "6"},   {cpStopBits, "1.5"},
                                          {cpParity, "Space"}, {cpFlowControl, "Hardware"}};
    struct Case {
        const char* Name;
        std::function<void(TComSetupFrm&)> Close;
        bool Applied;
    } Cases[] = {
        {"OK button", PressOk, true},
        {"accept", [](TComSetupFrm& F) { F.accept(); }, true},
        {"Cancel", [](TComSetupFrm& F) { F.reject(); }, false},
        {"window closed", [](TComSetupFrm& F) { F.close(); }, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new port for each case, so that choices applied by an accepted case cannot make a
        // later rejected one look wrong.
        TComPort Port;
        RunWith(Choices, C.Close);
        Port.EditPortSettings();
        EXPECT_EQ(Runs, 1);
        EXPECT_EQ(Port.Port(), C.Applied ? "COM2" : "COM1");
        EXPECT_EQ(Port.BaudRate(), C.Applied ? br19200 : br9600);
        EXPECT_EQ(Port.DataBits(), C.Applied ? dbSix : dbEight);
        EXPECT_EQ(Port.StopBits(), C.Applied ? sbOne5StopBits : sbOneStopBit);
        EXPECT_EQ(Port.ParityBits(), C.Applied ? prSpace : prNone);
        EXPECT_EQ(Port.FlowControlSummary(), C.Applied ? fcHardware : fcNone);
    }
}

// "Custom" names no handshake of its own, so choosing it leaves the existing one alone, and the
// summary worked out from that is still Software.
TEST_F(SetupDialogTest, FlowControlCustomKeepsTheHandshake) {
    TComPort Port;
    Port.SetFlowControlSummary(fcSoftware);
    RunWith({{cpFlowControl, "Custom"}}, PressOk);
    Port.EditPortSettings();
    EXPECT_EQ(Port.FlowControlSummary(), fcSoftware);
}

// The link around the dialog: it loads at creation and stores after every use of the dialog.
class ConfigurePortTest : public SetupDialogTest {
protected:
    std::unique_ptr<TCommunicator> MakeLink(const QByteArray& Stored) {
        WriteFile(Header + Ports + SettingsSection + Stored);
        auto Link = std::make_unique<TCommunicator>();
        // Set once the link exists, so messages sent while it loads its settings are not
        // collected.
        Link->OnMessage = [this](uint8_t, const QString& Text) { Messages.append(Text); };
        return Link;
    }
    // Returns everything after the header, so the section must be present and be the last one in
    // the file.
    QByteArray StoredGroup() const {
        const QByteArray Text = FileText();
        return Text.mid(Text.indexOf(SettingsSection) + SettingsSection.size());
    }
    QStringList Messages;
};

TEST_F(ConfigurePortTest, CancelStoresEveryValueAgainAndChangesNothing) {
    auto Link = MakeLink("\"Port\"=\"COM2\"\n\"BaudRate\"=\"19200\"\n\"Parity\"=\"odd\"\n");
    // Replaces the file after the link has loaded it, with Parity of another type. The expected
    // text shows what storing does: Parity keeps its place but becomes the string "Odd", the
    // missing values are appended, and the rejected 300 appears nowhere.
    WriteFile(Header + Ports + SettingsSection + "\"Parity\"=dword:00000001\n");
    RunWith({{cpBaudRate, "300"}}, [](TComSetupFrm& F) { F.reject(); });
    Link->ConfigurePort();
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(StoredGroup(), "\"Parity\"=\"Odd\"\n\"Port\"=\"COM2\"\n\"BaudRate\"=\"19200\"\n"
                             "\"StopBits\"=\"1\"\n\"DataBits\"=\"8\"\n\"FlowControl\"=\"None\"\n");
    EXPECT_FALSE(Link->IsPortOpen());
}

// An adapter unplugged at the moment: its name stays chosen, as an entry of its own.
TEST_F(ConfigurePortTest, UnlistedStoredPortStaysChosenAndOkKeepsIt) {
    auto Link = MakeLink("\"Port\"=\"/dev/unplugged\"\n");
    QStringList Entries;
    QString Shown;
    // Written out instead of using RunWith because the entries must be read while the form exists.
    SetPortSetupRunner([&](TComSetupFrm& Form) {
        const TComComboBox* Combo = Form.Combo(cpPort);
        for (int I = 0; I < Combo->count(); ++I)
            Entries << Combo->itemText(I);
        Shown = Combo->currentText();
        Form.accept();
        return Form.result();
    });
    Link->ConfigurePort();
    EXPECT_EQ(Shown, "/dev/unplugged (not present)");
    EXPECT_EQ(Entries.count(Shown), 1);
    EXPECT_TRUE(Entries.contains("COM2"));
    // The "(not present)" note belongs to the entry's text alone and must not reach the port's
    // name.
    EXPECT_EQ(Link->Port().Port(), "/dev/unplugged");
    EXPECT_TRUE(StoredGroup().startsWith("\"Port\"=\"/dev/unplugged\"\n"));

    // Choosing a listed port instead takes that one; nothing is stored for an empty name.
    RunWith({{cpPort, "COM2"}}, PressOk);
    Link->ConfigurePort();
    EXPECT_EQ(Link->Port().Port(), "COM2");
    Link->Port().SetPort(QString());
    // OK without a choice must leave the empty name empty, not take the first port listed.
    RunWith({}, PressOk);
    Link->ConfigurePort();
    EXPECT_EQ(Link->Port().Port(), "");
}

TEST_F(ConfigurePortTest, CustomBaudRateKeepsAndStoresItsNumber) {
    auto Link = MakeLink("\"BaudRate\"=\"Custom\"\n\"CustomBaudRate\"=dword:00000960\n"
                         "\"FlowControl\"=\"Custom\"\n");
    // dword 00000960 is hexadecimal: 9 * 256 + 6 * 16 = 2400.
    ASSERT_EQ(Link->Port().CustomBaudRate(), 2400);
    // Moves away from Custom while the number stays behind in the port, so choosing Custom in the
    // dialog brings 2400 back.
    Link->Port().SetBaudRate(br9600);
    RunWith({{cpBaudRate, "Custom"}}, PressOk);
    Link->ConfigurePort();
    EXPECT_EQ(Link->Port().LineBaudRate(), 2400);
    EXPECT_EQ(StoredGroup(), "\"BaudRate\"=\"Custom\"\n\"CustomBaudRate\"=dword:00000960\n"
                             "\"FlowControl\"=\"None\"\n\"Port\"=\"\"\n\"StopBits\"=\"1\"\n"
                             "\"DataBits\"=\"8\"\n\"Parity\"=\"None\"\n");
}

// The dialog is only a look while nothing is changed: the line stays open, quietly.
TEST_F(ConfigurePortTest, AnOpenPortStaysOpenUnlessTheSettingsChange) {
    TPseudoTerminal Line;
    ASSERT_FALSE(Line.Name.isEmpty());
    auto Link = MakeLink("\"Port\"=\"" + Line.Name.toLocal8Bit() + "\"\n");
    Link->SwitchPort(true);
    ASSERT_TRUE(Link->IsPortOpen()) << qPrintable(Messages.join('\n'));
    // Both baselines are taken after the port is open, so the opening itself is not counted
    // against the dialog.
    const qsizetype Before = Messages.size();
    const uint32_t Openings = Link->Openings();
    bool OpenDuringDialog = false;
    for (const bool Ok : {false, true}) {
        SetPortSetupRunner([&](TComSetupFrm& Form) {
            OpenDuringDialog = Link->IsPortOpen();
            Ok ? Form.accept() : Form.reject();
            return Form.result();
        });
        Link->ConfigurePort();
        // Lets queued work run first; otherwise a late message or reopening would escape the
        // checks below.
        QApplication::processEvents();
        EXPECT_TRUE(OpenDuringDialog) << Ok;
        EXPECT_TRUE(Link->IsPortOpen()) << Ok;
        EXPECT_EQ(Messages.size(), Before) << Ok;
        EXPECT_EQ(Link->Openings(), Openings) << Ok; // the same recording
    }
    RunWith({{cpBaudRate, "19200"}}, [](TComSetupFrm& F) { F.accept(); });
    Link->ConfigurePort();
    QApplication::processEvents();
    EXPECT_TRUE(Link->IsPortOpen());
    EXPECT_EQ(Link->Port().BaudRate(), br19200);
    // Exactly one more opening: a changed setting must not reopen the line once per value.
    EXPECT_EQ(Link->Openings(), Openings + 1);
    EXPECT_EQ(Messages.mid(Before),
              QStringList("Port settings changed: the port was opened again with 19200 8N1."));
}

TEST_F(ConfigurePortTest, FailedStoreIsReportedAndTheChoiceStaysInEffect) {
    auto Link = MakeLink("");
    // A plain file where the path below needs a folder, so that writing the registry fails with
    // "Not a directory".
    QFile Blocker(Dir.filePath("blocker"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    WriteFile(Header + Ports);
    RunWith({{cpPort, "COM10"}, {cpParity, "Even"}}, [&](TComSetupFrm& F) {
        // Switched only while the dialog is up. Any earlier, reading the port list would fail and
        // the dialog would not open.
        SetRegistryFile(Dir.filePath("blocker/registry.reg")); // the list was read already
        F.accept();
    });
    try {
        Link->ConfigurePort();
        FAIL() << "store reported success";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code(), 16);
        EXPECT_EQ(E.Message(), "Failed to store settings\nThe settings file \"" +
                                   Dir.filePath("blocker/registry.reg") +
                                   "\" cannot be written: Not a directory");
    }
    // The choice reaches the port before the store is tried, so the exception does not undo it.
    EXPECT_EQ(Link->Port().Port(), "COM10");
    EXPECT_EQ(Link->Port().ParityBits(), prEven);
}

TEST_F(ConfigurePortTest, UnreadablePortListStopsBeforeTheDialogAndStoresNothing) {
    auto Link = MakeLink("\"Port\"=\"COM2\"\n");
    const QByteArray Stored = FileText();
    SetRegistryFile(Dir.path()); // a folder: the port list cannot be read
    RunWith({}, PressOk);
    try {
        Link->ConfigurePort();
        FAIL() << "dialog opened without a port list";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code(), 23);
        EXPECT_EQ(E.Message(), "Registry error (win error code: 5)\nThe settings file \"" +
                                   Dir.path() + "\" cannot be read: Is a directory");
    }
    // The port list is read before the runner is called, so the failure leaves it uncalled.
    EXPECT_EQ(Runs, 0);
    EXPECT_EQ(FileText(), Stored);
}

#ifdef CHARGETOOL
TEST_F(ConfigurePortTest, SimulatedPortIsOfferedWhileItRunsAndDeliversLiveData) {
    CreateScales();
    const QString Path = Dir.filePath("charger");
    QProcess Simulator;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Gives the simulator the test's own registry file, so the port it enters there is the one
    // listed here.
    Env.insert("CHARGE_MONITOR_REGISTRY", FileName);
    Simulator.setProcessEnvironment(Env);
    Simulator.start(CHARGETOOL, {"simulate", "--link", Path, "--rate", "20"});
    ASSERT_TRUE(Simulator.waitForStarted(20000));
    // Reads the list afresh on each call, as it serves to see the port both come and go.
    const auto Listed = [&] {
        QStringList List;
        ListSerialPorts(List);
        return List.contains(Path);
    };
    // A started process has not necessarily listed its port yet, so this waits for the entry
    // itself.
    ASSERT_TRUE(WaitUntil(Listed)) << Simulator.readAllStandardError().constData();

    auto Link = std::make_unique<TCommunicator>();
    // Keeps the bytes alive for TChoice, which holds only a pointer to them.
    const QByteArray PathText = Path.toUtf8();
    RunWith({{cpPort, PathText.constData()}}, PressOk);
    Link->ConfigurePort();
    EXPECT_EQ(Link->Port().Port(), Path);
    Link->SwitchPort(true);
    ASSERT_TRUE(Link->IsPortOpen());
    TChargeSample Sample;
    EXPECT_TRUE(WaitUntil([&] { return Link->Samples.Get(&Sample); }));
    // The link goes first, closing its end while the simulator still holds the other.
    Link.reset();

    Simulator.terminate();
    EXPECT_TRUE(Simulator.waitForFinished(20000));
    EXPECT_FALSE(Listed());
}
#endif

} // namespace
