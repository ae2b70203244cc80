/*
 * Keeps a folder's list of uploads as a small text file that is read and replaced as a whole.
 * ReadUploadRecord turns lines into entries through ParseLine, and UpdateUploadRecord does the
 * reverse through Line, so the two must agree on the fields and their order. An update holds the
 * lock file while it reads, changes one entry and saves, which keeps programs sharing the folder
 * from undoing each other's changes. Reading takes no lock.
 */
#include "labarchive/uploadrecord.h"

#include "platform/lockfile.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QThread>

#include <iterator>

namespace {

constexpr char VersionLine[] = "Charge Monitor archive uploads 1";
// Indexed by TState, so the names must stay in the order of that enum; ParseLine casts the index
// straight back.
const char* const StateNames[] = {"waiting", "uploaded", "failed"};
constexpr int FieldCount = 6;
// How long a program waits for another that holds the record: it only ever writes a few lines.
constexpr int LockWaitMs = 3000;

// Percent-encoding turns tabs and line breaks into %09 and %0A, so no text can split a field or a
// line. "Bay 2" is stored as "Bay%202".
QByteArray Encoded(const QString& Text) {
    return Text.toUtf8().toPercentEncoding();
}

QString Decoded(const QByteArray& Field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(Field));
}

// Empty fields count too: a waiting run has no hash and no reason, yet its line still splits into
// six. On false E may be partly filled and must be dropped.
bool ParseLine(const QByteArray& Line, TUploadRecordEntry& E) {
    const QList<QByteArray> F = Line.split('\t');
    if (F.size() != FieldCount)
        return false;
    int State = -1;
    for (int I = 0; I < int(std::size(StateNames)); ++I)
        if (F[0] == StateNames[I])
            State = I;
    E.Name = Decoded(F[1]);
    // Only a plain name: the record never leads an upload out of its folder.
    if (State < 0 || E.Name.isEmpty() || E.Name.contains(QLatin1Char('/')) ||
        E.Name.contains(QLatin1Char('\\')) || E.Name.startsWith(QLatin1Char('.')))
        return false;
    E.State = TUploadRecordEntry::TState(State);
    E.Sha256 = QByteArray::fromPercentEncoding(F[2]);
    E.Charger = Decoded(F[3]);
    E.Calibration = Decoded(F[4]);
    E.Reason = Decoded(F[5]);
    return true;
}

// The fields go out in the order in which ParseLine reads them.
QByteArray Line(const TUploadRecordEntry& E) {
    QByteArray L = StateNames[E.State];
    for (const QByteArray& F : {Encoded(E.Name), E.Sha256.toPercentEncoding(), Encoded(E.Charger),
                                Encoded(E.Calibration), Encoded(E.Reason)})
        L += '\t' + F;
    return L + '\n';
}

} // namespace

bool TUploadRecordEntry::operator==(const TUploadRecordEntry& O) const {
    return State == O.State && Name == O.Name && Sha256 == O.Sha256 && Charger == O.Charger &&
           Calibration == O.Calibration && Reason == O.Reason;
}

std::vector<TUploadRecordEntry> ReadUploadRecord(const QString& Folder) {
    std::vector<TUploadRecordEntry> Entries;
    QFile File(QDir(Folder).filePath(UploadRecordFileName));
    QString Reason;
    // No record, or one that cannot be opened as a regular file, reads as empty.
    if (!File.exists() || !OpenRegularFile(File, Reason))
        return Entries;
    // The extra byte leaves room for the line break after a line of full length.
    QByteArray Text = File.readLine(UploadRecordMaxLine + 1);
    if (Text.trimmed() != VersionLine)
        return Entries;
    // Dropped lines count towards the limit as well, so the loop ends however many lines are bad.
    for (int Lines = 0; Lines < UploadRecordMaxRuns && !File.atEnd(); ++Lines) {
        // Never a line of a hostile file read whole into memory.
        Text = File.readLine(UploadRecordMaxLine + 1);
        if (!Text.endsWith('\n'))
            continue; // too long, or cut short at the end
        Text.chop(1);
        TUploadRecordEntry E;
        if (ParseLine(Text, E))
            Entries.push_back(std::move(E));
    }
    return Entries;
}

QString UpdateUploadRecord(const QString& Folder, const TUploadRecordEntry& Entry) {
    const QString FileName = QDir(Folder).filePath(UploadRecordFileName);
    TLockFile Lock(FileName + QStringLiteral(".lock"));
    // The lock is tried every 10 ms for up to 3 seconds. Only a lock held elsewhere is worth
    // waiting for; the other results return at once.
    QDeadlineTimer Deadline(LockWaitMs);
    for (;;) {
        const TLockFile::TResult Got = Lock.TryLock();
        if (Got == TLockFile::TResult::Taken)
            break;
        if (Got == TLockFile::TResult::NotRegular)
            return NotRegularLockText(Lock.FileName(), Lock.ErrorText());
        if (Got == TLockFile::TResult::Failed)
            return Lock.ErrorText();
        if (Deadline.hasExpired())
            return QStringLiteral("Another program holds \"%1\"")
                .arg(QDir::toNativeSeparators(Lock.FileName()));
        QThread::msleep(10);
    }
    // Read only once the lock is taken: entries read earlier could miss another program's change,
    // and the save would then wipe it out.
    std::vector<TUploadRecordEntry> Entries = ReadUploadRecord(Folder);
    bool Placed = false;
    for (TUploadRecordEntry& E : Entries)
        if (E.Name == Entry.Name) {
            // The entry keeps its line, so the order still shows which runs came first when a full
            // record is trimmed.
            E = Entry;
            Placed = true;
        }
    if (!Placed)
        Entries.push_back(Entry);
    // A full record forgets its oldest runs that are done with, never one that waits.
    for (auto It = Entries.begin();
         Entries.size() > std::size_t(UploadRecordMaxRuns) && It != Entries.end();)
        It = It->State == TUploadRecordEntry::Waiting ? It + 1 : Entries.erase(It);
    QByteArray Text = QByteArray(VersionLine) + '\n';
    for (const TUploadRecordEntry& E : Entries)
        Text += Line(E);
    // The writer answers with an empty text for success; a short write returns the device's error
    // instead.
    const TSaveResult Saved = SaveWholeFile(FileName, [&Text](QIODevice& Out) {
        return Out.write(Text) == Text.size() ? QString() : Out.errorString();
    });
    return Saved.Ok() ? QString() : WithDamageNote(Saved.Reason, Saved);
}
