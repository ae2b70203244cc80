// Run files on real folders: named by the clock, one charge each, synced by
// the log's thread, one message when they cannot be written (a missing folder, a full or
// read-only tmpfs) and one when they can again, the rows held meanwhile, the runs a killed
// program left unfinished, whether a run is being written, and the summary of the run being
// written.
#include "runlog/replay.h"
#include "runlog/runlog.h"
#include "runlog/samplecsv.h"

#include "testlocks.h"
#include "testmounts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TSamples = std::vector<TChargeSample>;

TChargeSample At(double T) {
    return {T, 10 + T / 7, 300 + T, 1 - T / 3, T == 0 ? 8 : 6, 0};
}

TSamples Times(std::initializer_list<double> Ts) {
    TSamples S;
    for (double T : Ts)
        S.push_back(At(T));
    return S;
}

QByteArray CsvOf(const TSamples& Samples) {
    QByteArray Text = QByteArray(SampleCsvHeader) + '\n';
    for (const TChargeSample& S : Samples)
        AppendSampleRow(Text, S);
    return Text;
}

QByteArray Contents(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(unreadable)");
}

template <typename Condition> bool WaitFor(Condition Cond) {
    QDeadlineTimer Deadline(20000);
    while (!Cond()) {
        if (Deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Log = Make();
    }
    std::unique_ptr<TRunLog> Make(std::chrono::milliseconds Interval = 10s) {
        auto L = std::make_unique<TRunLog>(
            [this](uint8_t Kind, const QString& Text) {
                Messages << QString::number(Kind) + ' ' + Text;
            },
            Interval);
        L->SetFolder(Folder());
        L->Clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)); };
        return L;
    }
    QString Folder() const { return Dir.filePath("runs"); }
    QStringList Files() const {
        return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QByteArray File(const QString& Name) const { return Contents(QDir(Folder()).filePath(Name)); }

    QTemporaryDir Dir;
    QStringList Messages;
    std::unique_ptr<TRunLog> Log;
};

TEST_F(RunLogTest, EachCycleIsInTheFileWhenAppendReturns) {
    Log->Append(Times({1, 2}));
    const QString Name = "run-20240305-060708.csv";
    EXPECT_EQ(Log->FileName(), QDir(Folder()).filePath(Name));
    EXPECT_EQ(Files(), (QStringList{Name, Name + ".lock"}));
    EXPECT_EQ(File(Name), CsvOf(Times({1, 2})));
    Log->Append({});
    Log->Append(Times({3}));
    EXPECT_EQ(File(Name), CsvOf(Times({1, 2, 3})));
    Log->EndRun();
    EXPECT_EQ(Files(), QStringList{Name}); // finished: no mark left
    EXPECT_TRUE(Log->FileName().isEmpty());
    // No error; the one line that says where the run went.
    EXPECT_EQ(Messages, QStringList{"0 Run saved: " + Name + " (0:00:03, 0.000 Ah, No result)."});
}

TChargeSample MadeUpReset() {
    TChargeSample S = At(0);
    S.Voltage = S.Temperature = S.Current = 0;
    S.MadeUp = true;
    return S;
}

TChargeSample Through(TChargeSample S, uint32_t Opening) {
    S.Opening = Opening;
    return S;
}

// Times 0 are Sleep samples: the cool-down of the charge before them, or a run of their own.
// The name of a run begun K seconds after the log's clock: a run begun in the second another
// began takes the next free second, never the other's -2.
QString RunName(int K) {
    return QString("run-20240305-0607%1.csv").arg(8 + K, 2, 10, QChar('0'));
}

