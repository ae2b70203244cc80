// Program options on a real registry file: defaults, stored values, values of the wrong type.
#include "options/options.h"

#include "testregistry.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Checks how TProgramOptions turns a registry file into program options and back. Tests that start
// from a file write it, load it into a new object and compare the result with given values or with
// a default-constructed TProgramOptions, which stands for the defaults. Load returns messages
// about values of the wrong type, while Store throws when it cannot write. RunLogFolderOf turns
// the stored text into a folder. Section is the head that the hand-written files share, so value
// lines can follow it directly.
const QByteArray Section =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ostrel\\Pelmarin\\ChargeMonitor]\n";

class ProgramOptionsTest : public ::testing::Test, protected TTestRegistry {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // temporary folder.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
};

TEST_F(ProgramOptionsTest, EveryRowHasItsDefaultWhenNothingIsStored) {
    TProgramOptions Options;
    EXPECT_TRUE(Options.Load().isEmpty());
    // The row table itself drives the check, so a row added to it is covered here too.
    for (const TOptionRow& Row : ProgramOptionRows())
        EXPECT_EQ(Options.Value(QLatin1String(Row.Name)), Row.Default) << Row.Name;
    EXPECT_TRUE(Options.Switch("RunLog"));
    EXPECT_EQ(Options.Text("RunLogFolder"), QString());
    EXPECT_TRUE(Options.Switch("Reconnect"));
    EXPECT_FALSE(Options.Switch("KeepFinishedCharge"));
    EXPECT_EQ(RunLogFolderOf(Options), DefaultRunLogFolder());
    EXPECT_TRUE(DefaultRunLogFolder().endsWith("/runs"));
}

TEST_F(ProgramOptionsTest, StoredValuesComeBackUnderTheProgramsOwnKey) {
    TProgramOptions Options;
    // Both switches are on by default, so storing 0 shows that the loaded values come from the
    // file and not from the defaults.
    Options.SetValue("RunLog", 0u);
    Options.SetValue("RunLogFolder", "/data/runs");
    Options.SetValue("Reconnect", 0u);
    Options.Store();
    const QByteArray Text = FileText();
    // The 11 bytes cut off are REGEDIT4 (8), two line feeds and the opening bracket. What is left
    // runs from HKEY_CURRENT_USER to the line feed after the closing bracket, so a longer key path
    // would not match.
    EXPECT_TRUE(Text.contains(Section.mid(11))) << Text.toStdString();
    EXPECT_TRUE(Text.contains("\"RunLog\"=dword:00000000")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("\"RunLogFolder\"=\"/data/runs\"")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("\"Reconnect\"=dword:00000000")) << Text.toStdString();

    TProgramOptions Loaded;
    EXPECT_TRUE(Loaded.Load().isEmpty());
    EXPECT_EQ(Loaded, Options);
    EXPECT_FALSE(Loaded.Switch("RunLog"));
    EXPECT_FALSE(Loaded.Switch("Reconnect"));
    EXPECT_EQ(RunLogFolderOf(Loaded), "/data/runs");
}

TEST_F(ProgramOptionsTest, WrongTypesAreIgnoredWithOneMessageEach) {
    // The two types are swapped: text where a number belongs, and a number where text belongs.
    WriteFile(Section + "\"RunLog\"=\"yes\"\n\"RunLogFolder\"=dword:00000001\n");
    TProgramOptions Options;
    const QStringList Messages = Options.Load();
    // This has to be an ASSERT, as the next lines index the list.
    ASSERT_EQ(Messages.size(), 2) << Messages.join('\n').toStdString();
    EXPECT_TRUE(Messages[0].contains("\"RunLog\"")) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[1].contains("\"RunLogFolder\"")) << Messages[1].toStdString();
    EXPECT_EQ(Options, TProgramOptions());
}

