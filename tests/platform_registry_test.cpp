// Registry file: paths, typed values, file layout, damaged files, sharing between key objects.
#include "platform/registry.h"

#include "testmounts.h"
#include "testprint.h"
#include "testregistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives TRegKey and its helper functions, from path splitting and byte encoding up to writes on a
// full device. Tests prepare the registry file as raw text or through a key opened for writing,
// then read it back through a key or compare its bytes. A key has to be opened before it can read
// or write, and its calls return 0 or an error code. Failure() adds the reason in words, and
// TakeRegistryNotice() tells of a damaged file set aside. SetRegistryFile changes which file the
// keys opened afterwards use.
class RegistryFileTest : public ::testing::Test, protected TTestRegistry {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
};

// Root names match in any letter case, and what follows the first backslash is kept as it is:
// "hkey_local_machine\A\" gives "A\". An empty root and HKEY_CLASSES_ROOT both lead to
// CurrentUser, and a path without a backslash is all sub key.
TEST(RegistryPath, SplitsAtFirstBackslashAndPicksTheRoot) {
    struct Case {
        const char* Path;
        TRegRoot Root;
        const char* SubKey;
    } Cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Ostrel", TRegRoot::LocalMachine, "Software\\Ostrel"},
        {"hkey_local_machine\\A\\", TRegRoot::LocalMachine, "A\\"},
        {"HKEY_Current_User\\A", TRegRoot::CurrentUser, "A"},
        {"HKEY_CLASSES_ROOT\\A\\B", TRegRoot::CurrentUser, "A\\B"},
        {"\\A", TRegRoot::CurrentUser, "A"},
        {"NoBackslash", TRegRoot::CurrentUser, "NoBackslash"},
    };
    for (const Case& C : Cases) {
        QString SubKey;
        EXPECT_EQ(SplitRegistryPath(C.Path, SubKey), C.Root) << C.Path;
        EXPECT_EQ(SubKey, QString(C.SubKey)) << C.Path;
    }
}

TEST(RegistryData, TextIsUtf16WithTerminatorAndReadsToTheFirstZero) {
    // Two characters make six bytes: 41 00, 42 00 and the terminator 00 00. The lengths are given
    // because a plain literal would end at its first zero byte.
    EXPECT_EQ(RegTextData("AB"), QByteArray("A\0B\0\0\0", 6));
    EXPECT_EQ(RegDataText(QByteArray("A\0B\0\0\0C\0", 8)), "AB");
    EXPECT_EQ(RegDataText(QByteArray("A\0B", 3)), "A"); // odd byte dropped
    uint32_t Number = 0;
    EXPECT_TRUE(RegDataDword(RegDwordData(0x12345678), Number));
    EXPECT_EQ(Number, 0x12345678u);
    // Three bytes are too few for a dword, and this is reported instead of being filled up with
    // zeros.
    EXPECT_FALSE(RegDataDword(QByteArray(3, '\0'), Number));
}

TEST_F(RegistryFileTest, MissingKeyOrFileOpensWithErrorTwo) {
    TRegKey Key;
    EXPECT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM"),
              RegErrFileNotFound);
    EXPECT_FALSE(Key.IsOpen());
    TRegValue Value;
    // The failed open leaves the key closed, so Read complains about the handle and not about a
    // missing value.
    EXPECT_EQ(Key.Read("Port", Value), RegErrInvalidHandle);
    EXPECT_FALSE(QFile::exists(FileName)); // reading never creates the file
}

