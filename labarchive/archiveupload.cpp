/*
 * Uploads one run to the archive in two readings of its files. The first, through TRunFiles,
 * splits the rows into charges, sums each and hashes the bytes; the hash decides whether the
 * archive already has the run. If not, one transaction drops the old rows, inserts a runs row for
 * each charge, streams the samples from the second reading by binary COPY and adds the alarm
 * events. The two readings must yield the same rows, charges and hash, or nothing is committed.
 * Failures come back in the TUpload rather than as exceptions.
 */
#include "labarchive/archiveupload.h"

#include "alarms/alarmevents.h"
#include "labarchive/pgconnection.h"
#include "platform/regularfile.h"
#include "runexport/runmeta.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"
#include "runsummary/runsummary.h"
#include "runsummary/summaryjson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {

// The most of an events file that is read: a run's alarms are a few rows.
constexpr qint64 MostEventBytes = 16 << 20;
// The files were not the same at the second reading: summed rows and sent rows would differ.
struct EFilesChanged {};

// What COPY is sent in at a time.
constexpr int CopyChunkBytes = 1 << 20;

// A file read through it adds its bytes to a hash.
class THashingDevice : public QIODevice {
public:
    // Holds references only: File and Hash must outlive the device. Unbuffered, so that QIODevice
    // keeps no second buffer on top of the file's own.
    THashingDevice(QFile& File, QCryptographicHash& Hash) : FFile(File), FHash(Hash) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* Data, qint64 Max) override {
        const qint64 Got = FFile.read(Data, Max);
        if (Got < 0) {
            setErrorString(FFile.errorString());
            return -1;
        }
        FHash.addData(QByteArrayView(Data, Got));
        return Got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& FFile;
    QCryptographicHash& FHash;
};

// The files of a run read one after another, their bytes hashed as they are read, then their
// events files.
class TRunFiles {
public:
    explicit TRunFiles(const QStringList& Files) : FNames(Files) {}

    // Opens every file; false with the reason when one cannot be.
    bool Open(QString& Why) {
        for (const QString& Name : FNames) {
            auto Part = std::make_unique<TPart>();
            Part->File.setFileName(Name);
            QString Reason;
            if (!OpenRegularFile(Part->File, Reason)) {
                Why = CannotOpenFileText(Name, Reason);
                return false;
            }
            Part->Size = Part->File.size();
            Part->Device = std::make_unique<THashingDevice>(Part->File, FHash);
            Part->Reader = std::make_unique<TSampleCsvReader>(*Part->Device);
            FParts.push_back(std::move(Part));
        }
        return true;
    }

    qint64 Size() const {
        qint64 Total = 0;
        for (const auto& P : FParts)
            Total += P->Size;
        return Total;
    }

    // The next good row of the files; a read error throws std::runtime_error naming the file.
    bool Next(TChargeSample& S) {
        // FReading moves on only when a reader has no more rows, and stays at the end once all are
        // done, so later calls keep returning false.
        for (; FReading < FParts.size(); ++FReading) {
            TPart& P = *FParts[FReading];
            try {
                if (P.Reader->Next(S))
                    return true;
            } catch (const std::exception& E) {
                throw std::runtime_error(
                    QStringLiteral("Cannot read file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(QFileInfo(P.File).absoluteFilePath()),
                             QString::fromLocal8Bit(E.what()))
                        .toStdString());
            }
            // Added before FReading moves on, so that BytesRead does not fall back between files:
            // with files of 100 and 50 bytes, 20 bytes into the second it gives 100 + 20 = 120.
            FDone += P.Reader->BytesRead();
        }
        return false;
    }

    qint64 BytesRead() const {
        return FDone + (FReading < FParts.size() ? FParts[FReading]->Reader->BytesRead() : 0);
    }

    // The lines that were no rows, one sentence a file; empty when every line was a row.
    QString BadLines() const {
        QStringList Texts;
        for (const auto& P : FParts)
            if (P->Reader->BadLines() > 0)
                Texts << BadLinesMessage(*P->Reader, P->File.fileName());
        return Texts.join(QStringLiteral(". "));
    }

