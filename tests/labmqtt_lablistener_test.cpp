// The Lab window's listener against a real broker: its model of stations and chargers from a
// station's publisher, a Watch's samples in order, and peers' bad payloads counted and ignored
// within bounds.
#include "testapp.h"
#include "testmosquitto.h"

#include "labmqtt/lablistener.h"
#include "labmqtt/lablive.h"

#include <memory>

#include <gtest/gtest.h>

// Runs a listener against a real broker and compares its snapshots with what was published. A
// fixture starts the broker, connects the listener and proves the subscription with a probe
// message. One test then feeds it through a real publisher, the other through raw messages from a
// plain peer. Delivery is asynchronous, so the checks first wait for a condition on a new
// snapshot. Where a count must be exact, events run a little longer so that a surplus would show.
CM_TEST_APPLICATION(QCoreApplication);

namespace {

class LabListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: a skip or a failed ASSERT in SetUp keeps the test body from running,
        // so the tests can rely on a connected listener.
        SKIP_WITHOUT_MOSQUITTO();
        broker = std::make_unique<TMosquitto>();
        ASSERT_TRUE(broker->start());
        TLabSettings s;
        s.Mqtt = broker->url();
        s.Station = "the listener's own";
        listener = std::make_unique<TLabListener>(
            s, [this](const QString& level, const QString& text) { log << level + ": " + text; });
        ASSERT_TRUE(WaitUntil([&] {
            // Cycle is called here until the link is Connected. The later waits do without it, so
            // messages must reach the model on their own.
            listener->Cycle();
            return listener->State().Kind == TLabLinkState::Connected;
        }));
        // The subscription stands once a message of the test's own comes back.
        ASSERT_TRUE(peer.listen(broker->port()));
        ASSERT_TRUE(peer.publish("chargemonitor/probe/status", R"({"state":"online"})"));
        // The probe station stays in the model and takes one of the MaxStations places, which the
        // count of ignored messages further down allows for.
        ASSERT_TRUE(WaitUntil([&] { return station("probe") != nullptr; }));
    }
    TLabSettings settingsOf(const QString& name) const {
        TLabSettings s;
        s.Station = name;
        s.Mqtt = broker->url();
        return s;
    }
    // The station of that level in a new snapshot, or null.
    const TLabStationView* station(const QString& level) {
        // The returned pointer points into this member, and each call replaces it. A station or
        // charger pointer from an earlier call must not be used after the next one; copy what is
        // needed or look it up again.
        snapshot = listener->Snapshot();
        for (const TLabStationView& s : snapshot.Stations)
            if (s.Level == level)
                return &s;
        return nullptr;
    }
    // Takes a null station, so a lookup can be chained on station() while neither has arrived yet.
    static const TLabChargerView* charger(const TLabStationView* s, const QString& level) {
        if (s)
            for (const TLabChargerView& c : s->Chargers)
                if (c.Level == level)
                    return &c;
        return nullptr;
    }
    // Time doubles as a running number: samples(5, 3) gives 5, 6 and 7, so a gap, a repeat or a
    // swap shows up in the times alone. The other values are constant and exact in binary, which
    // allows EXPECT_EQ on them.
    static std::vector<TChargeSample> samples(int first, int count) {
        std::vector<TChargeSample> out(count);
        for (int k = 0; k < count; ++k) {
            out[k].Time = first + k;
            out[k].Voltage = 12;
            out[k].Current = 1.5;
            out[k].Temperature = 310;
            out[k].State = 6;
        }
        return out;
    }

    std::unique_ptr<TMosquitto> broker;
    std::unique_ptr<TLabListener> listener;
    TSubscriber peer;
    TLabSnapshot snapshot;
    QStringList log;
};

