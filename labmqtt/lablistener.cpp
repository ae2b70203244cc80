/*
 * Builds a model of the lab's stations and chargers from MQTT messages and passes new samples to
 * watchers. Received sorts each message by its topic, and StationStatus or ChargerMessage reads
 * the whole payload before touching the model. FModelLock guards the model, the counters and the
 * watches. Samples for a watch gather in its Waiting until Deliver, posted to FContext, runs on
 * the thread that made the listener, which therefore needs an event loop. Snapshot copies the
 * model out for display.
 */
#include "labmqtt/lablistener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <limits>

namespace {

// Each check below: false when the member is there with a type it must not have.
bool TextOf(const QJsonObject& O, const char* Key, QString& Out, bool NullAllowed = true) {
    // A missing member is accepted and leaves Out as the caller set it; null empties Out and
    // passes only where NullAllowed says so.
    const QJsonValue V = O.value(QLatin1String(Key));
    if (V.isUndefined())
        return true;
    if (V.isNull()) {
        Out.clear();
        return NullAllowed;
    }
    if (!V.isString())
        return false;
    // The cut at 1000 characters bounds what one message can make the model keep.
    Out = V.toString().left(1000);
    return true;
}

// A missing or null number becomes NaN, meaning not known; a value of another type fails the
// message.
bool NumberOf(const QJsonObject& O, const char* Key, double& Out) {
    const QJsonValue V = O.value(QLatin1String(Key));
    if (V.isUndefined() || V.isNull()) {
        Out = NAN;
        return true;
    }
    if (!V.isDouble())
        return false;
    Out = V.toDouble();
    return true;
}

bool WholeOf(const QJsonValue& V, int32_t& Out) {
    if (!V.isDouble())
        return false;
    const double D = V.toDouble();
    // Checked before the cast, because converting a double outside int32_t's range is undefined.
    // 2147483647 passes, 2147483648 does not; written as a negation, the test would refuse NaN
    // too.
    if (!(D >= std::numeric_limits<int32_t>::min() && D <= std::numeric_limits<int32_t>::max()))
        return false;
    Out = int32_t(D);
    return true;
}

bool TimeOf(const QJsonObject& O, const char* Key, QDateTime& Out) {
    QString Text;
    if (!TextOf(O, Key, Text))
        return false;
    // Text that is not an ISO date gives an invalid QDateTime but does not fail the message, so
    // users of the time must check isValid.
    Out = Text.isEmpty() ? QDateTime() : QDateTime::fromString(Text, Qt::ISODateWithMs);
    return true;
}

bool Parse(const QByteArray& Payload, QJsonDocument& Doc) {
    QJsonParseError Error;
    Doc = QJsonDocument::fromJson(Payload, &Error);
    return Error.error == QJsonParseError::NoError;
}

// The samples' arrays, all of one length; numbers or null (a figure not known).
bool SamplesOf(const QJsonObject& O, TLabSamples& S) {
    if (!TextOf(O, "run", S.Run))
        return false;
    // The order matters: the first four arrays fill the vectors of doubles and the last two the
    // whole numbers, picked below by position.
    const char* Keys[] = {"t", "v", "i", "temp", "state", "error"};
    QJsonArray Arrays[6];
    for (int K = 0; K < 6; ++K) {
        const QJsonValue V = O.value(QLatin1String(Keys[K]));
        if (!V.isArray())
            return false;
        Arrays[K] = V.toArray();
        // Every array is measured against the first, so index N means the same sample in all six.
        if (Arrays[K].size() != Arrays[0].size())
            return false;
    }
    const qsizetype Count = Arrays[0].size();
    std::vector<double>* Numbers[] = {&S.T, &S.V, &S.I, &S.Temp};
    for (int K = 0; K < 4; ++K) {
        Numbers[K]->reserve(std::size_t(Count));
        for (const QJsonValue& V : Arrays[K]) {
            if (!V.isDouble() && !V.isNull())
                return false;
            Numbers[K]->push_back(V.isNull() ? NAN : V.toDouble());
        }
    }
    std::vector<int32_t>* Wholes[] = {&S.State, &S.Error};
    for (int K = 0; K < 2; ++K) {
        Wholes[K]->reserve(std::size_t(Count));
        // State and error must be numbers: unlike the figures above, a null here fails the
        // message, as int32_t has no value for "not known".
        for (const QJsonValue& V : Arrays[4 + K]) {
            int32_t W = 0;
            if (!WholeOf(V, W))
                return false;
            Wholes[K]->push_back(W);
        }
    }
    return true;
}

} // namespace