TEST_F(RegistryFileTest, ValuesKeepTypesOrderAndBytesInTheFileLayout) {
    // The rows cover each written form: quoted text, dword, plain hex, hex with a type number, and
    // the nameless default value.
    const TRegValue Values[] = {
        {"Port", RegSz, RegTextData("COM1")},
        {"Quote \"and\" \\", RegSz, RegTextData("C:\\dir \"x\"")},
        {"Expand", RegExpandSz, RegTextData("%HOME%")},
        {"Rate", RegDword, RegDwordData(10)},
        {"Blob", RegBinary, QByteArray("\x01\xff", 2)},
        {"Multi", 7, QByteArray("a\0\0\0", 4)},
        {"ZeroInside", RegSz, QByteArray("a\0\0\0b\0\0\0", 8)},
        {"NoTerminator", RegSz, QByteArray("a\0", 2)},
        {"Lines", RegSz, RegTextData("a\nb")},
        {"ShortDword", RegDword, QByteArray("\x01", 1)},
        {"", RegSz, RegTextData("default")},
    };
    TRegKey Writer;
    // The trailing backslash is dropped, as the section header in the expected text shows.
    ASSERT_EQ(Writer.OpenWrite(TRegRoot::LocalMachine, "Software\\Ostrel\\"), 0);
    for (const TRegValue& V : Values)
        ASSERT_EQ(Writer.Write(V.Name, V.Type, V.Data), 0) << qPrintable(V.Name);

    // Text is quoted where that form gives back the same bytes. A zero inside, a missing
    // terminator or a line feed would be lost or break the line, so those values are written as
    // hex(1). For the same reason a dword of one byte becomes hex(4):01, while the full dword 10
    // is dword:0000000a.
    EXPECT_EQ(FileText(), QByteArray("REGEDIT4\n"
                                     "\n"
                                     "[HKEY_LOCAL_MACHINE\\Software\\Ostrel]\n"
                                     "\"Port\"=\"COM1\"\n"
                                     "\"Quote \\\"and\\\" \\\\\"=\"C:\\\\dir \\\"x\\\"\"\n"
                                     "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
                                     "\"Rate\"=dword:0000000a\n"
                                     "\"Blob\"=hex:01,ff\n"
                                     "\"Multi\"=hex(7):61,00,00,00\n"
                                     "\"ZeroInside\"=hex(1):61,00,00,00,62,00,00,00\n"
                                     "\"NoTerminator\"=hex(1):61,00\n"
                                     "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
                                     "\"ShortDword\"=hex(4):01\n"
                                     "@=\"default\"\n"));

    TRegKey Reader; // a second key reads the file afresh, as another process would
    // The key was written as "Software\Ostrel", so this also shows that key names match in any
    // letter case.
    ASSERT_EQ(Reader.OpenRead(TRegRoot::LocalMachine, "software\\ostrel"), 0);
    QList<TRegValue> List;
    ASSERT_EQ(Reader.Values(List), 0);
    // Equal sizes are required before the loop, which uses one index for both lists and so checks
    // the order as well.
    ASSERT_EQ(List.size(), qsizetype(std::size(Values)));
    for (qsizetype I = 0; I < List.size(); ++I) {
        EXPECT_EQ(List[I].Name, Values[I].Name);
        EXPECT_EQ(List[I].Type, Values[I].Type) << qPrintable(Values[I].Name);
        EXPECT_EQ(List[I].Data, Values[I].Data) << qPrintable(Values[I].Name);
    }
}

TEST_F(RegistryFileTest, OverwriteKeepsPlaceDeleteRemovesAndOtherKeysStay) {
    TRegKey A, B;
    ASSERT_EQ(A.OpenWrite(TRegRoot::LocalMachine, "Software\\A"), 0);
    ASSERT_EQ(B.OpenWrite(TRegRoot::CurrentUser, "Software\\A"), 0);
    ASSERT_EQ(A.Write("One", RegSz, RegTextData("1")), 0);
    ASSERT_EQ(A.Write("Two", RegSz, RegTextData("2")), 0);
    // Writes alternate between two open keys on one file. A key that wrote back the copy it read
    // when opened would lose the other's values.
    ASSERT_EQ(B.Write("Other", RegDword, RegDwordData(1)), 0);
    // The name matches "One" in another case, so this replaces that value, its type and the
    // spelling of its name, and adds no second entry.
    ASSERT_EQ(A.Write("one", RegDword, RegDwordData(7)), 0);
    ASSERT_EQ(A.Delete("TWO"), 0);
    EXPECT_EQ(A.Delete("Two"), RegErrFileNotFound);

    QList<TRegValue> List;
    ASSERT_EQ(A.Values(List), 0);
    ASSERT_EQ(List.size(), 1);
    EXPECT_EQ(List[0].Name, "one");
    EXPECT_EQ(List[0].Data, RegDwordData(7));
    TRegValue Value;
    EXPECT_EQ(B.Read("OTHER", Value), 0);
    EXPECT_EQ(Value.Type, RegDword);
    EXPECT_EQ(B.Read("One", Value), RegErrFileNotFound);
}

