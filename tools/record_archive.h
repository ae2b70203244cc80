// chargetool record's runs into the lab's archive (--database, --spool, --station, --lab): the
// samples also go into a run log in the spool folder, one charge a file as the monitor keeps
// them, and each run that ends goes up by the monitor's uploader. Runs that cannot go up (the
// database away, the recorder stopped first) wait in the spool folder's record and go up at the
// next start with the same folder.
#pragma once

#include "link/ctypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TRunLog;
class TRunUploader;
class VerbArgs;

class RecordArchive {
public:
    // The options it reads, to be known to the verb's parser.
    static QStringList valuedOptions() { return {"database", "spool", "station"}; }
    static QStringList flagOptions() { return {"lab"}; }

    RecordArchive();
    ~RecordArchive();

    // Reads the options; false with the message for bad ones. Without --database, and without
    // a database in the lab settings with --lab, it stays off.
    bool configure(const VerbArgs& args, QString& error);
    bool on() const { return !FDatabase.isEmpty(); }

    // Makes the spool folder, takes up the runs that wait in it (the run files named after
    // Charger); false with the reason.
    bool start(const QString& charger, TMessageEvent report, QString& error);
    // Each drain's samples; tells what the uploader did.
    void take(const std::vector<TChargeSample>& samples);
    // Ends the run; waits up to waitMs for the runs to go up while the database answers.
    void finish(int waitMs);

private:
    void tell();
    void ended(const QString& file);

    QString FDatabase;
    QString FStation;
    QString FSpool;
    TMessageEvent FReport;
    std::unique_ptr<TRunLog> FLog;
    std::unique_ptr<TRunUploader> FUploader;
    QString FLastRun; // the last run file seen, to tell when its run ended
};
