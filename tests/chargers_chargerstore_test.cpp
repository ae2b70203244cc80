// The chargers of the bench in a real registry file: the keys of chargers 2 to 8 with their
// port settings, name and colour; names that would mix run files refused; each charger's
// temperature calibration, charger 1's under the options key, a bad one read as none and named.
#include "chargers/chargerstore.h"
#include "link/cconsts.h"
#include "options/options.h"
#include "platform/registry.h"
#include "runsummary/runsummary.h"
#include "serial/comport.h"

#include "testregistry.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

class ChargerStoreTest : public ::testing::Test, protected TTestRegistry {
protected:
    // The values of a charger's key as stored; empty when the key is missing.
    QList<TRegValue> KeyValues(int number) const {
        QList<TRegValue> values;
        TRegKey key;
        if (key.OpenRead(TRegRoot::LocalMachine,
                         "Software\\Ostrel\\Pelmarin\\" + ChargerPortName(number)) == 0)
            key.Values(values);
        return values;
    }
    static QStringList Names(const QList<TRegValue>& values) {
        QStringList names;
        for (const TRegValue& v : values)
            names << v.Name;
        return names;
    }
};

TEST_F(ChargerStoreTest, ChargersTwoToEightAreKeysBesideThePortsOwnWithNameColorAndPortSettings) {
    TChargerList chargers = LoadChargers();
    ASSERT_EQ(chargers.size(), 1u);
    EXPECT_EQ(chargers[0].Number, 1);
    EXPECT_EQ(chargers[0].Name, "Charger 1");
    EXPECT_EQ(chargers[0].Color, 0x00008000u); // the live curve's green

    for (int n = 2; n <= MaxChargers; ++n) {
        const TChargerSettings added = AddCharger(chargers);
        EXPECT_EQ(added.Number, n);
        EXPECT_EQ(added.Name, QString("Charger %1").arg(n));
        chargers = LoadChargers();
        ASSERT_EQ(chargers.size(), size_t(n));
    }
    EXPECT_THROW(AddCharger(chargers), std::runtime_error);

    std::set<uint32_t> colours;
    for (const TChargerSettings& c : chargers) {
        colours.insert(c.Color);
        if (c.Number == 1)
            continue;
        const QList<TRegValue> values = KeyValues(c.Number);
        EXPECT_EQ(Names(values), QStringList({"Port", "BaudRate", "StopBits", "DataBits", "Parity",
                                              "FlowControl", "Name", "Color"}))
            << c.Number;
        const TRegValue* name = FindRegValue(values, "Name");
        const TRegValue* colour = FindRegValue(values, "Color");
        ASSERT_TRUE(name && colour);
        EXPECT_EQ(name->Type, RegSz);
        EXPECT_EQ(RegDataText(name->Data), c.Name);
        uint32_t stored = 0;
        EXPECT_EQ(colour->Type, RegDword);
        ASSERT_TRUE(RegDataDword(colour->Data, stored));
        EXPECT_EQ(stored, c.Color);
    }
    EXPECT_EQ(colours.size(), size_t(MaxChargers)) << "every charger a colour of its own";
    // Port names here are device paths: a new charger has none chosen, as charger 1 at first.
    for (int n = 2; n <= MaxChargers; ++n) {
        TComPort port;
        port.SetName(ChargerPortName(n));
        port.LoadPortSettings(ChargerSettingsPath(n));
#ifdef _WIN32
        EXPECT_EQ(port.Port(), "COM1") << n;
#else
        EXPECT_EQ(port.Port(), "") << n;
#endif
        EXPECT_EQ(port.BaudRate(), br9600) << n;
    }
    // The port's own key is none of theirs: adding chargers neither makes nor writes it.
    TRegKey own;
    EXPECT_EQ(own.OpenRead(TRegRoot::LocalMachine, "Software\\Ostrel\\Pelmarin\\ComPort"),
              RegErrFileNotFound);

    // A removed charger's key goes; the next one added takes its number back.
    RemoveCharger(3);
    EXPECT_TRUE(KeyValues(3).isEmpty());
    chargers = LoadChargers();
    ASSERT_EQ(chargers.size(), size_t(MaxChargers - 1));
    EXPECT_EQ(chargers[2].Number, 4);
    EXPECT_EQ(AddCharger(chargers).Number, 3);
    EXPECT_THROW(RemoveCharger(1), std::runtime_error);
}

