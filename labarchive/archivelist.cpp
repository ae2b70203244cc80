/*
 * Reads archived runs back from the database: pages of run rows that pass a filter, the choices
 * for that filter, one run by its id, and the samples of a run. Samples travel as binary COPY
 * data, which TSampleDecoder turns into rows. A short run comes over the caller's connection; a
 * longer one is cut into chunks of seq that several threads fetch, each over its own connection,
 * while the caller's thread receives them in order. The replay functions at the end feed these
 * batches into charts and, from there, into the graphs.
 */
#include "labarchive/archivelist.h"

#include "labarchive/pgconnection.h"
#include "runlog/replay.h"
#include "runs/runcommands.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The columns of a runs row as TArchivedRun takes them, in this order.
#define CM_RUN_COLUMNS                                                                             \
    "id, station, charger, file, run, (extract(epoch FROM start) * 1000)::bigint, duration_s,"     \
    " samples, gaps, gap_s, charge_in_ah, charge_out_ah, energy_in_wh, energy_out_wh, v_min_v,"    \
    " v_max_v, v_end_v, i_max_a, t_min, t_max, outcome_code, outcome_s, first_s, joined,"          \
    " cooldown_samples, cooldown_s, t_cooldown_end, t_max_c, alarms, sha256,"                      \
    " (extract(epoch FROM uploaded_at) * 1000)::bigint, battery, dut, operator, notes"

// The filter's conditions: a parameter that is NULL (or 0 for the alarms) asks nothing.
#define CM_RUN_FILTER                                                                              \
    " WHERE ($1::text IS NULL OR station = $1)"                                                    \
    " AND ($2::text IS NULL OR charger = $2)"                                                      \
    " AND ($3::bigint IS NULL OR start >= to_timestamp($3::bigint / 1000.0))"                      \
    " AND ($4::bigint IS NULL OR start < to_timestamp($4::bigint / 1000.0))"                       \
    " AND ($5::text IS NULL OR outcome = $5)"                                                      \
    " AND ($6::integer = 0 OR ($6::integer = 1 AND alarms > 0)"                                    \
    " OR ($6::integer = 2 AND alarms = 0))"

// Reads the columns by position, C stepping through them, so the order here must be exactly that
// of CM_RUN_COLUMNS. A column added, dropped or moved in one place alone shifts every value after
// it.
TArchivedRun RunOfRow(const TPgResult& R, int Row) {
    TArchivedRun A;
    int C = 0;
    A.Id = R.Whole(Row, C++);
    A.Station = R.Text(Row, C++);
    A.Charger = R.Text(Row, C++);
    A.File = R.Text(Row, C++);
    A.Run = int(R.Whole(Row, C++));
    TRunSummary& S = A.Summary;
    // A run without a start keeps a default, invalid date instead of one at the epoch. C moves on
    // outside the condition, so the columns after it stay in step.
    if (!R.IsNull(Row, C))
        S.Start = QDateTime::fromMSecsSinceEpoch(R.Whole(Row, C));
    ++C;
    S.Duration = R.Real(Row, C++);
    S.Samples = R.Whole(Row, C++);
    S.Gaps = R.Whole(Row, C++);
    S.GapSeconds = R.Real(Row, C++);
    S.ChargeIn = R.Real(Row, C++);
    S.ChargeOut = R.Real(Row, C++);
    S.EnergyIn = R.Real(Row, C++);
    S.EnergyOut = R.Real(Row, C++);
    S.VoltageMin = R.Real(Row, C++);
    S.VoltageMax = R.Real(Row, C++);
    S.VoltageEnd = R.Real(Row, C++);
    S.CurrentMax = R.Real(Row, C++);
    S.TemperatureMin = R.Real(Row, C++);
    S.TemperatureMax = R.Real(Row, C++);
    S.Outcome = int32_t(R.Whole(Row, C++));
    S.OutcomeTime = R.IsNull(Row, C) ? 0 : R.Real(Row, C);
    ++C;
    S.FirstTime = R.Real(Row, C++);
    S.Joined = R.Bool(Row, C++);
    S.CoolDownSamples = R.Whole(Row, C++);
    S.CoolDownSeconds = R.Real(Row, C++);
    S.CoolDownTemperature = R.Real(Row, C++);
    A.MaxCelsius = R.Real(Row, C++);
    A.Alarms = int(R.Whole(Row, C++));
    A.Sha256 = R.Bytes(Row, C++);
    A.UploadedAt = QDateTime::fromMSecsSinceEpoch(R.Whole(Row, C++));
    A.Meta.Battery = R.Text(Row, C++);
    A.Meta.Device = R.Text(Row, C++);
    A.Meta.Operator = R.Text(Row, C++);
    A.Meta.Notes = R.Text(Row, C++);
    return A;
}

