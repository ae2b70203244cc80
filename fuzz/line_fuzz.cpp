// Arbitrary bytes, cut into arbitrary chunks, through the frame splitter and the decoder.
// Besides not crashing: pending text stays within the cutting limits, every frame text is a run
// of the received bytes no longer than the size limit allows and holds no stop string, and every
// decoded sample carries exactly the fields of its frame text.
#include "link/Scale.h"
#include "link/cconsts.h"
#include "link/decode.h"
#include "serial/datapacket.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkSample(std::string_view text, const TChargeSample& sample) {
    check(sample.State == FrameField(text, 0, 0) && sample.State <= 255);
    check(sample.Error == FrameField(text, 1, 1) && sample.Error <= 255);
    check(sample.Voltage == VoltageScale->Apply(int16_t(FrameField(text, 2, 3))));
    check(sample.Current == CurrentScale->Apply(int16_t(FrameField(text, 4, 5))));
    check(sample.Temperature == double(FrameField(text, 6, 7)));
    check(sample.Time >= 0);
    check((sample.State == 7 || sample.State == 8) ? sample.Time == 0 : true);
}

void decode(std::string_view text, double& timeBase, double& now) {
    now += 1.0 / 86400.0; // one second per frame
    try {
        checkSample(text, DecodeFrame(text, timeBase, now));
    } catch (const ELinkError&) {
        // A frame that does not decode yields no sample; that is all.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CreateScales();
    if (size < 1)
        return 0;
    // The first byte seeds the chunk sizes: 1 to 64 bytes, as a serial driver hands them over.
    uint32_t seed = data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    TComDataPacket packet;
    packet.SetStartString(FrameStart);
    packet.SetStopString(FrameStop);
    packet.SetSize(FrameSizeLimit);
    double timeBase = 0, now = 0;
    packet.OnPacket = [&](TComDataPacket&, std::string_view text) {
        check(text.size() < std::size_t(FrameSizeLimit));
        // A frame ends at its first stop string: none is left inside a text, so frames that
        // came together are never run into one.
        check(text.find(FrameStop) == std::string_view::npos);
        check(stream.find(text) != std::string_view::npos);
        decode(text, timeBase, now);
    };

    for (std::size_t pos = 0; pos < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t chunk = 1 + (seed >> 16) % 64;
        packet.HandleData(stream.substr(pos, chunk));
        pos += chunk;
        check(packet.Pending().size() < TComDataPacket::DropLimit);
        check(!packet.InFrame() || packet.Pending().substr(0, 1) == FrameStart);
    }
    return 0;
}