TEST_F(RunLogTest, ARunFileHoldsOneChargeAndItsCoolDown) {
    struct Case {
        const char* Name;
        std::vector<TSamples> Cycles;
        std::vector<TSamples> Files;
    };
    const Case Cases[] = {
        {"a cool-down in one cycle", {Times({1, 2, 0, 0, 3})}, {Times({1, 2, 0, 0}), Times({3})}},
        {"asleep when the port opened", {Times({0, 0, 1, 2})}, {Times({0, 0}), Times({1, 2})}},
        {"over cycles",
         {Times({1}), Times({0, 2}), Times({0}), Times({0, 3})},
         {Times({1, 0}), Times({2, 0, 0}), Times({3})}},
        {"a sleeping charger's last file", {Times({5, 0, 0, 0})}, {Times({5, 0, 0, 0})}},
        {"Reset's frame is never a row", {{At(1), MadeUpReset(), At(2)}}, {Times({1, 2})}},
        {"another opening of the port",
         {{Through(At(1), 1), Through(At(2), 1)}, {Through(At(3), 2)}},
         {{Through(At(1), 1), Through(At(2), 1)}, Times({3})}},
    };
    for (const Case& C : Cases) {
        QDir(Folder()).removeRecursively();
        Log = Make();
        for (const TSamples& Cycle : C.Cycles)
            Log->Append(Cycle);
        Log.reset();
        QStringList Expected;
        for (std::size_t I = 0; I < C.Files.size(); ++I)
            Expected << RunName(int(I));
        QStringList Names = Files();
        Names.sort();
        QStringList Sorted = Expected;
        Sorted.sort();
        ASSERT_EQ(Names, Sorted) << C.Name;
        for (std::size_t I = 0; I < C.Files.size(); ++I)
            EXPECT_EQ(File(Expected[int(I)]), CsvOf(C.Files[I])) << C.Name << " file " << I;
    }
}

// Reset restarts the display's time axis: the run goes on by the charge's own clock.
TEST_F(RunLogTest, AfterAResetTheRowsKeepTheChargesClock) {
    TChargeSample After = At(2);
    After.Time = 0.5;
    After.ResetShift = 1.5;
    Log->Append({At(1), MadeUpReset()});
    Log->Append({After});
    Log.reset();
    EXPECT_EQ(Files(), QStringList{"run-20240305-060708.csv"});
    EXPECT_EQ(File("run-20240305-060708.csv"), CsvOf(Times({1, 2})));
}

// The run ends once the link has nothing left of it: the port closed or opened again.
TEST_F(RunLogTest, ARunEndsWhenItsPortClosedOrWasOpenedAgain) {
    Log->Append({Through(At(1), 1)});
    Log->LinkSettled(true, 1);
    EXPECT_FALSE(Log->FileName().isEmpty());
    Log->LinkSettled(true, 2);
    EXPECT_TRUE(Log->FileName().isEmpty());
    EXPECT_EQ(Messages.size(), 1);
    Log->Append({Through(At(1), 2)});
    Log->LinkSettled(false, 2);
    EXPECT_TRUE(Log->FileName().isEmpty());
    Log->LinkSettled(false, 2); // ended once
    EXPECT_EQ(Messages.size(), 2);
    EXPECT_EQ(Files(), (QStringList{RunName(0), RunName(1)}));
}

// The summary the Run page shows of the run being written is the one its file gives, and the
// run reads "Running" until it ends.
TEST_F(RunLogTest, TheSummaryOfTheRunIsThatOfItsFile) {
    Log->Append(Times({1, 2, 3}));
    Log->Append(Times({4.5, 6})); // the current changes sign between 3 and 4.5
    const TRunSummary Live = Log->Summary();
    EXPECT_TRUE(Live.Running);
    EXPECT_EQ(Live.OutcomeText(), "Running");
    EXPECT_EQ(Live.Start, QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)));
    QFile F(Log->FileName());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    TSampleCsvReader Reader(F);
    const std::vector<TRunSummary> Runs = SummarizeRuns(
        [&](TChargeSample& S) { return Reader.Next(S); }, RunStartFromFileName(F.fileName()));
    ASSERT_EQ(Runs.size(), 1u);
    const TRunSummary& Read = Runs[0];
    EXPECT_EQ(Read.Start, Live.Start);
    EXPECT_EQ(Read.Samples, 5);
    EXPECT_EQ(Read.Duration, Live.Duration);
    EXPECT_EQ(Read.ChargeIn, Live.ChargeIn);
    EXPECT_EQ(Read.ChargeOut, Live.ChargeOut);
    EXPECT_GT(Read.ChargeOut, 0);
    EXPECT_EQ(Read.EnergyIn, Live.EnergyIn);
    EXPECT_EQ(Read.EnergyOut, Live.EnergyOut);
    EXPECT_EQ(Read.StateSeconds, Live.StateSeconds);
    EXPECT_EQ(Read.TemperatureMax, Live.TemperatureMax);

    Log->Append(Times({7, 0})); // the charger sleeps: the cool-down
    EXPECT_EQ(Log->Summary().Samples, 7);
    EXPECT_EQ(Log->Summary().CoolDownSamples, 1);
    EXPECT_EQ(Log->Summary().Duration, 7);
    Log->Append(Times({1})); // and charges again: the next run
    EXPECT_EQ(Log->Summary().Samples, 1);
    EXPECT_TRUE(Log->Summary().Running);
    Log->EndRun();
    EXPECT_FALSE(Log->Summary().Running);
    EXPECT_EQ(Log->Summary().OutcomeText(), "No result");
}