// The start of a local day in ms since the epoch.
TPgParam DayStart(const QDate& Day) {
    return Day.isValid() ? TPgParam(qint64(Day.startOfDay().toMSecsSinceEpoch())) : TPgParam();
}

// An empty text becomes NULL, which the filter's conditions take as no condition at all.
TPgParam TextOrNull(const QString& Text) {
    return Text.isEmpty() ? TPgParam() : TPgParam(Text);
}

// The six parameters in the order $1 to $6 of CM_RUN_FILTER. The filter's last day counts in full:
// its bound is the start of the next day, and the query asks for less than that. From and To both
// on 5 March give every run started from 5 March 00:00 up to, not including, 6 March 00:00.
std::vector<TPgParam> FilterParams(const TArchiveFilter& F) {
    return {TextOrNull(F.Station), TextOrNull(F.Charger),
            DayStart(F.From),      DayStart(F.To.isValid() ? F.To.addDays(1) : QDate()),
            TextOrNull(F.Outcome), int(F.Alarms)};
}

// COPY's binary rows of (time_s, voltage_v, current_a, temperature, state, error), decoded as
// they come into Rows: from the message itself while it holds whole rows (the server sends one a
// message), through a buffer of what is left only where a row goes on in the next.
class TSampleDecoder {
public:
    std::vector<TChargeSample> Rows;

    void Take(const char* Data, int Size) {
        // With nothing left over, the rows are read straight from the message, and only an
        // unfinished tail is copied. Data need not outlive the call.
        if (FPending.isEmpty()) {
            const qsizetype Used = Parse(Data, Size);
            if (Used < Size)
                FPending.append(Data + Used, Size - Used);
            return;
        }
        // The message is joined to the tail before it, then the whole parts are cut off the front.
        // If the row is still unfinished, Parse returns 0 and the bytes wait for the next message.
        FPending.append(Data, Size);
        FPending.remove(0, Parse(FPending.constData(), FPending.size()));
    }

private:
    // An 11-byte signature, four bytes of flags and four with the length of the header's
    // extension.
    static constexpr qsizetype HeaderBytes = 19;
    // 66 bytes: a field count of 2, four doubles of 4 + 8 with their length in front, and two
    // integers of 4 + 4. The size is fixed because a NULL, which has no data bytes, is refused.
    static constexpr qsizetype RowBytes = 2 + 4 * (4 + 8) + 2 * (4 + 4);

    static quint32 Get32(const char* P) { return qFromBigEndian<quint32>(P); }
    [[noreturn]] static void Unknown() {
        throw EArchiveError(QStringLiteral("The archive sent samples in a form not known"));
    }

    // The bytes of whole parts (header, rows, trailer) at P.
    qsizetype Parse(const char* P, qsizetype Size) {
        qsizetype At = 0;
        if (!FHeader) {
            // Nothing is consumed until the header is there with its extension, so the next call
            // starts again from its first byte.
            if (Size < HeaderBytes)
                return 0;
            // The signature ends in a zero byte; the literal's own terminator is the eleventh byte
            // compared.
            if (std::memcmp(P, "PGCOPY\n\377\r\n", 11) != 0)
                Unknown();
            const qsizetype Extension = qsizetype(Get32(P + 15));
            if (Size < HeaderBytes + Extension)
                return 0;
            At = HeaderBytes + Extension;
            FHeader = true;
        }
        // Two bytes are enough to see the field count, which tells a row from the trailer.
        while (Size - At >= 2) {
            const char* R = P + At;
            const qint16 Fields = qint16(qFromBigEndian<quint16>(R));
            // A count of -1 is the trailer that ends the data; its two bytes are consumed as well.
            if (Fields == -1)
                return At + 2;
            if (Fields != 6)
                Unknown();
            // A row cut off by the end of the message is left whole for the next call; At still
            // stands at its field count.
            if (Size - At < RowBytes)
                break;
            TChargeSample S{};
            R += 2;
            for (double* Real : {&S.Time, &S.Voltage, &S.Current, &S.Temperature}) {
                // A NULL has the length -1, which reads as 4294967295 here and so ends in the
                // error too.
                if (Get32(R) != 8)
                    Unknown();
                // The bits are put in the machine's byte order as an integer first and then copied
                // into the double, which changes none of them.
                const quint64 Bits = qFromBigEndian<quint64>(R + 4);
                std::memcpy(Real, &Bits, 8);
                R += 12;
            }
            for (int32_t* Whole : {&S.State, &S.Error}) {
                if (Get32(R) != 4)
                    Unknown();
                *Whole = int32_t(Get32(R + 4));
                R += 8;
            }
            Rows.push_back(S);
            At += RowBytes;
        }
        return At;
    }

