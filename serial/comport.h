// The serial port: settings, open/close over QSerialPort, delivery of received bytes.
#pragma once

#include "serial/bytelosses.h"
#include "serial/comtypes.h"
#include "serial/ecomport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QEventLoop;
class QSerialPort;
class TComDataPacket;
class TComPort;

// Lives on a port's reader thread: the main thread's calls reach the port there by name, so
// that Qt's event carries no data of ours across the threads.
class TComPortReader : public QObject {
    Q_OBJECT
public:
    explicit TComPortReader(TComPort& Port) : FPort(Port) {}
    Q_INVOKABLE void RunCall();

private:
    TComPort& FPort;
};

// The settings the registry keeps for a port, as one value.
struct TStoredPortSettings {
    QString Port;
    TBaudRate BaudRate = br9600;
    int32_t CustomBaudRate = 9600;
    TStopBits StopBits = sbOneStopBit;
    TDataBits DataBits = dbEight;
    TParityBits Parity = prNone;
    TFlowControl FlowControl = fcNone;
    bool operator==(const TStoredPortSettings& Other) const;
};

// The port is used from the main thread. Its line is read on a thread of its own, the reader,
// which owns the QSerialPort from the first Open on (the main thread's calls that reach the
// device wait there for the reader): so a busy main thread never keeps the line from being read.
class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* Owner = nullptr);
    ~TComPort() override;

    // Component name; empty for a port created at run time. Part of the settings key path.
    QString Name() const { return FName; }
    // Another charger's port is named after its key ("ComPort2"): its settings live there.
    void SetName(const QString& Value) { FName = Value; }

    // Open the device and apply the settings; does nothing when open. Raises EComPort.
    void Open();
    // The same, then discards what the driver holds before the first byte is read, as
    // ClearBuffers does. A failure to discard leaves the port open and reading: it is returned.
    // On a port already open, only the discarding.
    std::optional<EComPort> OpenCleared();
    // Discard what the driver holds in both directions. Raises EComPort (code 5).
    void ClearBuffers();
    // For tests: every ClearBuffers fails with this system error number, as a driver that
    // refuses the purge would; 0 ends it. No line can be made to refuse it on demand.
    void FailClearBuffers(int SystemError) { FClearFailure = SystemError; }
    // Close the device; does nothing when closed.
    void Close();
    bool Connected() const { return FConnected; }
    // Receiving has stopped after an error; reopening the port restores it.
    bool ReceiveStopped() const { return FReceiveStopped; }

    // Batch of setting changes: inside it, an open line is not reconfigured; the end of the
    // last batch applies all settings if the port is open.
    void BeginUpdate();
    void EndUpdate();

    // Stored settings.
    QString Port() const { return FPort; }
    void SetPort(const QString& Value);
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate Value);
    int32_t CustomBaudRate() const { return FCustomBaudRate; }
    void SetCustomBaudRate(int32_t Value);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits Value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits Value);
    TParityBits ParityBits() const { return FParity.Bits; }
    void SetParityBits(TParityBits Value);
    TFlowControl FlowControlSummary() const { return FFlowControl.FlowControl(); }
    void SetFlowControlSummary(TFlowControl Value);

    // Settings groups.
    const TComFlowControl& FlowControl() const { return FFlowControl; }
    void SetFlowControl(const TComFlowControl& Value);
    const TComParity& Parity() const { return FParity; }
    void SetParity(const TComParity& Value);
    const TComBuffer& Buffer() const { return FBuffer; }
    const TComTimeouts& Timeouts() const { return FTimeouts; }
    uint8_t EventChar() const { return FEventChar; }
    bool DiscardNull() const { return FDiscardNull; }
    TComEvents Events() const { return FEvents; }
    TSyncMethod SyncMethod() const { return FSyncMethod; }

    // Line rate in bits per second from BaudRate (CustomBaudRate for brCustom).
    int32_t LineBaudRate() const;

    TStoredPortSettings StoredSettings() const;
    // In one batch, as the setup dialog's OK applies them.
    void SetStoredSettings(const TStoredPortSettings& Settings);

    // Registry storage of the stored settings (key path as given, then the component name).
    void LoadPortSettings(const QString& Path);
    void StorePortSettings(const QString& Path);
    // The modal setup dialog; runs the hook set by the application, nothing while none is set.
    void EditPortSettings();
    static void SetSetupDialog(std::function<void(TComPort&)> Dialog);

    // Called once, on the main thread, when receiving fails on the open port; reception then
    // stays stopped until the port is closed and opened again.
    std::function<void(const EComPort& Error)> OnReceiveError;
    // Called on the reader thread for each chunk of bytes received, before the packets get it,
    // and once every packet has had it. Assign them while the port is closed.
    std::function<void()> OnReceived;
    std::function<void()> OnReceivedHandled;

    // Bytes the line's driver lost (its buffers overran) since the last call, counted while the
    // port is open, where the driver counts them.
    uint64_t TakeBytesLost() { return FBytesLost.exchange(0); }
    // Where the reader reads the driver's count of lost bytes from: SystemBytesLost unless a
    // test puts a source of its own in place, while the port is closed.
    void SetBytesLostSource(TBytesLostSource Source) { FBytesLostSource = std::move(Source); }
    // How often the reader reads that count while the port is open.
    static constexpr int BytesLostCheckMs = 200;

    // Frame splitters fed with every received chunk (TComDataPacket::SetComPort uses these).
    // A packet detached is no longer fed once this returns.
    void AttachPacket(TComDataPacket* Packet);
    void DetachPacket(TComDataPacket* Packet);

