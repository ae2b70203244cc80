// The serial port on a real pseudo-terminal.
#include "serial/comport.h"
#include "serial/datapacket.h"

#include "testapp.h"
#include "testpty.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

// Drives a port against the slave side of a pseudo-terminal: settings are read back from the
// terminal's attributes, and the master side supplies the received bytes. Those bytes pass on the
// port's reader thread to the attached packet splitter, whose handler stores each frame under a
// lock, while the test waits until the expected state shows. A failed open throws EComPort,
// whereas a line lost after opening is told through OnReceiveError and leaves the port connected
// until its owner closes it.
CM_TEST_APPLICATION(QCoreApplication);

namespace {

struct Pty : TPseudoTerminal {
    speed_t Speed() const {
        const termios T = Attr();
        return cfgetospeed(&T);
    }
};

// Puts the line in a state unlike the defaults, so that opening has to change it.
void Scramble(const Pty& P) {
    termios T = P.Attr();
    cfsetspeed(&T, B1200);
    // The byte size is a field of several bits, so it is cleared before CS6 goes in; otherwise
    // bits of the old size would mix with the new one.
    T.c_cflag = (T.c_cflag & ~CSIZE) | CS6 | PARENB | CSTOPB | CRTSCTS;
    T.c_iflag |= IXON | IXOFF;
    tcsetattr(P.Slave, TCSANOW, &T);
}

// The frames come on the port's reader thread; the test looks at a copy.
struct Receiver {
    TComDataPacket Packet;