// All six vectors grow together to stay of one length. Run becomes that of the newer samples,
// though older ones of another run may still be in front.
void TLabSamples::Append(const TLabSamples& More) {
    Run = More.Run;
    T.insert(T.end(), More.T.begin(), More.T.end());
    V.insert(V.end(), More.V.begin(), More.V.end());
    I.insert(I.end(), More.I.begin(), More.I.end());
    Temp.insert(Temp.end(), More.Temp.begin(), More.Temp.end());
    State.insert(State.end(), More.State.begin(), More.State.end());
    Error.insert(Error.end(), More.Error.begin(), More.Error.end());
}

// Drops from the front, where the oldest samples are: with 5 held and a Count of 3, the first 2
// go. All six vectors are cut alike to stay in step.
void TLabSamples::KeepLast(std::size_t Count) {
    if (Size() <= Count)
        return;
    const auto Cut = [&](auto& Values) {
        Values.erase(Values.begin(), Values.end() - std::ptrdiff_t(Count));
    };
    Cut(T);
    Cut(V);
    Cut(I);
    Cut(Temp);
    Cut(State);
    Cut(Error);
}

// FContext exists before Start, since a delivery may be posted to it as soon as messages come in.
TLabListener::TLabListener(const TLabSettings& Settings, TLabLog Log)
    : TMqttClient(Settings), FLogOut(std::move(Log)), FContext(std::make_unique<QObject>()) {
    if (Settings.MqttOn())
        Start();
    Cycle();
}

TLabListener::~TLabListener() {
    // The client is stopped while FContext still exists, because an arriving message may post to
    // it.
    Stop(0);
    // Deliveries still posted go with the context.
    FContext.reset();
}

// Log lines wait in the client until this is called, so FLogOut runs on the caller's thread.
void TLabListener::Cycle() {
    for (const auto& [Level, Text] : TakeLog())
        if (FLogOut)
            FLogOut(Level, Text);
}

TLabSnapshot TLabListener::Snapshot() {
    // Done before the lock is taken, so the log handler does not run under FModelLock.
    Cycle();
    TLabSnapshot Out;
    std::lock_guard Guard(FModelLock);
    Out.Messages = FMessages;
    Out.BadPayloads = FBad;
    Out.Ignored = FIgnored;
    Out.Stations.reserve(FStations.size());
    for (const auto& [Level, Station] : FStations) {
        Out.Stations.push_back(Station.View);
        // The chargers are held beside the station's view, not in it, and are joined to the copy
        // here.
        auto& Chargers = Out.Stations.back().Chargers;
        Chargers.reserve(Station.Chargers.size());
        for (const auto& [ChargerLevel, Charger] : Station.Chargers)
            Chargers.push_back(Charger.View);
    }
    return Out;
}

// The station or charger need not be known yet: the watch is matched by name when samples arrive.
// Samples already kept become its first delivery, which is posted, so OnSamples is never called
// from inside Watch.
int TLabListener::Watch(const QString& StationLevel, const QString& ChargerLevel,
                        TSamplesHandler OnSamples) {
    std::lock_guard Guard(FModelLock);
    const int Id = FNextWatch++;
    TWatch& W = FWatches[Id];
    W.Station = StationLevel;
    W.Charger = ChargerLevel;
    W.OnSamples = std::move(OnSamples);
    const auto Station = FStations.find(StationLevel);
    if (Station != FStations.end()) {
        const auto Charger = Station->second.Chargers.find(ChargerLevel);
        if (Charger != Station->second.Chargers.end() && Charger->second.Kept.Size() > 0) {
            W.Waiting = Charger->second.Kept;
            // One posted Deliver serves all the watches, so no second is posted while one is
            // pending.
            if (!FDeliveryPosted) {
                FDeliveryPosted = true;
                QMetaObject::invokeMethod(
                    FContext.get(), [this] { Deliver(); }, Qt::QueuedConnection);
            }
        }
    }
    return Id;
}

