// chargetool upload [--database CONNINFO] [--station NAME] FILE|FOLDER...: run files into the
// lab's archive, one line per run.
#include "tools/common.h"
#include "tools/verbs.h"

#include "alarms/alarmevents.h"
#include "chargers/chargerstore.h"
#include "lab/labsettings.h"
#include "labarchive/archiveschema.h"
#include "labarchive/archiveupload.h"
#include "labarchive/pgconnection.h"
#include "platform/registry.h"
#include "runs/runindex.h"
#include "runsummary/runsummary.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Expands the arguments into runs, each a list of files, and uploads them in that order over one
// database connection, printing a line for each. The database and station come from the options or
// else from the saved lab settings. The connection is opened, and its schema prepared, when the
// first run needs it, and again if it is later found broken. Once such an attempt fails, the runs
// left are printed as failed with the same reason. Any run not done makes the exit status 1.
const char Help[] =
    "usage: chargetool upload [--database CONNINFO] [--station NAME] FILE|FOLDER...\n"
    "\n"
    "Uploads recorded runs into the lab's archive, a PostgreSQL database, as the\n"
    "monitor does when a run ends: for back-filling, or for runs recorded while the\n"
    "archive was not set. FILE is a sample CSV (the run log's or chargetool\n"
    "record's); the files of one run given together (run-YYYYMMDD-HHMMSS.csv and its\n"
    "-2, -3 ...) are one run, named by the first. FOLDER stands for its run files\n"
    "(run-*.csv). Each run goes up in one transaction: a runs row for each charge\n"
    "of its files (the rows of chargetool summary, with its JSON), every sample row,\n"
    "and the alarm events of its .events.csv files. One line per run on stdout:\n"
    "\n"
    "  run-20261214-060000.csv: uploaded (1 run, 7201 samples)\n"
    "  run-20261214-060000.csv: already there\n"
    "  run-20261214-060000.csv: replaced (1 run, 7301 samples)\n"
    "  run-20261214-060000.csv: failed: REASON\n"
    "\n"
    "The archive knows a run by its station and its first file's name, and by the\n"
    "SHA-256 of its files' bytes: the same bytes again add nothing (already there);\n"
    "other bytes (a repaired file, a run that went on) replace every row of the\n"
    "run. Lines of a file that are no sample rows are named after the line; the good\n"
    "rows go up. The charger of a run is named from its file's name, as chargetool\n"
    "summary names it.\n"
    "\n"
    "  --database CONNINFO  a libpq connection string (\"host=lab.example dbname=lab\"\n"
    "                       or postgresql://...) or the name of a service in a\n"
    "                       service file; default: the archive of the monitor's\n"
    "                       Settings > Lab. Passwords come from libpq's own files\n"
    "                       (~/.pgpass, the service file) and are never shown.\n"
    "  --station NAME       the station the runs are archived under; default: the\n"
    "                       monitor's station, else the host name\n"
    "\n"
    "The tables (schema charge_monitor) are made when the database has none. Exit\n"
    "status 1 when any run failed (the others are uploaded all the same), 2 for bad\n"
    "arguments or when no archive is set.\n";

// The runs of the arguments, each its files in order.
std::vector<QStringList> RunsOf(const QStringList& args) {
    std::vector<QStringList> runs;
    QStringList files;
    // Groups the plain files collected so far into runs and empties the list for the next batch.
    // Parts are matched within one batch only, that is, among files with no folder between them.
    const auto takeFiles = [&] {
        for (const QStringList& parts : GroupRunParts(files))
            runs.push_back(parts);
        files.clear();
    };
    for (const QString& arg : args) {
        // A path that does not exist is no folder either, so it is kept as a file and takes its
        // turn as a run.
        if (!QFileInfo(arg).isDir()) {
            files << arg;
            continue;
        }
        // Files named before the folder go first, which keeps the order of the arguments: "a.csv
        // dir b.csv" gives a.csv, the runs of dir, then b.csv.
        takeFiles();
        for (const TRunEntry& run : ListRuns(arg)) {
            // A run's alarm events go up with it.
            if (run.Name.endsWith(AlarmEventsSuffix))
                continue;
            // The entry already groups its parts, so they skip GroupRunParts; its names are
            // relative to the folder and need its path in front.
            QStringList paths;
            for (const QString& name : run.Files())
                paths << QDir(arg).filePath(name);
            runs.push_back(paths);
        }
    }
    // Picks up the files after the last folder, or all of them when no folder was given.
    takeFiles();
    return runs;
}

} // namespace

int runUpload(const QStringList& args) {
    VerbArgs a("upload", Help, {"database", "station"});
    if (const int status = a.parse(args); status >= 0)
        return status;
    const QStringList targets = a.positional();
    if (targets.isEmpty())
        return a.error("FILE or FOLDER missing");
    QStringList problems;
    const TLabSettings lab = LoadLabSettings(&problems);
    // An option that was given wins even when empty: --database "" ends in an error below instead
    // of quietly using the saved archive.
    const QString database = a.has("database") ? a.value("database") : lab.Database;
    if (database.trimmed().isEmpty())
        return a.error(a.has("database") ? "--database is empty"
                                         : "no archive: give --database CONNINFO, or set one "
                                           "in the monitor's Settings > Lab");
    const QString station = a.has("station") ? a.value("station") : lab.StationName();
    if (station.trimmed().isEmpty())
        return a.error("--station is empty");
    const TChargerList chargers = LoadChargers(&problems);
    // Taken after both loads, so that it covers the lab settings and the chargers.
    problems.prepend(TakeRegistryNotice());
    for (const QString& problem : problems)
        if (!problem.isEmpty())
            std::fprintf(stderr, "chargetool upload: %s\n", qPrintable(problem));

    // One connection for every run; once it cannot be made, every run after fails with the
    // reason rather than waiting for the server again.
    std::unique_ptr<TPgConnection> connection;
    // Stays empty until an attempt to connect fails; after that it bars further attempts and
    // serves as the reason for the runs left.
    QString unreachable;
    int status = 0;
    for (const QStringList& files : RunsOf(targets)) {
        TUpload u;
        // True for the first run and after a connection has broken. If it breaks during run 2 of
        // 5, run 3 tries once more; should that fail, runs 3 to 5 all print that reason.
        if ((!connection || !connection->Ok()) && unreachable.isEmpty()) {
            try {
                connection = std::make_unique<TPgConnection>(database);
                PrepareArchiveSchema(*connection);
            } catch (const EArchiveError& e) {
                // Needed in both failing cases: a new connection whose schema could not be
                // prepared, and an old broken one still held because its replacement threw. Left
                // in place, either would pass the test below and be used for an upload.
                connection.reset();
                unreachable = e.Message();
            }
        }
        if (connection) {
            const QString& first = files.front();
            u = UploadRun(*connection, station, files,
                          RunFileCharger(first, FirstChargerDefaultName),
                          RunFileCalibration(chargers, first));
        } else {
            // Filled by hand so that a run that was never tried prints through the same Line() as
            // the others.
            u.File = QFileInfo(files.front()).fileName();
            u.Reason = unreachable;
        }
        std::printf("%s\n", qPrintable(u.Line()));
        // Into a pipe or file stdout is buffered in blocks; flushing shows each run as it
        // finishes.
        std::fflush(stdout);
        if (!u.Done())
            status = 1;
    }
    return status;
}
