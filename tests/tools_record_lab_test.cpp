// chargetool record --lab on a simulated charger, publishing to a broker of the test's own: the
// stored settings, the last will after kill -9, and the broker away and back while the rows go on.
#include "testmosquitto.h"
#include "testtools.h"

#include "lab/labsettings.h"
#include "labmqtt/labtopics.h"
#include "platform/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <gtest/gtest.h>

namespace {

QJsonObject objectOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

class LabRecordTest : public ToolTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_MOSQUITTO();
        ToolTest::SetUp();
        broker = std::make_unique<TMosquitto>();
        ASSERT_TRUE(broker->start());
        ASSERT_TRUE(heard.listen(broker->port()));
    }
    // The samples' t values heard on the topic, in order.
    std::vector<double> timesOn(const TSubscriber& s, const QByteArray& topic) const {
        std::vector<double> times;
        for (const THeard& h : s.heardOn(topic))
            for (const QJsonValue& t : objectOf(h.payload)["t"].toArray())
                times.push_back(t.toDouble());
        return times;
    }

    std::unique_ptr<TMosquitto> broker;
    TSubscriber heard;
};

// From the stored lab settings: online with the device as its charger, samples once a second;
// killed with -9, the broker tells the station's will, and keeps it for whoever asks later.
TEST_F(LabRecordTest, TheWillAfterKill9) {
    SetRegistryFile(registry());
    TLabSettings s;
    s.Station = "Rec \"1\"";
    s.Mqtt = broker->url();
    StoreLabSettings(s);
    SetRegistryFile(QString());

    Tool sim(registry());
    sim.start({"simulate", "--rate", "20"});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    Tool rec(registry());
    rec.start({"record", device, "--lab"});
    const QByteArray status = "chargemonitor/Rec \"1\"/status";
    const QByteArray samples =
        "chargemonitor/Rec \"1\"/" + TopicLevel(device).toUtf8() + "/samples";
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return heard.heardOn(samples).size() >= 2; }))
        << rec.err().constData();
    const QJsonObject online = objectOf(heard.heardOn(status).at(0).payload);
    EXPECT_EQ(online["state"].toString(), "online");
    EXPECT_EQ(online["chargers"].toArray(), QJsonArray({device}));
    EXPECT_GE(objectOf(heard.heardOn(samples)[1].payload)["t"].toArray().size(), 5);

    rec.kill();
    ASSERT_TRUE(rec.ended(20000));
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return heard.heardOn(status).size() >= 2; }));
    const QJsonObject will = objectOf(heard.heardOn(status).back().payload);
    EXPECT_EQ(will["state"].toString(), "offline");
    EXPECT_TRUE(will["since"].isNull()); // only the broker knew when
    EXPECT_EQ(will["name"].toString(), "Rec \"1\"");
    TSubscriber later;
    ASSERT_TRUE(later.listen(broker->port(), status));
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !later.heard().empty(); }));
    EXPECT_TRUE(later.heard()[0].retained);
    EXPECT_EQ(objectOf(later.heard()[0].payload)["state"].toString(), "offline");
    sim.terminate();
    EXPECT_TRUE(sim.finish());
}

// The broker killed and started again during a recording: every row is still written, the
// station is online again on the new broker and the samples go on there.
TEST_F(LabRecordTest, BrokerAwayAndBackWhileRecording) {
    Tool sim(registry());
    sim.start({"simulate", "--frames", "400", "--rate", "50"});
    const QString device = sim.firstLine();
    ASSERT_FALSE(device.isEmpty()) << sim.err().constData();
    Tool rec(registry());
    rec.start(
        {"record", device, "--count", "400", "--lab", "--mqtt", broker->url(), "--station", "S"});
    const QByteArray samples = "chargemonitor/S/" + TopicLevel(device).toUtf8() + "/samples";
    ASSERT_TRUE(TSubscriber::waitUntil([&] { return !heard.heardOn(samples).empty(); }))
        << rec.err().constData();
    broker->stop();
    ASSERT_TRUE(TSubscriber::waitUntil([&] {
        rec.ended(10); // reads what it wrote meanwhile
        return rec.err().contains("[Warning] The lab");
    })) << rec.err().constData();
    ASSERT_TRUE(broker->start());
    TSubscriber back;
    ASSERT_TRUE(back.listen(broker->port()));
    ASSERT_TRUE(rec.finish(120000));
    EXPECT_EQ(rec.exitCode(), 0) << rec.err().constData();
    ASSERT_TRUE(sim.finish());
    QList<QByteArray> rows = rec.out().split('\n');
    rows.removeAll(QByteArray());
    EXPECT_EQ(rows.size(), 401); // the header and every sample

    // On the broker that came back: online (then offline at the end, which the broker may
    // still be passing on), and samples again, the last of them the recording's last row.
    TSubscriber::waitUntil([&] { return back.heardOn("chargemonitor/S/status").size() >= 2; });
    const auto status = back.heardOn("chargemonitor/S/status");
    QByteArray told;
    for (const THeard& h : back.heard())
        if (!h.topic.endsWith("/samples"))
            told += h.topic + ' ' + h.payload.left(60) + '\n';
    ASSERT_GE(status.size(), 2u) << told.constData() << rec.err().constData();
    EXPECT_EQ(objectOf(status.front().payload)["state"].toString(), "online");
    EXPECT_EQ(objectOf(status.back().payload)["state"].toString(), "offline");
    const std::vector<double> times = timesOn(back, samples);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), rows.back().split(',')[0].toDouble());
    for (std::size_t k = 1; k < times.size(); ++k)
        EXPECT_TRUE(times[k] >= times[k - 1] || times[k] == 0) << k;
    const QByteArray err = rec.err();
    EXPECT_EQ(err.count("[Warning] The lab's broker"), 1) << err.constData();
    EXPECT_EQ(err.count("[Info] Connected to the lab's broker"), 2) << err.constData();
}

// --lab wants a broker; --mqtt and --station are for --lab.
TEST_F(LabRecordTest, ArgumentsOfTheLab) {
    const ToolResult none = runTool({"record", path("no-device"), "--lab"}, registry());
    ASSERT_TRUE(none.finished);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("[Error] No lab broker or archive is set"))
        << none.err.constData();
    const ToolResult alone = runTool({"record", "x", "--mqtt", broker->url()}, registry());
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(alone.err.contains("--mqtt is for --lab")) << alone.err.constData();
    const ToolResult bad = runTool({"record", "x", "--lab", "--mqtt", "http://x"}, registry());
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains("[Error] The lab's broker is not used. The broker's address"))
        << bad.err.constData();
}

} // namespace
