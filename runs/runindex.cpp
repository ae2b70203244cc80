#include "runs/runindex.h"

#include "platform/regularfile.h"
#include "platform/safesave.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

namespace {

// The first line; another version is a damaged index to this program, so it is rebuilt. Change
// it when the summary's figures change meaning, and every run is summarised again.
constexpr char IndexVersionLine[] = "Charge Monitor run index 3";
constexpr char EndLine[] = "end "; // and the number of records

// A figure that overflowed is no figure: an empty field.
void AddNumber(QByteArray& Line, double Value) {
    Line += '\t';
    if (std::isfinite(Value))
        Line += QByteArray::number(Value, 'g', 17);
}

void AddNumber(QByteArray& Line, qint64 Value) {
    Line += '\t';
    Line += QByteArray::number(Value);
}

// The reals of a record, in their order after the whole numbers.
std::array<double TRunSummary::*, 16> RealFields() {
    return {&TRunSummary::Duration,        &TRunSummary::GapSeconds,
            &TRunSummary::ChargeIn,        &TRunSummary::ChargeOut,
            &TRunSummary::EnergyIn,        &TRunSummary::EnergyOut,
            &TRunSummary::VoltageMin,      &TRunSummary::VoltageMax,
            &TRunSummary::VoltageEnd,      &TRunSummary::CurrentMax,
            &TRunSummary::TemperatureMin,  &TRunSummary::TemperatureMax,
            &TRunSummary::OutcomeTime,     &TRunSummary::FirstTime,
            &TRunSummary::CoolDownSeconds, &TRunSummary::CoolDownTemperature};
}

// name, size, modification time, start (ms since the epoch, "-" when not known), samples, gaps,
// outcome, cool-down samples, joined (0 or 1), then the reals, then the alarms: their count, the
// events files' size and time, and those listed (each as local time in ms since the epoch or "-",
// rule and text, percent-encoded and joined by ',', the alarms joined by ';'); tab-separated, the
// name percent-encoded.
constexpr int WholeFieldCount = 9;
constexpr int AlarmFieldCount = 4;
constexpr int FieldCount = WholeFieldCount + 16 + AlarmFieldCount;
// The listed alarms of a record take at most this much of its line.
constexpr int ListedAlarmsBytes = 12000;

QByteArray ListedAlarmsField(const std::vector<TListedAlarm>& Alarms) {
    QByteArray Field;
    for (const TListedAlarm& A : Alarms) {
        QByteArray One = A.When.isValid() ? QByteArray::number(A.When.toMSecsSinceEpoch()) : "-";
        One +=
            ',' + A.Rule.toUtf8().toPercentEncoding() + ',' + A.Text.toUtf8().toPercentEncoding();
        if (Field.size() + One.size() + 1 > ListedAlarmsBytes)
            break;
        if (!Field.isEmpty())
            Field += ';';
        Field += One;
    }
    return Field;
}

QByteArray RecordLine(const TRunEntry& E) {
    const TRunSummary& S = E.Summary;
    QByteArray Line = E.Name.toUtf8().toPercentEncoding();
    AddNumber(Line, E.Size);
    AddNumber(Line, E.Modified);
    if (S.Start.isValid())
        AddNumber(Line, qint64(S.Start.toMSecsSinceEpoch()));
    else
        Line += "\t-";
    AddNumber(Line, qint64(S.Samples));
    AddNumber(Line, qint64(S.Gaps));
    AddNumber(Line, qint64(S.Outcome));
    AddNumber(Line, qint64(S.CoolDownSamples));
    AddNumber(Line, qint64(S.Joined ? 1 : 0));
    for (double TRunSummary::*Field : RealFields())
        AddNumber(Line, S.*Field);
    AddNumber(Line, qint64(E.Alarms));
    AddNumber(Line, E.EventsSize);
    AddNumber(Line, E.EventsModified);
    Line += '\t' + ListedAlarmsField(E.ListedAlarms);
    Line += '\n';
    return Line;
}

template <class TWhole> bool Whole(const QByteArray& Field, TWhole& Value) {
    bool Ok = false;
    Value = TWhole(Field.toLongLong(&Ok));
    return Ok;
}

constexpr qint64 MaxStartMs = 1000000000000000;

bool ParseListedAlarms(const QByteArray& Field, int Alarms, std::vector<TListedAlarm>& Listed) {
    if (Field.isEmpty())
        return true;
    const QList<QByteArray> Items = Field.split(';');
    if (Items.size() > std::min(Alarms, RunAlarmsListed))
        return false;
    for (const QByteArray& Item : Items) {
        const QList<QByteArray> F = Item.split(',');
        if (F.size() != 3)
            return false;
        TListedAlarm A;
        if (F[0] != "-") {
            qint64 Ms = 0;
            if (!Whole(F[0], Ms) || Ms < -MaxStartMs || Ms > MaxStartMs)
                return false;
            A.When = QDateTime::fromMSecsSinceEpoch(Ms);
        }
        A.Rule = QString::fromUtf8(QByteArray::fromPercentEncoding(F[1]));
        A.Text = QString::fromUtf8(QByteArray::fromPercentEncoding(F[2]));
        Listed.push_back(std::move(A));
    }
    return true;
}

bool ParseRecord(const QByteArray& Line, TRunEntry& E) {
    const QList<QByteArray> F = Line.split('\t');
    if (F.size() != FieldCount)
        return false;
    E.Name = QString::fromUtf8(QByteArray::fromPercentEncoding(F[0]));
    // Only a plain name: the index never leads a command out of its folder.
    if (E.Name.isEmpty() || E.Name.contains(QLatin1Char('/')) ||
        E.Name.contains(QLatin1Char('\\')) || E.Name.startsWith(QLatin1Char('.')))
        return false;
    TRunSummary& S = E.Summary;
    qint64 Start = 0, Outcome = 0, Joined = 0;
    if (!Whole(F[1], E.Size) || !Whole(F[2], E.Modified) || !Whole(F[4], S.Samples) ||
        !Whole(F[5], S.Gaps) || !Whole(F[6], Outcome) || Outcome != int32_t(Outcome) ||
        !Whole(F[7], S.CoolDownSamples) || S.CoolDownSamples < 0 || S.CoolDownSamples > S.Samples ||
        !Whole(F[8], Joined) || (Joined != 0 && Joined != 1))
        return false;
    S.Outcome = int32_t(Outcome);
    S.Joined = Joined == 1;
    if (F[3] != "-") {
        // Within some 30,000 years of 1970: a start the window can order and show.
        if (!Whole(F[3], Start) || Start < -MaxStartMs || Start > MaxStartMs)
            return false;
        S.Start = QDateTime::fromMSecsSinceEpoch(Start);
    }
    int I = WholeFieldCount;
    for (double TRunSummary::*Field : RealFields()) {
        // Empty: a figure that overflowed. A "nan" or "inf" the writer never writes.
        const QByteArray& Text = F[I++];
        bool Ok = false;
        S.*Field = Text.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : Text.toDouble(&Ok);
        if (!Text.isEmpty() && (!Ok || !std::isfinite(S.*Field)))
            return false;
    }
    qint64 Alarms = 0;
    if (!Whole(F[I], Alarms) || Alarms < 0 || Alarms > INT_MAX || !Whole(F[I + 1], E.EventsSize) ||
        !Whole(F[I + 2], E.EventsModified))
        return false;
    E.Alarms = int(Alarms);
    return ParseListedAlarms(F[I + 3], E.Alarms, E.ListedAlarms);
}

} // namespace