    // Once every row is read: the events files, hashed after the run files; their rows. False
    // with the reason when one cannot be read.
    bool ReadEvents(std::vector<TAlarmEventRow>& Rows, QString& Why) {
        for (const QString& Name : FNames) {
            QFile File(AlarmEventsFileOf(Name));
            if (!File.exists())
                continue;
            QString Reason;
            if (!OpenRegularFile(File, Reason)) {
                Why = CannotOpenFileText(File.fileName(), Reason);
                return false;
            }
            if (File.size() > MostEventBytes) {
                Why = QStringLiteral("The events file \"%1\" is too large (over %2 MB)")
                          .arg(QDir::toNativeSeparators(File.fileName()))
                          .arg(MostEventBytes >> 20);
                return false;
            }
            const QByteArray Bytes = File.read(MostEventBytes);
            // A short read is a failure too, as the hash and the rows would be those of a part of
            // the file.
            if (Bytes.size() != File.size()) {
                Why = QStringLiteral("Cannot read file \"%1\". %2")
                          .arg(QDir::toNativeSeparators(File.fileName()), File.errorString());
                return false;
            }
            FHash.addData(Bytes);
            for (TAlarmEventRow& R : ParseAlarmEvents(Bytes))
                Rows.push_back(std::move(R));
        }
        return true;
    }

    // Last, the metadata beside the run's first file, its bytes hashed after the events, so that
    // an edit replaces the run's rows. A side file that cannot be read gives none, and Note says
    // why.
    TRunMeta ReadMeta(QString& Note) {
        TRunMeta Meta;
        QByteArray Bytes;
        // FNames must not be empty here; UploadRun refuses an empty list first. Whatever Bytes
        // holds is hashed even when the reading failed, so a side file that cannot be read does
        // not stop the upload.
        if (!ReadRunMeta(FNames.front(), Meta, Note, &Bytes))
            Meta = TRunMeta();
        FHash.addData(Bytes);
        return Meta;
    }

    QByteArray Hash() const { return FHash.result().toHex(); }

private:
    // Declared in the order of use: Reader refers to Device and Device to File, and members are
    // destroyed in reverse order.
    struct TPart {
        QFile File;
        qint64 Size = 0;
        std::unique_ptr<THashingDevice> Device;
        std::unique_ptr<TSampleCsvReader> Reader;
    };
    QStringList FNames;
    QCryptographicHash FHash{QCryptographicHash::Sha256};
    // By pointer, so that a part's File stays where its device refers to it as the vector grows.
    std::vector<std::unique_ptr<TPart>> FParts;
    std::size_t FReading = 0;
    qint64 FDone = 0;
};

// The charges of the files, split and summed as chargetool summary does; false when there are
// more than MostChargesInRun.
bool SummarizeCharges(TRunFiles& Files, const QDateTime& Start, std::vector<TRunSummary>& Runs,
                      qint64& Samples, const std::function<void(qint64)>& Read) {
    TRunSummer Summer;
    Summer.SetStart(Start);
    TRunRule Rule;
    TChargeSample S{};
    Samples = 0;
    while (Files.Next(S)) {
        // Begins comes first, so that the rule sees every row, even while the summer is empty. The
        // first row never closes a charge, as nothing has been summed yet.
        if (Rule.Begins(S) && Summer.Samples() > 0) {
            // Runs holds the finished charges and the summer one more. With a limit of 3, the
            // third charge begins with 1 finished (1 + 1 < 3) and goes on; a fourth finds 2
            // finished (2 + 1 = 3) and is refused.
            if (int(Runs.size()) + 1 >= MostChargesInRun)
                return false;
            Runs.push_back(Summer.Summary());
            // A fresh summer without SetStart: the start taken from the file name is given to the
            // first charge only.
            Summer = TRunSummer();
        }
        Summer.Add(S);
        if ((++Samples & 0xFFFF) == 0)
            Read(Files.BytesRead());
    }
    // The last charge has no following row to close it. Files without a good row still give one
    // summary, so Runs is never empty and the run gets a row.
    Runs.push_back(Summer.Summary());
    return true;
}

TPgParam TextOrNull(const QString& Text) {
    return Text.isEmpty() ? TPgParam() : TPgParam(Text);
}

