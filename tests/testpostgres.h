// A PostgreSQL server of the test program's own: a fresh cluster in a temporary folder (initdb),
// listening on 127.0.0.1 at a free port with its socket in that folder, trusting the test's own
// role on the loopback; stopped (immediately) and removed at the end. PostgreSQL refuses to run
// as root, so when the tests do, the folder goes to the postgres user and initdb and pg_ctl run
// as that user. Never the system's service, never the user's settings.
//
// In a test program: CM_TEST_POSTGRES; once, then fixtures derived from PostgresTest, each test
// in a database of its own (Database()). Without an installed server the tests are skipped,
// saying why.
#pragma once

#include "labarchive/pgconnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

class TestPostgres {
public:
    static constexpr char Role[] = "cm_test";

    // The bin folder of the newest installed server; empty when there is none.
    static QString binFolder() {
        QStringList versions =
            QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : versions) {
            const QString bin = "/usr/lib/postgresql/" + v + "/bin";
            if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/pg_ctl"))
                return bin;
        }
        return QString();
    }

    ~TestPostgres() { stop(); }

    // Makes the cluster and starts it; false with the reason.
    bool start(QString& why) {
        FBin = binFolder();
        if (FBin.isEmpty()) {
            why = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
            return false;
        }
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/cm-postgres-XXXXXX");
        if (!FDir->isValid()) {
            why = "no temporary folder: " + FDir->errorString();
            return false;
        }
        if (geteuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (!user) {
                why = "running as root, and there is no postgres user to run PostgreSQL as";
                return false;
            }
            FUid = user->pw_uid;
            FGid = user->pw_gid;
            if (::chown(QFile::encodeName(FDir->path()).constData(), FUid, FGid) != 0) {
                why = "cannot give the folder to postgres";
                return false;
            }
        }
        if (!run("initdb",
                 {"-D", data(), "-U", Role, "--auth=trust", "-E", "UTF8", "--no-locale",
                  "--no-sync"},
                 why))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            FPort = freePort();
            if (startAgain(why))
                return true;
        }
        return false;
    }

    // Starts the stopped server again, on the same port.
    bool startAgain(QString& why) {
        // No fsync: only the machine's crash loses what the server wrote, never its own. Commits
        // stay synchronous, so that a stop in the middle keeps every commit a client was told of.
        const QString options = QString("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off "
                                        "-c full_page_writes=off")
                                    .arg(FPort)
                                    .arg(FDir->path());
        FRunning = run("pg_ctl",
                       {"-D", data(), "-l", FDir->filePath("server.log"), "-o", options, "-w", "-t",
                        "60", "start"},
                       why);
        if (!FRunning) {
            why += "\n" + log();
            stop(); // a server that came up all the same (a full disk) must not outlive the test
        }
        return FRunning;
    }

    // Stops it at once, as a crash or a power cut would.
    bool stop() {
        // Its pid file says a server may be up, though its start was not seen to succeed.
        if (!FRunning && !(FDir && QFile::exists(data() + "/postmaster.pid")))
            return true;
        QString why;
        FRunning = !run("pg_ctl", {"-D", data(), "-m", "immediate", "-w", "stop"}, why);
        return !FRunning;
    }

    bool running() const { return FRunning; }
    int port() const { return FPort; }
    QString log() const {
        QFile f(FDir ? FDir->filePath("server.log") : QString());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
    }

    // The connection string of a database of this server.
    QString conninfo(const QString& database = "postgres") const {
        return QString("host=127.0.0.1 port=%1 user=%2 dbname=%3")
            .arg(FPort)
            .arg(Role)
            .arg(database);
    }

    // A new database of its own: its connection string.
    QString createDatabase() {
        const QString name = QString("cm_test_%1").arg(++FDatabases);
        TPgConnection admin(conninfo());
        admin.ExecScript(("CREATE DATABASE " + name).toUtf8().constData());
        return conninfo(name);
    }

private:
    QString data() const { return FDir->filePath("data"); }

    bool run(const QString& tool, const QStringList& args, QString& why) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(FDir->path());
        if (FUid != 0)
            p.start("runuser", QStringList{"-u", "postgres", "--", FBin + "/" + tool} + args);
        else
            p.start(FBin + "/" + tool, args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            why = tool + " did not finish";
            return false;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            why = tool + " failed: " + QString::fromLocal8Bit(p.readAll());
            return false;
        }
        return true;
    }

    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

    QString FBin;
    std::unique_ptr<QTemporaryDir> FDir;
    uid_t FUid = 0;
    gid_t FGid = 0;
    int FPort = 0;
    bool FRunning = false;
    int FDatabases = 0;
};

// The server of the test program, started before its first test.
class PostgresEnvironment : public ::testing::Environment {
public:
    static TestPostgres* server() { return FServer.get(); }
    // Why there is no server: empty when there is one; FailNotSkip when it is installed but
    // would not start, which fails the tests rather than skipping them.
    static QString reason() { return FReason; }
    static bool failNotSkip() { return FFail; }

    void SetUp() override {
        auto server = std::make_unique<TestPostgres>();
        QString why;
        if (server->start(why)) {
            FServer = std::move(server);
            return;
        }
        FReason = why;
        FFail = !TestPostgres::binFolder().isEmpty();
    }
    void TearDown() override { FServer.reset(); }

private:
    static inline std::unique_ptr<TestPostgres> FServer;
    static inline QString FReason;
    static inline bool FFail = false;
};

#define CM_TEST_POSTGRES                                                                           \
    static ::testing::Environment* const cmTestPostgres =                                          \
        ::testing::AddGlobalTestEnvironment(new PostgresEnvironment)

// A test in a database of its own on the program's server.
class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = PostgresEnvironment::server();
        if (!server) {
            if (PostgresEnvironment::failNotSkip())
                FAIL() << PostgresEnvironment::reason().toStdString();
            GTEST_SKIP() << PostgresEnvironment::reason().toStdString();
        }
        if (!server->running()) {
            QString why;
            ASSERT_TRUE(server->startAgain(why)) << why.toStdString();
        }
        ASSERT_NO_THROW(database = server->createDatabase());
    }

    TestPostgres* server = nullptr;
    QString database; // its connection string
};
