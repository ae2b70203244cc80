// Faults on a real pseudo-terminal: a storm of random bytes, a line that vanishes inside a frame,
// a long run of alternating good and bad frames, and the same at the fastest rate while the
// display cycle holds the main thread; eight chargers at the fastest rate while the main thread
// is busy most of every second. The link must neither crash, stall, lose nor grow.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

CM_TEST_APPLICATION(QCoreApplication);

namespace {

// Writes Bytes to the non-blocking descriptor Fd as the reader takes them, until Stop. Returns
// the bytes written.
template <class TStop> std::size_t WriteAll(int Fd, const std::string& Bytes, const TStop& Stop) {
    std::size_t Sent = 0;
    while (Sent < Bytes.size() && !Stop) {
        const ssize_t N = ::write(Fd, Bytes.data() + Sent, Bytes.size() - Sent);
        if (N > 0) {
            Sent += std::size_t(N);
            continue;
        }
        pollfd P{Fd, POLLOUT, 0};
        ::poll(&P, 1, 50);
    }
    return Sent;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true; // shadow memory and quarantines make resident size meaningless
#else
constexpr bool Sanitized = false;
#endif

// Resident set size of this process, in KiB.
long ResidentKiB() {
    std::ifstream Status("/proc/self/status");
    std::string Key;
    while (Status >> Key) {
        long Value = 0;
        if (Key == "VmRSS:" && Status >> Value)
            return Value;
    }
    return 0;
}

using Line = TPseudoTerminal;

// Writes seeded random bytes at full speed on its own thread; gives up when asked to stop.
class Storm {
public:
    Storm(int Fd, std::size_t Total, unsigned Seed) : FFd(Fd), FTotal(Total), FSeed(Seed) {
        FThread = std::thread([this] { Run(); });
    }
    ~Storm() {
        FStop = true;
        FThread.join();
    }
    bool Done() const { return FDone; }
    std::size_t Written() const { return FWritten; }

private:
    void Run() {
        std::mt19937 Random(FSeed);
        std::uniform_int_distribution<int> Byte(0, 255), Size(1, 4096);
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) | O_NONBLOCK);
        std::string Chunk;
        while (FWritten < FTotal && !FStop) {
            Chunk.resize(std::min<std::size_t>(std::size_t(Size(Random)), FTotal - FWritten));
            for (char& C : Chunk)
                C = char(Byte(Random));
            FWritten += WriteAll(FFd, Chunk, FStop);
        }
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
        FDone = true;
    }

    int FFd;
    std::size_t FTotal;
    unsigned FSeed;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
    std::atomic<std::size_t> FWritten{0};
    std::thread FThread;
};

// Frame text with a valid state, voltage and current; the temperature carries a tag.
std::string GoodFrame(int Tag) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "060004000064%04X", unsigned(Tag) & 0xFFFF);
    return Text;
}
// Frame text whose voltage digits are not hexadecimal; the message carries the tag.
std::string BadFrame(int Tag) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "0600Z%03X00640000", unsigned(Tag) & 0xFFF);
    return Text;
}
QString BadFrameMessage(int Tag) {
    return QString("'$Z%1' is not a valid integer value")
        .arg(QString::asprintf("%03X", unsigned(Tag) & 0xFFF));
}

// Runs events without sleeping until Cond holds; false after TimeoutMs.
template <typename Condition> bool SpinUntil(Condition Cond, int TimeoutMs = 20000) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Cond()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

// Writes frames 0, 1, ... (even ones good, odd ones damaged) in chunks on its own thread, no
// further than the display cycles allow: a second of the fastest line for each, as the line
// itself could not be further ahead during a display cycle of a second.
class NoisyWriter {
public:
    static constexpr int ChunkFrames = 100;

    NoisyWriter(int Fd, int Frames) : FFd(Fd), FFrames(Frames) {
        FThread = std::thread([this] { Run(); });
    }
    ~NoisyWriter() {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FStop = true;
        }
        FAllowed.notify_all();
        FThread.join();
    }
    // The line may carry frames up to this count from now on.
    void Allow(int Frames) {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FAllowedCount = Frames;
        }
        FAllowed.notify_all();
    }
    bool Done() const { return FDone; }