TEST_F(RegistryFileTest, OpenKeySeesChangesMadeByOthers) {
    TRegKey Reader;
    WriteFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n");
    ASSERT_EQ(Reader.OpenRead(TRegRoot::LocalMachine, "K"), 0);
    // The file is replaced while the key is open, so Read has to look at it again to find "V".
    WriteFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"V\"=\"x\"\n");
    TRegValue Value;
    ASSERT_EQ(Reader.Read("V", Value), 0);
    EXPECT_EQ(RegDataText(Value.Data), "x");
    EXPECT_EQ(Reader.Write("V", RegSz, RegTextData("y")), RegErrAccessDenied); // read-only key
}

TEST_F(RegistryFileTest, ForeignLayoutDetailsAreRead) {
    // Accepted here: a byte order mark, CRLF line ends, a comment, a root in lower case, doubled
    // and trailing backslashes in the header, hex data continued after a backslash, blanks around
    // the equals sign and upper-case hex digits.
    WriteFile("\xef\xbb\xbfREGEDIT4\r\n"
              "; comment\r\n"
              "[hkey_local_machine\\\\K\\]\r\n"
              "\"Long\"=hex:01,02,\\\r\n"
              "  03\r\n"
              "\"Spaced\" = dword:000000FF\r\n");
    TRegKey Key;
    ASSERT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "K"), 0);
    TRegValue Value;
    ASSERT_EQ(Key.Read("Long", Value), 0);
    EXPECT_EQ(Value.Data, QByteArray("\x01\x02\x03", 3));
    ASSERT_EQ(Key.Read("Spaced", Value), 0);
    EXPECT_EQ(Value.Data, RegDwordData(255));
}