TEST_F(ChargerStoreTest, AChargersPortIsTheOneOfItsKeyAndItsOwnValuesReadAsStored) {
    WriteFile("REGEDIT4\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort]\n"
              "\"Port\"=\"/dev/ttyUSB0\"\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort5]\n"
              "\"Port\"=\"/dev/ttyUSB5\"\n"
              "\"BaudRate\"=\"115200\"\n"
              "\"Name\"=\"  Left rack  \"\n"
              "\"Color\"=dword:00ff0000\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort7]\n"
              "\"Name\"=dword:00000001\n"
              "\"Color\"=\"red\"\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort9]\n"
              "\"Name\"=\"beyond the bench\"\n");
    const TChargerList chargers = LoadChargers();
    ASSERT_EQ(chargers.size(), 3u);
    EXPECT_EQ(chargers[1].Number, 5);
    EXPECT_EQ(chargers[1].Name, "Left rack");
    EXPECT_EQ(chargers[1].Color, 0x00FF0000u);
    // Values of the wrong type read as the defaults.
    EXPECT_EQ(chargers[2].Number, 7);
    EXPECT_EQ(chargers[2].Name, "Charger 7");
    EXPECT_EQ(chargers[2].Color, ChargerDefaultColor(7));

    for (const auto& [number, port, baud] :
         {std::tuple{1, "/dev/ttyUSB0", br9600}, std::tuple{5, "/dev/ttyUSB5", br115200}}) {
        TComPort p;
        p.SetName(ChargerPortName(number));
        p.LoadPortSettings(ChargerSettingsPath(number));
        EXPECT_EQ(p.Port(), port) << number;
        EXPECT_EQ(p.BaudRate(), baud) << number;
    }
    // Stored back, charger 5's settings keep its name and colour beside them.
    TComPort p5;
    p5.SetName(ChargerPortName(5));
    p5.SetPort("/dev/ttyACM5");
    p5.StorePortSettings(ChargerSettingsPath(5));
    const TChargerList again = LoadChargers();
    EXPECT_EQ(again[1].Name, "Left rack");
    EXPECT_EQ(again[1].Color, 0x00FF0000u);
}

