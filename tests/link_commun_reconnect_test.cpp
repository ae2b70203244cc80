// Reconnecting: the link opens its port again by itself after a lost line or a failed open, on
// real pseudo-terminals reached through a symbolic link that the test points at a new line.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/commun.h"
#include "serial/comport.h"
#include "serial/datapacket.h"

#include "testapp.h"
#include "testpty.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Terminal = TPseudoTerminal;

// A link whose messages are kept, with the port set to a path under the test's control.
struct TWatchedLink {
    explicit TWatchedLink(const QString& Path) {
        L = std::make_unique<TCommunicator>();
        L->OnMessage = [this](uint8_t Kind, const QString& Text) {
            Lines.push_back(QString(MessagePrefixes[Kind]) + Text);
        };
        QObject::connect(L.get(), &TCommunicator::PortStateChanged, [this] { ++StateChanges; });
        L->Port().SetPort(Path);
    }
    std::unique_ptr<TCommunicator> L;
    QStringList Lines;
    int StateChanges = 0;
};

class Reconnect : public ::testing::Test {
protected:
    void SetUp() override {
        CreateScales();
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath("charger");
        W = std::make_unique<TWatchedLink>(Path);
        L = W->L.get();
        L->SetReconnect(true);
    }
    void TearDown() override { W.reset(); }

    // The path leads to a new line from now on.
    void Plug(Terminal& Line) {
        QFile::remove(Path);
        ASSERT_TRUE(QFile::link(Line.Name, Path));
    }
    void Unplug() { ASSERT_TRUE(QFile::remove(Path)); }
    static std::string Frame(int Tag) {
        char Text[24];
        std::snprintf(Text, sizeof Text, "S060004000064%04XP", unsigned(Tag) & 0xFFFF);
        return Text;
    }
    // Waits for the sample of this tag; its time.
    double AwaitTag(int Tag) {
        TChargeSample S{};
        bool Found = false;
        EXPECT_TRUE(WaitUntil([&] {
            while (!Found && L->Samples.Get(&S))
                Found = int(S.Temperature) == Tag;
            return Found;
        })) << "no sample of tag "
            << Tag;
        return S.Time;
    }
    // Failed attempts have gone by without a word.
    void ExpectSilentAttempts(int Attempts) {
        const int Lines = W->Lines.size();
        ASSERT_TRUE(WaitUntil([&] { return L->ReconnectAttempts() >= Attempts; }));
        EXPECT_EQ(W->Lines.size(), Lines);
        EXPECT_TRUE(L->Reconnecting());
        EXPECT_TRUE(L->PortWanted());
        EXPECT_FALSE(L->IsPortOpen());
    }

    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<TWatchedLink> W;
    TCommunicator* L = nullptr;
};

const QString OpenedLine = "[Info] Com port was opened well.";
const QString ClosedLine = "[Info] Com port was closed";
const QString LostLine = "[Error] ReadFile function failed (win error code: 5)";
const QString MissingLine = "[Error] Unable to open com port (win error code: 2)";
QString WaitingLine(const QString& path) {
    return QString("[Info] Waiting for %1 to come back.").arg(path);
}

// Two gaps: each gives one error line, one line that the link waits for the port and one more
// "opened well" line. A frame cut by the loss
// does not spoil the first one after it, and the time axis goes on across the gaps.
TEST_F(Reconnect, ALostLineComesBackByItselfWithOneErrorAndOneOpenedLinePerGap) {
    auto Line = std::make_unique<Terminal>();
    ASSERT_NO_FATAL_FAILURE(Plug(*Line));
    L->SwitchPort(true);
    ASSERT_TRUE(L->IsPortOpen());
    Line->Write(Frame(1));
    double LastTime = AwaitTag(1);
    QStringList Want = {OpenedLine};
    for (int Gap = 1; Gap <= 2; ++Gap) {
        Line->Write("S0600");
        ASSERT_TRUE(WaitUntil([&] { return L->Packet().Pending() == "S0600"; }));
        Line->CloseMaster();
        ASSERT_NO_FATAL_FAILURE(Unplug());
        ASSERT_TRUE(WaitUntil([&] { return W->Lines.size() == Want.size() + 2; }));
        Want << LostLine << WaitingLine(Path);
        EXPECT_TRUE(L->Packet().Pending().empty());
        ASSERT_NO_FATAL_FAILURE(ExpectSilentAttempts(1));

        Line = std::make_unique<Terminal>();
        ASSERT_NO_FATAL_FAILURE(Plug(*Line));
        ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
        Want << OpenedLine;
        EXPECT_FALSE(L->Reconnecting());
        const int Tag = 1 + Gap;
        Line->Write(Frame(Tag));
        const double Time = AwaitTag(Tag);
        EXPECT_GT(Time, LastTime) << "the time axis restarted at gap " << Gap;
        LastTime = Time;
        RunEvents(20);
        EXPECT_EQ(W->Lines, Want);
    }
    L->SwitchPort(false);
    EXPECT_EQ(W->Lines.last(), ClosedLine);
}