TEST_F(RunLogTest, EndRunAndSwitchingTheLogOffStartAfreshAtTheNextSample) {
    Log->Append(Times({1, 2}));
    Log->EndRun();
    Log->Append(Times({3}));
    Log->SetEnabled(false);
    EXPECT_TRUE(Log->FileName().isEmpty());
    Log->Append(Times({4}));
    Log->SetEnabled(true);
    Log->Append(Times({5}));
    Log.reset();
    EXPECT_EQ(Files(), (QStringList{RunName(0), RunName(1), RunName(2)}));
    EXPECT_EQ(File(RunName(0)), CsvOf(Times({1, 2})));
    EXPECT_EQ(File(RunName(1)), CsvOf(Times({3})));
    EXPECT_EQ(File(RunName(2)), CsvOf(Times({5})));
}

TEST_F(RunLogTest, TheThreadSyncsAWrittenFileAndEachEndedOne) {
    Log = Make(20ms);
    Log->Append(Times({1}));
    EXPECT_TRUE(WaitFor([&] { return Log->SyncCount() >= 1; }));
    Log->Append(Times({2}));
    EXPECT_TRUE(WaitFor([&] { return Log->SyncCount() >= 2; }));
    const int Before = Log->SyncCount();
    Log->EndRun();
    EXPECT_TRUE(WaitFor([&] { return Log->SyncCount() > Before; }));
    EXPECT_TRUE(Messages.filter(QRegularExpression("^2 ")).isEmpty());
}

TEST_F(RunLogTest, AFolderThatCannotBeMadeGivesOneMessageARun) {
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    Log->SetFolder(Dir.filePath("plain/runs"));
    Log->Append(Times({1, 2}));
    Log->Append(Times({3}));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "2 Run log: Cannot create folder \"" +
                               QDir::toNativeSeparators(Dir.filePath("plain/runs")) +
                               "\". Not a directory"); // the system's reason
    Log->Append(Times({0, 1}));                        // the next run tries again
    EXPECT_EQ(Messages.size(), 2);
    Log->SetFolder(Folder());
    Log->Append(Times({0, 1})); // and succeeds
    EXPECT_EQ(Messages.size(), 2);
    EXPECT_EQ(File("run-20240305-060708.csv"), CsvOf(Times({1})));
}

// Two programs on one folder (or two logs of one program) whose runs begin in the same second
// never write to the same file: each takes the first name no file or mark holds, new only.
TEST_F(RunLogTest, LogsThatBeginInTheSameSecondWriteFilesOfTheirOwn) {
    const QString Name = "run-20240305-060708";
    std::vector<std::unique_ptr<TRunLog>> Logs;
    Logs.push_back(std::move(Log));
    for (int I = 0; I < 2; ++I)
        Logs.push_back(Make());
    // The next second is taken by a program that has made its mark but not yet its file.
    QDir().mkpath(Folder());
    QFile Mark(QDir(Folder()).filePath(RunName(1) + ".lock"));
    ASSERT_TRUE(Mark.open(QIODevice::WriteOnly));
    Mark.close();
    for (std::size_t I = 0; I < Logs.size(); ++I)
        Logs[I]->Append(Times({double(I + 1)}));
    const QStringList Expected{Name + ".csv", RunName(2), RunName(3)};
    for (std::size_t I = 0; I < Logs.size(); ++I) {
        EXPECT_EQ(QFileInfo(Logs[I]->FileName()).fileName(), Expected[int(I)]);
        Logs[I]->Append(Times({double(I + 10)}));
    }
    for (std::size_t I = 0; I < Logs.size(); ++I)
        EXPECT_EQ(File(Expected[int(I)]), CsvOf(Times({double(I + 1), double(I + 10)})));
    for (auto& L : Logs)
        L->EndRun();
    EXPECT_TRUE(Messages.filter("Run log:").isEmpty()) << Messages.join('\n').toStdString();
}

