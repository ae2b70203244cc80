// The lab in the real main window, under the offscreen platform, against a real Mosquitto and a
// real PostgreSQL that the test starts on free loopback ports: Settings -> Lab... stored; the
// display cycle publishing each charger's samples, status and alarms; a run that ends published
// and archived; the broker and the database away while the bench goes on, the run arriving once
// they are back; Window -> Lab showing a publishing station's tiles; the Runs window's Lab source
// opening and comparing an archived run in the graphs.
#include "testmainform.h"
#include "testmosquitto.h"
#include "testpostgres.h"
#include "testpty.h"

#include "chargers/charger.h"
#include "chart/xygraph.h"
#include "lab/labsettings.h"
#include "labarchive/archivelist.h"
#include "labarchive/archivelister.h"
#include "labarchive/archiveschema.h"
#include "labarchive/runuploader.h"
#include "labmqtt/lablive.h"
#include "labmqtt/labtopics.h"
#include "link/commun.h"
#include "runlog/runlog.h"
#include "serial/comport.h"
#include "ui/ChargerTile.h"
#include "ui/LabForm.h"
#include "ui/LabSettingsForm.h"
#include "ui/RunsForm.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);
CM_TEST_POSTGRES;

namespace {

const QString Station = "Bench \"A\"/2";
const QString StationLevel = "Bench \"A\"_2";
const QString Charger = "Charger 1";

QByteArray topic(const char* kind) {
    return ChargerTopic(Station, Charger, kind);
}

QJsonObject object(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

std::vector<double> numbers(const QJsonValue& array) {
    std::vector<double> out;
    for (const QJsonValue& v : array.toArray())
        out.push_back(v.toDouble());
    return out;
}

class LabWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        Show();
        w->Options.SetValue("RunLogFolder", folder());
        w->ApplyOptions();
        // Each run begins an hour after the last, so that two runs of one second are never taken
        // for the parts of one.
        w->RunLog->Clock = [n = 0]() mutable {
            return QDateTime(QDate(2027, 1, 5), QTime(6, 0)).addSecs(3600 * n++);
        };
    }
    void TearDown() override {
        w.reset(); // before the servers go: the station says goodbye
        MainWindowFixture::TearDown();
    }
    QString folder() const { return dir.filePath("runs"); }
    // The program ended and started again on the same settings, its run log folder stored.
    void restart() {
        w->Options.Store();
        w.reset();
        w = std::make_unique<TfrmMain>();
        w->ShowError = [this](const QString& c, const QString& t) { errors.push_back({c, t}); };
        w->RunOptionsDialog = [](TfrmOptions&) { return false; };
        Show();
    }