TEST_F(ChargerStoreTest, NamesThatWouldMixRunFilesAreRefused) {
    TChargerList chargers = LoadChargers();
    AddCharger(chargers);
    chargers = LoadChargers();
    AddCharger(chargers);
    chargers = LoadChargers(); // Charger 1, 2, 3
    struct {
        const char* name;
        bool refused;
    } const cases[] = {
        {"Charger 2", true},    // the same name
        {"charger 1", true},    // case only: one file on a system that ignores it
        {"Charger/1", false},   // a tag of its own: "Charger_1"
        {"Charger 3", false},   // its own name
        {"  Charger 2 ", true}, // spaces around are not part of a name
        {"", true},
        {"   ", true},
        {"Rack A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!ChargerNameProblem(chargers, 3, c.name).isEmpty(), c.refused) << c.name;

    EXPECT_THROW(RenameCharger(chargers, 3, "CHARGER 2"), std::runtime_error);
    EXPECT_EQ(LoadChargers()[2].Name, "Charger 3");
    RenameCharger(chargers, 3, "  Rack A ");
    chargers = LoadChargers();
    EXPECT_EQ(chargers[2].Name, "Rack A");
    EXPECT_THROW(RenameCharger(chargers, 1, "Main"), std::runtime_error);

    // Two names of one tag would share run files: "Rack?A" is refused beside "Rack_A".
    RenameCharger(chargers, 2, "Rack_A");
    chargers = LoadChargers();
    EXPECT_EQ(RunFileTag("Rack?A"), RunFileTag("Rack_A"));
    EXPECT_FALSE(ChargerNameProblem(chargers, 3, "Rack?A").isEmpty());

    // A charger added while one was renamed to its default name takes a name of its own.
    RenameCharger(chargers, 2, "Charger 4");
    chargers = LoadChargers();
    const TChargerSettings added = AddCharger(chargers);
    EXPECT_EQ(added.Number, 4);
    EXPECT_EQ(added.Name, "Charger 4 (2)");
}

// Names written into the keys by hand (or by another program): what would break the Output log's
// lines or hide in a file name goes, and names that would mix run files or take another
// charger's for its own are shown with their number, one warning each naming the key; the keys
// stay as they are, for the user to mend.
TEST_F(ChargerStoreTest, NamesReadAtLoadAreCleanedAndMadeUniqueWithAWarningEach) {
    const struct {
        int number;
        const char16_t* stored; // nullptr: no Name value
        const char16_t* shown;
        const char* why; // the warning's reason; nullptr: none
    } cases[] = {
        {2, u"Rack", u"Rack", nullptr},
        {3, u"r\u200Back", u"rack (3)",
         "holds control or direction characters and is too like the name of Charger 2, "
         "\"Rack\""},
        {4, u"Bay\u200F 4\nleft\u2029\u202E\u2066x\u0007", u"Bay 4leftx",
         "holds control or direction characters"},
        {5, u"\u202E\u2069\r\n", u"Charger 5", "holds control or direction characters"},
        {6, u"CHARGER 8", u"CHARGER 8 (6)", "is too like the name of Charger 8"},
        {7, u"Charger 1", u"Charger 1 (7)", "is too like the name of Charger 1"},
        {8, nullptr, u"Charger 8", nullptr},
    };
    const auto text = [](const char16_t* t) { return QString::fromUtf16(t); };
    for (const auto& c : cases) {
        TRegKey key;
        ASSERT_EQ(key.OpenWrite(TRegRoot::LocalMachine,
                                "Software\\Ostrel\\Pelmarin\\" + ChargerPortName(c.number)),
                  0);
        if (c.stored) {
            ASSERT_EQ(key.Write("Name", RegSz, RegTextData(text(c.stored))), 0);
        }
    }
    const QByteArray before = FileText();
    QStringList problems, warnings;
    const TChargerList chargers = LoadChargers(&problems, &warnings);
    ASSERT_EQ(chargers.size(), 8u);
    EXPECT_TRUE(problems.isEmpty());
    QStringList want;
    for (const auto& c : cases) {
        const TChargerSettings& charger = chargers[size_t(c.number - 1)];
        EXPECT_EQ(charger.Name, text(c.shown)) << c.number;
        if (c.why)
            want << QString("Charger %1 is named \"%2\" in "
                            "HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort%1, which %3; "
                            "shown as \"%4\".")
                        .arg(c.number)
                        .arg(text(c.stored).trimmed(), c.why, text(c.shown));
    }
    // The stored name as the warning quotes it: what was removed written out, nothing of it
    // left to break the line.
    want[0].replace(QString::fromUtf16(u"r\u200Back"), "r\\u200Back");
    want[1].replace(QString::fromUtf16(u"Bay\u200F 4\nleft\u2029\u202E\u2066x\u0007"),
                    "Bay\\u200F 4\\u000Aleft\\u2029\\u202E\\u2066x\\u0007");
    want[2].replace(QString::fromUtf16(u"\u202E\u2069"), "\\u202E\\u2069");
    EXPECT_EQ(warnings, want);
    for (const QString& line : warnings)
        EXPECT_EQ(CleanChargerName(line), line) << line.toStdString();

    // Every name its own run file tag now; the keys are as they were.
    std::set<QString> tags;
    for (const TChargerSettings& c : chargers)
        tags.insert(RunFileTag(c.Name).toLower());
    EXPECT_EQ(tags.size(), chargers.size());
    EXPECT_EQ(FileText(), before);
    const TChargerList again = LoadChargers(); // and without the lists
    ASSERT_EQ(again.size(), chargers.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].Name, chargers[i].Name);

    // A name too long for a tag keeps the number within it.
    const QString longName(60, QLatin1Char('x'));
    for (int n : {2, 3}) {
        TRegKey key;
        ASSERT_EQ(key.OpenWrite(TRegRoot::LocalMachine,
                                "Software\\Ostrel\\Pelmarin\\" + ChargerPortName(n)),
                  0);
        ASSERT_EQ(key.Write("Name", RegSz, RegTextData(longName)), 0);
    }
    const TChargerList twice = LoadChargers();
    EXPECT_EQ(twice[1].Name, longName);
    EXPECT_EQ(twice[2].Name, QString(36, QLatin1Char('x')) + " (3)");
    EXPECT_NE(RunFileTag(twice[1].Name), RunFileTag(twice[2].Name));
}

// Renaming takes the name as the load would show it.
TEST_F(ChargerStoreTest, ARenameStoresTheNameWithoutControlOrDirectionCharacters) {
    AddCharger(LoadChargers());
    TChargerList chargers = LoadChargers();
    EXPECT_EQ(ChargerNameProblem(chargers, 2, QString::fromUtf16(u"\u200E\u2028 ")),
              "A charger needs a name");
    EXPECT_FALSE(ChargerNameProblem(chargers, 2, QString::fromUtf16(u"Charger\u200B 1")).isEmpty());
    RenameCharger(chargers, 2, QString::fromUtf16(u" Left\u202E rack\n"));
    QStringList warnings;
    chargers = LoadChargers(nullptr, &warnings);
    EXPECT_EQ(chargers[1].Name, "Left rack");
    EXPECT_TRUE(warnings.isEmpty());
}

TTemperatureCalibration Thermistor() {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Ntc;
    c.Beta = 3435;
    c.NominalOhms = 4700;
    c.SeriesOhms = 10000;
    c.FullScale = 4095;
    return c;
}

TTemperatureCalibration Scale(double gain, double offset) {
    TTemperatureCalibration c;
    c.Kind = TCalibrationKind::Linear;
    c.Gain = gain;
    c.Offset = offset;
    return c;
}

const QString OptionsSubKey = "Software\\Ostrel\\Pelmarin\\ChargeMonitor";

TEST_F(ChargerStoreTest, ACalibrationIsStoredWithItsChargerAndChargerOnesWithTheOptions) {
    AddCharger(LoadChargers());
    AddCharger(LoadChargers());
    TProgramOptions options;
    options.SetValue("LogTimes", 1u);
    options.Store();

    StoreChargerCalibration(1, Thermistor());
    StoreChargerCalibration(3, Scale(0.1, -40));
    TChargerList chargers = LoadChargers();
    ASSERT_EQ(chargers.size(), 3u);
    EXPECT_EQ(chargers[0].Calibration, Thermistor());
    EXPECT_FALSE(chargers[1].Calibration.Calibrated());
    EXPECT_EQ(chargers[2].Calibration, Scale(0.1, -40));

    // As text: charger 3's beside its name, charger 1's beside the options, whose own values
    // read as before; the port's key is still not made.
    const QList<TRegValue> threeValues = KeyValues(3);
    const TRegValue* three = FindRegValue(threeValues, "Calibration");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Type, RegSz);
    EXPECT_EQ(RegDataText(three->Data), "linear gain=0.1 offset=-40");
    QList<TRegValue> optionValues;
    TRegKey key;
    ASSERT_EQ(key.OpenRead(TRegRoot::CurrentUser, OptionsSubKey), 0);
    key.Values(optionValues);
    const TRegValue* one = FindRegValue(optionValues, "Calibration");
    ASSERT_TRUE(one);
    EXPECT_EQ(RegDataText(one->Data), "ntc beta=3435 r25=4700 series=10000 fullscale=4095");
    TProgramOptions read;
    EXPECT_TRUE(read.Load().isEmpty());
    EXPECT_EQ(read, options);
    options.Store(); // storing the options leaves the calibration
    EXPECT_EQ(LoadChargers()[0].Calibration, Thermistor());
    TRegKey port;
    EXPECT_EQ(port.OpenRead(TRegRoot::LocalMachine, "Software\\Ostrel\\Pelmarin\\ComPort"),
              RegErrFileNotFound);

    // A new calibration replaces the old one; none removes the value.
    StoreChargerCalibration(3, Thermistor());
    EXPECT_EQ(LoadChargers()[2].Calibration, Thermistor());
    StoreChargerCalibration(1, TTemperatureCalibration());
    StoreChargerCalibration(3, TTemperatureCalibration());
    StoreChargerCalibration(3, TTemperatureCalibration());
    EXPECT_FALSE(FindRegValue(KeyValues(3), "Calibration"));
    chargers = LoadChargers();
    for (const TChargerSettings& c : chargers)
        EXPECT_FALSE(c.Calibration.Calibrated()) << c.Number;

    // Numbers that are no calibration, and chargers that are not stored, are refused; no key is
    // made for them.
    TTemperatureCalibration bad = Thermistor();
    bad.SeriesOhms = 0;
    EXPECT_THROW(StoreChargerCalibration(2, bad), std::runtime_error);
    EXPECT_THROW(StoreChargerCalibration(5, Thermistor()), std::runtime_error);
    EXPECT_THROW(StoreChargerCalibration(0, Thermistor()), std::runtime_error);
    EXPECT_THROW(StoreChargerCalibration(MaxChargers + 1, Thermistor()), std::runtime_error);
    EXPECT_TRUE(KeyValues(5).isEmpty());
    EXPECT_EQ(LoadChargers().size(), 3u);
    EXPECT_FALSE(LoadChargers()[1].Calibration.Calibrated());
}

