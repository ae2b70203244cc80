// Rows made in blocks on several threads and written in order: the same bytes as one thread
// makes, a refused write stopping the rest, a formatter's failure passed on after the threads end.
#include "platform/rowblocks.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Rows of uneven cost, so that blocks end out of order.
void Rows(qint64 begin, qint64 end, std::string& text) {
    for (qint64 r = begin; r < end; ++r) {
        std::string row = std::to_string(r);
        for (int i = 0; i < int(r % 7) * 50; ++i)
            row = std::to_string(std::hash<std::string>()(row) % 1000) + row.substr(0, 12);
        text += std::to_string(r) + ':' + row.substr(0, 3) + '\n';
    }
}

// Takes the first Capacity bytes, refuses any write beyond.
class Cramped : public QIODevice {
public:
    explicit Cramped(qint64 capacity) : FLeft(capacity) { open(QIODevice::WriteOnly); }
    qint64 Written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (size > FLeft)
            return -1;
        FLeft -= size;
        Written += size;
        return size;
    }

private:
    qint64 FLeft;
};

TEST(RowBlocks, TheBytesOfOneThreadInOrder) {
    for (const qint64 count : {0, 1, 99, 100, 101, 12345}) {
        SCOPED_TRACE(count);
        std::string expected;
        Rows(0, count, expected);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        std::vector<qint64> progress;
        EXPECT_TRUE(
            WriteRowBlocks(out, count, 100, Rows, [&](qint64 n) { progress.push_back(n); }));
        EXPECT_EQ(out.data().toStdString(), expected);
        if (count > 0) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), count);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        }
    }
}

TEST(RowBlocks, ARefusedWriteStopsTheRest) {
    std::atomic<qint64> made{0};
    const TRowFormatter counted = [&](qint64 begin, qint64 end, std::string& text) {
        made += end - begin;
        Rows(begin, end, text);
    };
    Cramped out(5000);
    EXPECT_FALSE(WriteRowBlocks(out, 1000000, 100, counted));
    EXPECT_LE(out.Written, 5000);
    EXPECT_LT(made.load(), 100000); // only the few blocks under way were made
}

TEST(RowBlocks, AFailureOfTheFormatterOrOfProgressIsPassedOn) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const TRowFormatter failing = [](qint64 begin, qint64 end, std::string& text) {
        if (begin >= 500)
            throw std::runtime_error("row 500");
        Rows(begin, end, text);
    };
    EXPECT_THROW(WriteRowBlocks(out, 100000, 100, failing), std::runtime_error);
    std::string first;
    Rows(0, 500, first);
    EXPECT_EQ(out.data().toStdString(), first);

    QBuffer stopped;
    stopped.open(QIODevice::WriteOnly);
    EXPECT_THROW(WriteRowBlocks(stopped, 100000, 100, Rows,
                                [](qint64 n) {
                                    if (n >= 300)
                                        throw std::runtime_error("stop");
                                }),
                 std::runtime_error);
    std::string three;
    Rows(0, 300, three);
    EXPECT_EQ(stopped.data().toStdString(), three);
}

} // namespace
