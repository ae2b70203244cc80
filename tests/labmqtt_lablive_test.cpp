// The station's publisher against a real broker: what goes where, retained or not, in order and
// complete; the broker away and back; names that are no topic; a password file refused; the
// bounded queue and the bounded close.
#include "testmosquitto.h"

#include "labmqtt/lablive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace {

QJsonObject objectOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

std::vector<TChargeSample> samplesFrom(int first, int count) {
    std::vector<TChargeSample> out(count);
    for (int k = 0; k < count; ++k) {
        out[k].Time = 0.5 * (first + k);
        out[k].Voltage = 12 + 0.001 * (first + k);
        out[k].Current = 2.5;
        out[k].Temperature = 300;
        out[k].State = 6;
    }
    return out;
}

class LabLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_MOSQUITTO();
        broker = std::make_unique<TMosquitto>();
        ASSERT_TRUE(broker->start());
        ASSERT_TRUE(heard.listen(broker->port()));
    }
    TLabSettings settings(const QString& station = "Bench 1") const {
        TLabSettings s;
        s.Station = station;
        s.Mqtt = broker->url();
        return s;
    }
    std::unique_ptr<TLabLive> live(const TLabSettings& s) {
        return std::make_unique<TLabLive>(
            s, [this](const QString& level, const QString& text) { log << level + ": " + text; });
    }
    static TLabChargerState charger(const QString& name, const QString& state = "open") {
        TLabChargerState c;
        c.Name = name;
        c.State = state;
        c.Port = "/dev/ttyUSB0";
        c.Since = QDateTime::currentDateTime();
        return c;
    }
    bool connected(TLabLive& l) {
        return TSubscriber::waitUntil([&] {
            l.Cycle();
            return l.State().Kind == TLabLinkState::Connected;
        });
    }

    std::unique_ptr<TMosquitto> broker;
    TSubscriber heard;
    QStringList log;
};

// Every topic with its payload, its QoS and whether the broker keeps it; a status or alarm list
// that did not change is not sent again, a cycle without samples sends none.
TEST_F(LabLiveTest, TopicsAndPayloads) {
    auto l = live(settings());
    l->SetChargers({"Rack B"});
    TLabChargerState c = charger("Rack B");
    c.ChargeAh = 0.5;
    l->PublishCharger(c, samplesFrom(0, 3));
    const QByteArray base = "chargemonitor/Bench 1/Rack B/";
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !heard.heardOn(base + "latest").empty(); }));
    ASSERT_TRUE(connected(*l));
    EXPECT_TRUE(log.contains("Info: Connected to the lab's broker " + broker->url().mid(7) + "."))
        << log.join('\n').toStdString();

    const auto station = heard.heardOn("chargemonitor/Bench 1/status");
    ASSERT_EQ(station.size(), 1u);
    EXPECT_EQ(station[0].qos, 1);
    const QJsonObject online = objectOf(station[0].payload);
    EXPECT_EQ(online["state"].toString(), "online");
    EXPECT_EQ(online["name"].toString(), "Bench 1");
    EXPECT_EQ(online["chargers"].toArray(), QJsonArray({"Rack B"}));
    EXPECT_TRUE(QDateTime::fromString(online["since"].toString(), Qt::ISODateWithMs).isValid());

    const auto status = heard.heardOn(base + "status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].qos, 1);
    EXPECT_EQ(objectOf(status[0].payload)["state"].toString(), "open");
    EXPECT_EQ(objectOf(status[0].payload)["alarms"].toInt(), 0);
    ASSERT_EQ(heard.heardOn(base + "alarm").size(), 1u);
    EXPECT_EQ(heard.heardOn(base + "alarm")[0].payload, "[]");
    EXPECT_EQ(heard.heardOn(base + "alarm")[0].qos, 1);
    const auto samples = heard.heardOn(base + "samples");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].qos, 0);
    EXPECT_EQ(objectOf(samples[0].payload)["t"].toArray(), QJsonArray({0, 0.5, 1}));
    const QJsonObject latest = objectOf(heard.heardOn(base + "latest")[0].payload);
    EXPECT_EQ(latest["t"].toDouble(), 1);
    EXPECT_EQ(latest["v"].toDouble(), 12.002);
    EXPECT_EQ(latest["ah"].toDouble(), 0.5);

    // The same state again, a cycle without samples: nothing; an alarm: its list and the count.
    l->PublishCharger(c, {});
    c.Alarms = {{"voltage>14.8", "Voltage above 14.8 V (15 V)", c.Since, false, false}};
    l->PublishCharger(c, {});
    l->PublishRunEnded("Rack B", R"({"file": "run.csv", "run": 1})");
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !heard.heardOn(base + "run").empty(); }));
    EXPECT_EQ(heard.heardOn(base + "samples").size(), 1u);
    EXPECT_EQ(heard.heardOn(base + "latest").size(), 1u);
    ASSERT_EQ(heard.heardOn(base + "status").size(), 2u);
    EXPECT_EQ(objectOf(heard.heardOn(base + "status")[1].payload)["alarms"].toInt(), 1);
    ASSERT_EQ(heard.heardOn(base + "alarm").size(), 2u);
    const QJsonArray alarms =
        QJsonDocument::fromJson(heard.heardOn(base + "alarm")[1].payload).array();
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0]["rule"].toString(), "voltage>14.8");
    EXPECT_EQ(heard.heardOn(base + "run")[0].qos, 1);
    EXPECT_EQ(objectOf(heard.heardOn(base + "run")[0].payload)["file"].toString(), "run.csv");

    // What is retained comes to a subscriber who comes later: the states, not the samples.
    TSubscriber later;
    ASSERT_TRUE(later.listen(broker->port()));
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return later.heard().size() >= 4; }));
    QThread::msleep(200);
    QStringList retained;
    for (const THeard& h : later.heard()) {
        EXPECT_TRUE(h.retained) << h.topic.constData();
        retained << QString::fromUtf8(h.topic);
    }
    retained.sort();
    EXPECT_EQ(
        retained,
        QStringList({"chargemonitor/Bench 1/Rack B/alarm", "chargemonitor/Bench 1/Rack B/latest",
                     "chargemonitor/Bench 1/Rack B/status", "chargemonitor/Bench 1/status"}));

    // Gone: the station's offline status, retained, within the bounded close.
    QElapsedTimer closing;
    closing.start();
    l.reset();
    EXPECT_LT(closing.elapsed(), 2500);
    // The broker has it; passing it on may take a moment more.
    TSubscriber::waitUntil(
        [&] { return heard.heardOn("chargemonitor/Bench 1/status").size() >= 2; });
    const auto last = heard.heardOn("chargemonitor/Bench 1/status");
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(objectOf(last[1].payload)["state"].toString(), "offline");
    TSubscriber after;
    ASSERT_TRUE(after.listen(broker->port(), "chargemonitor/+/status"));
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !after.heard().empty(); }));
    EXPECT_TRUE(after.heard()[0].retained);
    EXPECT_EQ(objectOf(after.heard()[0].payload)["state"].toString(), "offline");
    EXPECT_TRUE(objectOf(after.heard()[0].payload)["since"].isString());
}

