#include "serial/datapacket.h"

#include "serial/comport.h"

TComDataPacket::TComDataPacket() {
    FBuffer.reserve(2 * DropLimit);
}

TComDataPacket::~TComDataPacket() {
    SetComPort(nullptr);
}

void TComDataPacket::SetComPort(TComPort* Value) {
    if (Value == FComPort)
        return;
    if (FComPort)
        FComPort->DetachPacket(this);
    FComPort = Value;
    if (FComPort)
        FComPort->AttachPacket(this);
}

std::string_view TComDataPacket::Pending() const {
    return std::string_view(FBuffer).substr(FHead);
}

void TComDataPacket::Compact() {
    if (FHead == 0)
        return;
    FBuffer.erase(0, FHead);
    FHead = 0;
}

std::size_t TComDataPacket::Find(std::string_view Text, const std::string& What, std::size_t From) {
    if (What.size() == 1)
        return Text.find(What[0], From);
    return Text.find(What, From);
}

std::size_t TComDataPacket::Cut(std::string_view Text) {
    const std::size_t Limit = FSize > 0 ? std::size_t(FSize) : std::string::npos;
    std::size_t Used = 0;
    for (;;) {
        std::string_view Rest = Text.substr(Used);
        if (!FInFrame) {
            const std::size_t Start = Find(Rest, FStartString, 0);
            if (Start == std::string_view::npos)
                return Used;
            Used += Start;
            FInFrame = true;
            Rest.remove_prefix(Start);
        }
        std::string_view Frame;
        if (Rest.size() < Limit) {
            const std::size_t Stop = Find(Rest, FStopString, FStartString.size());
            if (Stop == std::string_view::npos)
                return Used;
            // The first stop string after the start string ends the frame: both come off.
            Frame = Rest.substr(FStartString.size(), Stop - FStartString.size());
            Used += Stop + FStopString.size();
        } else {
            Frame = Rest.substr(0, Limit);
            Used += Limit;
            if (Frame.substr(0, FStartString.size()) == FStartString)
                Frame.remove_prefix(FStartString.size());
            const std::size_t Stop = Find(Frame, FStopString, 0);
            if (Stop != std::string_view::npos && Stop + FStopString.size() == Frame.size())
                Frame.remove_suffix(FStopString.size());
        }
        FInFrame = false;
        if (OnPacket)
            OnPacket(*this, Frame);
    }
}

void TComDataPacket::HandleData(std::string_view Chunk) {
    if (FHead == FBuffer.size()) {
        // Nothing pending: cut straight from the chunk and keep only its tail.
        FBuffer.clear();
        FHead = 0;
        const std::size_t Used = Cut(Chunk);
        FBuffer.assign(Chunk.data() + Used, Chunk.size() - Used);
    } else {
        Compact();
        FBuffer.append(Chunk.data(), Chunk.size());
        FHead += Cut(Pending());
    }
    if (FBuffer.size() - FHead >= DropLimit) {
        FBuffer.clear();
        FHead = 0;
        FInFrame = false;
    }
}
