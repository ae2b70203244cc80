// One connection to the lab's broker on a thread of its own: the settings taken apart (TLS, the
// user and the password file), connecting in the background, again with back-off (1 s doubling
// to 60 s) whenever the broker goes away, and the log lines that thread has for the caller. The
// publisher and the listener stand on it; libmosquitto is touched on that thread only.
#pragma once

#include "lab/labsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// Where the connection to the broker stands, for a status bar.
struct TLabLinkState {
    enum TKind { Off, Connecting, Connected, Away };
    TKind Kind = Off;
    QString Broker;  // host:port
    QString Reason;  // why it is off or away
    QDateTime Since; // of the kind
};
// "Lab off", "Lab off: The password file ... is refused", "Lab: connecting to host:1883", "Lab:
// host:1883", "Lab: host:1883 away since 14:02:31 (Connection refused)".
QString LabLinkText(const TLabLinkState& State);

// Level "Info", "Warning" or "Error", and the text.
using TLabLog = std::function<void(const QString& Level, const QString& Text)>;
using TLabLogLines = std::vector<std::pair<QString, QString>>;

class TMqttClient {
public:
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;
    virtual ~TMqttClient();

    TLabLinkState State() const;
    // The lines the network thread logged since the last call, oldest first (at most
    // LogLinesKept: the rest are counted in one more line).
    TLabLogLines TakeLog();
    static constexpr std::size_t LogLinesKept = 100;

protected:
    explicit TMqttClient(const TLabSettings& Settings);

    // Takes the settings apart and starts the network thread, the will set before any connection
    // (none when WillTopic is empty); false, with one Error line, when they cannot be used.
    bool Start(const QByteArray& WillTopic = QByteArray(),
               const QByteArray& WillPayload = QByteArray());
    // Ends the network thread; a connection still up first gets Closing() on every turn until it
    // is done or CloseMs have passed, then a clean disconnect. Derived classes call it in their
    // destructor.
    void Stop(int CloseMs = 2000);
    void Log(const QString& Level, const QString& Text);
    // The loop waits this long for the network each turn.
    static constexpr int LoopMs = 20;

    // On the network thread:
    virtual void Connected() {}
    virtual void Received(const QByteArray& Topic, const QByteArray& Payload) {
        (void)Topic;
        (void)Payload;
    }
    virtual void Acknowledged(int Mid) { (void)Mid; }
    virtual void Subscribed() {}
    virtual void Disconnected() {}
    // Each turn of the loop while connected.
    virtual void Turn() {}
    // Each turn while stopping and connected; true once there is nothing left to send. Late:
    // the time to close is running out, what must go last goes now.
    virtual bool Closing(bool Late) {
        (void)Late;
        return true;
    }
    // A publish or subscribe on the connection; the libmosquitto result.
    int Publish(const QByteArray& Topic, const QByteArray& Payload, int Qos, bool Retain,
                int* Mid = nullptr);
    int Subscribe(const QByteArray& Pattern, int Qos);
    bool IsConnected() const { return FConnected; }

private:
    void Run();
    bool Prepare(const QByteArray& WillTopic, const QByteArray& WillPayload);
    void SetState(TLabLinkState::TKind Kind, const QString& Reason);
    void Lost(const QString& Reason);
    static void OnConnect(mosquitto*, void* Self, int Code);
    static void OnDisconnect(mosquitto*, void* Self, int Code);
    static void OnMessage(mosquitto*, void* Self, const mosquitto_message* Message);
    static void OnPublish(mosquitto*, void* Self, int Mid);
    static void OnSubscribe(mosquitto*, void* Self, int Mid, int Count, const int* Granted);

    TLabSettings FSettings;
    TBrokerAddress FAddress;
    QString FBroker; // host:port, for the texts
    mosquitto* FMosq = nullptr;

    mutable std::mutex FLock; // the state, the log and the wait
    std::condition_variable FWait;
    TLabLinkState FState;
    std::deque<std::pair<QString, QString>> FLog;
    qint64 FLogDropped = 0;
    std::atomic<bool> FStopping{false};
    int FCloseMs = 2000;

    std::thread FThread;
    // Network thread only.
    bool FConnected = false;
    bool FSocketUp = false;
    bool FToldAway = false; // the outage is in the log already
    int FDelayMs = 1000;
    QString FRefusal; // the broker's answer to the last connect, when it refused
};