qint64 InsertRun(TPgConnection& C, const QString& Station, const QString& Charger,
                 const QString& File, int Run, const TRunSummary& R, double MaxCelsius, int Alarms,
                 const TRunMeta& Meta, const QByteArray& Json, const QByteArray& Sha256) {
    // Milliseconds go over as a whole number and the query divides by 1000.0, not 1000, to keep
    // the fraction: 1500 becomes 1.5 s. A null start stays null through to_timestamp.
    const TPgParam Start =
        R.Start.isValid() ? TPgParam(qint64(R.Start.toMSecsSinceEpoch())) : TPgParam();
    const TPgParam NoCharger;
    // The values stand in the order of the column list, $1 to $35: a new column needs its name,
    // its placeholder and its value at the same place. uploaded_at is left to its default.
    return C
        .Exec("INSERT INTO charge_monitor.runs (station, charger, file, run, start,"
              " duration_s, samples, gaps, gap_s, charge_in_ah, charge_out_ah, energy_in_wh,"
              " energy_out_wh, v_min_v, v_max_v, v_end_v, i_max_a, t_min, t_max, outcome,"
              " outcome_code, outcome_s, first_s, joined, cooldown_samples, cooldown_s,"
              " t_cooldown_end, t_max_c, alarms, summary, sha256, battery, dut, operator, notes)"
              " VALUES ($1, $2, $3, $4, to_timestamp($5::bigint / 1000.0), $6, $7, $8, $9,"
              " $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24,"
              " $25, $26, $27, $28, $29, $30::jsonb, $31, $32, $33, $34, $35)"
              " RETURNING id",
              {Station,
               Charger.isEmpty() ? NoCharger : TPgParam(Charger),
               File,
               Run,
               Start,
               R.Duration,
               R.Samples,
               R.Gaps,
               R.GapSeconds,
               R.ChargeIn,
               R.ChargeOut,
               R.EnergyIn,
               R.EnergyOut,
               R.VoltageMin,
               R.VoltageMax,
               R.VoltageEnd,
               R.CurrentMax,
               R.TemperatureMin,
               R.TemperatureMax,
               R.OutcomeText(),
               R.Outcome,
               R.Outcome != 0 ? TPgParam(R.OutcomeTime) : TPgParam(),
               R.FirstTime,
               R.Joined,
               R.CoolDownSamples,
               R.CoolDownSeconds,
               R.CoolDownTemperature,
               MaxCelsius,
               Alarms,
               Json,
               Sha256,
               TextOrNull(Meta.Battery),
               TextOrNull(Meta.Device),
               TextOrNull(Meta.Operator),
               TextOrNull(Meta.Notes)})
        .Whole(0, 0);
}

// COPY's binary form: big-endian fields, each with its length.
class TBinaryRows {
public:
    TBinaryRows() {
        // Ten written characters and the literal's closing zero byte make the 11 bytes of the
        // signature, hence the explicit length.
        static const char Signature[] = "PGCOPY\n\377\r\n";
        FOut.append(Signature, 11);
        Put32(0); // flags
        Put32(0); // no header extension
    }
    // Binary COPY converts nothing, so the fields' order and widths must be those of the column
    // list and the table: 8 bytes for bigint and double precision, 4 for integer. A row takes 2 +
    // 6 * 12 + 2 * 8 = 90 bytes.
    void Row(qint64 Run, qint64 Seq, const TChargeSample& S) {
        Put16(8);
        Put64Field(Run);
        Put64Field(Seq);
        PutReal(S.Time);
        PutReal(S.Voltage);
        PutReal(S.Current);
        PutReal(S.Temperature);
        Put32(4);
        Put32(quint32(S.State));
        Put32(4);
        Put32(quint32(S.Error));
    }
    void End() { Put16(0xFFFF); }
    qsizetype Size() const { return FOut.size(); }
    void TakeInto(QByteArray& Chunk) {
        Chunk.swap(FOut);
        FOut.resize(0);
    }

private:
    void Put16(quint16 V) {
        V = qToBigEndian(V);
        FOut.append(reinterpret_cast<const char*>(&V), 2);
    }
    void Put32(quint32 V) {
        V = qToBigEndian(V);
        FOut.append(reinterpret_cast<const char*>(&V), 4);
    }
    void Put64Field(qint64 Value) {
        Put32(8);
        quint64 V = qToBigEndian(quint64(Value));
        FOut.append(reinterpret_cast<const char*>(&V), 8);
    }
    void PutReal(double Value) {
        quint64 Bits;
        // The byte order is swapped in an integer holding the double's bits, so that no step
        // treats swapped bytes as a number.
        std::memcpy(&Bits, &Value, 8);
        Put32(8);
        Bits = qToBigEndian(Bits);
        FOut.append(reinterpret_cast<const char*>(&Bits), 8);
    }
    QByteArray FOut;
};