    // The database of the test's own on the test program's server; skips without a server.
    void needDatabase() {
        server = PostgresEnvironment::server();
        if (!server) {
            if (PostgresEnvironment::failNotSkip())
                FAIL() << PostgresEnvironment::reason().toStdString();
            GTEST_SKIP() << PostgresEnvironment::reason().toStdString();
        }
        if (!server->running()) {
            QString why;
            ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
        }
        ASSERT_NO_THROW(database = server->createDatabase());
    }
    void needBroker() {
        SKIP_WITHOUT_MOSQUITTO();
        ASSERT_TRUE(broker.start());
        ASSERT_TRUE(subscriber.listen(broker.port()));
    }
    // The lab set as Settings -> Lab... stores it, and taken up.
    void setLab(const QString& mqtt, const QString& archive) {
        TLabSettings s;
        s.Station = Station;
        s.Mqtt = mqtt;
        s.Database = archive;
        StoreLabSettings(s);
        w->ApplyOptions();
    }
    // Display cycles until the condition holds.
    bool cycleUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
        return WaitUntil(
            [&] {
                w->RefreshDisplay();
                return condition();
            },
            timeoutMs);
    }
    bool brokerConnected() {
        return w->lblLab->text() == QString("Lab: 127.0.0.1:%1").arg(broker.port());
    }
    // Samples at the times, one display cycle.
    void charge(double from, double to, int32_t state = 6) {
        for (double t = from; t <= to; ++t)
            Put(t, state);
        w->RefreshDisplay();
    }
    // Ends the run being written: the charger starts again ("Just powered").
    QString endRun() {
        const QString file = w->RunLog->FileName();
        EXPECT_FALSE(file.isEmpty());
        Put(0, 7);
        w->RefreshDisplay();
        EXPECT_NE(w->RunLog->FileName(), file);
        return file;
    }
    // The archive's runs of the station for that file, and their samples.
    qint64 archivedRuns(const QString& file) {
        return count("SELECT count(*) FROM charge_monitor.runs WHERE station = $1 AND file = $2",
                     file);
    }
    qint64 archivedSamples(const QString& file) {
        return count("SELECT count(*) FROM charge_monitor.samples s JOIN charge_monitor.runs r "
                     "ON s.run = r.id WHERE r.station = $1 AND r.file = $2",
                     file);
    }
    qint64 count(const char* sql, const QString& file) {
        try {
            TPgConnection c(database);
            PrepareArchiveSchema(c);
            return c.Exec(sql, {Station, QFileInfo(file).fileName()}).Whole(0, 0);
        } catch (const EArchiveError&) {
            return -1;
        }
    }
    QJsonObject last(const QByteArray& t) {
        const std::vector<THeard> heard = subscriber.heardOn(t);
        return heard.empty() ? QJsonObject() : object(heard.back().payload);
    }

    TestPostgres* server = nullptr;
    QString database;
    TMosquitto broker;
    TSubscriber subscriber;
};

TEST_F(LabWindowTest, WithoutLabSettingsNothingOfTheLabRuns) {
    EXPECT_FALSE(w->LabLive);
    EXPECT_FALSE(w->LabUploader);
    EXPECT_TRUE(w->lblLab->isHidden());
    EXPECT_EQ(w->lblLab->accessibleName(), "Lab");
    charge(1, 5);
    EXPECT_FALSE(w->LabLive);
    EXPECT_FALSE(w->LabUploader);
    EXPECT_TRUE(w->lblLab->isHidden());
    for (const QString& line : LogLines())
        EXPECT_FALSE(line.contains("Lab") || line.contains("Archive")) << line.toStdString();
}

TEST_F(LabWindowTest, SettingsLabStoresWhatTheDialogChecked) {
    QTemporaryDir files;
    const QString passwordFile = files.filePath("password");
    ASSERT_TRUE(WriteFile(passwordFile, "hunter2\n"));
    ASSERT_TRUE(QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner));
    // Cancelled: nothing stored.
    int runs = 0;
    w->RunLabSettingsDialog = [&](TfrmLabSettings& d) {
        ++runs;
        d.edtMqtt->setText("mqtt://127.0.0.1:1");
        return false;
    };
    w->Lab1->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(LoadLabSettings().MqttOn());
    // Confirmed while a part is refused: nothing stored either.
    w->RunLabSettingsDialog = [&](TfrmLabSettings& d) {
        d.edtMqtt->setText("mqtt://127.0.0.1:1");
        d.edtDatabase->setText("host=127.0.0.1 password=hunter2");
        EXPECT_FALSE(d.btnOk->isEnabled());
        return true;
    };
    w->Lab1->trigger();
    EXPECT_FALSE(LoadLabSettings().MqttOn());
    EXPECT_FALSE(ReadFile(dir.filePath("registry.reg")).contains("hunter2"));
    // Confirmed: stored and taken up at once; the dialog shows what is stored next time.
    w->RunLabSettingsDialog = [&](TfrmLabSettings& d) {
        d.edtStation->setText(Station);
        d.edtMqtt->setText("mqtt://127.0.0.1:1");
        d.edtUser->setText("bench");
        d.edtPasswordFile->setText(passwordFile);
        d.edtDatabase->setText("host=127.0.0.1 port=1 dbname=lab connect_timeout=1");
        EXPECT_TRUE(d.btnOk->isEnabled());
        return true;
    };
    w->Lab1->trigger();
    const TLabSettings stored = LoadLabSettings();
    EXPECT_EQ(stored.Station, Station);
    EXPECT_EQ(stored.Mqtt, "mqtt://127.0.0.1:1");
    EXPECT_EQ(stored.MqttUser, "bench");
    EXPECT_EQ(stored.MqttPasswordFile, passwordFile);
    EXPECT_EQ(stored.Database, "host=127.0.0.1 port=1 dbname=lab connect_timeout=1");
    EXPECT_FALSE(ReadFile(dir.filePath("registry.reg")).contains("hunter2"));
    EXPECT_TRUE(w->LabLive);
    EXPECT_TRUE(w->LabUploader);
    EXPECT_FALSE(w->lblLab->isHidden());
    w->RunLabSettingsDialog = [&](TfrmLabSettings& d) {
        EXPECT_EQ(d.Settings(), stored);
        d.edtMqtt->clear();
        d.edtDatabase->clear();
        return true;
    };
    w->Lab1->trigger();
    // Turned off again: the lab is gone and the bar says nothing of it.
    EXPECT_FALSE(w->LabLive);
    EXPECT_FALSE(w->LabUploader);
    EXPECT_TRUE(w->lblLab->isHidden());
    EXPECT_TRUE(errors.empty());
}