// A station's chargers as it publishes them, a Watch handed the kept samples and then every new
// one in order, and the station gone: offline, with the time it went.
TEST_F(LabListenerTest, StationsAndChargersAsPublished) {
    auto live = std::make_unique<TLabLive>(settingsOf("North/1"), TLabLog());
    // The quotes must survive both the topic and the JSON payload. The slash in the station's name
    // cannot stay in a topic level, so the station is looked up as North_1 while its Name remains
    // North/1.
    live->SetChargers({"Rack \"A\"", "B"});
    TLabChargerState a{
        "Rack \"A\"", "open", "/dev/ttyUSB0", "run-a.csv", QDateTime::currentDateTime(), {}, 1.25};
    a.Alarms = {{"temperature>330", "Temperature above 330", a.Since, true, false}};
    live->PublishCharger(a, samples(0, 5));
    // No samples and no charge: B must appear with its state, yet its Latest stays unknown.
    live->PublishCharger({"B", "no data", "/dev/ttyUSB1", "", a.Since, {}, NAN}, {});
    ASSERT_TRUE(WaitUntil([&] {
        // Status, latest values and alarms travel as separate messages, so the wait names each of
        // them. c is read before station() is called again, because that call replaces the
        // snapshot c points into.
        const auto* c = charger(station("North_1"), "Rack \"A\"");
        return c && c->Latest.Known && !c->Alarms.empty() &&
               charger(station("North_1"), "B") != nullptr;
    }));
    const TLabStationView* s = station("North_1");
    EXPECT_EQ(s->Name, "North/1");
    EXPECT_TRUE(s->Online);
    EXPECT_TRUE(s->Since.isValid());
    EXPECT_EQ(s->ChargerNames, QStringList({"Rack \"A\"", "B"}));
    const TLabChargerView* c = charger(s, "Rack \"A\"");
    EXPECT_EQ(c->Name, "Rack \"A\"");
    EXPECT_EQ(c->State, "open");
    EXPECT_EQ(c->Port, "/dev/ttyUSB0");
    EXPECT_EQ(c->Run, "run-a.csv");
    // The count comes with the charger's status and the list with its alarm topic, so the two are
    // checked separately.
    EXPECT_EQ(c->AlarmCount, 1);
    ASSERT_EQ(c->Alarms.size(), 1u);
    EXPECT_TRUE(c->Alarms[0].Acknowledged);
    EXPECT_EQ(c->Alarms[0].Text, "Temperature above 330");
    // Five samples from 0 end at time 4; the latest values are those of the last one.
    EXPECT_EQ(c->Latest.T, 4);
    EXPECT_EQ(c->Latest.I, 1.5);
    EXPECT_EQ(c->Latest.Ah, 1.25);
    EXPECT_EQ(charger(s, "B")->State, "no data");
    EXPECT_FALSE(charger(s, "B")->Latest.Known);

    std::vector<double> watched;
    const int id = listener->Watch("North_1", "Rack \"A\"", [&](const TLabSamples& got) {
        EXPECT_EQ(got.Run, "run-a.csv");
        // Appended as handed over, without sorting, so the comparison by index below also proves
        // the order.
        watched.insert(watched.end(), got.T.begin(), got.T.end());
    });
    // Nothing new was published since Watch, so these 5 can only be the kept samples.
    ASSERT_TRUE(WaitUntil([&] { return watched.size() == 5; }));
    // Cycle 0 sends 5 to 7 and cycle 49 sends 152 to 154. With the 5 kept ones that makes 155
    // samples, timed 0 to 154.
    for (int cycle = 0; cycle < 50; ++cycle)
        live->PublishCharger(a, samples(5 + 3 * cycle, 3));
    ASSERT_TRUE(WaitUntil([&] { return watched.size() >= 155; })) << watched.size();
    // The wait ends at 155 or more; this leaves time for a sample delivered twice to arrive before
    // the exact count.
    RunEvents(20);
    ASSERT_EQ(watched.size(), 155u);
    for (int k = 0; k < 155; ++k)
        EXPECT_EQ(watched[k], k);
    listener->Unwatch(id);
    live->PublishCharger(a, samples(155, 3));
    // Latest reaching 157 shows that the new samples did get to the listener, so an unchanged
    // watched means that Unwatch worked and not that the messages were late.
    ASSERT_TRUE(
        WaitUntil([&] { return charger(station("North_1"), "Rack \"A\"")->Latest.T == 157; }));
    RunEvents(20);
    EXPECT_EQ(watched.size(), 155u);

    // One second of slack for the comparison with the time the station went.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Destroying the publisher is what sends the offline status. The station stays in the model,
    // only no longer online.
    live.reset();
    ASSERT_TRUE(WaitUntil([&] { return !station("North_1")->Online; }));
    EXPECT_GE(station("North_1")->Since, before);
    EXPECT_EQ(snapshot.BadPayloads, 0);
}