TEST_F(RegistryFileTest, DamagedFilesReadAsNothingAndAreKeptAsideOnWrite) {
    const QByteArray Good = "\"Good\"=\"yes\"\n";
    // GoodSurvives tells whether "Good" can still be read. A bad line costs just itself, so values
    // after it count, and a repeated section header carries on the same key. A missing header or a
    // size of 9 MiB (9 << 20 bytes) makes the whole file read as nothing, even though its "Good"
    // line is well formed.
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool GoodSurvives;
    } Cases[] = {
        {"binary", QByteArray("\x00\xff\xfe[\x01\"\n=", 9), false},
        {"no header", "[HKEY_LOCAL_MACHINE\\K]\n" + Good, false},
        {"empty", QByteArray(), false},
        {"bad lines",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"Bad\"=hex:zz\n\"Open=\"x\n"
         "\"Num\"=dword:12\n\"T\"=\"a\"b\n[HKEY_OTHER\\K]\n\"X\"=\"y\"\n"
         "[HKEY_LOCAL_MACHINE\\K]\n" +
             Good,
         true},
        {"truncated", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n" + Good + "\"Cut\"=\"ab", true},
        {"too large", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n" + Good + QByteArray(9 << 20, ' '),
         false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // With an earlier copy still there, the next one would get the name ".damaged.2" and the
        // check below would read the wrong file.
        QFile::remove(FileName + ".damaged");
        WriteFile(C.Bytes);
        TRegKey Key;
        TRegValue Value;
        const int Error = Key.OpenRead(TRegRoot::LocalMachine, "K");
        EXPECT_EQ(Error == 0 && Key.Read("Good", Value) == 0, C.GoodSurvives);
        // A value that could be read in part must not show up at all. Where the key did not open,
        // both reads fail and the check holds too.
        EXPECT_EQ(Key.Read("Bad", Value) == 0 || Key.Read("Cut", Value) == 0, false);

        TRegKey Writer;
        ASSERT_EQ(Writer.OpenWrite(TRegRoot::LocalMachine, "K"), 0);
        ASSERT_EQ(Writer.Write("New", RegSz, RegTextData("1")), 0);
        // An empty file has no content to keep, so no copy is asked for.
        if (!C.Bytes.isEmpty()) {
            QFile Aside(FileName + ".damaged");
            ASSERT_TRUE(Aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(Aside.readAll(), C.Bytes);
        }
        EXPECT_TRUE(FileText().startsWith("REGEDIT4\n"));
    }
}

// Whatever stands where the registry file should be, the failure names the file and the reason,
// and nothing is written over it.
TEST_F(RegistryFileTest, UnreadableFileIsNamedWithTheReason) {
    const QString Folder = Dir.filePath("folder");
    const QString Loop = Dir.filePath("loop");
    const QString Fifo = Dir.filePath("fifo");
    const QString Dangling = Dir.filePath("dangling");
    ASSERT_TRUE(QDir().mkdir(Folder));
    ASSERT_TRUE(QFile::link(Loop, Loop));
    // Opening a FIFO for reading normally waits for a writer, so it has to be recognised without
    // such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(Dir.filePath("missing"), Dangling));
    const struct {
        QString File;
        const char* Reason;
    } Cases[] = {
        {Folder, "Is a directory"},
        {Loop, "Too many levels of symbolic links"},
        {Fifo, "Not a regular file"},
        {Dangling, "No such file or directory"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Reason);
        SetRegistryFile(C.File);
        const QString Failure =
            "The settings file \"" + C.File + "\" cannot be read: " + QString(C.Reason);
        TRegKey Key;
        // A dangling link counts as unreadable, not as missing: a plain missing file would give
        // RegErrFileNotFound.
        EXPECT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "K"), RegErrAccessDenied);
        EXPECT_EQ(Key.Failure(), Failure);
        EXPECT_EQ(Key.OpenWrite(TRegRoot::LocalMachine, "K"), RegErrAccessDenied);
        EXPECT_EQ(Key.Failure(), Failure);
        // QFileInfo follows links, so for the dangling link this also shows that no file was made
        // at its target.
        EXPECT_FALSE(QFileInfo(C.File).isFile());
    }
    EXPECT_TRUE(QFileInfo(Folder).isDir());
    EXPECT_TRUE(QFileInfo(Loop).isSymLink());
    // The three are the loop, the FIFO and the dangling link, which QDir::System includes. A file
    // set aside or newly written would raise the count.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::System).size(), 3);

    SetRegistryFile(FileName); // a good file: no failure is left behind
    TRegKey Key;
    ASSERT_EQ(Key.OpenWrite(TRegRoot::LocalMachine, "K"), 0);
    EXPECT_EQ(Key.Failure(), QString());
}

// A full device: the write fails with the system's reason and the file stays byte for byte.
// The device keeps one page free, for the lock file: the settings file itself gets none.
TEST_F(RegistryFileTest, AFullDeviceFailsTheWriteAndKeepsTheFile) {
    // The work on the small device is done in the lambda, which hands its findings back as lines,
    // and the checks follow outside.
    const testmounts::ChildResult R = testmounts::WithTmpfs(Dir.path(), "size=256k", [&] {
        TRegKey Key;
        if (Key.OpenWrite(TRegRoot::CurrentUser, "Software\\Test") != 0 ||
            Key.Write("A", RegSz, RegTextData("first")) != 0)
            return QStringList{"cannot write the file: " + Key.Failure()};
        const QByteArray Before = FileText();
        const QString Filler = Dir.filePath("filler");
        // The name must be that of the file FillDevice writes. Otherwise the size is 0, truncate
        // gets -4096 and fails, and the test says that the device did not fill.
        if (!testmounts::FillDevice(Dir.path()) ||
            ::truncate(Filler.toLocal8Bit(), QFileInfo(Filler).size() - 4096) != 0)
            return QStringList{"the device did not fill"};
        const int Error = Key.Write("B", RegSz, RegTextData("second"));
        // Hidden files are listed too, so a temporary file left by the failed write would show up
        // beside the two expected names.
        return QStringList{QString::number(Error), Key.Failure(),
                           FileText() == Before ? "intact" : "changed",
                           QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).join(',')};
    });
    // Mounting needs rights that not every system grants, so a refusal skips the test.
    if (R.Status == testmounts::NotPermitted)
        GTEST_SKIP() << R.Lines.join(' ').toStdString();
    ASSERT_EQ(R.Status, 0);
    EXPECT_EQ(R.Lines, (QStringList{QString::number(RegErrAccessDenied),
                                    "The settings file \"" + FileName +
                                        "\" cannot be written: No space left on device",
                                    "intact", "filler,registry.reg"}));
}