// 300 cycles of 7 samples and one of 25,000 (several messages): every sample arrives, in order,
// nothing thinned.
TEST_F(LabLiveTest, SamplesArriveInOrderAndComplete) {
    auto l = live(settings());
    ASSERT_TRUE(connected(*l));
    const TLabChargerState c = charger("C1");
    int sent = 0;
    for (int cycle = 0; cycle < 300; ++cycle, sent += 7)
        l->PublishCharger(c, samplesFrom(sent, 7));
    l->PublishCharger(c, samplesFrom(sent, 25000));
    sent += 25000;
    const QByteArray topic = "chargemonitor/Bench 1/C1/samples";
    std::vector<double> times;
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        times.clear();
        for (const THeard& h : heard.heardOn(topic))
            for (const QJsonValue& t : objectOf(h.payload)["t"].toArray())
                times.push_back(t.toDouble());
        return int(times.size()) >= sent;
    })) << times.size()
        << " of " << sent;
    ASSERT_EQ(int(times.size()), sent);
    for (int k = 0; k < sent; ++k)
        ASSERT_EQ(times[k], 0.5 * k) << "sample " << k;
    EXPECT_EQ(heard.heardOn(topic).size(), 300u + 3u);
    EXPECT_EQ(l->Dropped(), 0);
}

