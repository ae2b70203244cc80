/*
 * Wraps libpq so that every failure in a call surfaces as an EArchiveError, with the connection's
 * passwords masked and a flag saying whether the cause may pass. The constructor connects or
 * throws; Exec, ExecScript, CopyIn and CopyOut then work on the one connection, and their errors
 * run through Fail, which frees the result and throws. Values travel as text both ways: TPgParam
 * writes them and TPgResult, the sole owner of its result, parses them. Both copy methods read the
 * connection to its end, even when a callback throws, because libpq takes no new command before
 * that.
 */
#include "labarchive/pgconnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// One line, the whitespace libpq puts between its lines and before its hints collapsed.
QString OneLine(const char* Text) {
    return QString::fromUtf8(Text ? Text : "").simplified();
}

// Errors of the server that pass: it is away, shutting down, out of room, or the statement lost
// a race with another; the same work may go through later.
bool PassingState(const char* State) {
    // No SQLSTATE means the server sent no verdict; Fail then goes by the connection's state
    // alone.
    if (!State)
        return false;
    const QByteArray S(State);
    // By prefix: 40001 (a serialization failure) and 57P01 (a shutdown) pass, while 23505 (a
    // duplicate key) and 57014 (a cancelled query) do not.
    return S.startsWith("08") || S.startsWith("53") || S.startsWith("57P") || S.startsWith("40");
}

// The password of a connection string (key=value or URI), if it names one.
QString PasswordOf(const QString& Database) {
    char* Error = nullptr;
    // A malformed string gives null here, so the loop is skipped and the password stays empty.
    PQconninfoOption* Options = PQconninfoParse(Database.toUtf8().constData(), &Error);
    PQfreemem(Error);
    QString Password;
    for (PQconninfoOption* O = Options; O && O->keyword; ++O)
        if (qstrcmp(O->keyword, "password") == 0 && O->val)
            Password = QString::fromUtf8(O->val);
    PQconninfoFree(Options);
    return Password;
}

bool IsConnectionString(const QString& Database) {
    // "host=db dbname=runs" counts as a connection string; a plain "archive" does not and is
    // looked up as a libpq service name.
    return Database.contains(QLatin1Char('=')) ||
           Database.startsWith(QLatin1String("postgresql://")) ||
           Database.startsWith(QLatin1String("postgres://"));
}

} // namespace

EArchiveError::EArchiveError(const QString& Text, bool Away)
    : std::runtime_error(Text.toStdString()), FAway(Away) {}

TPgParam::TPgParam(double Value) {
    // A NaN or infinity leaves before FNull is cleared, so it goes to the server as NULL; Real
    // turns NULL back into NaN.
    if (!std::isfinite(Value))
        return;
    char Text[32];
    // The shortest text that reads back to the same double, whatever the locale: 0.1 becomes
    // "0.1". No double needs more than 24 characters this way, so 32 suffice.
    const auto End = std::to_chars(Text, Text + sizeof Text, Value).ptr;
    FNull = false;
    FText = QByteArray(Text, int(End - Text));
}

TPgResult::~TPgResult() {
    PQclear(FResult);
}

TPgResult::TPgResult(TPgResult&& Other) noexcept : FResult(Other.FResult) {
    // Both owners would otherwise clear the same result.
    Other.FResult = nullptr;
}

TPgResult& TPgResult::operator=(TPgResult&& Other) noexcept {
    // Without this test a self-assignment would free the result and then drop it.
    if (this != &Other) {
        PQclear(FResult);
        FResult = Other.FResult;
        Other.FResult = nullptr;
    }
    return *this;
}

int TPgResult::Rows() const {
    return FResult ? PQntuples(FResult) : 0;
}

bool TPgResult::IsNull(int Row, int Column) const {
    // An empty TPgResult counts as NULL everywhere, which keeps the readers below off the null
    // pointer.
    return !FResult || PQgetisnull(FResult, Row, Column) != 0;
}

QByteArray TPgResult::Bytes(int Row, int Column) const {
    if (IsNull(Row, Column))
        return QByteArray();
    // A copy, so it outlives the result. It is the server's text form of the value: a bytea
    // arrives still encoded.
    return QByteArray(PQgetvalue(FResult, Row, Column), PQgetlength(FResult, Row, Column));
}

qint64 TPgResult::Whole(int Row, int Column) const {
    // 0 stands for NULL as well as for text that is no whole number, such as "12.5"; ask IsNull
    // where the difference matters.
    return IsNull(Row, Column) ? 0 : Bytes(Row, Column).toLongLong();
}

double TPgResult::Real(int Row, int Column) const {
    if (IsNull(Row, Column))
        return std::numeric_limits<double>::quiet_NaN();
    const QByteArray Text = Bytes(Row, Column);
    double Value = std::numeric_limits<double>::quiet_NaN();
    // Text that does not parse, or is out of a double's range, leaves Value at NaN.
    std::from_chars(Text.constData(), Text.constData() + Text.size(), Value);
    return Value;
}

bool TPgResult::Bool(int Row, int Column) const {
    return !IsNull(Row, Column) && Bytes(Row, Column) == "t";
}