TEST_F(ProgramOptionsTest, UnreadableValuesAndKeysMeanTheDefaultsQuietly) {
    struct Case {
        const char* Name;
        QByteArray File;
    };
    const Case Cases[] = {
        {"dword of two bytes", Section + "\"RunLog\"=hex(4):00,00\n"},
        {"names in another case, other values",
         Section + "\"runlog\"=dword:00000000\n\"X\"=\"y\"\n"},
        {"not a registry file", "\x01\x02 garbage \xff\n"},
    };
    for (const Case& C : Cases) {
        WriteFile(C.File);
        TProgramOptions Options;
        EXPECT_TRUE(Options.Load().isEmpty()) << C.Name;
        // The branch is picked by how the case's name begins, so renaming that case changes what
        // is expected of it. Its "runlog" does set RunLog, and the unknown "X" brings no message.
        if (QByteArray(C.Name).startsWith("names"))
            EXPECT_FALSE(Options.Switch("RunLog")) << C.Name;
        else
            EXPECT_EQ(Options, TProgramOptions()) << C.Name;
    }
}

// The run log folder means one place whatever the working folder: a relative one lies below the
// home folder, and references in a REG_EXPAND_SZ value are expanded as the system does.
TEST_F(ProgramOptionsTest, TheRunLogFolderMeansOnePlace) {
    const QByteArray SavedHome = qgetenv("HOME");
    const QString Home = Dir.filePath("home");
    qputenv("HOME", Home.toLocal8Bit());
    qputenv("CM_RUNS", "charges");
    qunsetenv("CM_NOT_SET");
    const QString Here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path())); // must not matter
    const auto Sz = [](const char* Text) { return QByteArray("\"") + Text + "\""; };
    // Type 2 is written as the UTF-16 bytes in hex: "%" becomes 25,00 and the text ends with
    // 00,00.
    const auto ExpandSz = [](const char* Text) {
        return "hex(2):" + RegTextData(QString::fromUtf8(Text)).toHex(',');
    };
    struct Case {
        const char* Name;
        QByteArray Stored;
        QString Folder;
    };
    // In "%CM_NOT_SET%CM_RUNS%" the first name is unknown, so "%CM_NOT_SET" stays as text and its
    // closing % is free to open "%CM_RUNS%", which gives "charges". The result is relative and so
    // lands below Home.
    const Case Cases[] = {
        {"absolute", Sz("/data/runs"), "/data/runs"},
        {"relative", Sz("runs/lab"), Home + "/runs/lab"},
        {"relative with dots", Sz("./a/../runs"), Home + "/runs"},
        {"REG_EXPAND_SZ", ExpandSz("%HOME%/runs"), Home + "/runs"},
        {"REG_EXPAND_SZ, relative", ExpandSz("%CM_RUNS%/b"), Home + "/charges/b"},
        {"REG_SZ as it stands", Sz("%HOME%/runs"), Home + "/%HOME%/runs"},
        {"unknown variable kept", ExpandSz("%CM_NOT_SET%/runs"), Home + "/%CM_NOT_SET%/runs"},
        {"an unknown name's % opens the next", ExpandSz("%CM_NOT_SET%CM_RUNS%"),
         Home + "/%CM_NOT_SETcharges"},
        {"no shell references", ExpandSz("$HOME/runs"), Home + "/$HOME/runs"},
    };
    for (const Case& C : Cases) {
        WriteFile(Section + "\"RunLogFolder\"=" + C.Stored + "\n");
        TProgramOptions Options;
        EXPECT_TRUE(Options.Load().isEmpty()) << C.Name;
        EXPECT_EQ(RunLogFolderOf(Options), C.Folder) << C.Name;
    }
    // The working folder and the environment belong to the whole process, so later tests would see
    // what is not put back.
    QDir::setCurrent(Here);
    qputenv("HOME", SavedHome);
    qunsetenv("CM_RUNS");
}

TEST_F(ProgramOptionsTest, StoringIntoAnUnusableRegistryFails) {
    SetRegistryFile(Dir.filePath("plain/registry.reg"));
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly)); // the registry's folder is a file
    Plain.close();
    // A file in the folder's place stops even a privileged user, which withdrawn write permission
    // would not.
    EXPECT_THROW(TProgramOptions().Store(), std::runtime_error);
}

} // namespace