namespace {

// The alarms raised in Rows that belong to run Run (Of: the run of each row) added to E, the
// first of them listed.
void CountRaised(const std::vector<TAlarmEventRow>& Rows, const std::vector<std::size_t>& Of,
                 std::size_t Run, TRunEntry& E) {
    for (std::size_t I = 0; I < Rows.size(); ++I) {
        if (Of[I] != Run || !IsAlarmRaised(Rows[I]))
            continue;
        if (++E.Alarms <= RunAlarmsListed)
            E.ListedAlarms.push_back({Rows[I].When, Rows[I].Rule.left(RunAlarmTextMax),
                                      Rows[I].Text.left(RunAlarmTextMax)});
    }
}

} // namespace

std::vector<TRunEntry> ListRunFiles(const QString& Folder) {
    std::vector<TRunEntry> Files;
    if (Folder.isEmpty())
        return Files;
    const QFileInfoList Infos =
        QDir(Folder).entryInfoList({QString::fromLatin1(RunFilePattern)}, QDir::Files, QDir::Name);
    Files.reserve(std::size_t(Infos.size()));
    // The pattern takes the events files too ("run-...csv.events.csv"): they go with their runs.
    QHash<QString, const QFileInfo*> Events;
    for (const QFileInfo& Info : Infos) {
        if (Info.fileName().endsWith(QLatin1String(AlarmEventsSuffix))) {
            Events.insert(Info.fileName().chopped(int(qstrlen(AlarmEventsSuffix))), &Info);
            continue;
        }
        TRunEntry E;
        E.Name = Info.fileName();
        E.Size = Info.size();
        E.Modified = Info.lastModified().toMSecsSinceEpoch();
        Files.push_back(std::move(E));
    }
    for (TRunEntry& E : Files)
        if (const QFileInfo* Info = Events.value(E.Name)) {
            E.EventsSize = Info->size();
            E.EventsModified = Info->lastModified().toMSecsSinceEpoch();
        }
    return Files;
}

