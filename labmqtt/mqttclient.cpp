/*
 * Keeps one MQTT connection alive on its own thread and hands its events to virtual methods of a
 * derived class. Start has Prepare turn the settings into a configured libmosquitto handle, then
 * launches Run, which connects, pumps the network and retries after failures. The library's
 * callbacks fire inside that pump, so the connection flags need no lock. The state, the log and
 * the stop request cross threads under FLock. Stop asks Run to wind down within a time limit and
 * joins it.
 */
#include "labmqtt/mqttclient.h"

#include <mosquitto.h>

#include <QTime>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A broker gives a client up after one and a half keep-alive periods without a packet, here 45 s,
// and only then publishes the will of a connection that died silently.
constexpr int KeepAliveSeconds = 30;
// Waits run 1, 2, 4, 8, 16, 32 and then 60 s: the doubled 64000 is cut to this.
constexpr int MaxDelayMs = 60000;

// mosquitto_lib_init has to come before other library calls and is not thread-safe; call_once lets
// several clients be prepared at the same time.
void InitLibrary() {
    static std::once_flag Once;
    std::call_once(Once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO only says that the cause is in errno, so the caller passes the value it found
// there. The system's text is in the local encoding, the library's is read as UTF-8.
QString ErrorText(int Code, int Errno) {
    if (Code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(Errno));
    return QString::fromUtf8(mosquitto_strerror(Code));
}

// "host:port", with brackets around an IPv6 address.
QString BrokerText(const TBrokerAddress& A) {
    const QString Host = A.Host.contains(':') ? '[' + A.Host + ']' : A.Host;
    return Host + ':' + QString::number(A.Port);
}

} // namespace

QString LabLinkText(const TLabLinkState& S) {
    switch (S.Kind) {
    case TLabLinkState::Off:
        return S.Reason.isEmpty() ? QStringLiteral("Lab off") : "Lab off: " + S.Reason;
    case TLabLinkState::Connecting:
        return "Lab: connecting to " + S.Broker;
    case TLabLinkState::Connected:
        return "Lab: " + S.Broker;
    case TLabLinkState::Away:
        return "Lab: " + S.Broker + " away since " + S.Since.time().toString("HH:mm:ss") +
               (S.Reason.isEmpty() ? QString() : " (" + S.Reason + ')');
    }
    return QString();
}

TMqttClient::TMqttClient(const TLabSettings& Settings) : FSettings(Settings) {}

TMqttClient::~TMqttClient() {
    // Does nothing when the derived destructor has already called Stop. It cannot replace that
    // call: by now the derived part is gone, and virtual calls from the thread would no longer
    // reach it.
    Stop(0);
    if (FMosq)
        mosquitto_destroy(FMosq);
}

TLabLinkState TMqttClient::State() const {
    std::lock_guard Guard(FLock);
    return FState;
}

// Empties the log and the count together. After 130 lines without a call it returns the first 100
// and one warning that 30 more were not kept.
TLabLogLines TMqttClient::TakeLog() {
    std::lock_guard Guard(FLock);
    TLabLogLines Lines(FLog.begin(), FLog.end());
    FLog.clear();
    if (FLogDropped > 0)
        Lines.emplace_back(
            QStringLiteral("Warning"),
            QStringLiteral("%1 more lines of the lab's broker were not kept.").arg(FLogDropped));
    FLogDropped = 0;
    return Lines;
}

void TMqttClient::Log(const QString& Level, const QString& Text) {
    std::lock_guard Guard(FLock);
    if (FLog.size() >= LogLinesKept)
        ++FLogDropped;
    else
        FLog.emplace_back(Level, Text);
}

// Since moves only when the kind changes, so repeated failures while Away keep the time at which
// the outage began.
void TMqttClient::SetState(TLabLinkState::TKind Kind, const QString& Reason) {
    std::lock_guard Guard(FLock);
    if (FState.Kind != Kind || !FState.Since.isValid())
        FState.Since = QDateTime::currentDateTime();
    FState.Kind = Kind;
    FState.Reason = Reason;
    FState.Broker = FBroker;
}

// Runs on the caller's thread before the network thread exists. Each failure leaves the state Off
// with its reason and logs one error; a handle already made stays in FMosq for the destructor.
bool TMqttClient::Prepare(const QByteArray& WillTopic, const QByteArray& WillPayload) {
    QString Reason;
    if (!ParseBrokerAddress(FSettings.Mqtt, FAddress, Reason)) {
        SetState(TLabLinkState::Off, Reason);
        Log("Error", "The lab's broker is not used. " + Reason + '.');
        return false;
    }
    FBroker = BrokerText(FAddress);
    QString Password;
    const bool HasPassword = !FSettings.MqttPasswordFile.trimmed().isEmpty();
    if (HasPassword && !ReadPasswordFile(FSettings.MqttPasswordFile.trimmed(), Password, Reason)) {
        SetState(TLabLinkState::Off, Reason);
        Log("Error", "The lab's broker " + FBroker + " is not used. " + Reason + '.');
        return false;
    }
    InitLibrary();
    // No client id and a clean session: the broker keeps no subscriptions between connections, so
    // a derived class has to subscribe again in each Connected(). The last argument comes back to
    // the callbacks as Self.
    FMosq = mosquitto_new(nullptr, true, this);
    const auto Refuse = [&](const QString& What, int Code) {
        const QString Why = What + ": " + ErrorText(Code, errno);
        SetState(TLabLinkState::Off, Why);
        Log("Error", "The lab's broker " + FBroker + " is not used. " + Why + '.');
        return false;
    };
    if (!FMosq)
        return Refuse(QStringLiteral("No MQTT client could be made"), MOSQ_ERR_ERRNO);
    mosquitto_connect_callback_set(FMosq, OnConnect);
    mosquitto_disconnect_callback_set(FMosq, OnDisconnect);
    mosquitto_message_callback_set(FMosq, OnMessage);
    mosquitto_publish_callback_set(FMosq, OnPublish);
    mosquitto_subscribe_callback_set(FMosq, OnSubscribe);
    mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    const QByteArray User = FSettings.MqttUser.trimmed().toUtf8();
    const QByteArray Secret = Password.toUtf8();
    if (!User.isEmpty() || HasPassword) {
        if (const int Code =
                mosquitto_username_pw_set(FMosq, User.isEmpty() ? nullptr : User.constData(),
                                          HasPassword ? Secret.constData() : nullptr))
            return Refuse(QStringLiteral("The user name is refused"), Code);
    }
    if (FAddress.Tls) {
        const QByteArray Ca = FSettings.MqttCaFile.trimmed().toLocal8Bit();
        const QByteArray Cert = FSettings.MqttCertFile.trimmed().toLocal8Bit();
        const QByteArray Key = FSettings.MqttKeyFile.trimmed().toLocal8Bit();
        if (Ca.isEmpty())
            mosquitto_int_option(FMosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const int Code = mosquitto_tls_set(FMosq, Ca.isEmpty() ? nullptr : Ca.constData(), nullptr,
                                           Cert.isEmpty() ? nullptr : Cert.constData(),
                                           Key.isEmpty() ? nullptr : Key.constData(), nullptr);
        if (Code != MOSQ_ERR_SUCCESS)
            return Refuse(QStringLiteral("The TLS files (CA, certificate, key) cannot be used"),
                          Code);
    }
    // The will travels in the CONNECT packet, so it must be set before Run connects. It is
    // retained: whoever subscribes after the loss still gets it.
    if (!WillTopic.isEmpty())
        if (const int Code =
                mosquitto_will_set(FMosq, WillTopic.constData(), int(WillPayload.size()),
                                   WillPayload.constData(), 1, true))
            return Refuse(QStringLiteral("The last will is refused"), Code);
    return true;
}

// To be called once, on a fully constructed object: virtual methods may run on the new thread at
// once, and assigning to a std::thread that is still joinable ends the program.
bool TMqttClient::Start(const QByteArray& WillTopic, const QByteArray& WillPayload) {
    if (!Prepare(WillTopic, WillPayload))
        return false;
    SetState(TLabLinkState::Connecting, QString());
    FThread = std::thread([this] { Run(); });
    return true;
}

void TMqttClient::Stop(int CloseMs) {
    if (!FThread.joinable())
        return;
    {
        // FStopping changes under the lock that Run waits with, otherwise the wake-up could fall
        // between its check and its sleep and be missed until the next attempt.
        std::lock_guard Guard(FLock);
        if (FStopping)
            return;
        FStopping = true;
        FCloseMs = std::max(CloseMs, 0);
    }
    FWait.notify_all();
    FThread.join();
}

int TMqttClient::Publish(const QByteArray& Topic, const QByteArray& Payload, int Qos, bool Retain,
                         int* Mid) {
    return mosquitto_publish(FMosq, Mid, Topic.constData(), int(Payload.size()),
                             Payload.constData(), Qos, Retain);
}

int TMqttClient::Subscribe(const QByteArray& Pattern, int Qos) {
    return mosquitto_subscribe(FMosq, nullptr, Pattern.constData(), Qos);
}

// Ends an attempt or a connection. The broker's own refusal, kept by OnConnect, says more than the
// loop's error and takes its place. FToldAway limits the warning to one for each outage, however
// many retries fail.
void TMqttClient::Lost(const QString& Reason) {
    const bool WasConnected = FConnected;
    FConnected = false;
    FSocketUp = false;
    if (WasConnected)
        Disconnected();
    const QString Why = FRefusal.isEmpty() ? Reason : FRefusal;
    FRefusal.clear();
    SetState(TLabLinkState::Away, Why);
    if (!FToldAway && !FStopping)
        Log("Warning",
            "The lab's broker " + FBroker + " cannot be reached (" + Why + "); trying again.");
    FToldAway = true;
}

void TMqttClient::Run() {
    using TClock = std::chrono::steady_clock;
    const QByteArray Host = FAddress.Host.toUtf8();
    TClock::time_point NextAttempt = TClock::now();
    TClock::time_point CloseBy = TClock::time_point::max();
    TClock::time_point DisconnectBy = TClock::time_point::max();
    TClock::time_point EndBy = TClock::time_point::max();
    bool Disconnecting = false;
    for (;;) {
        bool Stopping;
        {
            std::lock_guard Guard(FLock);
            Stopping = FStopping;
        }
        // Taken once, on the first turn that sees the stop. With 2000 ms, Closing() hears that it
        // is late from 1200 ms, the disconnect goes out at 1800 ms at the latest, and the loop
        // ends at 2000 ms.
        if (Stopping && CloseBy == TClock::time_point::max()) {
            std::lock_guard Guard(FLock);
            const TClock::time_point Now = TClock::now();
            CloseBy = Now + std::chrono::milliseconds(FCloseMs * 6 / 10);
            DisconnectBy = Now + std::chrono::milliseconds(FCloseMs * 9 / 10);
            EndBy = Now + std::chrono::milliseconds(FCloseMs);
        }
        if (Stopping && !FSocketUp)
            break;
        if (!FSocketUp) {
            std::unique_lock Guard(FLock);
            // True means a stop cut the wait short; the next turn then leaves the loop, as no
            // socket is up.
            if (FWait.wait_until(Guard, NextAttempt, [this] { return bool(FStopping); }))
                continue;
            // SetState and Lost take FLock themselves; holding it here would deadlock.
            Guard.unlock();
            // During an outage the state stays Away through the retries, which keeps its start
            // time and reason on show.
            if (FState.Kind != TLabLinkState::Away)
                SetState(TLabLinkState::Connecting, QString());
            errno = 0;
            const int Code =
                mosquitto_connect_async(FMosq, Host.constData(), FAddress.Port, KeepAliveSeconds);
            if (Code != MOSQ_ERR_SUCCESS) {
                Lost(ErrorText(Code, errno));
                NextAttempt = TClock::now() + std::chrono::milliseconds(FDelayMs);
                FDelayMs = std::min(FDelayMs * 2, MaxDelayMs);
                continue;
            }
            // Only the attempt is under way; FConnected follows when OnConnect gets the broker's
            // acceptance.
            FSocketUp = true;
        }
        // Closing() stands first in the condition, so it runs on every turn until the disconnect,
        // even past the deadline.
        if (Stopping && FConnected && !Disconnecting &&
            (Closing(TClock::now() >= CloseBy) || TClock::now() >= DisconnectBy)) {
            // A clean disconnect makes the broker discard the will, so any farewell message must
            // have been published from Closing() before this.
            mosquitto_disconnect(FMosq);
            Disconnecting = true;
        }
        if (Stopping && (!FConnected || TClock::now() >= EndBy)) {
            // Not connected yet, or the DISCONNECT could not go out: the broker tells the will.
            break;
        }
        if (FConnected && !Stopping)
            Turn();
        errno = 0;
        // Waits up to LoopMs for traffic, which also bounds how long an idle connection takes to
        // notice a stop or get its next Turn().
        const int Code = mosquitto_loop(FMosq, LoopMs, 1);
        if (Code != MOSQ_ERR_SUCCESS) {
            // After our own disconnect an error is the expected end, not an outage to log and
            // retry.
            if (Disconnecting)
                break;
            Lost(ErrorText(Code, errno));
            NextAttempt = TClock::now() + std::chrono::milliseconds(FDelayMs);
            FDelayMs = std::min(FDelayMs * 2, MaxDelayMs);
        }
    }
    FConnected = false;
    FSocketUp = false;
    SetState(TLabLinkState::Off, QString());
}

void TMqttClient::OnConnect(mosquitto*, void* Self, int Code) {
    auto* C = static_cast<TMqttClient*>(Self);
    if (Code != 0) {
        // Kept for Lost, which runs when the loop then fails. The delay is not reset, so a broker
        // that keeps refusing is asked ever less often.
        C->FRefusal = QString::fromUtf8(mosquitto_connack_string(Code));
        return;
    }
    C->FConnected = true;
    C->FDelayMs = 1000;
    C->FRefusal.clear();
    C->SetState(TLabLinkState::Connected, QString());
    C->Log("Info", "Connected to the lab's broker " + C->FBroker + '.');
    C->FToldAway = false;
    C->Connected();
}

// Runs inside mosquitto_loop, before Lost sees the error. Clearing the flag here keeps Lost from
// calling Disconnected() a second time.
void TMqttClient::OnDisconnect(mosquitto*, void* Self, int Code) {
    auto* C = static_cast<TMqttClient*>(Self);
    (void)Code;
    if (C->FConnected) {
        C->FConnected = false;
        C->Disconnected();
    }
}

void TMqttClient::OnMessage(mosquitto*, void* Self, const mosquitto_message* M) {
    auto* C = static_cast<TMqttClient*>(Self);
    if (!M || !M->topic)
        return;
    // Copies both, since the library frees the message after the callback. An empty message may
    // have a null payload and becomes an empty array.
    C->Received(QByteArray(M->topic),
                QByteArray(static_cast<const char*>(M->payload), M->payload ? M->payloadlen : 0));
}

void TMqttClient::OnSubscribe(mosquitto*, void* Self, int, int, const int*) {
    static_cast<TMqttClient*>(Self)->Subscribed();
}

// For QoS 0 this comes once the message is sent, for QoS 1 once the broker has confirmed it; Mid
// matches the one Publish gave out.
void TMqttClient::OnPublish(mosquitto*, void* Self, int Mid) {
    static_cast<TMqttClient*>(Self)->Acknowledged(Mid);
}
