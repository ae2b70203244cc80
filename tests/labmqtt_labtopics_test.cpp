// The lab's topic levels and payloads, without a broker: the rule that makes a name safe, and
// JSON that reads back as what was sent.
#include "labmqtt/labtopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Parses with EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT:
// bad JSON is reported with its text, and the caller goes on with an empty object.
QJsonObject objectOf(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    EXPECT_TRUE(doc.isObject()) << json.constData();
    return doc.object();
}

// The cases pin an order of steps as well as the replacements. Blanks are trimmed before the first
// character is judged, so "  $x" gives "_x", while a dollar further in stays, as in "a$b". Each
// forbidden character becomes one underscore: U+007F and U+0085 side by side give "del__x". A name
// with nothing left still gives "_".
TEST(TopicLevel, NamesMadeSafeForOneLevel) {
    // Leaves one byte below the limit: "e" fills it to 100, but "é" takes two bytes in UTF-8 and
    // would make 101, so it is dropped whole and 99 remain.
    const QString ninetyNine(99, 'a');
    const struct {
        QString name;
        QString level;
    } cases[] = {
        {"Charger 1", "Charger 1"},
        {"  Rack B  ", "Rack B"},
        {"a/b", "a_b"},
        {"+", "_"},
        {"#1", "_1"},
        {"x+y#z/w", "x_y_z_w"},
        {"$SYS", "_SYS"},
        {"a$b", "a$b"},
        {"  $x", "_x"},
        {"", "_"},
        {"   ", "_"},
        {QString("a") + QChar(0) + "b", "a_b"},
        {"tab\there", "tab_here"},
        {QString("del") + QChar(0x7F) + QChar(0x85) + "x", "del__x"},
        {QString("non") + QChar(0xFFFE) + QChar(0xFDD0), "non__"},
        {QString("lone") + QChar(0xD800) + "x", "lone_x"},
        {"Quote \"A\" 'b'", "Quote \"A\" 'b'"},
        {"Ladegerät µ", "Ladegerät µ"},
        // 100 bytes at most, cut before a character that does not fit.
        {QString(120, 'z'), QString(100, 'z')},
        {ninetyNine + "é", ninetyNine},
        {ninetyNine + "e", ninetyNine + "e"},
        {QString(49, QChar(0xE9)) + "ab", QString(49, QChar(0xE9)) + "ab"},
        {QString(50, QChar(0xE9)) + "x", QString(50, QChar(0xE9))},
        {ninetyNine + QString::fromUcs4(U"\U0001F50B"), ninetyNine},
        {QString::fromUcs4(U"\U0001F50B ok"), QString::fromUcs4(U"\U0001F50B ok")},
    };
    for (const auto& c : cases) {
        const QString level = TopicLevel(c.name);
        EXPECT_EQ(level, c.level) << c.name.toStdString();
        // The limit counts UTF-8 bytes, not QChars: fifty "é" are 50 QChars and already 100 bytes.
        EXPECT_LE(level.toUtf8().size(), TopicLevelMaxBytes);
        EXPECT_FALSE(level.isEmpty());
    }
}

// A slash inside a name must not add a level, and an empty name must not lose one, so a charger's
// topic has four levels whatever the names hold.
TEST(TopicLevel, TopicsOfAStationAndItsChargers) {
    EXPECT_EQ(StationTopic("Lab/1"), "chargemonitor/Lab_1/status");
    EXPECT_EQ(ChargerTopic("Lab/1", "#2", "samples"), "chargemonitor/Lab_1/_2/samples");
    EXPECT_EQ(ChargerTopic("", "", "run"), "chargemonitor/_/_/run");
}

TEST(LabPayloads, StatesOfTheLine) {
    EXPECT_EQ(LabChargerStateName(true, false, false, 0), "open");
    EXPECT_EQ(LabChargerStateName(true, false, false, LabNoDataAfterMs), "open");
    // The limit itself still counts as open; only one more turns the state to "no data".
    EXPECT_EQ(LabChargerStateName(true, false, false, LabNoDataAfterMs + 1), "no data");
    EXPECT_EQ(LabChargerStateName(false, false, false, 0), "closed");
    // Both flags are set here: reconnecting wins over the lost line.
    EXPECT_EQ(LabChargerStateName(false, true, true, 0), "reconnecting");
    EXPECT_EQ(LabChargerStateName(false, false, true, 0), "line lost");
}