std::vector<TRunEntry> ListRuns(const QString& Folder) {
    const std::vector<TRunEntry> Files = ListRunFiles(Folder);
    QStringList Names;
    QHash<QString, const TRunEntry*> ByName;
    for (const TRunEntry& F : Files) {
        Names << F.Name;
        ByName.insert(F.Name, &F);
    }
    std::vector<TRunEntry> Runs;
    for (const QStringList& Parts : GroupRunParts(Names)) {
        TRunEntry Run = *ByName.value(Parts.front());
        if (Parts.size() > 1) {
            Run.Parts = Parts;
            for (const QString& Part : Parts.mid(1)) {
                const TRunEntry& F = *ByName.value(Part);
                Run.Size += F.Size;
                Run.Modified = std::max(Run.Modified, F.Modified);
                Run.EventsSize += F.EventsSize;
                Run.EventsModified = std::max(Run.EventsModified, F.EventsModified);
            }
        }
        Runs.push_back(std::move(Run));
    }
    return Runs;
}

TRunEntry SummarizeRun(const QString& Folder, const QStringList& Files) {
    TRunEntry E;
    if (Files.isEmpty())
        return E;
    E.Name = Files.front();
    if (Files.size() > 1)
        E.Parts = Files;
    std::vector<std::unique_ptr<QFile>> Opened;
    QStringList Paths;
    for (const QString& Name : Files) {
        const QString Path = QDir(Folder).filePath(Name);
        const QFileInfo Info(Path);
        E.Size += Info.size();
        E.Modified = std::max(E.Modified, qint64(Info.lastModified().toMSecsSinceEpoch()));
        const QFileInfo Events(AlarmEventsFileOf(Path));
        if (Events.isFile()) {
            E.EventsSize += Events.size();
            E.EventsModified =
                std::max(E.EventsModified, qint64(Events.lastModified().toMSecsSinceEpoch()));
        }
        Opened.push_back(std::make_unique<QFile>(Path));
        Paths << Path;
    }
    // One file that cannot be read leaves the run unread: its summary would mislead.
    for (std::size_t I = 0; I < Opened.size(); ++I) {
        QString Reason;
        if (!OpenRegularFile(*Opened[I], Reason)) {
            E.Error = Files.size() > 1 ? Files[int(I)] + QStringLiteral(": ") + Reason : Reason;
            return E;
        }
    }
    try {
        std::vector<std::unique_ptr<TSampleCsvReader>> Readers;
        for (const auto& File : Opened)
            Readers.push_back(std::make_unique<TSampleCsvReader>(*File));
        std::size_t Reading = 0;
        const auto Next = [&](TChargeSample& S) {
            for (; Reading < Readers.size(); ++Reading)
                if (Readers[Reading]->Next(S))
                    return true;
            return false;
        };
        const std::vector<TRunSummary> Runs = SummarizeRuns(Next, RunStartFromFileName(E.Name));
        E.Summary = FileRunSummary(Runs);
        // The alarms of the run the summary is of, by the rule chargetool summary counts by.
        const std::vector<TAlarmEventRow> Rows = ReadRunEvents(Paths);
        CountRaised(Rows, AlarmEventRuns(Rows, Runs), FileRunIndex(Runs), E);
    } catch (const std::exception& X) {
        E.Summary = TRunSummary();
        E.Alarms = 0;
        E.ListedAlarms.clear();
        E.Error = QString::fromUtf8(X.what());
    }
    return E;
}

