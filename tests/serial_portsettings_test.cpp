// Stored port settings: loading, storing and the list of serial ports, on a real registry file.
#include "link/cconsts.h"
#include "platform/registry.h"
#include "serial/comport.h"
#include "serial/portlist.h"

#include "testregistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Loads and stores the settings of a TComPort and lists the serial ports, with the registry kept
// in a file that each test writes, damages or makes unusable. Apply puts a known set of values on
// a port and ExpectSettings reads them back, so a test can tell a value that was loaded from one
// that was left alone. Failures are checked by the code and text of EComPort. Section is the head
// of the settings file: the load cases append their values to it, and the store test expects it in
// front of what was written.
const QByteArray Section =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort]\n";

// Filled by position in the tables below, so a change in the order of the fields has to be carried
// into every row.
struct TSettings {
    QString Port;
    TBaudRate BaudRate;
    int32_t CustomBaudRate;
    TStopBits StopBits;
    TDataBits DataBits;
    TParityBits Parity;
    TFlowControl Flow;
};

// Different from every value at creation, so that what a load leaves alone shows.
const TSettings Before = {"COM1", br300, 9600, sbTwoStopBits, dbFive, prOdd, fcHardware};

void Apply(TComPort& Port, const TSettings& S) {
    Port.SetPort(S.Port);
    Port.SetBaudRate(S.BaudRate);
    Port.SetCustomBaudRate(S.CustomBaudRate);
    Port.SetStopBits(S.StopBits);
    Port.SetDataBits(S.DataBits);
    Port.SetParityBits(S.Parity);
    Port.SetFlowControlSummary(S.Flow);
}

void ExpectSettings(const TComPort& Port, const TSettings& S) {
    EXPECT_EQ(Port.Port(), S.Port);
    EXPECT_EQ(Port.BaudRate(), S.BaudRate);
    EXPECT_EQ(Port.CustomBaudRate(), S.CustomBaudRate);
    EXPECT_EQ(Port.StopBits(), S.StopBits);
    EXPECT_EQ(Port.DataBits(), S.DataBits);
    EXPECT_EQ(Port.ParityBits(), S.Parity);
    EXPECT_EQ(Port.FlowControlSummary(), S.Flow);
}

class PortSettingsTest : public ::testing::Test, protected TTestRegistry {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // A registry file that can be neither read nor written: its folder is a plain file.
    void MakeRegistryUnusable() {
        QFile Blocker(Dir.filePath("blocker"));
        // Opening for writing creates the file, which then blocks any path below it. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
        SetRegistryFile(Dir.filePath("blocker/registry.reg"));
    }
};

TEST_F(PortSettingsTest, FirstStartWithNothingStoredGivesTheEmptyStoreAndOpenFails) {
    TComPort Port;
    EXPECT_NO_THROW(Port.LoadPortSettings(PortSettingsKey));
    // Flow control ends as fcNone because a new port has no handshake and a missing value keeps
    // what is there. The same load on a port set up from Before ends with fcHardware.
    ExpectSettings(Port, {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcNone});
    try {
        Port.Open();
        FAIL() << "opened a port without a name";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code(), 1);
        EXPECT_TRUE(E.Message().startsWith("Unable to open com port"));
    }
    EXPECT_FALSE(Port.Connected());
}

