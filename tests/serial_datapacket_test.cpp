// The frame splitter: chunk sequences in, frame texts out.
#include "serial/datapacket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Feeds chunks of bytes to a packet splitter and compares the frames it hands out, the bytes it
// still holds and whether it is inside a frame. A frame runs from S to P or is cut at 100
// characters, markers included, and the markers are left out of the reported text. The table tests
// single rules, while the random test sends the same chunks through a plain second implementation
// and compares the two after each chunk. Unfinished bytes carry over between chunks, so each case
// and round starts with new objects.
struct Splitter {
    TComDataPacket Packet;
    std::vector<std::string> Frames;

    Splitter() {
        Packet.SetStartString("S");
        Packet.SetStopString("P");
        Packet.SetSize(100);
        Packet.OnPacket = [this](TComDataPacket&, std::string_view Str) {
            Frames.emplace_back(Str);
        };
    }
    // Goes straight to HandleData without a port, and the tests read the frames as soon as it
    // returns.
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

// Pending and InFrame describe the state after the last chunk, not after each one.
struct SplitCase {
    const char* Name;
    std::vector<std::string> Chunks;
    std::vector<std::string> Frames;
    std::string Pending;
    bool InFrame;
};

// GoogleTest finds this by its name and parameter types and prints the case name instead of the
// raw bytes of the struct.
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

// Relies on Digits22 being defined above: within one file such objects are initialised in the
// order of their definitions. It holds 5 times 24, so 120 characters, more than the limit for one
// frame.
const std::string Five = Repeat("S" + Digits22 + "P", 5);

std::vector<std::string> Frames22(int Count) {
    return std::vector<std::string>(std::size_t(Count), Digits22);
}

// First is taken by value, so the insertion changes only the copy.
std::vector<std::string> Join(std::vector<std::string> First,
                              const std::vector<std::string>& Then) {
    First.insert(First.end(), Then.begin(), Then.end());
    return First;
}

// The limit counts the S: with 120 zeros the cut comes after S and 99 zeros, and the other 21
// zeros and the P stay behind as noise. With exactly 99 zeros the P is the 101st character, so it
// is noise too, and S01P behind it is still found. Noise without a start is kept up to 1023 bytes
// and dropped at 1024, even when two chunks add up to it, as 1000 and 24 do.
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
        SplitCase{"FiveFramesOneChunk", {Five}, Frames22(5), "", false},
        SplitCase{"ManyFramesAcrossChunks",
                  {"S" + Digits22, "P" + Repeat("S" + Digits22 + "P", 4) + "S0"},
                  Frames22(5),
                  "S0",
                  true},
        SplitCase{"BigChunkEndsAPendingFrame",
                  {"S01", "02P" + Five + "x"},
                  Join({"0102"}, Frames22(5)),
                  "x",
                  false},
        SplitCase{"LongFrameCutAtLimit",
                  {"S" + Repeat("0", 120) + "P"},
                  {Repeat("0", 99)},
                  Repeat("0", 21) + "P",
                  false},
        SplitCase{"LongFrameThenFrames",
                  {"S" + Repeat("0", 120) + "P" + Five},
                  Join({Repeat("0", 99)}, Frames22(5)),
                  "",
                  false},
        SplitCase{"LongFrameAcrossChunksThenAFrame",
                  {"S" + Repeat("1", 60), Repeat("2", 60) + "PS01P"},
                  {Repeat("1", 60) + Repeat("2", 39), "01"},
                  "",
                  false},
        SplitCase{"LimitFrameEndingInStop",
                  {"S" + Repeat("0", 98) + "PS01P"},
                  {Repeat("0", 98), "01"},
                  "",
                  false},
        SplitCase{"StopJustBeyondTheLimit",
                  {"S" + Repeat("0", 99) + "PS01P"},
                  {Repeat("0", 99), "01"},
                  "",
                  false},
        SplitCase{"ShortOfLimitWaits", {"S" + Repeat("0", 98)}, {}, "S" + Repeat("0", 98), true},
        SplitCase{"DropAt1024", {Repeat("x", 1000), Repeat("y", 24)}, {}, "", false},
        SplitCase{"KeptBelow1024", {Repeat("x", 1023)}, {}, Repeat("x", 1023), false},
        SplitCase{"DropThenFrame", {Repeat("x", 1024), "S01P"}, {"01"}, "", false}),
    [](const ::testing::TestParamInfo<SplitCase>& Info) { return Info.param.Name; });