// Samples still waiting go with the watch. Deliver looks each watch up again before calling it, so
// an Id removed by an earlier handler is passed over.
void TLabListener::Unwatch(int Id) {
    std::lock_guard Guard(FModelLock);
    FWatches.erase(Id);
}

void TLabListener::Deliver() {
    std::vector<std::pair<int, TLabSamples>> Due;
    {
        std::lock_guard Guard(FModelLock);
        // Cleared under the same lock that empties the watches, so samples arriving after this
        // post a new delivery instead of being left behind.
        FDeliveryPosted = false;
        for (auto& [Id, W] : FWatches)
            if (W.Waiting.Size() > 0) {
                Due.emplace_back(Id, std::move(W.Waiting));
                W.Waiting = TLabSamples();
            }
    }
    for (const auto& [Id, Samples] : Due) {
        TSamplesHandler Handler;
        {
            std::lock_guard Guard(FModelLock);
            const auto W = FWatches.find(Id);
            if (W == FWatches.end())
                continue; // unwatched by an earlier handler
            // The handler is copied out and called with the lock released, so it may call Watch,
            // Unwatch or Snapshot, and may even remove its own watch.
            Handler = W->second.OnSamples;
        }
        if (Handler)
            Handler(Samples);
    }
}

// Called with FModelLock held, by way of Received.
void TLabListener::HandToWatches(const QString& Station, const QString& Charger,
                                 const TLabSamples& Samples) {
    bool Any = false;
    for (auto& [Id, W] : FWatches) {
        if (W.Station != Station || W.Charger != Charger)
            continue;
        W.Waiting.Append(Samples);
        // A receiver that falls behind loses its oldest samples, which keeps the memory of each
        // watch bounded.
        if (W.Waiting.Size() > MaxWatchWaiting) {
            W.Waiting.KeepLast(MaxWatchWaiting);
            W.Lost = true;
        }
        Any = true;
    }
    if (Any && !FDeliveryPosted) {
        FDeliveryPosted = true;
        QMetaObject::invokeMethod(
            FContext.get(), [this] { Deliver(); }, Qt::QueuedConnection);
    }
}

void TLabListener::Connected() {
    // The "#" wildcard takes in every topic below the root; Received sorts out those it has no use
    // for.
    const QByteArray Pattern = QByteArray(LabTopicRoot) + "/#";
    Subscribe(Pattern, 1);
}

// Finds the station or makes it, and gives null when MaxStations are already known. Until a status
// brings a name, the topic level stands in for it.
TLabListener::TStation* TLabListener::StationOf(const QString& Level) {
    auto At = FStations.find(Level);
    if (At != FStations.end())
        return &At->second;
    if (FStations.size() >= MaxStations)
        return nullptr;
    TStation& S = FStations[Level];
    S.View.Level = Level;
    S.View.Name = Level;
    return &S;
}

// Works as StationOf does, with the limit counted per station.
TLabListener::TCharger* TLabListener::ChargerOf(TStation& Station, const QString& Level) {
    auto At = Station.Chargers.find(Level);
    if (At != Station.Chargers.end())
        return &At->second;
    if (Station.Chargers.size() >= MaxChargers)
        return nullptr;
    TCharger& C = Station.Chargers[Level];
    C.View.Level = Level;
    C.View.Name = Level;
    return &C;
}