TEST_F(RunLogTest, RunsLeftUnfinishedAreFoundOnceAndRunningOnesNever) {
    Log->Append(Times({1})); // being written now: not unfinished
    // A run whose program died: its mark names a process that no longer exists.
    const pid_t Dead = fork();
    if (Dead == 0)
        _exit(0);
    ASSERT_GT(Dead, 0);
    waitpid(Dead, nullptr, 0);
    const QString Run = QDir(Folder()).filePath("run-20230101-000000.csv");
    QFile Csv(Run);
    ASSERT_TRUE(Csv.open(QIODevice::WriteOnly));
    Csv.write(CsvOf(Times({1, 2})));
    Csv.close();
    QFile Mark(Run + ".lock");
    ASSERT_TRUE(Mark.open(QIODevice::WriteOnly));
    Mark.write(QByteArray::number(Dead) + "\ncharge-monitor\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    Mark.close();

    EXPECT_EQ(TRunLog::TakeUnfinished(Folder()), QStringList{QDir::toNativeSeparators(Run)});
    EXPECT_TRUE(TRunLog::TakeUnfinished(Folder()).isEmpty());
    EXPECT_FALSE(QFile::exists(Run + ".lock"));
    EXPECT_TRUE(QFile::exists(Log->FileName() + ".lock"));
    EXPECT_TRUE(TRunLog::TakeUnfinished(Dir.filePath("missing")).isEmpty());
}

class RunMarkTest : public RunLogTest, public ::testing::WithParamInterface<TLockCase> {};

// Whatever stands beside a run file as its mark: a program that runs keeps its run; an empty,
// garbled or dead owner's mark names the run unfinished, once; what is no file is left as it is,
// with a line that says so. The run being written meanwhile keeps its own mark.
TEST_P(RunMarkTest, NamesTheRunUnfinishedOnlyWhenNoProgramRunsIt) {
    Log->Append(Times({1}));
    const TLockCase& C = GetParam();
    const QString Run = QDir(Folder()).filePath("run-20230101-000000.csv");
    QFile Csv(Run);
    ASSERT_TRUE(Csv.open(QIODevice::WriteOnly));
    Csv.write(CsvOf(Times({1, 2})));
    Csv.close();
    ASSERT_TRUE(C.Make(Run + ".lock"));
    const QByteArray Before = LockSnapshot(Run + ".lock");

    QStringList Refused;
    const QStringList Found = TRunLog::TakeUnfinished(Folder(), &Refused);
    EXPECT_EQ(Found, C.State == TLockState::Stale ? QStringList{QDir::toNativeSeparators(Run)}
                                                  : QStringList());
    if (C.State == TLockState::NotRegular) {
        ASSERT_EQ(Refused.size(), 1);
        EXPECT_TRUE(Refused[0].startsWith("Run log: Not taking the lock \"" +
                                          QDir::toNativeSeparators(Run + ".lock") + "\": it is "))
            << Refused[0].toStdString();
    } else {
        EXPECT_TRUE(Refused.isEmpty()) << Refused.join('\n').toStdString();
    }
    EXPECT_EQ(LockSnapshot(Run + ".lock"), C.State == TLockState::Stale ? "(missing)" : Before);
    EXPECT_TRUE(TRunLog::TakeUnfinished(Folder()).isEmpty()); // named once
    EXPECT_TRUE(QFile::exists(Log->FileName() + ".lock"));
    EXPECT_EQ(File(QFileInfo(Run).fileName()), CsvOf(Times({1, 2})));
}

INSTANTIATE_TEST_SUITE_P(Marks, RunMarkTest, ::testing::ValuesIn(LockCases()), LockCaseName);

// Another program removes, replaces or cuts short the run file, or removes its folder, in the
// middle of a run: one message, and the rows from then on in a new file of the same run.
TEST_F(RunLogTest, ARunFileTakenAwayGoesOnInANewFile) {
    struct Case {
        const char* Name;
        std::function<void(const QString& Run)> Damage;
        QByteArray Left; // what the old name holds afterwards; "(unreadable)" when nothing
    };
    const QByteArray Other = "time_s,other\n1,2\n";
    const QByteArray Cut = CsvOf(Times({1, 2})).left(40);
    const Case Cases[] = {
        {"removed", [](const QString& Run) { ASSERT_TRUE(QFile::remove(Run)); }, "(unreadable)"},
        {"renamed over",
         [&](const QString& Run) {
             const QString Temp = Run + ".tmp";
             QFile F(Temp);
             ASSERT_TRUE(F.open(QIODevice::WriteOnly));
             F.write(Other);
             F.close();
             ASSERT_EQ(::rename(QFile::encodeName(Temp), QFile::encodeName(Run)), 0);
         },
         Other},
        {"truncated to nothing", [](const QString& Run) { ASSERT_TRUE(QFile::resize(Run, 0)); },
         ""},
        {"truncated in a row", [](const QString& Run) { ASSERT_TRUE(QFile::resize(Run, 40)); },
         Cut},
        {"folder removed",
         [](const QString& Run) { ASSERT_TRUE(QFileInfo(Run).dir().removeRecursively()); },
         "(unreadable)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QDir(Folder()).removeRecursively();
        Messages.clear();
        Log = Make();
        Log->Append(Times({1, 2}));
        const QString Old = Log->FileName();
        ASSERT_FALSE(Old.isEmpty());
        C.Damage(Old);
        Log->Append(Times({3}));
        Log->Append({});
        Log->Append(Times({4, 5}));
        const QString New = QDir(Folder()).filePath("run-20240305-060708-2.csv");
        EXPECT_EQ(Log->FileName(), New);
        ASSERT_EQ(Messages,
                  QStringList("2 Run log: " + QDir::toNativeSeparators(Old) +
                              " was removed or changed by another program; the run goes on in " +
                              QDir::toNativeSeparators(New) + "."));
        EXPECT_TRUE(QFile::exists(New + ".lock")); // the unfinished mark moved along
        EXPECT_FALSE(QFile::exists(Old + ".lock"));
        Log.reset();
        EXPECT_EQ(File("run-20240305-060708-2.csv"), CsvOf(Times({3, 4, 5})));
        EXPECT_EQ(Contents(Old), C.Left);
        for (const QString& Name : Files()) {
            EXPECT_FALSE(Name.endsWith(".lock")) << Name.toStdString();
            EXPECT_FALSE(File(Name).contains('\0')) << Name.toStdString();
        }
    }
}

// The new file cannot be made: the message says so, and the run goes on without a file.
TEST_F(RunLogTest, ARunFileTakenAwayWithNoPlaceForANewOneGivesOneMessage) {
    Log->Append(Times({1}));
    const QString Old = Log->FileName();
    ASSERT_TRUE(QDir(Folder()).removeRecursively());
    QFile Plain(Folder()); // a file where the folder was
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    Log->Append(Times({2}));
    Log->Append(Times({3}));
    EXPECT_TRUE(Log->FileName().isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "2 Run log: " + QDir::toNativeSeparators(Old) +
                               " was removed or changed by another program; the run goes on "
                               "without a file. Cannot create folder \"" +
                               QDir::toNativeSeparators(Folder()) + "\". Not a directory");
}

bool SameRow(const TChargeSample& A, const TChargeSample& B) {
    return A.Time == B.Time && A.Voltage == B.Voltage && A.Current == B.Current &&
           A.Temperature == B.Temperature && A.State == B.State && A.Error == B.Error;
}

// In a child with a tmpfs on the run folder: cycles of 50 samples until the log reports; the
// file must then hold whole rows only, every one of them as appended.
QStringList FillTheDisk(const QString& Folder) {
    QStringList Messages;
    TRunLog Log([&](uint8_t, const QString& Text) { Messages << Text; });
    Log.SetFolder(Folder);
    TSamples All;
    for (int Cycle = 0; Cycle < 10000 && Messages.isEmpty(); ++Cycle) {
        TSamples S;
        for (int I = 1; I <= 50; ++I)
            S.push_back(At(Cycle * 50 + I));
        All.insert(All.end(), S.begin(), S.end());
        Log.Append(S);
    }
    const QString Name = QDir(Folder).entryList({"run-*.csv"}, QDir::Files).value(0);
    QFile F(QDir(Folder).filePath(Name));
    if (!F.open(QIODevice::ReadOnly))
        return {"no run file"};
    TSampleCsvReader Reader(F);
    TChargeSample S{};
    std::size_t Rows = 0;
    bool Same = true;
    while (Reader.Next(S))
        Same = Same && Rows < All.size() && SameRow(S, All[Rows++]);
    Log.Append(Times({0, 1})); // the next run tries again, and fails again
    return {Messages.value(0), QString::number(Messages.size()), QString::number(Reader.BadLines()),
            Same ? "same" : "different", Rows > 0 ? "rows" : "no rows"};
}

TEST_F(RunLogTest, AFullDiskGivesOneMessageAndLeavesWholeRows) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot start the log's thread in a forked child";
#endif
    ASSERT_TRUE(QDir().mkpath(Folder()));
    Log.reset(); // no thread may run while the child is forked
    const testmounts::ChildResult R =
        testmounts::WithTmpfs(Folder(), "size=64k", [&] { return FillTheDisk(Folder()); });
    if (R.Status == testmounts::NotPermitted)
        GTEST_SKIP() << R.Lines.join(' ').toStdString();
    ASSERT_EQ(R.Status, 0);
    ASSERT_EQ(R.Lines.size(), 5) << R.Lines.join('\n').toStdString();
    EXPECT_EQ(R.Lines[0], "Run log: No space left on device");
    EXPECT_EQ(R.Lines[1], "2");
    EXPECT_EQ(R.Lines[2], "0");
    EXPECT_EQ(R.Lines[3], "same");
    EXPECT_EQ(R.Lines[4], "rows");
}

// A run whose rows cannot be written holds them, within its bound, and goes on once its folder
// can be made again: in the run's own name, since it never had a file.
TEST_F(RunLogTest, ARunWhoseFolderComesBackGoesOnWithTheRowsItHeld) {
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    const QString Runs = Dir.filePath("plain/runs");
    Log->SetFolder(Runs);
    Log->MaxHeldBytes = CsvOf(Times({1, 2, 3})).size() - qsizetype(sizeof SampleCsvHeader);
    Log->Append(Times({1, 2}));
    Log->Append(Times({3, 4}));
    Log->Append(Times({5}));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith("2 Run log: Cannot create folder"))
        << Messages[0].toStdString();
    EXPECT_TRUE(Log->FileName().isEmpty());
    EXPECT_EQ(Log->Summary().Samples, 5); // the Run page counts every sample all the same

    ASSERT_TRUE(QFile::remove(Dir.filePath("plain")));
    Log->Append(Times({6}));
    const QString Name = QDir(Runs).filePath("run-20240305-060708.csv");
    EXPECT_EQ(Log->FileName(), Name);
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_EQ(Messages[1].toStdString(),
              ("0 Run log: writing again in " + QDir::toNativeSeparators(Name) +
               "; 2 samples could not be written.")
                  .toStdString());
    Log->Append(Times({7}));
    EXPECT_EQ(Log->Summary().Samples, 7);
    Log->EndRun();
    EXPECT_EQ(Contents(Name).toStdString(), CsvOf(Times({1, 2, 3, 6, 7})).toStdString());
    ASSERT_EQ(Messages.size(), 3);
    EXPECT_EQ(Messages[2], "0 Run saved: run-20240305-060708.csv (0:00:07, 0.000 Ah, No result).");
}