TEST(SplitTest, NoiseBehindACutFrameIsDropped) {
    Splitter S;
    // The first 100 characters leave as a cut frame, and the remaining 1100 are noise above the
    // 1024 limit. The drop must therefore also apply to what a cut leaves over within the same
    // call.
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
        // Goes round until no whole frame is left, since one chunk can end several frames.
        for (;;) {
            if (!InFrame) {
                const std::size_t P = Pending.find('S');
                // Noise is not erased when it holds no start; it stays pending until a start comes
                // or the limit below clears it.
                if (P == std::string::npos)
                    break;
                Pending.erase(0, P);
                InFrame = true;
            }
            std::string Frame;
            // Only the first 100 characters are searched, from behind the S. In S, 99 zeros and P
            // the stop is at index 100 and is not seen, so the frame is cut at 100 instead.
            const std::size_t Stop = Pending.substr(0, 100).find('P', 1);
            if (Stop != std::string::npos)
                Frame = Pending.substr(0, Stop + 1);
            else if (Pending.size() >= 100)
                Frame = Pending.substr(0, 100);
            else
                break;
            Pending.erase(0, Frame.size());
            InFrame = false;
            if (!Frame.empty() && Frame[0] == 'S')
                Frame.erase(0, 1);
            const std::size_t Last = Frame.find('P');
            // The stop is removed only when the first P is also the last character; a frame cut at
            // the limit holds none and keeps its full 99.
            if (Last != std::string::npos && Last == Frame.size() - 1)
                Frame.pop_back();
            Frames.push_back(Frame);
        }
        // Comes after the cutting, so only the rest counts. An unfinished frame is always shorter
        // than 100 here, so only noise can grow to this size.
        if (Pending.size() >= 1024) {
            Pending.clear();
            InFrame = false;
        }
    }
};

TEST(SplitTest, RandomStreamsFollowThePlainRules) {
    // The fixed seed gives the same streams on each run, so a failing round can be repeated.
    std::mt19937 Random(7);
    // The four markers come first because the code below picks from indexes 0 to 3 for a marker
    // and from 4 onwards for data.
    const std::string Alphabet = "SSPP0123456789ABCDEFabcdefsp\r\n";
    for (int Round = 0; Round < 2000; ++Round) {
        Splitter Fast;
        PlainSplitter Plain;
        const int Chunks = 1 + int(Random() % 40);
        const int MaxChunk = Round % 3 == 0 ? 300 : 40;
        // Start and stop strings now often, now so rarely that frames run into the size limit.
        const unsigned MarkerOdds = Round % 2 ? 4 : 120;
        for (int C = 0; C < Chunks; ++C) {
            // The length can be 0, so empty chunks are tested as well; the longest is 299 or 39
            // characters, depending on the round.
            std::string Chunk(Random() % MaxChunk, ' ');
            // On average one character in 4 or one in 120 is a marker, S and P being equally
            // likely.
            for (char& Ch : Chunk)
                Ch = Random() % MarkerOdds ? Alphabet[4 + Random() % (Alphabet.size() - 4)]
                                           : Alphabet[Random() % 4];
            Fast.Packet.HandleData(Chunk);
            Plain.Feed(Chunk);
            // Checked after each chunk, so a difference stops the test at the chunk that caused
            // it.
            ASSERT_EQ(std::string(Fast.Packet.Pending()), Plain.Pending) << Round;
            ASSERT_EQ(Fast.Packet.InFrame(), Plain.InFrame) << Round;
        }
        ASSERT_EQ(Fast.Frames, Plain.Frames) << Round;
    }
}

} // namespace
