/*
 * Gathers the rows of a run's files into one vector, file after file, taking the charger and start
 * from the first name alone. Parsing happens on other threads, but the batches arrive here in
 * order. Any failure throws, so no partly read run is returned.
 */
#include "runexport/runsamples.h"

#include "platform/regularfile.h"
#include "runlog/replay.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TRunData ReadRun(const QStringList& Files, const QString& FirstCharger,
                 const std::function<void(qint64)>& Progress) {
    TRunData Run;
    Run.Files = Files;
    // No files gives an empty run rather than an error, and keeps front() below valid.
    if (Files.isEmpty())
        return Run;
    Run.Charger = RunFileCharger(Files.front(), FirstCharger);
    Run.Start = RunStartFromFileName(Files.front());
    qint64 Before = 0; // bytes of the files read before
    for (const QString& File : Files) {
        QFile In(File);
        QString Reason;
        if (!OpenRegularFile(In, Reason))
            throw std::runtime_error(CannotOpenFileText(File, Reason).toStdString());
        // Rows are some 40 bytes or more: room for them at once, without copies as they come.
        Run.Samples.reserve(Run.Samples.size() + std::size_t(In.size() / 40) + 1);
        TSampleCsvReader Reader(In);
        try {
            ReadSampleBatches(
                Reader,
                [&](const std::vector<TChargeSample>& Batch) {
                    // Runs on the calling thread, inside ReadSampleBatches, so appending needs no
                    // lock.
                    Run.Samples.insert(Run.Samples.end(), Batch.begin(), Batch.end());
                },
                [&](qint64 Bytes) {
                    // Continues across files: 200 bytes into the second, after a first of 1000,
                    // reports 1200.
                    if (Progress)
                        Progress(Before + Bytes);
                });
        } catch (const std::runtime_error& E) {
            throw std::runtime_error(
                QStringLiteral("Cannot read file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(QFileInfo(File).absoluteFilePath()),
                         QString::fromLocal8Bit(E.what()))
                    .toStdString());
        }
        // The count is complete only once all batches were taken.
        if (Reader.BadLines() > 0)
            throw std::runtime_error(BadLinesMessage(Reader, File).toStdString());
        Before += Reader.BytesRead();
    }
    // Tested over all files together, so one part may have no rows.
    if (Run.Samples.empty())
        throw std::runtime_error(NoRowsMessage(Files.front()).toStdString());
    return Run;
}