    // The markers, the limit and the handler are set before the port is attached, so the first
    // bytes already meet a complete splitter. The handler holds this, so the object has to stay
    // where it was built.
    explicit Receiver(TComPort& Port) {
        Packet.SetStartString("S");
        Packet.SetStopString("P");
        Packet.SetSize(100);
        Packet.OnPacket = [this](TComDataPacket&, std::string_view Str) {
            std::lock_guard<std::mutex> guard(FramesLock);
            // Copies the characters, so the stored frame does not depend on the view once the
            // handler has returned.
            FramesTaken.emplace_back(Str);
            // One frame handled on the application's thread turns the flag false for good. It is
            // also true when no frame has come, so it means something only after frames were seen.
            OnReaderThread = OnReaderThread && QThread::currentThread() != qApp->thread();
        };
        Packet.SetComPort(&Port);
    }
    // Returns a copy made under the lock, so the caller can compare it while the reader thread
    // adds more.
    std::vector<std::string> Frames() {
        std::lock_guard<std::mutex> guard(FramesLock);
        return FramesTaken;
    }
    bool AllOnTheReaderThread() {
        std::lock_guard<std::mutex> guard(FramesLock);
        return OnReaderThread;
    }

private:
    std::mutex FramesLock;
    std::vector<std::string> FramesTaken;
    bool OnReaderThread = true;
};

TEST(ComPortLine, OpenAppliesTheDefaultLine) {
    Pty P;
    ASSERT_FALSE(P.Name.isEmpty());
    // Without this the terminal might already have some of the expected values, and the checks
    // below would pass even if opening changed nothing.
    Scramble(P);
    TComPort Port;
    Port.SetPort(P.Name);
    Port.Open();
    ASSERT_TRUE(Port.Connected());
    const termios T = P.Attr();
    EXPECT_EQ(cfgetispeed(&T), speed_t(B9600));
    EXPECT_EQ(cfgetospeed(&T), speed_t(B9600));
    EXPECT_EQ(T.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(T.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(T.c_iflag & (IXON | IXOFF), 0u);
    // Must not throw on an open port; on a closed one it does, as the open failure test checks.
    Port.ClearBuffers();
    Port.Close();
    EXPECT_FALSE(Port.Connected());
}

struct LineCase {
    TBaudRate Rate;
    TStopBits Stop;
    TFlowControl Flow;
    // Zero means that the speed is not compared, for a rate that has no constant of its own.
    speed_t Speed;
    bool TwoStop;
    bool Rtscts;
    bool Xon;
};

TEST(ComPortLine, SettingsReachTheLine) {
    const LineCase Cases[] = {
        {br19200, sbTwoStopBits, fcHardware, B19200, true, true, false},
        {br115200, sbOneStopBit, fcSoftware, B115200, false, false, true},
        {br4800, sbTwoStopBits, fcNone, B4800, true, false, false},
        {br256000, sbOneStopBit, fcNone, 0, false, false, false}, // rate without a Bnnn
    };
    for (const LineCase& C : Cases) {
        // A new terminal and a new port for each row, so that no setting is left over from the row
        // before.
        Pty P;
        TComPort Port;
        Port.SetPort(P.Name);
        Port.SetBaudRate(C.Rate);
        Port.SetStopBits(C.Stop);
        Port.SetFlowControlSummary(C.Flow);
        Port.Open();
        const termios T = P.Attr();
        SCOPED_TRACE(C.Rate);
        if (C.Speed != 0) {
            EXPECT_EQ(cfgetospeed(&T), C.Speed);
        }
        EXPECT_EQ(T.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ((T.c_cflag & CSTOPB) != 0, C.TwoStop);
        EXPECT_EQ((T.c_cflag & CRTSCTS) != 0, C.Rtscts);
        // Xon counts as on only when both directions are set; a line with just one of them gives
        // false.
        EXPECT_EQ((T.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), C.Xon);
    }
}

// Some terminals (sandboxed kernels) refuse other byte sizes and parity; the port then fails to
// open with the line state error and stays closed.
TEST(ComPortLine, ByteSizeAndParityReachTheLineOrFailTheOpen) {
    // Mark and space parity both use CMSPAR and differ in PARODD: set for mark, clear for space.
    const struct {
        TDataBits Bits;
        TParityBits Parity;
        tcflag_t Flags; // of CSIZE | PARENB | PARODD | CMSPAR
    } Cases[] = {
        {dbSeven, prEven, CS7 | PARENB},
        {dbFive, prOdd, CS5 | PARENB | PARODD},
        {dbSix, prMark, CS6 | PARENB | PARODD | CMSPAR},
        {dbEight, prSpace, CS8 | PARENB | CMSPAR},
    };
    const tcflag_t Mask = CSIZE | PARENB | PARODD | CMSPAR;
    for (const auto& C : Cases) {
        Pty P;
        termios Probe = P.Attr();
        Probe.c_cflag = (Probe.c_cflag & ~Mask) | C.Flags;
        // tcsetattr reports success when any of the requested changes was made, so the flags are
        // read back to see whether the terminal took them all.
        const bool Supported =
            tcsetattr(P.Slave, TCSANOW, &Probe) == 0 && (P.Attr().c_cflag & Mask) == C.Flags;
        // The probe may have left exactly the wanted flags on the terminal; they are spoilt again
        // so that only the open can bring them back.
        Scramble(P);
        TComPort Port;
        Port.SetPort(P.Name);
        Port.SetDataBits(C.Bits);
        Port.SetParityBits(C.Parity);
        SCOPED_TRACE(C.Flags);
        if (Supported) {
            Port.Open();
            EXPECT_EQ(P.Attr().c_cflag & Mask, C.Flags);
            continue;
        }
        try {
            Port.Open();
            ADD_FAILURE() << "opened";
        } catch (const EComPort& Error) {
            // Code 7 is the one whose text names SetCommState.
            EXPECT_EQ(Error.Code(), 7);
        }
        EXPECT_FALSE(Port.Connected());
    }
}

TEST(ComPortLine, ChangeWhileOpenAppliesAtOnceExceptInABatch) {
    Pty P;
    TComPort Port;
    Port.SetPort(P.Name);
    Port.Open();
    Port.SetBaudRate(br57600);
    EXPECT_EQ(P.Speed(), speed_t(B57600));

    // Batches nest: after two begins, the first end leaves one open and the line stays at 57600
    // with one stop bit. The second end applies the rate and the stop bits.
    Port.BeginUpdate();
    Port.BeginUpdate();
    Port.SetBaudRate(br2400);
    Port.SetStopBits(sbTwoStopBits);
    Port.EndUpdate();
    EXPECT_EQ(P.Speed(), speed_t(B57600));
    EXPECT_EQ(P.Attr().c_cflag & CSTOPB, 0u);
    Port.EndUpdate();
    EXPECT_EQ(P.Speed(), speed_t(B2400));
    EXPECT_NE(P.Attr().c_cflag & CSTOPB, 0u);

    // Outside a batch a change takes effect at once, so the number is set first and is already in
    // place when brCustom selects it.
    Port.SetCustomBaudRate(38400);
    Port.SetBaudRate(brCustom);
    EXPECT_EQ(P.Speed(), speed_t(B38400));
}

// The number is the system's own for the device, not a stale errno.
TEST(ComPortLine, OpenFailuresLeaveThePortClosed) {
    QTemporaryDir Dir;
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    const QString Fifo = Dir.filePath("fifo");
    // Opening a FIFO can block until someone opens its other end; the row for it needs the port to
    // come back with an error instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    // The numbers are Linux errno values: 2 is ENOENT, 36 is ENAMETOOLONG for a name of 10000
    // characters, and 21 is EISDIR. 25 is ENOTTY, for what exists but is no terminal: the plain
    // file, the FIFO and /dev/null.
    const struct {
        QString Name;
        const char* Message;
    } Cases[] = {
        {Dir.filePath("missing"), "Unable to open com port (win error code: 2)"},
        {QString(), "Unable to open com port (win error code: 2)"},
        {Dir.filePath(QString(10000, 'x')), "Unable to open com port (win error code: 36)"},
        {Dir.path(), "Unable to open com port (win error code: 21)"},
        {Dir.filePath("plain"), "Unable to open com port (win error code: 25)"},
        {Fifo, "Unable to open com port (win error code: 25)"},
        {"/dev/null", "Unable to open com port (win error code: 25)"},
    };
    for (const auto& C : Cases) {
        TComPort Port;
        Port.SetPort(C.Name);
        try {
            Port.Open();
            ADD_FAILURE() << "opened " << C.Name.toStdString();
        } catch (const EComPort& Error) {
            EXPECT_EQ(Error.Code(), 1);
            EXPECT_STREQ(Error.what(), C.Message);
        }
        EXPECT_FALSE(Port.Connected());
        EXPECT_THROW(Port.ClearBuffers(), EComPort);
        // Closing a port that never opened has to be harmless; an exception here would fail the
        // test.
        Port.Close();
    }
}

TEST(ComPortLine, SecondPortOnTheSameDeviceFails) {
    Pty P;
    TComPort First, Second;
    First.SetPort(P.Name);
    Second.SetPort(P.Name);
    First.Open();
    try {
        Second.Open();
        ADD_FAILURE() << "opened twice";
    } catch (const EComPort& Error) {
        // 16 is EBUSY on Linux.
        EXPECT_STREQ(Error.what(), "Unable to open com port (win error code: 16)");
    }
    EXPECT_FALSE(Second.Connected());
    // The refused open must not disturb the port that holds the device.
    EXPECT_TRUE(First.Connected());
}

// QSerialPort's own lock goes by the port's name; the device's lock refuses another name of the
// same device as well (a link, as /dev/serial/by-id/... are), from this process or another,
// and goes with the port that held it.
TEST(ComPortLine, APortHeldUnderOneNameIsBusyUnderEveryNameInEveryProcess) {
    Pty P;
    QTemporaryDir Dir;
    const QString Link = Dir.filePath("ttyCharger");
    ASSERT_TRUE(QFile::link(P.Name, Link));
    // The port lives only for this call, so a successful open gives the device back before the
    // next attempt.
    const auto OpenError = [](const QString& Name) -> std::string {
        TComPort Port;
        Port.SetPort(Name);
        try {
            Port.Open();
            return "opened";
        } catch (const EComPort& Error) {
            return Error.what();
        }
    };
    // In a process of its own, whose answers come back through a pipe.
    const auto OpenErrorElsewhere = [&OpenError](const QString& Name) -> std::string {
        int Out[2];
        if (::pipe(Out) != 0)
            return "no pipe";
        const pid_t Child = ::fork();
        // The child writes its answer and leaves through _exit, which skips the destructors and
        // exit handlers of the state it inherited from the parent.
        if (Child == 0) {
            const std::string Text = OpenError(Name);
            // The result is not checked here: a lost or shortened answer shows up as a wrong text
            // in the parent.
            [[maybe_unused]] const ssize_t W = ::write(Out[1], Text.data(), Text.size());
            ::_exit(0);
        }
        ::close(Out[1]);
        std::string Text;
        char Buffer[256];
        // read returns 0 only when no write end is left open, which is why the parent closes its
        // own copy first; otherwise this loop would never end.
        for (ssize_t N; (N = ::read(Out[0], Buffer, sizeof Buffer)) > 0;)
            Text.append(Buffer, std::size_t(N));
        ::close(Out[0]);
        ::waitpid(Child, nullptr, 0);
        return Text;
    };
    const std::string Busy = "Unable to open com port (win error code: 16)";
    // Two holders, two names and two processes give eight attempts that must all be refused.
    for (const QString& Holder : {P.Name, Link}) {
        SCOPED_TRACE(Holder.toStdString());
        TComPort First;
        First.SetPort(Holder);
        First.Open();
        for (const QString& Name : {P.Name, Link}) {
            EXPECT_EQ(OpenError(Name), Busy) << Name.toStdString();
            EXPECT_EQ(OpenErrorElsewhere(Name), Busy) << Name.toStdString();
        }
        EXPECT_TRUE(First.Connected());
        First.Close();
        // Once the holder has closed, either name works again, here and in another process.
        EXPECT_EQ(OpenError(Link), "opened");
        EXPECT_EQ(OpenErrorElsewhere(P.Name), "opened");
    }
}

TEST(ComPortLine, ReceivedBytesReachTheSplitterInOrder) {
    Pty P;
    TComPort Port;
    // Attached before the port opens, so that no received byte can miss the splitter.
    Receiver R(Port);
    Port.SetPort(P.Name);
    Port.Open();
    Port.Open(); // already open: nothing happens
    ASSERT_TRUE(Port.Connected());
    // The frames do not line up with the writes: noise and the line end are dropped, S03 waits for
    // 04P and gives 0304, and S05P follows in the same write.
    P.Write("noiseS0102P\r\nS03");
    P.Write("04PS05P");
    ASSERT_TRUE(WaitUntil([&] { return R.Frames().size() == 3; }));
    EXPECT_EQ(R.Frames(), std::vector<std::string>({"0102", "0304", "05"}));
    EXPECT_TRUE(R.AllOnTheReaderThread());
}

TEST(ComPortLine, PartialFrameSurvivesCloseAndReopen) {
    Pty P;
    TComPort Port;
    Receiver R(Port);
    Port.SetPort(P.Name);
    Port.Open();
    P.Write("xxS01");
    // Waits until the bytes are in the splitter, since bytes still unread at the close could be
    // lost. The leading xx is gone because pending text is cut to the start string.
    ASSERT_TRUE(WaitUntil([&] { return R.Packet.Pending() == "S01"; }));
    Port.Close();
    Port.Open();
    // The splitter kept S01 across the close, so these bytes complete S0102P.
    P.Write("02P");
    ASSERT_TRUE(WaitUntil([&] { return !R.Frames().empty(); }));
    EXPECT_EQ(R.Frames(), std::vector<std::string>({"0102"}));
}

TEST(ComPortLine, LostLineReportsOnceAndReopenRestoresReception) {
    // The port opens a link to the terminal, as with a simulator that can be restarted.
    QTemporaryDir Dir;
    const QString Link = Dir.filePath("charger");
    auto First = std::make_unique<Pty>();
    ASSERT_TRUE(QFile::link(First->Name, Link));

    TComPort Port;
    Receiver R(Port);
    std::vector<EComPort> Errors;
    Port.OnReceiveError = [&](const EComPort& Error) { Errors.push_back(Error); };
    Port.SetPort(Link);
    Port.Open();
    First->Write("S01P");
    ASSERT_TRUE(WaitUntil([&] { return R.Frames().size() == 1; }));

    // Closing the master side hangs up the line, and the port's next read fails.
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !Errors.empty(); }));
    // Gives a second report the chance to arrive, so that the count of one below means something.
    RunEvents();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Code(), 3);
    EXPECT_STREQ(Errors[0].what(), "ReadFile function failed (win error code: 5)"); // EIO
    // The port does not close itself: it stays connected with reception stopped until the owner
    // acts.
    EXPECT_TRUE(Port.Connected());
    EXPECT_TRUE(Port.ReceiveStopped());