TEST_F(Reconnect, OpenBeforeTheDeviceExistsConnectsWhenItAppears) {
    L->SwitchPort(true);
    EXPECT_EQ(W->Lines, QStringList({MissingLine, WaitingLine(Path)}));
    ASSERT_NO_FATAL_FAILURE(ExpectSilentAttempts(2));
    Terminal Line;
    ASSERT_NO_FATAL_FAILURE(Plug(Line));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    Line.Write(Frame(9));
    AwaitTag(9);
    EXPECT_EQ(W->Lines, QStringList({MissingLine, WaitingLine(Path), OpenedLine}));
    EXPECT_GE(W->StateChanges, 2);
}

// An attempt that opens the port but cannot clear its buffers ends the attempts: the port stays
// open and heard, and the failure is said once in place of the opened line.
TEST_F(Reconnect, AnAttemptWhoseClearingFailsLeavesThePortOpenAndSaysSoOnce) {
    L->Port().FailClearBuffers(EIO);
    L->SwitchPort(true);
    ASSERT_NO_FATAL_FAILURE(ExpectSilentAttempts(1));
    Terminal Line;
    ASSERT_NO_FATAL_FAILURE(Plug(Line));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    EXPECT_FALSE(L->Reconnecting());
    Line.Write(Frame(5));
    AwaitTag(5);
    RunEvents(20);
    EXPECT_TRUE(L->IsPortOpen());
    EXPECT_EQ(W->Lines, QStringList({MissingLine, WaitingLine(Path),
                                     "[Error] PurgeComm function failed (win error code: 5)"}));
}

// With reconnecting off, as the link has always been: the lost line leaves the port open but
// deaf, a failed open leaves it closed and unwanted. Turning reconnecting on mends the lost line.
TEST_F(Reconnect, OffKeepsTheOldWaysAndTurningItOnMendsALostLine) {
    L->SetReconnect(false);
    L->SwitchPort(true);
    EXPECT_FALSE(L->PortWanted());
    EXPECT_FALSE(L->Reconnecting());

    auto Line = std::make_unique<Terminal>();
    ASSERT_NO_FATAL_FAILURE(Plug(*Line));
    L->SwitchPort(true);
    Line->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return L->LineLost(); }));
    EXPECT_TRUE(L->IsPortOpen());
    EXPECT_FALSE(L->Reconnecting());
    EXPECT_EQ(W->Lines, QStringList({MissingLine, OpenedLine, LostLine}));

    const int StateChanges = W->StateChanges;
    L->SetReconnect(true);
    EXPECT_GT(W->StateChanges, StateChanges);
    EXPECT_FALSE(L->LineLost());
    EXPECT_TRUE(L->Reconnecting());
    Line = std::make_unique<Terminal>();
    ASSERT_NO_FATAL_FAILURE(Plug(*Line));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    EXPECT_EQ(W->Lines,
              QStringList({MissingLine, OpenedLine, LostLine, WaitingLine(Path), OpenedLine}));
}

// Close, the setup command and turning reconnecting off each stop the attempts at once: the
// device that then appears is never opened. Another link, still trying, shows that the attempts
// would have found it.
// A look at the port settings changes nothing: the attempts go on, and the line that comes back
// is the same recording as before it was lost.
TEST_F(Reconnect, ALookAtTheSettingsLeavesTheAttemptsGoingOn) {
    L->SwitchPort(true);
    ASSERT_TRUE(L->Reconnecting());
    const uint32_t Openings = L->Openings();
    TComPort::SetSetupDialog([](TComPort&) {}); // cancelled
    L->ConfigurePort();
    TComPort::SetSetupDialog(nullptr);
    EXPECT_TRUE(L->Reconnecting());
    Terminal Line;
    ASSERT_NO_FATAL_FAILURE(Plug(Line));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    Line.Write(Frame(7));
    TChargeSample S{};
    ASSERT_TRUE(WaitUntil([&] { return L->Samples.Get(&S); }));
    EXPECT_EQ(S.Opening, Openings);
    EXPECT_EQ(W->Lines, QStringList({MissingLine, WaitingLine(Path), OpenedLine}));
}