private:
    void Run() {
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) | O_NONBLOCK);
        for (int First = 0; First < FFrames; First += ChunkFrames) {
            {
                std::unique_lock<std::mutex> Guard(FLock);
                FAllowed.wait(Guard, [&] {
                    return FStop || std::min(First + ChunkFrames, FFrames) <= FAllowedCount;
                });
                if (FStop)
                    return;
            }
            std::string Chunk;
            for (int I = First; I < std::min(First + ChunkFrames, FFrames); ++I)
                Chunk += "S" + (I % 2 == 0 ? GoodFrame(I) : BadFrame(I / 2)) + "P";
            WriteAll(FFd, Chunk, FStop);
        }
        fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
        FDone = true;
    }

    int FFd;
    int FFrames;
    std::mutex FLock;
    std::condition_variable FAllowed;
    int FAllowedCount = 0; // guarded by FLock, as is FStop
    bool FStop = false;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

class LineFaults : public ::testing::Test {
protected:
    void SetUp() override {
        CreateScales();
        L = std::make_unique<TCommunicator>();
        L->OnMessage = [this](uint8_t Kind, const QString& Text) {
            ++Messages[std::min<int>(Kind, 2)];
            LastText = Text;
            if (OnError && Kind == mkError)
                OnError(Text);
        };
        // Count what the splitter hands over (on the port's reader thread), and watch the
        // longest text.
        auto Handler = L->Packet().OnPacket;
        L->Packet().OnPacket = [this, Handler](TComDataPacket& Sender, std::string_view Str) {
            ++Delivered;
            if (Str.size() > LongestFrame)
                LongestFrame = Str.size();
            Handler(Sender, Str);
        };
    }
    void TearDown() override { L.reset(); }

    void Open(const QString& Name) {
        L->Port().SetPort(Name);
        L->SwitchPort(true);
        ASSERT_TRUE(L->IsPortOpen());
        ASSERT_EQ(LastText, "Com port was opened well.");
    }
    int Drain() {
        int N = 0;
        TChargeSample S{};
        while (L->Samples.Get(&S)) {
            ++N;
            LastSample = S;
        }
        return N;
    }
    // Waits until a sample with this temperature tag comes out of the queue.
    bool AwaitTag(int Tag) {
        TChargeSample S{};
        return SpinUntil([&] {
            while (L->Samples.Get(&S)) {
                LastSample = S;
                if (int(S.Temperature) == Tag)
                    return true;
            }
            return false;
        });
    }

    std::unique_ptr<TCommunicator> L;
    int Messages[3] = {0, 0, 0};
    QString LastText;
    std::function<void(const QString&)> OnError;
    std::atomic<std::size_t> Delivered{0};
    std::atomic<std::size_t> LongestFrame{0}; // written by the reader thread alone
    TChargeSample LastSample{};
};

TEST_F(LineFaults, RandomByteStormThenGoodFrames) {
    constexpr std::size_t StormBytes = 1 << 20;
    Line T;
    ASSERT_FALSE(T.Name.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Open(T.Name));
    const long RssBefore = ResidentKiB();
    std::size_t MaxPending = 0;
    {
        Storm S(T.Master, StormBytes, 20261213);
        ASSERT_TRUE(SpinUntil(
            [&] {
                MaxPending = std::max(MaxPending, L->Packet().Pending().size());
                return S.Done();
            },
            120000));
        EXPECT_EQ(S.Written(), StormBytes);
    }
    // Whatever the queue took during the storm stays within its depth.
    EXPECT_LE(Drain(), SampleQueueDepth);

    // "P" closes a frame the storm may have left open; then frames one at a time.
    T.Write("P");
    constexpr int GoodFrames = 20;
    for (int Tag = 1; Tag <= GoodFrames; ++Tag) {
        T.Write("S" + GoodFrame(Tag) + "P");
        ASSERT_TRUE(AwaitTag(Tag)) << "good frame " << Tag << " after the storm was not decoded";
        MaxPending = std::max(MaxPending, L->Packet().Pending().size());
    }
    EXPECT_EQ(LastSample.State, 6);
    EXPECT_DOUBLE_EQ(LastSample.Voltage, VoltageScale->Apply(0x400));

    const long RssAfter = ResidentKiB();
    EXPECT_LT(MaxPending, TComDataPacket::DropLimit);
    EXPECT_LE(LongestFrame.load(), std::size_t(FrameSizeLimit));
    EXPECT_EQ(Messages[0], 1); // only the opening
    EXPECT_EQ(Messages[1], 0);
    EXPECT_LE(std::size_t(Messages[2]), Delivered.load());
    if (!Sanitized) {
        EXPECT_LT(RssAfter - RssBefore, 16 * 1024) << "resident memory grew by the storm";
    }
    std::printf("storm: %zu bytes, %zu frame texts, %d error messages, longest pending %zu, "
                "resident %ld -> %ld KiB\n",
                StormBytes, Delivered.load(), Messages[2], MaxPending, RssBefore, RssAfter);
    L->SwitchPort(false);
}

