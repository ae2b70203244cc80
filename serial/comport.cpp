/*
 * Runs a serial port whose device lives on a reader thread of its own, while the owner calls from
 * another thread. Open, close, purge and changes of settings go to that thread through OnReader,
 * which blocks until the call is done and rethrows its exception. Received bytes go from readyRead
 * through ReadReceived to the attached packets, on the reader thread. A read failure takes the
 * other way: StopReceiving closes the device there, and DeliverFailures reports it on the port's
 * own thread. Session numbers keep a late failure from being charged to a newer opening.
 */
#include "serial/comport.h"

#include "platform/threadpriority.h"
#include "serial/datapacket.h"
#include "serial/lineerror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <memory>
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

// Qt has one flow control setting for both directions, so a handshake on either CTS or RTS selects
// hardware control for the whole line, ahead of XON/XOFF.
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
    // A copy, because a packet that detaches itself erases its entry from FPackets, which would
    // upset a loop over the member.
    const std::vector<TComDataPacket*> Packets = FPackets;
    for (TComDataPacket* Packet : Packets)
        Packet->SetComPort(nullptr);
    // Before StopReader, since a device made on the reader thread has to be deleted there.
    ReleaseDevice();
    StopReader();
}

void TComPort::StartReader() {
    if (FReader.joinable())
        return;
    FReader = std::thread([this] { RunReader(); });
    std::unique_lock<std::mutex> Guard(FCallLock);
    // Until the reader has published its context, OnReader would have no object to send its call
    // to.
    FCallChanged.wait(Guard, [this] { return FReaderContext != nullptr; });
}

void TComPort::RunReader() {
    RaiseCurrentThreadPriority();
    QEventLoop Loop;
    // Made on this thread, so that the slots and queued calls aimed at it run here. It and the
    // loop live on this stack, which is why both pointers are cleared under the lock before the
    // function returns.
    TComPortReader Context(*this);
    {
        std::lock_guard<std::mutex> Guard(FCallLock);
        FReaderContext = &Context;
        FReaderLoop = &Loop;
    }
    FCallChanged.notify_all();
    Loop.exec();
    std::lock_guard<std::mutex> Guard(FCallLock);
    FReaderContext = nullptr;
    FReaderLoop = nullptr;
}

void TComPort::StopReader() {
    if (!FReader.joinable())
        return;
    // quit() is called from inside the loop: called from outside, it could come before exec() had
    // started and be lost.
    OnReader([this] { FReaderLoop->quit(); });
    FReader.join();
}

// The call itself is handed over under the lock, so that Qt's event carries only the wake-up.
// Without an application there are no events, so no reader starts and nothing is read: the
// call runs here.
void TComPort::OnReader(const std::function<void()>& Call) {
    const bool NoReader = !FReader.joinable() && !QCoreApplication::instance();
    // A call made on the reader thread runs in place; waiting for itself would never end.
    if (NoReader || std::this_thread::get_id() == FReader.get_id()) {
        Call();
        return;
    }
    StartReader();
    std::unique_lock<std::mutex> Guard(FCallLock);
    // The pointer stays valid because this function does not return before FCallDone is set. There
    // is one slot, so a second call must not be handed over while one is pending.
    FCall = &Call;
    FCallDone = false;
    Guard.unlock();
    QMetaObject::invokeMethod(FReaderContext, "RunCall", Qt::QueuedConnection);
    // The lock was free meanwhile, so the call may already be done; the wait checks FCallDone
    // first and then returns at once.
    Guard.lock();
    FCallChanged.wait(Guard, [this] { return FCallDone; });
    FCall = nullptr;
    const std::exception_ptr Failure = std::exchange(FCallFailure, nullptr);
    Guard.unlock();
    if (Failure)
        std::rethrow_exception(Failure);
}

void TComPortReader::RunCall() {
    FPort.RunReaderCall();
}

void TComPort::RunReaderCall() {
    const std::function<void()>* Call = nullptr;
    {
        std::lock_guard<std::mutex> Guard(FCallLock);
        Call = FCall;
    }
    std::exception_ptr Failure;
    // An exception must not leave through Qt's event loop, and the caller would wait for ever if
    // FCallDone were not set; it is kept and handed over instead.
    try {
        (*Call)();
    } catch (...) {
        Failure = std::current_exception();
    }
    {
        // Moved: this thread holds no part of the failure once the caller may have it.
        std::lock_guard<std::mutex> Guard(FCallLock);
        FCallFailure = std::move(Failure);
        FCallDone = true;
    }
    FCallChanged.notify_all();
}

void TComPort::Open() {
    OpenDevice(false);
}

std::optional<EComPort> TComPort::OpenCleared() {
    return OpenDevice(true);
}

