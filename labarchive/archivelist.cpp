#include "labarchive/archivelist.h"

#include "labarchive/pgconnection.h"
#include "runlog/replay.h"
#include "runs/runcommands.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The columns of a runs row as TArchivedRun takes them, in this order.
#define CM_RUN_COLUMNS                                                                             \
    "id, station, charger, file, run, (extract(epoch FROM start) * 1000)::bigint, duration_s,"     \
    " samples, gaps, gap_s, charge_in_ah, charge_out_ah, energy_in_wh, energy_out_wh, v_min_v,"    \
    " v_max_v, v_end_v, i_max_a, t_min, t_max, outcome_code, outcome_s, first_s, joined,"          \
    " cooldown_samples, cooldown_s, t_cooldown_end, t_max_c, alarms, sha256,"                      \
    " (extract(epoch FROM uploaded_at) * 1000)::bigint"

// The filter's conditions: a parameter that is NULL (or 0 for the alarms) asks nothing.
#define CM_RUN_FILTER                                                                              \
    " WHERE ($1::text IS NULL OR station = $1)"                                                    \
    " AND ($2::text IS NULL OR charger = $2)"                                                      \
    " AND ($3::bigint IS NULL OR start >= to_timestamp($3::bigint / 1000.0))"                      \
    " AND ($4::bigint IS NULL OR start < to_timestamp($4::bigint / 1000.0))"                       \
    " AND ($5::text IS NULL OR outcome = $5)"                                                      \
    " AND ($6::integer = 0 OR ($6::integer = 1 AND alarms > 0)"                                    \
    " OR ($6::integer = 2 AND alarms = 0))"

TArchivedRun RunOfRow(const TPgResult& R, int Row) {
    TArchivedRun A;
    int C = 0;
    A.Id = R.Whole(Row, C++);
    A.Station = R.Text(Row, C++);
    A.Charger = R.Text(Row, C++);
    A.File = R.Text(Row, C++);
    A.Run = int(R.Whole(Row, C++));
    TRunSummary& S = A.Summary;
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
    return A;
}

// The start of a local day in ms since the epoch.
TPgParam DayStart(const QDate& Day) {
    return Day.isValid() ? TPgParam(qint64(Day.startOfDay().toMSecsSinceEpoch())) : TPgParam();
}

TPgParam TextOrNull(const QString& Text) {
    return Text.isEmpty() ? TPgParam() : TPgParam(Text);
}

std::vector<TPgParam> FilterParams(const TArchiveFilter& F) {
    return {TextOrNull(F.Station), TextOrNull(F.Charger),
            DayStart(F.From),      DayStart(F.To.isValid() ? F.To.addDays(1) : QDate()),
            TextOrNull(F.Outcome), int(F.Alarms)};
}

// COPY's binary rows of (time_s, voltage_v, current_a, temperature, state, error) as they come,
// in messages cut anywhere.
class TSampleDecoder {
public:
    explicit TSampleDecoder(const std::function<void(const std::vector<TChargeSample>&)>& Batch)
        : FBatch(Batch) {
        FRows.reserve(SampleBatchRows);
    }

    void Take(const char* Data, int Size) {
        FPending.append(Data, Size);
        qsizetype At = 0;
        if (!FHeader) {
            if (FPending.size() < 19)
                return;
            if (std::memcmp(FPending.constData(), "PGCOPY\n\377\r\n", 11) != 0)
                throw EArchiveError(QStringLiteral("The archive sent samples in a form not known"));
            const quint32 Extension = Get32(FPending.constData() + 15);
            if (FPending.size() < 19 + qsizetype(Extension))
                return;
            At = 19 + qsizetype(Extension);
            FHeader = true;
        }
        constexpr qsizetype RowBytes = 2 + 4 * (4 + 8) + 2 * (4 + 4);
        while (FPending.size() - At >= 2) {
            const char* P = FPending.constData() + At;
            const qint16 Fields = qint16(Get16(P));
            if (Fields == -1) {
                At += 2;
                break;
            }
            if (Fields != 6)
                throw EArchiveError(QStringLiteral("The archive sent samples in a form not known"));
            if (FPending.size() - At < RowBytes)
                break;
            TChargeSample S{};
            P += 2;
            double* const Reals[] = {&S.Time, &S.Voltage, &S.Current, &S.Temperature};
            for (double* R : Reals) {
                if (Get32(P) != 8)
                    throw EArchiveError(QStringLiteral("A sample in the archive has no value"));
                const quint64 Bits = qFromBigEndian<quint64>(P + 4);
                std::memcpy(R, &Bits, 8);
                P += 12;
            }
            int32_t* const Wholes[] = {&S.State, &S.Error};
            for (int32_t* W : Wholes) {
                if (Get32(P) != 4)
                    throw EArchiveError(QStringLiteral("A sample in the archive has no value"));
                *W = int32_t(Get32(P + 4));
                P += 8;
            }
            At += RowBytes;
            FRows.push_back(S);
            ++FCount;
            if (int(FRows.size()) == SampleBatchRows)
                Flush();
        }
        FPending.remove(0, At);
    }

