// The charger link: owns the serial port, the frame splitter and the sample queue. The port's
// reader thread splits the line into frames and queues them; the link thread decodes the frames
// and queues the samples.
#pragma once

#include "link/cconsts.h"
#include "link/ctypes.h"
#include "link/fifo.h"
#include "serial/ecomport.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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
    // Builds and starts the link, with the port closed and the stored settings loaded from
    // SettingsPath\PortName (the port named PortName). Create it on the main thread, after
    // CreateScales.
    explicit TCommunicator(const QString& SettingsPath = QString::fromLatin1(PortSettingsKey),
                           const QString& PortName = QString());
    // Stops the thread (also while it is held), closes the port, frees the rest. Messages of the
    // link thread not yet shown are dropped: their receiver may be gone already.
    ~TCommunicator() override;

    // Receiver of status and error texts; assign on the main thread.
    TMessageEvent OnMessage;

    // Opens or closes the port and reports the outcome. Opening also sets the intent that the
    // port be open, which reconnecting keeps up; closing ends it.
    void SwitchPort(bool Open);
    bool IsPortOpen() const;
    // Runs the setup dialog on a copy of the port's settings and stores the settings, also when
    // cancelled. Nothing chosen differs: the line goes on untouched. A change to a port wanted
    // open closes it, applies the change and opens it again at once, saying so in one line
    // ("Port settings changed: the port was opened again with 19200 8N1."); a closed port only
    // takes the change.
    void ConfigurePort();

    // Reconnecting (off at creation). While on and the port is wanted open, a lost line or a
    // failed open that can pass (CanPass: the device absent or busy) is followed by "Waiting for
    // <port> to come back." and silent attempts to open the port again with the same settings,
    // about once a second, until one succeeds ("Com port was opened well.") or SwitchPort(false),
    // ConfigurePort or the end of the link stops them. Turning it off stops them too, and
    // reports the port closed. An open refused for good (no port chosen, settings the line
    // refuses, a name that is no serial line, permission denied) leaves the port closed.
    void SetReconnect(bool On);
    bool Reconnect() const { return FReconnect; }
    // Attempts to open the port again are going on.
    bool Reconnecting() const { return FRetryTimer.isActive(); }
    // Attempts made since reconnecting last began.
    int ReconnectAttempts() const { return FReconnectAttempts; }
    // Local time at which reconnecting last began.
    QDateTime ReconnectingSince() const { return FReconnectingSince; }
    // The port is open or being reopened: what the user's Open/Close command stands at.
    bool PortWanted() const { return IsPortOpen() || Reconnecting(); }
    // The line was lost and reconnecting is off: the port stays open but deaf until it is
    // closed (or reconnecting is turned on).
    bool LineLost() const { return FLineLost; }
    // Feeds the link a frame of state 8 that restarts the time axis. With the frame queue full
    // the reset waits, and goes in before the next frame, or at ReportLosses, once there is room:
    // it is never dropped.
    void InjectReset();
    // A reset is waiting for room in the frame queue.
    bool ResetPending() const { return FResetPending; }
    // The port's openings by SwitchPort so far, the number the samples of the last one carry
    // (TChargeSample::Opening). Opening again after a lost line is not counted: the recording
    // goes on.
    uint32_t Openings() const { return FOpening; }

    // Milliseconds of a steady clock, for the silence of the line and the length of a display
    // cycle; a test may put a clock of its own in place, while the port is closed. Called on the
    // main thread and, as bytes come, on the port's reader thread: a clock safe on both.
    std::function<int64_t()> ClockMs;
    // ClockMs milliseconds since the port last received bytes, or since it was opened when
    // nothing came since; 0 while the port is closed.
    int64_t SilentForMs() const;
    // Frames the line delivered since the last call (those a full queue dropped too).
    uint64_t TakeFramesReceived() { return FFramesReceived.exchange(0); }
    // Frames the link could not decode since the last call.
    uint64_t TakeBadFrames() { return FBadFrames.exchange(0); }

    // Handler of the splitter's finished frames: queues the text for the link thread. Called on
    // the port's reader thread; any thread may feed the link so, one at a time.
    void PacketReceived(TComDataPacket& Sender, std::string_view Str);
    // Queues a frame text for the link thread, which decodes every text once, in order. A full
    // queue drops the text and counts it lost (false).
    bool PutFrame(std::string_view Text);
    // Every frame text that reached the splitter has become a sample (or a lost one) or a message
    // (waiting for the main thread, or counted): a chunk of the line that the splitter is still
    // cutting counts as one frame put until it is cut.
    bool Idle() const;
    // Ends a display cycle, on the main thread: shows the link thread's waiting messages, one
    // line counting those beyond the cycle's share (MessagesPerCycle), and what was dropped since
    // the last call: one error line for the bytes the line's driver lost, one for frames and one
    // for samples that full queues dropped.
    void ReportLosses();
    // The bytes the line's driver lost since the port was opened (by SwitchPort or a changed
    // ConfigurePort), as ReportLosses has told them.
    uint64_t BytesLost() const { return FBytesLost; }
    // Hands a message to OnMessage: at once on the main thread, after the link thread's waiting
    // messages. Elsewhere it queues the message for the main thread and returns at once; beyond
    // MessagesPerCycle in one display cycle it is only counted.
    void Report(uint8_t Kind, const QString& Text);
    // Holds the link thread before its next frame, or lets it go on; frames queue up meanwhile
    // as they do while the thread is not scheduled, so that the queues can be filled at will.
    void HoldLink(bool Hold);

    TComPort& Port() const { return *FPort; }
    // Where ConfigurePort stores the port's settings (the port's name is appended).
    QString SettingsPath() const { return FSettingsPath; }
    TComDataPacket& Packet() const { return *FPacket; }

    // The sample queue: the link thread puts, the display cycle gets.
    TFifo Samples;