TEST_F(PortSettingsTest, LoadReadsTextsWithFallbacksAndStopsAtTheFirstBadValue) {
    // Values are taken in the order Port, BaudRate, CustomBaudRate, StopBits, DataBits, Parity,
    // FlowControl. A missing or unknown text gives the default, as 9601 gives br9600, except for
    // flow control, which then keeps the port's setting. A value of the wrong type ends the load:
    // what came before it stays loaded and what follows keeps the values of Before. CustomBaudRate
    // is needed only when BaudRate is Custom, and dword:0001c200 is 115200.
    struct Case {
        const char* Name;
        QByteArray Values;
        TSettings Expected;
        bool Fails;
    } Cases[] = {
        {"texts in any case",
         "\"Port\"=\"com7\"\n\"BaudRate\"=\"256000\"\n\"StopBits\"=\"1.5\"\n\"DataBits\"=\"7\"\n"
         "\"Parity\"=\"sPaCe\"\n\"FlowControl\"=\"sOFTWARE\"\n",
         {"com7", br256000, 9600, sbOne5StopBits, dbSeven, prSpace, fcSoftware},
         false},
        {"unknown texts fall back",
         "\"BaudRate\"=\"9601\"\n\"StopBits\"=\"3\"\n\"DataBits\"=\"\"\n\"Parity\"=\"NONE\"\n",
         {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcHardware},
         false},
        {"flow control Custom keeps the handshake",
         "\"Port\"=\"X\"\n\"FlowControl\"=\"custom\"\n",
         {"X", br9600, 9600, sbOneStopBit, dbEight, prNone, fcHardware},
         false},
        {"unknown flow control keeps the handshake",
         "\"FlowControl\"=\"Both\"\n",
         {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcHardware},
         false},
        {"Custom with its number",
         "\"BaudRate\"=\"CUSTOM\"\n\"CustomBaudRate\"=dword:0001c200\n\"FlowControl\"=\"None\"\n",
         {"", brCustom, 115200, sbOneStopBit, dbEight, prNone, fcNone},
         false},
        {"Custom without a number stops there",
         "\"Port\"=\"COM3\"\n\"BaudRate\"=\"Custom\"\n\"StopBits\"=\"1\"\n",
         {"COM3", brCustom, 9600, sbTwoStopBits, dbFive, prOdd, fcHardware},
         true},
        {"Custom with a number stored as text stops there",
         "\"BaudRate\"=\"Custom\"\n\"CustomBaudRate\"=\"115200\"\n",
         {"", brCustom, 9600, sbTwoStopBits, dbFive, prOdd, fcHardware},
         true},
        {"Port of another type stops before anything",
         "\"Port\"=dword:00000001\n\"BaudRate\"=\"19200\"\n",
         {"COM1", br300, 9600, sbTwoStopBits, dbFive, prOdd, fcHardware},
         true},
        {"Parity of another type stops after the data bits",
         "\"DataBits\"=\"6\"\n\"Parity\"=hex:01\n",
         {"", br9600, 9600, sbOneStopBit, dbSix, prOdd, fcHardware},
         true},
        {"expandable text taken unchanged, text cut at its first zero",
         "\"Port\"=hex(2):25,00,50,00,25,00,00,00\n"
         "\"BaudRate\"=hex(1):33,00,30,00,30,00,00,00,39,00,00,00\n",
         {"%P%", br300, 9600, sbOneStopBit, dbEight, prNone, fcHardware},
         false},
        {"text without data reads as empty",
         "\"Port\"=hex(1):\n\"BaudRate\"=hex(1):\n",
         {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcHardware},
         false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteFile(Section + C.Values);
        TComPort Port;
        Apply(Port, Before);
        // The exception is noted instead of ending the case, because the settings have to be
        // checked after a failed load too: it does not roll back what it has already set.
        bool Failed = false;
        try {
            Port.LoadPortSettings(PortSettingsKey);
        } catch (const EComPort& E) {
            Failed = true;
            EXPECT_EQ(E.Code(), 17);
            EXPECT_EQ(E.Message(), "Failed to load settings");
        }
        EXPECT_EQ(Failed, C.Fails);
        ExpectSettings(Port, C.Expected);
    }
}

TEST_F(PortSettingsTest, StoreWritesExactlyTheGroupInOrderAndReadsBack) {
    // CustomBaudRate is written only with brCustom, as dword:0003d090 for 250000. The first row
    // stores none, so its read-back matches only because 9600 is also what a new port starts with.
    // Another number there would fail the comparison.
    struct Case {
        TSettings Settings;
        QByteArray Values;
    } Cases[] = {
        {{"/dev/ttyUSB0", br57600, 9600, sbTwoStopBits, dbSeven, prEven, fcHardware},
         "\"Port\"=\"/dev/ttyUSB0\"\n\"BaudRate\"=\"57600\"\n\"StopBits\"=\"2\"\n"
         "\"DataBits\"=\"7\"\n\"Parity\"=\"Even\"\n\"FlowControl\"=\"Hardware\"\n"},
        {{"", brCustom, 250000, sbOne5StopBits, dbFive, prMark, fcNone},
         "\"Port\"=\"\"\n\"BaudRate\"=\"Custom\"\n\"CustomBaudRate\"=dword:0003d090\n"
         "\"StopBits\"=\"1.5\"\n\"DataBits\"=\"5\"\n\"Parity\"=\"Mark\"\n"
         "\"FlowControl\"=\"None\"\n"},
    };
    for (const Case& C : Cases) {
        // Each row starts without a file, so the exact comparison below sees nothing left by the
        // row before.
        QFile::remove(FileName);
        TComPort Port;
        Apply(Port, C.Settings);
        ASSERT_NO_THROW(Port.StorePortSettings(PortSettingsKey));
        EXPECT_EQ(FileText(), Section + C.Values);

        TRegKey Key; // text values count their terminating zero
        ASSERT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "Software\\Ostrel\\Pelmarin\\ComPort"), 0);
        TRegValue Value;
        ASSERT_EQ(Key.Read("Port", Value), 0);
        // Characters take two bytes each and the terminating zero counts: the 12 characters of
        // /dev/ttyUSB0 give 26 bytes, and an empty port name still gives 2.
        EXPECT_EQ(Value.Data.size(), (C.Settings.Port.size() + 1) * 2);

        // Loading into a new port shows that the values come from the file and not from the port
        // that stored them.
        TComPort Loaded;
        ASSERT_NO_THROW(Loaded.LoadPortSettings(PortSettingsKey));
        ExpectSettings(Loaded, C.Settings);
    }
}

