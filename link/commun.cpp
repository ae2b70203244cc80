#include "link/commun.h"

#include "link/cconsts.h"
#include "link/decode.h"
#include "platform/threadpriority.h"
#include "serial/comport.h"
#include "serial/datapacket.h"
#include "serial/lineerror.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString OpenedText = QStringLiteral("Com port was opened well.");
const QString ClosedText = QStringLiteral("Com port was closed");

} // namespace

void TAutoResetEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FSignalled = true;
    }
    FCond.notify_one();
}

bool TAutoResetEvent::WaitFor(int TimeoutMs) {
    std::unique_lock<std::mutex> Guard(FLock);
    if (!FCond.wait_for(Guard, std::chrono::milliseconds(TimeoutMs), [this] { return FSignalled; }))
        return false;
    FSignalled = false;
    return true;
}

TCommunicator::TCommunicator(const QString& SettingsPath, const QString& PortName)
    : Samples(sizeof(TChargeSample), SampleQueueDepth), FSettingsPath(SettingsPath),
      Frames(FrameQueueDepth) {
    FPort = std::make_unique<TComPort>();
    FPort->SetName(PortName);
    try {
        FPort->LoadPortSettings(FSettingsPath);
    } catch (...) {
        // Stored settings are optional: the port keeps what was read before the failure.
    }
    FPacket = std::make_unique<TComDataPacket>();
    FPacket->OnPacket = [this](TComDataPacket& Sender, std::string_view Str) {
        PacketReceived(Sender, Str);
    };
    FPacket->SetComPort(FPort.get());
    FPacket->SetSize(FrameSizeLimit);
    FPacket->SetStartString(FrameStart);
    FPacket->SetStopString(FrameStop);
    FPort->OnReceiveError = [this](const EComPort& Error) { LineLostBy(Error); };
    // On the reader thread: while the splitter cuts a chunk, the link is not idle.
    FPort->OnReceived = [this] {
        FLastReceivedMs = ClockMs();
        ++FFramesPut;
    };
    FPort->OnReceivedHandled = [this] { ++FFramesHandled; };
    auto Steady = std::make_shared<QElapsedTimer>();
    Steady->start();
    ClockMs = [Steady] { return int64_t(Steady->elapsed()); };
    FRetryTimer.setInterval(ReconnectIntervalMs);
    connect(&FRetryTimer, &QTimer::timeout, this, &TCommunicator::TryReconnect);
    TimeBase = LinkClock();
    FChargeBase = TimeBase;
    FLastReading = TimeBase;
    // The thread raises itself: what native_handle() is differs between platforms and toolchains.
    FThread = std::thread([this] {
        RaiseCurrentThreadPriority();
        Execute();
    });
}

// The reader stops first: nothing is put into the queues while they go.
TCommunicator::~TCommunicator() {
    FRetryTimer.stop();
    FPort->Close();
    {
        std::lock_guard<std::mutex> Guard(FHoldLock);
        Terminated = true;
    }
    FHoldChanged.notify_all();
    FrameEvent.SetEvent();
    FThread.join();
    FPacket.reset();
    FPort.reset();
}

void TCommunicator::Execute() {
    std::string Text;
    Text.reserve(2 * FrameSizeLimit);
    uint32_t Tag = 0;
    while (!Terminated) {
        if (!FrameEvent.WaitFor(1000))
            continue;
        // Everything waiting, each text once and in order; a text put meanwhile signals again.
        for (;;) {
            if (FHeld)
                WaitWhileHeld();
            if (Terminated || !Frames.Get(Text, &Tag))
                break;
            HandleFrame(Text, Tag);
        }
    }
}

void TCommunicator::WaitWhileHeld() {
    std::unique_lock<std::mutex> Guard(FHoldLock);
    FHoldChanged.wait(Guard, [this] { return !FHeld || Terminated; });
}