TRunEntry SummarizeRunFile(const QString& Folder, const QString& Name) {
    return SummarizeRun(Folder, {Name});
}

bool ReadRunIndex(const QString& FileName, QHash<QString, TRunEntry>& Records,
                  const QSet<QString>* Keep, int* Count) {
    // All or nothing: any failure below empties Records again, so a caller never works with part
    // of an index.
    Records.clear();
    if (Count)
        *Count = 0;
    QFile File(FileName);
    QString Reason;
    if (!OpenRegularFile(File, Reason))
        return false;
    const auto Fail = [&Records] {
        Records.clear();
        return false;
    };
    // readLine stops at the limit, so no line of a hostile file is read whole into memory.
    const auto NextLine = [&File](QByteArray& Line) {
        // One byte more than the limit leaves room for the line end. A line that is too long, or
        // cut off at the end of the file, comes back without its line end and fails the read.
        Line = File.readLine(RunIndexMaxLine + 1);
        if (!Line.endsWith('\n'))
            return false;
        Line.chop(1);
        return true;
    };
    QByteArray Line;
    if (!NextLine(Line) || Line != IndexVersionLine)
        return Fail();
    int Read = 0;
    for (;;) {
        if (!NextLine(Line))
            return Fail();
        // Names are percent-encoded: no record has a space.
        if (Line.startsWith(EndLine)) {
            bool Ok = false;
            // Skips the four characters of "end " and compares the rest with the records read:
            // after 12 records only "end 12" will do, with nothing behind it. An index cut short
            // between two lines is thereby found out.
            const int Told = Line.mid(int(sizeof EndLine) - 1).toInt(&Ok);
            if (!Ok || Told != Read || !File.atEnd())
                return Fail();
            break;
        }
        if (++Read > RunIndexMaxRecords)
            return Fail();
        TRunEntry E;
        if (!ParseRecord(Line, E) || Records.contains(E.Name))
            return Fail();
        // Records not in Keep are still checked and counted, so Count tells the caller how many
        // the file holds, not how many were kept.
        if (!Keep || Keep->contains(E.Name))
            Records.insert(E.Name, std::move(E));
    }
    if (Count)
        *Count = Read;
    return true;
}

QString WriteRunIndex(const QString& FileName, const std::vector<TRunEntry>& Entries) {
    std::vector<const TRunEntry*> Sorted;
    for (const TRunEntry& E : Entries) {
        // A run that could not be read gets no record, so it is tried again at the next listing.
        if (E.Error.isEmpty())
            Sorted.push_back(&E);
    }
    // Sorted by name, so the order in the file does not depend on the hash the entries came from.
    std::sort(Sorted.begin(), Sorted.end(),
              [](const TRunEntry* A, const TRunEntry* B) { return A->Name < B->Name; });
    QByteArray Text = QByteArray(IndexVersionLine) + '\n';
    for (const TRunEntry* E : Sorted)
        Text += RecordLine(*E);
    Text += QByteArray(EndLine) + QByteArray::number(qint64(Sorted.size())) + '\n';

    // The old index stays on any failure.
    const TSaveResult Saved = SaveWholeFile(FileName, [&Text](QIODevice& Out) {
        return Out.write(Text) == Text.size() ? QString() : Out.errorString();
    });
    return Saved.Ok() ? QString() : WithDamageNote(Saved.Reason, Saved);
}

