/*
 * Messages reach the broker in two steps. The main thread builds payloads and puts them into a
 * bounded queue with Enqueue; the network thread takes them from its front in HandOver and
 * publishes them. QoS 1 messages stay in FInFlight until Acknowledged removes them, and
 * Disconnected puts the rest back into the queue. The online status skips the queue: FStationDue
 * asks for it and HandOver builds it when it is sent. FQueueLock guards the state both threads use
 * and is released before a message is published.
 */
#include "labmqtt/lablive.h"

#include "platform/version.h"

#include <mosquitto.h>

#include <algorithm>

namespace {

constexpr qint64 DropsToldEveryMs = 60000;

} // namespace

// The will is built before SetChargers can have run, so its list of chargers is empty. When Start
// returns false, FOn turns the publishing calls into no-ops.
TLabLive::TLabLive(const TLabSettings& Settings, TLabLog Log)
    : TMqttClient(Settings), FLogOut(std::move(Log)), FStation(Settings.StationName()),
      FOn(Settings.MqttOn()) {
    if (FOn) {
        QByteArray Will;
        {
            std::lock_guard Guard(FQueueLock);
            Will = StationPayload(false);
        }
        FOn = Start(StationTopic(FStation), Will);
    }
    Cycle();
}

// The stop belongs here and not in the base destructor: by then the queue and this class's
// Closing, which the last exchange needs, would be gone.
TLabLive::~TLabLive() {
    Stop(2000);
}

// The caller holds FQueueLock, since FOnlineSince and FChargers change on different threads.
QByteArray TLabLive::StationPayload(bool Online) const {
    // The will goes out when the station is gone: when that was, only the broker knows.
    return StationStatusPayload(FStation, Online, Online ? FOnlineSince : QDateTime(),
                                ProgramVersion(), FChargers);
}

void TLabLive::SetChargers(const QStringList& Names) {
    if (!FOn)
        return;
    std::lock_guard Guard(FQueueLock);
    // Only a flag is set: several changes before the next HandOver go out as one status. The
    // comparison includes the order of the names.
    if (Names != FChargers) {
        FChargers = Names;
        FStationDue = true;
    }
}

void TLabLive::PublishCharger(const TLabChargerState& State,
                              const std::vector<TChargeSample>& Cycle) {
    if (!FOn)
        return;
    // FSent holds what was queued last, not what the broker has. An entry begins empty, and as no
    // payload is empty, the first call queues both the status and the alarms, even an empty alarm
    // list.
    TChargerSent& Sent = FSent[State.Name];
    const QByteArray Status = ChargerStatusPayload(FStation, State);
    if (Status != Sent.Status) {
        Sent.Status = Status;
        Enqueue({ChargerTopic(FStation, State.Name, "status"), Status, 1, true});
    }
    const QByteArray Alarm = AlarmPayload(State.Alarms);
    if (Alarm != Sent.Alarm) {
        Sent.Alarm = Alarm;
        Enqueue({ChargerTopic(FStation, State.Name, "alarm"), Alarm, 1, true});
    }
    // The link's own reset frames are no readings.
    std::vector<TChargeSample> Read;
    Read.reserve(Cycle.size());
    for (const TChargeSample& S : Cycle)
        if (!S.MadeUp)
            Read.push_back(S);
    // Samples go at QoS 0 and not retained, so they are the first to be lost. 25000 readings make
    // three messages: 0 to 9999, 10000 to 19999 and 20000 to 24999. Without a reading the retained
    // latest sample stays as it was.
    if (!Read.empty()) {
        const QByteArray Topic = ChargerTopic(FStation, State.Name, "samples");
        for (std::size_t From = 0; From < Read.size(); From += MaxSamplesPerMessage)
            Enqueue({Topic,
                     SamplesPayload(State.RunFile, Read, From,
                                    std::min(Read.size(), From + MaxSamplesPerMessage)),
                     0, false});
        Enqueue({ChargerTopic(FStation, State.Name, "latest"),
                 LatestPayload(State.RunFile, Read.back(), State.ChargeAh,
                               QDateTime::currentDateTime()),
                 0, true});
    }
    // The parameter Cycle hides the method of that name, hence this->.
    this->Cycle();
}

void TLabLive::PublishRunEnded(const QString& Charger, const QByteArray& SummaryJson) {
    if (!FOn)
        return;
    Enqueue({ChargerTopic(FStation, Charger, "run"), SummaryJson, 1, false});
    Cycle();
}

