// The lab's settings on a real registry file, the broker's address and the password file rule.
#include "lab/labsettings.h"

#include "testregistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSysInfo>

namespace {

// Stores settings and loads them back through the registry file, then checks how broker addresses
// are split and when a password file may be read. The fixture's registry base supplies WriteFile
// and FileText, so a test can plant raw text before a load or look at the text after a store. The
// address and password tests touch no registry and stand outside the fixture.
class LabSettingsTest : public ::testing::Test, protected TTestRegistry {};

TEST_F(LabSettingsTest, EverythingIsOffUntilSetAndStoredValuesComeBack) {
    const TLabSettings None = LoadLabSettings();
    EXPECT_FALSE(None.MqttOn());
    EXPECT_FALSE(None.DatabaseOn());
    EXPECT_EQ(None.StationName(), QSysInfo::machineHostName());

    TLabSettings Set;
    Set.Station = "Bench \"A\" / 2";
    Set.Mqtt = "mqtts://broker.lab:8884";
    Set.MqttCaFile = "/etc/lab/ca.pem";
    Set.MqttUser = "bench";
    Set.MqttPasswordFile = "/home/u/.lab-password";
    Set.Database = "service=lab sslmode=verify-full";
    StoreLabSettings(Set);
    const TLabSettings Back = LoadLabSettings();
    EXPECT_EQ(Back, Set);
    EXPECT_EQ(Back.StationName(), "Bench \"A\" / 2");
    EXPECT_TRUE(Back.MqttOn() && Back.DatabaseOn());
    // The round trip alone would also pass if storing and loading shared one mistake, so the raw
    // text is checked too.
    EXPECT_TRUE(FileText().contains("\"LabMqtt\"=\"mqtts://broker.lab:8884\""));
}

TEST_F(LabSettingsTest, AValueOfTheWrongTypeIsToldAndIgnored) {
    // A number stands where text is expected, followed by a good value: the load has to carry on
    // past the bad one.
    WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n"
              "\"LabMqtt\"=dword:00000001\n\"LabDatabase\"=\"dbname=lab\"\n");
    QStringList Problems;
    const TLabSettings Back = LoadLabSettings(&Problems);
    EXPECT_FALSE(Back.MqttOn());
    EXPECT_EQ(Back.Database, "dbname=lab");
    ASSERT_EQ(Problems.size(), 1);
    EXPECT_TRUE(Problems[0].contains("LabMqtt"));
}

TEST(BrokerAddress, SchemesPortsAndWhatIsRefused) {
    struct TCase {
        const char* Url;
        bool Ok;
        const char* Host;
        int Port;
        bool Tls;
    };
    // Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts. Outer spaces, upper case
    // and a lone closing slash are accepted, and "[::1]" loses its brackets, but a real path is
    // refused.
    const TCase Cases[] = {
        {"mqtt://localhost", true, "localhost", 1883, false},
        {"mqtts://broker.lab", true, "broker.lab", 8883, true},
        {" mqtt://10.0.0.5:1999 ", true, "10.0.0.5", 1999, false},
        {"MQTTS://[::1]:8884/", true, "::1", 8884, true},
        {"http://broker:1883", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:1883/topic", false, "", 0, false},
        {"broker:1883", false, "", 0, false},
        {"", false, "", 0, false},
    };
    for (const TCase& C : Cases) {
        TBrokerAddress Address;
        QString Reason;
        EXPECT_EQ(ParseBrokerAddress(C.Url, Address, Reason), C.Ok) << C.Url;
        if (C.Ok) {
            EXPECT_EQ(Address.Host, C.Host) << C.Url;
            EXPECT_EQ(Address.Port, C.Port) << C.Url;
            EXPECT_EQ(Address.Tls, C.Tls) << C.Url;
        } else {
            EXPECT_FALSE(Reason.isEmpty()) << C.Url;
        }
    }
}

TEST(PasswordFile, ReadOnlyWhenOnlyItsOwnerMayReadIt) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("password");
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // Just the first line is the password, with its quotes kept and its line end dropped.
    File.write("s3cret \"pw\"\nsecond line\n");
    File.close();
    QString Password, Reason;
    ASSERT_TRUE(File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(ReadPasswordFile(Name, Password, Reason)) << Reason.toStdString();
    EXPECT_EQ(Password, "s3cret \"pw\"");

    // Each extra read bit is tried alone, giving modes 0440 and 0404.
    for (const QFileDevice::Permission Loose : {QFileDevice::ReadGroup, QFileDevice::ReadOther}) {
        ASSERT_TRUE(File.setPermissions(QFileDevice::ReadOwner | Loose));
        // Clears what the successful read left, so that the emptiness check means something.
        Password.clear();
        EXPECT_FALSE(ReadPasswordFile(Name, Password, Reason));
        EXPECT_TRUE(Password.isEmpty());
        EXPECT_TRUE(Reason.contains("chmod 600")) << Reason.toStdString();
        EXPECT_FALSE(Reason.contains("s3cret"));
    }
    EXPECT_FALSE(ReadPasswordFile(Dir.filePath("missing"), Password, Reason));
    EXPECT_TRUE(Reason.contains("missing"));
}

} // namespace