TRunIndex::TRunIndex(QObject* Parent)
    : QObject(Parent), FCurrent(std::make_shared<std::atomic<quint64>>(0)) {
    // One file at a time: the display cycle keeps the other core.
    FPool.setMaxThreadCount(1);
    FCountPool.setMaxThreadCount(1);
}

TRunIndex::~TRunIndex() {
    FCurrent->store(0);
    FPool.clear();
    FPool.waitForDone();
    FCountPool.clear();
    FCountPool.waitForDone();
    if (FDirty)
        Save();
}

void TRunIndex::SetFolder(const QString& Folder) {
    if (Folder == FFolder)
        return;
    // Save writes to FFolder, so it has to come before the new folder is set. The new folder is
    // not listed here; that takes a call of Refresh.
    FCurrent->store(++FGeneration); // the old folder's summaries at work are dropped
    FPool.clear();
    if (FDirty)
        Save(); // what is ready of the old folder
    FFolder = Folder;
    FReady.clear();
    FFiles.clear();
    FPending = FToRead = 0;
    FDirty = false;
}

void TRunIndex::Refresh() {
    const quint64 Generation = ++FGeneration;
    FCurrent->store(Generation); // a summary of the last listing not yet begun is dropped
    FPool.clear();

    const std::vector<TRunEntry> Runs = ListRuns(FFolder);
    QSet<QString> Names;
    FRunOfFile.clear();
    FRunFiles.clear();
    for (const TRunEntry& R : Runs) {
        Names.insert(R.Name);
        if (R.Parts.isEmpty())
            continue;
        FRunFiles.insert(R.Name, R.Parts);
        for (const QString& Part : R.Parts)
            FRunOfFile.insert(Part, R.Name);
    }
    FFiles = Names;
    QHash<QString, TRunEntry> Known;
    int Records = 0;
    const QString IndexPath = QDir(FFolder).filePath(RunIndexFileName);
    FIndexProblem.clear();
    const bool IndexRead = !FFolder.isEmpty() && ReadRunIndex(IndexPath, Known, &Names, &Records);
    FIndexDamaged = !IndexRead && !FFolder.isEmpty() && QFileInfo::exists(IndexPath);
    // What this index summarised before holds too where the index file could not keep it.
    for (auto It = FReady.cbegin(); It != FReady.cend(); ++It) {
        if (!Known.contains(It.key()))
            Known.insert(It.key(), It.value());
    }

    FReady.clear();
    std::vector<std::pair<QStringList, bool>> ToRead; // the files of each run, and Running
    int FromIndex = 0;
    for (const TRunEntry& F : Runs) {
        if (IsLive(F))
            continue;
        // Another program's run (or this one's while its rows wait for the disk).
        const QStringList Files = F.Files();
        const bool Running = std::any_of(Files.begin(), Files.end(), [this](const QString& Name) {
            return IsBeingWritten(QDir(FFolder).filePath(Name));
        });
        const auto It = Known.constFind(F.Name);
        if (It != Known.cend() && It->Size == F.Size && It->Modified == F.Modified &&
            It->EventsSize == F.EventsSize && It->EventsModified == F.EventsModified &&
            It->Error.isEmpty()) {
            TRunEntry E = *It;
            E.Parts = F.Parts;
            E.Summary.Running = Running;
            FReady.insert(F.Name, E);
            ++FromIndex;
        } else {
            ToRead.emplace_back(Files, Running);
        }
    }
    // Rewritten when a record is to go or to come, or the index is unreadable.
    FDirty =
        !ToRead.empty() || (IndexRead ? Records != FromIndex : FIndexDamaged || !FReady.isEmpty());
    FToRead = FPending = int(ToRead.size());
    emit Listed();

    const std::shared_ptr<std::atomic<quint64>> Current = FCurrent;
    const QString Folder = FFolder;
    for (const auto& [Files, Running] : ToRead) {
        FPool.start([this, Current, Generation, Folder, Files = Files, Running = Running] {
            if (Current->load() != Generation)
                return;
            TRunEntry E = SummarizeRun(Folder, Files);
            E.Summary.Running = Running && E.Error.isEmpty();
            {
                std::lock_guard<std::mutex> Guard(FDoneLock);
                FDone.emplace_back(Generation, std::move(E));
            }
            QMetaObject::invokeMethod(this, "DeliverDone", Qt::QueuedConnection);
        });
    }
    if (FPending == 0) {
        if (FDirty)
            Save();
        emit Finished();
    }
}

