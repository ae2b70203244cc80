// The link thread: frame queue, decoding, sample queue, losses, reports, port switching and
// tear-down.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "serial/comport.h"
#include "serial/datapacket.h"

#include "platform/elapsedclock.h"
#include "testapp.h"
#include "testpty.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

CM_TEST_APPLICATION(QCoreApplication);

namespace {

struct Message {
    uint8_t Kind;
    QString Text;
    bool OnMainThread;
};

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        CreateScales();
        L = std::make_unique<TCommunicator>();
        L->OnMessage = [this](uint8_t Kind, const QString& Text) {
            Messages.push_back({Kind, Text, QThread::currentThread() == qApp->thread()});
        };
    }
    void TearDown() override { L.reset(); }

    void Feed(const std::string& Text) { L->PacketReceived(L->Packet(), Text); }
    // Feeds frames tagged From, From + 1, ... in their temperature, a queue's worth at most at
    // a time so that the frame queue never overflows; waits until the link has handled them.
    void FeedTagged(int From, int Count) {
        for (int Tag = From; Tag < From + Count; ++Tag) {
            Feed(TaggedFrame(Tag));
            if ((Tag - From) % FrameQueueDepth == FrameQueueDepth - 1) {
                ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    }
    static std::string TaggedFrame(int Tag) {
        char Text[17];
        std::snprintf(Text, sizeof Text, "060004000064%04X", unsigned(Tag) & 0xFFFF);
        return Text;
    }
    // Takes every waiting sample; their temperatures.
    std::vector<int> DrainTags() {
        std::vector<int> Tags;
        TChargeSample S{};
        while (L->Samples.Get(&S))
            Tags.push_back(int(S.Temperature));
        return Tags;
    }
    static std::vector<int> Range(int From, int Count) {
        std::vector<int> Tags(std::size_t(Count), 0);
        for (int I = 0; I < Count; ++I)
            Tags[std::size_t(I)] = From + I;
        return Tags;
    }

    // Waits for the next sample.
    TChargeSample NextSample() {
        TChargeSample S{};
        EXPECT_TRUE(WaitUntil([&] { return L->Samples.Get(&S); }));
        return S;
    }
    bool QueueEmpty() {
        TChargeSample S{};
        return !L->Samples.Get(&S);
    }

    std::unique_ptr<TCommunicator> L;
    std::vector<Message> Messages;
};

TEST_F(Link, FrameBecomesASample) {
    Feed("01020400FF9C0123");
    const TChargeSample S = NextSample();
    EXPECT_EQ(S.State, 1);
    EXPECT_EQ(S.Error, 2);
    EXPECT_EQ(S.Voltage, 3.0766666666666667);
    EXPECT_EQ(S.Current, -0.11809593023255813);
    EXPECT_EQ(S.Temperature, 291);
    EXPECT_TRUE(Messages.empty());
}

// Sample times are seconds since the last restart of the time axis: a frame decoded a second
// after the reset frame carries the time between the two decodings, bracketed here by readings of
// the link's own clock around each (so however late the link thread runs, the bounds hold).
TEST_F(Link, SampleTimesAreSecondsSinceTheRestart) {
    const int64_t ResetBefore = ElapsedClockUs();
    L->InjectReset();
    ASSERT_EQ(NextSample().State, 8);
    const int64_t ResetAfter = ElapsedClockUs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int64_t FrameBefore = ElapsedClockUs();
    Feed("0100000100010001");
    const TChargeSample S = NextSample();
    const int64_t FrameAfter = ElapsedClockUs();
    EXPECT_GE(S.Time, double(FrameBefore - ResetAfter) / 1e6 - 1e-6);
    EXPECT_LE(S.Time, double(FrameAfter - ResetBefore) / 1e6 + 1e-3); // readings kept rising
    EXPECT_GE(S.Time, 1.0 - 1e-6);
}

TEST_F(Link, FramesWaitingForTheLinkThreadAreEachDecodedOnceInOrder) {
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    L->HoldLink(true);
    Feed("01000001000100010000");
    Feed("02000002000200020000");
    EXPECT_FALSE(L->Idle());
    L->HoldLink(false);
    EXPECT_EQ(NextSample().State, 1);
    EXPECT_EQ(NextSample().State, 2);
    L->InjectReset();
    EXPECT_EQ(NextSample().State, 8); // nothing queued between them: no frame twice
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    EXPECT_TRUE(QueueEmpty());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(Link, FramesDecodedInABurstGetRisingTimesAndOnlyTheRestartIsAtZero) {
    // Held, the link thread then decodes a restart and 200 frames in one burst, far faster than
    // the clock steps.
    L->HoldLink(true);
    L->InjectReset();
    for (int Tag = 1; Tag <= 200; ++Tag)
        Feed(TaggedFrame(Tag));
    L->HoldLink(false);
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    std::vector<double> Times;
    TChargeSample S{};
    while (L->Samples.Get(&S))
        Times.push_back(S.Time);
    ASSERT_EQ(Times.size(), 201u);
    EXPECT_EQ(Times[0], 0.0);
    for (std::size_t I = 1; I < Times.size(); ++I)
        ASSERT_GT(Times[I], Times[I - 1]) << "sample " << I;
}

TEST_F(Link, FramesThatArriveInOneChunkEachGiveASample) {
    std::string Chunk;
    for (int Tag = 1; Tag <= 5; ++Tag)
        Chunk += "S" + TaggedFrame(Tag) + "ABCDEF" + "P"; // 24 characters
    L->Packet().HandleData(Chunk);
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    EXPECT_EQ(DrainTags(), Range(1, 5));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(Link, AFullFrameQueueDropsTheNewestAndTheLossIsReportedOnce) {
    // While the link thread is held, more frames come than the queue holds.
    L->HoldLink(true);
    for (int Tag = 0; Tag < FrameQueueDepth + 5; ++Tag)
        Feed(TaggedFrame(Tag));
    L->HoldLink(false);
    ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
    EXPECT_EQ(DrainTags(), Range(0, FrameQueueDepth));
    L->ReportLosses();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, 2);
    EXPECT_EQ(Messages[0].Text, "5 frames were lost: the link fell behind.");
    L->ReportLosses(); // counted from the last report on
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(Link, AFullSampleQueueDropsTheNewestAndTheLossIsReportedOnce) {
    ASSERT_NO_FATAL_FAILURE(FeedTagged(0, SampleQueueDepth + 7));
    L->ReportLosses();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, 2);
    EXPECT_EQ(Messages[0].Text, "7 samples were lost: the display fell behind.");
    EXPECT_EQ(DrainTags(), Range(0, SampleQueueDepth));

    ASSERT_NO_FATAL_FAILURE(FeedTagged(100, 3)); // room again: nothing lost, nothing said
    L->ReportLosses();
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_EQ(DrainTags(), Range(100, 3));
}

TEST_F(Link, BadFrameGivesOneErrorAndTheNextFrameDecodes) {
    Feed("01020400FF9C01");
    ASSERT_TRUE(WaitUntil([&] { return !Messages.empty(); }));
    Feed("0300000100010001");
    EXPECT_EQ(NextSample().State, 3);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, 2);
    EXPECT_EQ(Messages[0].Text, "The string lenght less then index");
    EXPECT_TRUE(QueueEmpty());
    EXPECT_EQ(L->TakeBadFrames(), 1u) << "counted for the line's health";
    EXPECT_EQ(L->TakeBadFrames(), 0u);
}

TEST_F(Link, ReportsFromTheLinkThreadRunOnTheMainThreadInOrder) {
    for (int I = 0; I < 10; ++I) {
        Feed("X" + std::to_string(I));
        ASSERT_TRUE(WaitUntil([&] { return Messages.size() == std::size_t(I) + 1; }));
    }
    for (int I = 0; I < 10; ++I) {
        EXPECT_EQ(Messages[I].Kind, 2);
        EXPECT_EQ(Messages[I].Text, QString("'$X%1' is not a valid integer value").arg(I))
            << Messages[I].Text.toStdString();
        EXPECT_TRUE(Messages[I].OnMainThread);
    }
}

// Damaged frame text whose message carries Tag.
std::string BadTagged(int Tag) {
    char Text[17];
    std::snprintf(Text, sizeof Text, "0600Z%03X00640000", unsigned(Tag) & 0xFFF);
    return Text;
}
QString BadTaggedText(int Tag) {
    return QString::asprintf("'$Z%03X' is not a valid integer value", unsigned(Tag) & 0xFFF);
}

// A display cycle shows the first MessagesPerCycle messages of the link thread as they come and
// counts the rest in one line at its end; the next cycle has its share again.
TEST_F(Link, ACycleShowsItsShareOfLinkMessagesAndCountsTheRest) {
    constexpr int Extra = 34;
    for (int Tag = 0; Tag < MessagesPerCycle + Extra; ++Tag)
        Feed(BadTagged(Tag));
    ASSERT_TRUE(
        WaitUntil([&] { return L->Idle() && Messages.size() == std::size_t(MessagesPerCycle); }));
    RunEvents(20);
    ASSERT_EQ(Messages.size(), std::size_t(MessagesPerCycle)); // the rest only counted
    L->ReportLosses();
    for (int Tag = MessagesPerCycle + Extra; Tag < MessagesPerCycle + Extra + 3; ++Tag)
        Feed(BadTagged(Tag));
    ASSERT_TRUE(WaitUntil(
        [&] { return L->Idle() && Messages.size() == std::size_t(MessagesPerCycle) + 4; }));
    L->ReportLosses(); // nothing beyond the share: no count

    std::vector<QString> Expected;
    for (int Tag = 0; Tag < MessagesPerCycle; ++Tag)
        Expected.push_back(BadTaggedText(Tag));
    Expected.push_back(QString::fromUtf8("\u2026 and 34 more decoding errors."));
    for (int Tag = MessagesPerCycle + Extra; Tag < MessagesPerCycle + Extra + 3; ++Tag)
        Expected.push_back(BadTaggedText(Tag));
    std::vector<QString> Texts;
    for (const Message& M : Messages) {
        Texts.push_back(M.Text);
        EXPECT_EQ(M.Kind, mkError);
        EXPECT_TRUE(M.OnMainThread);
    }
    EXPECT_EQ(Texts, Expected);
}

// The link thread goes on without the main thread running a single event; a message of the main
// thread comes after what the link thread said before it, its count included, and the cycle's
// share stays used up until the cycle ends.
TEST_F(Link, LinkMessagesWaitForNoOneAndKeepTheirOrder) {
    const auto IdleWithoutEvents = [&] {
        QDeadlineTimer Deadline(20000);
        while (!L->Idle() && !Deadline.hasExpired())
            std::this_thread::yield();
        return L->Idle();
    };
    for (int Tag = 0; Tag < MessagesPerCycle + 5; ++Tag)
        Feed(BadTagged(Tag));
    Feed("01000001000100010000");
    ASSERT_TRUE(IdleWithoutEvents());
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(NextSample().State, 1);
    L->Report(mkInfo, "from the main thread");
    Feed(BadTagged(300));
    ASSERT_TRUE(IdleWithoutEvents());
    L->ReportLosses();
    Feed(BadTagged(301)); // a new cycle
    ASSERT_TRUE(WaitUntil([&] { return Messages.size() == std::size_t(MessagesPerCycle) + 4; }));
    L->ReportLosses();

    std::vector<std::pair<int, QString>> Expected;
    for (int Tag = 0; Tag < MessagesPerCycle; ++Tag)
        Expected.push_back({mkError, BadTaggedText(Tag)});
    Expected.push_back({mkError, QString::fromUtf8("\u2026 and 5 more decoding errors.")});
    Expected.push_back({mkInfo, "from the main thread"});
    Expected.push_back({mkError, QString::fromUtf8("\u2026 and 1 more decoding error.")});
    Expected.push_back({mkError, BadTaggedText(301)});
    std::vector<std::pair<int, QString>> Shown;
    for (const Message& M : Messages)
        Shown.push_back({M.Kind, M.Text});
    EXPECT_EQ(Shown, Expected);
}

TEST_F(Link, InjectResetQueuesAZeroSampleWithThePortClosed) {
    ASSERT_FALSE(L->IsPortOpen());
    Feed("0100000100010001");
    NextSample();
    L->InjectReset();
    const TChargeSample S = NextSample();
    EXPECT_EQ(S.Time, 0.0);
    EXPECT_EQ(S.State, 8);
    EXPECT_EQ(S.Error, 0);
    EXPECT_EQ(S.Voltage, 0.0);
    EXPECT_EQ(S.Current, 0.0);
    EXPECT_EQ(S.Temperature, 0.0);
}

// A reset pressed while the frame queue is full is not lost: it waits, goes in before the next
// frame once there is room, or at the end of the display cycle, and is never counted lost.
TEST_F(Link, AResetWithTheFrameQueueFullWaitsForRoom) {
    for (const bool nextFrame : {false, true}) {
        SCOPED_TRACE(nextFrame ? "before the next frame" : "at the end of the cycle");
        L->HoldLink(true);
        for (int tag = 1; tag <= FrameQueueDepth; ++tag)
            Feed(TaggedFrame(tag));
        L->InjectReset();
        EXPECT_TRUE(L->ResetPending());
        L->ReportLosses(); // still no room
        EXPECT_TRUE(L->ResetPending());
        L->HoldLink(false);
        ASSERT_TRUE(WaitUntil([&] { return L->Idle(); }));
        EXPECT_EQ(DrainTags(), Range(1, FrameQueueDepth));
        if (nextFrame)
            Feed(TaggedFrame(7));
        else
            L->ReportLosses();
        EXPECT_FALSE(L->ResetPending());
        const TChargeSample reset = NextSample();
        EXPECT_EQ(reset.State, 8);
        EXPECT_EQ(reset.Time, 0.0);
        if (nextFrame) {
            EXPECT_EQ(int(NextSample().Temperature), 7);
        }
        L->ReportLosses();
        EXPECT_TRUE(Messages.empty()) << Messages.front().Text.toStdString();
    }
}

// Silence counts from the last bytes of the line, on the link's clock; frames of the line are
// counted for the display cycle, a reset is not.
TEST_F(Link, SilenceAndFramesReceivedFollowTheLine) {
    std::atomic<int64_t> now{1000000}; // read by the port's reader thread too
    L->ClockMs = [&now] { return now.load(); };
    EXPECT_EQ(L->SilentForMs(), 0); // closed
    TPseudoTerminal t;
    L->Port().SetPort(t.Name);
    L->SwitchPort(true);
    ASSERT_TRUE(L->IsPortOpen());
    EXPECT_EQ(L->SilentForMs(), 0);
    now += 7000;
    EXPECT_EQ(L->SilentForMs(), 7000); // nothing since the open
    t.Write("S0102000300040005PS01020003");
    ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending() == "S01020003"; }));
    EXPECT_EQ(L->SilentForMs(), 0);
    now += 6000;
    t.Write("00040006P");
    ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending().empty(); }));
    now += 2500;
    EXPECT_EQ(L->SilentForMs(), 2500);
    L->InjectReset();
    EXPECT_EQ(L->TakeFramesReceived(), 2u);
    EXPECT_EQ(L->TakeFramesReceived(), 0u);
    L->SwitchPort(false);
    EXPECT_EQ(L->SilentForMs(), 0);
}