// Two logs on one folder: each run file is being written while its log writes it, and no more
// once its run has ended; a mark left by a program that has ended says nothing, and stays.
TEST_F(RunLogTest, ARunIsBeingWrittenWhileItsLogWritesIt) {
    std::unique_ptr<TRunLog> Other = Make();
    Log->Append(Times({1}));
    Other->Append(Times({1}));
    const QString Mine = Log->FileName(), Theirs = Other->FileName();
    ASSERT_NE(Mine, Theirs);
    EXPECT_TRUE(IsBeingWritten(Mine));
    EXPECT_TRUE(IsBeingWritten(Theirs));
    Other->EndRun();
    EXPECT_FALSE(IsBeingWritten(Theirs));
    EXPECT_TRUE(IsBeingWritten(Mine));

    const pid_t Dead = fork();
    if (Dead == 0)
        _exit(0);
    ASSERT_GT(Dead, 0);
    waitpid(Dead, nullptr, 0);
    QFile Mark(Theirs + ".lock");
    ASSERT_TRUE(Mark.open(QIODevice::WriteOnly));
    const QByteArray Stale = QByteArray::number(Dead) + "\ncharge-monitor\n" +
                             QSysInfo::machineHostName().toUtf8() + "\n";
    Mark.write(Stale);
    Mark.close();
    EXPECT_FALSE(IsBeingWritten(Theirs));
    EXPECT_EQ(Contents(Theirs + ".lock"), Stale);
    EXPECT_FALSE(IsBeingWritten(Dir.filePath("missing.csv")));
}