    QByteArray FPending;
    bool FHeader = false;
};

// The samples of the run with seq from From to To, in order, into the decoder. COPY takes no
// parameters: the numbers go in settings of the transaction, which the fixed statement reads.
void FetchStretch(TPgConnection& Connection, qint64 Run, qint64 From, qint64 To,
                  TSampleDecoder& Decoder, const std::function<void()>& Check = {}) {
    // The settings hold only until the transaction ends (the true of set_config), so they and the
    // COPY that reads them must share this one.
    TPgTransaction Transaction(Connection);
    Connection.Exec("SELECT set_config('charge_monitor.fetch_run', $1, true),"
                    " set_config('charge_monitor.fetch_from', $2, true),"
                    " set_config('charge_monitor.fetch_to', $3, true)",
                    {QString::number(Run), QString::number(From), QString::number(To)});
    Connection.CopyOut("COPY (SELECT time_s, voltage_v, current_a, temperature, state, error"
                       " FROM charge_monitor.samples"
                       " WHERE run = current_setting('charge_monitor.fetch_run')::bigint"
                       " AND seq >= current_setting('charge_monitor.fetch_from')::bigint"
                       " AND seq <= current_setting('charge_monitor.fetch_to')::bigint"
                       " ORDER BY seq) TO STDOUT (FORMAT binary)",
                       [&](const char* Data, int Size) {
                           // Called before each message is decoded; what it throws ends the fetch
                           // early.
                           if (Check)
                               Check();
                           Decoder.Take(Data, Size);
                       });
    Transaction.Commit();
}

// A run's chunks fetched by several connections at once, each chunk taken by the next free one,
// handed over in order; at most Ahead chunks fetched and not yet handed over.
class TParallelFetch {
public:
    // Cuts seq From to To, both included, into equal chunks, the last one perhaps shorter. With
    // seq 1 to 6400 and 4 streams a chunk is 6400 / 32 + 1 = 201 rows, if FetchChunkRows allows
    // that many, which makes 32 chunks; up to 8 of them may be ahead. To must not be below From,
    // nor Streams below 1.
    TParallelFetch(const QString& Database, qint64 Run, qint64 From, qint64 To, int Streams)
        : FDatabase(Database), FRun(Run), FFrom(From), FTo(To),
          // Eight chunks a stream at least: the first arrives soon, so that placing the samples
          // begins while the rest come, and no stream waits long for the last.
          FChunkRows(std::clamp<qint64>((To - From + 1) / (8 * Streams) + 1, 1, FetchChunkRows)),
          FChunks(int((To - From) / FChunkRows + 1)), FAhead(2 * Streams) {
        for (int I = 0; I < Streams; ++I)
            FThreads.emplace_back([this] { Work(); });
    }
    ~TParallelFetch() { Stop(); }

    // Runs Batch on the calling thread, chunk after chunk in order of seq, and returns the number
    // of rows. A chunk can be empty where seq has gaps, and Batch is called for it all the same.
    qint64 Deliver(const std::function<void(const std::vector<TChargeSample>&)>& Batch) {
        qint64 Count = 0;
        for (int Chunk = 0; Chunk < FChunks; ++Chunk) {
            std::vector<TChargeSample> Rows;
            {
                std::unique_lock<std::mutex> Lock(FLock);
                // An error also ends the wait, because the chunk a failed thread had taken will
                // never be ready. A chunk that is already here is still handed over first.
                FChanged.wait(Lock, [&] { return FReady.count(Chunk) > 0 || FError; });
                if (FReady.count(Chunk) == 0) {
                    Lock.unlock();
                    // Unlocked before Stop, which takes the same lock and then waits for threads
                    // that need it too. Once they are joined, nothing changes FError any more.
                    Stop();
                    std::rethrow_exception(FError);
                }
                Rows = std::move(FReady[Chunk]);
                FReady.erase(Chunk);
                // Counted when the chunk leaves the map, before Batch runs, so that a thread can
                // fetch the next one while this one is being placed.
                ++FGiven;
            }
            FChanged.notify_all();
            Count += qint64(Rows.size());
            Batch(Rows); // an exception stops the others as it goes
        }
        Stop();
        return Count;
    }

private:
    struct EStopped {};

