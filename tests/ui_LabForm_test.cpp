// The charger tile and the Lab window under the offscreen platform, the window's listener fed by
// a real broker: tiles for every station's chargers, their alarm colours, a station gone greyed,
// and a Watch window plotting the samples as they come.
#include "testapp.h"
#include "testmosquitto.h"

#include "chart/xygraph.h"
#include "labmqtt/lablive.h"
#include "ui/ChargerTile.h"
#include "ui/GraphForm.h"
#include "ui/LabForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

// Checks the charger tile on its own with values set by hand, then the Lab window with messages
// that really pass through a broker. The fixture starts the broker, opens the window on it and
// waits until it listens. TLabLive objects play the stations and publish to the same broker. A
// message takes its time to arrive, so the tests refresh the window and wait for a condition
// instead of looking once.
CM_TEST_APPLICATION(QApplication);

namespace {

// The colour at the middle of the tile's left border.
QColor borderPixel(TChargerTile& tile) {
    // Reads the colour as painted, so the look is checked through to the screen and not just in
    // the stored values. Half the height keeps clear of the corners.
    const QImage image = tile.grab().toImage();
    return image.pixelColor(1, image.height() / 2);
}

TEST(ChargerTile, ValuesAndLooks) {
    TChargerTile tile;
    tile.resize(260, 170);
    tile.show();
    TChargerTileValues v;
    v.Charger = "Rack \"B\"";
    v.Station = "North";
    v.State = "open";
    v.Voltage = 12.3456;
    v.Current = -2.5;
    v.Temperature = 310;
    // 3723.9 s is 1 h, 2 min and 3.9 s. The fraction is cut, not rounded, hence 1:02:03 below.
    v.ChargeTime = 3723.9;
    v.AmpHours = 1.23456;
    tile.SetValues(v);
    EXPECT_EQ(tile.lblCharger->text(), "Rack \"B\"");
    EXPECT_EQ(tile.lblStation->text(), "North");
    EXPECT_EQ(tile.lblState->text(), "open");
    EXPECT_EQ(tile.lblVoltage->text(), "12.35 V");
    EXPECT_EQ(tile.lblCurrent->text(), "-2.50 A");
    EXPECT_EQ(tile.lblTemperature->text(), "T 310 counts");
    EXPECT_EQ(tile.lblTime->text(), "1:02:03");
    EXPECT_EQ(tile.lblCharge->text(), "1.235 Ah");
    EXPECT_TRUE(tile.lblAlarm->isHidden());
    EXPECT_EQ(tile.accessibleName(), "Rack \"B\" at North");
    EXPECT_EQ(tile.btnWatch->text(), "Watch");
    // findChildren goes down through nested widgets too, so a new label or button without an
    // object name fails here.
    for (QWidget* w : tile.findChildren<QWidget*>())
        EXPECT_FALSE(w->objectName().isEmpty());
    v.TemperatureUnit = "\u00B0C";
    v.Temperature = 31.24;
    tile.SetValues(v);
    // Without a unit the reading was shown as whole counts; with one it gets a single decimal,
    // 31.24 becoming 31.2.
    EXPECT_EQ(tile.lblTemperature->text(), "T 31.2 \u00B0C");

    const struct {
        TChargerTileValues::TLook look;
        QString alarm;
    } looks[] = {
        {TChargerTileValues::tlNormal, ""},
        {TChargerTileValues::tlRaised, "Voltage above 14.8 V"},
        {TChargerTileValues::tlAcknowledged, "Charge completed well"},
        {TChargerTileValues::tlOffline, ""},
    };
    // One tile goes through the looks in turn, so each pass also checks that nothing of the look
    // before is left: the alarm label shown for tlAcknowledged must be hidden again for tlOffline.
    for (const auto& l : looks) {
        v.Look = l.look;
        v.AlarmText = l.alarm;
        v.OfflineSince = QDateTime::currentDateTime();
        tile.SetValues(v);
        EXPECT_EQ(borderPixel(tile), TChargerTile::BorderColor(l.look)) << int(l.look);
        EXPECT_EQ(tile.lblAlarm->isHidden(), l.alarm.isEmpty());
        EXPECT_EQ(tile.lblAlarm->text(), l.alarm);
    }
    // Relies on tlOffline being the last look in the table, so the tile is still offline here. A
    // time of today is shown with seconds, one of another day with its date and no seconds.
    EXPECT_EQ(tile.lblState->text(), "offline since " + v.OfflineSince.toString("HH:mm:ss"));
    EXPECT_TRUE(tile.accessibleDescription().startsWith("offline since "));
    v.OfflineSince = QDateTime(QDate(2026, 12, 14), QTime(6, 0));
    tile.SetValues(v);
    EXPECT_EQ(tile.lblState->text(), "offline since 2026-12-14 06:00");

    // Not known yet: a dash, never a made-up zero.
    tile.SetValues(TChargerTileValues());
    for (QLabel* l : {tile.lblVoltage, tile.lblCurrent, tile.lblTime, tile.lblCharge})
        EXPECT_EQ(l->text(), "\u2014");
    bool watched = false;
    tile.OnWatch = [&] { watched = true; };
    // click() calls the handler before it returns, so the flag can be checked without running
    // events.
    tile.btnWatch->click();
    EXPECT_TRUE(watched);
}

// Hours are not wrapped into days: 360000 s / 3600 gives 100:00:00. 36061 s is 10 h and 61 s, so
// 10:01:01. Negative, NaN and infinite times give the dash.
TEST(ChargerTile, TimeInCharge) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00:00"},      {59.99, "0:00:59"},    {3600, "1:00:00"},
                 {36061, "10:01:01"}, {360000, "100:00:00"}, {-1, "\u2014"},
                 {NAN, "\u2014"},     {INFINITY, "\u2014"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChargeTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

class LabWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_MOSQUITTO();
        broker = std::make_unique<TMosquitto>();
        ASSERT_TRUE(broker->start());
        TLabSettings s;
        s.Mqtt = broker->url();
        window = std::make_unique<TfrmLab>(s);
        window->RefreshTimer->stop(); // the test drives the refresh
        window->show();
        // Samples published before it listens are not heard: only what is retained.
        ASSERT_TRUE(WaitUntil([&] { return window->Listener().Listening(); }));
    }
    TLabSettings station(const QString& name) const {
        TLabSettings s;
        s.Station = name;
        s.Mqtt = broker->url();
        return s;
    }
    // The voltage starts again from 12 V in every batch while the time goes on from first.
    // samples(0, 10) therefore ends at 9 s and 12 + 9 * 0.01 = 12.09 V, the values the tests wait
    // for.
    static std::vector<TChargeSample> samples(int first, int count) {
        std::vector<TChargeSample> out(count);
        for (int k = 0; k < count; ++k) {
            out[k].Time = first + k;
            out[k].Voltage = 12 + 0.01 * k;
            out[k].Current = 2;
            out[k].Temperature = 300;
            out[k].State = 6;
        }
        return out;
    }
    // Refreshes until the charger has a tile that satisfies the condition.
    TChargerTile* tileWhen(const QString& station, const QString& charger,
                           const std::function<bool(TChargerTile&)>& condition) {
        // Looked up afresh after every refresh, since a refresh may replace the tiles and leave an
        // older pointer dangling.
        TChargerTile* found = nullptr;
        WaitUntil([&] {
            window->Refresh();
            found = window->Tile(station, charger);
            return found && condition(*found);
        });
        // The result of the wait is not used; the condition is tested once more instead. A timeout
        // thus gives nullptr, which callers must assert on before using the tile.
        return found && condition(*found) ? found : nullptr;
    }