// The broker killed and started again: the publisher says so once, keeps its states, and once it
// is back every state is there again (a broker without persistence forgot them) and publishing
// goes on; nothing waits meanwhile.
TEST_F(LabLiveTest, BrokerStoppedAndStartedAgain) {
    auto l = live(settings());
    l->SetChargers({"C1"});
    TLabChargerState c = charger("C1");
    l->PublishCharger(c, samplesFrom(0, 2));
    ASSERT_TRUE(connected(*l));
    ASSERT_TRUE(TSubscriber::waitUntil(
        [&] { return !heard.heardOn("chargemonitor/Bench 1/C1/latest").empty(); }));

    broker->stop();
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        l->Cycle();
        return l->State().Kind == TLabLinkState::Away;
    }));
    EXPECT_TRUE(LabLinkText(l->State()).contains(" away since "))
        << LabLinkText(l->State()).toStdString();
    // While it is away: new states and a run; the calls never wait for it.
    QElapsedTimer calls;
    calls.start();
    c.State = "line lost";
    c.Alarms = {{"lost>10", "Line lost for 10 s", c.Since, false, false}};
    for (int k = 0; k < 20; ++k)
        l->PublishCharger(c, samplesFrom(2 + k, 1));
    l->PublishRunEnded("C1", R"({"run": 7})");
    EXPECT_LT(calls.elapsed(), 1000);

    ASSERT_TRUE(broker->start());
    TSubscriber back;
    ASSERT_TRUE(back.listen(broker->port()));
    ASSERT_TRUE(connected(*l));
    const QByteArray base = "chargemonitor/Bench 1/C1/";
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        return !back.heardOn("chargemonitor/Bench 1/status").empty() &&
               !back.heardOn(base + "status").empty() && !back.heardOn(base + "alarm").empty() &&
               !back.heardOn(base + "run").empty();
    }));
    EXPECT_EQ(
        objectOf(back.heardOn("chargemonitor/Bench 1/status").back().payload)["state"].toString(),
        "online");
    EXPECT_EQ(objectOf(back.heardOn(base + "status").back().payload)["state"].toString(),
              "line lost");
    EXPECT_EQ(QJsonDocument::fromJson(back.heardOn(base + "alarm").back().payload).array().size(),
              1);
    EXPECT_EQ(objectOf(back.heardOn(base + "run")[0].payload)["run"].toInt(), 7);
    // Publishing goes on.
    c.State = "open";
    l->PublishCharger(c, samplesFrom(100, 1));
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        for (const THeard& h : back.heardOn(base + "samples"))
            if (objectOf(h.payload)["t"].toArray() == QJsonArray({50}))
                return true;
        return false;
    }));
    const QStringList warnings = log.filter("Warning: The lab's broker");
    EXPECT_EQ(warnings.size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("Info: Connected").size(), 2) << log.join('\n').toStdString();
}

// Names with quotes and topic syntax go under safe levels, with the real names in the payloads.
TEST_F(LabLiveTest, NamesThatAreNoTopicLevels) {
    const QString station = "Lab \"North\" / +#1";
    const QString name = "$Rack/+\"B\"#";
    auto l = live(settings(station));
    l->SetChargers({name});
    l->PublishCharger(charger(name), samplesFrom(0, 1));
    const QByteArray base = "chargemonitor/Lab \"North\" _ __1/_Rack__\"B\"_/";
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !heard.heardOn(base + "latest").empty(); }))
        << (heard.heard().empty() ? "nothing" : heard.heard()[0].topic.constData());
    const QJsonObject status = objectOf(heard.heardOn(base + "status")[0].payload);
    EXPECT_EQ(status["name"].toString(), name);
    EXPECT_EQ(status["station"].toString(), station);
    const QJsonObject online =
        objectOf(heard.heardOn("chargemonitor/Lab \"North\" _ __1/status")[0].payload);
    EXPECT_EQ(online["name"].toString(), station);
    EXPECT_EQ(online["chargers"].toArray(), QJsonArray({name}));
}

// A broker that wants a password: a file others may read is refused (one Error line, no
// connection ever tried); the owner's own file connects; a wrong password is the broker's no.
TEST(LabLiveAuth, PasswordFiles) {
    SKIP_WITHOUT_MOSQUITTO();
    TMosquitto broker("station", "s3cret \"pw\"");
    ASSERT_TRUE(broker.start());
    QTemporaryDir dir;
    const auto passwordFile = [&](const QByteArray& text, QFile::Permissions permissions) {
        const QString name =
            dir.filePath(QString::number(qHash(text)) + QString::number(permissions));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::setPermissions(name, permissions);
        return name;
    };
    TLabSettings s;
    s.Station = "S";
    s.Mqtt = broker.url();
    s.MqttUser = "station";
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QStringList log;
    const auto logTo = [&](const QString& level, const QString& text) {
        log << level + ": " + text;
    };

    s.MqttPasswordFile =
        passwordFile("s3cret \"pw\"\n", owner | QFile::ReadGroup | QFile::ReadOther);
    {
        TLabLive l(s, logTo);
        EXPECT_EQ(l.State().Kind, TLabLinkState::Off);
        EXPECT_TRUE(LabLinkText(l.State()).contains("chmod 600"))
            << LabLinkText(l.State()).toStdString();
        l.PublishCharger({"C", "open", "p", "", QDateTime::currentDateTime(), {}, NAN},
                         samplesFrom(0, 1));
        l.Cycle();
    }
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].startsWith("Error: The lab's broker 127.0.0.1:")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("may be read by others")) << log[0].toStdString();
    EXPECT_FALSE(log[0].contains("s3cret"));
    EXPECT_FALSE(broker.output().contains("New client connected")) << broker.output().constData();

    log.clear();
    s.MqttPasswordFile = passwordFile("wrong\n", owner);
    {
        TLabLive l(s, logTo);
        ASSERT_TRUE(TSubscriber::waitUntil([&] { return l.State().Kind == TLabLinkState::Away; }));
        EXPECT_TRUE(l.State().Reason.contains("authori", Qt::CaseInsensitive))
            << l.State().Reason.toStdString();
    }
    log.clear();
    s.MqttPasswordFile = passwordFile("s3cret \"pw\"\n", owner);
    TLabLive l(s, logTo);
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return l.State().Kind == TLabLinkState::Connected; }));
    l.Cycle();
    EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("s3cret"));
}