TEST_F(LabWindowTest, TheDisplayCyclePublishesEachChargersSamplesAndStatus) {
    needBroker();
    setLab(broker.url(), QString());
    ASSERT_TRUE(w->LabLive);
    EXPECT_FALSE(w->lblLab->isHidden());
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); })) << w->lblLab->text().toStdString();

    charge(1, 5);
    charge(6, 8);
    ASSERT_TRUE(cycleUntil([&] { return subscriber.heardOn(topic("samples")).size() >= 2; }));
    const std::vector<THeard> samples = subscriber.heardOn(topic("samples"));
    EXPECT_EQ(numbers(object(samples[0].payload)["t"]), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbers(object(samples[1].payload)["t"]), (std::vector<double>{6, 7, 8}));
    EXPECT_EQ(numbers(object(samples[0].payload)["v"]),
              (std::vector<double>{10.01, 10.02, 10.03, 10.04, 10.05}));
    EXPECT_EQ(numbers(object(samples[1].payload)["state"]), (std::vector<double>{6, 6, 6}));
    const QString runFile = QFileInfo(w->RunLog->FileName()).fileName();
    EXPECT_EQ(object(samples[0].payload)["run"].toString(), runFile);

    ASSERT_TRUE(cycleUntil([&] { return !last(topic("latest")).isEmpty(); }));
    ASSERT_TRUE(cycleUntil([&] { return last(topic("latest"))["t"].toDouble() == 8; }));
    const QJsonObject status = last(topic("status"));
    EXPECT_EQ(status["name"].toString(), Charger);
    EXPECT_EQ(status["station"].toString(), Station);
    EXPECT_EQ(status["state"].toString(), "closed"); // the test's samples come by no port
    EXPECT_EQ(status["run"].toString(), runFile);
    EXPECT_EQ(status["alarms"].toInt(), 0);
    // Retained: a listener that comes later hears the station and the charger as they are.
    TSubscriber later;
    ASSERT_TRUE(later.listen(broker.port()));
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        return !later.heardOn(topic("status")).empty() && !later.heardOn(topic("alarm")).empty() &&
               !later.heardOn(topic("latest")).empty() &&
               !later.heardOn(StationTopic(Station)).empty();
    }));
    EXPECT_TRUE(later.heardOn(topic("status")).back().retained);
    EXPECT_EQ(object(later.heardOn(topic("latest")).back().payload)["t"].toDouble(), 8);
    EXPECT_TRUE(later.heardOn(topic("samples")).empty());
    const QJsonObject station = last(StationTopic(Station));
    EXPECT_EQ(station["state"].toString(), "online");
    EXPECT_EQ(station["name"].toString(), Station);
    EXPECT_EQ(station["chargers"].toArray(), QJsonArray({Charger}));
    EXPECT_EQ(subscriber.heardOn(topic("alarm")).back().payload, "[]");

    // A charger added to the bench is in the station's status and publishes too.
    w->AddCharger();
    ASSERT_TRUE(
        cycleUntil([&] { return last(StationTopic(Station))["chargers"].toArray().size() == 2; }));
    const QString second = w->Chargers.back()->Name();
    ASSERT_TRUE(cycleUntil(
        [&] { return !subscriber.heardOn(ChargerTopic(Station, second, "status")).empty(); }));
    EXPECT_TRUE(errors.empty());
}

