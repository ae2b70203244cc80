// A connection to the lab's archive over libpq. Every value reaches the server as a parameter of
// a statement whose text is fixed in the program, never spliced into SQL; samples go in and out
// by COPY. No password passes through here: libpq takes it from its own files (~/.pgpass, a
// service file) or the connection string, and any the connection knows is cut out of every
// error text before it is shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

struct pg_conn;
struct pg_result;

// What went wrong with the archive, its text cleaned of passwords. Away: the server could not be
// reached or the connection broke, so the same work may succeed later.
class EArchiveError : public std::runtime_error {
public:
    explicit EArchiveError(const QString& Text, bool Away = false);
    QString Message() const { return QString::fromUtf8(what()); }
    bool Away() const { return FAway; }

private:
    bool FAway;
};

// One parameter of a statement: its text as the server reads it, or NULL.
class TPgParam {
public:
    TPgParam() = default; // NULL
    TPgParam(const QString& Text) : FNull(false), FText(Text.toUtf8()) {}
    TPgParam(const char* Text) : FNull(false), FText(Text) {}
    TPgParam(const QByteArray& Text) : FNull(false), FText(Text) {}
    template <
        class TWhole,
        std::enable_if_t<std::is_integral_v<TWhole> && !std::is_same_v<TWhole, bool>, int> = 0>
    TPgParam(TWhole Value) : FNull(false), FText(QByteArray::number(qlonglong(Value))) {}
    TPgParam(bool Value) : FNull(false), FText(Value ? "true" : "false") {}
    // A number that reads back the same; NULL when it is not finite.
    TPgParam(double Value);

    bool IsNull() const { return FNull; }
    const QByteArray& Text() const { return FText; }

private:
    bool FNull = true;
    QByteArray FText;
};

// A statement's result, freed with it.
class TPgResult {
public:
    explicit TPgResult(pg_result* Result = nullptr) : FResult(Result) {}
    ~TPgResult();
    TPgResult(TPgResult&& Other) noexcept;
    TPgResult& operator=(TPgResult&& Other) noexcept;
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;

    int Rows() const;
    bool IsNull(int Row, int Column) const;
    QByteArray Bytes(int Row, int Column) const;
    QString Text(int Row, int Column) const { return QString::fromUtf8(Bytes(Row, Column)); }
    qint64 Whole(int Row, int Column) const; // 0 for NULL
    double Real(int Row, int Column) const;  // NaN for NULL
    bool Bool(int Row, int Column) const;    // false for NULL

private:
    pg_result* FResult;
};

class TPgConnection {
public:
    // Database: a libpq connection string (key=value pairs or a postgresql:// URI) or the name of
    // a service in a service file. Unless it or PGCONNECT_TIMEOUT says otherwise, connecting
    // gives up after ConnectTimeoutSeconds. Throws EArchiveError (Away) when it cannot connect.
    explicit TPgConnection(const QString& Database);
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    static constexpr int ConnectTimeoutSeconds = 5;

    // Still connected, as far as libpq knows.
    bool Ok() const;
    // What it was made with, for more connections to the same database.
    const QString& Database() const { return FDatabase; }
    // Runs one statement with its parameters; throws EArchiveError on any failure.
    TPgResult Exec(const char* Sql, const std::vector<TPgParam>& Params = {});
    // Runs statements of the program's own, without parameters, several in one text.
    void ExecScript(const char* Sql);
    // The statement's COPY ... FROM STDIN: Next fills Chunk with the next bytes, false at the
    // end. An exception from Next ends the COPY as failed and goes on to the caller.
    void CopyIn(const char* Sql, const std::function<bool(QByteArray& Chunk)>& Next);
    // The statement's COPY ... TO STDOUT: Take gets each message of data as it comes.
    void CopyOut(const char* Sql, const std::function<void(const char* Data, int Size)>& Take);

    // Transactions: Rollback never throws (a broken connection has none to end).
    void Begin() { Exec("BEGIN"); }
    void Commit() { Exec("COMMIT"); }
    void Rollback() noexcept;

    // The text with every password the connection knows cut out.
    QString Cleaned(const QString& Text) const;

private:
    // The connection's last error, cleaned, on one line.
    QString ConnectionError() const;
    [[noreturn]] void Fail(pg_result* Result, const char* What);
    void CheckCommand(pg_result* Result, const char* What);

    pg_conn* FConn = nullptr;
    QString FDatabase;
    QStringList FSecrets;
};

// A transaction that ends in Rollback unless Commit was called.
class TPgTransaction {
public:
    explicit TPgTransaction(TPgConnection& Connection) : FConnection(Connection) {
        FConnection.Begin();
    }
    ~TPgTransaction() {
        if (!FDone)
            FConnection.Rollback();
    }
    TPgTransaction(const TPgTransaction&) = delete;
    TPgTransaction& operator=(const TPgTransaction&) = delete;
    void Commit() {
        FConnection.Commit();
        FDone = true;
    }

private:
    TPgConnection& FConnection;
    bool FDone = false;
};