TEST_F(LineFaults, LineVanishingInsideAFrame) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("charger");
    auto First = std::make_unique<Line>();
    ASSERT_TRUE(QFile::link(First->Name, Path));
    ASSERT_NO_FATAL_FAILURE(Open(Path));
    First->Write("S0102");
    ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending() == "S0102"; }));

    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Messages[2] == 1; }));
    EXPECT_EQ(LastText, "ReadFile function failed (win error code: 5)");
    RunEvents(500); // a dead line that kept signalling would show here
    EXPECT_EQ(Messages[2], 1);
    EXPECT_EQ(Messages[0], 1);
    EXPECT_EQ(Delivered.load(), 0u);
    EXPECT_EQ(Drain(), 0);
    EXPECT_TRUE(L->Port().ReceiveStopped());
    EXPECT_TRUE(L->Packet().Pending().empty()); // the cut frame went with the line

    // A new line under the same name, after Close and Open.
    Line Second;
    ASSERT_TRUE(QFile::remove(Path));
    ASSERT_TRUE(QFile::link(Second.Name, Path));
    L->SwitchPort(false);
    EXPECT_EQ(LastText, "Com port was closed");
    ASSERT_NO_FATAL_FAILURE(Open(Path));
    // Nothing of the cut frame is left to spoil the first frame of the new line.
    Second.Write("S0200000000000000P");
    Second.Write("S" + GoodFrame(7) + "P");
    EXPECT_TRUE(AwaitTag(7));
    EXPECT_EQ(Drain(), 0);
    RunEvents(50);
    EXPECT_EQ(Messages[2], 1);
    EXPECT_EQ(Messages[0], 3);
}

TEST_F(LineFaults, LongRunOfAlternatingGoodAndBadFrames) {
    constexpr int Frames = 5000;
    Line T;
    ASSERT_FALSE(T.Name.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Open(T.Name));
    int WrongTexts = 0;
    int ExpectedTag = -1;
    OnError = [&](const QString& Text) { WrongTexts += Text != BadFrameMessage(ExpectedTag); };
    const long RssBefore = ResidentKiB();
    long RssPeak = RssBefore;
    int Samples = 0;
    // Each frame is sent once the link has dealt with the one before, so none is replaced.
    for (int I = 0; I < Frames; ++I) {
        const bool Good = I % 2 == 0;
        ExpectedTag = I;
        const int ErrorsBefore = Messages[2];
        T.Write("junk S" + (Good ? GoodFrame(I) : BadFrame(I)) + "P");
        if (Good) {
            ASSERT_TRUE(AwaitTag(I)) << "frame " << I;
            ++Samples;
        } else {
            ASSERT_TRUE(SpinUntil([&] { return Messages[2] == ErrorsBefore + 1; }))
                << "frame " << I;
        }
        if (I % 100 == 99)
            L->ReportLosses(); // a display cycle, well within its share of messages
        if (I % 500 == 0)
            RssPeak = std::max(RssPeak, ResidentKiB());
    }
    RunEvents(20);
    EXPECT_EQ(Delivered.load(), std::size_t(Frames));
    EXPECT_EQ(Samples, Frames / 2);
    EXPECT_EQ(Messages[2], Frames / 2);
    EXPECT_EQ(WrongTexts, 0);
    EXPECT_EQ(Drain(), 0);
    EXPECT_LT(L->Packet().Pending().size(), TComDataPacket::DropLimit);
    if (!Sanitized) {
        EXPECT_LT(RssPeak - RssBefore, 16 * 1024) << "resident memory grew with the frames";
    }
    std::printf(
        "long run: %d frames, %d samples, %d error messages, resident %ld -> peak %ld KiB\n",
        Frames, Samples, Messages[2], RssBefore, RssPeak);
}

} // namespace