std::optional<EComPort> TComPort::OpenDevice(bool Clear) {
    // On an open port only the purge is left to do, and its failure is returned, like that of a
    // fresh opening, not thrown.
    if (FConnected) {
        if (!Clear)
            return std::nullopt;
        try {
            ClearBuffers();
        } catch (const EComPort& Error) {
            return Error;
        }
        return std::nullopt;
    }
    if (FPort.isEmpty())
        throw EComPort(CError_OpenFailed, SystemErrorOf(QSerialPort::DeviceNotFoundError));
    // Counted up before the attempt, so that failures still queued from an earlier opening no
    // longer match, even if this one fails.
    const uint64_t Session = ++FSession;
    std::optional<EComPort> ClearFailure;
    OnReader([&] { OpenOnReader(Session, Clear, ClearFailure); });
    // Reached only when the device opened; if OpenOnReader throws, the port stays closed.
    FConnected = true;
    FReceiveStopped = false;
    return ClearFailure;
}

// Reading begins once this call has returned to the reader's loop: what Clear discards never
// reaches the packets.
void TComPort::OpenOnReader(uint64_t Session, bool Clear, std::optional<EComPort>& ClearFailure) {
    // The unique_ptr deletes the device on every throw below; FDevice takes it over only once it
    // is set up.
    auto Device = std::make_unique<QSerialPort>();
    Device->setPortName(FPort);
    if (!Device->open(QIODevice::ReadWrite))
        throw EComPort(CError_OpenFailed, OpenError(FPort, Device->error()));
    if (const int Busy = LockOpenDevice(Device.get())) // opened under another of its names
        throw EComPort(CError_OpenFailed, Busy);
    ApplySettings(*Device);
    // A failed purge does not undo the opening: it is passed back beside the open port.
    if (Clear)
        ClearFailure = Purge(*Device);
    QObject* const Context = ReaderContext();
    // Connected after the settings and the purge, so that their errors reach the caller of the
    // opening and do not count as a failure to receive.
    connect(Device.get(), &QSerialPort::readyRead, Context, [this] { ReadReceived(); });
    connect(Device.get(), &QSerialPort::errorOccurred, Context,
            [this](QSerialPort::SerialPortError Error) { SerialError(Error); });
    if (FReaderContext) { // timers need an event loop
        auto* Losses = new QTimer(Device.get());
        Losses->setInterval(BytesLostCheckMs);
        connect(Losses, &QTimer::timeout, Context, [this] { CountBytesLost(); });
        Losses->start();
    }
    FDevice = Device.release();
    FDeviceSession = Session;
    FDeviceStopped = false;
    // A fresh count for each opening: the first reading only sets the base, so losses from before
    // the opening are not added. FBytesLost itself runs on.
    FBytesLostCount = TBytesLostCount();
    CountBytesLost(); // where the count starts
    // Bytes that came in before the signals were connected.
    if (FDevice->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            Context, [this] { ReadReceived(); }, Qt::QueuedConnection);
}

void TComPort::ClearBuffers() {
    if (!FConnected)
        throw EComPort(CError_PurgeFailed, SystemErrorOf(QSerialPort::NotOpenError));
    std::optional<EComPort> Failure;
    OnReader([&] {
        if (!FDevice || !FDevice->isOpen())
            Failure = EComPort(CError_PurgeFailed, SystemErrorOf(QSerialPort::NotOpenError));
        else
            Failure = Purge(*FDevice);
    });
    if (Failure)
        throw *Failure;
}

std::optional<EComPort> TComPort::Purge(QSerialPort& Device) const {
    // A non-zero FClearFailure is reported as the purge's error without touching the device.
    if (FClearFailure != 0)
        return EComPort(CError_PurgeFailed, FClearFailure);
    if (!Device.clear(QSerialPort::AllDirections))
        return EComPort(CError_PurgeFailed, LineError(&Device, Device.error(), false));
    return std::nullopt;
}

void TComPort::Close() {
    if (!FConnected)
        return;
    ReleaseDevice();
    // From here on ReceiveFailed drops a failure of this opening that is still queued.
    FConnected = false;
    FReceiveStopped = false;
}

void TComPort::ReleaseDevice() {
    if (FReader.joinable())
        OnReader([this] { DropDevice(); });
    else
        DropDevice(); // there is no reader: the device, if any, was made here
}

QObject* TComPort::ReaderContext() {
    // Without a reader the port itself receives the signals, on the thread it lives on.
    return FReaderContext ? static_cast<QObject*>(FReaderContext) : this;
}

// Never inside one of the device's own signals: calls from the main thread come as events.
void TComPort::DropDevice() {
    if (!FDevice)
        return;
    CountBytesLost(); // the last of them too
    delete std::exchange(FDevice, nullptr);
}

void TComPort::BeginUpdate() {
    ++FUpdateCount;
}

void TComPort::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored. Updates nest: of two, only the outer end
    // brings the count to 0 and applies the settings, once for all the changes.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TComPort::Changed() {
    if (FConnected && FUpdateCount == 0)
        OnReader([this] {
            // After a receive failure the device is closed while FConnected is still true; the
            // settings are then only stored.
            if (FDevice && FDevice->isOpen())
                ApplySettings(*FDevice);
        });
}

