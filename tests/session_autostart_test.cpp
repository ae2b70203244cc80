// The autostart entry: its Exec= line for the installed program and for others (quoted and
// escaped as desktop entries want it), written and removed in a real XDG_CONFIG_HOME.
#include "session/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(Autostart, ExecNamesTheInstalledProgramOrQuotesThePath) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/charge-monitor", "charge-monitor"},
        {"/opt/cm/bin/charge-monitor", "/opt/cm/bin/charge-monitor"},
        {"/home/lab/My Programs/charge-monitor", "\"/home/lab/My Programs/charge-monitor\""},
        {"/home/lab/a\"b$c`d/cm", "\"/home/lab/a\\\\\"b\\\\$c\\\\`d/cm\""},
        {"/home/lab/back\\slash/cm", "\"/home/lab/back\\\\\\\\slash/cm\""},
        {"/home/lab/100%/cm", "/home/lab/100%%/cm"},
        {"/home/lab/it's/cm", "\"/home/lab/it's/cm\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartExec(c.path), c.exec) << c.path;
}

class AutostartEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_CONFIG_HOME");
        hadSaved = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    }
    void TearDown() override {
        hadSaved ? qputenv("XDG_CONFIG_HOME", saved) : qunsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir dir;
    QByteArray saved;
    bool hadSaved = false;
};

TEST_F(AutostartEntry, WrittenIntoTheAutostartFolderAndRemoved) {
    const QString entry = dir.filePath("config/autostart/charge-monitor.desktop");
    EXPECT_EQ(AutostartFile(), entry);
    // Removing an entry that is not there is no error.
    EXPECT_EQ(ApplyAutostart(false, "/opt/cm/charge-monitor"), QString());

    EXPECT_EQ(ApplyAutostart(true, "/opt/my cm/charge-monitor"), QString());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    f.close();
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Exec=\"/opt/my cm/charge-monitor\""));
    EXPECT_TRUE(lines.contains("Name=Charge Monitor"));

    // Written again: the new path replaces the old one.
    EXPECT_EQ(ApplyAutostart(true, "/usr/bin/charge-monitor"), QString());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\nExec=charge-monitor\n"));
    f.close();

    EXPECT_EQ(ApplyAutostart(false, "/usr/bin/charge-monitor"), QString());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(AutostartEntry, TheDefaultFolderAndFailuresThatSayWhy) {
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartFile(), QDir::home().filePath(".config/autostart/charge-monitor.desktop"));
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored, as XDG says
    EXPECT_EQ(AutostartFile(), QDir::home().filePath(".config/autostart/charge-monitor.desktop"));

    // A file where the folder should be: the entry cannot be made, and the error names it.
    qputenv("XDG_CONFIG_HOME", dir.filePath("blocked").toLocal8Bit());
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString error = ApplyAutostart(true, "/usr/bin/charge-monitor");
    EXPECT_TRUE(error.startsWith("Cannot create file \"" +
                                 QDir::toNativeSeparators(AutostartFile()) + "\". "))
        << error.toStdString();
}

} // namespace