void TLabListener::Received(const QByteArray& Topic, const QByteArray& Payload) {
    std::lock_guard Guard(FModelLock);
    ++FMessages;
    const QList<QByteArray> Levels = Topic.split('/');
    // Two shapes are taken: root/station/status, and root/station/charger/kind. Other topics count
    // as ignored, not as bad.
    if (Levels.size() < 3 || Levels.size() > 4 || Levels[0] != LabTopicRoot) {
        ++FIgnored;
        return;
    }
    if (Payload.size() > MaxPayloadBytes) {
        ++FBad;
        return;
    }
    const QString Station = QString::fromUtf8(Levels[1]);
    bool Good;
    if (Levels.size() == 3) {
        if (Levels[2] != "status") {
            ++FIgnored;
            return;
        }
        Good = StationStatus(Station, Payload);
    } else {
        Good = ChargerMessage(Station, QString::fromUtf8(Levels[2]), QString::fromUtf8(Levels[3]),
                              Payload);
    }
    if (!Good)
        ++FBad;
}

bool TLabListener::StationStatus(const QString& Level, const QByteArray& Payload) {
    if (Payload.isEmpty()) {
        // The retained status cleared: the station is gone from the lab.
        FStations.erase(Level);
        return true;
    }
    QJsonDocument Doc;
    if (!Parse(Payload, Doc) || !Doc.isObject())
        return false;
    const QJsonObject O = Doc.object();
    // A state that is missing or not a string becomes empty text here and is refused by the next
    // test.
    const QString State = O.value("state").toString();
    if (State != "online" && State != "offline")
        return false;
    QString Name, Version;
    QDateTime Since;
    if (!TextOf(O, "name", Name) || !TextOf(O, "version", Version) || !TimeOf(O, "since", Since))
        return false;
    QStringList Chargers;
    const QJsonValue List = O.value("chargers");
    if (!List.isUndefined() && !List.isNull()) {
        if (!List.isArray())
            return false;
        for (const QJsonValue& V : List.toArray()) {
            if (!V.isString())
                return false;
            // Names beyond MaxChargers are left out, but their type is still checked.
            if (std::size_t(Chargers.size()) < MaxChargers)
                Chargers << V.toString().left(1000);
        }
    }
    // Looked up only after the whole payload has been read, so a bad one creates no station. A
    // station beyond the limit counts as ignored; true is returned because the payload itself was
    // good.
    TStation* S = StationOf(Level);
    if (!S) {
        ++FIgnored;
        return true;
    }
    TLabStationView& V = S->View;
    const bool Online = State == "online";
    // A last will cannot know when the station went: the time it was heard stands for it.
    if (!Since.isValid())
        Since = V.StatusKnown && V.Online == Online ? V.Since : QDateTime::currentDateTime();
    // Written only after Since is settled, which needs the old state: a repeated "offline" without
    // a time keeps the time of the first one.
    V.StatusKnown = true;
    V.Online = Online;
    V.Since = Since;
    V.Name = Name.isEmpty() ? Level : Name;
    V.Version = Version;
    V.ChargerNames = Chargers;
    ++V.Changes;
    return true;
}

