// The serial port: settings, open/close over QSerialPort, delivery of received bytes.
#pragma once

#include "serial/comtypes.h"
#include "serial/ecomport.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QSerialPort;
class TComDataPacket;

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
    // Called on the main thread for each chunk of bytes received, before the packets get it.
    std::function<void()> OnReceived;

    // Frame splitters fed with every received chunk (TComDataPacket::SetComPort uses these).
    void AttachPacket(TComDataPacket* Packet);
    void DetachPacket(TComDataPacket* Packet);

private:
    void Changed();
    void ApplySettings();
    void ReadReceived();
    void SerialError(int Error);
    // Reception ends; the owner learns of it with the system's error number.
    void StopReceiving(int SystemError);
    void ReleaseDevice();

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
    bool FConnected = false;
    bool FReceiveStopped = false;
    int FClearFailure = 0;
    QSerialPort* FDevice = nullptr;
    std::vector<TComDataPacket*> FPackets;
};