    // Declared before the window so that it is destroyed after it: the broker outlives its
    // listener.
    std::unique_ptr<TMosquitto> broker;
    std::unique_ptr<TfrmLab> window;
};

TEST_F(LabWindowTest, TilesOfEveryStation) {
    EXPECT_TRUE(window->lblEmpty->isVisible());
    // Held by pointer, unlike south, so that this station can be ended in the middle of the test.
    auto north = std::make_unique<TLabLive>(station("North"), TLabLog());
    TLabLive south(station("South/2"), TLabLog());
    north->SetChargers({"C1", "C2"});
    TLabChargerState c1{"C1", "open", "/dev/ttyUSB0", "", QDateTime::currentDateTime(), {}, 0.75};
    north->PublishCharger(c1, samples(0, 10));
    north->PublishCharger({"C2", "no data", "/dev/ttyUSB1", "", c1.Since, {}, NAN}, {});
    south.PublishCharger({"Rack #1", "line lost", "/dev/ttyS0", "", c1.Since, {}, NAN}, {});

    TChargerTile* t1 =
        tileWhen("North", "C1", [](TChargerTile& t) { return t.lblVoltage->text() == "12.09 V"; });
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->lblCurrent->text(), "2.00 A");
    EXPECT_EQ(t1->lblTime->text(), "0:00:09");
    EXPECT_EQ(t1->lblCharge->text(), "0.750 Ah");
    ASSERT_TRUE(
        tileWhen("North", "C2", [](TChargerTile& t) { return t.lblState->text() == "no data"; }));
    // "/" separates levels in an MQTT topic and "#" is a wildcard, so the tile is found under
    // names with "_" in their place. Its labels still show the names as given.
    TChargerTile* rack = tileWhen(
        "South_2", "Rack _1", [](TChargerTile& t) { return t.lblState->text() == "line lost"; });
    ASSERT_TRUE(rack);
    EXPECT_EQ(rack->lblCharger->text(), "Rack #1");
    EXPECT_EQ(rack->lblStation->text(), "South/2");
    EXPECT_FALSE(window->lblEmpty->isVisible());
    EXPECT_TRUE(window->lblLink->text().startsWith("Lab: 127.0.0.1:"))
        << window->lblLink->text().toStdString();
    // One box for each station, not for each charger: three chargers make two boxes.
    const auto boxes = window->findChildren<QGroupBox*>();
    ASSERT_EQ(boxes.size(), 2);

    // An alarm raised: red; acknowledged: amber.
    c1.Alarms = {{"voltage>14.8", "Voltage above 14.8 V", c1.Since, false, false}};
    north->PublishCharger(c1, {});
    ASSERT_TRUE(tileWhen("North", "C1", [](TChargerTile& t) {
        return t.Values().Look == TChargerTileValues::tlRaised;
    }));
    // Tiles are made anew when a station's chargers change: look it up again.
    EXPECT_EQ(window->Tile("North", "C1")->lblAlarm->text(), "Voltage above 14.8 V");
    c1.Alarms[0].Acknowledged = true;
    north->PublishCharger(c1, {});
    ASSERT_TRUE(tileWhen("North", "C1", [](TChargerTile& t) {
        return t.Values().Look == TChargerTileValues::tlAcknowledged;
    }));

    // The station gone: its tiles grey, with the time it went.
    north.reset();
    TChargerTile* gone = tileWhen("North", "C1", [](TChargerTile& t) {
        return t.Values().Look == TChargerTileValues::tlOffline;
    });
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->lblState->text().startsWith("offline since "))
        << gone->lblState->text().toStdString();
    // Not waited for: the refresh that greyed C1 must have greyed the station's other tile as
    // well.
    EXPECT_EQ(window->Tile("North", "C2")->Values().Look, TChargerTileValues::tlOffline);
    // The pointer from before is still good because South's chargers have not changed. It also
    // shows that losing one station leaves the other alone.
    EXPECT_EQ(rack->Values().Look, TChargerTileValues::tlNormal);
}

