/*
 * Keeps the recorded samples as run files in a spool folder and hands each finished run to an
 * uploader for the lab's database. configure() settles database, station and folder; start() takes
 * up runs left from earlier and then makes the log; take() feeds it after each drain; finish()
 * closes the last run and waits a while for uploads. FLog shows whether the archive is running:
 * without it take() and finish() do nothing. The uploader is polled through tell(), which turns
 * its reports into messages.
 */
#include "tools/record_archive.h"

#include "tools/common.h"

#include "chargers/chargerstore.h"
#include "lab/labsettings.h"
#include "labarchive/runuploader.h"
#include "link/cconsts.h"
#include "platform/folder.h"
#include "runlog/runlog.h"
#include "runsummary/runsummary.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

// The run a file belongs to: its charger and start; a file named otherwise is a run of its own.
QString runKey(const QString& file) {
    // Files of one run share charger and start and so give the same key; take() then sees a run
    // that goes on, not a new one.
    const TRunFileName name = ParseRunFileName(file);
    return name.Start.isValid() ? name.Charger + '|' + name.Start.toString(Qt::ISODate)
                                : QFileInfo(file).fileName();
}

} // namespace

// Defined here, as is the destructor, because the header only declares TRunLog and TRunUploader,
// and unique_ptr needs the whole types to delete them.
RecordArchive::RecordArchive() = default;

RecordArchive::~RecordArchive() = default;

bool RecordArchive::configure(const VerbArgs& a, QString& error) {
    TLabSettings lab;
    if (a.has("lab"))
        lab = LoadLabSettings();
    FDatabase = a.has("database") ? a.value("database") : lab.Database;
    // An empty value given by hand is an error, while an empty one from the settings just leaves
    // the archive off.
    if (a.has("database") && FDatabase.trimmed().isEmpty()) {
        error = "--database is empty";
        return false;
    }
    FStation = a.has("station") ? a.value("station") : lab.StationName();
    if (FStation.trimmed().isEmpty()) {
        error = "--station is empty";
        return false;
    }
    // on() looks at FDatabase, so this check has to follow the lines that set it.
    if (a.has("spool") && !on()) {
        error = "--spool wants --database CONNINFO, or --lab with a database in the lab settings";
        return false;
    }
    FSpool =
        a.has("spool")
            ? a.value("spool")
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/spool";
    // Only an empty --spool can get here, as the default always ends in "/spool".
    if (FSpool.isEmpty()) {
        error = "--spool is empty";
        return false;
    }
    FDatabase = FDatabase.trimmed();
    return true;
}

bool RecordArchive::start(const QString& charger, TMessageEvent report, QString& error) {
    FReport = std::move(report);
    QString reason;
    if (!MakeFolder(FSpool, reason)) {
        error = QString("cannot make the spool folder \"%1\": %2")
                    .arg(QDir::toNativeSeparators(FSpool), reason);
        return false;
    }
    FUploader = std::make_unique<TRunUploader>(FDatabase, FStation);
    // Runs that waited, and runs a recorder that was killed left unfinished.
    FUploader->Resume(FSpool);
    // Done before this recorder's own log exists, so the files found are those of earlier ones.
    for (const QString& file : TRunLog::TakeUnfinished(FSpool))
        ended(file);
    FLog = std::make_unique<TRunLog>(FReport);
    FLog->SetFolder(FSpool);
    QString tag = charger;
    // "/dev/ttyUSB0" becomes "ttyUSB0" in the files' names.
    if (tag.startsWith("/dev/"))
        tag.remove(0, 5);
    FLog->SetTag(RunFileTag(tag));
    return true;
}

void RecordArchive::ended(const QString& file) {
    // The charger is read from the file's name, since a run left in the folder may belong to
    // another charger than this one.
    FUploader->Add(file, RunFileCharger(file, FirstChargerDefaultName));
}

void RecordArchive::take(const std::vector<TChargeSample>& samples) {
    if (!FLog)
        return;
    FLog->Append(samples);
    const QString last = FLog->LastFileName();
    // The log starts new files by itself, so a run's end is seen only by its last file now having
    // another key.
    if (!FLastRun.isEmpty() && runKey(last) != runKey(FLastRun))
        ended(FLastRun);
    FLastRun = last;
    tell();
}

void RecordArchive::finish(int waitMs) {
    if (!FLog)
        return;
    // The run has to be ended and its file handed over before the log is let go, as the name comes
    // from the log.
    FLog->EndRun();
    if (!FLog->LastFileName().isEmpty())
        ended(FLog->LastFileName());
    FLog.reset();
    // The last runs go up while the database answers; what cannot waits for the next start.
    QDeadlineTimer deadline(waitMs);
    // Polls every 50 ms, which is up to 600 times in 30 s, and gives up at once when the database
    // is away.
    while (FUploader->Waiting() > 0 && !FUploader->Away() && !deadline.hasExpired()) {
        tell();
        QThread::msleep(50);
    }
    tell();
    if (FUploader->Waiting() > 0)
        FReport(mkInfo, QString("Archive: %1 in \"%2\" and go up at the next start.")
                            .arg(FUploader->Waiting() == 1
                                     ? QString("1 run waits")
                                     : QString("%1 runs wait").arg(FUploader->Waiting()),
                                 QDir::toNativeSeparators(FSpool)));
    FUploader.reset();
}

void RecordArchive::tell() {
    // Needs FUploader; its callers make sure of that by checking FLog first.
    for (const TUploaderReport& r : FUploader->Cycle())
        FReport(r.Error ? mkError : mkInfo, r.Text);
}