void TComPort::ApplySettings(QSerialPort& Device) {
    // Qt takes 0 as a buffer without limit, so a negative size means the same.
    Device.setReadBufferSize(std::max(FBuffer.InputSize, 0));
    // The chain stops at the first setting refused. The data bits count up from Data5, so an
    // FDataBits of 3 gives Data8.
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
    // Under hardware flow control the driver moves RTS itself, so it is left alone.
    if (!HardwareFlow(FFlowControl))
        Device.setRequestToSend(FFlowControl.ControlRTS == rtsEnable);
    // Removes the error a refused DTR or RTS leaves behind, so it is not taken for a later one.
    Device.clearError();
}

void TComPort::ReadReceived() {
    if (!FDevice || FDeviceStopped)
        return;
    const QByteArray Data = FDevice->readAll();
    if (Data.isEmpty())
        return;
    if (OnReceived)
        OnReceived();
    // A view into Data, gone when this function returns: a packet has to copy what it keeps.
    const std::string_view Chunk(Data.constData(), std::size_t(Data.size()));
    {
        // Held while the packets work, so once DetachPacket returns the reader no longer uses that
        // packet. HandleData must therefore not attach or detach on this port: the mutex is not
        // recursive and would lock up.
        std::lock_guard<std::mutex> Guard(FPacketsLock);
        for (TComDataPacket* Packet : FPackets)
            Packet->HandleData(Chunk);
    }
    if (OnReceivedHandled)
        OnReceivedHandled();
}

void TComPort::CountBytesLost() {
    if (!FDevice || !FDevice->isOpen() || !FBytesLostSource)
        return;
    if (const uint64_t Lost = FBytesLostCount.Add(FBytesLostSource(*FDevice)))
        FBytesLost += Lost;
}

void TComPort::SerialError(int Error) {
    // Other errors, such as an unsupported operation, do not end reception.
    if (Error == QSerialPort::ReadError || Error == QSerialPort::ResourceError)
        StopReceiving(LineError(FDevice, QSerialPort::SerialPortError(Error), true));
}

void TComPort::StopReceiving(int SystemError) {
    if (!FDevice || FDeviceStopped)
        return;
    // Set at once, so that further errors and reads that come before the queued close do nothing.
    FDeviceStopped = true;
    QObject* const Context = ReaderContext();
    FDevice->disconnect(Context);
    // The children include the timer that counts lost bytes.
    for (QObject* Child : FDevice->children())
        Child->disconnect(Context);
    // A dead line keeps signalling read errors. Close the device once its signal has returned,
    // then tell the owner on the main thread, which may close or delete the port.
    const uint64_t Session = FDeviceSession;
    QMetaObject::invokeMethod(
        Context,
        [this, Session, SystemError] {
            if (!FDevice || FDeviceSession != Session)
                return; // closed meanwhile: the error belongs to an opening that has ended
            // Before the close, as the counters can only be read from an open device.
            CountBytesLost();
            FDevice->close();
            {
                std::lock_guard<std::mutex> Guard(FFailuresLock);
                FFailures.push_back({Session, SystemError});
            }
            QMetaObject::invokeMethod(this, "DeliverFailures", Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TComPort::DeliverFailures() {
    std::vector<TFailure> Failures;
    {
        std::lock_guard<std::mutex> Guard(FFailuresLock);
        // Taken out under the lock and delivered without it, so that the reader is not held up by
        // a handler.
        Failures.swap(FFailures);
    }
    for (const TFailure& Failure : Failures)
        ReceiveFailed(Failure.Session, Failure.SystemError);
}

void TComPort::ReceiveFailed(uint64_t Session, int SystemError) {
    // Passes on one failure per opening. If opening 1 failed but the port has since been reopened
    // as 2, the failure of 1 is dropped.
    if (Session != FSession || !FConnected || FReceiveStopped)
        return;
    FReceiveStopped = true;
    if (OnReceiveError)
        OnReceiveError(EComPort(CError_ReadFailed, SystemError));
}

void TComPort::AttachPacket(TComDataPacket* Packet) {
    std::lock_guard<std::mutex> Guard(FPacketsLock);
    // Attaching twice has no effect, so no packet gets a chunk twice.
    if (std::find(FPackets.begin(), FPackets.end(), Packet) == FPackets.end())
        FPackets.push_back(Packet);
}

void TComPort::DetachPacket(TComDataPacket* Packet) {
    std::lock_guard<std::mutex> Guard(FPacketsLock);
    FPackets.erase(std::remove(FPackets.begin(), FPackets.end(), Packet), FPackets.end());
}

int32_t TComPort::LineBaudRate() const {
    return FBaudRate == brCustom ? FCustomBaudRate : BaudRateValue(FBaudRate);
}

void TComPort::SetPort(const QString& Value) {
    // No Changed() here: the name is used by the next opening, and an open device stays as it is.
    FPort = Value;
}

void TComPort::SetBaudRate(TBaudRate Value) {
    // Stored before it is applied: if the line refuses it, Changed() throws EComPort and the new
    // value stays. The setters below work the same way.
    FBaudRate = Value;
    Changed();
}

void TComPort::SetCustomBaudRate(int32_t Value) {
    FCustomBaudRate = Value;
    // Under a standard rate the custom one is not in use, so there is nothing to apply.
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