TEST_F(Link, FailedOpenReportsOnceAndStaysClosed) {
    QTemporaryDir Dir;
    L->Port().SetPort(Dir.filePath("no-such-device"));
    L->SwitchPort(true);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, 2);
    EXPECT_EQ(Messages[0].Text, "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(L->IsPortOpen());
}

using Terminal = TPseudoTerminal;

TEST_F(Link, SwitchPortReportsOpenAndCloseAndFramesFlow) {
    Terminal T;
    L->Port().SetPort(T.Name);
    L->SwitchPort(true);
    EXPECT_TRUE(L->IsPortOpen());
    T.Write("junkS0102000300040005P");
    const TChargeSample S = NextSample();
    EXPECT_EQ(S.State, 1);
    EXPECT_EQ(S.Temperature, 5);
    L->SwitchPort(false);
    EXPECT_FALSE(L->IsPortOpen());
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Kind, 0);
    EXPECT_EQ(Messages[0].Text, "Com port was opened well.");
    EXPECT_EQ(Messages[1].Kind, 0);
    EXPECT_EQ(Messages[1].Text, "Com port was closed");
}

// Clearing the buffers of a port just opened can fail on its own: the port stays open and the
// line is heard, the failure is the one message, and no reconnecting starts.
TEST_F(Link, AFailedClearingOfTheBuffersLeavesThePortOpen) {
    Terminal T;
    L->SetReconnect(true);
    L->Port().SetPort(T.Name);
    L->Port().FailClearBuffers(EIO);
    int StateChanges = 0;
    QObject::connect(L.get(), &TCommunicator::PortStateChanged, [&] { ++StateChanges; });
    L->SwitchPort(true);
    EXPECT_TRUE(L->IsPortOpen());
    EXPECT_FALSE(L->Reconnecting());
    EXPECT_TRUE(L->PortWanted());
    EXPECT_EQ(StateChanges, 1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, mkError);
    EXPECT_EQ(Messages[0].Text, "PurgeComm function failed (win error code: 5)");
    T.Write("S0300000000000007P");
    const TChargeSample S = NextSample();
    EXPECT_EQ(S.State, 3);
    EXPECT_EQ(S.Temperature, 7);
    RunEvents(20);
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(L->IsPortOpen());

    L->Port().FailClearBuffers(0);
    L->SwitchPort(false);
    L->SwitchPort(true);
    ASSERT_EQ(Messages.size(), 3u);
    EXPECT_EQ(Messages[1].Text, "Com port was closed");
    EXPECT_EQ(Messages[2].Text, "Com port was opened well.");
}

