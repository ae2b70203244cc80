#include "serial/comport.h"

#include "serial/datapacket.h"
#include "serial/lineerror.h"

#include <QPointer>
#include <QSerialPort>

#include <algorithm>
#include <string_view>

namespace {

QSerialPort::Parity QtParity(TParityBits Bits) {
    switch (Bits) {
    case prOdd:
        return QSerialPort::OddParity;
    case prEven:
        return QSerialPort::EvenParity;
    case prMark:
        return QSerialPort::MarkParity;
    case prSpace:
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits QtStopBits(TStopBits Bits) {
    switch (Bits) {
    case sbOne5StopBits:
        return QSerialPort::OneAndHalfStop;
    case sbTwoStopBits:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

bool HardwareFlow(const TComFlowControl& Flow) {
    return Flow.OutCTSFlow || Flow.ControlRTS == rtsHandshake;
}

QSerialPort::FlowControl QtFlowControl(const TComFlowControl& Flow) {
    if (HardwareFlow(Flow))
        return QSerialPort::HardwareControl;
    if (Flow.XonXoffIn || Flow.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

TComPort::TComPort(QObject* Owner) : QObject(Owner) {}

TComPort::~TComPort() {
    const std::vector<TComDataPacket*> Packets = FPackets;
    for (TComDataPacket* Packet : Packets)
        Packet->SetComPort(nullptr);
    ReleaseDevice();
}

void TComPort::Open() {
    if (FConnected)
        return;
    if (FPort.isEmpty())
        throw EComPort(CError_OpenFailed, SystemErrorOf(QSerialPort::DeviceNotFoundError));
    auto* Device = new QSerialPort(this);
    Device->setPortName(FPort);
    if (!Device->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError Error = Device->error();
        delete Device;
        throw EComPort(CError_OpenFailed, OpenError(FPort, Error));
    }
    if (const int Busy = LockOpenDevice(Device)) { // opened under another of its names
        delete Device;
        throw EComPort(CError_OpenFailed, Busy);
    }
    FDevice = Device;
    try {
        ApplySettings();
    } catch (...) {
        ReleaseDevice();
        throw;
    }
    connect(FDevice, &QSerialPort::readyRead, this, &TComPort::ReadReceived);
    connect(FDevice, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError Error) { SerialError(Error); });
    FConnected = true;
    FReceiveStopped = false;
    // Bytes that came in before the signals were connected.
    if (FDevice->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TComPort::ReadReceived, Qt::QueuedConnection);
}

void TComPort::ClearBuffers() {
    if (!FConnected || !FDevice->isOpen())
        throw EComPort(CError_PurgeFailed, SystemErrorOf(QSerialPort::NotOpenError));
    if (FClearFailure != 0)
        throw EComPort(CError_PurgeFailed, FClearFailure);
    if (!FDevice->clear(QSerialPort::AllDirections))
        throw EComPort(CError_PurgeFailed, LineError(FDevice, FDevice->error(), false));
}

void TComPort::Close() {
    if (!FConnected)
        return;
    ReleaseDevice();
    FConnected = false;
    FReceiveStopped = false;
}

void TComPort::ReleaseDevice() {
    if (!FDevice)
        return;
    FDevice->disconnect(this);
    FDevice->close();
    // May be inside one of the device's own signals.
    FDevice->deleteLater();
    FDevice = nullptr;
}

void TComPort::BeginUpdate() {
    ++FUpdateCount;
}

void TComPort::EndUpdate() {
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TComPort::Changed() {
    if (FConnected && FUpdateCount == 0 && FDevice->isOpen())
        ApplySettings();
}

void TComPort::ApplySettings() {
    QSerialPort& Device = *FDevice;
    Device.setReadBufferSize(std::max(FBuffer.InputSize, 0));
    const bool Applied =
        Device.setBaudRate(LineBaudRate()) &&
        Device.setDataBits(QSerialPort::DataBits(int(QSerialPort::Data5) + FDataBits)) &&
        Device.setParity(QtParity(FParity.Bits)) && Device.setStopBits(QtStopBits(FStopBits)) &&
        Device.setFlowControl(QtFlowControl(FFlowControl));
    if (!Applied)
        throw EComPort(CError_SetStateFailed, LineError(&Device, Device.error(), false));
    // A line without modem lines (a pseudo-terminal) refuses these; it works all the same.
    if (FFlowControl.ControlDTR != dtrHandshake)
        Device.setDataTerminalReady(FFlowControl.ControlDTR == dtrEnable);
    if (!HardwareFlow(FFlowControl))
        Device.setRequestToSend(FFlowControl.ControlRTS == rtsEnable);
    Device.clearError();
}

void TComPort::ReadReceived() {
    if (!FConnected || FReceiveStopped || !FDevice)
        return;
    const QByteArray Data = FDevice->readAll();
    if (Data.isEmpty())
        return;
    if (OnReceived)
        OnReceived();
    const std::string_view Chunk(Data.constData(), std::size_t(Data.size()));
    for (std::size_t I = 0; I < FPackets.size(); ++I)
        FPackets[I]->HandleData(Chunk);
}

void TComPort::SerialError(int Error) {
    if (Error == QSerialPort::ReadError || Error == QSerialPort::ResourceError)
        StopReceiving(LineError(FDevice, QSerialPort::SerialPortError(Error), true));
}

void TComPort::StopReceiving(int SystemError) {
    if (!FConnected || FReceiveStopped)
        return;
    FReceiveStopped = true;
    FDevice->disconnect(this);
    // A dead line keeps signalling read errors. Close the device and tell the owner once the
    // device's signal has returned, so that the owner may close or delete the port.
    QPointer<QSerialPort> Device = FDevice;
    QMetaObject::invokeMethod(
        this,
        [this, Device, SystemError] {
            if (!Device || Device != FDevice)
                return; // closed meanwhile: the error belongs to a session that has ended
            Device->close();
            if (OnReceiveError)
                OnReceiveError(EComPort(CError_ReadFailed, SystemError));
        },
        Qt::QueuedConnection);
}

void TComPort::AttachPacket(TComDataPacket* Packet) {
    if (std::find(FPackets.begin(), FPackets.end(), Packet) == FPackets.end())
        FPackets.push_back(Packet);
}

void TComPort::DetachPacket(TComDataPacket* Packet) {
    FPackets.erase(std::remove(FPackets.begin(), FPackets.end(), Packet), FPackets.end());
}

int32_t TComPort::LineBaudRate() const {
    return FBaudRate == brCustom ? FCustomBaudRate : BaudRateValue(FBaudRate);
}

void TComPort::SetPort(const QString& Value) {
    FPort = Value;
}

void TComPort::SetBaudRate(TBaudRate Value) {
    FBaudRate = Value;
    Changed();
}

void TComPort::SetCustomBaudRate(int32_t Value) {
    FCustomBaudRate = Value;
    if (FBaudRate == brCustom)
        Changed();
}

void TComPort::SetDataBits(TDataBits Value) {
    FDataBits = Value;
    Changed();
}

void TComPort::SetStopBits(TStopBits Value) {
    FStopBits = Value;
    Changed();
}

void TComPort::SetParityBits(TParityBits Value) {
    FParity.Bits = Value;
    Changed();
}

void TComPort::SetFlowControlSummary(TFlowControl Value) {
    FFlowControl.SetFlowControl(Value);
    Changed();
}

void TComPort::SetFlowControl(const TComFlowControl& Value) {
    FFlowControl = Value;
    Changed();
}

void TComPort::SetParity(const TComParity& Value) {
    FParity = Value;
    Changed();
}