void TCommunicator::HoldLink(bool Hold) {
    {
        std::lock_guard<std::mutex> Guard(FHoldLock);
        FHeld = Hold;
    }
    FHoldChanged.notify_all();
    if (!Hold)
        FrameEvent.SetEvent(); // frames put while held may have spent their signals
}

void TCommunicator::HandleFrame(const std::string& Text, uint32_t Tag) {
    const bool MadeUp = (Tag & MadeUpTag) != 0;
    const double Before = TimeBase;
    try {
        // Frames taken within one step of the clock still get rising times: the frame after a
        // restart never reads as another restart (time 0), and no two samples share a time.
        FLastReading = std::max(LinkClock(), FLastReading + LinkClockTick);
        TChargeSample Sample = DecodeFrame(Text, TimeBase, FLastReading);
        FollowTimeBase(Before, MadeUp);
        Sample.ResetShift = MadeUp ? 0 : (TimeBase - FChargeBase) * 86400.0;
        Sample.Opening = Tag & ~MadeUpTag;
        Sample.MadeUp = MadeUp;
        if (!Samples.Put(&Sample))
            ++FSamplesLost; // the display fell behind: the newest sample goes
    } catch (const std::exception& Error) {
        FollowTimeBase(Before, MadeUp);
        ++FBadFrames;
        Report(mkError, QString::fromLatin1(Error.what()));
    } catch (...) {
        FollowTimeBase(Before, MadeUp);
        ++FBadFrames;
        Report(mkError, QStringLiteral("Unknown error"));
    }
    ++FFramesHandled;
}

// The charger's own restart moves the charge's clock with the time axis; the reset frame moves
// the axis alone.
void TCommunicator::FollowTimeBase(double Before, bool MadeUp) {
    if (!MadeUp && TimeBase != Before)
        FChargeBase = TimeBase;
}

void TCommunicator::SwitchPort(bool Open) {
    StopReconnecting();
    FLineLost = false;
    if (Open) {
        OpenPort(OpenedText);
    } else {
        try {
            FPort->Close();
            Report(mkInfo, ClosedText);
        } catch (const EComPort& Error) {
            Report(mkError, Error.Message());
        }
    }
    emit PortStateChanged();
}

// A new recording: the samples of the opening before end their run. Success is said once the
// line is open and its buffers cleared.
void TCommunicator::OpenPort(const QString& Success) {
    ++FOpening;
    FBytesLost = 0;
    std::optional<EComPort> ClearFailure;
    try {
        ClearFailure = FPort->OpenCleared();
    } catch (const EComPort& Error) {
        Report(mkError, Error.Message());
        FPort->Close();
        // No port chosen names no device that could come: it is refused for good.
        if (FReconnect && !FPort->Port().isEmpty() && ErrorCanPass(Error.WinCode()))
            StartReconnecting();
        return;
    }
    Opened();
    if (Cleared(ClearFailure))
        Report(mkInfo, Success);
}

// A port whose buffers could not be cleared stays open: bytes left in them make at most a
// damaged first frame, reported as any other, while closing would lose the line for nothing.
bool TCommunicator::Cleared(const std::optional<EComPort>& Failure) {
    if (!Failure)
        return true;
    Report(mkError, Failure->Message());
    return false;
}

// Reported once; the pending text of a frame that the loss cut off goes with the line, so that
// it cannot spoil the first frame after it.
void TCommunicator::LineLostBy(const EComPort& Error) {
    Report(mkError, Error.Message());
    FPacket->DropPending();
    if (FReconnect) {
        FPort->Close();
        StartReconnecting();
    } else {
        FLineLost = true;
    }
    emit PortStateChanged();
}

void TCommunicator::SetReconnect(bool On) {
    if (FReconnect == On)
        return;
    FReconnect = On;
    if (!On && Reconnecting()) {
        StopReconnecting();
        Report(mkInfo, ClosedText);
    } else if (On && FLineLost) {
        FLineLost = false;
        FPort->Close();
        StartReconnecting();
    }
    emit PortStateChanged();
}