TEST_F(Link, LostLineIsReportedOnceAndReopeningRestoresIt) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("charger");
    auto First = std::make_unique<Terminal>();
    ASSERT_TRUE(QFile::link(First->Name, Path));
    L->Port().SetPort(Path);
    L->SwitchPort(true);
    First->Write("S0100000000000000P");
    EXPECT_EQ(NextSample().State, 1);

    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Messages.size() == 2; }));
    RunEvents();
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Kind, 2);
    EXPECT_EQ(Messages[1].Text, "ReadFile function failed (win error code: 5)");
    EXPECT_TRUE(QueueEmpty());

    Terminal Second;
    QFile::remove(Path);
    ASSERT_TRUE(QFile::link(Second.Name, Path));
    L->SwitchPort(false);
    L->SwitchPort(true);
    Second.Write("S0200000000000000P");
    EXPECT_EQ(NextSample().State, 2);
    ASSERT_EQ(Messages.size(), 4u);
    EXPECT_EQ(Messages[2].Text, "Com port was closed");
    EXPECT_EQ(Messages[3].Text, "Com port was opened well.");
}

// Messages the main thread has not shown yet go with the link; so does a held link thread.
TEST_F(Link, TearDownWithMessagesWaitingOrTheThreadHeldReturns) {
    for (const bool Held : {false, true}) {
        SCOPED_TRACE(Held ? "held" : "messages waiting");
        if (!L)
            SetUp();
        Feed("bad");
        // No events run: the message stays waiting for the main thread.
        QDeadlineTimer Deadline(20000);
        while (!L->Idle() && !Deadline.hasExpired())
            std::this_thread::yield();
        ASSERT_TRUE(L->Idle());
        if (Held) {
            L->HoldLink(true);
            Feed("0100000100010001");
        }
        L.reset();
        RunEvents(20);
        EXPECT_TRUE(Messages.empty());
    }
}

