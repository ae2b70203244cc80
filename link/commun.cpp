#include "link/commun.h"

#include "link/cconsts.h"
#include "link/decode.h"
#include "platform/threadpriority.h"
#include "serial/comport.h"
#include "serial/datapacket.h"

#include <QThread>

#include <algorithm>
#include <exception>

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

TCommunicator::TCommunicator()
    : Samples(sizeof(TChargeSample), SampleQueueDepth), Frames(FrameQueueDepth) {
    FPort = std::make_unique<TComPort>();
    try {
        FPort->LoadPortSettings(QString::fromLatin1(PortSettingsKey));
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
    FRetryTimer.setInterval(ReconnectIntervalMs);
    connect(&FRetryTimer, &QTimer::timeout, this, &TCommunicator::TryReconnect);
    TimeBase = LinkClock();
    LastReading = TimeBase;
    // The thread raises itself: what native_handle() is differs between platforms and toolchains.
    FThread = std::thread([this] {
        RaiseCurrentThreadPriority();
        Execute();
    });
}

TCommunicator::~TCommunicator() {
    FRetryTimer.stop();
    {
        std::lock_guard<std::mutex> Guard(FReportLock);
        Terminated = true;
    }
    FReportDone.notify_all();
    FrameEvent.SetEvent();
    FThread.join();
    FPort->Close();
    FPacket.reset();
    FPort.reset();
}

void TCommunicator::Execute() {
    std::string Text;
    Text.reserve(2 * FrameSizeLimit);
    while (!Terminated) {
        if (!FrameEvent.WaitFor(1000))
            continue;
        // Everything waiting, each text once and in order; a text put meanwhile signals again.
        while (!Terminated && Frames.Get(Text))
            HandleFrame(Text);
    }
}

void TCommunicator::HandleFrame(const std::string& Text) {
    try {
        // Frames taken within one step of the clock still get rising times: the frame after a
        // restart never reads as another restart (time 0), and no two samples share a time.
        LastReading = std::max(LinkClock(), LastReading + LinkClockTick);
        const TChargeSample Sample = DecodeFrame(Text, TimeBase, LastReading);
        if (!Samples.Put(&Sample))
            ++FSamplesLost; // the display fell behind: the newest sample goes
    } catch (const std::exception& Error) {
        Report(mkError, QString::fromLatin1(Error.what()));
    } catch (...) {
        Report(mkError, QStringLiteral("Unknown error"));
    }
    ++FFramesHandled;
}

void TCommunicator::SwitchPort(bool Open) {
    StopReconnecting();
    FLineLost = false;
    try {
        if (Open) {
            FPort->Open();
            FPort->ClearBuffers();
            Report(mkInfo, OpenedText);
        } else {
            FPort->Close();
            Report(mkInfo, ClosedText);
        }
    } catch (const EComPort& Error) {
        Report(mkError, Error.Message());
        if (Open && FReconnect && !FPort->Connected())
            StartReconnecting();
    }
    emit PortStateChanged();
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
    FRetryTimer.start();
}

void TCommunicator::StopReconnecting() {
    FRetryTimer.stop();
}

// Silent until it succeeds: the failure that started the reconnecting has been reported.
void TCommunicator::TryReconnect() {
    ++FReconnectAttempts;
    try {
        FPort->Open();
        FPort->ClearBuffers();
    } catch (const EComPort&) {
        FPort->Close();
        return;
    }
    StopReconnecting();
    Report(mkInfo, OpenedText);
    emit PortStateChanged();
}

bool TCommunicator::IsPortOpen() const {
    return FPort->Connected();
}

void TCommunicator::ConfigurePort() {
    StopReconnecting();
    FLineLost = false;
    if (FPort->Connected())
        FPort->Close();
    emit PortStateChanged();
    FPort->EditPortSettings();
    FPort->StorePortSettings(QString::fromLatin1(PortSettingsKey));
}

void TCommunicator::InjectReset() {
    PutFrame(std::string("08") + ResetFrameTail);
}

void TCommunicator::PacketReceived(TComDataPacket&, std::string_view Str) {
    PutFrame(Str);
}

void TCommunicator::PutFrame(std::string_view Text) {
    ++FFramesPut; // before the link thread can count the text handled
    if (!Frames.Put(Text)) {
        --FFramesPut;
        ++FFramesLost; // the link thread has not run for seconds
        return;
    }
    FrameEvent.SetEvent();
}

void TCommunicator::ReportLosses() {
    if (const uint64_t Lost = FFramesLost.exchange(0))
        Report(mkError, QStringLiteral("%1 frames were lost: the display fell behind.").arg(Lost));
    if (const uint64_t Lost = FSamplesLost.exchange(0))
        Report(mkError, QStringLiteral("%1 samples were lost: the display fell behind.").arg(Lost));
}

void TCommunicator::Report(uint8_t Kind, const QString& Text) {
    if (QThread::currentThread() == thread()) {
        if (OnMessage)
            OnMessage(Kind, Text);
        return;
    }
    // From the link thread: the message waits in FReports, under our own lock, and the main
    // thread is asked to deliver it. Wait for that, unless the link is being torn down.
    std::unique_lock<std::mutex> Guard(FReportLock);
    FReports.push_back({Kind, Text});
    const uint64_t Ticket = ++FReportsPosted;
    QMetaObject::invokeMethod(this, "DeliverReports", Qt::QueuedConnection);
    FReportWaiting = true;
    FReportDone.wait(Guard, [&] { return FReportsDelivered >= Ticket || Terminated; });
    FReportWaiting = false;
}

void TCommunicator::DeliverReports() {
    for (;;) {
        TReport Next;
        {
            std::lock_guard<std::mutex> Guard(FReportLock);
            if (FReports.empty())
                return;
            Next = std::move(FReports.front());
            FReports.pop_front();
        }
        if (OnMessage)
            OnMessage(Next.Kind, Next.Text);
        {
            std::lock_guard<std::mutex> Guard(FReportLock);
            ++FReportsDelivered;
        }
        FReportDone.notify_all();
    }
}