// In a child with a tmpfs of 64 KiB on the run folder, half of it taken by another file: cycles
// of 50 samples until the log reports the disk full, three more while it is, then the other file
// goes and two more cycles. The rows of both files of the run, read one after the other, must be
// every sample appended but for the ones the message counts, all of them in one stretch.
QStringList FillAndEmptyTheDisk(const QString& Folder, qsizetype MaxHeld) {
    QStringList Messages;
    TRunLog Log(
        [&](uint8_t Kind, const QString& Text) { Messages << QString::number(Kind) + ' ' + Text; });
    Log.SetFolder(Folder);
    Log.MaxHeldBytes = MaxHeld;
    const QString Filler = QDir(Folder).filePath("filler");
    QFile F(Filler);
    if (!F.open(QIODevice::WriteOnly) || F.write(QByteArray(32 << 10, 'x')) != 32 << 10)
        return {"no filler"};
    F.close();
    TSamples All;
    int Cycle = 0;
    const auto Next = [&] {
        TSamples S;
        for (int I = 1; I <= 50; ++I)
            S.push_back(At(Cycle * 50 + I));
        ++Cycle;
        All.insert(All.end(), S.begin(), S.end());
        Log.Append(S);
    };
    while (Messages.isEmpty() && Cycle < 1000)
        Next();
    const QString First = Log.LastFileName();
    bool Held = Log.FileName().isEmpty() && IsBeingWritten(First);
    for (int I = 0; I < 3; ++I)
        Next();
    Held = Held && Messages.size() == 1 && Log.Summary().Samples == int64_t(All.size());
    QFile::remove(Filler);
    Next();
    const QString Second = Log.FileName();
    const bool Moved = !IsBeingWritten(First) && IsBeingWritten(Second);
    Next();
    Log.EndRun();

    TSamples Rows;
    qint64 Bad = 0;
    for (const QString& Name : {First, Second}) {
        QFile In(Name);
        if (!In.open(QIODevice::ReadOnly))
            return {"cannot read " + Name};
        TSampleCsvReader Reader(In);
        TChargeSample S{};
        while (Reader.Next(S))
            Rows.push_back(S);
        Bad += Reader.BadLines();
    }
    const std::size_t Lost = All.size() - std::min(All.size(), Rows.size());
    std::size_t Same = 0;
    while (Same < Rows.size() && SameRow(Rows[Same], All[Same]))
        ++Same;
    bool Whole = Rows.size() + Lost == All.size();
    for (std::size_t I = Same; Whole && I < Rows.size(); ++I)
        Whole = SameRow(Rows[I], All[I + Lost]);
    return {
        Messages.join('|'),         QFileInfo(First).fileName(),   QFileInfo(Second).fileName(),
        Held ? "held" : "not held", Moved ? "moved" : "not moved", Whole ? "whole" : "not whole",
        QString::number(Lost),      QString::number(Bad)};
}