void TCommunicator::StartReconnecting() {
    FReconnectAttempts = 0;
    FReconnectingSince = QDateTime::currentDateTime();
    FRetryTimer.start();
    Report(mkInfo, QStringLiteral("Waiting for %1 to come back.").arg(FPort->Port()));
}

void TCommunicator::Opened() {
    FLastReceivedMs = ClockMs();
}

int64_t TCommunicator::SilentForMs() const {
    if (!FPort->Connected())
        return 0;
    return std::max<int64_t>(ClockMs() - FLastReceivedMs, 0);
}

void TCommunicator::StopReconnecting() {
    FRetryTimer.stop();
}

// Silent until it succeeds: the failure that started the reconnecting has been reported. Any
// failure is tried again here: the device file of an adapter plugged in again belongs to the
// system for a moment before it is given to its group.
void TCommunicator::TryReconnect() {
    ++FReconnectAttempts;
    std::optional<EComPort> ClearFailure;
    try {
        ClearFailure = FPort->OpenCleared();
    } catch (const EComPort&) {
        FPort->Close();
        return;
    }
    StopReconnecting();
    Opened();
    if (Cleared(ClearFailure)) // a failure is said once, as on Open: the port stays open
        Report(mkInfo, OpenedText);
    emit PortStateChanged();
}

bool TCommunicator::IsPortOpen() const {
    return FPort->Connected();
}

// The dialog works on a copy of the settings, so the line goes on while the user looks. Only
// a change closes it, and then it is opened again at once with what was chosen.
void TCommunicator::ConfigurePort() {
    TComPort Chosen;
    Chosen.SetName(FPort->Name());
    Chosen.SetStoredSettings(FPort->StoredSettings());
    Chosen.EditPortSettings();
    const TStoredPortSettings Before = FPort->StoredSettings();
    const bool Changed = !(Chosen.StoredSettings() == Before);
    const bool Reopen = Changed && PortWanted();
    if (Reopen) {
        StopReconnecting();
        FLineLost = false;
        FPort->Close();
    }
    if (Changed)
        FPort->SetStoredSettings(Chosen.StoredSettings());
    try {
        FPort->StorePortSettings(FSettingsPath);
    } catch (...) {
        if (Reopen) // the settings chosen hold for this run all the same
            OpenPort(ReopenedText(Before.Port));
        emit PortStateChanged();
        throw;
    }
    if (Reopen)
        OpenPort(ReopenedText(Before.Port));
    emit PortStateChanged();
}

QString TCommunicator::ReopenedText(const QString& PortBefore) const {
    const QString Line = LineSettingsText(FPort->LineBaudRate(), FPort->DataBits(),
                                          FPort->ParityBits(), FPort->StopBits());
    if (FPort->Port() == PortBefore)
        return QStringLiteral("Port settings changed: the port was opened again with %1.")
            .arg(Line);
    return QStringLiteral("Port settings changed: %1 was opened with %2.").arg(FPort->Port(), Line);
}

void TCommunicator::InjectReset() {
    std::lock_guard<std::mutex> Guard(FPutLock);
    FResetPending = true;
    PutPendingReset();
}

bool TCommunicator::PutPendingReset() {
    if (!FResetPending)
        return true;
    if (!PutText(std::string("08") + ResetFrameTail, MadeUpTag | FOpening))
        return false;
    FResetPending = false;
    return true;
}

void TCommunicator::PacketReceived(TComDataPacket&, std::string_view Str) {
    // Counted before the link thread can decode it: a display cycle that shows the sample counts
    // its frame too. A frame the full queue drops came over the line all the same (it is told as
    // lost).
    ++FFramesReceived;
    PutFrame(Str);
}