namespace {

// The fastest line with every second frame damaged, while the main thread spends most of each
// second in the display cycle. The link thread never waits for the main thread: every good frame
// becomes a sample; a cycle shows its share of the errors and counts the rest in one line.
TEST_F(LineFaults, DamagedLineAtTheFastestRateWhileTheDisplayIsBusy) {
    constexpr int Seconds = 10;
    constexpr int Frames = Seconds * FastestFrameRate;
    Line T;
    ASSERT_FALSE(T.Name.isEmpty());
    ASSERT_NO_FATAL_FAILURE(Open(T.Name));
    const QString CycleEnd = QStringLiteral("(end of the display cycle)");
    QStringList Lines; // error lines, and the end of each display cycle
    OnError = [&](const QString& Text) { Lines << Text; };
    NoisyWriter Writer(T.Master, Frames);

    int Taken = 0;
    int NextTag = 0;
    int OutOfOrder = 0;
    const auto DisplayCycle = [&] {
        TChargeSample S{};
        while (L->Samples.Get(&S)) {
            OutOfOrder += int(S.Temperature) != NextTag;
            NextTag = int(S.Temperature) + 2;
            ++Taken;
        }
        L->ReportLosses();
        Lines << CycleEnd;
    };
    int Cycles = 0;
    for (std::size_t Due = FastestFrameRate; Due <= std::size_t(Frames); Due += FastestFrameRate) {
        // A second of the line comes in; then the cycle plots and draws for a while, without
        // running events. How long it draws only makes the test tell a link that waits.
        Writer.Allow(int(Due));
        ASSERT_TRUE(SpinUntil([&] { return Delivered >= Due; }, 60000)) << "cycle " << Cycles;
        DisplayCycle();
        ++Cycles;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(SpinUntil([&] { return Writer.Done() && L->Idle(); }, 60000));
    DisplayCycle();

    EXPECT_EQ(Delivered.load(), std::size_t(Frames));
    EXPECT_EQ(Taken, Frames / 2);
    EXPECT_EQ(OutOfOrder, 0);
    // Each error line shown names the next damaged frame; a count stands for the ones after
    // it, and ends a cycle that showed its whole share.
    const QString Prefix = QString::fromUtf8("\u2026 and ");
    int Damaged = 0, Shown = 0, Counted = 0, Counts = 0, ShownThisCycle = 0, WrongLines = 0;
    for (int I = 0; I < Lines.size(); ++I) {
        const QString& Text = Lines[I];
        if (Text == CycleEnd) {
            ShownThisCycle = 0;
        } else if (Text.startsWith(Prefix) && Text.endsWith(" more decoding errors.")) {
            const int N = Text.mid(Prefix.size()).section(' ', 0, 0).toInt();
            EXPECT_GT(N, 0) << Text.toStdString();
            EXPECT_EQ(ShownThisCycle, MessagesPerCycle) << "line " << I;
            EXPECT_EQ(Lines.value(I + 1), CycleEnd) << "line " << I;
            Damaged += N;
            Counted += N;
            ++Counts;
        } else {
            WrongLines += Text != BadFrameMessage(Damaged);
            ++Damaged;
            ++Shown;
            ++ShownThisCycle;
            EXPECT_LE(ShownThisCycle, MessagesPerCycle) << "line " << I;
        }
    }
    EXPECT_EQ(WrongLines, 0);
    EXPECT_EQ(Damaged, Frames / 2);
    EXPECT_GE(Counts, 1);
    EXPECT_FALSE(Lines.join('\n').contains("fell behind"))
        << Lines.filter("fell behind").join(QLatin1Char(10)).toStdString();
    std::printf("damaged line at %d frames a second: %d good frames sent, %d taken; %d error "
                "lines shown, %d more counted in %d lines, over %d display cycles\n",
                FastestFrameRate, Frames / 2, Taken, Shown, Counted, Counts, Cycles + 1);
}

} // namespace

namespace {

// Writes frames 0, 1, ... on each of several lines at the fastest rate, on its own thread: a
// tenth of a second's frames at a time, as a charger's line carries them, whatever the reader
// does. A line that takes no more holds the writer up, and the frames come late, never lost.
class TBenchWriter {
public:
    TBenchWriter(std::vector<int> Fds, int Frames) : FFds(std::move(Fds)), FFrames(Frames) {
        FThread = std::thread([this] { Run(); });
    }
    ~TBenchWriter() {
        FStop = true;
        FThread.join();
    }
    bool Done() const { return FDone; }

private:
    void Run() {
        for (const int Fd : FFds)
            fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
        constexpr int StepFrames = FastestFrameRate / 10;
        const auto Start = std::chrono::steady_clock::now();
        for (int First = 0, Step = 0; First < FFrames && !FStop; First += StepFrames, ++Step) {
            std::this_thread::sleep_until(Start + std::chrono::milliseconds(100 * Step));
            std::string Chunk;
            for (int Tag = First; Tag < std::min(First + StepFrames, FFrames); ++Tag)
                Chunk += "S" + GoodFrame(Tag) + "P";
            for (const int Fd : FFds)
                WriteAll(Fd, Chunk, FStop);
        }
        for (const int Fd : FFds)
            fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
        FDone = true;
    }