TEST_F(Reconnect, CloseAndTurningItOffStopTheAttemptsAtOnce) {
    struct TStop {
        const char* Name;
        void (*Stop)(TCommunicator&);
        QStringList Lines; // after the failed open and the waiting line
    } const Stops[] = {
        {"close", [](TCommunicator& C) { C.SwitchPort(false); }, {ClosedLine}},
        {"off", [](TCommunicator& C) { C.SetReconnect(false); }, {ClosedLine}},
    };
    std::vector<std::unique_ptr<TWatchedLink>> Links;
    for (const TStop& S : Stops) {
        Links.push_back(std::make_unique<TWatchedLink>(Dir.filePath(S.Name)));
        Links.back()->L->SetReconnect(true);
        Links.back()->L->SwitchPort(true);
        ASSERT_TRUE(Links.back()->L->Reconnecting()) << S.Name;
        S.Stop(*Links.back()->L);
    }
    L->SwitchPort(true); // the witness
    ASSERT_TRUE(L->Reconnecting());

    std::vector<std::unique_ptr<Terminal>> Lines;
    for (const TStop& S : Stops) {
        Lines.push_back(std::make_unique<Terminal>());
        ASSERT_TRUE(QFile::link(Lines.back()->Name, Dir.filePath(S.Name)));
    }
    Terminal WitnessLine;
    ASSERT_NO_FATAL_FAILURE(Plug(WitnessLine));
    ASSERT_TRUE(WaitUntil([&] { return L->IsPortOpen(); }));
    RunEvents(2 * ReconnectIntervalMs); // more than two attempts' time, for any late attempt
    for (std::size_t I = 0; I < Links.size(); ++I) {
        const TCommunicator& C = *Links[I]->L;
        EXPECT_FALSE(C.IsPortOpen()) << Stops[I].Name;
        EXPECT_FALSE(C.Reconnecting()) << Stops[I].Name;
        EXPECT_FALSE(C.PortWanted()) << Stops[I].Name;
        EXPECT_EQ(C.ReconnectAttempts(), 0) << Stops[I].Name;
        EXPECT_EQ(Links[I]->Lines,
                  QStringList({MissingLine, WaitingLine(Dir.filePath(Stops[I].Name))}) +
                      Stops[I].Lines)
            << Stops[I].Name;
    }
}

} // namespace

// Opens that cannot succeed by waiting are reported once and leave the port closed and
// unwanted, reconnecting on or not: no port chosen, line settings the line refuses, a name
// that is no serial line.
TEST_F(Reconnect, AnOpenRefusedForGoodIsNotRetried) {
    Terminal Line;
    QFile Plain(Dir.filePath("plain"));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    struct TCase {
        const char* Name;
        QString Port;
        int32_t BaudRate; // custom
        QString Line;
    } const Cases[] = {
        {"no port", "", 9600, "[Error] Unable to open com port (win error code: 2)"},
        {"refused setting", Line.Name, 0,
         "[Error] SetCommState function failed (win error code: 22)"},
        {"no serial line", Plain.fileName(), 9600,
         "[Error] Unable to open com port (win error code: 25)"},
    };
    for (const TCase& c : Cases) {
        for (const bool reconnect : {true, false}) {
            TWatchedLink Link(c.Port);
            Link.L->Port().SetCustomBaudRate(c.BaudRate);
            Link.L->Port().SetBaudRate(brCustom);
            Link.L->SetReconnect(reconnect);
            Link.L->SwitchPort(true);
            EXPECT_EQ(Link.Lines, QStringList{c.Line}) << c.Name << reconnect;
            EXPECT_FALSE(Link.L->IsPortOpen()) << c.Name << reconnect;
            EXPECT_FALSE(Link.L->Reconnecting()) << c.Name << reconnect;
            EXPECT_FALSE(Link.L->PortWanted()) << c.Name << reconnect;
            EXPECT_GE(Link.StateChanges, 1) << c.Name << reconnect;
        }
    }
}