// A waiting reset goes first: the user asked for it before this frame came.
bool TCommunicator::PutFrame(std::string_view Text) {
    std::lock_guard<std::mutex> Guard(FPutLock);
    if (!PutPendingReset() || !PutText(Text, FOpening)) {
        ++FFramesLost; // the link thread has not run for seconds: it fell behind
        return false;
    }
    return true;
}

bool TCommunicator::PutText(std::string_view Text, uint32_t Tag) {
    ++FFramesPut; // before the link thread can count the text handled
    if (!Frames.Put(Text, Tag)) {
        --FFramesPut;
        return false;
    }
    FrameEvent.SetEvent();
    return true;
}

// Handled is read before put: a text put and handled in between cannot make the two look equal.
bool TCommunicator::Idle() const {
    const uint64_t Handled = FFramesHandled.load();
    return Handled == FFramesPut.load();
}

void TCommunicator::ReportLosses() {
    {
        std::lock_guard<std::mutex> Guard(FPutLock);
        PutPendingReset();
    }
    TakeReports(true, true);
    if (const uint64_t Lost = FPort->TakeBytesLost()) {
        FBytesLost += Lost;
        FShowing.push_back({mkError, Lost == 1 ? QStringLiteral("1 byte was lost: the system's "
                                                                "buffer of the line overran.")
                                               : QStringLiteral("%1 bytes were lost: the system's "
                                                                "buffer of the line overran.")
                                                     .arg(Lost)});
    }
    if (const uint64_t Lost = FFramesLost.exchange(0))
        FShowing.push_back(
            {mkError, QStringLiteral("%1 frames were lost: the link fell behind.").arg(Lost)});
    if (const uint64_t Lost = FSamplesLost.exchange(0))
        FShowing.push_back(
            {mkError, QStringLiteral("%1 samples were lost: the display fell behind.").arg(Lost)});
    ShowTaken();
}

void TCommunicator::Report(uint8_t Kind, const QString& Text) {
    if (QThread::currentThread() == thread()) {
        TakeReports(true, false); // what the link thread said before this stays before it
        FShowing.push_back({Kind, Text});
        ShowTaken();
        return;
    }
    // From the link thread: never wait for the main thread, which may be busy for a while; a
    // damaged line at the fastest rate would otherwise hold up the good frames between.
    bool Post = false;
    {
        std::lock_guard<std::mutex> Guard(FReportLock);
        if (FCycleReports >= MessagesPerCycle) {
            ++FSuppressed;
            return;
        }
        ++FCycleReports;
        FReports.push_back({Kind, Text});
        Post = !std::exchange(FDeliveryPosted, true);
    }
    if (Post)
        QMetaObject::invokeMethod(this, "DeliverReports", Qt::QueuedConnection);
}

void TCommunicator::DeliverReports() {
    TakeReports(false, false);
    ShowTaken();
}

void TCommunicator::TakeReports(bool WithCount, bool EndCycle) {
    std::lock_guard<std::mutex> Guard(FReportLock);
    FDeliveryPosted = false;
    for (TReport& Next : FReports)
        FShowing.push_back(std::move(Next));
    FReports.clear();
    // Every report beyond the share came after the ones queued: the count follows them.
    if (WithCount && FSuppressed) {
        const uint64_t Count = std::exchange(FSuppressed, 0);
        FShowing.push_back({mkError, QString::fromUtf8("\u2026 and %1 more decoding %2.")
                                         .arg(Count)
                                         .arg(QLatin1String(Count == 1 ? "error" : "errors"))});
    }
    if (EndCycle)
        FCycleReports = 0;
}

// OnMessage may run events, and with them this again: the outer call goes on showing, in order.
void TCommunicator::ShowTaken() {
    if (FShowingNow)
        return;
    FShowingNow = true;
    while (!FShowing.empty()) {
        const TReport Next = std::move(FShowing.front());
        FShowing.pop_front();
        if (OnMessage)
            OnMessage(Next.Kind, Next.Text);
    }
    FShowingNow = false;
}