private:
    friend class TComPortReader;
    void Changed();
    std::optional<EComPort> OpenDevice(bool Clear);
    void ReleaseDevice();
    // The reader thread, started by the first Open and ended with the port.
    void StartReader();
    void StopReader();
    void RunReader();
    // Runs Call on the reader thread and waits for it; what it raises is raised here.
    void OnReader(const std::function<void()>& Call);
    void RunReaderCall();
    // What the device's signals are delivered to: the reader's context, or the port itself
    // while there is no reader.
    QObject* ReaderContext();
    // On the main thread, posted by the reader: the lines it found lost.
    Q_INVOKABLE void DeliverFailures();
    void ReceiveFailed(uint64_t Session, int SystemError);

    // On the reader thread, as everything that touches FDevice.
    void OpenOnReader(uint64_t Session, bool Clear, std::optional<EComPort>& ClearFailure);
    void ApplySettings(QSerialPort& Device);
    std::optional<EComPort> Purge(QSerialPort& Device) const;
    void DropDevice();
    void ReadReceived();
    void SerialError(int Error);
    // Reception ends; the owner learns of it with the system's error number.
    void StopReceiving(int SystemError);
    void CountBytesLost();

    QString FName;
    QString FPort = QStringLiteral("COM1");
    TBaudRate FBaudRate = br9600;
    int32_t FCustomBaudRate = 9600;
    TDataBits FDataBits = dbEight;
    TStopBits FStopBits = sbOneStopBit;
    TComParity FParity;
    TComFlowControl FFlowControl;
    TComBuffer FBuffer;
    TComTimeouts FTimeouts;
    uint8_t FEventChar = 0;
    bool FDiscardNull = false;
    TComEvents FEvents = AllComEvents;
    TSyncMethod FSyncMethod = smThreadSync;

    int FUpdateCount = 0;
    bool FConnected = false; // main thread only, as are the next two
    bool FReceiveStopped = false;
    uint64_t FSession = 0; // the openings so far: an error of an opening before is stale
    int FClearFailure = 0;
    TBytesLostSource FBytesLostSource = SystemBytesLost;

    QSerialPort* FDevice = nullptr; // reader thread only, as are the next three
    uint64_t FDeviceSession = 0;
    bool FDeviceStopped = false;
    TBytesLostCount FBytesLostCount;
    std::atomic<uint64_t> FBytesLost{0};

    std::thread FReader;
    std::mutex FCallLock; // over the reader's context and the call handed to it
    std::condition_variable FCallChanged;
    TComPortReader* FReaderContext = nullptr; // lives on the reader thread, as does its loop
    QEventLoop* FReaderLoop = nullptr;
    const std::function<void()>* FCall = nullptr;
    bool FCallDone = false;
    std::exception_ptr FCallFailure;

    struct TFailure {
        uint64_t Session;
        int SystemError;
    };
    std::mutex FFailuresLock; // over the failures the reader found, not yet delivered
    std::vector<TFailure> FFailures;

    std::mutex FPacketsLock; // held while the packets get a chunk
    std::vector<TComDataPacket*> FPackets;
};
