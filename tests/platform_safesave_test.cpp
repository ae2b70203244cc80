// Saving a file whole: a failed save says so and leaves the old file byte for byte, a target
// that is not a regular file is refused without being opened, and a folder that takes no new
// file gets the file written in place with its old contents kept aside. The full and read-only
// devices are real tmpfs mounts in a child process (tests/testmounts.h).
#include "platform/safesave.h"

#include "testmounts.h"
#include "testprint.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

using namespace testmounts;

QByteArray Contents(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(unreadable)");
}

bool Put(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

QString Listing(const QString& Dir) {
    return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(',');
}

QByteArray Pattern(int Size, char Seed) {
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (int I = 0; I < Size; ++I)
        Bytes[I] = char(Seed + I % 71);
    return Bytes;
}

// Writes Bytes in pieces and, like a careless writer, never looks at what the device says: the
// save must find out by itself.
TSaveWriter Writing(const QByteArray& Bytes) {
    return [Bytes](QIODevice& Out) {
        for (qsizetype At = 0; At < Bytes.size(); At += 1000)
            Out.write(Bytes.mid(At, 1000));
        return QString();
    };
}

QString Outcome(const TSaveResult& R) {
    static const char* const Names[] = {"ok", "create", "write", "writer"};
    QString Text = Names[int(R.Fault)];
    if (!R.Ok())
        Text += ": " + R.Reason;
    if (!R.DamageNote.isEmpty())
        Text += " | " + R.DamageNote;
    return Text;
}

#define SKIP_UNLESS_MOUNTED(R)                                                                     \
    if ((R).Status == NotPermitted)                                                                \
    GTEST_SKIP() << "mounting a small file system is not permitted here: "                         \
                 << (R).Lines.join(' ').toStdString()

// A full device under files of every size, the one that fits in the write buffer above all:
// the message, the old file as it was, no temporary left.
TEST(SafeSave, OnAFullDeviceEverySaveFailsWithTheSystemsReasonAndChangesNothing) {
    QTemporaryDir Mount;
    ASSERT_TRUE(Mount.isValid());
    const struct {
        const char* Name;
        int OldSize, NewSize;
    } Cases[] = {
        {"small.dat", 5055, 3000},     // buffered whole: only the final flush fails
        {"grown.dat", 5055, 40000},    // fails in the middle
        {"empty.dat", 0, 100},         // an empty old file stays empty
        {"large.dat", 100000, 200000}, // larger than what is left
    };
    const ChildResult R = WithTmpfs(Mount.path(), "size=512k", [&] {
        QStringList Lines;
        for (const auto& C : Cases)
            if (!Put(QDir(Mount.path()).filePath(C.Name), Pattern(C.OldSize, 'a')))
                return QStringList{"cannot write the old files"};
        if (!FillDevice(Mount.path()))
            return QStringList{"the device did not fill"};
        const QString Before = Listing(Mount.path());
        for (const auto& C : Cases) {
            const QString Path = QDir(Mount.path()).filePath(C.Name);
            const QByteArray Old = Contents(Path);
            const TSaveResult Result = SaveWholeFile(Path, Writing(Pattern(C.NewSize, 'A')));
            Lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(C.Name, Outcome(Result), Contents(Path) == Old ? "intact" : "changed",
                              Listing(Mount.path()) == Before ? "clean" : "debris");
        }
        return Lines;
    });
    SKIP_UNLESS_MOUNTED(R);
    ASSERT_EQ(R.Status, 0) << R.Lines.join('\n').toStdString();
    ASSERT_EQ(R.Lines.size(), int(std::size(Cases))) << R.Lines.join('\n').toStdString();
    for (int I = 0; I < R.Lines.size(); ++I)
        EXPECT_EQ(R.Lines[I],
                  QString(Cases[I].Name) + " write: No space left on device intact clean");
}

// A folder that takes no new file (a read-only view of the device) holding a file that may be
// written (mounted over itself writable): the save writes in place. The old contents go to the
// temporary folder first and come back when the write fails; with no room for them there, a
// failure says that the file may be damaged.
TEST(SafeSave, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlaceAndUndoneOnFailure) {
    QTemporaryDir Mount;
    ASSERT_TRUE(Mount.isValid());
    const QString Root = Mount.path();
    const QString Temp = Root + "/temp", Disk = Root + "/disk", View = Root + "/view";
    const QString Target = View + "/run.dat";
    const QByteArray First = Pattern(10000, 'a'), Second = Pattern(20000, 'b');
    const QByteArray Huge = Pattern(400000, 'c');
    const ChildResult R = WithTmpfs(Root, "size=8m", [&] {
        const auto mounted = [](const QString& From, const QString& To, unsigned long Flags,
                                const char* Type = nullptr, const char* Options = nullptr) {
            return mount(From.isEmpty() ? nullptr : From.toLocal8Bit().constData(),
                         To.toLocal8Bit().constData(), Type, Flags, Options) == 0;
        };
        if (!QDir().mkpath(Temp) || !QDir().mkpath(Disk) || !QDir().mkpath(View) ||
            !mounted("tmpfs", Disk, 0, "tmpfs", "size=256k") || !Put(Disk + "/run.dat", First) ||
            !mounted(Disk, View, MS_BIND) || !mounted({}, View, MS_BIND | MS_REMOUNT | MS_RDONLY) ||
            !mounted(Disk + "/run.dat", Target, MS_BIND))
            return QStringList{QString("cannot set up the mounts: ") + std::strerror(errno)};
        if (QFile(View + "/new").open(QIODevice::WriteOnly))
            return QStringList{"the folder takes new files"};
        qputenv("TMPDIR", Temp.toLocal8Bit());
        QStringList Lines;
        const auto step = [&](const QString& Name, const TSaveResult& Result) {
            Lines << Name + " " + Outcome(Result) + " " + QString::number(Contents(Target).size()) +
                         " " + Listing(View) + " temp:" + Listing(Temp);
        };
        step("fits", SaveWholeFile(Target, Writing(Second)));
        const bool Written = Contents(Target) == Second;
        if (!FillDevice(Disk))
            return QStringList{"the device did not fill"};
        step("full", SaveWholeFile(Target, Writing(Huge)));
        const bool Restored = Contents(Target) == Second;
        try {
            SaveWholeFile(Target, [&](QIODevice& Out) -> QString {
                Out.write(First);
                throw std::runtime_error("given up");
            });
            Lines << "threw: nothing";
        } catch (const std::runtime_error& E) {
            Lines << QString("threw: ") + E.what() + " " + QString::number(Contents(Target).size());
        }
        qputenv("TMPDIR", Disk.toLocal8Bit()); // no room for a copy
        step("no copy", SaveWholeFile(Target, Writing(Huge)));
        Lines << QString(Written ? "written" : "not written") +
                     (Restored ? " restored" : " not restored");
        return Lines;
    });
    SKIP_UNLESS_MOUNTED(R);
    ASSERT_EQ(R.Status, 0) << R.Lines.join('\n').toStdString();
    ASSERT_EQ(R.Lines.size(), 5) << R.Lines.join('\n').toStdString();
    EXPECT_EQ(R.Lines[0], "fits ok 20000 run.dat temp:");
    EXPECT_EQ(R.Lines[1], "full write: No space left on device 20000 filler,run.dat temp:");
    EXPECT_EQ(R.Lines[2], "threw: given up 20000");
    EXPECT_TRUE(R.Lines[3].startsWith("no copy write: No space left on device | The file \"" +
                                      Target + "\" may be damaged "))
        << R.Lines[3].toStdString();
    EXPECT_EQ(R.Lines[4], "written restored");
}

// Nodes that are no regular file are refused by their kind before anything is opened (a FIFO
// opened for writing would block): the node stays what it was and nothing is left beside it.
// A link to a regular file is written through and stays a link.
TEST(SafeSave, OnlyRegularFilesAreReplaced) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const auto Path = [&](const char* Name) { return Dir.filePath(Name); };
    const auto Local = [&](const char* Name) { return Path(Name).toLocal8Bit(); };
    ASSERT_EQ(::mkfifo(Local("fifo"), 0644), 0);
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Local("socket").constData(), sizeof Address.sun_path - 1);
    ASSERT_EQ(::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    const bool Device = ::mknod(Local("full"), S_IFCHR | 0666, makedev(1, 7)) == 0; // as /dev/full
    ASSERT_TRUE(Put(Path("plain.dat"), "old"));
    ASSERT_TRUE(QFile::link(Path("fifo"), Path("fifo-link")));
    ASSERT_TRUE(QFile::link(Path("plain.dat"), Path("plain-link")));

    const struct {
        const char* Name;
        QString Outcome;
    } Cases[] = {
        {"fifo", "create: Not a regular file"},      {"folder", "create: Is a directory"},
        {"socket", "create: Not a regular file"},    {"full", "create: Not a regular file"},
        {"fifo-link", "create: Not a regular file"}, {"plain-link", "ok"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (QByteArray(C.Name) == "full" && !Device)
            continue; // making device nodes takes root
        struct stat Before {
        }, After{};
        ASSERT_EQ(::lstat(Local(C.Name), &Before), 0);
        const QString Listed = Listing(Dir.path());
        bool Called = false;
        const TSaveResult Result = SaveWholeFile(Path(C.Name), [&](QIODevice& Out) {
            Called = true;
            Out.write("new");
            return QString();
        });
        EXPECT_EQ(Outcome(Result), C.Outcome);
        EXPECT_EQ(Called, Result.Ok());
        ASSERT_EQ(::lstat(Local(C.Name), &After), 0);
        EXPECT_EQ(After.st_mode, Before.st_mode);
        EXPECT_EQ(After.st_ino, Before.st_ino);
        EXPECT_EQ(Listing(Dir.path()), Listed);
    }
    EXPECT_EQ(Contents(Path("plain.dat")), "new");
    ::close(Socket);
}

// An output that is one of the inputs (by any name) is refused before anything is written.
TEST(SafeSave, TheFileBeingReadIsNotTheTarget) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString In = Dir.filePath("in.csv"), Other = Dir.filePath("other.csv");
    ASSERT_TRUE(Put(In, "input") && Put(Other, "other"));
    ASSERT_TRUE(QFile::link(In, Dir.filePath("symbolic.csv")));
    ASSERT_EQ(::link(In.toLocal8Bit(), Dir.filePath("hard.csv").toLocal8Bit()), 0);
    const struct {
        QString Target;
        bool Refused;
    } Cases[] = {
        {In, true},
        {Dir.filePath("symbolic.csv"), true},
        {Dir.filePath("hard.csv"), true},
        {Dir.filePath("./in.csv"), true},
        {Other, false},
        {Dir.filePath("new.dat"), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Target.toStdString());
        QString Reason;
        EXPECT_EQ(CheckSaveTarget(C.Target, {Other + ".missing", In}, Reason), !C.Refused);
        EXPECT_EQ(Reason, C.Refused ? "It is the file being read" : "");
    }
    const TSaveResult Result = SaveWholeFile(In, Writing("output"), {Dir.filePath("hard.csv")});
    EXPECT_EQ(Outcome(Result), "create: It is the file being read");
    EXPECT_EQ(CannotCreateFileText(In, Result.Reason), "Cannot create file \"" +
                                                           QDir::toNativeSeparators(In) +
                                                           "\". It is the file being read");
    EXPECT_EQ(Contents(In), "input");
}

// A writer that gives up, or throws, leaves the old file and no temporary beside it.
TEST(SafeSave, AWriterThatGivesUpChangesNothing) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Target = Dir.filePath("keep.dat");
    ASSERT_TRUE(Put(Target, "old contents"));
    const TSaveResult Result = SaveWholeFile(Target, [](QIODevice& Out) {
        Out.write("half");
        return QStringLiteral("out of ideas");
    });
    EXPECT_EQ(Outcome(Result), "writer: out of ideas");
    EXPECT_THROW(SaveWholeFile(Target,
                               [](QIODevice& Out) -> QString {
                                   Out.write("half");
                                   throw std::runtime_error("given up");
                               }),
                 std::runtime_error);
    EXPECT_EQ(Contents(Target), "old contents");
    EXPECT_EQ(Listing(Dir.path()), "keep.dat");
    EXPECT_TRUE(SaveWholeFile(Target, Writing("new")).Ok());
    EXPECT_EQ(Contents(Target), "new");
}

} // namespace