void TLabLive::Cycle() {
    for (const auto& [Level, Text] : TakeLog())
        if (FLogOut)
            FLogOut(Level, Text);
    // The count is copied so that FLogOut runs without the lock; a handler that calls Dropped() or
    // Queued() would otherwise lock the same mutex twice.
    qint64 Dropped;
    {
        std::lock_guard Guard(FQueueLock);
        Dropped = FDropped;
    }
    if (Dropped == FDroppedTold || !FLogOut)
        return;
    // The first drop is told at once, later ones at most once a minute. With 3 told and 10 dropped
    // after 20 s nothing is logged and FDroppedTold stays 3, so a call after the minute still
    // tells the 10.
    if (FDroppedTold == 0) {
        FLogOut("Warning", QStringLiteral("The lab's broker cannot keep up: messages to it are "
                                          "dropped, live samples first."));
    } else if (FDropsToldAt.isValid() && FDropsToldAt.elapsed() < DropsToldEveryMs) {
        return;
    } else {
        FLogOut("Warning",
                QStringLiteral("%1 messages to the lab's broker dropped so far.").arg(Dropped));
    }
    FDroppedTold = Dropped;
    FDropsToldAt.start();
}

qint64 TLabLive::Dropped() const {
    std::lock_guard Guard(FQueueLock);
    return FDropped;
}

std::size_t TLabLive::Queued() const {
    std::lock_guard Guard(FQueueLock);
    return FQueue.size();
}

// Under FQueueLock. Every removal from the queue comes through here, which keeps FQueuedBytes and
// FQueuedQos1 in step with it; whoever inserts adds to both. The counters are read from the
// message before the erase makes At invalid.
void TLabLive::Take(std::deque<TMessage>::iterator At) {
    FQueuedBytes -= At->Topic.size() + At->Payload.size();
    if (At->Qos > 0)
        --FQueuedQos1;
    FQueue.erase(At);
}

template <typename TWhich> bool TLabLive::DropOldest(TWhich Which) {
    const auto At = std::find_if(FQueue.begin(), FQueue.end(), Which);
    if (At == FQueue.end())
        return false;
    Take(At);
    ++FDropped;
    return true;
}

void TLabLive::Enqueue(TMessage Message) {
    std::lock_guard Guard(FQueueLock);
    if (Message.Retain) {
        // A newer state of the same topic stands for the older one.
        const auto Older = std::find_if(FQueue.begin(), FQueue.end(), [&](const TMessage& M) {
            return M.Retain && M.Topic == Message.Topic;
        });
        if (Older != FQueue.end())
            Take(Older);
        // Kept after the message is sent or dropped, so that Connected can send the state again.
        FRetained[Message.Topic] = Message;
    }
    FQueuedBytes += Message.Topic.size() + Message.Payload.size();
    if (Message.Qos > 0)
        ++FQueuedQos1;
    FQueue.push_back(std::move(Message));
    const auto Qos0 = [](const TMessage& M) { return M.Qos == 0; };
    const auto Qos1 = [](const TMessage& M) { return M.Qos > 0; };
    const auto Summary = [](const TMessage& M) { return M.Qos > 0 && !M.Retain; };
    // The new message is already in the queue, so it can be dropped itself. QoS 1 messages go only
    // when no QoS 0 one is left; the break ends the loop when there is nothing more to drop.
    while (FQueue.size() > MaxQueued || FQueuedBytes > MaxQueuedBytes)
        if (!DropOldest(Qos0) && !DropOldest(Qos1))
            break;
    // Run summaries go before states here: a retained topic has one queued entry at most, while
    // summaries pile up.
    while (FQueuedQos1 > MaxQueuedQos1)
        if (!DropOldest(Summary) && !DropOldest(Qos1))
            break;
}

void TLabLive::Connected() {
    std::lock_guard Guard(FQueueLock);
    FOnlineSince = QDateTime::currentDateTime();
    FStationDue = true;
    // A broker that came back may have lost what it retained: every state goes again, before
    // what was queued meanwhile (a newer state of a topic is queued already and stands).
    std::deque<TMessage> Again;
    for (const auto& [Topic, Message] : FRetained)
        if (std::none_of(FQueue.begin(), FQueue.end(),
                         [&](const TMessage& M) { return M.Retain && M.Topic == Topic; }))
            Again.push_back(Message);
    // Walked backwards because each push_front goes before the last: for states a and b, b is
    // pushed first, and the queue then begins a, b.
    for (auto At = Again.rbegin(); At != Again.rend(); ++At) {
        FQueuedBytes += At->Topic.size() + At->Payload.size();
        if (At->Qos > 0)
            ++FQueuedQos1;
        FQueue.push_front(*At);
    }
}