    // May run twice, from Deliver and again from the destructor: a thread already joined is passed
    // over. FStop is set under the lock so that a thread about to wait cannot miss it.
    void Stop() {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FStop = true;
        }
        // Read without the lock between the messages of a fetch under way, so that a thread gives
        // up its chunk instead of finishing it.
        FStopping = true;
        FChanged.notify_all();
        for (std::thread& T : FThreads)
            if (T.joinable())
                T.join();
    }

    // The body of each thread: it takes the next chunk number, fetches that stretch over its own
    // connection and puts the rows in FReady, until no chunk is left. No exception may leave it,
    // as that would end the program.
    void Work() {
        try {
            TPgConnection Connection(FDatabase);
            for (;;) {
                int Chunk = 0;
                {
                    std::unique_lock<std::mutex> Lock(FLock);
                    // Limits the memory held when Batch is slower than the network. With FAhead 8,
                    // chunks 0 to 7 are taken at once, and chunk 8 only after chunk 0 has been
                    // handed over.
                    FChanged.wait(Lock, [&] { return FStop || FTaken - FGiven < FAhead; });
                    if (FStop || FTaken >= FChunks)
                        return;
                    Chunk = FTaken++;
                }
                TSampleDecoder Decoder;
                Decoder.Rows.reserve(std::size_t(FChunkRows));
                // Stretches touch without overlapping: with FFrom 1 and 201 rows a chunk, chunk 0
                // is seq 1 to 201 and chunk 1 is 202 to 402. The last one is cut at FTo.
                const qint64 First = FFrom + qint64(Chunk) * FChunkRows;
                FetchStretch(Connection, FRun, First, std::min(FTo, First + FChunkRows - 1),
                             Decoder, [this] {
                                 if (FStopping)
                                     throw EStopped();
                             });
                {
                    std::lock_guard<std::mutex> Guard(FLock);
                    FReady[Chunk] = std::move(Decoder.Rows);
                }
                FChanged.notify_all();
            }
        } catch (const EStopped&) {
        } catch (...) {
            std::lock_guard<std::mutex> Guard(FLock);
            // The first error is kept, and later ones are dropped.
            if (!FError)
                FError = std::current_exception();
            FChanged.notify_all();
        }
    }

    const QString FDatabase;
    // The order matters: members are set up as declared, and FChunks is computed from FFrom, FTo
    // and FChunkRows.
    const qint64 FRun, FFrom, FTo, FChunkRows;
    const int FChunks, FAhead;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<int, std::vector<TChargeSample>> FReady;
    int FTaken = 0, FGiven = 0;
    bool FStop = false;
    std::atomic<bool> FStopping{false};
    std::exception_ptr FError;
    std::vector<std::thread> FThreads; // last: started once the rest is set up
};

} // namespace

bool TArchiveFilter::operator==(const TArchiveFilter& O) const {
    return Station == O.Station && Charger == O.Charger && From == O.From && To == O.To &&
           Outcome == O.Outcome && Alarms == O.Alarms;
}

// Counts all runs that pass the filter, then reads one page of them, newest first. The page asked
// for may lie past the end: Runs is then empty while Total still tells how many there are.
TArchivePage ListArchivedRuns(TPgConnection& Connection, const TArchiveFilter& Filter,
                              qint64 Offset, int Limit) {
    TArchivePage Page;
    Page.Offset = std::max<qint64>(0, Offset);
    std::vector<TPgParam> Params = FilterParams(Filter);
    Page.Total = Connection.Exec("SELECT count(*) FROM charge_monitor.runs" CM_RUN_FILTER, Params)
                     .Whole(0, 0);
    // These two become $7 and $8, after the filter's six, so they are added only once the count
    // has run with the six alone.
    Params.emplace_back(std::clamp(Limit, 0, MostRunsOnPage));
    Params.emplace_back(Page.Offset);
    // The id settles the order of runs with the same start; without it such a run could show on
    // two pages or on none.
    const TPgResult Rows =
        Connection.Exec("SELECT " CM_RUN_COLUMNS " FROM charge_monitor.runs" CM_RUN_FILTER
                        " ORDER BY start DESC NULLS LAST, id DESC LIMIT $7 OFFSET $8",
                        Params);
    for (int Row = 0; Row < Rows.Rows(); ++Row)
        Page.Runs.push_back(RunOfRow(Rows, Row));
    return Page;
}

