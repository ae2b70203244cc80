// A Mosquitto broker of the test's own on a free loopback port (no persistence, anonymous or
// with a password file), and a subscriber on libmosquitto that keeps what it hears.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <mosquitto.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Gives a test a live MQTT broker process and a client to watch it with. The TMosquitto
// constructor picks a port and writes mosquitto.conf into a temporary folder; useTls() appends to
// that file, so it belongs before start(), which launches the process and polls the port.
// TSubscriber connects to such a port and lets libmosquitto's network thread fill a list under a
// mutex, of which the test thread takes copies.
inline constexpr char MosquittoPath[] = "/usr/sbin/mosquitto";

// A macro because GTEST_SKIP() returns from the function it stands in: written in a test body or
// SetUp(), it leaves that one.
#define SKIP_WITHOUT_MOSQUITTO()                                                                   \
    do {                                                                                           \
        if (!QFile::exists(MosquittoPath))                                                         \
            GTEST_SKIP() << "mosquitto is not installed (" << MosquittoPath << ")";                \
    } while (false)

// A port no one listens on now, on 127.0.0.1.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    // The address still carries port 0, which makes the kernel choose a free one; getsockname()
    // then tells which. If either call fails, the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A completed TCP handshake is proof enough of a listener. Nothing is sent, so it works alike for