// The line's state as the lab hears it: open on its port with frames coming, then away.
TEST_F(LabWindowTest, TheChargersLineIsItsStatus) {
    needBroker();
    setLab(broker.url(), QString());
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }));
    EXPECT_TRUE(LogLines().contains(
        QString("[Info] Connected to the lab's broker 127.0.0.1:%1.").arg(broker.port())))
        << LogLines().join('\n').toStdString();
    TPseudoTerminal line;
    ASSERT_FALSE(line.Name.isEmpty());
    w->Communicator->Port().SetPort(line.Name);
    w->btnOpenClose->click();
    ASSERT_TRUE(w->Communicator->IsPortOpen());
    line.Write("S060004000064012CP");
    ASSERT_TRUE(cycleUntil([&] {
        const QJsonObject status = last(topic("status"));
        return status["state"] == "open" && status["port"] == line.Name;
    })) << subscriber.heardOn(topic("status")).back().payload.constData();
    ASSERT_TRUE(cycleUntil([&] { return !subscriber.heardOn(topic("samples")).empty(); }));
    const QString since = last(topic("status"))["since"].toString();
    EXPECT_FALSE(since.isEmpty());
    line.CloseMaster();
    ASSERT_TRUE(cycleUntil([&] {
        const QString state = last(topic("status"))["state"].toString();
        return state == "reconnecting" || state == "line lost";
    })) << subscriber.heardOn(topic("status")).back().payload.constData();
    EXPECT_NE(last(topic("status"))["since"].toString(), since);
}

TEST_F(LabWindowTest, ActiveAlarmsGoToTheAlarmTopic) {
    needBroker();
    setLab(broker.url(), QString());
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }));
    w->SetChargerAlarms(1, "voltage>10.02");
    charge(1, 6);
    const auto alarms = [&] {
        const std::vector<THeard> heard = subscriber.heardOn(topic("alarm"));
        return heard.empty() ? QJsonArray() : QJsonDocument::fromJson(heard.back().payload).array();
    };
    ASSERT_TRUE(cycleUntil([&] { return alarms().size() == 1; }));
    EXPECT_EQ(alarms()[0].toObject()["rule"].toString(), "voltage>10.02");
    EXPECT_FALSE(alarms()[0].toObject()["acknowledged"].toBool());
    ASSERT_TRUE(cycleUntil([&] { return last(topic("status"))["alarms"].toInt() == 1; }));
    // Acknowledged in the window: so in the lab.
    w->AcknowledgeAlarms();
    ASSERT_TRUE(cycleUntil(
        [&] { return alarms().size() == 1 && alarms()[0].toObject()["acknowledged"].toBool(); }));
}

TEST_F(LabWindowTest, ARunThatEndsIsPublishedAndArchivedWithEveryRow) {
    needDatabase();
    if (IsSkipped() || HasFatalFailure())
        return;
    needBroker();
    setLab(broker.url(), database);
    ASSERT_TRUE(w->LabUploader);
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }));
    charge(1, 10);
    charge(11, 20);
    const QString file = endRun();
    ASSERT_TRUE(cycleUntil([&] { return !subscriber.heardOn(topic("run")).empty(); }));
    const QJsonObject run = last(topic("run"));
    EXPECT_EQ(run["file"].toString(), QFileInfo(file).fileName());
    EXPECT_EQ(run["charger"].toString(), Charger);
    EXPECT_EQ(run["samples"].toInt(), 20);
    EXPECT_EQ(subscriber.heardOn(topic("run")).back().qos, 1);

    ASSERT_TRUE(cycleUntil([&] { return archivedRuns(file) == 1; }))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(archivedSamples(file), 20);
    ASSERT_TRUE(cycleUntil([&] { return w->LabUploader->Waiting() == 0; }));
    EXPECT_TRUE(LogLines().filter("Archive: " + QFileInfo(file).fileName()).size() >= 1)
        << LogLines().join('\n').toStdString();
    EXPECT_TRUE(errors.empty());
}

