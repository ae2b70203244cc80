// The line read on the port's reader thread: frames come while the main thread runs no events,
// keep their order and their opening across close and open, a reset keeps its place among them,
// the link is idle only once every frame that reached the splitter was handled, a lost line is
// told once, the bytes the line's driver lost are told with their count, and the link goes while
// its line streams.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "serial/comport.h"
#include "serial/datapacket.h"

#include "testapp.h"
#include "testpty.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tag a reset's sample stands for in a list of tags.
constexpr int ResetTag = -1;

std::string Frame(int tag) {
    char text[24];
    std::snprintf(text, sizeof text, "S060004000064%04XP", unsigned(tag) & 0xFFFF);
    return text;
}

std::string Frames(int from, int count) {
    std::string bytes;
    for (int tag = from; tag < from + count; ++tag)
        bytes += Frame(tag);
    return bytes;
}

std::vector<int> Range(int from, int count) {
    std::vector<int> tags;
    for (int tag = from; tag < from + count; ++tag)
        tags.push_back(tag);
    return tags;
}

// Writes frames 0, 1, ... a few at a time on its own thread until stopped; a line nobody reads
// any more never holds it up.
class TStreamWriter {
public:
    static constexpr int Batch = 8;

    explicit TStreamWriter(int fd) : FFd(fd), FFlags(::fcntl(fd, F_GETFL)) {
        ::fcntl(FFd, F_SETFL, FFlags | O_NONBLOCK);
        FThread = std::thread([this] { Run(); });
    }
    ~TStreamWriter() { Stop(); }
    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        ::fcntl(FFd, F_SETFL, FFlags);
    }
    // Frames written whole so far.
    int Written() const { return FWritten; }

private:
    void Run() {
        for (int tag = 0; !FStop; tag += Batch) {
            const std::string bytes = Frames(tag, Batch);
            std::size_t sent = 0;
            while (sent < bytes.size() && !FStop) {
                const ssize_t n = ::write(FFd, bytes.data() + sent, bytes.size() - sent);
                if (n > 0) {
                    sent += std::size_t(n);
                } else if (errno == EAGAIN) {
                    pollfd p{FFd, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                } else {
                    return;
                }
            }
            if (sent < bytes.size())
                return;
            FWritten += Batch;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int FFd;
    int FFlags;
    std::atomic<bool> FStop{false};
    std::atomic<int> FWritten{0};
    std::thread FThread;
};

// The link goes at the end of a scope, however the test leaves it: before what its port's
// callbacks reach, declared before this, goes.
struct TLinkGoesFirst {
    std::unique_ptr<TCommunicator>& Link;
    std::function<void()> Before = [] {};
    ~TLinkGoesFirst() {
        Before();
        Link.reset();
    }
};

class LinkReader : public ::testing::Test {
protected:
    void SetUp() override {
        CreateScales();
        L = std::make_unique<TCommunicator>();
        L->OnMessage = [this](uint8_t kind, const QString& text) {
            lines.push_back(QString(MessagePrefixes[kind]) + text);
        };
    }
    void TearDown() override { L.reset(); }

    void Open(const QString& name) {
        L->Port().SetPort(name);
        L->SwitchPort(true);
        ASSERT_TRUE(L->IsPortOpen()) << lines.join('\n').toStdString();
    }
    // Takes samples as they come until Count are there, running events; their tags.
    std::vector<int> TakeTags(std::size_t count) {
        std::vector<int> tags;
        TChargeSample s{};
        EXPECT_TRUE(WaitUntil([&] {
            while (tags.size() < count && L->Samples.Get(&s)) {
                tags.push_back(s.MadeUp ? ResetTag : int(s.Temperature));
                openings.push_back(s.Opening);
            }
            return tags.size() == count;
        })) << tags.size()
            << " of " << count << " samples";
        return tags;
    }
    bool NoSampleWaits() {
        TChargeSample s{};
        return !L->Samples.Get(&s);
    }

    std::unique_ptr<TCommunicator> L;
    QStringList lines;
    std::vector<uint32_t> openings; // of the samples taken
};

const QString OpenedLine = "[Info] Com port was opened well.";
const QString ClosedLine = "[Info] Com port was closed";

// The main thread spins without running a single event: the frames are read, cut and decoded
// all the same.
TEST_F(LinkReader, FramesComeWhileTheMainThreadRunsNoEvents) {
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    constexpr int count = 500;
    line.Write(Frames(0, count));
    std::vector<int> tags;
    TChargeSample s{};
    QDeadlineTimer deadline(20000);
    while (tags.size() < std::size_t(count) && !deadline.hasExpired())
        while (L->Samples.Get(&s))
            tags.push_back(int(s.Temperature));
    EXPECT_EQ(tags, Range(0, count));
    EXPECT_EQ(L->TakeFramesReceived(), uint64_t(count));
}

// The frames of one opening, a frame cut by Close and ended after Open, and those of the next
// opening come in order, each with its opening; the lines said are the opening's and closing's.
TEST_F(LinkReader, FramesKeepTheirOrderAndTheirOpeningAcrossCloseAndOpen) {
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    const uint32_t first = L->Openings();
    const std::string cut = Frame(300);
    line.Write(Frames(0, 300) + cut.substr(0, 7));
    ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending() == cut.substr(0, 7); }));
    L->SwitchPort(false);
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    line.Write(cut.substr(7) + Frames(301, 300));
    EXPECT_EQ(TakeTags(601), Range(0, 601));
    std::vector<uint32_t> want(300, first);
    want.resize(601, first + 1); // the cut frame ended in the second opening
    EXPECT_EQ(openings, want);
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    EXPECT_TRUE(NoSampleWaits());
    L->ReportLosses();
    EXPECT_EQ(lines, QStringList({OpenedLine, ClosedLine, OpenedLine}));
}