TPgConnection::TPgConnection(const QString& Database) : FDatabase(Database) {
    const QString Trimmed = Database.trimmed();
    if (Trimmed.isEmpty())
        throw EArchiveError(QStringLiteral("No archive is set"));
    const QByteArray Value = Trimmed.toUtf8();
    const QByteArray Timeout = QByteArray::number(ConnectTimeoutSeconds);
    // Ours first: the connection string's own come later and win.
    std::vector<const char*> Keys, Values;
    // A parameter given here would beat the environment variable, so ours is passed only when that
    // is unset.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) {
        Keys.push_back("connect_timeout");
        Values.push_back(Timeout.constData());
    }
    Keys.push_back("application_name");
    Values.push_back("charge-monitor");
    Keys.push_back("client_encoding");
    Values.push_back("UTF8");
    if (IsConnectionString(Trimmed)) {
        // The whole string goes in as dbname; the final 1 given to PQconnectdbParams has libpq
        // expand it into its separate settings.
        Keys.push_back("dbname");
        FSecrets << PasswordOf(Trimmed);
    } else {
        Keys.push_back("service");
    }
    Values.push_back(Value.constData());
    // libpq reads both arrays up to a null key. They hold bare pointers, so Value and Timeout must
    // live until the call returns.
    Keys.push_back(nullptr);
    Values.push_back(nullptr);
    FSecrets << qEnvironmentVariable("PGPASSWORD");
    FConn = PQconnectdbParams(Keys.data(), Values.data(), 1);
    // The password libpq settled on may come from a password file, which neither the string nor
    // the environment shows.
    if (FConn && PQstatus(FConn) == CONNECTION_OK && PQpass(FConn))
        FSecrets << QString::fromUtf8(PQpass(FConn));
    // Replacing an empty string would put asterisks between all the characters of a message in
    // Cleaned.
    FSecrets.removeAll(QString());
    FSecrets.removeDuplicates();
    if (!FConn || PQstatus(FConn) != CONNECTION_OK) {
        // The message belongs to the connection and must be copied before PQfinish frees it.
        const QString Why = ConnectionError();
        PQfinish(FConn);
        FConn = nullptr;
        throw EArchiveError(QStringLiteral("Cannot connect to the archive: ") + Why, true);
    }
    // The server's notices (a table that is there already) are nobody's business here.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
    // Reals as text read back to the same double, also from servers before 12.
    Exec("SET extra_float_digits = 3");
}

TPgConnection::~TPgConnection() {
    PQfinish(FConn);
}

bool TPgConnection::Ok() const {
    // Tells what libpq last noticed, without asking the server: a dropped connection shows only
    // after a call has failed on it.
    return FConn && PQstatus(FConn) == CONNECTION_OK;
}

QString TPgConnection::Cleaned(const QString& Text) const {
    QString Out = Text;
    for (const QString& Secret : FSecrets)
        Out.replace(Secret, QStringLiteral("********"));
    return Out;
}

QString TPgConnection::ConnectionError() const {
    const QString Text = FConn ? OneLine(PQerrorMessage(FConn)) : QStringLiteral("out of memory");
    return Cleaned(Text.isEmpty() ? QStringLiteral("no reason given") : Text);
}

// Takes ownership of Result, which may be null, and never returns. What completes the sentence
// "The archive could not ...".
void TPgConnection::Fail(pg_result* Result, const char* What) {
    QString Text;
    const char* State = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
    if (Result && PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY)) {
        Text = OneLine(PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY));
        if (const char* Detail = PQresultErrorField(Result, PG_DIAG_MESSAGE_DETAIL))
            Text += QStringLiteral(" (") + OneLine(Detail) + QLatin1Char(')');
    } else {
        Text = OneLine(Result ? PQresultErrorMessage(Result) : PQerrorMessage(FConn));
    }
    // State points into Result, so it is judged before the PQclear.
    const bool Away = !Ok() || PassingState(State);
    PQclear(Result);
    if (Text.isEmpty())
        Text = QStringLiteral("no reason given");
    Text = Cleaned(Text);
    if (!Ok())
        throw EArchiveError(QStringLiteral("The connection to the archive was lost: ") + Text,
                            true);
    throw EArchiveError(
        QStringLiteral("The archive could not %1: %2").arg(QString::fromLatin1(What), Text), Away);
}

void TPgConnection::CheckCommand(pg_result* Result, const char* What) {
    // A null result, as when memory runs out, counts as a fatal error. On success the result stays
    // with the caller; on failure Fail has freed it.
    const ExecStatusType Status = Result ? PQresultStatus(Result) : PGRES_FATAL_ERROR;
    if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
        Fail(Result, What);
}