    std::vector<int> FFds;
    int FFrames;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

// Eight chargers at the fastest line for 20 s, while the main thread is busy 900 ms of every
// second and runs events only between: the lines are read all the same, and every frame becomes
// a sample that the display cycle takes, in order, without a word of loss. Most frames come in
// while the main thread is busy: the main thread no longer reads the lines.
TEST(BusyWindow, EightChargersAtTheFastestRateLoseNoFrame) {
    constexpr int Chargers = 8;
    constexpr int Seconds = 20;
    constexpr int Frames = Seconds * FastestFrameRate;
    CreateScales();
    std::vector<std::unique_ptr<Line>> Lines;
    std::vector<std::unique_ptr<TCommunicator>> Links;
    std::vector<QStringList> Said(Chargers);
    std::vector<int> Fds;
    for (int I = 0; I < Chargers; ++I) {
        Lines.push_back(std::make_unique<Line>());
        ASSERT_FALSE(Lines.back()->Name.isEmpty());
        Fds.push_back(Lines.back()->Master);
        Links.push_back(std::make_unique<TCommunicator>());
        TCommunicator& Link = *Links.back();
        Link.OnMessage = [&Said, I](uint8_t Kind, const QString& Text) {
            Said[std::size_t(I)] << QString(MessagePrefixes[Kind]) + Text;
        };
        Link.Port().SetPort(Lines.back()->Name);
        Link.Port().SetBaudRate(br256000);
        Link.SwitchPort(true);
        ASSERT_TRUE(Link.IsPortOpen()) << Said[std::size_t(I)].join('\n').toStdString();
    }

    std::vector<int> Taken(Chargers, 0), OutOfOrder(Chargers, 0);
    uint64_t ReceivedWhileBusy = 0;
    const auto DisplayCycle = [&] {
        for (int I = 0; I < Chargers; ++I) {
            TChargeSample S{};
            while (Links[std::size_t(I)]->Samples.Get(&S)) {
                OutOfOrder[std::size_t(I)] += int(S.Temperature) != Taken[std::size_t(I)];
                ++Taken[std::size_t(I)];
            }
            Links[std::size_t(I)]->ReportLosses();
        }
    };
    const auto AllTaken = [&] {
        return std::all_of(Taken.begin(), Taken.end(), [](int N) { return N >= Frames; });
    };
    const auto ReceivedSinceLastLook = [&] {
        uint64_t Sum = 0;
        for (const auto& Link : Links)
            Sum += Link->TakeFramesReceived();
        return Sum;
    };

    int Cycles = 0;
    {
        TBenchWriter Writer(Fds, Frames);
        QDeadlineTimer Deadline(240000);
        while (!(Writer.Done() && AllTaken()) && !Deadline.hasExpired()) {
            // Busy: a long redraw, a full log. No event runs, and nothing else is looked at.
            ReceivedSinceLastLook();
            const auto BusyUntil =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
            while (std::chrono::steady_clock::now() < BusyUntil)
                std::this_thread::yield();
            ReceivedWhileBusy += ReceivedSinceLastLook();
            // Short event turns, then the display cycle.
            const auto TurnsUntil =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < TurnsUntil)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            DisplayCycle();
            ++Cycles;
        }
        ASSERT_TRUE(Writer.Done()) << "the writer did not finish";
    }
    for (int I = 0; I < Chargers; ++I) {
        SCOPED_TRACE(I + 1);
        EXPECT_EQ(Taken[std::size_t(I)], Frames);
        EXPECT_EQ(OutOfOrder[std::size_t(I)], 0);
        EXPECT_EQ(Said[std::size_t(I)], QStringList{"[Info] Com port was opened well."});
    }
    const uint64_t All = uint64_t(Chargers) * Frames;
    EXPECT_GT(ReceivedWhileBusy, All / 4) << "the lines waited for the main thread";
    std::printf("%d chargers at %d frames a second for %d s: %llu of %llu frames received while "
                "the main thread was busy, over %d display cycles\n",
                Chargers, FastestFrameRate, Seconds,
                static_cast<unsigned long long>(ReceivedWhileBusy),
                static_cast<unsigned long long>(All), Cycles);
}

} // namespace