// A reset goes in before the next frame received after it, also while the link thread is held
// and the frames before it wait in the queue.
TEST_F(LinkReader, AResetGoesInBeforeTheNextFrameReceivedAfterIt) {
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    L->HoldLink(true);
    uint64_t received = 0;
    line.Write(Frames(1, 3));
    ASSERT_TRUE(WaitUntil([&] { return (received += L->TakeFramesReceived()) == 3; }));
    L->InjectReset();
    line.Write(Frames(4, 3));
    ASSERT_TRUE(WaitUntil([&] { return (received += L->TakeFramesReceived()) == 6; }));
    EXPECT_FALSE(L->Idle());
    L->HoldLink(false);
    EXPECT_EQ(TakeTags(7), std::vector<int>({1, 2, 3, ResetTag, 4, 5, 6}));
}

// Resets pressed while the line streams each come once, between frames that all come, in order.
TEST_F(LinkReader, ResetsAmongAStreamOfFramesEachComeOnce) {
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    constexpr int resets = 50;
    int stopped = 0;
    std::vector<int> tags;
    {
        TStreamWriter writer(line.Master);
        TChargeSample s{};
        for (int i = 0; i < resets; ++i) {
            ASSERT_TRUE(WaitUntil([&] {
                while (L->Samples.Get(&s))
                    tags.push_back(s.MadeUp ? ResetTag : int(s.Temperature));
                return writer.Written() > 40 * (i + 1);
            }));
            L->InjectReset();
        }
        writer.Stop();
        stopped = writer.Written();
    }
    ASSERT_LT(stopped, 0x10000) << "the tags would wrap";
    ASSERT_TRUE(WaitUntil([&] {
        TChargeSample s{};
        while (L->Samples.Get(&s))
            tags.push_back(s.MadeUp ? ResetTag : int(s.Temperature));
        return tags.size() == std::size_t(stopped + resets);
    })) << tags.size()
        << " samples of " << stopped + resets;
    std::vector<int> frames;
    for (const int tag : tags)
        if (tag != ResetTag)
            frames.push_back(tag);
    EXPECT_EQ(frames, Range(0, stopped));
    EXPECT_EQ(tags.size() - frames.size(), std::size_t(resets));
    L->ReportLosses();
    EXPECT_EQ(lines, QStringList{OpenedLine});
}

// While the splitter is still cutting a chunk, the link is not idle, even when every frame put
// so far has been handled.
TEST_F(LinkReader, NotIdleWhileTheSplitterIsStillCuttingAChunk) {
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    std::atomic<int> cut{0};
    const auto handler = L->Packet().OnPacket;
    L->Packet().OnPacket = [&](TComDataPacket& sender, std::string_view text) {
        if (++cut == 2) { // the reader waits inside the splitter, before the second frame
            std::unique_lock<std::mutex> guard(gateLock);
            gateChanged.wait(guard, [&] { return gateOpen; });
        }
        handler(sender, text);
    };
    const auto openGate = [&] {
        {
            std::lock_guard<std::mutex> guard(gateLock);
            gateOpen = true;
        }
        gateChanged.notify_all();
    };
    // However the test ends, the reader is let go and the link goes while the gate exists.
    const TLinkGoesFirst linkGoes{L, openGate};
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    line.Write(Frames(1, 2));
    EXPECT_EQ(TakeTags(1), std::vector<int>{1});
    ASSERT_TRUE(WaitUntil([&] { return cut == 2; }));
    RunEvents(50);
    EXPECT_FALSE(L->Idle()) << "idle with the second frame still in the splitter";
    openGate();
    EXPECT_EQ(TakeTags(1), std::vector<int>{2});
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
}

