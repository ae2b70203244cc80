// A run's metadata side file: stored and read back, removed when emptied, keys of others left
// alone; damaged, hostile and odd files named in a clear error and read within a bound.
#include "runexport/runmeta.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace {

class RunMeta : public ::testing::Test {
protected:
    // Only the path is used: these tests never create the run file itself, so the metadata
    // functions must work from its name alone.
    QString run() const { return dir.filePath("run-20261214-060000.csv"); }
    QString side() const { return run() + ".meta.json"; }
    // Replaces the whole side file with the given bytes, without WriteRunMeta, so that a test can
    // store what that function would not write.
    bool writeSide(const QByteArray& text) {
        QFile f(side());
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    QTemporaryDir dir;
};

TEST_F(RunMeta, StoredReadBackAndRemovedWhenEmptied) {
    TRunMeta none;
    QString why;
    // A missing side file is the normal case of a run without metadata: the read succeeds and
    // leaves the fields empty.
    EXPECT_TRUE(ReadRunMeta(run(), none, why)) << why.toStdString(); // no side file: none
    EXPECT_TRUE(none.IsEmpty());

    TRunMeta meta;
    meta.Battery = "LFP 12 V 7 Ah, #4";
    meta.Device = "Cart 2";
    meta.Operator = "J\u00F6rg";
    // A letter outside ASCII, and below a line break and quotes, which JSON must escape: each has
    // to come back unchanged.
    meta.Notes = "warm room\n\"second\" try";
    WriteRunMeta(run(), meta);
    EXPECT_EQ(RunMetaFileOf(run()), side());
    EXPECT_TRUE(QFile::exists(side()));
    TRunMeta read;
    EXPECT_TRUE(ReadRunMeta(run(), read, why)) << why.toStdString();
    EXPECT_EQ(read, meta);

    // Keys of others (a converted file's) are read past.
    ASSERT_TRUE(writeSide(R"({"charger": "Bay 3", "battery": "NiMH", "notes": null})"));
    // The variable still holds the values read above. Notes being empty afterwards shows that a
    // read replaces all of them and adds nothing to what was there; a null counts as empty text.
    EXPECT_TRUE(ReadRunMeta(run(), read, why));
    EXPECT_EQ(read.Battery, "NiMH");
    EXPECT_TRUE(read.Notes.isEmpty());

    WriteRunMeta(run(), TRunMeta());
    EXPECT_FALSE(QFile::exists(side()));
    EXPECT_NO_THROW(WriteRunMeta(run(), TRunMeta())); // nothing to remove
}

TEST_F(RunMeta, DamagedAndHostileFilesAreNamed) {
    // The "huge" text is also beyond the limit for notes, yet the reason given is the file's size,
    // so the size is checked before the fields are.
    const struct {
        const char* name;
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"not JSON", "battery: LFP", "at byte"},
        {"cut short", R"({"battery": "LF)", "at byte"},
        {"an array", R"(["LFP"])", "it holds no JSON object"},
        {"a number", R"({"battery": 12})", "\"battery\" is no text"},
        {"too long", "{\"dut\": \"" + QByteArray(RunMetaMaxField + 1, 'x') + "\"}",
         "\"dut\" is longer than 200 characters"},
        {"huge", "{\"notes\": \"" + QByteArray(RunMetaMaxBytes, 'x') + "\"}",
         "is larger than 64 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSide(c.text));
        TRunMeta meta;
        // Filled in beforehand to show that a failed read empties the fields and leaves no old
        // value behind.
        meta.Battery = "left";
        QString why;
        EXPECT_FALSE(ReadRunMeta(run(), meta, why));
        EXPECT_TRUE(meta.IsEmpty());
        EXPECT_TRUE(why.startsWith("The metadata of run run-20261214-060000.csv cannot be read: "))
            << why.toStdString();
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        // The same damaged file gives empty metadata here and no error, for callers that need no
        // reason.
        EXPECT_TRUE(RunMetaOf(run()).IsEmpty());
    }

    // A FIFO is never opened (nothing would ever write it), a folder neither.
    QFile::remove(side());
    // The path must be free first, as mkfifo fails on an existing name. Opening a FIFO for reading
    // waits for a writer, so a reader without the check would hang this test.
    ASSERT_EQ(mkfifo(QFile::encodeName(side()).constData(), 0600), 0);
    TRunMeta meta;
    QString why;
    EXPECT_FALSE(ReadRunMeta(run(), meta, why));
    EXPECT_TRUE(why.contains("Not a regular file")) << why.toStdString();
    QFile::remove(side());
    ASSERT_TRUE(QDir().mkdir(side()));
    EXPECT_FALSE(ReadRunMeta(run(), meta, why));
    EXPECT_FALSE(why.isEmpty());
    TRunMeta some;
    some.Notes = "x";
    // The folder still stands where the side file would go, so storing must fail with an
    // exception.
    EXPECT_THROW(WriteRunMeta(run(), some), std::runtime_error);
}

TEST_F(RunMeta, TooMuchIsRefusedBeforeAnythingIsWritten) {
    TRunMeta meta;
    // One character over the limit of 16000 that the message names.
    meta.Notes = QString(RunMetaMaxNotes + 1, 'n');
    EXPECT_FALSE(RunMetaProblem(meta).isEmpty());
    try {
        WriteRunMeta(run(), meta);
        FAIL() << "stored";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"notes\" is longer than 16000 characters"),
                  std::string::npos)
            << e.what();
    }
    // No side file may be left behind, not even an empty one, when the metadata is refused.
    EXPECT_FALSE(QFile::exists(side()));
}

} // namespace
