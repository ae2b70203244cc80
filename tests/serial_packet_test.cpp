// The frame splitter: chunk sequences in, frame texts out.
#include "serial/datapacket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Feeds chunk sequences to a TComDataPacket and checks the frames it hands out, the text it still
// holds and whether it stands inside a frame. Splitter sets the markers S and P and a size of 100,
// and collects the frames through the packet's callback. A table of cases pins the cutting rules
// one by one, and two tests look closer at a frame cut at the limit and at what stays behind it.
// The last test runs random streams through the packet and PlainSplitter and compares both after
// each chunk.
struct Splitter {
    TComDataPacket Packet;
    std::vector<std::string> Frames;

    Splitter() {
        Packet.SetStartString("S");
        Packet.SetStopString("P");
        Packet.SetSize(100);
        // The callback captures this, so a Splitter must stay where it was built: a copied packet
        // would still append to the first one's list. Each frame is turned into a string of its
        // own, because the view need not outlive the call.
        Packet.OnPacket = [this](TComDataPacket&, std::string_view Str) {
            Frames.emplace_back(Str);
        };
    }
    void Feed(const std::vector<std::string>& Chunks) {
        for (const std::string& Chunk : Chunks)
            Packet.HandleData(Chunk);
    }
};

const std::string Digits22 = "0102040000FF9C0123ABCD"; // 22 digits: frame of 24 characters

std::string Repeat(const std::string& Text, int Times) {
    std::string Out;
    for (int I = 0; I < Times; ++I)
        Out += Text;
    return Out;
}

struct SplitCase {
    const char* Name;
    std::vector<std::string> Chunks;
    std::vector<std::string> Frames;
    std::string Pending;
    bool InFrame;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of SplitCase. A failing
// case is then shown by its name.
void PrintTo(const SplitCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsFrames) {
    const SplitCase& Case = GetParam();
    Splitter S;
    S.Feed(Case.Chunks);
    EXPECT_EQ(S.Frames, Case.Frames);
    EXPECT_EQ(std::string(S.Packet.Pending()), Case.Pending);
    EXPECT_EQ(S.Packet.InFrame(), Case.InFrame);
}

// Five frames of 24 characters make 120, so the limit of 100 falls inside the fifth, just behind
// its S at index 96. The first 100 characters leave as one frame and the other 20 hold no S, so
// they wait outside a frame. Keep this below Digits22, since constants here are initialised in the
// order they are written.
const std::string Five = Repeat("S" + Digits22 + "P", 5);

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitTest,
    ::testing::Values(
        SplitCase{"OneFrame", {"S0102P"}, {"0102"}, "", false},
        SplitCase{"NoiseOutsideFrames", {"xx\r\nS01P junk S02P\n"}, {"01", "02"}, "\n", false},
        SplitCase{"TwoFramesOneChunk",
                  {"S" + Digits22 + "PS" + Digits22 + "P"},
                  {Digits22, Digits22},
                  "",
                  false},
        SplitCase{"SplitAcrossChunks", {"noise S01", "02", "03P S0"}, {"010203"}, "S0", true},
        SplitCase{"ByteByByte", {"S", "A", "b", "P"}, {"Ab"}, "", false},
        SplitCase{"EmptyFrame", {"SP"}, {""}, "", false},
        SplitCase{"LowerCaseMarkersAreData", {"s01pS0p1P"}, {"0p1"}, "", false},
        SplitCase{"StartInsideFrameKept", {"S01S02P"}, {"01S02"}, "", false},
        SplitCase{"NoStartStaysPending", {"0123P", "xyz"}, {}, "0123Pxyz", false},
        SplitCase{"FiveFramesOneChunk", {Five}, {Five.substr(1, 99)}, Five.substr(100), false},
        SplitCase{"LongFrameCutAtLimit",
                  {"S" + Repeat("0", 120) + "P"},
                  {Repeat("0", 99)},
                  Repeat("0", 21) + "P",
                  false},
        SplitCase{
            "LimitFrameEndingInStop", {"S" + Repeat("0", 98) + "P"}, {Repeat("0", 98)}, "", false},
        SplitCase{"ShortOfLimitWaits", {"S" + Repeat("0", 98)}, {}, "S" + Repeat("0", 98), true},
        SplitCase{"DropAt1024", {Repeat("x", 1000), Repeat("y", 24)}, {}, "", false},
        SplitCase{"KeptBelow1024", {Repeat("x", 1023)}, {}, Repeat("x", 1023), false},
        SplitCase{"DropThenFrame", {Repeat("x", 1024), "S01P"}, {"01"}, "", false}),
    [](const ::testing::TestParamInfo<SplitCase>& Info) { return Info.param.Name; });