TEST_F(LabWindowTest, TheBenchGoesOnWhileTheServersAreAwayAndTheRunArrivesOnceTheyAreBack) {
    needDatabase();
    if (IsSkipped() || HasFatalFailure())
        return;
    needBroker();
    setLab(broker.url(), database);
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }));
    charge(1, 5);
    ASSERT_TRUE(cycleUntil([&] { return !subscriber.heardOn(topic("samples")).empty(); }));

    broker.stop();
    ASSERT_TRUE(server->stop());
    ASSERT_TRUE(cycleUntil([&] { return w->lblLab->text().contains("away"); }))
        << w->lblLab->text().toStdString();
    // The cycles go on: the samples are drawn and recorded.
    charge(6, 15);
    EXPECT_EQ(Xs(w->VoltageGraph).size(), 15u);
    const QString file = endRun();
    ASSERT_TRUE(cycleUntil([&] { return w->LabUploader->Away(); }));
    EXPECT_EQ(w->LabUploader->Waiting(), 1);
    QStringList rows = QString::fromUtf8(ReadFile(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 16); // the header and every sample
    for (int t = 1; t <= 15; ++t)
        EXPECT_TRUE(rows[t].startsWith(QString::number(t) + ",")) << rows[t].toStdString();

    // Both back: the run goes up once, the broker hears the station again.
    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(cycleUntil([&] { return archivedRuns(file) == 1; }, 120000));
    EXPECT_EQ(archivedSamples(file), 15);
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }, 120000));
    TSubscriber again;
    ASSERT_TRUE(again.listen(broker.port()));
    ASSERT_TRUE(cycleUntil([&] {
        const std::vector<THeard> status = again.heardOn(StationTopic(Station));
        return !status.empty() && object(status.back().payload)["state"] == "online";
    }));
    ASSERT_TRUE(cycleUntil([&] { return w->LabUploader->Waiting() == 0; }));
    EXPECT_EQ(archivedRuns(file), 1);
    EXPECT_EQ(ReadFile(file).count('\n'), 16);
    EXPECT_TRUE(errors.empty());
}

// A run still being recorded as the program ends waits in its folder and goes up at the next
// start, also when the archive was away meanwhile.
TEST_F(LabWindowTest, ARunBeingRecordedAtTheEndGoesUpAtTheNextStart) {
    needDatabase();
    if (IsSkipped() || HasFatalFailure())
        return;
    setLab(QString(), database);
    charge(1, 7);
    const QString file = w->RunLog->FileName();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(server->stop());
    restart();
    EXPECT_EQ(w->RunLog->FileName(), QString()); // no charge goes on
    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
    ASSERT_TRUE(cycleUntil([&] { return archivedRuns(file) == 1; }, 120000))
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(archivedSamples(file), 7);
    ASSERT_TRUE(cycleUntil([&] { return w->LabUploader->Waiting() == 0; }));
    restart(); // nothing waits, nothing goes up twice
    charge(1, 1);
    EXPECT_EQ(archivedRuns(file), 1);
    EXPECT_EQ(w->LabUploader->Waiting(), 0);
}