TEST_F(ChargerStoreTest, ABadStoredCalibrationReadsAsNoneAndIsNamed) {
    WriteFile("REGEDIT4\n\n"
              "[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
              "\"Calibration\"=\"ntc beta=-3950 r25=10000 series=10000 fullscale=1023\"\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort2]\n"
              "\"Name\"=\"Left rack\"\n"
              "\"Calibration\"=dword:00000001\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort3]\n"
              "\"Calibration\"=\"linear gain=0.5 offset=-20\"\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort4]\n"
              "\"Calibration\"=\"celsius please\"\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort5]\n"
              "\"Calibration\"=\"\"\n");
    QStringList problems;
    const TChargerList chargers = LoadChargers(&problems);
    ASSERT_EQ(chargers.size(), 5u);
    EXPECT_FALSE(chargers[0].Calibration.Calibrated());
    EXPECT_FALSE(chargers[1].Calibration.Calibrated());
    EXPECT_EQ(chargers[2].Calibration, Scale(0.5, -20));
    EXPECT_FALSE(chargers[3].Calibration.Calibrated());
    EXPECT_FALSE(chargers[4].Calibration.Calibrated()); // an empty text is none, and no fault
    EXPECT_EQ(problems,
              QStringList({"The temperature calibration of Charger 1 is refused (the beta must "
                           "be above 0): its temperatures are shown in counts.",
                           "The temperature calibration of Left rack is refused (it is not a "
                           "text): its temperatures are shown in counts.",
                           "The temperature calibration of Charger 4 is refused (\"celsius\" is "
                           "no kind of calibration (none, linear or ntc)): its temperatures are "
                           "shown in counts."}));
    EXPECT_EQ(LoadChargers().size(), 5u); // and without a list for the reasons
}

