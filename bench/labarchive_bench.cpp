// The lab's archive on a PostgreSQL of the benchmark's own (tests/testpostgres.h), each side by
// side with what it is measured against, in the same run:
//   LabArchive/upload  a run file of 10^7 rows uploaded (UploadRun: read twice, hashed, summed,
//                      its samples by binary COPY), against psql's \copy of the same CSV into
//                      the same samples table (same keys, same reference to its run).
//                      Counters: rows a second of each, and their ratio (upload / \copy time).
//   LabArchive/open    a run of 10^6 rows fetched from the archive into fresh graphs
//                      (ReplayArchivedRun), against Open Run Log's replay of the same file.
//                      Counter: their ratio.
// CM_BENCH_ROWS sets the upload's rows (a tenth of them for open) for a quick look.
#include "tests/testpostgres.h"

#include "labarchive/archivelist.h"
#include "labarchive/archiveschema.h"
#include "labarchive/archiveupload.h"
#include "labarchive/pgconnection.h"
#include "runlog/replay.h"
#include "runlog/samplecsv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

TestPostgres* server = nullptr;
QString database;

qint64 uploadRows() {
    const qint64 rows = qEnvironmentVariableIntValue("CM_BENCH_ROWS");
    return rows > 0 ? rows : 10000000;
}

// A charge of Rows samples, one a second, as the run log writes them.
QString runFile(QTemporaryDir& dir, const QString& name, qint64 rows) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray csv = QByteArray(SampleCsvHeader) + '\n';
    for (qint64 i = 0; i < rows; ++i) {
        const TChargeSample s{double(i) + 1,
                              12.0 + std::sin(double(i) * 1e-3),
                              300.0 + double(i % 17),
                              1.5 - double(i) * 1e-8,
                              6,
                              i + 1 == rows ? 3 : 0};
        AppendSampleRow(csv, s);
        if (csv.size() > (8 << 20)) {
            f.write(csv);
            csv.clear();
        }
    }
    f.write(csv);
    return path;
}

qint64 count(TPgConnection& c, const char* sql) {
    return c.Exec(sql).Whole(0, 0);
}

void Upload(benchmark::State& state) {
    QTemporaryDir dir;
    const qint64 rows = uploadRows();
    const QString file = runFile(dir, "run-20261214-060000.csv", rows);
    TPgConnection c(database);
    PrepareArchiveSchema(c);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        c.ExecScript("TRUNCATE charge_monitor.runs CASCADE");
        QElapsedTimer clock;
        clock.start();
        const TUpload u = UploadRun(c, "bench", {file}, "Charger 1");
        ours = clock.nsecsElapsed() / 1e9;
        if (u.Result != TUploadResult::Uploaded || u.Samples != rows) {
            state.SkipWithError(u.Reason.toStdString().c_str());
            return;
        }

        // psql's \copy of the same CSV into the same table: a run of its own, its rows numbered by
        // a sequence.
        const qint64 run = c.Exec("INSERT INTO charge_monitor.runs (station, file, run, samples,"
                                  " gaps, outcome, outcome_code, joined, cooldown_samples, summary,"
                                  " sha256) VALUES ('psql', 'copy', 1, 0, 0, '', 0, false, 0,"
                                  " '{}', '') RETURNING id")
                               .Whole(0, 0);
        c.ExecScript("DROP SEQUENCE IF EXISTS bench_seq; CREATE SEQUENCE bench_seq");
        c.ExecScript(("ALTER TABLE charge_monitor.samples ALTER COLUMN run SET DEFAULT " +
                      QByteArray::number(run) +
                      ", ALTER COLUMN seq SET DEFAULT nextval('bench_seq')")
                         .constData());
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        clock.restart();
        psql.start("psql", {database, "-v", "ON_ERROR_STOP=1", "-c",
                            "\\copy charge_monitor.samples (time_s, voltage_v, current_a,"
                            " temperature, state, error) FROM '" +
                                file + "' WITH (FORMAT csv, HEADER true)"});
        psql.waitForFinished(-1);
        theirs = clock.nsecsElapsed() / 1e9;
        c.ExecScript("ALTER TABLE charge_monitor.samples ALTER COLUMN run DROP DEFAULT,"
                     " ALTER COLUMN seq DROP DEFAULT");
        if (psql.exitCode() != 0 ||
            count(c, "SELECT count(*) FROM charge_monitor.samples") != 2 * rows) {
            state.SkipWithError(psql.readAll().constData());
            return;
        }
        state.SetIterationTime(ours);
    }
    state.counters["rows"] = double(rows);
    state.counters["upload_rows_per_s"] = double(rows) / ours;
    state.counters["psql_copy_rows_per_s"] = double(rows) / theirs;
    state.counters["ratio_upload_to_psql"] = ours / theirs;
}
BENCHMARK(Upload)
    ->Name("LabArchive/upload")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

void Open(benchmark::State& state) {
    QTemporaryDir dir;
    const qint64 rows = uploadRows() / 10;
    const QString file = runFile(dir, "run-20261215-060000.csv", rows);
    TPgConnection c(database);
    PrepareArchiveSchema(c);
    c.ExecScript("TRUNCATE charge_monitor.runs CASCADE");
    const TUpload u = UploadRun(c, "bench", {file}, "Charger 1");
    if (!u.Done()) {
        state.SkipWithError(u.Reason.toStdString().c_str());
        return;
    }
    const qint64 id = count(c, "SELECT id FROM charge_monitor.runs");
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            TMonitorCharts charts;
            TChargeSample last{};
            if (ReplayArchivedRun(c, id, charts, last) != rows)
                state.SkipWithError("not every sample came");
            benchmark::DoNotOptimize(charts.Voltage.GetSeries(1).PointCount());
        }
        ours = clock.nsecsElapsed() / 1e9;
        clock.restart();
        {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                std::abort();
            TSampleCsvReader reader(in);
            TMonitorCharts charts;
            TChargeSample last{};
            if (charts.Replay(reader, last) != rows)
                state.SkipWithError("not every row came");
            benchmark::DoNotOptimize(charts.Voltage.GetSeries(1).PointCount());
        }
        theirs = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(ours);
    }
    state.counters["rows"] = double(rows);
    state.counters["archive_s"] = ours;
    state.counters["open_run_log_s"] = theirs;
    state.counters["ratio_archive_to_file"] = ours / theirs;
}
BENCHMARK(Open)->Name("LabArchive/open")->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestPostgres pg;
    QString why;
    if (!pg.start(why)) {
        std::fprintf(stderr, "labarchive_bench: no PostgreSQL: %s\n", qPrintable(why));
        return 1;
    }
    server = &pg;
    database = pg.createDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
