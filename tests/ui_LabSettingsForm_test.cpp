// Settings -> Lab...'s dialog under the offscreen platform: what it refuses as it is typed (a
// broker address that cannot be used, a password file others may read, a password in the
// archive's connection) with OK off meanwhile, what it hands back, Browse..., and that no
// password it read ever shows.
#include "testapp.h"

#include "ui/LabSettingsForm.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
                  QFileDevice::Permissions permissions) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_TRUE(QFile::setPermissions(path, permissions));
    return path;
}

// Every text the dialog shows or holds in a field.
QStringList shownTexts(const TfrmLabSettings& d) {
    QStringList texts;
    for (const QLineEdit* e : d.findChildren<QLineEdit*>())
        texts << e->text() << e->placeholderText();
    for (const QLabel* l : d.findChildren<QLabel*>())
        texts << l->text();
    return texts;
}

TEST(LabSettingsDialog, ShowsTheSettingsAndGivesThemBackTrimmed) {
    TLabSettings s;
    s.Station = "Bench 3";
    s.Mqtt = "mqtts://broker.lab:8883";
    s.MqttCaFile = "/etc/lab/ca.pem";
    s.MqttCertFile = "/etc/lab/bench.crt";
    s.MqttKeyFile = "/etc/lab/bench.key";
    s.MqttUser = "bench-3";
    s.Database = "service=lab";
    TfrmLabSettings d(s);
    EXPECT_EQ(d.Settings(), s);
    EXPECT_TRUE(d.Problem().isEmpty());
    EXPECT_TRUE(d.btnOk->isEnabled());
    EXPECT_TRUE(d.lblProblem->isHidden());
    EXPECT_EQ(d.edtStation->placeholderText(), QSysInfo::machineHostName());
    EXPECT_TRUE(d.lblDatabaseHint->text().contains("~/.pgpass"));

    d.edtStation->setText("  Rack \"B\"/2  ");
    d.edtDatabase->setText(" host=lab-db dbname=lab ");
    EXPECT_EQ(d.Settings().Station, "Rack \"B\"/2");
    EXPECT_EQ(d.Settings().Database, "host=lab-db dbname=lab");

    // Nothing set is all off, and fine.
    TfrmLabSettings none{TLabSettings()};
    EXPECT_TRUE(none.btnOk->isEnabled());
    EXPECT_FALSE(none.Settings().MqttOn());
    EXPECT_FALSE(none.Settings().DatabaseOn());

    // Every control is named for the tests and the screen readers.
    for (const QWidget* w : d.findChildren<QWidget*>())
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPushButton*>(w)) {
            EXPECT_FALSE(w->objectName().isEmpty());
            EXPECT_FALSE(w->accessibleName().isEmpty() && w->property("text").toString().isEmpty())
                << w->objectName().toStdString();
        }
}

TEST(LabSettingsDialog, RefusesWhatCannotBeUsedAsItIsTyped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString loose =
        writeFile(dir, "loose", "hunter2-loose\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString tight =
        writeFile(dir, "tight", "hunter2-tight\n", QFile::ReadOwner | QFile::WriteOwner);
    const struct {
        const char* broker;
        QString passwordFile;
        const char* database;
        const char* refusal; // part of the reason; null: accepted
    } cases[] = {
        {"mqtt://127.0.0.1:1883", QString(), "", nullptr},
        {"http://broker.lab", QString(), "", "mqtt://host:port"},
        {"mqtt://", QString(), "", "names no host"},
        {"mqtt://broker.lab/path", QString(), "", "has a path"},
        {"mqtt://broker.lab", loose, "", "may be read by others"},
        {"mqtt://broker.lab", dir.filePath("missing"), "", "Cannot read the password file"},
        {"mqtt://broker.lab", tight, "", nullptr},
        {"", QString(), "host=lab-db password=secret", "holds a password"},
        {"", QString(), "host=lab-db PASSWORD = secret", "holds a password"},
        {"", QString(), "password=secret host=lab-db", "holds a password"},
        {"", QString(), "postgresql://bench:secret@lab-db/lab", "holds a password"},
        {"", QString(), "postgres://lab-db/lab?sslmode=require&password=secret",
         "holds a password"},
        {"", QString(), "postgresql://bench@lab-db/lab", nullptr},
        {"", QString(), "host=lab-db dbname=password user=passwordless", nullptr},
        {"", QString(), "host=lab-db passfile=/home/u/.pgpass", nullptr},
        {"", QString(), "lab", nullptr},
    };
    TfrmLabSettings d{TLabSettings()};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.broker << " | " << c.passwordFile.toStdString() << " | " << c.database);
        d.edtMqtt->setText(c.broker);
        d.edtPasswordFile->setText(c.passwordFile);
        d.edtDatabase->setText(c.database);
        if (c.refusal) {
            EXPECT_TRUE(d.Problem().contains(c.refusal)) << d.Problem().toStdString();
            EXPECT_EQ(d.lblProblem->text(), d.Problem());
            EXPECT_FALSE(d.lblProblem->isHidden());
            EXPECT_FALSE(d.btnOk->isEnabled());
        } else {
            EXPECT_TRUE(d.Problem().isEmpty()) << d.Problem().toStdString();
            EXPECT_TRUE(d.lblProblem->isHidden());
            EXPECT_TRUE(d.btnOk->isEnabled());
        }
        // The password files were read to judge them, and what they hold is shown nowhere.
        for (const QString& text : shownTexts(d))
            EXPECT_FALSE(text.contains("hunter2")) << text.toStdString();
    }
    // The file mended, the same name is taken.
    d.edtDatabase->clear();
    d.edtPasswordFile->setText(loose);
    EXPECT_FALSE(d.btnOk->isEnabled());
    ASSERT_TRUE(QFile::setPermissions(loose, QFile::ReadOwner | QFile::WriteOwner));
    d.edtPasswordFile->setText(loose + " ");
    EXPECT_TRUE(d.btnOk->isEnabled());
    EXPECT_EQ(d.Settings().MqttPasswordFile, loose);
}

TEST(LabSettingsDialog, BrowseFillsTheFileItIsBeside) {
    TfrmLabSettings d{TLabSettings()};
    QString answer;
    QStringList captions;
    d.RunFileDialog = [&](QFileDialog& f) {
        captions << f.windowTitle();
        EXPECT_EQ(f.fileMode(), QFileDialog::ExistingFile);
        return answer;
    };
    const struct {
        QPushButton* button;
        QLineEdit* edit;
    } rows[] = {{d.btnCaFile, d.edtCaFile},
                {d.btnCertFile, d.edtCertFile},
                {d.btnKeyFile, d.edtKeyFile},
                {d.btnPasswordFile, d.edtPasswordFile}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button->objectName().toStdString());
        answer = "/etc/lab/" + r.button->objectName();
        r.button->click();
        EXPECT_EQ(r.edit->text(), answer);
        answer.clear(); // cancelled: the field stays
        r.button->click();
        EXPECT_EQ(r.edit->text(), "/etc/lab/" + r.button->objectName());
        EXPECT_EQ(r.button->text(), QString::fromUtf8("Browse\u2026"));
    }
    EXPECT_EQ(captions.size(), 8);
}

} // namespace