// Each row goes with the charge it belongs to, by the rule the summary counts alarms by.
void InsertEvents(TPgConnection& C, const std::vector<qint64>& Runs,
                  const std::vector<std::size_t>& RunOfRow,
                  const std::vector<TAlarmEventRow>& Events) {
    // Events are numbered within their charge, from 1: rows of charges 0, 0, 1 get 1, 2, 1.
    // Samples, in contrast, are numbered through all charges of the run.
    std::vector<int> Seqs(Runs.size(), 0);
    for (std::size_t I = 0; I < Events.size(); ++I) {
        const TAlarmEventRow& E = Events[I];
        const std::size_t Run = RunOfRow[I];
        const TPgParam When =
            E.When.isValid() ? TPgParam(E.When.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")))
                             : TPgParam();
        const auto Text = [](const QString& T) { return T.isEmpty() ? TPgParam() : TPgParam(T); };
        C.Exec("INSERT INTO charge_monitor.events"
               " (run, seq, time_s, local_time, charger, event, rule, value, text)"
               " VALUES ($1, $2, $3, $4::timestamp, $5, $6, $7, $8, $9)",
               {Runs[Run], ++Seqs[Run], E.SampleTime, When, Text(E.Charger), E.Event, Text(E.Rule),
                E.Value, Text(E.Text)});
    }
}

// Takes U by value, so that the file name and what else was found so far stay in the result. Retry
// tells the caller that a later attempt may succeed.
TUpload Failed(TUpload U, const QString& Reason, bool Retry = false) {
    U.Result = TUploadResult::Failed;
    U.Reason = Reason;
    U.Retry = Retry;
    return U;
}

} // namespace

QString UploadResultText(TUploadResult Result) {
    switch (Result) {
    case TUploadResult::Uploaded:
        return QStringLiteral("uploaded");
    case TUploadResult::AlreadyThere:
        return QStringLiteral("already there");
    case TUploadResult::Replaced:
        return QStringLiteral("replaced");
    case TUploadResult::Failed:
        break;
    }
    return QStringLiteral("failed");
}

// With 2 runs and 500 samples the text after the file name is "uploaded (2 runs, 500 samples)",
// any note following after a semicolon.
QString TUpload::Line() const {
    QString Text = File + QStringLiteral(": ") + UploadResultText(Result);
    if (Result == TUploadResult::Failed)
        return Text + QStringLiteral(": ") + Reason;
    if (Result != TUploadResult::AlreadyThere)
        Text += QStringLiteral(" (%1 %2, %3 samples)")
                    .arg(Runs)
                    .arg(Runs == 1 ? QStringLiteral("run") : QStringLiteral("runs"))
                    .arg(Samples);
    if (!Reason.isEmpty())
        Text += QStringLiteral("; ") + Reason;
    return Text;
}

