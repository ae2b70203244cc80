// What a station publishes to the lab's broker: its status (retained, the offline one its last
// will), and for each charger its status, samples, latest sample, alarms and the summaries of its
// runs (the topics and payloads of labtopics.h). One for each program, fed by the display cycle,
// which never waits for the broker: messages go through a bounded queue to the network thread.
#pragma once

#include "labmqtt/labtopics.h"
#include "labmqtt/mqttclient.h"

#include <QElapsedTimer>

#include <map>

class TLabLive : public TMqttClient {
public:
    // Connects in the background when the settings name a broker; Log gets every line, on the
    // caller's thread, from the calls below.
    TLabLive(const TLabSettings& Settings, TLabLog Log);
    // Publishes the station's offline status and waits for the broker to have it, 2 s at most.
    ~TLabLive() override;

    // The chargers of the station's status.
    void SetChargers(const QStringList& Names);
    // One display cycle of a charger: its status and alarms when they changed, its samples of the
    // cycle (none: no samples message) and the last of them as its latest.
    void PublishCharger(const TLabChargerState& State, const std::vector<TChargeSample>& Cycle);
    // A run of the charger ended: the summary object (SummaryJson).
    void PublishRunEnded(const QString& Charger, const QByteArray& SummaryJson);
    // Hands the log lines gathered since to Log; the other calls do it too.
    void Cycle();

    // Messages the queue dropped, since the start.
    qint64 Dropped() const;
    // Messages waiting in the queue, not handed to the connection yet.
    std::size_t Queued() const;

    // The queue's bounds: QoS 0 messages go first when it is full; QoS 1 ones beyond their own
    // bound drop the oldest of them.
    static constexpr std::size_t MaxQueued = 4096;
    static constexpr std::size_t MaxQueuedQos1 = 1024;
    static constexpr qint64 MaxQueuedBytes = 32 * 1024 * 1024;
    // QoS 1 messages handed to the connection and not acknowledged yet.
    static constexpr int MaxInFlight = 64;
    // A cycle with more samples goes out as several messages.
    static constexpr std::size_t MaxSamplesPerMessage = 10000;

private:
    struct TMessage {
        QByteArray Topic;
        QByteArray Payload;
        int Qos = 0;
        bool Retain = false;
    };
    struct TChargerSent {
        QByteArray Status; // the last status and alarm payloads queued, for "when it changed"
        QByteArray Alarm;
    };

    void Enqueue(TMessage Message);
    // Under FQueueLock: the oldest queued message that Which accepts is dropped and counted.
    template <typename TWhich> bool DropOldest(TWhich Which);
    void Take(std::deque<TMessage>::iterator At);
    QByteArray StationPayload(bool Online) const;
    void Connected() override;
    void Acknowledged(int Mid) override;
    void Disconnected() override;
    void Turn() override;
    bool Closing(bool Late) override;
    // Hands queued messages to the connection while QoS 1 ones have room in flight.
    void HandOver();

    TLabLog FLogOut;
    QString FStation;
    bool FOn = false;
    std::map<QString, TChargerSent> FSent; // main thread

    mutable std::mutex FQueueLock; // what follows, shared with the network thread
    std::deque<TMessage> FQueue;
    qint64 FQueuedBytes = 0;
    std::size_t FQueuedQos1 = 0;
    std::map<QByteArray, TMessage> FRetained; // the last retained message of each topic
    QStringList FChargers;
    bool FStationDue = false; // the station's status is to go out (again)
    QDateTime FOnlineSince;
    qint64 FDropped = 0;
    qint64 FDroppedTold = 0;
    bool FClosingQueued = false;
    // Network thread only.
    std::map<int, TMessage> FInFlight; // QoS 1 handed over, not acknowledged, by mid
    int FOfflineMid = -1;
    bool FOfflineAcked = false;
    // Main thread: when the drops were last told.
    QElapsedTimer FDropsToldAt;
};