// Stored settings are optional: one of the wrong type ends their load, the error is discarded,
// and the link starts with what was read before it, ready for frames.
TEST(LinkStart, AStoredSettingOfTheWrongTypeIsDiscarded) {
    CreateScales();
    TTestRegistry Registry;
    const QByteArray Stored =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Ostrel\\Pelmarin\\ComPort]\n"
        "\"Port\"=\"/dev/ttyS9\"\n\"BaudRate\"=dword:00004b00\n"
        "\"DataBits\"=\"7\"\n";
    ASSERT_NO_FATAL_FAILURE(Registry.WriteFile(Stored));
    std::unique_ptr<TCommunicator> L;
    ASSERT_NO_THROW(L = std::make_unique<TCommunicator>());
    const TComPort Created;
    EXPECT_EQ(L->Port().Port(), "/dev/ttyS9");
    EXPECT_EQ(L->Port().BaudRate(), Created.BaudRate());
    EXPECT_EQ(L->Port().DataBits(), Created.DataBits()); // after the failure: not read
    EXPECT_FALSE(L->IsPortOpen());
    EXPECT_EQ(Registry.FileText(), Stored); // nothing written over what the user has
    L->InjectReset();
    TChargeSample S{};
    ASSERT_TRUE(WaitUntil([&] { return L->Samples.Get(&S); }));
    EXPECT_EQ(S.State, 8);
}

TEST(LinkUnassigned, ReportsWithoutAReceiverAreDropped) {
    CreateScales();
    TCommunicator L;
    L.PacketReceived(L.Packet(), "bad");
    L.InjectReset();
    TChargeSample S{};
    ASSERT_TRUE(WaitUntil([&] { return L.Samples.Get(&S); }));
    EXPECT_EQ(S.State, 8);
    L.SwitchPort(false); // reported on the main thread to nobody
}

} // namespace
