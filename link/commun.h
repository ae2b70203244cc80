// The charger link: owns the serial port, the frame splitter and the sample queue; a thread
// decodes the frames and queues the samples.
#pragma once

#include "link/ctypes.h"
#include "link/fifo.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class TComPort;
class TComDataPacket;

// Auto-reset event: one Wait is released per SetEvent.
class TAutoResetEvent {
public:
    void SetEvent();
    // True when signalled within TimeoutMs (and then reset).
    bool WaitFor(int TimeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignalled = false;
};

class TCommunicator : public QObject {
    Q_OBJECT
public:
    // Builds and starts the link, with the port closed and the stored settings loaded.
    // Create it on the main thread, after CreateScales.
    TCommunicator();
    // Stops the thread (also when it waits inside a report), closes the port, frees the rest.
    ~TCommunicator() override;

    // Receiver of status and error texts; assign on the main thread.
    TMessageEvent OnMessage;

    void SwitchPort(bool Open);
    bool IsPortOpen() const;
    // Close the port without a message, run the setup dialog, store the settings.
    void ConfigurePort();
    // Feeds the link a frame of state 8 that restarts the time axis.
    void InjectReset();

    // Handler of the splitter's finished frames: queues the text for the link thread.
    void PacketReceived(TComDataPacket& Sender, std::string_view Str);
    // Queues a frame text for the link thread, which decodes every text once, in order. A full
    // queue drops the text and counts it lost.
    void PutFrame(std::string_view Text);
    // Every frame text queued so far has become a sample (or a lost one) or a message.
    bool Idle() const { return FFramesHandled == FFramesPut; }
    // Reports what full queues dropped since the last call, one error line for frames and one
    // for samples, each with its count. Called once per display cycle, on the main thread.
    void ReportLosses();
    // Hands a message to OnMessage on the main thread; waits for it when called elsewhere.
    void Report(uint8_t Kind, const QString& Text);

    TComPort& Port() const { return *FPort; }
    // A report from the link thread is waiting for the main thread.
    bool ReportWaiting() const { return FReportWaiting; }
    TComDataPacket& Packet() const { return *FPacket; }

    // The sample queue: the link thread puts, the display cycle gets.
    TFifo Samples;

private:
    struct TReport {
        uint8_t Kind = 0;
        QString Text;
    };

    // Runs on the main thread: hands the waiting reports of the link thread to OnMessage.
    Q_INVOKABLE void DeliverReports();

    void Execute();
    void HandleFrame(const std::string& Text);

    std::unique_ptr<TComPort> FPort;
    std::unique_ptr<TComDataPacket> FPacket;
    TTextFifo Frames;           // frame texts waiting for the link thread
    TAutoResetEvent FrameEvent; // signalled once for each text put into Frames
    double TimeBase = 0;        // link clock, days
    std::atomic<uint64_t> FFramesPut{0};
    std::atomic<uint64_t> FFramesHandled{0};
    std::atomic<uint64_t> FFramesLost{0}; // since the last ReportLosses, as is the next
    std::atomic<uint64_t> FSamplesLost{0};
    std::atomic<bool> Terminated{false};
    std::mutex FReportLock;
    std::condition_variable FReportDone;
    std::deque<TReport> FReports; // guarded by FReportLock, as are the two counts
    uint64_t FReportsPosted = 0;
    uint64_t FReportsDelivered = 0;
    std::atomic<bool> FReportWaiting{false};
    std::thread FThread; // last: starts once everything else exists
};