bool TLabListener::ChargerMessage(const QString& StationLevel, const QString& Level,
                                  const QString& Kind, const QByteArray& Payload) {
    static const QStringList Kinds = {"status", "samples", "latest", "alarm", "run"};
    // A kind not in the list counts as ignored, not bad, so other topics may exist under a
    // charger.
    if (!Kinds.contains(Kind)) {
        ++FIgnored;
        return true;
    }
    QJsonDocument Doc;
    if (!Payload.isEmpty() && !Parse(Payload, Doc))
        return false;
    // An empty status removes the charger with its kept samples. Watches on it stay, and get
    // samples again if it returns.
    if (Payload.isEmpty() && Kind == "status") {
        const auto S = FStations.find(StationLevel);
        if (S != FStations.end())
            S->second.Chargers.erase(Level);
        return true;
    }
    // Empty is also accepted for "latest" and "alarm", where it clears the value; for samples and
    // run it is a bad payload.
    if (Payload.isEmpty() && Kind != "latest" && Kind != "alarm")
        return false;
    if (!Payload.isEmpty() && (Kind == "alarm" ? !Doc.isArray() : !Doc.isObject()))
        return false;
    // For an alarm's array or an empty payload this is an empty object, which those branches do
    // not read.
    const QJsonObject O = Doc.object();

    // Everything is read before the model changes: a bad payload changes nothing.
    TLabChargerView Status;
    TLabLatest Latest;
    std::vector<TLabAlarm> Alarms;
    TLabSamples Samples;
    QString RunFile;
    if (Kind == "status") {
        double Count = 0;
        if (!O.value("state").isString() || !TextOf(O, "state", Status.State) ||
            !TextOf(O, "name", Status.Name) || !TextOf(O, "port", Status.Port) ||
            !TextOf(O, "run", Status.Run) || !TimeOf(O, "since", Status.Since) ||
            !NumberOf(O, "alarms", Count))
            return false;
        // An absent count arrives as NaN and becomes 0, as do negative numbers and those from a
        // million up, so the cast to int stays in range.
        Status.AlarmCount = std::isfinite(Count) && Count >= 0 && Count < 1e6 ? int(Count) : 0;
    } else if (Kind == "latest" && !Payload.isEmpty()) {
        Latest.Known = true;
        if (!TextOf(O, "run", Latest.Run) || !NumberOf(O, "t", Latest.T) ||
            !NumberOf(O, "v", Latest.V) || !NumberOf(O, "i", Latest.I) ||
            !NumberOf(O, "temp", Latest.Temp) || !NumberOf(O, "ah", Latest.Ah) ||
            !TimeOf(O, "time", Latest.Time))
            return false;
        // State and error may be left out, but when present, even as null, they must be numbers.
        if (O.contains("state") && !WholeOf(O.value("state"), Latest.State))
            return false;
        if (O.contains("error") && !WholeOf(O.value("error"), Latest.Error))
            return false;
    } else if (Kind == "alarm" && !Payload.isEmpty()) {
        for (const QJsonValue& V : Doc.array()) {
            if (!V.isObject())
                return false;
            const QJsonObject A = V.toObject();
            TLabAlarm Alarm;
            if (!TextOf(A, "rule", Alarm.Rule) || !TextOf(A, "text", Alarm.Text) ||
                !TimeOf(A, "since", Alarm.Since))
                return false;
            const QJsonValue Ack = A.value("acknowledged"), Notice = A.value("notice");
            if ((!Ack.isUndefined() && !Ack.isBool()) ||
                (!Notice.isUndefined() && !Notice.isBool()))
                return false;
            Alarm.Acknowledged = Ack.toBool();
            Alarm.Notice = Notice.toBool();
            // Alarms beyond MaxAlarms are dropped, though each is still checked: one malformed
            // entry fails the whole list.
            if (Alarms.size() < MaxAlarms)
                Alarms.push_back(Alarm);
        }
    } else if (Kind == "samples") {
        if (!SamplesOf(O, Samples))
            return false;
    } else if (Kind == "run") {
        if (!TextOf(O, "file", RunFile))
            return false;
    }

    // From here on nothing can fail, so the model is changed in full or not at all.
    TStation* S = StationOf(StationLevel);
    TCharger* C = S ? ChargerOf(*S, Level) : nullptr;
    if (!C) {
        ++FIgnored;
        return true;
    }
    TLabChargerView& V = C->View;
    // Both counters move, so a change in a charger also shows on its station.
    ++V.Changes;
    ++S->View.Changes;
    if (Kind == "status") {
        V.StatusKnown = true;
        V.Name = Status.Name.isEmpty() ? Level : Status.Name;
        V.State = Status.State;
        V.Port = Status.Port;
        V.Run = Status.Run;
        V.Since = Status.Since;
        V.AlarmCount = Status.AlarmCount;
    } else if (Kind == "latest") {
        // After an empty payload Latest is as constructed, so this wipes the old figures.
        V.Latest = Latest;
    } else if (Kind == "alarm") {
        // The list is replaced, not added to: each message carries all the alarms, and an empty
        // payload leaves none.
        V.Alarms = std::move(Alarms);
    } else if (Kind == "samples") {
        C->Kept.Append(Samples);
        C->Kept.KeepLast(SamplesKept);
        // Watches get only the new samples, as Watch already gave them what was kept before.
        HandToWatches(StationLevel, Level, Samples);
    } else if (Kind == "run") {
        V.LastRunEnded = RunFile;
    }
    return true;
}