TEST_F(PortSettingsTest, UnwritableRegistryFailsTheStoreAndLoadsAsNothingStored) {
    MakeRegistryUnusable();
    TComPort Port;
    Apply(Port, Before);
    try {
        Port.StorePortSettings(PortSettingsKey);
        FAIL() << "store reported success";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code(), 16);
        EXPECT_EQ(E.Message(), "Failed to store settings\nThe settings file \"" +
                                   Dir.filePath("blocker/registry.reg") +
                                   "\" cannot be written: Not a directory");
    }
    // A failed store must leave the settings of the port as they were.
    ExpectSettings(Port, Before);
    // Loading treats the unusable file like an empty store and does not throw. The port still
    // takes the defaults in place of its old values, and only the handshake and the custom rate
    // stay.
    EXPECT_NO_THROW(Port.LoadPortSettings(PortSettingsKey));
    ExpectSettings(Port, {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcHardware});
}

TEST_F(PortSettingsTest, DamagedRegistryFileLoadsAsNothingStored) {
    // The first text needs its explicit length, since it would otherwise end at the zero byte
    // inside it. The second loses the last ten characters of Section, so the key line breaks off
    // before its closing bracket. The third has a value without its closing quote.
    const QByteArray Damaged[] = {
        QByteArray("\xff\xfe\x00garbage[[[\n\"Port\"=", 20),
        Section.left(Section.size() - 10),
        Section + "\"Port\"=\"COM4",
    };
    for (const QByteArray& Bytes : Damaged) {
        WriteFile(Bytes);
        TComPort Port;
        EXPECT_NO_THROW(Port.LoadPortSettings(PortSettingsKey));
        ExpectSettings(Port, {"", br9600, 9600, sbOneStopBit, dbEight, prNone, fcNone});
    }
}

TEST_F(PortSettingsTest, PortListJoinsRegisteredPortsSortedIgnoringCase) {
    WriteFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
              "\"\\\\Device\\\\Serial1\"=\"COM2\"\n\"\\\\Device\\\\Serial9\"=\"COM10\"\n"
              "\"Sim\"=\"com1\"\n");
    // The stale entry shows that the call replaces the list and does not append to it.
    QStringList List = {"stale"};
    ASSERT_NO_THROW(ListSerialPorts(List));
    EXPECT_FALSE(List.contains("stale"));
    // The platform's own ports may stand in the list as well, so the places are checked relative
    // to com1 and not as fixed numbers. Names are compared character by character, which puts
    // COM10 before COM2. A comparison that minds case would put com1 behind both.
    const qsizetype One = List.indexOf("com1"), Ten = List.indexOf("COM10"),
                    Two = List.indexOf("COM2");
    // Has to stop the test: with One at -1, the next check would accept a COM10 at index 0.
    ASSERT_GE(One, 0);
    EXPECT_EQ(Ten, One + 1);
    EXPECT_EQ(Two, Ten + 1);
    EXPECT_TRUE(std::is_sorted(List.begin(), List.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    }));
}

TEST_F(PortSettingsTest, PortListWithoutRegisteredPortsOrWithUnreadableRegistry) {
    QStringList List;
    EXPECT_NO_THROW(ListSerialPorts(List)); // no simulator running: just the platform's ports
    EXPECT_FALSE(List.contains("COM1"));

    // Unlike the loading of port settings, which takes an unreadable file as nothing stored, the
    // port list reports it with code 23 and the reason on a second line.
    SetRegistryFile(Dir.path()); // a folder cannot be read as a registry file
    try {
        ListSerialPorts(List);
        FAIL() << "unreadable registry listed";
    } catch (const EComPort& E) {
        EXPECT_EQ(E.Code(), 23);
        EXPECT_EQ(E.Message(), "Registry error (win error code: 5)\nThe settings file \"" +
                                   Dir.path() + "\" cannot be read: Is a directory");
    }
}

} // namespace