TEST_F(RunLogTest, AFullDiskHoldsTheRowsAndTheRunGoesOnOnceThereIsRoom) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot start the log's thread in a forked child";
#endif
    ASSERT_TRUE(QDir().mkpath(Folder()));
    Log.reset(); // no thread may run while the child is forked
    const struct {
        const char* What;
        qsizetype MaxHeld;
        int Lost;
    } Cases[] = {
        {"every row held", qsizetype(4) << 20, 0},
        // The rows of the cycle whose write failed are held; the next three cycles' are beyond.
        {"beyond the bound", 1000, 150},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const testmounts::ChildResult R = testmounts::WithTmpfs(
            Folder(), "size=64k", [&] { return FillAndEmptyTheDisk(Folder(), C.MaxHeld); });
        if (R.Status == testmounts::NotPermitted)
            GTEST_SKIP() << R.Lines.join(' ').toStdString();
        ASSERT_EQ(R.Status, 0);
        ASSERT_EQ(R.Lines.size(), 8) << R.Lines.join('\n').toStdString();
        const QString First = R.Lines[1], Second = R.Lines[2];
        EXPECT_EQ(Second, QFileInfo(First).completeBaseName() + "-2.csv");
        const QStringList Said = R.Lines[0].split('|');
        ASSERT_EQ(Said.size(), 3) << R.Lines[0].toStdString();
        EXPECT_EQ(Said[0], "2 Run log: No space left on device");
        EXPECT_EQ(Said[1], "0 Run log: writing again in " +
                               QDir::toNativeSeparators(QDir(Folder()).filePath(Second)) + "; " +
                               QString::number(C.Lost) + " samples could not be written.");
        EXPECT_TRUE(Said[2].startsWith("0 Run saved: " + Second)) << Said[2].toStdString();
        EXPECT_EQ(R.Lines[3], "held");
        EXPECT_EQ(R.Lines[4], "moved");
        EXPECT_EQ(R.Lines[5], "whole");
        EXPECT_EQ(R.Lines[6], QString::number(C.Lost));
        EXPECT_EQ(R.Lines[7], "0");
    }
}