// A line lost after a stream of frames: every frame before it comes, the loss is told once and
// cuts the frame it broke off, the line comes back by itself and the recording goes on.
TEST_F(LinkReader, ALineLostAfterAStreamIsToldOnceAndComesBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("charger");
    auto first = std::make_unique<TPseudoTerminal>();
    ASSERT_TRUE(QFile::link(first->Name, path));
    L->SetReconnect(true);
    ASSERT_NO_FATAL_FAILURE(Open(path));
    const uint32_t opening = L->Openings();
    first->Write(Frames(0, 1000) + "S0600");
    EXPECT_EQ(TakeTags(1000), Range(0, 1000));
    ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending() == "S0600"; }));
    first->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return L->Reconnecting(); }));
    EXPECT_TRUE(L->Packet().Pending().empty());

    TPseudoTerminal second;
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(second.Name, path));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    second.Write(Frames(1000, 1000));
    EXPECT_EQ(TakeTags(1000), Range(1000, 1000));
    EXPECT_EQ(openings, std::vector<uint32_t>(2000, opening));
    RunEvents(50);
    L->ReportLosses();
    EXPECT_EQ(lines,
              QStringList({OpenedLine, "[Error] ReadFile function failed (win error code: 5)",
                           "[Info] Waiting for " + path + " to come back.", OpenedLine}));
}

// The driver's count of lost bytes, as a test's source gives it: each display cycle tells what
// was lost since the one before, once, with its count; a count that goes back starts anew; the
// link keeps the sum since the port was opened; the count read as the port closes is told too.
TEST_F(LinkReader, BytesTheDriverLostAreToldOnceACycleWithTheirCount) {
    std::mutex readingLock;
    std::optional<uint64_t> reading = 10; // where the count starts, read as the port opens
    std::atomic<int> reads{0};
    const TLinkGoesFirst linkGoes{L};
    L->Port().SetBytesLostSource([&](const QSerialPort&) {
        std::lock_guard<std::mutex> guard(readingLock);
        ++reads;
        return reading;
    });
    const auto read = [&](std::optional<uint64_t> next) {
        {
            std::lock_guard<std::mutex> guard(readingLock);
            reading = next;
        }
        const int before = reads;
        return WaitUntil([&] { return reads >= before + 2; }); // one read began after the change
    };
    TPseudoTerminal line;
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    const QString overran = "the system's buffer of the line overran.";
    const struct {
        std::optional<uint64_t> reading;
        QString line; // the cycle's, if any
        uint64_t sum;
    } steps[] = {
        {10, "", 0},
        {47, "[Error] 37 bytes were lost: " + overran, 37},
        {47, "", 37},
        {48, "[Error] 1 byte was lost: " + overran, 38},
        {5, "", 38}, // the driver started its count again
        {std::nullopt, "", 38},
        {9, "[Error] 4 bytes were lost: " + overran, 42},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reading ? int(*step.reading) : -1);
        lines.clear();
        ASSERT_TRUE(read(step.reading));
        L->ReportLosses();
        EXPECT_EQ(lines, step.line.isEmpty() ? QStringList() : QStringList{step.line});
        EXPECT_EQ(L->BytesLost(), step.sum);
    }
    lines.clear();
    {
        std::lock_guard<std::mutex> guard(readingLock);
        reading = 20;
    }
    L->SwitchPort(false);
    L->ReportLosses();
    EXPECT_EQ(lines, QStringList({ClosedLine, "[Error] 11 bytes were lost: " + overran}));
    EXPECT_EQ(L->BytesLost(), 53u);
    ASSERT_NO_FATAL_FAILURE(Open(line.Name));
    EXPECT_EQ(L->BytesLost(), 0u); // a new recording
}

// The link goes while its line streams and the link thread is held or not: the reader stops
// before the splitter and the queues go.
TEST_F(LinkReader, TheLinkGoesWhileItsLineStreams) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "running");
        if (!L)
            SetUp();
        TPseudoTerminal line;
        ASSERT_NO_FATAL_FAILURE(Open(line.Name));
        TStreamWriter writer(line.Master);
        L->HoldLink(held);
        ASSERT_TRUE(WaitUntil([&] { return L->TakeFramesReceived() > 0; }));
        L.reset();
        writer.Stop();
    }
}

} // namespace