    void Flush() {
        if (FRows.empty())
            return;
        FBatch(FRows);
        FRows.clear();
    }
    qint64 Count() const { return FCount; }

private:
    static quint16 Get16(const char* P) { return qFromBigEndian<quint16>(P); }
    static quint32 Get32(const char* P) { return qFromBigEndian<quint32>(P); }

    const std::function<void(const std::vector<TChargeSample>&)>& FBatch;
    QByteArray FPending;
    bool FHeader = false;
    std::vector<TChargeSample> FRows;
    qint64 FCount = 0;
};

} // namespace

bool TArchiveFilter::operator==(const TArchiveFilter& O) const {
    return Station == O.Station && Charger == O.Charger && From == O.From && To == O.To &&
           Outcome == O.Outcome && Alarms == O.Alarms;
}

TArchivePage ListArchivedRuns(TPgConnection& Connection, const TArchiveFilter& Filter,
                              qint64 Offset, int Limit) {
    TArchivePage Page;
    Page.Offset = std::max<qint64>(0, Offset);
    std::vector<TPgParam> Params = FilterParams(Filter);
    Page.Total = Connection.Exec("SELECT count(*) FROM charge_monitor.runs" CM_RUN_FILTER, Params)
                     .Whole(0, 0);
    Params.emplace_back(std::clamp(Limit, 0, MostRunsOnPage));
    Params.emplace_back(Page.Offset);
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
    Choices.Chargers = List("SELECT DISTINCT charger FROM charge_monitor.runs"
                            " WHERE charger IS NOT NULL AND ($1::text IS NULL OR station = $1)"
                            " ORDER BY charger LIMIT $2",
                            {TextOrNull(Station), MostChoices});
    Choices.Outcomes = List("SELECT DISTINCT outcome FROM charge_monitor.runs"
                            " ORDER BY outcome LIMIT $1",
                            {MostChoices});
    return Choices;
}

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
    TSampleDecoder Decoder(Batch);
    // COPY takes no parameters: the run's id goes in a setting of the session, which the fixed
    // statement reads.
    TPgTransaction Transaction(Connection);
    Connection.Exec("SELECT set_config('charge_monitor.fetch_run', $1, true)",
                    {QString::number(RunId)});
    Connection.CopyOut("COPY (SELECT time_s, voltage_v, current_a, temperature, state, error"
                       " FROM charge_monitor.samples"
                       " WHERE run = current_setting('charge_monitor.fetch_run')::bigint"
                       " ORDER BY seq) TO STDOUT (FORMAT binary)",
                       [&Decoder](const char* Data, int Size) { Decoder.Take(Data, Size); });
    Decoder.Flush();
    Transaction.Commit();
    return Decoder.Count();
}

qint64 ReplayArchivedRun(TPgConnection& Connection, qint64 RunId, TMonitorCharts& Charts,
                         TChargeSample& Last, const std::function<void(qint64)>& Progress) {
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
    TMonitorCharts Charts;
    TChargeSample Last{};
    if (ReplayArchivedRun(Connection, RunId, Charts, Last, Progress) == 0)
        throw EArchiveError(QStringLiteral("The archive holds no samples of that run"));
    AppendChartsSeries(Charts, Graphs, SeriesName, Celsius);
}
