// What the lab's broker tells of every station: the Lab window's model, heard on the network
// thread (subscribed to chargemonitor/#) and taken by the main thread as a snapshot once a cycle.
// A peer's payload that is no JSON, of wrong types or too large is counted and ignored; the
// model is bounded (stations, chargers a station, samples kept a charger).
#pragma once

#include "labmqtt/labtopics.h"
#include "labmqtt/mqttclient.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

// Samples of one charger as its samples messages carried them, in order.
struct TLabSamples {
    QString Run;
    std::vector<double> T, V, I, Temp; // T: the charge's clock, seconds
    std::vector<int32_t> State, Error;
    std::size_t Size() const { return T.size(); }
    void Append(const TLabSamples& More);
    // Keeps the last Count only.
    void KeepLast(std::size_t Count);
};

// The last sample of a charger.
struct TLabLatest {
    bool Known = false;
    QString Run;
    double T = NAN, V = NAN, I = NAN, Temp = NAN, Ah = NAN;
    int32_t State = 0, Error = 0;
    QDateTime Time;
};

struct TLabChargerView {
    QString Level; // of its topics
    QString Name;  // as the station calls it
    bool StatusKnown = false;
    QString State, Port, Run;
    QDateTime Since;
    int AlarmCount = 0;
    std::vector<TLabAlarm> Alarms;
    TLabLatest Latest;
    QString LastRunEnded; // the file of the last run summary heard, when any
    quint64 Changes = 0;  // grows with every message heard for it
};

struct TLabStationView {
    QString Level;
    QString Name;
    bool StatusKnown = false;
    bool Online = false;
    QDateTime Since;
    QString Version;
    QStringList ChargerNames;              // as its status lists them
    std::vector<TLabChargerView> Chargers; // by level
    quint64 Changes = 0;
};

struct TLabSnapshot {
    std::vector<TLabStationView> Stations; // by level
    qint64 Messages = 0;                   // heard in all
    qint64 BadPayloads = 0;                // no JSON, wrong types, too large: ignored
    qint64 Ignored = 0;                    // topics not of the lab's form, beyond the bounds
};

class TLabListener : public TMqttClient {
public:
    // Connects in the background when the settings name a broker. Log gets the lines, on the
    // caller's thread, from Cycle().
    TLabListener(const TLabSettings& Settings, TLabLog Log);
    ~TLabListener() override;

    // The model as it is now; hands the log lines to Log too.
    TLabSnapshot Snapshot();
    void Cycle();

    // Hands the charger's samples to OnSamples as they arrive, on this (the main) thread through
    // its event loop: first those kept, then every new message's. Returns an id for Unwatch.
    using TSamplesHandler = std::function<void(const TLabSamples& Samples)>;
    int Watch(const QString& StationLevel, const QString& ChargerLevel, TSamplesHandler OnSamples);
    void Unwatch(int Id);
    // Subscribed on the broker: from now on every message is heard.
    bool Listening() const { return FListening; }

    static constexpr std::size_t MaxStations = 256;
    static constexpr std::size_t MaxChargers = 64; // a station
    static constexpr int MaxPayloadBytes = 1024 * 1024;
    static constexpr std::size_t SamplesKept = 600;        // a charger, for a Watch to begin with
    static constexpr std::size_t MaxWatchWaiting = 200000; // samples not handed to a Watch yet
    static constexpr std::size_t MaxAlarms = 100;

private:
    struct TCharger {
        TLabChargerView View;
        TLabSamples Kept;
    };
    struct TStation {
        TLabStationView View; // without its chargers
        std::map<QString, TCharger> Chargers;
    };
    struct TWatch {
        QString Station, Charger;
        TSamplesHandler OnSamples;
        TLabSamples Waiting;
        bool Lost = false; // samples were dropped before they were handed
    };

    void Connected() override;
    void Subscribed() override { FListening = true; }
    void Disconnected() override { FListening = false; }
    void Received(const QByteArray& Topic, const QByteArray& Payload) override;
    // Under FModelLock; false for a bad payload.
    bool StationStatus(const QString& Level, const QByteArray& Payload);
    bool ChargerMessage(const QString& Station, const QString& Charger, const QString& Kind,
                        const QByteArray& Payload);
    TStation* StationOf(const QString& Level);
    TCharger* ChargerOf(TStation& Station, const QString& Level);
    void HandToWatches(const QString& Station, const QString& Charger, const TLabSamples& Samples);
    void Deliver();

    TLabLog FLogOut;
    std::atomic<bool> FListening{false};
    std::unique_ptr<QObject> FContext; // the main thread's, for queued deliveries

    mutable std::mutex FModelLock; // what follows, shared with the network thread
    std::map<QString, TStation> FStations;
    qint64 FMessages = 0;
    qint64 FBad = 0;
    qint64 FIgnored = 0;
    std::map<int, TWatch> FWatches;
    int FNextWatch = 1;
    bool FDeliveryPosted = false;
};