// Peers that send what is no payload of ours: each one counted, none changes the model, and the
// model stays within its bounds however many stations and chargers peers make up.
TEST_F(LabListenerTest, BadPeerPayloadsAreCountedAndIgnored) {
    // A charger's status alone is enough to create its station. The level is c and the name C, and
    // a null run is accepted.
    ASSERT_TRUE(peer.publish("chargemonitor/good/c/status",
                             R"({"name":"C","state":"open","port":"p","run":null,"alarms":0})"));
    ASSERT_TRUE(WaitUntil([&] { return charger(station("good"), "c") != nullptr; }));
    // Well-formed JSON that is 12 bytes over the limit with its frame, so its size is a reason to
    // refuse it.
    const QByteArray huge =
        "{\"state\":\"" + QByteArray(TLabListener::MaxPayloadBytes, 'x') + "\"}";
    const struct {
        QByteArray topic, payload;
    } bad[] = {
        {"chargemonitor/good/status", "not json"},
        {"chargemonitor/good/status", R"({"state":5})"},
        {"chargemonitor/good/status", R"({"state":"sleeping"})"},
        {"chargemonitor/good/status", R"({"state":"online","chargers":"x"})"},
        {"chargemonitor/good/status", R"({"state":"online","since":17})"},
        {"chargemonitor/good/status", R"(["state","online"])"},
        {"chargemonitor/good/c/status", R"({"state":"open","port":3})"},
        {"chargemonitor/good/c/status", R"({"state":"open","alarms":"many"})"},
        {"chargemonitor/good/c/status", R"({"port":"p"})"},
        {"chargemonitor/good/c/samples",
         R"({"t":[1,2],"v":[1],"i":[1,2],"temp":[1,2],"state":[1,2],"error":[0,0]})"},
        {"chargemonitor/good/c/samples",
         R"({"t":["a"],"v":[1],"i":[1],"temp":[1],"state":[1],"error":[0]})"},
        {"chargemonitor/good/c/samples",
         R"({"t":[1],"v":[1],"i":[1],"temp":[1],"state":[1.5e300],"error":[0]})"},
        {"chargemonitor/good/c/samples", R"({"t":[1]})"},
        {"chargemonitor/good/c/samples", ""},
        {"chargemonitor/good/c/latest", R"({"v":"12"})"},
        {"chargemonitor/good/c/latest", R"({"state":"x"})"},
        {"chargemonitor/good/c/alarm", R"({"rule":"x"})"},
        {"chargemonitor/good/c/alarm", R"([1,2])"},
        {"chargemonitor/good/c/alarm", R"([{"rule":"x","acknowledged":"yes"}])"},
        {"chargemonitor/good/c/run", R"({"file":[]})"},
        {"chargemonitor/good/c/run", "\xff\xfe"},
        {"chargemonitor/good/c/status", QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"chargemonitor/good/c/status", huge},
    };
    for (const auto& b : bad)
        ASSERT_TRUE(peer.publish(b.topic, b.payload));
    const qint64 badCount = qint64(std::size(bad));
    ASSERT_TRUE(WaitUntil([&] {
        // Called only to renew snapshot; the result is not needed.
        station("good");
        return snapshot.BadPayloads >= badCount;
    })) << snapshot.BadPayloads;
    RunEvents(20);
    const TLabChargerView* c = charger(station("good"), "c");
    ASSERT_TRUE(c);
    // Exactly one count per message: a payload counted twice would pass the wait above but fail
    // here.
    EXPECT_EQ(snapshot.BadPayloads, badCount);
    EXPECT_EQ(c->State, "open");
    EXPECT_EQ(c->Port, "p");
    EXPECT_FALSE(c->Latest.Known);
    EXPECT_TRUE(c->Alarms.empty());

    // Topics not of the lab's form are only counted.
    for (const QByteArray topic : {"chargemonitor/good", "chargemonitor/good/c/x/y",
                                   "chargemonitor/good/c/nonsense", "chargemonitor/good/other"})
        ASSERT_TRUE(peer.publish(topic, "{}"));
    // Far more stations and chargers than the bounds.
    for (int k = 0; k < int(TLabListener::MaxStations) + 40; ++k)
        ASSERT_TRUE(peer.publish("chargemonitor/s" + QByteArray::number(k) + "/status",
                                 R"({"state":"online"})"));
    // Charger c already holds a place, so 21 of these find none.
    for (int k = 0; k < int(TLabListener::MaxChargers) + 20; ++k)
        ASSERT_TRUE(peer.publish("chargemonitor/good/c" + QByteArray::number(k) + "/status",
                                 R"({"state":"open"})"));
    ASSERT_TRUE(peer.publish("chargemonitor/done/status", R"({"state":"online"})"));
    ASSERT_TRUE(WaitUntil([&] {
        station("good");
        // 4 odd topics, 40 stations and 20 chargers over the bounds, and 3 more for the places
        // that probe, good and c already held. The done station is refused on top of that.
        return snapshot.Ignored >= 4 + 40 + 20 + 3;
    })) << snapshot.Ignored;
    EXPECT_EQ(snapshot.Stations.size(), TLabListener::MaxStations);
    EXPECT_EQ(station("good")->Chargers.size(), TLabListener::MaxChargers);
    // The odd topics and the surplus add to Ignored, not to BadPayloads.
    EXPECT_EQ(snapshot.BadPayloads, badCount);

    // A retained status cleared takes the station out.
    ASSERT_TRUE(peer.publish("chargemonitor/good/status", "", true));
    // An empty payload was bad on the samples topic above; on a station's status it means removal,
    // and its chargers go with it.
    ASSERT_TRUE(WaitUntil([&] { return station("good") == nullptr; }));
}

} // namespace