TArchiveChoices ListArchiveChoices(TPgConnection& Connection, const QString& Station) {
    TArchiveChoices Choices;
    const auto List = [&Connection](const char* Sql, const std::vector<TPgParam>& Params) {
        QStringList Names;
        const TPgResult R = Connection.Exec(Sql, Params);
        for (int Row = 0; Row < R.Rows(); ++Row)
            Names << R.Text(Row, 0);
        return Names;
    };
    Choices.Stations = List("SELECT DISTINCT station FROM charge_monitor.runs"
                            " ORDER BY station LIMIT $1",
                            {MostChoices});
    // Only the chargers are narrowed to the station; an empty Station lists those of all.
    Choices.Chargers = List("SELECT DISTINCT charger FROM charge_monitor.runs"
                            " WHERE charger IS NOT NULL AND ($1::text IS NULL OR station = $1)"
                            " ORDER BY charger LIMIT $2",
                            {TextOrNull(Station), MostChoices});
    Choices.Outcomes = List("SELECT DISTINCT outcome FROM charge_monitor.runs"
                            " ORDER BY outcome LIMIT $1",
                            {MostChoices});
    return Choices;
}

// Run is left as it was when no row has that id.
bool FindArchivedRun(TPgConnection& Connection, qint64 Id, TArchivedRun& Run) {
    const TPgResult R =
        Connection.Exec("SELECT " CM_RUN_COLUMNS " FROM charge_monitor.runs WHERE id = $1", {Id});
    if (R.Rows() == 0)
        return false;
    Run = RunOfRow(R, 0);
    return true;
}

qint64 FetchRunSamples(TPgConnection& Connection, qint64 RunId,
                       const std::function<void(const std::vector<TChargeSample>&)>& Batch) {
    // An aggregate gives one row even for a run without samples, with NULL in it, so the test is
    // for NULL and not for the number of rows.
    const TPgResult Range = Connection.Exec(
        "SELECT min(seq), max(seq) FROM charge_monitor.samples WHERE run = $1", {RunId});
    if (Range.IsNull(0, 0))
        return 0;
    const qint64 From = Range.Whole(0, 0), To = Range.Whole(0, 1);
    // Counts by the span of seq, not by rows: a span of exactly FetchChunkRows makes one chunk,
    // one more makes two.
    const qint64 Chunks = (To - From) / FetchChunkRows + 1;
    if (Chunks > 1) {
        // The threads take only the database's name from Connection and open their own; Connection
        // itself is not used while they run. There are never more streams than chunks.
        TParallelFetch Fetch(Connection.Database(), RunId, From, To,
                             int(std::min<qint64>(Chunks, MostFetchStreams)));
        return Fetch.Deliver(Batch);
    }
    TSampleDecoder Decoder;
    FetchStretch(Connection, RunId, From, To, Decoder);
    if (!Decoder.Rows.empty())
        Batch(Decoder.Rows);
    return qint64(Decoder.Rows.size());
}

qint64 ReplayArchivedRun(TPgConnection& Connection, qint64 RunId, TMonitorCharts& Charts,
                         TChargeSample& Last, const std::function<void(qint64)>& Progress) {
    // Progress gets the number of rows placed so far after each batch, on the caller's thread.
    TChartReplay Placed(Charts);
    FetchRunSamples(Connection, RunId, [&](const std::vector<TChargeSample>& Batch) {
        Placed.Add(Batch);
        if (Progress)
            Progress(Placed.Rows());
    });
    Last = Placed.Last();
    return Placed.Rows();
}

void AppendArchivedRunSeries(TPgConnection& Connection, qint64 RunId, const TGraphSet& Graphs,
                             const QString& SeriesName, const std::function<void(qint64)>& Progress,
                             const TTemperatureCalibration* Celsius) {
    // The samples go into charts of their own first, so a fetch that fails or finds nothing ends
    // before Graphs is passed on.
    TMonitorCharts Charts;
    TChargeSample Last{};
    if (ReplayArchivedRun(Connection, RunId, Charts, Last, Progress) == 0)
        throw EArchiveError(QStringLiteral("The archive holds no samples of that run"));
    AppendChartsSeries(Charts, Graphs, SeriesName, Celsius);
}

// The same over a connection that is opened for this call and closed when it returns or throws.
qint64 ReplayArchivedRun(const QString& Database, qint64 RunId, TMonitorCharts& Charts,
                         TChargeSample& Last, const std::function<void(qint64)>& Progress) {
    TPgConnection Connection(Database);
    return ReplayArchivedRun(Connection, RunId, Charts, Last, Progress);
}

void AppendArchivedRunSeries(const QString& Database, qint64 RunId, const TGraphSet& Graphs,
                             const QString& SeriesName, const std::function<void(qint64)>& Progress,
                             const TTemperatureCalibration* Celsius) {
    TPgConnection Connection(Database);
    AppendArchivedRunSeries(Connection, RunId, Graphs, SeriesName, Progress, Celsius);
}