TEST_F(RunLogTest, AReadOnlyFolderGivesOneMessage) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer cannot start the log's thread in a forked child";
#endif
    ASSERT_TRUE(QDir().mkpath(Folder()));
    Log.reset(); // no thread may run while the child is forked
    const testmounts::ChildResult R = testmounts::WithTmpfs(Folder(), "ro", [&] {
        QStringList Messages;
        TRunLog Log([&](uint8_t, const QString& Text) { Messages << Text; });
        Log.SetFolder(Folder());
        Log.Append(Times({1, 2}));
        Log.Append(Times({3}));
        return Messages;
    });
    if (R.Status == testmounts::NotPermitted)
        GTEST_SKIP() << R.Lines.join(' ').toStdString();
    ASSERT_EQ(R.Lines.size(), 1) << R.Lines.join('\n').toStdString();
    EXPECT_TRUE(R.Lines[0].startsWith("Run log: Cannot create file \""))
        << R.Lines[0].toStdString();
    EXPECT_TRUE(R.Lines[0].endsWith("Read-only file system")) << R.Lines[0].toStdString();
}

TEST_F(RunLogTest, ImportWritesNothingWhenARowIsBad) {
    const QString Csv = Dir.filePath("in.csv");
    const QString Out = Dir.filePath("out.dat");
    QFile F(Csv);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(CsvOf(Times({1, 2})) + "oops\n");
    F.close();
    try {
        ImportRun(Csv, Out);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& E) {
        EXPECT_EQ(QString::fromUtf8(E.what()),
                  "Line 4 of \"" + QDir::toNativeSeparators(Csv) + "\" is not a sample row");
    }
    EXPECT_FALSE(QFile::exists(Out));
}

} // namespace