TEST(LabPayloads, ReadBackAsSent) {
    // A fixed offset of 3600 seconds keeps the expected "+01:00" the same whatever time zone the
    // machine is in.
    const QDateTime since(QDate(2026, 12, 14), QTime(6, 0, 37, 250), QTimeZone(3600));
    const QJsonObject station =
        objectOf(StationStatusPayload("Lab \"A\"", true, since, "1.0", {"Rack/B", "C\"1"}));
    // Payloads carry names as given, quotes and slashes included; the replacements of TopicLevel
    // apply to topics alone.
    EXPECT_EQ(station["name"].toString(), "Lab \"A\"");
    EXPECT_EQ(station["state"].toString(), "online");
    EXPECT_EQ(station["since"].toString(), "2026-12-14T06:00:37.250+01:00");
    EXPECT_EQ(station["version"].toString(), "1.0");
    EXPECT_EQ(station["chargers"].toArray(), QJsonArray({"Rack/B", "C\"1"}));
    // An invalid time is sent as null, not as an empty string.
    EXPECT_TRUE(objectOf(StationStatusPayload("x", false, QDateTime(), "", {}))["since"].isNull());

    TLabChargerState state;
    state.Name = "Rack/B";
    state.State = "no data";
    state.Port = "/dev/ttyUSB1";
    state.Since = since;
    state.Alarms = {{"voltage>14.8", "Voltage above 14.8 V", since, false, false}};
    QJsonObject status = objectOf(ChargerStatusPayload("Lab", state));
    EXPECT_EQ(status["name"].toString(), "Rack/B");
    EXPECT_EQ(status["station"].toString(), "Lab");
    EXPECT_EQ(status["state"].toString(), "no data");
    EXPECT_EQ(status["port"].toString(), "/dev/ttyUSB1");
    EXPECT_TRUE(status["run"].isNull());
    EXPECT_EQ(status["alarms"].toInt(), 1);
    // The same state with a run file set: the null "run" from above becomes the file's name.
    state.RunFile = "run-20261214-060037.csv";
    EXPECT_EQ(objectOf(ChargerStatusPayload("Lab", state))["run"].toString(), state.RunFile);

    // This payload is a bare array, so objectOf does not fit. Without alarms it is "[]", still an
    // array to the reader.
    const QJsonArray alarms = QJsonDocument::fromJson(AlarmPayload(state.Alarms)).array();
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0]["rule"].toString(), "voltage>14.8");
    EXPECT_EQ(alarms[0]["text"].toString(), "Voltage above 14.8 V");
    EXPECT_FALSE(alarms[0]["acknowledged"].toBool());
    EXPECT_EQ(AlarmPayload({}), "[]");

    // t is the charge's clock; every figure reads back exactly (shortest round trip).
    std::vector<TChargeSample> samples(3);
    for (int k = 0; k < 3; ++k) {
        samples[k].Time = 0.1 * k;
        samples[k].ResetShift = 100;
        // Neither this voltage nor the current of -1/3 is a short decimal, so a payload rounded to
        // a few digits would fail the exact comparisons below.
        samples[k].Voltage = 12.198502604166666 + k;
        samples[k].Current = -1.0 / 3;
        samples[k].Temperature = 290 + k;
        samples[k].State = 6;
        samples[k].Error = k;
    }
    samples[2].Voltage = NAN;
    // The range is half open: 1 to 3 takes samples[1] and samples[2], so index 0 of each array is
    // samples[1], and temp[1] is 290 + 2 = 292.
    const QJsonObject cycle = objectOf(SamplesPayload("", samples, 1, 3));
    // On a const object a missing key reads as undefined, not null, so this holds only if "run" is
    // written out as null.
    EXPECT_TRUE(cycle["run"].isNull());
    ASSERT_EQ(cycle["t"].toArray().size(), 2);
    EXPECT_EQ(cycle["t"][0].toDouble(), ChargeTime(samples[1]));
    EXPECT_EQ(cycle["v"][0].toDouble(), samples[1].Voltage);
    EXPECT_TRUE(cycle["v"][1].isNull()); // no number is no figure
    EXPECT_EQ(cycle["i"][1].toDouble(), -1.0 / 3);
    EXPECT_EQ(cycle["temp"][1].toDouble(), 292);
    EXPECT_EQ(cycle["state"][0].toInt(), 6);
    EXPECT_EQ(cycle["error"][1].toInt(), 2);

    const QJsonObject latest = objectOf(LatestPayload("r.csv", samples[1], 0.25, since));
    EXPECT_EQ(latest["run"].toString(), "r.csv");
    EXPECT_EQ(latest["t"].toDouble(), ChargeTime(samples[1]));
    EXPECT_EQ(latest["ah"].toDouble(), 0.25);
    // Compares moments after parsing; the milliseconds must survive, as the time ends in .250.
    EXPECT_EQ(QDateTime::fromString(latest["time"].toString(), Qt::ISODateWithMs), since);
    EXPECT_TRUE(objectOf(LatestPayload("", samples[1], NAN, since))["ah"].isNull());
}

} // namespace