TPgResult TPgConnection::Exec(const char* Sql, const std::vector<TPgParam>& Params) {
    if (!FConn)
        throw EArchiveError(QStringLiteral("Not connected to the archive"), true);
    std::vector<const char*> Values;
    Values.reserve(Params.size());
    for (const TPgParam& P : Params)
        Values.push_back(P.IsNull() ? nullptr : P.Text().constData());
    // Parameters go as text with their types left to the server, and the last 0 asks for text
    // results, which Whole, Real and Bool rely on.
    pg_result* Result =
        PQexecParams(FConn, Sql, int(Values.size()), nullptr, Values.data(), nullptr, nullptr, 0);
    CheckCommand(Result, "run a statement");
    return TPgResult(Result);
}

void TPgConnection::ExecScript(const char* Sql) {
    if (!FConn)
        throw EArchiveError(QStringLiteral("Not connected to the archive"), true);
    // Unlike PQexecParams, PQexec accepts several statements in one string; it stops at the first
    // error and returns the last result.
    pg_result* Result = PQexec(FConn, Sql);
    CheckCommand(Result, "run a statement");
    PQclear(Result);
}

void TPgConnection::Rollback() noexcept {
    // Nothing is reported, so this can run while another error is being handled. On a lost
    // connection there is nothing to send: the server drops the open transaction itself.
    if (FConn && PQstatus(FConn) == CONNECTION_OK)
        PQclear(PQexec(FConn, "ROLLBACK"));
}

// Next fills Chunk and returns true while there is more; what it leaves there when returning false
// is not sent. Chunks may end anywhere, even inside a row.
void TPgConnection::CopyIn(const char* Sql, const std::function<bool(QByteArray& Chunk)>& Next) {
    if (!FConn)
        throw EArchiveError(QStringLiteral("Not connected to the archive"), true);
    pg_result* Start = PQexec(FConn, Sql);
    if (!Start || PQresultStatus(Start) != PGRES_COPY_IN)
        Fail(Start, "take the rows");
    PQclear(Start);
    const auto Drain = [this] {
        while (pg_result* R = PQgetResult(FConn))
            PQclear(R);
    };
    try {
        QByteArray Chunk;
        while (Next(Chunk)) {
            // An empty chunk is skipped and does not end the copy.
            if (!Chunk.isEmpty() && PQputCopyData(FConn, Chunk.constData(), int(Chunk.size())) != 1)
                Fail(nullptr, "take the rows");
            Chunk.resize(0);
        }
    } catch (...) {
        // A non-null message makes the server fail the COPY, so none of its rows are kept.
        // Draining then frees the connection for a Rollback, and the caller gets the original
        // exception.
        PQputCopyEnd(FConn, "the rows could not be read");
        Drain();
        throw;
    }
    if (PQputCopyEnd(FConn, nullptr) != 1)
        Fail(nullptr, "take the rows");
    // Only now does the server say whether it took the rows; a bad value or a broken constraint
    // may first show up here.
    pg_result* Result = PQgetResult(FConn);
    if (!Result || PQresultStatus(Result) != PGRES_COMMAND_OK) {
        Drain();
        Fail(Result, "take the rows");
    }
    PQclear(Result);
    Drain();
}

void TPgConnection::CopyOut(const char* Sql,
                            const std::function<void(const char* Data, int Size)>& Take) {
    if (!FConn)
        throw EArchiveError(QStringLiteral("Not connected to the archive"), true);
    pg_result* Start = PQexec(FConn, Sql);
    if (!Start || PQresultStatus(Start) != PGRES_COPY_OUT)
        Fail(Start, "give the rows");
    PQclear(Start);
    const auto Drain = [this] {
        char* Data = nullptr;
        // Rows still under way come first; the results can be read only once the copy has ended.
        while (PQgetCopyData(FConn, &Data, 0) > 0)
            PQfreemem(Data);
        while (pg_result* R = PQgetResult(FConn))
            PQclear(R);
    };
    for (;;) {
        char* Data = nullptr;
        // Blocks until a whole row is there. -1 is the end of the data, -2 an error.
        const int Size = PQgetCopyData(FConn, &Data, 0);
        if (Size == -1)
            break;
        if (Size < 0)
            Fail(nullptr, "give the rows");
        try {
            // Data is libpq's memory and is freed right after, so Take must copy what it wants to
            // keep.
            Take(Data, Size);
        } catch (...) {
            PQfreemem(Data);
            // The rest is not wanted: the server is asked to stop, and what it sent is dropped.
            if (PGcancel* Cancel = PQgetCancel(FConn)) {
                char Why[256];
                // Only a request: whether or not it arrives in time, Drain reads to the end. If it
                // does, an open transaction is left aborted and needs a Rollback.
                PQcancel(Cancel, Why, int(sizeof Why));
                PQfreeCancel(Cancel);
            }
            Drain();
            throw;
        }
        PQfreemem(Data);
    }
    // The data also ends when the server fails midway, so this status alone tells a full copy from
    // a broken one; by then Take has already had the earlier rows.
    pg_result* Result = PQgetResult(FConn);
    if (!Result || PQresultStatus(Result) != PGRES_COMMAND_OK) {
        while (pg_result* R = PQgetResult(FConn))
            PQclear(R);
        Fail(Result, "give the rows");
    }
    PQclear(Result);
    while (pg_result* R = PQgetResult(FConn))
        PQclear(R);
}
