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

void TComDataPacket::HandleData(std::string_view Chunk) {
    Compact();
    FBuffer.append(Chunk.data(), Chunk.size());
    const std::size_t Limit = FSize > 0 ? std::size_t(FSize) : std::string::npos;
    for (;;) {
        std::string_view Text = Pending();
        if (!FInFrame) {
            const std::size_t Start = Text.find(FStartString);
            if (Start == std::string_view::npos)
                break;
            FHead += Start;
            FInFrame = true;
            Text.remove_prefix(Start);
        }
        std::size_t Length = Limit;
        if (Text.size() < Limit) {
            const std::size_t Stop = Text.find(FStopString, FStartString.size());
            if (Stop == std::string_view::npos)
                break;
            Length = Stop + FStopString.size();
        }
        std::string_view Frame = Text.substr(0, Length);
        FHead += Length;
        FInFrame = false;
        if (Frame.substr(0, FStartString.size()) == FStartString)
            Frame.remove_prefix(FStartString.size());
        const std::size_t Stop = Frame.find(FStopString);
        if (Stop != std::string_view::npos && Stop + FStopString.size() == Frame.size())
            Frame.remove_suffix(FStopString.size());
        if (OnPacket)
            OnPacket(*this, Frame);
    }
    if (FBuffer.size() - FHead >= DropLimit) {
        FBuffer.clear();
        FHead = 0;
        FInFrame = false;
    }
}