// plain and TLS listeners.
inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class TMosquitto {
public:
    // With a user, the broker takes only that user with that password.
    explicit TMosquitto(const QString& user = QString(), const QString& password = QString())
        : FPort(FreeLoopbackPort()) {
        // Without persistence a broker that is stopped and started again has lost its retained
        // messages and sessions.
        QString conf = QString("listener %1 127.0.0.1\npersistence false\n").arg(FPort);
        if (::geteuid() == 0)
            conf += "user root\n"; // else it would drop to a user who cannot read the folder
        if (user.isEmpty()) {
            conf += "allow_anonymous true\n";
        } else {
            // execute() blocks until mosquitto_passwd ends, so the password file is written before
            // the broker starts.
            const QString file = FDir.filePath("passwords");
            QProcess::execute("mosquitto_passwd", {"-b", "-c", file, user, password});
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            conf += "allow_anonymous false\npassword_file " + file + "\n";
        }
        QFile f(FDir.filePath("mosquitto.conf"));
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~TMosquitto() { stop(); }

    // Makes it a TLS listener with a CA of the test's own (caFile()); with clientCertificates
    // it takes only clients with a certificate of that CA (clientCertFile(), clientKeyFile()).
    // False when openssl could not make the files.
    bool useTls(bool clientCertificates) {
        const QString ext = FDir.filePath("ext");
        QFile e(ext);
        if (!e.open(QIODevice::WriteOnly))
            return false;
        // Clients that check the host name compare the address in url() with this entry of the
        // server's certificate.
        e.write("subjectAltName=IP:127.0.0.1\n");
        // Closing flushes the text to disk, where openssl, another process, reads it.
        e.close();
        // Runs openssl inside the temporary folder, so that relative names such as ca.crt end up
        // there.
        const auto ssl = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(FDir.path());
            p.start("openssl", args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        // With -nodes the keys are not encrypted; otherwise a passphrase would be asked for.
        const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes"};
        // Two steps: req makes a key and a signing request, x509 has the CA sign it. For "server"
        // that leaves server.key, server.csr and server.crt.
        const auto signedBy = [&](const QString& name, const QString& cn) {
            return ssl(QStringList{"req"} + key +
                       QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                   "/CN=" + cn}) &&
                   ssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", ext});
        };
        // The CA comes first, since signedBy() needs ca.crt and ca.key. The first failure ends the
        // chain, before the configuration is touched.
        if (!ssl(QStringList{"req", "-x509"} + key +
                 QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                             "/CN=Charge Monitor test CA"}) ||
            !signedBy("server", "127.0.0.1") || !signedBy("client", "station"))
            return false;
        // Appended, because these options belong to the listener the constructor has already
        // written.
        QFile f(FDir.filePath("mosquitto.conf"));
        if (!f.open(QIODevice::Append))
            return false;
        f.write(QString("cafile %1\ncertfile %2\nkeyfile %3\nrequire_certificate %4\n")
                    .arg(caFile(), FDir.filePath("server.crt"), FDir.filePath("server.key"),
                         clientCertificates ? "true" : "false")
                    .toUtf8());
        // Set only after everything else worked; from here url() says mqtts.
        FTls = true;
        return true;
    }
    QString caFile() const { return FDir.filePath("ca.crt"); }
    QString clientCertFile() const { return FDir.filePath("client.crt"); }
    QString clientKeyFile() const { return FDir.filePath("client.key"); }

    // Starts the broker and waits until its port accepts; false (with its output) otherwise.
    bool start() {
        FProcess.start(MosquittoPath, {"-c", FDir.filePath("mosquitto.conf")});
        if (!FProcess.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(20000);
        while (!PortAccepts(FPort)) {
            // A broker that has exited, say over a bad configuration, ends the wait at once
            // instead of using up the 20 seconds.
            if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning) {
                ADD_FAILURE() << "mosquitto did not listen: " << output().constData();
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }
    // Kills it at once, as a crash or a pulled cable would.
    void stop() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        // SIGKILL cannot be caught, so clients get no orderly goodbye, and it also ends a broker
        // that pause() has stopped.
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    // Stops it dead and lets it go on: a broker that hangs.
    void pause() { ::kill(pid_t(FProcess.processId()), SIGSTOP); }
    // While the broker is stopped its sockets stay open, and the kernel may even complete new
    // connections; clients merely get no answers until this.
    void resume() { ::kill(pid_t(FProcess.processId()), SIGCONT); }
    int port() const { return FPort; }
    QString url() const {
        return QString(FTls ? "mqtts://127.0.0.1:%1" : "mqtt://127.0.0.1:%1").arg(FPort);
    }
    // readAll() hands over only what is new since the last call, so it is added to FOutput and the
    // whole text so far is returned.
    QByteArray output() { return FOutput += FProcess.readAll(); }

private:
    // Declared before FProcess and so destroyed after it: the folder outlasts the process that
    // uses it.
    QTemporaryDir FDir;
    int FPort;
    QProcess FProcess;
    QByteArray FOutput;
    bool FTls = false;
};

struct THeard {
    QByteArray topic;
    QByteArray payload;
    // The level of delivery: the subscription asks for 1, so a message published at 2 arrives with
    // 1.
    int qos = 0;
    // True for a message the broker had stored before the subscription; one published with retain
    // while the subscriber listens arrives with false.
    bool retained = false;
};

// Subscribes to a pattern and keeps every message, in the order heard.
class TSubscriber {
public:
    TSubscriber() {
        mosquitto_lib_init();
        // With no id given the library makes up a random one, so several subscribers do not push
        // each other off the broker. The callbacks get this pointer as self.
        FMosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(FMosq, [](mosquitto*, void* self,
                                                 const mosquitto_message* m) {
            auto* s = static_cast<TSubscriber*>(self);
            std::lock_guard guard(s->FLock);
            // The library frees the message after the callback, hence the copies. The payload goes
            // by its length, as it may contain zero bytes.
            s->FHeard.push_back({m->topic,
                                 QByteArray(static_cast<const char*>(m->payload), m->payloadlen),
                                 m->qos, m->retain});
        });
        mosquitto_subscribe_callback_set(FMosq, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<TSubscriber*>(self)->FSubscribed = true;
        });
        // Subscribing here, once the broker has accepted the connection, also renews the
        // subscription when the network thread reconnects after a broker restart.
        mosquitto_connect_callback_set(FMosq, [](mosquitto* mosq, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(mosq, nullptr,
                                    static_cast<TSubscriber*>(self)->FPattern.constData(), 1);
        });
    }
    ~TSubscriber() {
        // The thread must have ended before the client is destroyed, or a callback could still
        // reach into this object.
        mosquitto_disconnect(FMosq);
        mosquitto_loop_stop(FMosq, true);
        mosquitto_destroy(FMosq);
        mosquitto_lib_cleanup();
    }
    // Connects and waits until the subscription stands.
    bool listen(int port, const QByteArray& pattern = "chargemonitor/#") {
        // Set before the network thread starts, because the connect callback reads it there.
        FPattern = pattern;
        if (mosquitto_connect(FMosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(FMosq) != MOSQ_ERR_SUCCESS)
            return false;
        return waitUntil([this] { return bool(FSubscribed); });
    }
    // A message of the test's own, as a peer would send it.
    bool publish(const QByteArray& topic, const QByteArray& payload, bool retain = false) {
        // True means the library took the message, not that the broker has it. If the pattern
        // covers the topic, this subscriber hears it too.
        return mosquitto_publish(FMosq, nullptr, topic.constData(), int(payload.size()),
                                 payload.constData(), 1, retain) == MOSQ_ERR_SUCCESS;
    }
    std::vector<THeard> heard() const {
        std::lock_guard guard(FLock);
        return FHeard;
    }
    std::vector<THeard> heardOn(const QByteArray& topic) const {
        std::vector<THeard> out;
        // heard() returns a copy, so the lock is not held while filtering.
        for (const THeard& h : heard())
            if (h.topic == topic)
                out.push_back(h);
        return out;
    }
    void forget() {
        std::lock_guard guard(FLock);
        FHeard.clear();
    }
    // The condition is tried before the deadline is looked at, so it runs at least once, on the
    // caller's thread.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    mosquitto* FMosq = nullptr;
    QByteArray FPattern;
    mutable std::mutex FLock;
    std::vector<THeard> FHeard;
    // Written by the network thread and polled by listen(), hence atomic.
    std::atomic<bool> FSubscribed{false};
};