TEST_F(LabWindowTest, WatchPlotsTheChargersSamples) {
    TLabLive live(station("North"), TLabLog());
    const TLabChargerState c{"C1", "open", "p", "", QDateTime::currentDateTime(), {}, NAN};
    live.PublishCharger(c, samples(0, 4));
    // 0:00:03 is the time of the last of the four samples, so the batch has arrived before Watch
    // is clicked. The new window must plot these earlier samples too.
    TChargerTile* tile =
        tileWhen("North", "C1", [](TChargerTile& t) { return t.lblTime->text() == "0:00:03"; });
    ASSERT_TRUE(tile);
    tile->btnWatch->click();
    ASSERT_EQ(window->WatchWindows().size(), 1u);
    TfrmLabWatch* watch = window->WatchWindows()[0];
    EXPECT_EQ(watch->windowTitle(), "Watch: C1 at North");
    // Adds up all series, so the count does not depend on how the samples are divided among them.
    const auto points = [&](TfrmGraph* g) {
        int n = 0;
        for (int k = 0; k < g->graph->NumberOfSeries(); ++k)
            n += g->graph->SeriesAt(k).PointCount();
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return points(watch->Voltage) == 4; })) << points(watch->Voltage);
    // The batches start at 4, 8, 12, 16 and 20 s and follow the first without a gap: 4 + 5 * 4 =
    // 24 points in each graph.
    for (int cycle = 1; cycle <= 5; ++cycle)
        live.PublishCharger(c, samples(4 * cycle, 4));
    ASSERT_TRUE(WaitUntil([&] {
        return points(watch->Voltage) == 24 && points(watch->Current) == 24 &&
               points(watch->Temperature) == 24;
    })) << points(watch->Voltage);
    // Watch again: the same window.
    tile->btnWatch->click();
    EXPECT_EQ(window->WatchWindows().size(), 1u);
    watch->close();
    ASSERT_TRUE(WaitUntil([&] { return window->WatchWindows().empty(); }));
    // Samples for a charger whose Watch window is closed. Nothing is compared afterwards; events
    // run for a while so that a late delivery to the closed window would show up as a crash. The
    // watch pointer must not be used from here on.
    live.PublishCharger(c, samples(100, 4));
    RunEvents(50);
}

} // namespace