void TLabLive::Disconnected() {
    // What the broker did not acknowledge goes again after the next connection, in its order.
    std::lock_guard Guard(FQueueLock);
    for (auto At = FInFlight.rbegin(); At != FInFlight.rend(); ++At) {
        const TMessage& M = At->second;
        // A newer state of the topic is waiting, so the older one need not go again.
        if (M.Retain && std::any_of(FQueue.begin(), FQueue.end(), [&](const TMessage& Q) {
                return Q.Retain && Q.Topic == M.Topic;
            }))
            continue;
        // Built anew instead of repeated, as Connected sets a new FOnlineSince.
        if (M.Topic == StationTopic(FStation)) {
            FStationDue = true;
            continue;
        }
        FQueuedBytes += M.Topic.size() + M.Payload.size();
        // Without a check of the QoS, since HandOver puts only QoS 1 messages in flight.
        ++FQueuedQos1;
        FQueue.push_front(M);
    }
    FInFlight.clear();
}

// The offline status is not in FInFlight; it is known by its mid alone, and the erase then finds
// nothing.
void TLabLive::Acknowledged(int Mid) {
    FInFlight.erase(Mid);
    if (Mid == FOfflineMid)
        FOfflineAcked = true;
}

void TLabLive::HandOver() {
    for (;;) {
        TMessage M;
        {
            std::lock_guard Guard(FQueueLock);
            // The station's status goes before the queue and does not wait for room in flight.
            // Once closing has begun it is held back, or it could replace the offline status at
            // the broker.
            if (FStationDue && !FClosingQueued) {
                M = {StationTopic(FStation), StationPayload(true), 1, true};
                FStationDue = false;
            } else {
                if (FQueue.empty())
                    return;
                // A QoS 1 message at the front without room in flight also holds up the QoS 0 ones
                // behind it, which keeps the order.
                if (FQueue.front().Qos > 0 && int(FInFlight.size()) >= MaxInFlight)
                    return;
                M = FQueue.front();
                Take(FQueue.begin());
            }
        }
        int Mid = 0;
        const int Code = Publish(M.Topic, M.Payload, M.Qos, M.Retain, &Mid);
        if (Code == MOSQ_ERR_SUCCESS) {
            if (M.Qos > 0)
                FInFlight[Mid] = std::move(M);
            continue;
        }
        // These codes concern the message itself. Put back at the front, it would fail again each
        // time and block all behind it, so it is counted as dropped.
        if (Code == MOSQ_ERR_PAYLOAD_SIZE || Code == MOSQ_ERR_OVERSIZE_PACKET ||
            Code == MOSQ_ERR_MALFORMED_UTF8 || Code == MOSQ_ERR_INVAL) {
            Log("Warning", "A message to the lab's broker on " + QString::fromUtf8(M.Topic) +
                               " is refused: " + QString::fromUtf8(mosquitto_strerror(Code)) + '.');
            std::lock_guard Guard(FQueueLock);
            ++FDropped;
            continue;
        }
        // The connection went: the message waits for the next.
        std::lock_guard Guard(FQueueLock);
        FQueuedBytes += M.Topic.size() + M.Payload.size();
        if (M.Qos > 0)
            ++FQueuedQos1;
        // Back at the front with its counters restored, so that it keeps its place before anything
        // queued meanwhile.
        FQueue.push_front(std::move(M));
        return;
    }
}

void TLabLive::Turn() {
    HandOver();
}

// Returns true when nothing is left to wait for: the queue and FInFlight are empty and the offline
// status is acknowledged, or that status could not be published. It may be called repeatedly;
// FOfflineMid, negative until the publish, makes the offline status go out once.
bool TLabLive::Closing(bool Late) {
    {
        std::lock_guard Guard(FQueueLock);
        FClosingQueued = true;
    }
    HandOver();
    bool Empty;
    {
        std::lock_guard Guard(FQueueLock);
        Empty = FQueue.empty();
    }
    // The offline status goes after everything queued, or at once when time runs out.
    if (FOfflineMid < 0 && (Empty || Late)) {
        QByteArray Offline;
        {
            std::lock_guard Guard(FQueueLock);
            Offline = StationStatusPayload(FStation, false, QDateTime::currentDateTime(),
                                           ProgramVersion(), FChargers);
        }
        if (Publish(StationTopic(FStation), Offline, 1, true, &FOfflineMid) != MOSQ_ERR_SUCCESS)
            return true;
    }
    std::lock_guard Guard(FQueueLock);
    return FOfflineAcked && FQueue.empty() && FInFlight.empty();
}