TEST_F(LabWindowTest, WindowLabShowsThePublishingStationsTiles) {
    // No broker set: the window says so.
    w->LabWindow1->trigger();
    ASSERT_TRUE(w->frmLab);
    EXPECT_TRUE(w->frmLab->lblEmpty->text().contains("No lab broker is set"));
    EXPECT_TRUE(w->MdiArea->subWindowList().contains(
        qobject_cast<QMdiSubWindow*>(w->frmLab->parentWidget())));

    needBroker();
    setLab(broker.url(), QString());
    ASSERT_TRUE(w->frmLab); // made anew for the broker, still shown
    w->LabWindow1->trigger();
    EXPECT_FALSE(w->frmLab->lblEmpty->text().contains("No lab broker is set"));
    ASSERT_TRUE(cycleUntil([&] { return brokerConnected(); }));
    charge(1, 5);
    TChargerTile* tile = nullptr;
    ASSERT_TRUE(cycleUntil([&] {
        w->frmLab->Refresh();
        tile = w->frmLab->Tile(StationLevel, Charger);
        return tile && tile->Values().Voltage == 10.05;
    }));
    EXPECT_EQ(tile->Values().Station, Station);
    EXPECT_EQ(tile->Values().State, "closed");
    EXPECT_EQ(tile->Values().Current, 0.995);
}

// The Lab window open when the program ends opens again at its next start; closed, it does not.
TEST_F(LabWindowTest, WindowLabComesBackAsItWasLeft) {
    restart();
    EXPECT_FALSE(w->frmLab);
    w->LabWindow1->trigger();
    ASSERT_TRUE(w->frmLab);
    restart();
    ASSERT_TRUE(w->frmLab);
    EXPECT_TRUE(w->MdiArea->subWindowList().contains(
        qobject_cast<QMdiSubWindow*>(w->frmLab->parentWidget())));
    QWidget* sub = w->frmLab->parentWidget();
    sub->close();
    EXPECT_FALSE(w->MdiArea->subWindowList().contains(qobject_cast<QMdiSubWindow*>(sub)));
    restart();
    EXPECT_FALSE(w->frmLab);
    EXPECT_TRUE(errors.empty());
}

TEST_F(LabWindowTest, TheRunsWindowsLabSourceOpensAndComparesAnArchivedRun) {
    needDatabase();
    if (IsSkipped() || HasFatalFailure())
        return;
    setLab(QString(), database);
    charge(1, 12);
    const QString file = endRun();
    ASSERT_TRUE(cycleUntil([&] { return archivedRuns(file) == 1; }));

    w->ShowRuns();
    ASSERT_TRUE(w->frmRuns);
    EXPECT_EQ(w->frmRuns->LabDatabase(), database);
    w->frmRuns->SetSource(TfrmRuns::srcLab);
    ASSERT_EQ(w->frmRuns->ShownSource(), TfrmRuns::srcLab);
    ASSERT_TRUE(WaitUntil([&] { return !w->frmRuns->Lab->Busy(); }));
    ASSERT_EQ(w->frmRuns->Lab->Page().Runs.size(), 1u);
    const TArchivedRun run = w->frmRuns->Lab->Page().Runs.front();
    EXPECT_EQ(run.File, QFileInfo(file).fileName());

    charge(0, 3, 7); // a new charge on the live graphs
    w->frmRuns->Table->selectionModel()->select(w->frmRuns->Table->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    w->frmRuns->Open1->trigger();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].text.toStdString());
    std::vector<double> times;
    for (int t = 1; t <= 12; ++t)
        times.push_back(t);
    EXPECT_EQ(Xs(w->VoltageGraph), times);
    EXPECT_TRUE(w->lblShownFile->text().contains(run.File));

    // Compare: the run beside the graphs' curves as a named series.
    const int before = w->VoltageGraph->graph->NumberOfSeries();
    w->frmRuns->Compare1->trigger();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].text.toStdString());
    ASSERT_EQ(w->VoltageGraph->graph->NumberOfSeries(), before + 1);
    const TSeries& added = w->VoltageGraph->graph->SeriesAt(before);
    EXPECT_TRUE(added.SeriesName().contains("2027-01-05 06:00")) // the run's start
        << added.SeriesName().toStdString();
    EXPECT_EQ(added.Points().size(), 12u);

    // The archive away: Open says why and leaves the graphs.
    ASSERT_TRUE(server->stop());
    w->frmRuns->Open1->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Xs(w->VoltageGraph), times);
    QString why;
    ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
}

} // namespace