// A TLS broker that wants a client certificate: the station with the CA, its certificate and its
// key connects and publishes; without its certificate, or without the CA that vouches for the
// broker, the broker is away, with the reason, and no message goes out in clear.
TEST(LabLiveTls, CaCertificateAndKey) {
    SKIP_WITHOUT_MOSQUITTO();
    TMosquitto broker;
    if (!broker.useTls(true))
        GTEST_SKIP() << "openssl could not make the test's certificates";
    ASSERT_TRUE(broker.start()) << broker.output().constData();
    TLabSettings s;
    s.Station = "Secure";
    s.Mqtt = broker.url();
    ASSERT_TRUE(s.Mqtt.startsWith("mqtts://"));
    s.MqttCaFile = broker.caFile();
    {
        TLabLive noCertificate(s, TLabLog());
        ASSERT_TRUE(TSubscriber::waitUntil(
            [&] { return noCertificate.State().Kind == TLabLinkState::Away; }));
    }
    s.MqttCertFile = broker.clientCertFile();
    s.MqttKeyFile = broker.clientKeyFile();
    TLabSettings otherCa = s;
    otherCa.MqttCaFile = broker.clientCertFile(); // no CA of the broker's certificate
    {
        TLabLive wrongCa(otherCa, TLabLog());
        ASSERT_TRUE(
            TSubscriber::waitUntil([&] { return wrongCa.State().Kind == TLabLinkState::Away; }));
    }
    QStringList log;
    TLabLive l(s, [&](const QString& level, const QString& text) { log << level + ": " + text; });
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return l.State().Kind == TLabLinkState::Connected; }))
        << LabLinkText(l.State()).toStdString();
    l.Cycle();
    EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.value(0).startsWith("Info: Connected to the lab's broker"));

    // Files that cannot be used: refused at once, as a password file is.
    TLabSettings missing = s;
    missing.MqttKeyFile = "/no/such/key.pem";
    log.clear();
    TLabLive refused(
        missing, [&](const QString& level, const QString& text) { log << level + ": " + text; });
    EXPECT_EQ(refused.State().Kind, TLabLinkState::Off);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("The TLS files")) << log[0].toStdString();
}

// No broker at all: the queue stays within its bound, what it dropped is counted and told once
// (live samples first: the states are kept), and the close does not wait.
TEST(LabLiveQueue, BoundedWhileTheBrokerIsAway) {
    TLabSettings s;
    s.Station = "S";
    s.Mqtt = QString("mqtt://127.0.0.1:%1").arg(FreeLoopbackPort());
    QStringList log;
    auto l = std::make_unique<TLabLive>(
        s, [&](const QString& level, const QString& text) { log << level + ": " + text; });
    TLabChargerState c{"C", "open", "p", "", QDateTime::currentDateTime(), {}, NAN};
    for (int k = 0; k < int(TLabLive::MaxQueued) + 500; ++k)
        l->PublishCharger(c, samplesFrom(k, 1));
    for (int k = 0; k < int(TLabLive::MaxQueuedQos1) + 10; ++k)
        l->PublishRunEnded("C", "{}");
    l->Cycle();
    EXPECT_LE(l->Queued(), TLabLive::MaxQueued);
    EXPECT_GE(l->Dropped(), 500);
    EXPECT_EQ(log.filter("Warning: The lab's broker cannot keep up").size(), 1)
        << log.join('\n').toStdString();
    QElapsedTimer closing;
    closing.start();
    l.reset();
    EXPECT_LT(closing.elapsed(), 2500);
}

// A broker that hangs (stopped, its socket open): the close waits 2 s at most.
TEST_F(LabLiveTest, CloseIsBoundedWhenTheBrokerHangs) {
    auto l = live(settings());
    l->PublishCharger(charger("C"), samplesFrom(0, 1));
    ASSERT_TRUE(connected(*l));
    broker->pause();
    l->PublishRunEnded("C", "{}");
    QElapsedTimer closing;
    closing.start();
    l.reset();
    EXPECT_LT(closing.elapsed(), 2500);
    broker->resume();
}

} // namespace