// A damaged file is set aside when it is first written, and that is told once; a second
// damaged file does not take the place of the first one set aside.
TEST_F(RegistryFileTest, DamagedFileIsSetAsideAndToldOnce) {
    // The notice is kept outside the key objects, so one left by an earlier test is cleared first.
    TakeRegistryNotice();
    const QString Told = "The settings file \"" + FileName +
                         "\" was damaged and has been set aside as \"" + FileName + "%1\"";
    WriteFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=\"yes\"\n\"Cut\"=\"");
    TRegKey Key;
    ASSERT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "K"), 0);
    EXPECT_EQ(TakeRegistryNotice(), QString()); // reading keeps the file as it is
    // Opening for writing is enough to set the file aside and rewrite it. The unfinished "Cut"
    // line is gone from the new file but stays in the copy.
    ASSERT_EQ(Key.OpenWrite(TRegRoot::LocalMachine, "K"), 0);
    EXPECT_EQ(TakeRegistryNotice(), Told.arg(".damaged"));
    EXPECT_EQ(TakeRegistryNotice(), QString());
    TRegValue Value;
    EXPECT_EQ(Key.Read("Good", Value), 0);
    EXPECT_EQ(FileText(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=\"yes\"\n");
    ASSERT_EQ(Key.Write("New", RegSz, RegTextData("1")), 0);
    EXPECT_EQ(TakeRegistryNotice(), QString());

    WriteFile("not a registry file\n");
    // The key is still open from before, so the damage is found by the write itself. The name
    // ".damaged" is taken, so the copy gets ".damaged.2".
    ASSERT_EQ(Key.Write("New", RegSz, RegTextData("2")), 0);
    EXPECT_EQ(TakeRegistryNotice(), Told.arg(".damaged.2"));
    QFile First(FileName + ".damaged"), Second(FileName + ".damaged.2");
    ASSERT_TRUE(First.open(QIODevice::ReadOnly));
    ASSERT_TRUE(Second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(First.readAll().endsWith("\"Cut\"=\""));
    EXPECT_EQ(Second.readAll(), "not a registry file\n");
}

TEST_F(RegistryFileTest, UnwritablePlaceRefusesWritesWithoutOpening) {
    const QString Blocker = Dir.filePath("not-a-folder");
    QFile File(Blocker);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    SetRegistryFile(Blocker + "/registry.reg");
    TRegKey Key;
    // Any error will do here. What matters is that the key stays closed and a later Write is
    // refused for its handle.
    EXPECT_NE(Key.OpenWrite(TRegRoot::LocalMachine, "K"), 0);
    EXPECT_FALSE(Key.IsOpen());
    EXPECT_EQ(Key.Write("V", RegSz, RegTextData("x")), RegErrInvalidHandle);
    // For reading, a path that runs through a plain file counts as a missing file, unlike the
    // unreadable things that give RegErrAccessDenied.
    EXPECT_EQ(Key.OpenRead(TRegRoot::LocalMachine, "K"), RegErrFileNotFound);
}

} // namespace