    Pty Second;
    // QFile::link does not replace an existing file, so the old link goes first. The port's name
    // stays the same and now leads to the new terminal.
    QFile::remove(Link);
    ASSERT_TRUE(QFile::link(Second.Name, Link));
    RunEvents(50);
    EXPECT_EQ(R.Frames().size(), 1u);

    // Open does nothing on a port that is still connected, so the close is what makes the next
    // open take up the new terminal.
    Port.Close();
    Port.Open();
    EXPECT_FALSE(Port.ReceiveStopped());
    Second.Write("S03P");
    ASSERT_TRUE(WaitUntil([&] { return R.Frames().size() == 2; }));
    EXPECT_EQ(R.Frames()[1], "03");
    EXPECT_EQ(Errors.size(), 1u);
}

} // namespace

namespace {

TEST(ComPortLine, OwnerMayCloseThePortWhenToldOfALostLine) {
    Pty P;
    TComPort Port;
    Receiver R(Port);
    int Errors = 0;
    Port.OnReceiveError = [&](const EComPort&) {
        ++Errors;
        // Closes the port from inside its own error report, which must neither hang nor bring a
        // second report.
        Port.Close();
    };
    Port.SetPort(P.Name);
    Port.Open();
    P.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !Port.Connected(); }));
    RunEvents(50);
    EXPECT_EQ(Errors, 1);
    // Closing clears the stopped state, which a lost line otherwise keeps while the port stays
    // open.
    EXPECT_FALSE(Port.ReceiveStopped());
}

} // namespace