TUpload UploadRun(TPgConnection& Connection, const QString& Station, const QStringList& Files,
                  const QString& Charger, const TTemperatureCalibration& Calibration,
                  const std::function<void(qint64 Done, qint64 Total)>& Progress) {
    TUpload U;
    if (Files.isEmpty())
        return Failed(U, QStringLiteral("No run file given"));
    U.File = QFileInfo(Files.front()).fileName();
    if (Station.trimmed().isEmpty())
        return Failed(U, QStringLiteral("The station has no name"));
    // A file still growing would change between the two readings; it is worth another try later.
    for (const QString& File : Files)
        if (IsBeingWritten(File))
            return Failed(U, QStringLiteral("%1 is being recorded").arg(QFileInfo(File).fileName()),
                          true);
    try {
        // First pass: the charges and the hash, before the archive is asked anything.
        TRunFiles First(Files);
        QString Why;
        if (!First.Open(Why))
            return Failed(U, Why);
        // Both readings count towards the total: for 100 bytes it is 200, and the second reading
        // reports from 100 on.
        const qint64 Total = 2 * First.Size();
        const auto Read = [&](qint64 Done) {
            if (Progress)
                Progress(Done, Total);
        };
        std::vector<TRunSummary> Runs;
        if (!SummarizeCharges(First, RunStartFromFileName(Files.front()), Runs, U.Samples, Read))
            return Failed(
                U, QStringLiteral("Its files hold more than %1 charges").arg(MostChargesInRun));
        // ReadEvents, then ReadMeta, then Hash: the second pass repeats this order, as the hash
        // depends on it.
        std::vector<TAlarmEventRow> Events;
        if (!First.ReadEvents(Events, Why))
            return Failed(U, Why);
        QString MetaNote;
        const TRunMeta Meta = First.ReadMeta(MetaNote);
        U.Sha256 = First.Hash();
        U.Runs = int(Runs.size());
        U.Reason = First.BadLines();
        if (!MetaNote.isEmpty())
            U.Reason += (U.Reason.isEmpty() ? QString() : QStringLiteral(". ")) + MetaNote;

        // From here to Commit all is one transaction, so that others see the old rows or the new
        // ones, never a part.
        TPgTransaction Transaction(Connection);
        // Two uploads of one run (the monitor's, chargetool's) take turns.
        Connection.Exec("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
                        {Station, U.File});
        // The row of each charge carries the hash of all the files, so one row is enough to
        // compare.
        const TPgResult Known = Connection.Exec("SELECT sha256 FROM charge_monitor.runs"
                                                " WHERE station = $1 AND file = $2 LIMIT 1",
                                                {Station, U.File});
        // The hash covers the files alone: an upload that differs only in Charger or Calibration
        // ends here and leaves the rows as they are.
        if (Known.Rows() > 0 && Known.Bytes(0, 0) == U.Sha256) {
            U.Result = TUploadResult::AlreadyThere;
            U.Reason.clear();
            return U;
        }
        U.Result = Known.Rows() > 0 ? TUploadResult::Replaced : TUploadResult::Uploaded;
        // The samples and events go with their runs rows by ON DELETE CASCADE.
        if (Known.Rows() > 0)
            Connection.Exec("DELETE FROM charge_monitor.runs WHERE station = $1 AND file = $2",
                            {Station, U.File});

        // The alarms of each charge, as chargetool summary counts them.
        const std::vector<std::size_t> RunOfEvent = AlarmEventRuns(Events, Runs);
        const std::vector<int> Alarms = AlarmsRaisedByRun(Events, Runs);
        // Ids[I] is the id of the row made for Runs[I]; the second pass and InsertEvents find a
        // charge's row by that index.
        std::vector<qint64> Ids;
        for (std::size_t I = 0; I < Runs.size(); ++I) {
            const int Number = int(I + 1);
            Ids.push_back(InsertRun(
                Connection, Station, Charger, U.File, Number, Runs[I],
                RunMaxCelsius(Runs[I], Calibration), Alarms[I], Meta,
                SummaryJson(U.File, Number, Runs[I], Charger, Calibration, Meta, Alarms[I]),
                U.Sha256));
        }

        // Second pass: the rows as they are in the files, checked to be the ones summed.
        TRunFiles Second(Files);
        if (!Second.Open(Why))
            return Failed(U, Why, true);
        // A fresh rule over the same rows finds the same beginnings as in SummarizeCharges;
        // InCharge stands in for Summer.Samples().
        TRunRule Rule;
        TBinaryRows Rows;
        std::size_t Charge = 0;
        qint64 Seq = 0, InCharge = 0;
        bool Ended = false;
        // The callback fills one chunk a call. The chunk with the trailer still returns true, so
        // that it is sent; the call after it returns false.
        Connection.CopyIn("COPY charge_monitor.samples"
                          " (run, seq, time_s, voltage_v, current_a, temperature, state, error)"
                          " FROM STDIN (FORMAT binary)",
                          [&](QByteArray& Chunk) {
                              if (Ended)
                                  return false;
                              TChargeSample S{};
                              // Checked before each row, so a chunk may pass the limit by less
                              // than one row: 11651 rows of 90 bytes make 1048590.
                              while (Rows.Size() < CopyChunkBytes) {
                                  if (!Second.Next(S)) {
                                      Rows.End();
                                      Ended = true;
                                      break;
                                  }
                                  if (Rule.Begins(S) && InCharge > 0) {
                                      InCharge = 0;
                                      // More charges than were summed: thrown before Ids is
                                      // indexed past its end.
                                      if (++Charge >= Ids.size())
                                          throw EFilesChanged();
                                  }
                                  ++InCharge;
                                  // Seq is not reset with the charge: charges of 3 and 2 rows get
                                  // 1 to 3 and 4 to 5.
                                  Rows.Row(Ids[Charge], ++Seq, S);
                              }
                              Read(First.Size() + Second.BytesRead());
                              Rows.TakeInto(Chunk);
                              return true;
                          });
        std::vector<TAlarmEventRow> SecondEvents;
        // A different number of rows or too few charges show here. The events are read again for
        // the hash, before the metadata; the rows inserted below are those of the first reading.
        if (Seq != U.Samples || Charge + 1 != Ids.size() || !Second.ReadEvents(SecondEvents, Why))
            throw EFilesChanged();
        Second.ReadMeta(MetaNote);
        // Catches an edit that keeps the counts, such as one changed voltage. It must come before
        // Commit, while the rows already sent can still be dropped.
        if (Second.Hash() != U.Sha256)
            throw EFilesChanged();
        InsertEvents(Connection, Ids, RunOfEvent, Events);
        Transaction.Commit();
        Read(Total);
        return U;
    } catch (const EFilesChanged&) {
        return Failed(U, QStringLiteral("Its files changed while they were read"), true);
    } catch (const EArchiveError& E) {
        return Failed(U, E.Message(), true);
    } catch (const std::exception& E) {
        return Failed(U, QString::fromUtf8(E.what()));
    }
}