TEST(SplitTest, FiveFramesDeliverTheFirstFramesDigits) {
    Splitter S;
    S.Feed({Five});
    ASSERT_EQ(S.Frames.size(), 1u);
    EXPECT_EQ(S.Frames[0].size(), 99u);
    EXPECT_EQ(S.Frames[0].substr(0, 22), Digits22);
}

TEST(SplitTest, NoiseBehindACutFrameIsDropped) {
    Splitter S;
    // Of these 1200 characters the first 100 leave as a frame. The 1100 left hold no S and reach
    // 1024, so they are dropped within the same call.
    S.Feed({"S" + Repeat("0", 99) + Repeat("z", 1100)});
    EXPECT_EQ(S.Frames.size(), 1u);
    EXPECT_TRUE(S.Packet.Pending().empty());
    EXPECT_FALSE(S.Packet.InFrame());
}

// The cutting rules written out plainly, one step after the other, to check the splitter on
// random streams.
struct PlainSplitter {
    std::string Pending;
    bool InFrame = false;
    std::vector<std::string> Frames;

    void Feed(const std::string& Chunk) {
        Pending += Chunk;
        for (;;) {
            if (!InFrame) {
                // Without a start marker nothing is erased: noise stays pending until an S arrives
                // or the 1024 limit clears it.
                const std::size_t P = Pending.find('S');
                if (P == std::string::npos)
                    break;
                Pending.erase(0, P);
                InFrame = true;
            }
            std::string Frame;
            // The limit is tested before the stop marker. With 100 or more characters waiting, a P
            // at index 23 does not end the frame, and the frames behind it are swallowed up to the
            // limit.
            if (Pending.size() >= 100) {
                Frame = Pending.substr(0, 100);
            } else {
                const std::size_t Stop = Pending.find('P', 1);
                if (Stop == std::string::npos)
                    break;
                Frame = Pending.substr(0, Stop + 1);
            }
            Pending.erase(0, Frame.size());
            InFrame = false;
            if (!Frame.empty() && Frame[0] == 'S')
                Frame.erase(0, 1);
            // Only the first P counts. A cut frame with a P in the middle and another at its end
            // keeps both.
            const std::size_t Stop = Frame.find('P');
            if (Stop != std::string::npos && Stop == Frame.size() - 1)
                Frame.pop_back();
            Frames.push_back(Frame);
        }
        // Runs after the loop has taken out what it could, so a long chunk full of frames loses
        // none of them.
        if (Pending.size() >= 1024) {
            Pending.clear();
            InFrame = false;
        }
    }
};

TEST(SplitTest, RandomStreamsFollowThePlainRules) {
    // The fixed seed gives the same streams on each run, so the round number in a failure is
    // enough to repeat it.
    std::mt19937 Random(7);
    const std::string Alphabet = "SSPP0123456789ABCDEFabcdefsp\r\n";
    for (int Round = 0; Round < 2000; ++Round) {
        Splitter Fast;
        PlainSplitter Plain;
        const int Chunks = 1 + int(Random() % 40);
        const int MaxChunk = Round % 3 == 0 ? 300 : 40;
        for (int C = 0; C < Chunks; ++C) {
            std::string Chunk(Random() % MaxChunk, ' ');
            // About one character in four is a marker, from the first four places of Alphabet. The
            // others come from behind them, lower case s and p included, which must pass as data.
            for (char& Ch : Chunk)
                Ch = Random() % 4 ? Alphabet[4 + Random() % (Alphabet.size() - 4)]
                                  : Alphabet[Random() % 4];
            Fast.Packet.HandleData(Chunk);
            Plain.Feed(Chunk);
            ASSERT_EQ(std::string(Fast.Packet.Pending()), Plain.Pending) << Round;
            ASSERT_EQ(Fast.Packet.InFrame(), Plain.InFrame) << Round;
        }
        ASSERT_EQ(Fast.Frames, Plain.Frames) << Round;
    }
}

} // namespace