void TRunIndex::CountAlarms(const QString& Run, const QStringList& Files) {
    FCountPool.start([this, Run, Files] {
        TRunEntry E;
        E.Name = Run;
        const std::vector<TAlarmEventRow> Rows = ReadRunEvents(Files);
        // The run being recorded is one run: every row is its.
        CountRaised(Rows, std::vector<std::size_t>(Rows.size(), 0), 0, E);
        {
            std::lock_guard<std::mutex> Guard(FDoneLock);
            FCounted.push_back(std::move(E));
        }
        QMetaObject::invokeMethod(this, "DeliverCounted", Qt::QueuedConnection);
    });
}

void TRunIndex::DeliverCounted() {
    std::vector<TRunEntry> Counted;
    {
        std::lock_guard<std::mutex> Guard(FDoneLock);
        Counted.swap(FCounted);
    }
    for (const TRunEntry& E : Counted)
        emit AlarmsCounted(E.Name, E.Alarms, E.ListedAlarms);
}

// Takes all waiting results at once and lets go of the lock before delivering, so the pool thread
// is not held up by signals or the save. One call may take the results of several tasks; the later
// calls then find the list empty.
void TRunIndex::DeliverDone() {
    std::vector<std::pair<quint64, TRunEntry>> Done;
    {
        std::lock_guard<std::mutex> Guard(FDoneLock);
        Done.swap(FDone);
    }
    for (const auto& [Generation, Entry] : Done)
        Deliver(Generation, Entry);
}

void TRunIndex::Deliver(quint64 Generation, const TRunEntry& Entry) {
    if (Generation != FGeneration)
        return;
    ++FSummariesMade;
    --FPending;
    if (!IsLive(Entry))
        FReady.insert(Entry.Name, Entry);
    emit RunReady(Entry.Name);
    if (FPending == 0) {
        Save();
        emit Finished();
    }
}

QStringList TRunIndex::FilesOf(const QString& Run) const {
    return FRunFiles.value(Run, QStringList{Run});
}

bool TRunIndex::IsLive(const TRunEntry& Run) const {
    const QStringList Files = Run.Files();
    return std::any_of(Files.begin(), Files.end(),
                       [this](const QString& Name) { return FLiveFiles.contains(Name); });
}

void TRunIndex::Save() {
    // With the folder gone nothing is written and FDirty stays as it is.
    if (FFolder.isEmpty() || !QFileInfo(FFolder).isDir())
        return;
    std::vector<TRunEntry> Entries;
    Entries.reserve(std::size_t(FReady.size()));
    for (const TRunEntry& E : FReady)
        Entries.push_back(E);
    const QString Why = WriteRunIndex(QDir(FFolder).filePath(RunIndexFileName), Entries);
    // After a failure the index stays marked as unsaved, so SetFolder or the destructor tries once
    // more.
    FDirty = !Why.isEmpty();
    if (!Why.isEmpty())
        FIndexProblem = QStringLiteral("The index of the runs cannot be written: %1").arg(Why);
}