signals:
    // IsPortOpen, Reconnecting or LineLost may have changed; on the main thread.
    void PortStateChanged();

private:
    struct TReport {
        uint8_t Kind = 0;
        QString Text;
    };

    // On the main thread: moves the link thread's waiting reports to FShowing, then (WithCount)
    // a line counting those beyond the cycle's share; EndCycle begins the next share.
    // Runs on the main thread, posted by the link thread: shows what it queued. Called by name,
    // so that the call's data is handed over inside Qt alone.
    Q_INVOKABLE void DeliverReports();
    void TakeReports(bool WithCount, bool EndCycle);
    // On the main thread: hands FShowing to OnMessage, in order.
    void ShowTaken();
    void WaitWhileHeld();

    // Tags of the frame texts: the port's opening they came through, and the reset's mark.
    static constexpr uint32_t MadeUpTag = 0x80000000u;

    void Execute();
    void HandleFrame(const std::string& Text, uint32_t Tag);
    void FollowTimeBase(double Before, bool MadeUp);
    void LineLostBy(const EComPort& Error);
    void StartReconnecting();
    // Whether the buffers of the port just opened were cleared; a failure is reported.
    bool Cleared(const std::optional<EComPort>& Failure);
    // The port has just opened: its silence counts from now.
    void Opened();
    // Puts a waiting reset into the frame queue; false while there is no room. Under FPutLock.
    bool PutPendingReset();
    bool PutText(std::string_view Text, uint32_t Tag);
    void OpenPort(const QString& Success);
    QString ReopenedText(const QString& PortBefore) const;
    void StopReconnecting();
    void TryReconnect();

    QString FSettingsPath;
    std::unique_ptr<TComPort> FPort;
    std::unique_ptr<TComDataPacket> FPacket;
    TTextFifo Frames;           // frame texts waiting for the link thread
    TAutoResetEvent FrameEvent; // signalled once for each text put into Frames
    double TimeBase = 0;        // link clock, days
    double FChargeBase = 0;     // link clock, days: the charger's own last restart
    double FLastReading = 0;    // of the link clock, for the last frame; link thread only
    std::atomic<uint64_t> FFramesPut{0};
    std::atomic<uint64_t> FFramesHandled{0};
    std::atomic<uint64_t> FFramesLost{0}; // since the last ReportLosses, as is the next
    std::atomic<uint64_t> FSamplesLost{0};
    std::atomic<bool> Terminated{false};
    std::mutex FReportLock;
    std::deque<TReport> FReports; // guarded by FReportLock, as are the next three
    int FCycleReports = 0;        // queued since the display cycle began
    uint64_t FSuppressed = 0;     // beyond the cycle's share, not yet counted in a line
    bool FDeliveryPosted = false; // a delivery waits in the main thread's event queue
    std::deque<TReport> FShowing; // taken, not yet shown; main thread only, as is the next
    bool FShowingNow = false;
    std::mutex FHoldLock;
    std::condition_variable FHoldChanged;
    std::atomic<bool> FHeld{false};
    std::mutex FPutLock; // over putting a waiting reset and a frame, so that neither overtakes
    std::atomic<bool> FResetPending{false};
    std::atomic<uint32_t> FOpening{
        0}; // the port's openings by SwitchPort; counted on the main thread
    std::atomic<uint64_t> FFramesReceived{0};
    std::atomic<uint64_t> FBadFrames{0};
    std::atomic<int64_t> FLastReceivedMs{0};
    uint64_t FBytesLost = 0; // main thread only, as are the next ones
    QDateTime FReconnectingSince;
    bool FReconnect = false;
    bool FLineLost = false;
    int FReconnectAttempts = 0;
    QTimer FRetryTimer;  // on the main thread, as the port's reception is
    std::thread FThread; // last: starts once everything else exists
};