// Alarm rules are kept as their text beside the calibration: charger 3's in its key, charger 1's
// beside the options; an empty text removes them, a value that is no text is named.
TEST_F(ChargerStoreTest, AlarmsAreStoredWithTheirChargerAsTheirText) {
    AddCharger(LoadChargers());
    AddCharger(LoadChargers());
    StoreChargerAlarms(1, "temperature>330;nodata>30");
    StoreChargerAlarms(3, " error;end ");
    TChargerList chargers = LoadChargers();
    EXPECT_EQ(chargers[0].Alarms, "temperature>330;nodata>30");
    EXPECT_EQ(chargers[1].Alarms, "");
    EXPECT_EQ(chargers[2].Alarms, "error;end");
    const QList<TRegValue> threeValues = KeyValues(3);
    const TRegValue* three = FindRegValue(threeValues, "Alarms");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Type, RegSz);
    StoreChargerAlarms(3, "");
    EXPECT_FALSE(FindRegValue(KeyValues(3), "Alarms"));
    EXPECT_THROW(StoreChargerAlarms(5, "error"), std::runtime_error); // not stored
    EXPECT_TRUE(KeyValues(5).isEmpty());

    WriteFile("REGEDIT4\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort2]\n"
              "\"Name\"=\"Left rack\"\n"
              "\"Alarms\"=dword:00000001\n");
    QStringList problems;
    chargers = LoadChargers(&problems);
    EXPECT_EQ(chargers[1].Alarms, "");
    EXPECT_EQ(problems, QStringList("The alarms of Left rack are refused (they are not a text): it "
                                    "is watched by none."));
}

// A run file's charger comes from its name, as the Runs window and chargetool summary name it.
TEST_F(ChargerStoreTest, ARunFilesCalibrationIsItsChargers) {
    TChargerList chargers = {{1, "Charger 1", 0, Thermistor()},
                             {2, "Rack A", 0, Scale(0.5, -20)},
                             {4, "Charger 4", 0, TTemperatureCalibration()}};
    const struct {
        const char* file;
        TTemperatureCalibration want;
    } cases[] = {
        {"run-20261214-071433.csv", Thermistor()},
        {"/data/runs/run-20261214-071433-2.csv", Thermistor()},
        {"run-Rack A-20261214-071433.csv", Scale(0.5, -20)},
        {"run-rack a-20261214-071433.csv", Scale(0.5, -20)}, // tags are one ignoring case
        {"run-Charger 4-20261214-071433.csv", TTemperatureCalibration()},
        {"run-Charger 9-20261214-071433.csv", TTemperatureCalibration()},
        {"bench.csv", TTemperatureCalibration()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunFileCalibration(chargers, c.file), c.want) << c.file;
}

} // namespace
